// Stepping through, decoding, tokenising and classifying UTF-8 text one character at a time. Forms
// of up to six bytes are accepted and nothing is rejected: a character ends at the first byte that
// does not continue it.
#include <string.h>

#include "ldap_int.h"

namespace {

// Length of a character by its first byte >> 2; a continuation byte in first place counts 0 here
// and is walked as the longest form.
const char kUtf8Len[64] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                           1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                           0, 0, 0, 0, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 5, 6};

inline bool vqldapi_is_continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

inline int vqldapi_char_length(unsigned char first) {
    int len = kUtf8Len[first >> 2];
    return len == 0 ? 6 : len;
}

}  // namespace

extern "C" {

char* ldap_utf8next(char* s) {
    auto* p = reinterpret_cast<unsigned char*>(s);
    int len = vqldapi_char_length(*p);
    ++p;
    for (int i = 1; i < len && vqldapi_is_continuation(*p); ++i) ++p;
    return reinterpret_cast<char*>(p);
}

char* ldap_utf8prev(char* s) {
    auto* p = reinterpret_cast<unsigned char*>(s) - 1;
    for (int back = 1; back < 6 && vqldapi_is_continuation(*p); ++back) --p;
    return reinterpret_cast<char*>(p);
}

int ldap_utf8len(const char* s) {
    return static_cast<int>(ldap_utf8next(const_cast<char*>(s)) - s);
}

int ldap_utf8copy(char* dst, const char* src) {
    int len = ldap_utf8len(src);
    memcpy(dst, src, static_cast<size_t>(len));
    return len;
}

size_t ldap_utf8characters(const char* s) {
    size_t n = 0;
    for (char* p = const_cast<char*>(s); *p != '\0'; p = ldap_utf8next(p)) ++n;
    return n;
}

unsigned long ldap_utf8getcc(const char** src) {
    auto* p = reinterpret_cast<const unsigned char*>(*src);
    unsigned long c = *p++;
    if (c < 0x80) {
        *src = reinterpret_cast<const char*>(p);
        return c;
    }
    int len = kUtf8Len[c >> 2];
    // Bits the first byte keeps: 5 for two bytes down to 1 for six, 6 for a stray continuation.
    static const unsigned char kFirstMask[7] = {0x3F, 0x7F, 0x1F, 0x0F, 0x07, 0x03, 0x01};
    c &= kFirstMask[len];
    int more = len == 0 ? 5 : len - 1;
    for (int i = 0; i < more && vqldapi_is_continuation(*p); ++i) c = (c << 6) | (*p++ & 0x3F);
    *src = reinterpret_cast<const char*>(p);
    return c;
}

char* ldap_utf8strtok_r(char* sp, const char* brk, char** next) {
    if (sp == nullptr) {
        if (next == nullptr || *next == nullptr) return nullptr;
        sp = *next;
    }
    auto is_delim = [brk](unsigned long c) {
        for (const char* b = brk; *b != '\0';) {
            if (ldap_utf8getcc(&b) == c) return true;
        }
        return false;
    };
    // Skip leading delimiters.
    const char* p = sp;
    for (;;) {
        if (*p == '\0') {
            if (next != nullptr) *next = nullptr;
            return nullptr;
        }
        const char* here = p;
        if (!is_delim(ldap_utf8getcc(&p))) {
            p = here;
            break;
        }
    }
    char* token = const_cast<char*>(p);
    while (*p != '\0') {
        char* here = const_cast<char*>(p);
        if (is_delim(ldap_utf8getcc(&p))) {
            *here = '\0';
            if (next != nullptr) *next = const_cast<char*>(p);
            return token;
        }
    }
    if (next != nullptr) *next = nullptr;
    return token;
}

int ldap_utf8isdigit(char* s) {
    unsigned char c = static_cast<unsigned char>(*s);
    return c >= '0' && c <= '9';
}

int ldap_utf8isalpha(char* s) {
    unsigned char c = static_cast<unsigned char>(*s);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

int ldap_utf8isalnum(char* s) {
    return ldap_utf8isalpha(s) || ldap_utf8isdigit(s);
}

int ldap_utf8isxdigit(char* s) {
    unsigned char c = static_cast<unsigned char>(*s);
    return ldap_utf8isdigit(s) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int ldap_utf8isspace(char* s) {
    auto* p = reinterpret_cast<unsigned char*>(s);
    switch (p[0]) {
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x20:
            return 1;
        case 0xC2:
            return p[1] == 0x80;
        case 0xE2:
            return p[1] == 0x80 && p[2] >= 0x80 && p[2] <= 0x8A;
        case 0xE3:
            return p[1] == 0x80 && p[2] == 0x80;
        case 0xEF:
            return p[1] == 0xBB && p[2] == 0xBF;
        default:
            return 0;
    }
}

}  // extern "C"
