// Access to the JIS tables between the converters of libvqjpn31. The arrays themselves stay
// internal to the one source file that includes each generated table, so that no table symbol
// can collide with another converter library linked into the same program.
#ifndef VQ_CONVERSION_JPN_JAPANESE_TABLES_H
#define VQ_CONVERSION_JPN_JAPANESE_TABLES_H

#include <cstdint>

#include "utf8_one_pass.h"

namespace vqjpn {

// Two-level tables in the form of the double-byte bases: rows indexed by a byte (or by the high
// byte of a UCS-2 unit), blocks of 256 entries in the mapping array.
struct ShiftJisTables {
    const int16_t* toUcs2Rows;  // > 0: a lead byte and its block
    const uint16_t* toUcs2Map;
    PackedUtf8Source toUtf8Map;    // toUcs2Map in packed UTF-8 (utf8_one_pass.h)
    const uint16_t* fromUcs2Rows;  // 0xFFFF: no character of the row
    const uint16_t* fromUcs2Map;
};

struct EucJpTables {
    const uint16_t* toUcs2Rows;  // by lead byte, 0xFFFF none; block 0 the single bytes
    const uint16_t* toUcs2Map;
    PackedUtf8Source toUtf8Map;         // toUcs2Map in packed UTF-8 (utf8_one_pass.h)
    const uint16_t* jis0212ToUcs2Rows;  // by the second byte of 0x8F b2 b3
    const uint16_t* jis0212ToUcs2Map;
    const uint16_t* fromUcs2Rows;  // JIS X 0208 and 0201 as EUC codes
    const uint16_t* fromUcs2Map;
    const uint16_t* jis0212FromUcs2Rows;  // EUC codes written after 0x8F
    const uint16_t* jis0212FromUcs2Map;
};

constexpr uint16_t kNoRow = 0xFFFF;

const ShiftJisTables& shiftJis() __attribute__((visibility("hidden")));
const EucJpTables& eucJp() __attribute__((visibility("hidden")));

// The JIS X 0212 character of a JIS code j1 j2 (0x21-0x7E each), U+FFFD when there is none.
uint16_t decodeJis0212(unsigned char j1, unsigned char j2) __attribute__((visibility("hidden")));

}  // namespace vqjpn

#endif
