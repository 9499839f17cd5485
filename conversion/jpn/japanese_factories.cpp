// The exported factories of libvqjpn31 and its static set.
#include <new>

#include "eucjp_converters.h"
#include "iso2022jp_converters.h"
#include "japanese_detectors.h"
#include "sjis_converters.h"
#include "ucs2_units.h"
#include "vqjpn31.h"

extern "C" {

// C-linkage factories each create one converter or detector and hand it to the caller, with null
// when memory for the object runs out. The converter factories are also listed in a table by
// source and target encoding, so a converter can be picked by name instead of by symbol.
TEncodingConverter* NEWEUCJPTOUNICODEENCODINGCONVERTER() {
    return new (std::nothrow) TEUCJPToUnicodeEncodingConverter();
}
TEncodingConverter* NEWUNICODETOEUCJPENCODINGCONVERTER() {
    return new (std::nothrow) TUnicodeToEUCJPEncodingConverter();
}
TEncodingConverter* NEWSJISTOUNICODEENCODINGCONVERTER() {
    return new (std::nothrow) TSJISToUnicodeEncodingConverter();
}
TEncodingConverter* NEWUNICODETOSJISENCODINGCONVERTER() {
    return new (std::nothrow) TUnicodeToSJISEncodingConverter();
}
TEncodingConverter* NEWISO2022JPTOUNICODEENCODINGCONVERTER() {
    return new (std::nothrow) TISO2022JPToUnicodeEncodingConverter();
}
TEncodingConverter* NEWUNICODETOISO2022JPENCODINGCONVERTER() {
    return new (std::nothrow) TUnicodeToISO2022JPEncodingConverter();
}

// Detectors have no row in the table below, which lists conversions only.
TAutoDetector* NEWEUCJPDETECTOR() {
    return new (std::nothrow) TEUCDetector();
}
TAutoDetector* NEWSHIFTJISDETECTOR() {
    return new (std::nothrow) TSJISDetector();
}
TAutoDetector* NEWJISDETECTOR() {
    return new (std::nothrow) TJISDetector();
}

// Each row holds source encoding, target encoding, factory name and factory. The all-null row
// marks the end, so new rows go before it. The name can't be derived from the function:
// NewEUCJPToUnicodeConverter stands beside a symbol ending in ENCODINGCONVERTER.
NLS_StaticConverterEntry _EXPORT_STATICLINK_VQJPN_[] = {
    {"Shift_JIS", kUCS2Name, "NewSJISToUnicodeEncodingConverter",
     NEWSJISTOUNICODEENCODINGCONVERTER},
    {"Extended_UNIX_Code_Packed_Format_for_Japanese", kUCS2Name, "NewEUCJPToUnicodeConverter",
     NEWEUCJPTOUNICODEENCODINGCONVERTER},
    {"ISO-2022-JP", kUCS2Name, "NewISO2022JPToUnicodeConverter",
     NEWISO2022JPTOUNICODEENCODINGCONVERTER},
    {kUCS2Name, "Shift_JIS", "NewUnicodeToSJISEncodingConverter",
     NEWUNICODETOSJISENCODINGCONVERTER},
    {kUCS2Name, "Extended_UNIX_Code_Packed_Format_for_Japanese", "NewUnicodeToEUCJPConverter",
     NEWUNICODETOEUCJPENCODINGCONVERTER},
    {kUCS2Name, "ISO-2022-JP", "NewUnicodeToISO2022JPConverter",
     NEWUNICODETOISO2022JPENCODINGCONVERTER},
    {nullptr, nullptr, nullptr, nullptr},
};

// Points at the first row of the same array, so both symbols show the same entries.
NLS_StaticConverterEntry* _STATICLINK_VQJPN_ = _EXPORT_STATICLINK_VQJPN_;

}  // extern "C"
