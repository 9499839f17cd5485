// The character classes of PostScript text, one 16-bit word of class bits per byte value, made at
// compile time from the rules of the language.
#ifndef TESSMER_BASE_PS_CHARCLASS_H
#define TESSMER_BASE_PS_CHARCLASS_H

#include <array>
#include <cstdint>

namespace tessmer {
namespace psclass {

enum : uint16_t {
    kWhite = 0x0001,      // NUL, tab, line feed, form feed, carriage return, space
    kDelimiter = 0x0002,  // white space and ( ) < > [ ] { } / %
    kSlash = 0x0004,
    kComment = 0x0008,
    kLineend = 0x0010,  // line feed, carriage return
    kControl = 0x0020,  // other control bytes and every byte from 0x7F
    kOctal = 0x0040,
    kDecimal = 0x0080,
    kHex = 0x0100,
    kEnd = 0x8000,
    kEndOfInput = kEnd | kDelimiter,  // what reading past the last byte gives
};

constexpr uint16_t classify(unsigned c) {
    uint16_t bits = 0;
    if (c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ')
        bits |= kWhite | kDelimiter;
    switch (c) {
        case '(':
        case ')':
        case '<':
        case '>':
        case '[':
        case ']':
        case '{':
        case '}':
            bits |= kDelimiter;
            break;
        case '/':
            bits |= kDelimiter | kSlash;
            break;
        case '%':
            bits |= kDelimiter | kComment;
            break;
        default:
            break;
    }
    if (c == '\n' || c == '\r') bits |= kLineend;
    if ((c >= 0x01 && c <= 0x08) || c == 0x0B || (c >= 0x0E && c <= 0x1F) || c >= 0x7F)
        bits |= kControl;
    if (c >= '0' && c <= '7') bits |= kOctal;
    if (c >= '0' && c <= '9') bits |= kDecimal | kHex;
    if ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')) bits |= kHex;
    return bits;
}

constexpr std::array<uint16_t, 256> makeTable() {
    std::array<uint16_t, 256> table{};
    for (unsigned c = 0; c < 256; ++c) table[c] = classify(c);
    return table;
}

}  // namespace psclass

inline constexpr std::array<uint16_t, 256> ps_charclass = psclass::makeTable();

static_assert(ps_charclass['0'] == 0x01C0 && ps_charclass['9'] == 0x0180 &&
                  ps_charclass['a'] == 0x0100 && ps_charclass['z'] == 0 &&
                  ps_charclass['\n'] == 0x0013 && ps_charclass[0x0B] == 0x0020,
              "class words as the scanner expects them");

}  // namespace tessmer

#endif
