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

// Creates converter and detector objects behind C-linkage functions. Every factory body is one
// call to make, which raises the shared flag and then allocates, so each call yields a new object,
// or null when memory runs out. The Latin-1 pair shares one class and picks the direction through
// arguments; the other converters have a class per direction.
std::atomic<unsigned> gCoreModuleReferenced{0};

namespace {

constexpr const char* kLatin1Name = "ISO_8859-1:1987";

// Arguments are passed on in parentheses so that the int 2 given for Latin-1 can narrow to
// unsigned short; braces would not compile.
template <typename T, typename... Args>
T* make(Args... args) {
    // Relaxed order is enough: every thread stores the same 1, and no other data is published
    // through the flag.
    gCoreModuleReferenced.store(1, std::memory_order_relaxed);
    return new (std::nothrow) T(args...);
}

}  // namespace

extern "C" {

TEncodingConverter* NEWLATIN1TOUNICODEENCODINGCONVERTER() {
    return make<TLatin1EncodingConverter>(kLatin1Name, kUCS2Name, 2, kIntoUCS2);
}
TEncodingConverter* NEWUNICODETOLATIN1ENCODINGCONVERTER() {
    // Factor 1 here against 2 above: a two-byte unit shrinks to one byte, while a Latin-1 byte
    // grows to two.
    return make<TLatin1EncodingConverter>(kUCS2Name, kLatin1Name, 1, kOutOfUCS2);
}
TEncodingConverter* NEWUCS4TOUNICODEENCODINGCONVERTER() {
    return make<TUCS4ToUnicodeConverter>();
}
TEncodingConverter* NEWUNICODETOUCS4ENCODINGCONVERTER() {
    return make<TUnicodeToUCS4Converter>();
}
TEncodingConverter* NEWEUCSTOUNICODEENCODINGCONVERTER() {
    return make<TEUCSToUnicodeConverter>();
}
TEncodingConverter* NEWUNICODETOEUCSENCODINGCONVERTER() {
    return make<TUnicodeToEUCSConverter>();
}
TEncodingConverter* NEWUTF8TOUNICODEENCODINGCONVERTER() {
    return make<TUTF8ToUnicodeConverter>();
}
TEncodingConverter* NEWUNICODETOUTF8ENCODINGCONVERTER() {
    return make<TUnicodeToUTF8Converter>();
}
TEncodingConverter* NEWUTF7TOUNICODEENCODINGCONVERTER() {
    return make<TUTF7ToUnicodeConverter>();
}
TEncodingConverter* NEWUNICODETOUTF7ENCODINGCONVERTER() {
    return make<TUnicodeToUTF7Converter>();
}
TEncodingConverter* NEWMODIFIEDUTF7TOUNICODEENCODINGCONVERTER() {
    return make<TModifiedUTF7ToUnicodeConverter>();
}
TEncodingConverter* NEWUNICODETOMODIFIEDUTF7ENCODINGCONVERTER() {
    return make<TUnicodeToModifiedUTF7Converter>();
}
TAutoDetector* NEWUTF8ENCODINGDETECTOR() {
    return make<TUTF8Detector>();
}

}  // extern "C"
