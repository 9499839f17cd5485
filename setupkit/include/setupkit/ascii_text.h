// ASCII-only character tests and case-insensitive comparison for the setup kit's texts.
// Independent of the process locale: bytes from 0x80 up are never blank and never change case.
#ifndef VQ_ASCII_TEXT_H
#define VQ_ASCII_TEXT_H

namespace vq {

inline bool asciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

inline bool asciiDigit(char c) {
    return c >= '0' && c <= '9';
}

inline unsigned char asciiLower(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u + ('a' - 'A')) : u;
}

// strcasecmp over ASCII letters only.
inline int asciiCaseCompare(const char* a, const char* b) {
    for (;; ++a, ++b) {
        int d = asciiLower(*a) - asciiLower(*b);
        if (d != 0 || *a == '\0') return d;
    }
}

inline bool asciiCaseEqual(const char* a, const char* b) {
    return asciiCaseCompare(a, b) == 0;
}

}  // namespace vq

#endif
