// The generated EUC-JP tables (JIS X 0208, JIS X 0201 katakana and JIS X 0212), kept internal and
// handed to the EUC-JP and ISO-2022-JP converters through japanese_tables.h.
#include <cstdint>

#include "japanese_tables.h"
#include "utf8_one_pass.h"

namespace {
#include "tables/eucjp.inc"

const uint32_t* eucJpToUtf8() {
    static const PackedUtf8Map<sizeof kEucJpToUcs2Map / 2> kMap = packedUtf8Map(kEucJpToUcs2Map);
    return kMap.entries;
}
}  // namespace

namespace vqjpn {

const EucJpTables& eucJp() {
    static const EucJpTables kTables = {
        kEucJpToUcs2Rows,     kEucJpToUcs2Map,        eucJpToUtf8,
        kEucJp0212ToUcs2Rows, kEucJp0212ToUcs2Map,    kEucJpFromUcs2Rows,
        kEucJpFromUcs2Map,    kEucJp0212FromUcs2Rows, kEucJp0212FromUcs2Map};
    return kTables;
}

uint16_t decodeJis0212(unsigned char j1, unsigned char j2) {
    if (j1 < 0x21 || j1 > 0x7E || j2 < 0x21 || j2 > 0x7E) return 0xFFFD;
    uint16_t row = kEucJp0212ToUcs2Rows[j1 | 0x80];
    if (row == kNoRow) return 0xFFFD;
    return kEucJp0212ToUcs2Map[row * 256u + (j2 | 0x80)];
}

}  // namespace vqjpn
