// The static set of libvqcck31, through which a program that links the library registers its 19
// converters. The factory names are the registry's names and differ from the functions' names in
// three rows; the registry finds a row's function through its name, so both stay as they are.
#include "ucs2_units.h"
#include "vqcck31.h"

extern "C" {

NLS_StaticConverterEntry _EXPORT_STATICLINK_VQCCK_[] = {
    {"Big5", kUCS2Name, "NewBIG5ToUnicodeEncodingConverter", NEWBIG5TOUNICODEENCODINGCONVERTER},
    {"GB2312", kUCS2Name, "NewGB2312ToUnicodeEncodingConverter",
     NEWGB23121TOUNICODEENCODINGCONVERTER},
    {"cns11643_1", kUCS2Name, "NewCNS116431ToUnicodeEncodingConverter",
     NEWCNS116431TOUNICODEENCODINGCONVERTER},
    {kUCS2Name, "Big5", "NewUnicodeToBIG5EncodingConverter", NEWUNICODETOBIG5ENCODINGCONVERTER},
    {kUCS2Name, "GB2312", "NewUnicodeToGB2312EncodingConverter",
     NEWUNICODETOGB23121ENCODINGCONVERTER},
    {kUCS2Name, "cns11643_1", "NewUnicodeToCNS116431EncodingConverter",
     NEWUNICODETOCNS116431ENCODINGCONVERTER},
    {"GBK", kUCS2Name, "NewGBKToUnicodeEncodingConverter", NEWGBKTOUNICODEENCODINGCONVERTER},
    {kUCS2Name, "GBK", "NewUnicodeToGBKEncodingConverter", NEWUNICODETOGBKENCODINGCONVERTER},
    {"hz-gb-2312", kUCS2Name, "NewHZToUnicodeEncodingConverter", NEWHZTOUNICODEENCODINGCONVERTER},
    {kUCS2Name, "hz-gb-2312", "NewUnicodeToHZEncodingConverter", NEWUNICODETOHZENCODINGCONVERTER},
    {"ISO-2022-CN", kUCS2Name, "NewISO2022CNToUnicodeEncodingConverter",
     NEWISO2022CNTOUNICODEENCODINGCONVERTER},
    {kUCS2Name, "ISO-2022-CN-GB", "NewUnicodeISO2022CNGBHZEncodingConverter",
     NEWUNICODETOISO2022CNGBENCODINGCONVERTER},
    {kUCS2Name, "ISO-2022-CN-CNS", "NewUnicodeToISO2022CNCNSEncodingConverter",
     NEWUNICODETOISO2022CNCNSENCODINGCONVERTER},
    {"KS_C_5601-1987", kUCS2Name, "NewKSC5601ToUnicodeEncodingConverter",
     NEWKSC5601TOUNICODEENCODINGCONVERTER},
    {kUCS2Name, "KS_C_5601-1987", "NewUnicodeToKSC5601EncodingConverter",
     NEWUNICODETOKSC5601ENCODINGCONVERTER},
    {"Cp949", kUCS2Name, "NewCP949ToUnicodeEncodingConverter", NEWCP949TOUNICODEENCODINGCONVERTER},
    {kUCS2Name, "Cp949", "NewUnicodeToCP949EncodingConverter", NEWUNICODETOCP949ENCODINGCONVERTER},
    {"ISO-2022-KR", kUCS2Name, "NewISO2022KRToUnicodeEncodingConverter",
     NEWISO2022KRTOUNICODEENCODINGCONVERTER},
    {kUCS2Name, "ISO-2022-KR", "NewUnicodeToISO2022KREncodingConverter",
     NEWUNICODETOISO2022KRENCODINGCONVERTER},
    {nullptr, nullptr, nullptr, nullptr},
};

NLS_StaticConverterEntry* _STATICLINK_VQCCK_ = _EXPORT_STATICLINK_VQCCK_;

}  // extern "C"
