// Shift_JIS to and from UCS-2: only the tables are this library's; the conversion is the bases'.
#include "sjis_converters.h"

#include "japanese_tables.h"
#include "ucs2_units.h"

TSJISToUnicodeEncodingConverter::TSJISToUnicodeEncodingConverter()
    : TDoubleByteToUnicodeEncodingConverter("Shift_JIS", kUCS2Name, vqjpn::shiftJis().toUcs2Rows,
                                            vqjpn::shiftJis().toUcs2Map,
                                            vqjpn::shiftJis().toUtf8Map) {}

TUnicodeToSJISEncodingConverter::TUnicodeToSJISEncodingConverter()
    : TUnicodeToDoubleByteEncodingConverter(kUCS2Name, "Shift_JIS", vqjpn::shiftJis().fromUcs2Rows,
                                            vqjpn::shiftJis().fromUcs2Map) {}
