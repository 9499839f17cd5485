// The generated Shift_JIS tables, kept internal and handed to the Shift_JIS and ISO-2022-JP
// converters through japanese_tables.h.
#include <cstdint>

#include "japanese_tables.h"
#include "utf8_one_pass.h"

namespace {
#include "tables/sjis.inc"

const uint32_t* sjisToUtf8() {
    static const PackedUtf8Map<sizeof kSjisToUcs2Map / 2> kMap = packedUtf8Map(kSjisToUcs2Map);
    return kMap.entries;
}
}  // namespace

namespace vqjpn {

const ShiftJisTables& shiftJis() {
    static const ShiftJisTables kTables = {kSjisToUcs2Rows, kSjisToUcs2Map, sjisToUtf8,
                                           kSjisFromUcs2Rows, kSjisFromUcs2Map};
    return kTables;
}

}  // namespace vqjpn
