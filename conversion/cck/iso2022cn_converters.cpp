// ISO-2022-CN to and from UCS-2. The decoder follows the designations and shifts and hands each
// character, with the high bit set, to the inner EUC-CN or EUC-TW decoder; the encoders take each
// unit's EUC form from the inner encoder and write it with the high bit cleared after the
// designation and shift it needs.
#include "iso2022cn_converters.h"

#include <new>

#include "double_byte_sets.h"
#include "euctw_converters.h"
#include "stateful_support.h"

using namespace vqcck;

namespace {

constexpr const char* kIso2022Cn = "ISO-2022-CN";
constexpr unsigned char kDesignateGB[] = {kEscape, '$', ')', 'A'};
constexpr unsigned char kDesignateCnsPlane1[] = {kEscape, '$', ')', 'G'};
constexpr unsigned char kDesignateCnsPlane2[] = {kEscape, '$', '*', 'H'};
constexpr unsigned char kSingleShift2 = 'N';  // after ESC

constexpr unsigned char kShiftInByte[] = {kShiftIn};

bool IsGraphic(unsigned char b) {
    return b >= 0x21 && b <= 0x7F;
}

// An encoder's single byte (ASCII, or "?"), after SI when a set is shifted in. False when the
// room runs short.
bool PutSingleByte(unsigned char* dst, unsigned dstMax, unsigned* out, uint16_t* state,
                   const unsigned char* byte) {
    if (*state != kCnStateAscii) {
        if (!Put(dst, dstMax, out, 2, kShiftInByte, 1)) return false;
        *state = kCnStateAscii;
    }
    return Put(dst, dstMax, out, 2, byte, 1);
}

// Every encoder call ends in ASCII when room allows; the next shift-out designates again.
void ShiftInAtEnd(unsigned char* dst, unsigned dstMax, unsigned* out, uint16_t* state) {
    if (*state != kCnStateAscii && Put(dst, dstMax, out, 2, kShiftInByte, 1))
        *state = kCnStateAscii;
}

}  // namespace

// ---- ISO-2022-CN to UCS-2 ----

TISO2022CNToUnicodeEncodingConverter::TISO2022CNToUnicodeEncodingConverter()
    : TStatefulEncodingConverter(kIso2022Cn, kUCS2Name,
                                 new (std::nothrow) TEUCCNToUnicodeEncodingConverter()),
      fCNS(new (std::nothrow) TEUCTWToUnicodeEncodingConverter()) {
    if (fCNS == nullptr) fStatus = NLS_MEMORY_ALLOCATION_FAILED;
    TISO2022CNToUnicodeEncodingConverter::Reset();
}

TISO2022CNToUnicodeEncodingConverter::~TISO2022CNToUnicodeEncodingConverter() {
    ::ReleaseEncodingConverter(fCNS);
}

void TISO2022CNToUnicodeEncodingConverter::Reset() {
    fShiftState = kCnStateAscii;
    fDesignation = kCnDesignationNone;
}

long TISO2022CNToUnicodeEncodingConverter::Convert(unsigned char* dst, unsigned* written,
                                                   unsigned dstMax, const unsigned char* src,
                                                   unsigned srcLen, unsigned* used) {
    const long refused =
        BeginConvert(dst, written, dstMax, src, srcLen, used, fInner == nullptr || fCNS == nullptr);
    if (refused != kNlsOk) return refused;
    Scratch scratch(kDecoderScratch);
    if (scratch.get() == nullptr) return NLS_MEMORY_ALLOCATION_FAILED;

    long result = kNlsOk;
    unsigned in = 0;
    unsigned out = 0;
    while (in < srcLen) {
        const unsigned char b = src[in];
        const unsigned left = srcLen - in;
        if (b == kEscape) {
            if (left < 2) {
                result = NLS_CONVERSION_SOURCE_EXHAUSTED;
                break;
            }
            if (src[in + 1] == '$') {
                if (left < 4) {
                    result = NLS_CONVERSION_SOURCE_EXHAUSTED;
                    break;
                }
                if (std::memcmp(src + in, kDesignateGB, 4) == 0)
                    fDesignation = kCnDesignationGB;
                else if (std::memcmp(src + in, kDesignateCnsPlane1, 4) == 0)
                    fDesignation = kCnDesignationCnsPlane1;
                else if (std::memcmp(src + in, kDesignateCnsPlane2, 4) == 0)
                    fDesignation = kCnDesignationCnsPlane2;
                // A new set designated while shifted in takes effect at once, as ISO 2022 has
                // it: writers switch between GB 2312 and CNS plane 1 without another SO.
                if (fShiftState == kCnStateGB || fShiftState == kCnStateCnsPlane1) {
                    if (fDesignation == kCnDesignationGB) fShiftState = kCnStateGB;
                    if (fDesignation == kCnDesignationCnsPlane1) fShiftState = kCnStateCnsPlane1;
                }
                in += 4;  // an unknown designation is skipped
                continue;
            }
            // Single shift 2 stays in force until SO or SI, the way these streams are written.
            if (src[in + 1] == kSingleShift2 && fDesignation == kCnDesignationCnsPlane2)
                fShiftState = kCnStateCnsPlane2;
            in += 2;
            continue;
        }
        if (b == kShiftOut) {
            if (fDesignation == kCnDesignationGB) fShiftState = kCnStateGB;
            if (fDesignation == kCnDesignationCnsPlane1) fShiftState = kCnStateCnsPlane1;
            in += 1;
            continue;
        }
        if (b == kShiftIn) {
            fShiftState = kCnStateAscii;
            in += 1;
            continue;
        }
        if (dstMax - out < 4) {
            result = NLS_CONVERSION_SOURCE_EXHAUSTED;
            break;
        }
        if (fShiftState != kCnStateAscii && left < 2) {
            result = NLS_CONVERSION_SOURCE_EXHAUSTED;
            break;
        }
        TEncodingConverter* inner =
            fShiftState == kCnStateGB || fShiftState == kCnStateAscii ? fInner : fCNS;
        uint16_t unit;
        if (fShiftState == kCnStateAscii || !IsGraphic(b)) {
            unit = DecodeOne(inner, scratch.get(), &b, 1);
            in += 1;
        } else if (fShiftState == kCnStateCnsPlane2) {
            const unsigned char form[] = {0x8E, 0xA2, static_cast<unsigned char>(b | 0x80),
                                          static_cast<unsigned char>(src[in + 1] | 0x80)};
            unit = DecodeOne(inner, scratch.get(), form, 4);
            in += 2;
        } else {
            unit = DecodePair(inner, scratch.get(), b, src[in + 1]);
            in += 2;
        }
        fStatus = inner->GetStatus();
        StoreUnit(dst + out, unit);
        out += 2;
    }
    EndUnits(dst, dstMax, out, written, in, used);
    return result;
}

// ---- UCS-2 to ISO-2022-CN-GB ----

TUnicodeToISO2022CN_GBEncodingConverter::TUnicodeToISO2022CN_GBEncodingConverter()
    : TStatefulEncodingConverter(kUCS2Name, "ISO-2022-CN-GB",
                                 new (std::nothrow) TUnicodeToEUCCNEncodingConverter()) {
    TUnicodeToISO2022CN_GBEncodingConverter::Reset();
}

void TUnicodeToISO2022CN_GBEncodingConverter::Reset() {
    fShiftState = kCnStateAscii;
}

long TUnicodeToISO2022CN_GBEncodingConverter::TargetBufferSize(const unsigned char*,
                                                               unsigned srcLen, unsigned* size) {
    if (size != nullptr) *size = 9 * srcLen + 1;
    return kNlsOk;
}

long TUnicodeToISO2022CN_GBEncodingConverter::Convert(unsigned char* dst, unsigned* written,
                                                      unsigned dstMax, const unsigned char* src,
                                                      unsigned srcLen, unsigned* used) {
    const long refused = BeginConvert(dst, written, dstMax, src, srcLen, used, fInner == nullptr);
    if (refused != kNlsOk) return refused;
    Scratch scratch(kEucEncoderScratch);
    if (scratch.get() == nullptr) return NLS_MEMORY_ALLOCATION_FAILED;
    static const unsigned char kEnter[] = {kEscape, '$', ')', 'A', kShiftOut};

    unsigned char* code = scratch.get();
    bool full = false;
    unsigned in = 0;
    unsigned out = 0;
    for (; srcLen - in >= 2; in += 2) {
        unsigned length = EncodeOne(fInner, code, kEucEncoderScratch, src + in);
        fStatus = fInner->GetStatus();
        if (length == 2) {
            if (fShiftState == kCnStateAscii) {
                if (!Put(dst, dstMax, &out, 9, kEnter, 5)) {
                    full = true;
                    break;
                }
                fShiftState = kCnStateGB;
            }
            if (!PutPair(dst, dstMax, &out, 4, code)) {
                full = true;
                break;
            }
        } else if (!PutSingleByte(dst, dstMax, &out, &fShiftState, code)) {
            full = true;
            break;
        }
    }
    if (!full) ShiftInAtEnd(dst, dstMax, &out, &fShiftState);
    EndBytes(dst, dstMax, out, written, in, used);
    return in == srcLen ? kNlsOk : kNlsPartial;
}

// ---- UCS-2 to ISO-2022-CN-CNS ----

TUnicodeToISO2022CN_CNSEncodingConverter::TUnicodeToISO2022CN_CNSEncodingConverter()
    : TStatefulEncodingConverter(kUCS2Name, "ISO-2022-CN-CNS",
                                 new (std::nothrow) TUnicodeToEUCTWEncodingConverter()) {
    TUnicodeToISO2022CN_CNSEncodingConverter::Reset();
}

void TUnicodeToISO2022CN_CNSEncodingConverter::Reset() {
    fShiftState = kCnStateAscii;
    fPlane3State = 0;
}

long TUnicodeToISO2022CN_CNSEncodingConverter::TargetBufferSize(const unsigned char*,
                                                                unsigned srcLen, unsigned* size) {
    if (size != nullptr) *size = 9 * srcLen + 1;
    return kNlsOk;
}

long TUnicodeToISO2022CN_CNSEncodingConverter::Convert(unsigned char* dst, unsigned* written,
                                                       unsigned dstMax, const unsigned char* src,
                                                       unsigned srcLen, unsigned* used) {
    const long refused = BeginConvert(dst, written, dstMax, src, srcLen, used, fInner == nullptr);
    if (refused != kNlsOk) return refused;
    Scratch scratch(kEucTwEncoderScratch);
    if (scratch.get() == nullptr) return NLS_MEMORY_ALLOCATION_FAILED;
    static const unsigned char kEnterPlane1[] = {kEscape, '$', ')', 'G', kShiftOut};
    static const unsigned char kEnterPlane2[] = {kEscape, '$', '*', 'H', kEscape, kSingleShift2};

    unsigned char* code = scratch.get();
    bool full = false;
    unsigned in = 0;
    unsigned out = 0;
    for (; srcLen - in >= 2; in += 2) {
        unsigned length = EncodeOne(fInner, code, kEucTwEncoderScratch, src + in);
        fStatus = fInner->GetStatus();
        if (length == 4 && code[1] != 0xA2) {
            // Plane 3 has no designation in ISO-2022-CN: the character is replaced, not lost.
            code[0] = '?';
            length = 1;
        }
        if (length == 1) {
            if (!PutSingleByte(dst, dstMax, &out, &fShiftState, code)) {
                full = true;
                break;
            }
            continue;
        }
        const bool plane2 = length == 4;
        const uint16_t state = plane2 ? kCnStateCnsPlane2 : kCnStateCnsPlane1;
        if (fShiftState != state) {
            bool entered = plane2 ? Put(dst, dstMax, &out, 10, kEnterPlane2, 6)
                                  : Put(dst, dstMax, &out, 9, kEnterPlane1, 5);
            if (!entered) {
                full = true;
                break;
            }
            fShiftState = state;
        }
        // Plane 2 characters follow one another without a further single shift 2.
        if (!PutPair(dst, dstMax, &out, 4, plane2 ? code + 2 : code)) {
            full = true;
            break;
        }
    }
    if (!full) ShiftInAtEnd(dst, dstMax, &out, &fShiftState);
    EndBytes(dst, dstMax, out, written, in, used);
    return in == srcLen ? kNlsOk : kNlsPartial;
}
