// The static set of libvqsb31, through which a program that links the library registers its 46
// converters. The order is the published one: each set into UCS-2 then out of it, except that the
// two Macintosh font sets give both into-UCS-2 rows first.
#include "ucs2_units.h"
#include "vqsb31.h"

#define VQ_SB_IN(Short, SHORT, name)                             \
    {name, kUCS2Name, "New" #Short "ToUnicodeEncodingConverter", \
     NEW##SHORT##TOUNICODEENCODINGCONVERTER},
#define VQ_SB_OUT(Short, SHORT, name)                            \
    {kUCS2Name, name, "NewUnicodeTo" #Short "EncodingConverter", \
     NEWUNICODETO##SHORT##ENCODINGCONVERTER},
#define VQ_SB_BOTH(Short, SHORT, name) VQ_SB_IN(Short, SHORT, name) VQ_SB_OUT(Short, SHORT, name)

extern "C" {

NLS_StaticConverterEntry _EXPORT_STATICLINK_VQSB_[] = {
    // clang-format off
    VQ_SB_BOTH(Latin2, LATIN2, "ISO_8859-2:1987")
    VQ_SB_BOTH(Latin3, LATIN3, "ISO_8859-3:1988")
    VQ_SB_BOTH(Latin4, LATIN4, "ISO_8859-4:1988")
    VQ_SB_BOTH(Latin5, LATIN5, "ISO_8859-5:1988")
    VQ_SB_BOTH(Latin6, LATIN6, "ISO_8859-6:1987")
    VQ_SB_BOTH(Latin7, LATIN7, "ISO_8859-7:1987")
    VQ_SB_BOTH(Latin8, LATIN8, "ISO_8859-8:1988")
    VQ_SB_BOTH(Latin9, LATIN9, "ISO_8859-9:1989")
    VQ_SB_BOTH(Latin15, LATIN15, "ISO_8859-15")
    VQ_SB_IN(Dingbat, DINGBAT, "x-mac-dingbats")
    VQ_SB_IN(Symbol, SYMBOL, "x-mac-symbol")
    VQ_SB_OUT(Dingbat, DINGBAT, "x-mac-dingbats")
    VQ_SB_OUT(Symbol, SYMBOL, "x-mac-symbol")
    VQ_SB_BOTH(CP1250, CP1250, "windows-1250")
    VQ_SB_BOTH(CP1251, CP1251, "windows-1251")
    VQ_SB_BOTH(CP1252, CP1252, "windows-1252")
    VQ_SB_BOTH(CP1253, CP1253, "windows-1253")
    VQ_SB_BOTH(CP1254, CP1254, "windows-1254")
    VQ_SB_BOTH(CP1255, CP1255, "windows-1255")
    VQ_SB_BOTH(CP1256, CP1256, "windows-1256")
    VQ_SB_BOTH(CP1257, CP1257, "windows-1257")
    VQ_SB_BOTH(CP1258, CP1258, "windows-1258")
    VQ_SB_BOTH(CP874, CP874, "Cp874")
    VQ_SB_BOTH(CP866, CP866, "Cp866")
    VQ_SB_BOTH(KOI8R, KOI8R, "KOI8-R")
    // clang-format on
    {nullptr, nullptr, nullptr, nullptr},
};

NLS_StaticConverterEntry* _STATICLINK_VQSB_ = _EXPORT_STATICLINK_VQSB_;

NLS_StaticConverterEntry* NLS_GetSingleByteStaticConverterRegistry() {
    return _EXPORT_STATICLINK_VQSB_;
}

}  // extern "C"
