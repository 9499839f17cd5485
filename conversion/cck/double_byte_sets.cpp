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
#include "ucs2_units.h"

}  // namespace

TBIG5ToUnicodeEncodingConverter::TBIG5ToUnicodeEncodingConverter()
    : TDoubleByteToUnicodeEncodingConverter("Big5", kUCS2Name, kBig5ToUcs2Rows, kBig5ToUcs2Map) {}

TUnicodeToBIG5EncodingConverter::TUnicodeToBIG5EncodingConverter()
    : TUnicodeToDoubleByteEncodingConverter(kUCS2Name, "Big5", kBig5FromUcs2Rows,
                                            kBig5FromUcs2Map) {}

TEUCCNToUnicodeEncodingConverter::TEUCCNToUnicodeEncodingConverter()
    : TDoubleByteToUnicodeEncodingConverter("GB2312", kUCS2Name, kGB2312ToUcs2Rows,
                                            kGB2312ToUcs2Map) {}

TUnicodeToEUCCNEncodingConverter::TUnicodeToEUCCNEncodingConverter()
    : TUnicodeToDoubleByteEncodingConverter(kUCS2Name, "GB2312", kGB2312FromUcs2Rows,
                                            kGB2312FromUcs2Map) {}

TGBKToUnicodeEncodingConverter::TGBKToUnicodeEncodingConverter()
    : TDoubleByteToUnicodeEncodingConverter("GBK", kUCS2Name, kGBKToUcs2Rows, kGBKToUcs2Map) {}

TUnicodeToGBKEncodingConverter::TUnicodeToGBKEncodingConverter()
    : TUnicodeToDoubleByteEncodingConverter(kUCS2Name, "GBK", kGBKFromUcs2Rows, kGBKFromUcs2Map) {}

TEUCKRToUnicodeEncodingConverter::TEUCKRToUnicodeEncodingConverter()
    : TDoubleByteToUnicodeEncodingConverter("KS_C_5601-1987", kUCS2Name, kKSC5601ToUcs2Rows,
                                            kKSC5601ToUcs2Map) {}

TUnicodeToEUCKREncodingConverter::TUnicodeToEUCKREncodingConverter()
    : TUnicodeToDoubleByteEncodingConverter(kUCS2Name, "KS_C_5601-1987", kKSC5601FromUcs2Rows,
                                            kKSC5601FromUcs2Map) {}

TCP949ToUnicodeEncodingConverter::TCP949ToUnicodeEncodingConverter()
    : TDoubleByteToUnicodeEncodingConverter("Cp949", kUCS2Name, kCP949ToUcs2Rows, kCP949ToUcs2Map) {
}

TUnicodeToCP949EncodingConverter::TUnicodeToCP949EncodingConverter()
    : TUnicodeToDoubleByteEncodingConverter(kUCS2Name, "Cp949", kCP949FromUcs2Rows,
                                            kCP949FromUcs2Map) {}
