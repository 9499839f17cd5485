// The exported factories of libvqcck31: one new converter per call, NULL when memory is short.
#include <new>

#include "double_byte_sets.h"
#include "euctw_converters.h"
#include "hz_converters.h"
#include "iso2022cn_converters.h"
#include "iso2022kr_converters.h"
#include "vqcck31.h"

namespace {

// Every factory below funnels into this one template, which allocates the class named by its
// argument and returns it as the common base pointer. The static set holds the factories'
// addresses, so a converter can be made through that table as well as by calling the symbol.
// Nothing here keeps the pointer, so each object belongs to the caller.
template <class Converter>
TEncodingConverter* make() {
    // The nothrow form turns a failed allocation into a null pointer without running the
    // constructor, so this allocation throws no std::bad_alloc through the C functions.
    return new (std::nothrow) Converter();
}

}  // namespace

extern "C" {

TEncodingConverter* NEWBIG5TOUNICODEENCODINGCONVERTER() {
    return make<TBIG5ToUnicodeEncodingConverter>();
}
TEncodingConverter* NEWUNICODETOBIG5ENCODINGCONVERTER() {
    return make<TUnicodeToBIG5EncodingConverter>();
}
// The exported name says GB23121 but the class is the EUC-CN one; the static set lists this
// function under "GB2312".
TEncodingConverter* NEWGB23121TOUNICODEENCODINGCONVERTER() {
    return make<TEUCCNToUnicodeEncodingConverter>();
}
TEncodingConverter* NEWUNICODETOGB23121ENCODINGCONVERTER() {
    return make<TUnicodeToEUCCNEncodingConverter>();
}
TEncodingConverter* NEWCNS116431TOUNICODEENCODINGCONVERTER() {
    return make<TEUCTWToUnicodeEncodingConverter>();
}
TEncodingConverter* NEWUNICODETOCNS116431ENCODINGCONVERTER() {
    return make<TUnicodeToEUCTWEncodingConverter>();
}
TEncodingConverter* NEWGBKTOUNICODEENCODINGCONVERTER() {
    return make<TGBKToUnicodeEncodingConverter>();
}
TEncodingConverter* NEWUNICODETOGBKENCODINGCONVERTER() {
    return make<TUnicodeToGBKEncodingConverter>();
}
// The HZ constructor makes its inner EUC-CN converter with a nothrow new of its own, so a non-null
// result here does not prove that the inner one exists.
TEncodingConverter* NEWHZTOUNICODEENCODINGCONVERTER() {
    return make<THZToUnicodeEncodingConverter>();
}
TEncodingConverter* NEWUNICODETOHZENCODINGCONVERTER() {
    return make<TUnicodeToHZEncodingConverter>();
}
TEncodingConverter* NEWISO2022CNTOUNICODEENCODINGCONVERTER() {
    return make<TISO2022CNToUnicodeEncodingConverter>();
}
// ISO-2022-CN has one decoder but two encoders, this one and the CNS one below, each with its own
// row in the static set.
TEncodingConverter* NEWUNICODETOISO2022CNGBENCODINGCONVERTER() {
    return make<TUnicodeToISO2022CN_GBEncodingConverter>();
}
TEncodingConverter* NEWUNICODETOISO2022CNCNSENCODINGCONVERTER() {
    return make<TUnicodeToISO2022CN_CNSEncodingConverter>();
}
TEncodingConverter* NEWKSC5601TOUNICODEENCODINGCONVERTER() {
    return make<TEUCKRToUnicodeEncodingConverter>();
}
TEncodingConverter* NEWUNICODETOKSC5601ENCODINGCONVERTER() {
    return make<TUnicodeToEUCKREncodingConverter>();
}
TEncodingConverter* NEWCP949TOUNICODEENCODINGCONVERTER() {
    return make<TCP949ToUnicodeEncodingConverter>();
}
TEncodingConverter* NEWUNICODETOCP949ENCODINGCONVERTER() {
    return make<TUnicodeToCP949EncodingConverter>();
}
TEncodingConverter* NEWISO2022KRTOUNICODEENCODINGCONVERTER() {
    return make<TISO2022KRToUnicodeEncodingConverter>();
}
TEncodingConverter* NEWUNICODETOISO2022KRENCODINGCONVERTER() {
    return make<TUnicodeToISO2022KREncodingConverter>();
}

}  // extern "C"
