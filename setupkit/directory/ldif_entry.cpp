// LdifEntry: the kit's reader of product LDIF files, one record at a time. Plain and base64
// values are read; a value given by URL is not fetched (the record is refused instead), since
// no local file is read on the directory's behalf.
#include "setupkit/ldif_entry.h"

#include "setupkit/base64.h"

#include <sys/types.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Turns an LDIF stream into attribute lists: nextEntry clears the previous record, gathers lines
// up to the blank line that ends the next one, joins folded lines and passes each finished value
// to addPending, which decodes it if needed and stores it through add. The object owns the open
// stream, whose position carries over between calls, so records come in file order. A value that
// cannot be taken leaves its reason in refused_ while the rest of the record is still consumed, so
// callers must check the refusal as well as the return code.
bool isWhite(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The value without its white space, decoded by the kit's base64; false when it is not base64.
bool decodeBase64(const std::string& text, std::string& out) {
    std::string compact;
    for (char c : text)
        if (!isWhite(static_cast<unsigned char>(c))) compact += c;
    // Four characters decode to three bytes, and the extra three leave room for an incomplete last
    // group: "YWJj" gets 6 bytes and uses 3.
    std::vector<unsigned char> bytes(compact.size() / 4 * 3 + 3);
    const int n = base64_decode(compact.c_str(), bytes.data());
    if (n < 0) return false;
    out.assign(reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(n));
    return true;
}

}  // namespace

LdifEntry::LdifEntry() : file(nullptr) {}

LdifEntry::LdifEntry(const char* path) : file(nullptr) {
    if (path != nullptr) file = std::fopen(path, "r");
}

LdifEntry::~LdifEntry() {
    if (file != nullptr) std::fclose(file);
}

// Unlike the constructor, this also reads the first record, so a caller looping on nextEntry
// afterwards starts at the second. A null path leaves the current stream open.
int LdifEntry::read(const char* path) {
    if (path == nullptr) return -1;
    if (file != nullptr) std::fclose(file);
    file = std::fopen(path, "r");
    if (file == nullptr) return -1;
    return nextEntry();
}

Bool LdifEntry::isBlank(const char* line) {
    if (line == nullptr) return 1;
    for (const char* p = line; *p != '\0'; ++p)
        if (!isWhite(static_cast<unsigned char>(*p))) return 0;
    return 1;
}

void LdifEntry::stripBlank(char* text, Bool both) {
    if (text == nullptr) return;
    char* start = text;
    while (*start != '\0' && isWhite(static_cast<unsigned char>(*start))) ++start;
    size_t n = std::strlen(start);
    std::memmove(text, start, n + 1);
    if (both)
        while (n > 0 && isWhite(static_cast<unsigned char>(text[n - 1]))) text[--n] = '\0';
}

void LdifEntry::addPending(const char* name, const char* value, bool base64) {
    if (!base64) {
        add(name, value);
        return;
    }
    std::string decoded;
    // add takes a C string, so a decoded value holding a zero byte would be cut short there; it is
    // refused instead.
    if (!decodeBase64(value, decoded) || decoded.find('\0') != std::string::npos) {
        if (refused_.data() == nullptr)
            refused_ = (std::string("the base64 value of ") + name + " is not text").c_str();
        return;
    }
    add(name, decoded.c_str());
}

int LdifEntry::nextEntry() {
    clear();
    refused_.clear();
    if (file == nullptr) return -1;
    char* buffer = nullptr;
    size_t capacity = 0;
    bool sawAttribute = false;
    bool pending = false;
    bool pendingBase64 = false;
    std::string name;
    std::string value;
    auto flush = [&]() {
        // A value is stored only once the next attribute or the record's end shows that no folded
        // line follows; base64 has to be joined before it can be decoded.
        if (pending) addPending(name.c_str(), value.c_str(), pendingBase64);
        pending = false;
    };
    ssize_t got;
    while ((got = getline(&buffer, &capacity, file)) >= 0) {
        std::string line(buffer, static_cast<size_t>(got));
        if (!line.empty() && line.back() == '\n') line.pop_back();
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '#') continue;
        if (isBlank(line.c_str())) {
            if (sawAttribute) break;
            continue;
        }
        if (line[0] == ' ' || line[0] == '\t') {
            if (pending) {
                // isBlank has already ruled out a line of white space alone, so a position is
                // found here.
                size_t start = line.find_first_not_of(" \t\r\n\v\f");
                value += line.substr(start);
            }
            continue;
        }
        flush();
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string n = line.substr(0, colon);
        std::vector<char> trimmed(n.begin(), n.end());
        trimmed.push_back('\0');
        stripBlank(trimmed.data(), 1);
        name = trimmed.data();
        std::string rest = line.substr(colon + 1);
        // For "cn:: YWJj" the rest is ": YWJj"; the second colon marks base64 and is erased,
        // leaving "YWJj", which decodes to "abc".
        pendingBase64 = !rest.empty() && rest[0] == ':';
        bool byUrl = !rest.empty() && rest[0] == '<';
        if (pendingBase64 || byUrl) rest.erase(0, 1);
        size_t start = rest.find_first_not_of(" \t\r\n\v\f");
        value = start == std::string::npos ? std::string() : rest.substr(start);
        sawAttribute = true;
        if (byUrl) {
            if (refused_.data() == nullptr)
                refused_ = ("the value of " + name + " is given by URL (" + value + ")").c_str();
            continue;
        }
        pending = true;
    }
    flush();
    std::free(buffer);
    // A refused record still returns 0, so the caller can report it and go on; -1 means no further
    // record.
    return sawAttribute ? 0 : -1;
}
