// The five plain double-byte sets: each class hands its generated tables to the double-byte base.
// The tables stay internal to this file, so no table symbol can collide with another converter
// library linked into the same program.
#include "double_byte_sets.h"

#include <cstdint>

namespace {
#include "tables/big5.inc"
#include "tables/cp949.inc"
#include "tables/gb2312.inc"
#include "tables/gbk.inc"
#include "tables/ksc5601.inc"

constexpr const char* kUCS2 = "ISO-10646-UCS-2";
}  // namespace

TBIG5ToUnicodeEncodingConverter::TBIG5ToUnicodeEncodingConverter()
    : TDoubleByteToUnicodeEncodingConverter("Big5", kUCS2, kBig5ToUcs2Rows, kBig5ToUcs2Map) {}

TUnicodeToBIG5EncodingConverter::TUnicodeToBIG5EncodingConverter()
    : TUnicodeToDoubleByteEncodingConverter(kUCS2, "Big5", kBig5FromUcs2Rows, kBig5FromUcs2Map) {}

TEUCCNToUnicodeEncodingConverter::TEUCCNToUnicodeEncodingConverter()
    : TDoubleByteToUnicodeEncodingConverter("GB2312", kUCS2, kGB2312ToUcs2Rows, kGB2312ToUcs2Map) {}

TUnicodeToEUCCNEncodingConverter::TUnicodeToEUCCNEncodingConverter()
    : TUnicodeToDoubleByteEncodingConverter(kUCS2, "GB2312", kGB2312FromUcs2Rows,
                                            kGB2312FromUcs2Map) {}

TGBKToUnicodeEncodingConverter::TGBKToUnicodeEncodingConverter()
    : TDoubleByteToUnicodeEncodingConverter("GBK", kUCS2, kGBKToUcs2Rows, kGBKToUcs2Map) {}

TUnicodeToGBKEncodingConverter::TUnicodeToGBKEncodingConverter()
    : TUnicodeToDoubleByteEncodingConverter(kUCS2, "GBK", kGBKFromUcs2Rows, kGBKFromUcs2Map) {}

TEUCKRToUnicodeEncodingConverter::TEUCKRToUnicodeEncodingConverter()
    : TDoubleByteToUnicodeEncodingConverter("KS_C_5601-1987", kUCS2, kKSC5601ToUcs2Rows,
                                            kKSC5601ToUcs2Map) {}

TUnicodeToEUCKREncodingConverter::TUnicodeToEUCKREncodingConverter()
    : TUnicodeToDoubleByteEncodingConverter(kUCS2, "KS_C_5601-1987", kKSC5601FromUcs2Rows,
                                            kKSC5601FromUcs2Map) {}

TCP949ToUnicodeEncodingConverter::TCP949ToUnicodeEncodingConverter()
    : TDoubleByteToUnicodeEncodingConverter("Cp949", kUCS2, kCP949ToUcs2Rows, kCP949ToUcs2Map) {}

TUnicodeToCP949EncodingConverter::TUnicodeToCP949EncodingConverter()
    : TUnicodeToDoubleByteEncodingConverter(kUCS2, "Cp949", kCP949FromUcs2Rows, kCP949FromUcs2Map) {
}
