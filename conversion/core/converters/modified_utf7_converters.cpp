// IMAP modified UTF-7 <-> UCS-2 converters over the shared base64-run codec.
#include "modified_utf7_converters.h"

#include "ucs2_units.h"
#include "utf7_codec.h"
#include "utf7_sets.h"

namespace {
// Binds the shared codec to its IMAP form, one class for each direction. A converter adds only its
// own shiftState_, which starts at 0 and goes to the codec by address, so what the codec leaves
// there is still present on the next call. One object should therefore serve one text at a time.
constexpr const char* kModifiedUTF7Name = "IMAP-MODIFIED-UTF-7";
}

TModifiedUTF7ToUnicodeConverter::TModifiedUTF7ToUnicodeConverter()
    : TEncodingConverter(kModifiedUTF7Name, kUCS2Name, nullptr, nullptr, nullptr, 290, 6, nullptr,
                         0, kIntoUCS2),
      shiftState_(0) {
    // Both constructors make this call, so either direction can be built first or alone.
    InitializeModifiedUTF7();
}

long TModifiedUTF7ToUnicodeConverter::Convert(unsigned char* dst, unsigned* written,
                                              unsigned dstMax, const unsigned char* src,
                                              unsigned srcLen, unsigned* used) {
    return decodeUTF7Form(UTF7Form::kImap, &shiftState_, dst, written, dstMax, src, srcLen, used);
}

TUnicodeToModifiedUTF7Converter::TUnicodeToModifiedUTF7Converter()
    : TEncodingConverter(kUCS2Name, kModifiedUTF7Name, nullptr, nullptr, nullptr, 290, 6, nullptr,
                         0, kOutOfUCS2),
      shiftState_(0) {
    InitializeModifiedUTF7();
}

long TUnicodeToModifiedUTF7Converter::Convert(unsigned char* dst, unsigned* written,
                                              unsigned dstMax, const unsigned char* src,
                                              unsigned srcLen, unsigned* used) {
    // Uses this object's own state, so encoding does not disturb a decoder working at the same
    // time.
    return encodeUTF7Form(UTF7Form::kImap, &shiftState_, dst, written, dstMax, src, srcLen, used);
}
