// HZ to and from UCS-2 over the inner EUC-CN converters: GB 2312 characters travel as byte pairs
// with the high bit cleared between "~{" and "~}".
#include "hz_converters.h"

#include <new>

#include "double_byte_sets.h"
#include "stateful_support.h"

using namespace vqcck;

namespace {

constexpr const char* kHz = "hz-gb-2312";
constexpr unsigned char kTilde = '~';

}  // namespace

// ---- HZ to UCS-2 ----

THZToUnicodeEncodingConverter::THZToUnicodeEncodingConverter()
    : TStatefulEncodingConverter(kHz, kUCS2Name,
                                 new (std::nothrow) TEUCCNToUnicodeEncodingConverter()) {
    THZToUnicodeEncodingConverter::Reset();
}

void THZToUnicodeEncodingConverter::Reset() {
    fShiftState = kHzStateAscii;
}

long THZToUnicodeEncodingConverter::Convert(unsigned char* dst, unsigned* written, unsigned dstMax,
                                            const unsigned char* src, unsigned srcLen,
                                            unsigned* used) {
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
        if (b == kTilde) {
            if (left < 2) {
                result = NLS_CONVERSION_SOURCE_EXHAUSTED;
                break;
            }
            const unsigned char next = src[in + 1];
            if (next == '\n' || next == '\r') {
                // A line continuation: nothing is written.
                if (left < 3) {
                    result = NLS_CONVERSION_SOURCE_EXHAUSTED;
                    break;
                }
                in += next == '\r' && src[in + 2] == '\n' ? 3 : 2;
            } else if (next == '{') {
                fShiftState = kHzStateGB;
                in += 2;
            } else if (next == '}') {
                fShiftState = kHzStateAscii;
                in += 2;
            } else if (next == kTilde) {
                if (dstMax - out < 4) {
                    result = NLS_CONVERSION_SOURCE_EXHAUSTED;
                    break;
                }
                if (fShiftState == kHzStateAscii) {
                    StoreUnit(dst + out, kTilde);
                    out += 2;
                    in += 2;
                } else {
                    in += 1;
                }
            } else {
                in += 1;  // a stray "~" is dropped
            }
            continue;
        }
        if (dstMax - out < 4) {
            result = NLS_CONVERSION_SOURCE_EXHAUSTED;
            break;
        }
        const bool pair = fShiftState == kHzStateGB && b >= 0x21 && b <= 0x77;
        if (!DecodeNext(fInner, scratch.get(), pair, src, srcLen, &in, dst, &out)) {
            result = NLS_CONVERSION_SOURCE_EXHAUSTED;
            break;
        }
        fStatus = fInner->GetStatus();
    }
    EndUnits(dst, dstMax, out, written, in, used);
    return result;
}

// ---- UCS-2 to HZ ----

TUnicodeToHZEncodingConverter::TUnicodeToHZEncodingConverter()
    : TStatefulEncodingConverter(kUCS2Name, kHz,
                                 new (std::nothrow) TUnicodeToEUCCNEncodingConverter()) {
    TUnicodeToHZEncodingConverter::Reset();
}

void TUnicodeToHZEncodingConverter::Reset() {
    fShiftState = kHzStateAscii;
}

long TUnicodeToHZEncodingConverter::TargetBufferSize(const unsigned char*, unsigned srcLen,
                                                     unsigned* size) {
    if (size != nullptr) *size = 2 * srcLen + 1;
    return kNlsOk;
}

long TUnicodeToHZEncodingConverter::Convert(unsigned char* dst, unsigned* written, unsigned dstMax,
                                            const unsigned char* src, unsigned srcLen,
                                            unsigned* used) {
    const long refused = BeginConvert(dst, written, dstMax, src, srcLen, used, fInner == nullptr);
    if (refused != kNlsOk) return refused;
    Scratch scratch(kEucEncoderScratch);
    if (scratch.get() == nullptr) return NLS_MEMORY_ALLOCATION_FAILED;
    static const unsigned char kEnterGB[] = {kTilde, '{'};
    static const unsigned char kLeaveGB[] = {kTilde, '}'};
    static const unsigned char kDoubledTilde[] = {kTilde, kTilde};

    unsigned char* code = scratch.get();
    unsigned in = 0;
    unsigned out = 0;
    for (; srcLen - in >= 2; in += 2) {
        unsigned length = EncodeOne(fInner, code, kEucEncoderScratch, src + in);
        fStatus = fInner->GetStatus();
        if (length == 2) {
            if (fShiftState == kHzStateAscii) {
                if (!Put(dst, dstMax, &out, 5, kEnterGB, 2)) break;
                fShiftState = kHzStateGB;
            }
            if (!PutPair(dst, dstMax, &out, 3, code)) break;
        } else {
            if (fShiftState == kHzStateGB) {
                if (!Put(dst, dstMax, &out, 5, kLeaveGB, 2)) break;
                fShiftState = kHzStateAscii;
            }
            bool put = code[0] == kTilde ? Put(dst, dstMax, &out, 3, kDoubledTilde, 2)
                                         : Put(dst, dstMax, &out, 2, code, 1);
            if (!put) break;
        }
    }
    EndBytes(dst, dstMax, out, written, in, used);
    return in == srcLen ? kNlsOk : kNlsPartial;
}
