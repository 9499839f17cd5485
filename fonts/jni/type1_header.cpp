// The Type 1 header reader: bytes up to the end of the first PFB segment or the word "eexec",
// split into slashes, strings and words, and the values that follow the six dictionary keys.
#include "type1_header.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>

namespace tessmer {

namespace {

constexpr unsigned char kSegmentMark = 0x80;
constexpr int kSegmentHeader = 6;
constexpr int kValueSize = 1024;

// Every byte whose signed value is at most 32, the bytes 0x80 to 0xFF among them.
bool isSpace(signed char c) {
    return c <= 32;
}

bool fill(sDataRecord* r) {
    ssize_t n;
    do {
        n = ::read(r->fd, r->buffer, sDataRecord::kBufferSize);
    } while (n < 0 && errno == EINTR);
    r->count = n > 0 ? static_cast<int>(n) : 0;
    r->position = 0;
    return n > 0;
}

char* copyText(const char* text) {
    size_t n = std::strlen(text);
    char* copy = new char[n + 1];
    std::memcpy(copy, text, n + 1);
    return copy;
}

void replace(char*& field, const char* text) {
    delete[] field;
    field = copyText(text);
}

}  // namespace

int OpenFont(const char* path, sDataRecord* r) {
    *r = sDataRecord{};
    // As every font file is opened: without blocking, and a regular file only.
    r->fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st;
    if (r->fd >= 0 && (::fstat(r->fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(r->fd);
        r->fd = -1;
    }
    if (r->fd < 0) {
        r->end = true;
        return -1;
    }
    r->buffer = new unsigned char[sDataRecord::kBufferSize];
    if (!fill(r)) {
        CloseFont(r);
        return -1;
    }
    if (r->buffer[0] == kSegmentMark) {
        // The first segment's header; the clear text follows it.
        for (int i = 0; i < kSegmentHeader; ++i) {
            if (++r->position >= r->count && !fill(r)) {
                CloseFont(r);
                return -1;
            }
        }
    }
    r->current = static_cast<signed char>(r->buffer[r->position]);
    return 0;
}

void CloseFont(sDataRecord* r) {
    delete[] r->buffer;
    r->buffer = nullptr;
    if (r->fd >= 0) ::close(r->fd);
    r->fd = -1;
    r->end = true;
}

int NextChar(sDataRecord* r) {
    if (r->end) return -1;
    if (++r->position >= r->count && !fill(r)) {
        r->end = true;
        return -1;
    }
    unsigned char c = r->buffer[r->position];
    if (c == kSegmentMark) {
        // The next PFB segment (the encrypted part) begins.
        r->end = true;
        return -1;
    }
    r->current = static_cast<signed char>(c);
    return 0;
}

int SkipSpaces(sDataRecord* r) {
    if (r->end) return -1;
    if (r->current == '%') {
        while (r->current != '\r' && r->current != '\n')
            if (NextChar(r) < 0) return -1;
    }
    while (isSpace(r->current))
        if (NextChar(r) < 0) return -1;
    return 0;
}

int NextToken(sDataRecord* r, char* text, int size) {
    text[0] = '\0';
    r->kindBefore = r->lastKind;
    if (SkipSpaces(r) < 0) return r->lastKind = kTokenEnd;
    int n = 0;
    auto keep = [&](char c) {
        if (n < size - 1) text[n++] = c;
    };
    if (r->current == '/') {
        NextChar(r);
        return r->lastKind = kTokenSlash;
    }
    if (r->current == '(') {
        // Parentheses nest; the closing one is left to start the next token.
        int depth = 1;
        while (NextChar(r) == 0) {
            if (r->current == '(') ++depth;
            if (r->current == ')' && --depth == 0) break;
            keep(static_cast<char>(r->current));
        }
    } else {
        do {
            keep(static_cast<char>(r->current));
        } while (NextChar(r) == 0 && !isSpace(r->current));
        text[n] = '\0';
        if (std::strcmp(text, "eexec") == 0) r->end = true;
    }
    text[n] = '\0';
    return r->lastKind = kTokenWord;
}

t1FontInfo* getType1FontInfo(const char* path) {
    sDataRecord r;
    if (OpenFont(path, &r) < 0) return nullptr;
    auto* info = new t1FontInfo;
    char text[kValueSize];
    struct Key {
        const char* name;
        char* t1FontInfo::*field;
    };
    static const Key kKeys[] = {
        {"FullName", &t1FontInfo::FullName}, {"FamilyName", &t1FontInfo::FamilyName},
        {"FontType", &t1FontInfo::FontType}, {"UniqueID", &t1FontInfo::UniqueID},
        {"Notice", &t1FontInfo::Notice},     {"FontName", &t1FontInfo::FontName},
    };
    int kind;
    while ((kind = NextToken(&r, text, kValueSize)) > 0) {
        if (kind != kTokenWord || r.kindBefore != kTokenSlash) continue;
        for (const Key& key : kKeys) {
            if (std::strcmp(text, key.name) != 0) continue;
            if (key.field == &t1FontInfo::FontName) {
                // The value is a name: a slash, then the name itself.
                if (NextToken(&r, text, kValueSize) != kTokenSlash) break;
            }
            if (NextToken(&r, text, kValueSize) > 0) replace(info->*key.field, text);
            break;
        }
    }
    CloseFont(&r);
    return info;
}

void deallocateType1FontInfo(t1FontInfo* info) {
    if (info == nullptr) return;
    for (char* field : {info->FontName, info->FullName, info->FamilyName, info->FontType,
                        info->Notice, info->UniqueID})
        delete[] field;
    delete info;
}

}  // namespace tessmer
