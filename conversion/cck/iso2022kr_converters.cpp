// ISO-2022-KR to and from UCS-2 over the inner EUC-KR converters: KS C 5601 characters travel as
// byte pairs with the high bit cleared between SO and SI.
#include "iso2022kr_converters.h"

#include <new>

#include "double_byte_sets.h"
#include "stateful_support.h"

using namespace vqcck;

namespace {

constexpr const char* kIso2022Kr = "ISO-2022-KR";

}  // namespace

// ---- ISO-2022-KR to UCS-2 ----

TISO2022KRToUnicodeEncodingConverter::TISO2022KRToUnicodeEncodingConverter()
    : TStatefulEncodingConverter(kIso2022Kr, kUCS2Name,
                                 new (std::nothrow) TEUCKRToUnicodeEncodingConverter()) {
    TISO2022KRToUnicodeEncodingConverter::Reset();
}

void TISO2022KRToUnicodeEncodingConverter::Reset() {
    fShiftState = kKrStateAscii;
}

long TISO2022KRToUnicodeEncodingConverter::Convert(unsigned char* dst, unsigned* written,
                                                   unsigned dstMax, const unsigned char* src,
                                                   unsigned srcLen, unsigned* used) {
    const long refused = BeginConvert(dst, written, dstMax, src, srcLen, used, fInner == nullptr);
    if (refused != kNlsOk) return refused;
    Scratch scratch(kDecoderScratch);
    if (scratch.get() == nullptr) return NLS_MEMORY_ALLOCATION_FAILED;

    long result = kNlsOk;
    unsigned in = 0;
    unsigned out = 0;
    while (in < srcLen) {
        const unsigned char b = src[in];
        const unsigned left = srcLen - in;
        if (b == kShiftOut || b == kShiftIn) {
            fShiftState = b == kShiftOut ? kKrStateKsc : kKrStateAscii;
            in += 1;
            continue;
        }
        if (b == kEscape) {
            // The designation (or any four-byte escape) is taken and has no further effect.
            if (left < 4) {
                result = NLS_CONVERSION_SOURCE_EXHAUSTED;
                break;
            }
            in += 4;
            continue;
        }
        if (dstMax - out < 4) {
            result = kNlsPartial;
            break;
        }
        const bool pair = fShiftState == kKrStateKsc && b >= 0x21 && b <= 0x7F;
        if (!DecodeNext(fInner, scratch.get(), pair, src, srcLen, &in, dst, &out)) {
            result = NLS_CONVERSION_SOURCE_EXHAUSTED;
            break;
        }
        fStatus = fInner->GetStatus();
    }
    EndUnits(dst, dstMax, out, written, in, used);
    return result;
}

// ---- UCS-2 to ISO-2022-KR ----

TUnicodeToISO2022KREncodingConverter::TUnicodeToISO2022KREncodingConverter()
    : TStatefulEncodingConverter(kUCS2Name, kIso2022Kr,
                                 new (std::nothrow) TUnicodeToEUCKREncodingConverter()) {
    TUnicodeToISO2022KREncodingConverter::Reset();
}

void TUnicodeToISO2022KREncodingConverter::Reset() {
    fHeaderWritten = 0;
    fShiftState = kKrStateAscii;
}

long TUnicodeToISO2022KREncodingConverter::TargetBufferSize(const unsigned char*, unsigned srcLen,
                                                            unsigned* size) {
    if (size != nullptr) *size = 2 * srcLen + 5;
    return kNlsOk;
}

long TUnicodeToISO2022KREncodingConverter::Convert(unsigned char* dst, unsigned* written,
                                                   unsigned dstMax, const unsigned char* src,
                                                   unsigned srcLen, unsigned* used) {
    const long refused = BeginConvert(dst, written, dstMax, src, srcLen, used, fInner == nullptr);
    if (refused != kNlsOk) return refused;
    Scratch scratch(kEucEncoderScratch);
    if (scratch.get() == nullptr) return NLS_MEMORY_ALLOCATION_FAILED;
    static const unsigned char kDesignation[] = {kEscape, '$', ')', 'C'};
    static const unsigned char kShiftOutByte[] = {kShiftOut};
    static const unsigned char kShiftInByte[] = {kShiftIn};

    unsigned out = 0;
    if (fHeaderWritten == 0) {
        if (!Put(dst, dstMax, &out, 6, kDesignation, 4)) {
            dst[0] = 0;
            return kNlsPartial;  // nothing done: the caller presents the whole input again
        }
        fHeaderWritten = 1;
    }
    unsigned char* code = scratch.get();
    unsigned in = 0;
    for (; srcLen - in >= 2; in += 2) {
        unsigned length = EncodeOne(fInner, code, kEucEncoderScratch, src + in);
        fStatus = fInner->GetStatus();
        if (length == 2) {
            if (fShiftState == kKrStateAscii) {
                if (!Put(dst, dstMax, &out, 4, kShiftOutByte, 1)) break;
                fShiftState = kKrStateKsc;
            }
            if (!PutPair(dst, dstMax, &out, 3, code)) break;
        } else {
            if (fShiftState == kKrStateKsc) {
                if (!Put(dst, dstMax, &out, 3, kShiftInByte, 1)) break;
                fShiftState = kKrStateAscii;
            }
            if (!Put(dst, dstMax, &out, 2, code, 1)) break;
        }
    }
    EndBytes(dst, dstMax, out, written, in, used);
    return in == srcLen ? kNlsOk : kNlsPartial;
}
