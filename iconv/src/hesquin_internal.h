// The module's descriptor and its conversion steps, shared by the entries and the module's own
// tests. Not installed: callers see only hesquin.h.
#ifndef HESQUIN_INTERNAL_H
#define HESQUIN_INTERNAL_H

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "hesquin.h"

namespace hesquin {

// number_of_bytes_in_utf8_char of a byte that begins no sequence.
constexpr signed char kInvalidLead = -2;

// One conversion: the bytes of the UTF-8 sequence being read (at most 4 are used), the state of
// the reader (0 between characters, see hesquin.cpp) and the error of the current call.
struct Descriptor {
    unsigned char keep[6];
    int16_t state;
    int32_t error;
};

// The code of every BMP character, 0 where the table has none; read by the conversion path.
extern const uint16_t kHkscsBmpIndex[0x10000];

// binsearch of a value the table does not hold.
constexpr long kNotInTable = -1;

// Index of `value` in the first `count` rows of `table`, or kNotInTable when it is absent.
long binsearch(uint32_t value, const utf_hkscs_pair* table, long count);

// The scalar value of the `length` kept bytes; false unless the lead byte begins a sequence of
// exactly that length.
inline bool convert_utf8_to_ucs4(const unsigned char* keep, int length, uint32_t* value) {
    if (number_of_bytes_in_utf8_char[keep[0]] != length) return false;
    uint32_t v = keep[0] & masks_tbl[length];
    for (int i = 1; i < length; ++i) v = v << 6 | (keep[i] & 0x3F);
    *value = v;
    return true;
}

// get_hkscs_by_utf of a character the set lacks (written as "??"), and of a sequence that is
// ill-formed or is U+FFFE or U+FFFF (EILSEQ).
constexpr int32_t kNoCode = 0;
constexpr int32_t kIllFormed = -1;

// The code of the kept sequence, kNoCode or kIllFormed.
inline int32_t get_hkscs_by_utf(const unsigned char* keep, int length) {
    uint32_t value = 0;
    if (!convert_utf8_to_ucs4(keep, length, &value) || value == 0xFFFE || value == 0xFFFF)
        return kIllFormed;
    return value <= 0xFFFF ? kHkscsBmpIndex[value] : kNoCode;
}

// Writes the code's two bytes, or "??" for kNoCode (counted in *substitutions). Returns 0, or E2BIG
// with nothing written when fewer than two bytes of room are left.
inline int utf8_to_hkscs(int32_t code, char** out, size_t* outleft, size_t* substitutions) {
    if (*outleft < 2) return E2BIG;
    char* o = *out;
    if (code == kNoCode) {
        o[0] = o[1] = '?';
        ++*substitutions;
    } else {
        o[0] = static_cast<char>(code >> 8);
        o[1] = static_cast<char>(code & 0xFF);
    }
    *out = o + 2;
    *outleft -= 2;
    return 0;
}

}  // namespace hesquin

#endif
