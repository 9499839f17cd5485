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

// Each set's characters straight as UTF-8, for the one pass into UTF-8.
const uint32_t* big5ToUtf8() {
    // The map is built on the first call and kept for the rest of the program; C++ runs the
    // initialisation of a local static once even if several threads arrive together. Dividing the
    // table's size in bytes by 2 gives its count of two-byte units, so a 512-byte table would need
    // 256 entries. This works only while the table is visible as an array: sizeof a pointer would
    // give a wrong count.
    static const PackedUtf8Map<sizeof kBig5ToUcs2Map / 2> kMap = packedUtf8Map(kBig5ToUcs2Map);
    return kMap.entries;
}
const uint32_t* gb2312ToUtf8() {
    static const PackedUtf8Map<sizeof kGB2312ToUcs2Map / 2> kMap = packedUtf8Map(kGB2312ToUcs2Map);
    // The returned pointer refers to static storage, so it stays valid after the call and must not
    // be freed.
    return kMap.entries;
}
const uint32_t* gbkToUtf8() {
    static const PackedUtf8Map<sizeof kGBKToUcs2Map / 2> kMap = packedUtf8Map(kGBKToUcs2Map);
    return kMap.entries;
}
const uint32_t* ksc5601ToUtf8() {
    static const PackedUtf8Map<sizeof kKSC5601ToUcs2Map / 2> kMap =
        packedUtf8Map(kKSC5601ToUcs2Map);
    return kMap.entries;
}
const uint32_t* cp949ToUtf8() {
    // Cp949 has a map of its own, apart from the KS C 5601 one, because each map is sized and
    // filled from its own table.
    static const PackedUtf8Map<sizeof kCP949ToUcs2Map / 2> kMap = packedUtf8Map(kCP949ToUcs2Map);
    return kMap.entries;
}

}  // namespace

// The last argument is the function itself, not its result, so passing it builds no UTF-8 map;
// that work waits until the function is first called. Rows and map have to come from the same set
// and the same direction.
TBIG5ToUnicodeEncodingConverter::TBIG5ToUnicodeEncodingConverter()
    : TDoubleByteToUnicodeEncodingConverter("Big5", kUCS2Name, kBig5ToUcs2Rows, kBig5ToUcs2Map,
                                            big5ToUtf8) {}

// Encoders swap the two names, take the FromUcs2 tables and pass no UTF-8 function, as that map
// serves decoding only.
TUnicodeToBIG5EncodingConverter::TUnicodeToBIG5EncodingConverter()
    : TUnicodeToDoubleByteEncodingConverter(kUCS2Name, "Big5", kBig5FromUcs2Rows,
                                            kBig5FromUcs2Map) {}

// The class is named for EUC-CN but gives its base the name "GB2312", the same spelling as its row
// in the static set. The HZ decoder also creates this class as its inner converter.
TEUCCNToUnicodeEncodingConverter::TEUCCNToUnicodeEncodingConverter()
    : TDoubleByteToUnicodeEncodingConverter("GB2312", kUCS2Name, kGB2312ToUcs2Rows,
                                            kGB2312ToUcs2Map, gb2312ToUtf8) {}

TUnicodeToEUCCNEncodingConverter::TUnicodeToEUCCNEncodingConverter()
    : TUnicodeToDoubleByteEncodingConverter(kUCS2Name, "GB2312", kGB2312FromUcs2Rows,
                                            kGB2312FromUcs2Map) {}

TGBKToUnicodeEncodingConverter::TGBKToUnicodeEncodingConverter()
    : TDoubleByteToUnicodeEncodingConverter("GBK", kUCS2Name, kGBKToUcs2Rows, kGBKToUcs2Map,
                                            gbkToUtf8) {}

TUnicodeToGBKEncodingConverter::TUnicodeToGBKEncodingConverter()
    : TUnicodeToDoubleByteEncodingConverter(kUCS2Name, "GBK", kGBKFromUcs2Rows, kGBKFromUcs2Map) {}

TEUCKRToUnicodeEncodingConverter::TEUCKRToUnicodeEncodingConverter()
    : TDoubleByteToUnicodeEncodingConverter("KS_C_5601-1987", kUCS2Name, kKSC5601ToUcs2Rows,
                                            kKSC5601ToUcs2Map, ksc5601ToUtf8) {}

// The name string matches the decoder's and the static set's "KS_C_5601-1987", although the class
// is named for EUC-KR.
TUnicodeToEUCKREncodingConverter::TUnicodeToEUCKREncodingConverter()
    : TUnicodeToDoubleByteEncodingConverter(kUCS2Name, "KS_C_5601-1987", kKSC5601FromUcs2Rows,
                                            kKSC5601FromUcs2Map) {}

TCP949ToUnicodeEncodingConverter::TCP949ToUnicodeEncodingConverter()
    : TDoubleByteToUnicodeEncodingConverter("Cp949", kUCS2Name, kCP949ToUcs2Rows, kCP949ToUcs2Map,
                                            cp949ToUtf8) {}

TUnicodeToCP949EncodingConverter::TUnicodeToCP949EncodingConverter()
    : TUnicodeToDoubleByteEncodingConverter(kUCS2Name, "Cp949", kCP949FromUcs2Rows,
                                            kCP949FromUcs2Map) {}
