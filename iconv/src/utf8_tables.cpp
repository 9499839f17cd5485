// The exported UTF-8 tables the module reads a sequence with: lengths by lead byte, the range of
// the second byte, and the lead byte's payload masks. They admit exactly the well-formed
// sequences (no overlong forms, no surrogates, nothing above U+10FFFF).
#include "hesquin_internal.h"

#define R4(x) x, x, x, x
#define R16(x) R4(x), R4(x), R4(x), R4(x)
#define R64(x) R16(x), R16(x), R16(x), R16(x)

extern "C" {

// clang-format off
const signed char number_of_bytes_in_utf8_char[256] = {
    R64(1), R64(1),                         // 0x00-0x7F
    R64(-2),                                // 0x80-0xBF: continuation bytes
    -2, -2,                                 // 0xC0-0xC1: would only give overlong forms
    R16(2), R4(2), R4(2), R4(2), 2, 2,      // 0xC2-0xDF
    R16(3),                                 // 0xE0-0xEF
    4, 4, 4, 4, 4,                          // 0xF0-0xF4
    -2, -2, -2, R4(-2), R4(-2),             // 0xF5-0xFF: beyond U+10FFFF
};

const unsigned char valid_min_2nd_byte[256] = {
    R64(0), R64(0), R64(0),                                 // 0x00-0xBF: no multi-byte lead
    0, 0,                                                   // 0xC0-0xC1
    R16(0x80), R4(0x80), R4(0x80), R4(0x80), 0x80, 0x80,    // 0xC2-0xDF
    0xA0,                                                   // 0xE0: no overlong forms
    R4(0x80), R4(0x80), R4(0x80),                           // 0xE1-0xEC
    0x80,                                                   // 0xED
    0x80, 0x80,                                             // 0xEE-0xEF
    0x90,                                                   // 0xF0: no overlong forms
    0x80, 0x80, 0x80, 0x80,                                 // 0xF1-0xF4
    0, 0, 0, R4(0), R4(0),                                  // 0xF5-0xFF
};

const unsigned char valid_max_2nd_byte[256] = {
    R64(0), R64(0), R64(0),                                 // 0x00-0xBF: no multi-byte lead
    0, 0,                                                   // 0xC0-0xC1
    R16(0xBF), R4(0xBF), R4(0xBF), R4(0xBF), 0xBF, 0xBF,    // 0xC2-0xDF
    0xBF,                                                   // 0xE0
    R4(0xBF), R4(0xBF), R4(0xBF),                           // 0xE1-0xEC
    0x9F,                                                   // 0xED: no surrogates
    0xBF, 0xBF,                                             // 0xEE-0xEF
    0xBF, 0xBF, 0xBF, 0xBF,                                 // 0xF0-0xF3
    0x8F,                                                   // 0xF4: nothing above U+10FFFF
    0, 0, 0, R4(0), R4(0),                                  // 0xF5-0xFF
};
// clang-format on

const unsigned char masks_tbl[7] = {0x00, 0x7F, 0x1F, 0x0F, 0x07, 0x03, 0x01};

}  // extern "C"
