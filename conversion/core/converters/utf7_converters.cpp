// UTF-7 <-> UCS-2 converters over the shared base64-run codec.
#include "utf7_converters.h"

#include "ucs2_units.h"
#include "utf7_codec.h"
#include "utf7_sets.h"

namespace {
// Both converters bind the shared codec to its RFC 2152 form and lend it their own run_, so
// Convert calls on one object depend on each other. Constructing either one first builds the
// tables that the codec looks characters up in.
constexpr const char* kUTF7Name = "UNICODE-1-1-UTF-7";
}

TUTF7ToUnicodeConverter::TUTF7ToUnicodeConverter()
    : TEncodingConverter(kUTF7Name, kUCS2Name, nullptr, nullptr, nullptr, 547, 2, nullptr, 0,
                         kIntoUCS2) {
    InitializeUTF7();
}

long TUTF7ToUnicodeConverter::Convert(unsigned char* dst, unsigned* written, unsigned dstMax,
                                      const unsigned char* src, unsigned srcLen, unsigned* used) {
    // run_ also holds bits short of a unit: "+AG" leaves 12 pending, and "E-" in the next call
    // completes U+0061.
    return decodeUTF7Form(UTF7Form::kRfc2152, nullptr, dst, written, dstMax, src, srcLen, used,
                          &run_);
}

long TUTF7ToUnicodeConverter::finish(unsigned char*, unsigned* written, unsigned) {
    // Pending bits never fill a unit, so nothing is written, not even a terminator.
    if (written != nullptr) *written = 0;
    return finishUTF7Decoding(&run_);
}

TUnicodeToUTF7Converter::TUnicodeToUTF7Converter()
    : TEncodingConverter(kUCS2Name, kUTF7Name, nullptr, nullptr, nullptr, 290, 6, nullptr, 0,
                         kOutOfUCS2) {
    InitializeUTF7();
}

long TUnicodeToUTF7Converter::Convert(unsigned char* dst, unsigned* written, unsigned dstMax,
                                      const unsigned char* src, unsigned srcLen, unsigned* used) {
    return encodeUTF7Form(UTF7Form::kRfc2152, nullptr, dst, written, dstMax, src, srcLen, used,
                          &run_);
}

long TUnicodeToUTF7Converter::finish(unsigned char* dst, unsigned* written, unsigned dstMax) {
    // The codec writes the count unconditionally, hence the local. Without room for the padding
    // character run_ stays open, and the call can be repeated.
    unsigned ignored = 0;
    return finishUTF7Encoding(&run_, dst, written != nullptr ? written : &ignored, dstMax);
}
