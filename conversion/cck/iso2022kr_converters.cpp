// ISO-2022-KR to and from UCS-2 over the inner EUC-KR converters: KS C 5601 characters travel as
// byte pairs with the high bit cleared between SO and SI.
#include "iso2022kr_converters.h"

#include <new>

#include "double_byte_sets.h"
#include "stateful_support.h"

using namespace vqcck;

namespace {

// Converts Korean text between UCS-2 and a form where SO and SI switch between single bytes and
// pairs. Decoding runs in the base class loop, which calls readControl for shifts and escapes and
// decodeCharacter for the rest. Encoding adds a shift only where the kind of character changes.
// What is kept between calls belongs to one text, so Reset comes before the next.
constexpr const char* kIso2022Kr = "ISO-2022-KR";

}  // namespace

// ---- ISO-2022-KR to UCS-2 ----

TISO2022KRToUnicodeEncodingConverter::TISO2022KRToUnicodeEncodingConverter()
    : TStatefulDecoder(kIso2022Kr, new (std::nothrow) TEUCKRToUnicodeEncodingConverter(),
                       kNlsPartial) {
    TISO2022KRToUnicodeEncodingConverter::Reset();
}

void TISO2022KRToUnicodeEncodingConverter::Reset() {
    shiftState_ = kKrStateAscii;
}

TStatefulDecoder::Control TISO2022KRToUnicodeEncodingConverter::readControl(const unsigned char* p,
                                                                            unsigned left) {
    Control c;
    if (p[0] == kShiftOut || p[0] == kShiftIn) {
        shiftState_ = p[0] == kShiftOut ? kKrStateKsc : kKrStateAscii;
        c.kind = Control::kSequence;
        c.taken = 1;
    } else if (p[0] == kEscape) {
        // The designation (or any four-byte escape) is taken and has no further effect.
        c.kind = left < 4 ? Control::kSourceEnds : Control::kSequence;
        c.taken = 4;
    }
    return c;
}

bool TISO2022KRToUnicodeEncodingConverter::decodeCharacter(unsigned char* scratch,
                                                           const unsigned char* p, unsigned left,
                                                           uint16_t* unit, unsigned* taken) {
    // Space and control bytes stay single under SO, so a line break as the last byte is decoded at
    // once, not held back for a second byte.
    const bool pair = shiftState_ == kKrStateKsc && p[0] >= 0x21 && p[0] <= 0x7F;
    if (!decodeByteOrPair(inner_, scratch, pair, p, left, unit, taken)) return false;
    status_ = inner_->GetStatus();
    return true;
}

// ---- UCS-2 to ISO-2022-KR ----

TUnicodeToISO2022KREncodingConverter::TUnicodeToISO2022KREncodingConverter()
    : TStatefulEncodingConverter(kUCS2Name, kIso2022Kr,
                                 new (std::nothrow) TUnicodeToEUCKREncodingConverter()) {
    // The base starts shiftState_ at 0, which is neither KR state, so without this call no SO
    // would go before the first pair, and headerWritten_ would have no value.
    TUnicodeToISO2022KREncodingConverter::Reset();
}

void TUnicodeToISO2022KREncodingConverter::Reset() {
    headerWritten_ = 0;
    shiftState_ = kKrStateAscii;
}

long TUnicodeToISO2022KREncodingConverter::TargetBufferSize(const unsigned char*, unsigned srcLen,
                                                            unsigned* size) {
    // A unit costs at most three bytes, SO and a pair, against the four allowed for its two source
    // bytes. The 5 covers the designation and the terminator.
    if (size != nullptr) *size = 2 * srcLen + 5;
    return kNlsOk;
}

long TUnicodeToISO2022KREncodingConverter::Convert(unsigned char* dst, unsigned* written,
                                                   unsigned dstMax, const unsigned char* src,
                                                   unsigned srcLen, unsigned* used) {
    const long refused = beginConvert(dst, written, dstMax, src, srcLen, used, inner_ == nullptr);
    if (refused != kNlsOk) return refused;
    Scratch scratch(kEucEncoderScratch);
    if (scratch.get() == nullptr) return NLS_MEMORY_ALLOCATION_FAILED;
    static const unsigned char kDesignation[] = {kEscape, '$', ')', 'C'};
    static const unsigned char kShiftOutByte[] = {kShiftOut};
    static const unsigned char kShiftInByte[] = {kShiftIn};

    OutputCursor cursor(dst, dstMax);
    if (headerWritten_ == 0) {
        // The 6 is the designation plus a single-byte character and its terminator. If the first
        // unit is a pair and room is just 6, the designation alone goes out, and the flag keeps
        // the next call from repeating it.
        if (!cursor.put(kDesignation, 4, 6)) {
            dst[0] = 0;
            return kNlsPartial;  // nothing done: the caller presents the whole input again
        }
        headerWritten_ = 1;
    }
    unsigned char* code = scratch.get();
    unsigned in = 0;
    for (; srcLen - in >= 2; in += 2) {
        unsigned length = encodeOne(inner_, code, kEucEncoderScratch, src + in);
        status_ = inner_->GetStatus();
        if (length == 2) {
            // A pair asks for 3, itself and the terminator, and SO adds 1. Two Korean units and
            // "A" in a first call give designation, SO, pair, pair, SI, "A": 4 + 1 + 2 + 2 + 1 + 1
            // = 11 bytes.
            if (shiftState_ == kKrStateAscii && cursor.put(kShiftOutByte, 1, 4))
                shiftState_ = kKrStateKsc;
            cursor.putLowPair(code, 3);
        } else {
            if (shiftState_ == kKrStateKsc && cursor.put(kShiftInByte, 1, 3))
                shiftState_ = kKrStateAscii;
            cursor.put(code, 1, 2);
        }
        if (cursor.full()) break;
    }
    endBytes(dst, dstMax, cursor.written(), written, in, used);
    return in == srcLen ? kNlsOk : kNlsPartial;
}
