// Request header sections and chunked bodies read by the server itself: only what RFC 9112
// allows gets through; the rules that need the whole section (one Host, one length, token names)
// are request_rules' own.
#include "request_head.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

namespace vqhost {

namespace {

// The '\0' test comes first because strchr also matches the terminator of its string, so a NUL
// byte would otherwise pass as a token character.
bool isTokenChar(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

// The end of the line starting at `at` (the index of its LF), or npos.
size_t lineEnd(const char* data, size_t size, size_t at) {
    // `at` may equal size when the bytes end just after a line; the search then covers nothing and
    // gives npos, which callers read as an unfinished line.
    const void* lf = std::memchr(data + at, '\n', size - at);
    return lf == nullptr ? std::string::npos : size_t(static_cast<const char*>(lf) - data);
}

// The line's length without its CR; false when a CR stands anywhere else in it.
bool lineContent(const char* line, size_t length, size_t& content) {
    // Only the one CR directly before the LF is cut, so both line endings give the same content;
    // "a\r" gives 1, and "a\rb" is refused by the search below.
    content = length > 0 && line[length - 1] == '\r' ? length - 1 : length;
    return std::memchr(line, '\r', content) == nullptr;
}

// Walks the line once, leaving pointers into the received bytes. For "GET / HTTP/1.1" (14 bytes)
// the method ends at 3, the target is the one byte at 4, and the version starts at 6, leaving
// exactly 8 bytes. Single spaces are required: a second one makes the target empty or the version
// too long.
bool parseRequestLine(const char* line, size_t length, RequestHead& head, HeadParse& verdict) {
    // Set before any check, so each early return means 400 unless the major version changes it
    // below.
    verdict = HeadParse::kBad;
    size_t i = 0;
    while (i < length && isTokenChar(static_cast<unsigned char>(line[i]))) ++i;
    if (i == 0 || i >= length || line[i] != ' ') return false;
    head.method = line;
    head.methodSize = i;
    const size_t targetStart = ++i;
    while (i<length&& static_cast<unsigned char>(line[i])> ' ' && line[i] != 0x7f) ++i;
    if (i == targetStart || i >= length || line[i] != ' ') return false;
    head.target = line + targetStart;
    head.targetSize = i - targetStart;
    const char* version = line + i + 1;
    // The length is compared first, so the fixed indexes into version stay inside the line.
    if (length - i - 1 != 8 || std::memcmp(version, "HTTP/", 5) != 0 || version[6] != '.' ||
        version[5] < '0' || version[5] > '9' || version[7] < '0' || version[7] > '9')
        return false;
    if (version[5] != '1') {
        verdict = HeadParse::kVersion;
        return false;
    }
    head.minorVersion = version[7] - '0';
    return true;
}

// One field line "name: value"; its name is checked as a token by the request rules.
bool parseFieldLine(const char* line, size_t length, RequestHead& head) {
    // A line that starts with a blank folds onto the previous one: never accepted.
    if (line[0] == ' ' || line[0] == '\t') return false;
    // The first colon splits the line, so a value may hold colons itself. The caller has already
    // stopped at an empty line, so line[0] exists.
    const void* colon = std::memchr(line, ':', length);
    if (colon == nullptr || colon == line) return false;
    const size_t nameSize = size_t(static_cast<const char*>(colon) - line);
    size_t start = nameSize + 1;
    size_t end = length;
    while (start < end && (line[start] == ' ' || line[start] == '\t')) ++start;
    while (end > start && (line[end - 1] == ' ' || line[end - 1] == '\t')) --end;
    // Blanks are trimmed by now; a tab inside the value is kept, while other control bytes, NUL
    // included, refuse the whole request. Bytes from 0x80 up pass, thanks to the unsigned cast.
    for (size_t i = start; i < end; ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if ((c < ' ' && c != '\t') || c == 0x7f) return false;
    }
    // Nothing is copied: the field is valid only while the received bytes stay in place, so
    // startRequest copies the fields before it erases the section.
    head.fields.push_back({line, nameSize, line + start, end - start});
    return true;
}

}  // namespace

// Each call parses from the first byte again and keeps no position between calls. After
// kIncomplete the buffer may grow and move, so head is usable only after kDone.
HeadParse parseRequestHead(const char* data, size_t size, RequestHead& head) {
    head.fields.clear();
    size_t at = 0;
    while (at < size && (data[at] == '\r' || data[at] == '\n')) ++at;
    const size_t limit = size < kMaxHeaderSection ? size : kMaxHeaderSection;
    size_t end = lineEnd(data, limit, at);
    if (at >= size) return HeadParse::kIncomplete;
    if (end == std::string::npos)
        return size >= kMaxHeaderSection ? HeadParse::kLineTooLong : HeadParse::kIncomplete;
    size_t content = 0;
    HeadParse verdict = HeadParse::kBad;
    if (!lineContent(data + at, end - at, content) ||
        !parseRequestLine(data + at, content, head, verdict))
        return verdict;
    for (at = end + 1;; at = end + 1) {
        end = lineEnd(data, limit, at);
        // With the cap reached, waiting for more bytes could not help, so the verdict is final;
        // below it the caller reads on.
        if (end == std::string::npos)
            return size >= kMaxHeaderSection ? HeadParse::kTooLong : HeadParse::kIncomplete;
        if (!lineContent(data + at, end - at, content)) return HeadParse::kBad;
        if (content == 0) break;
        if (!parseFieldLine(data + at, content, head)) return HeadParse::kBad;
    }
    // Counted from the start of data, not from the request line, so erasing this many bytes also
    // removes the skipped empty lines and leaves the body first.
    head.size = end + 1;
    return HeadParse::kDone;
}

// The result points into head.fields and is lost once that vector is cleared or refilled. Lengths
// are compared first because names are not NUL-terminated.
const FieldLine* findField(const RequestHead& head, const char* name) {
    const size_t length = std::strlen(name);
    for (const FieldLine& f : head.fields)
        if (f.nameSize == length && strncasecmp(f.name, name, length) == 0) return &f;
    return nullptr;
}

// Compares whole elements, so "closed" does not match "close". In "keep-alive , close" the first
// element ends at the comma, 11, and is trimmed back to 10 before comparing.
bool hasToken(const char* value, size_t size, const char* token) {
    const size_t length = std::strlen(token);
    for (size_t at = 0; at < size;) {
        while (at < size && (value[at] == ' ' || value[at] == '\t' || value[at] == ',')) ++at;
        size_t end = at;
        while (end < size && value[end] != ',') ++end;
        size_t last = end;
        while (last > at && (value[last - 1] == ' ' || value[last - 1] == '\t')) --last;
        if (last - at == length && strncasecmp(value + at, token, length) == 0) return true;
        at = end;
    }
    return false;
}

// A state machine whose stage and counters live in the object, so input may be split at any byte
// between calls. On kBad it returns at once without setting used, and out may already hold part of
// the body.
ChunkedDecoder::Result ChunkedDecoder::feed(const char* data, size_t size, size_t& used,
                                            std::string& out, size_t limit) {
    // Extension and trailer lines are dropped, but not without end.
    constexpr size_t kLongestLine = 8 * 1024;
    size_t i = 0;
    Result result = Result::kMore;
    while (i < size && result == Result::kMore) {
        const char c = data[i];
        switch (stage_) {
            case Stage::kSize: {
                const int digit = c >= '0' && c <= '9'   ? c - '0'
                                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                         : -1;
                if (digit >= 0) {
                    // Sixteen digits hold any size; more would overflow.
                    if (++digits_ > 15) return Result::kBad;
                    // left_ is 0 when a size line starts, since the previous chunk ran it down.
                    // "1a" gives 1, then 1 * 16 + 10 = 26. Leading zeros count as digits too.
                    left_ = left_ * 16 + uint64_t(digit);
                    ++i;
                } else if (digits_ == 0) {
                    return Result::kBad;
                } else if (c == ';' || c == ' ' || c == '\t') {
                    stage_ = Stage::kExtension;
                    lineLength_ = 0;
                } else if (c == '\r' || c == '\n') {
                    // The byte is not consumed here; kSizeEnd reads it again and handles the
                    // line's end for sizes with and without an extension.
                    stage_ = Stage::kSizeEnd;
                } else {
                    return Result::kBad;
                }
                break;
            }
            case Stage::kExtension:
                if (c == '\r' || c == '\n') {
                    stage_ = Stage::kSizeEnd;
                } else {
                    if (++lineLength_ > kLongestLine) return Result::kBad;
                    ++i;
                }
                break;
            case Stage::kSizeEnd:
                ++i;
                if (c == '\r') break;
                if (c != '\n') return Result::kBad;
                digits_ = 0;
                // A zero size is the last chunk. lineEmpty_ starts true so that an immediate empty
                // line ends the body without trailers.
                if (left_ == 0) {
                    stage_ = Stage::kTrailer;
                    lineLength_ = 0;
                    lineEmpty_ = true;
                } else {
                    stage_ = Stage::kData;
                }
                break;
            case Stage::kData: {
                const size_t part = size_t(std::min<uint64_t>(left_, size - i));
                // Guards the subtraction when out is already at or past the limit. With limit 10,
                // 8 bytes held and a part of 5, 2 are kept and 3 counted as dropped.
                const size_t room = out.size() < limit ? limit - out.size() : 0;
                const size_t kept = part < room ? part : room;
                out.append(data + i, kept);
                dropped_ += part - kept;
                // Falls by the whole part, dropped bytes included, so the decoder keeps its place
                // and still finds the body's end.
                left_ -= part;
                i += part;
                if (left_ == 0) stage_ = Stage::kDataEnd;
                break;
            }
            case Stage::kDataEnd:
                ++i;
                if (c == '\r') {
                    stage_ = Stage::kDataEndLf;
                } else if (c == '\n') {
                    stage_ = Stage::kSize;
                } else {
                    return Result::kBad;
                }
                break;
            case Stage::kDataEndLf:
                ++i;
                if (c != '\n') return Result::kBad;
                stage_ = Stage::kSize;
                break;
            case Stage::kTrailer:
                ++i;
                if (c == '\n') {
                    // Ends the loop just past this LF, so bytes of a following request are left
                    // untaken. A CR never marks the line as filled, so CRLF counts as empty.
                    if (lineEmpty_) result = Result::kDone;
                    lineEmpty_ = true;
                    lineLength_ = 0;
                } else if (c != '\r') {
                    lineEmpty_ = false;
                    if (++lineLength_ > kLongestLine) return Result::kBad;
                }
                break;
        }
    }
    // On kMore this equals size; on kDone it may be less, and readBody keeps the rest in the
    // connection's buffer.
    used = i;
    return result;
}

}  // namespace vqhost
