// The exported factories of libvqcck31: one new converter per call, NULL when memory is short.
#include <new>

#include "double_byte_sets.h"
#include "euctw_converters.h"
#include "hz_converters.h"
#include "iso2022cn_converters.h"
#include "iso2022kr_converters.h"
#include "vqcck31.h"

namespace {

template <class Converter>
TEncodingConverter* Make() {
    return new (std::nothrow) Converter();
}

}  // namespace

extern "C" {

TEncodingConverter* NEWBIG5TOUNICODEENCODINGCONVERTER() {
    return Make<TBIG5ToUnicodeEncodingConverter>();
}
TEncodingConverter* NEWUNICODETOBIG5ENCODINGCONVERTER() {
    return Make<TUnicodeToBIG5EncodingConverter>();
}
TEncodingConverter* NEWGB23121TOUNICODEENCODINGCONVERTER() {
    return Make<TEUCCNToUnicodeEncodingConverter>();
}
TEncodingConverter* NEWUNICODETOGB23121ENCODINGCONVERTER() {
    return Make<TUnicodeToEUCCNEncodingConverter>();
}
TEncodingConverter* NEWCNS116431TOUNICODEENCODINGCONVERTER() {
    return Make<TEUCTWToUnicodeEncodingConverter>();
}
TEncodingConverter* NEWUNICODETOCNS116431ENCODINGCONVERTER() {
    return Make<TUnicodeToEUCTWEncodingConverter>();
}
TEncodingConverter* NEWGBKTOUNICODEENCODINGCONVERTER() {
    return Make<TGBKToUnicodeEncodingConverter>();
}
TEncodingConverter* NEWUNICODETOGBKENCODINGCONVERTER() {
    return Make<TUnicodeToGBKEncodingConverter>();
}
TEncodingConverter* NEWHZTOUNICODEENCODINGCONVERTER() {
    return Make<THZToUnicodeEncodingConverter>();
}
TEncodingConverter* NEWUNICODETOHZENCODINGCONVERTER() {
    return Make<TUnicodeToHZEncodingConverter>();
}
TEncodingConverter* NEWISO2022CNTOUNICODEENCODINGCONVERTER() {
    return Make<TISO2022CNToUnicodeEncodingConverter>();
}
TEncodingConverter* NEWUNICODETOISO2022CNGBENCODINGCONVERTER() {
    return Make<TUnicodeToISO2022CN_GBEncodingConverter>();
}
TEncodingConverter* NEWUNICODETOISO2022CNCNSENCODINGCONVERTER() {
    return Make<TUnicodeToISO2022CN_CNSEncodingConverter>();
}
TEncodingConverter* NEWKSC5601TOUNICODEENCODINGCONVERTER() {
    return Make<TEUCKRToUnicodeEncodingConverter>();
}
TEncodingConverter* NEWUNICODETOKSC5601ENCODINGCONVERTER() {
    return Make<TUnicodeToEUCKREncodingConverter>();
}
TEncodingConverter* NEWCP949TOUNICODEENCODINGCONVERTER() {
    return Make<TCP949ToUnicodeEncodingConverter>();
}
TEncodingConverter* NEWUNICODETOCP949ENCODINGCONVERTER() {
    return Make<TUnicodeToCP949EncodingConverter>();
}
TEncodingConverter* NEWISO2022KRTOUNICODEENCODINGCONVERTER() {
    return Make<TISO2022KRToUnicodeEncodingConverter>();
}
TEncodingConverter* NEWUNICODETOISO2022KRENCODINGCONVERTER() {
    return Make<TUnicodeToISO2022KREncodingConverter>();
}

}  // extern "C"
