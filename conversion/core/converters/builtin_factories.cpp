// The exported factories of the core's algorithmic converters and of the UTF-8 detector. Each one
// marks the module as referenced first. The x-mac-roman factories live with their tables.
#include "builtin_factories.h"

#include <new>

#include "escaped_unicode_converters.h"
#include "latin1_converter.h"
#include "modified_utf7_converters.h"
#include "ucs2_units.h"
#include "ucs4_converters.h"
#include "utf7_converters.h"
#include "utf8_converters.h"
#include "utf8_detector.h"

std::atomic<unsigned> gCoreModuleReferenced{0};

namespace {

constexpr const char* kLatin1Name = "ISO_8859-1:1987";

template <typename T, typename... Args>
T* Make(Args... args) {
    gCoreModuleReferenced.store(1, std::memory_order_relaxed);
    return new (std::nothrow) T(args...);
}

}  // namespace

extern "C" {

TEncodingConverter* NEWLATIN1TOUNICODEENCODINGCONVERTER() {
    return Make<TLatin1EncodingConverter>(kLatin1Name, kUCS2Name, 2, kIntoUCS2);
}
TEncodingConverter* NEWUNICODETOLATIN1ENCODINGCONVERTER() {
    return Make<TLatin1EncodingConverter>(kUCS2Name, kLatin1Name, 1, kOutOfUCS2);
}
TEncodingConverter* NEWUCS4TOUNICODEENCODINGCONVERTER() {
    return Make<TUCS4ToUnicodeConverter>();
}
TEncodingConverter* NEWUNICODETOUCS4ENCODINGCONVERTER() {
    return Make<TUnicodeToUCS4Converter>();
}
TEncodingConverter* NEWEUCSTOUNICODEENCODINGCONVERTER() {
    return Make<TEUCSToUnicodeConverter>();
}
TEncodingConverter* NEWUNICODETOEUCSENCODINGCONVERTER() {
    return Make<TUnicodeToEUCSConverter>();
}
TEncodingConverter* NEWUTF8TOUNICODEENCODINGCONVERTER() {
    return Make<TUTF8ToUnicodeConverter>();
}
TEncodingConverter* NEWUNICODETOUTF8ENCODINGCONVERTER() {
    return Make<TUnicodeToUTF8Converter>();
}
TEncodingConverter* NEWUTF7TOUNICODEENCODINGCONVERTER() {
    return Make<TUTF7ToUnicodeConverter>();
}
TEncodingConverter* NEWUNICODETOUTF7ENCODINGCONVERTER() {
    return Make<TUnicodeToUTF7Converter>();
}
TEncodingConverter* NEWMODIFIEDUTF7TOUNICODEENCODINGCONVERTER() {
    return Make<TModifiedUTF7ToUnicodeConverter>();
}
TEncodingConverter* NEWUNICODETOMODIFIEDUTF7ENCODINGCONVERTER() {
    return Make<TUnicodeToModifiedUTF7Converter>();
}
TAutoDetector* NEWUTF8ENCODINGDETECTOR() {
    return Make<TUTF8Detector>();
}

}  // extern "C"
