// Shift_JIS to and from UCS-2: only the tables are this library's; the conversion is the bases'.
#include "sjis_converters.h"

#include "japanese_tables.h"
#include "ucs2_units.h"

TSJISToUnicodeEncodingConverter::TSJISToUnicodeEncodingConverter()
    : TDoubleByteToUnicodeEncodingConverter("Shift_JIS", kUCS2Name, vqjpn::ShiftJis().toUcs2Rows,
                                            vqjpn::ShiftJis().toUcs2Map) {}

TUnicodeToSJISEncodingConverter::TUnicodeToSJISEncodingConverter()
    : TUnicodeToDoubleByteEncodingConverter(kUCS2Name, "Shift_JIS", vqjpn::ShiftJis().fromUcs2Rows,
                                            vqjpn::ShiftJis().fromUcs2Map) {}
