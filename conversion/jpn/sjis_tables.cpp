// The generated Shift_JIS tables, kept internal and handed to the Shift_JIS and ISO-2022-JP
// converters through japanese_tables.h.
#include <cstdint>

#include "japanese_tables.h"

namespace {
#include "tables/sjis.inc"
}  // namespace

namespace vqjpn {

const ShiftJisTables& shiftJis() {
    static const ShiftJisTables kTables = {kSjisToUcs2Rows, kSjisToUcs2Map, kSjisFromUcs2Rows,
                                           kSjisFromUcs2Map};
    return kTables;
}

}  // namespace vqjpn
