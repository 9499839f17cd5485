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

// Translates between UCS-2 units and Chinese text in which escapes and shift bytes choose the
// character set. When decoding, the base class loop asks readControl about each position and calls
// decodeCharacter only for bytes that are no control, so the shift state is already current when a
// character is read. When encoding, the length of a unit's EUC form tells which set, and so which
// entry sequence, it needs. The shift state outlives a call, so the pieces of one text go through
// the same object in order, with Reset before a new text.
constexpr const char* kIso2022Cn = "ISO-2022-CN";
// The decoder compares exactly four bytes with these arrays, which have no terminator. The
// encoders hold their own copies with the shift appended, so a change here has to be made there
// too.
constexpr unsigned char kDesignateGB[] = {kEscape, '$', ')', 'A'};
constexpr unsigned char kDesignateCnsPlane1[] = {kEscape, '$', ')', 'G'};
constexpr unsigned char kDesignateCnsPlane2[] = {kEscape, '$', '*', 'H'};
constexpr unsigned char kSingleShift2 = 'N';  // after ESC

constexpr unsigned char kShiftInByte[] = {kShiftIn};

// Space (0x20) and control bytes fall outside, so they stand for themselves even while a set is
// shifted in. Only the first byte of a pair is tested.
bool isGraphic(unsigned char b) {
    return b >= 0x21 && b <= 0x7F;
}

// An encoder's single byte (ASCII, or "?"), after SI when a set is shifted in.
void putSingleByte(OutputCursor& cursor, uint16_t* state, const unsigned char* byte) {
    // The state changes only once SI is written, so a refused SI is tried again by the next call.
    // SI asks for 2, not 3: with two bytes left it goes out, the character is refused, and the
    // next call, now in ASCII, writes the character alone.
    if (*state != kCnStateAscii && cursor.put(kShiftInByte, 1, 2)) *state = kCnStateAscii;
    cursor.put(byte, 1, 2);
}

// Every encoder call ends in ASCII when room allows; the next shift-out designates again.
void shiftInAtEnd(OutputCursor& cursor, uint16_t* state) {
    // The 4 that both encoders ask for a pair leaves a byte for this SI besides the pair and the
    // terminator.
    if (*state != kCnStateAscii && cursor.put(kShiftInByte, 1, 2)) *state = kCnStateAscii;
}

}  // namespace

// ---- ISO-2022-CN to UCS-2 ----

TISO2022CNToUnicodeEncodingConverter::TISO2022CNToUnicodeEncodingConverter()
    : TStatefulDecoder(kIso2022Cn, new (std::nothrow) TEUCCNToUnicodeEncodingConverter(),
                       NLS_CONVERSION_SOURCE_EXHAUSTED),
      cns_(new (std::nothrow) TEUCTWToUnicodeEncodingConverter()) {
    if (cns_ == nullptr) status_ = NLS_MEMORY_ALLOCATION_FAILED;
    TISO2022CNToUnicodeEncodingConverter::Reset();
}

TISO2022CNToUnicodeEncodingConverter::~TISO2022CNToUnicodeEncodingConverter() {
    ::ReleaseEncodingConverter(cns_);
}

void TISO2022CNToUnicodeEncodingConverter::Reset() {
    shiftState_ = kCnStateAscii;
    designation_ = kCnDesignationNone;
}

// Both decoders must exist, even for text that uses one set, because decodeCharacter picks either
// without a check.
bool TISO2022CNToUnicodeEncodingConverter::innerMissing() const {
    return inner_ == nullptr || cns_ == nullptr;
}

TStatefulDecoder::Control TISO2022CNToUnicodeEncodingConverter::readControl(const unsigned char* p,
                                                                            unsigned left) {
    Control c;
    c.kind = Control::kSequence;
    // SO before any designation is consumed and leaves the text in ASCII.
    if (p[0] == kShiftOut) {
        if (designation_ == kCnDesignationGB) shiftState_ = kCnStateGB;
        if (designation_ == kCnDesignationCnsPlane1) shiftState_ = kCnStateCnsPlane1;
        c.taken = 1;
        return c;
    }
    // The designation survives SI, so a later SO can return to the same set without a new escape.
    if (p[0] == kShiftIn) {
        shiftState_ = kCnStateAscii;
        c.taken = 1;
        return c;
    }
    if (p[0] != kEscape) {
        c.kind = Control::kCharacter;
        return c;
    }
    // Nothing is taken or changed when an escape is cut off, so the next call can read it again
    // from its ESC byte.
    if (left < 2) {
        c.kind = Control::kSourceEnds;
        return c;
    }
    if (p[1] != '$') {
        // Single shift 2 stays in force until SO or SI, the way these streams are written.
        if (p[1] == kSingleShift2 && designation_ == kCnDesignationCnsPlane2)
            shiftState_ = kCnStateCnsPlane2;
        c.taken = 2;
        return c;
    }
    if (left < 4) {
        c.kind = Control::kSourceEnds;
        return c;
    }
    if (std::memcmp(p, kDesignateGB, 4) == 0)
        designation_ = kCnDesignationGB;
    else if (std::memcmp(p, kDesignateCnsPlane1, 4) == 0)
        designation_ = kCnDesignationCnsPlane1;
    else if (std::memcmp(p, kDesignateCnsPlane2, 4) == 0)
        designation_ = kCnDesignationCnsPlane2;
    // A new set designated while shifted in takes effect at once, as ISO 2022 has it: writers
    // switch between GB 2312 and CNS plane 1 without another SO.
    if (shiftState_ == kCnStateGB || shiftState_ == kCnStateCnsPlane1) {
        // With GB 2312 shifted in, ESC $ ) G moves the state straight to plane 1. From ASCII or
        // plane 2 the same escape just records the designation and waits for SO.
        if (designation_ == kCnDesignationGB) shiftState_ = kCnStateGB;
        if (designation_ == kCnDesignationCnsPlane1) shiftState_ = kCnStateCnsPlane1;
    }
    c.taken = 4;  // an unknown designation is skipped
    return c;
}

bool TISO2022CNToUnicodeEncodingConverter::decodeCharacter(unsigned char* scratch,
                                                           const unsigned char* p, unsigned left,
                                                           uint16_t* unit, unsigned* taken) {
    if (shiftState_ != kCnStateAscii && left < 2) return false;
    TEncodingConverter* inner =
        shiftState_ == kCnStateGB || shiftState_ == kCnStateAscii ? inner_ : cns_;
    if (shiftState_ == kCnStateAscii || !isGraphic(p[0])) {
        *unit = decodeOne(inner, scratch, p, 1);
        *taken = 1;
    } else if (shiftState_ == kCnStateCnsPlane2) {
        // EUC-TW writes plane 2 as four bytes: 0x8E, the plane byte 0xA2, then the pair with its
        // high bits set. Carried bytes 0x21 0x22 become 8E A2 A1 A2.
        const unsigned char form[] = {0x8E, 0xA2, static_cast<unsigned char>(p[0] | 0x80),
                                      static_cast<unsigned char>(p[1] | 0x80)};
        *unit = decodeOne(inner, scratch, form, 4);
        *taken = 2;
    } else {
        *unit = decodePair(inner, scratch, p[0], p[1]);
        *taken = 2;
    }
    status_ = inner->GetStatus();
    return true;
}

// ---- UCS-2 to ISO-2022-CN-GB ----

TUnicodeToISO2022CN_GBEncodingConverter::TUnicodeToISO2022CN_GBEncodingConverter()
    : TStatefulEncodingConverter(kUCS2Name, "ISO-2022-CN-GB",
                                 new (std::nothrow) TUnicodeToEUCCNEncodingConverter()) {
    TUnicodeToISO2022CN_GBEncodingConverter::Reset();
}

void TUnicodeToISO2022CN_GBEncodingConverter::Reset() {
    shiftState_ = kCnStateAscii;
}

long TUnicodeToISO2022CN_GBEncodingConverter::TargetBufferSize(const unsigned char*,
                                                               unsigned srcLen, unsigned* size) {
    // A lone GB 2312 unit needs 5 bytes to enter the set, 2 for the pair, 1 for SI and 1 for the
    // terminator, 9 in all; its 2 source bytes give 19 here.
    if (size != nullptr) *size = 9 * srcLen + 1;
    return kNlsOk;
}

long TUnicodeToISO2022CN_GBEncodingConverter::Convert(unsigned char* dst, unsigned* written,
                                                      unsigned dstMax, const unsigned char* src,
                                                      unsigned srcLen, unsigned* used) {
    const long refused = beginConvert(dst, written, dstMax, src, srcLen, used, inner_ == nullptr);
    if (refused != kNlsOk) return refused;
    Scratch scratch(kEucEncoderScratch);
    if (scratch.get() == nullptr) return NLS_MEMORY_ALLOCATION_FAILED;
    static const unsigned char kEnter[] = {kEscape, '$', ')', 'A', kShiftOut};

    unsigned char* code = scratch.get();
    OutputCursor cursor(dst, dstMax);
    unsigned in = 0;
    for (; srcLen - in >= 2; in += 2) {
        unsigned length = encodeOne(inner_, code, kEucEncoderScratch, src + in);
        status_ = inner_->GetStatus();
        if (length == 2) {
            // The 9 is the five bytes of the entry plus the 4 asked for the pair, so the entry is
            // held back unless its first character fits behind it. Changing the state without the
            // entry written would make the next call send a bare pair that reads as ASCII.
            if (shiftState_ == kCnStateAscii && cursor.put(kEnter, 5, 9)) shiftState_ = kCnStateGB;
            cursor.putLowPair(code, 4);
        } else {
            putSingleByte(cursor, &shiftState_, code);
        }
        if (cursor.full()) break;
    }
    // A call cut short keeps its state, so the next one carries on in the same set without another
    // entry. The refused unit is not counted in `in`, and the caller presents it again.
    if (!cursor.full()) shiftInAtEnd(cursor, &shiftState_);
    endBytes(dst, dstMax, cursor.written(), written, in, used);
    return in == srcLen ? kNlsOk : kNlsPartial;
}

// ---- UCS-2 to ISO-2022-CN-CNS ----

TUnicodeToISO2022CN_CNSEncodingConverter::TUnicodeToISO2022CN_CNSEncodingConverter()
    : TStatefulEncodingConverter(kUCS2Name, "ISO-2022-CN-CNS",
                                 new (std::nothrow) TUnicodeToEUCTWEncodingConverter()) {
    TUnicodeToISO2022CN_CNSEncodingConverter::Reset();
}

void TUnicodeToISO2022CN_CNSEncodingConverter::Reset() {
    shiftState_ = kCnStateAscii;
    plane3State_ = 0;
}

long TUnicodeToISO2022CN_CNSEncodingConverter::TargetBufferSize(const unsigned char*,
                                                                unsigned srcLen, unsigned* size) {
    if (size != nullptr) *size = 9 * srcLen + 1;
    return kNlsOk;
}

long TUnicodeToISO2022CN_CNSEncodingConverter::Convert(unsigned char* dst, unsigned* written,
                                                       unsigned dstMax, const unsigned char* src,
                                                       unsigned srcLen, unsigned* used) {
    const long refused = beginConvert(dst, written, dstMax, src, srcLen, used, inner_ == nullptr);
    if (refused != kNlsOk) return refused;
    Scratch scratch(kEucTwEncoderScratch);
    if (scratch.get() == nullptr) return NLS_MEMORY_ALLOCATION_FAILED;
    static const unsigned char kEnterPlane1[] = {kEscape, '$', ')', 'G', kShiftOut};
    static const unsigned char kEnterPlane2[] = {kEscape, '$', '*', 'H', kEscape, kSingleShift2};

    unsigned char* code = scratch.get();
    OutputCursor cursor(dst, dstMax);
    unsigned in = 0;
    for (; srcLen - in >= 2; in += 2) {
        unsigned length = encodeOne(inner_, code, kEucTwEncoderScratch, src + in);
        status_ = inner_->GetStatus();
        // Plane 3 shares the four-byte length with plane 2, so the plane byte has to tell them
        // apart. As a single byte, the "?" also brings SI first if a set is shifted in.
        if (length == 4 && code[1] != 0xA2) {
            // Plane 3 has no designation in ISO-2022-CN: the character is replaced, not lost.
            code[0] = '?';
            length = 1;
        }
        if (length == 1) {
            putSingleByte(cursor, &shiftState_, code);
        } else {
            const bool plane2 = length == 4;
            const uint16_t state = plane2 ? kCnStateCnsPlane2 : kCnStateCnsPlane1;
            // Going from one plane to the other needs no SI between, as each entry is complete in
            // itself. Units of plane 1, plane 2 and plane 2 give ESC $ ) G SO pair, ESC $ * H ESC
            // N pair, pair.
            if (shiftState_ != state) {
                const bool entered =
                    plane2 ? cursor.put(kEnterPlane2, 6, 10) : cursor.put(kEnterPlane1, 5, 9);
                if (entered) shiftState_ = state;
            }
            // Plane 2 characters follow one another without a further single shift 2.
            cursor.putLowPair(plane2 ? code + 2 : code, 4);
        }
        if (cursor.full()) break;
    }
    if (!cursor.full()) shiftInAtEnd(cursor, &shiftState_);
    endBytes(dst, dstMax, cursor.written(), written, in, used);
    return in == srcLen ? kNlsOk : kNlsPartial;
}
