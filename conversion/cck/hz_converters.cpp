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
    : TStatefulDecoder(kHz, new (std::nothrow) TEUCCNToUnicodeEncodingConverter(),
                       NLS_CONVERSION_SOURCE_EXHAUSTED) {
    THZToUnicodeEncodingConverter::Reset();
}

void THZToUnicodeEncodingConverter::Reset() {
    shiftState_ = kHzStateAscii;
}

TStatefulDecoder::Control THZToUnicodeEncodingConverter::readControl(const unsigned char* p,
                                                                     unsigned left) {
    Control c;
    if (p[0] != kTilde) return c;
    c.kind = Control::kSequence;
    if (left < 2) {
        c.kind = Control::kSourceEnds;
        return c;
    }
    const unsigned char next = p[1];
    if (next == '\n' || next == '\r') {
        // A line continuation: nothing is written. Only after a CR must the next byte be seen (a
        // CR LF is taken whole); "~" LF is complete in itself, also at the end of the input.
        if (next == '\r' && left < 3) {
            c.kind = Control::kSourceEnds;
            return c;
        }
        c.taken = next == '\r' && p[2] == '\n' ? 3 : 2;
    } else if (next == '{' || next == '}') {
        shiftState_ = next == '{' ? kHzStateGB : kHzStateAscii;
        c.taken = 2;
    } else if (next == kTilde) {
        // "~~" is a tilde in ASCII mode; in GB mode the first "~" alone is taken.
        c.needsRoom = true;
        c.emitsUnit = shiftState_ == kHzStateAscii;
        c.unit = kTilde;
        c.taken = c.emitsUnit ? 2 : 1;
    } else {
        c.taken = 1;  // a stray "~" is dropped
    }
    return c;
}

bool THZToUnicodeEncodingConverter::decodeCharacter(unsigned char* scratch, const unsigned char* p,
                                                    unsigned left, uint16_t* unit,
                                                    unsigned* taken) {
    const bool pair = shiftState_ == kHzStateGB && p[0] >= 0x21 && p[0] <= 0x77;
    if (!decodeByteOrPair(inner_, scratch, pair, p, left, unit, taken)) return false;
    status_ = inner_->GetStatus();
    return true;
}

// ---- UCS-2 to HZ ----

TUnicodeToHZEncodingConverter::TUnicodeToHZEncodingConverter()
    : TStatefulEncodingConverter(kUCS2Name, kHz,
                                 new (std::nothrow) TUnicodeToEUCCNEncodingConverter()) {
    TUnicodeToHZEncodingConverter::Reset();
}

void TUnicodeToHZEncodingConverter::Reset() {
    shiftState_ = kHzStateAscii;
}

long TUnicodeToHZEncodingConverter::TargetBufferSize(const unsigned char*, unsigned srcLen,
                                                     unsigned* size) {
    if (size != nullptr) *size = 2 * srcLen + 1;
    return kNlsOk;
}

long TUnicodeToHZEncodingConverter::Convert(unsigned char* dst, unsigned* written, unsigned dstMax,
                                            const unsigned char* src, unsigned srcLen,
                                            unsigned* used) {
    const long refused = beginConvert(dst, written, dstMax, src, srcLen, used, inner_ == nullptr);
    if (refused != kNlsOk) return refused;
    Scratch scratch(kEucEncoderScratch);
    if (scratch.get() == nullptr) return NLS_MEMORY_ALLOCATION_FAILED;
    static const unsigned char kEnterGB[] = {kTilde, '{'};
    static const unsigned char kLeaveGB[] = {kTilde, '}'};
    static const unsigned char kDoubledTilde[] = {kTilde, kTilde};

    unsigned char* code = scratch.get();
    OutputCursor cursor(dst, dstMax);
    unsigned in = 0;
    for (; srcLen - in >= 2; in += 2) {
        unsigned length = encodeOne(inner_, code, kEucEncoderScratch, src + in);
        status_ = inner_->GetStatus();
        if (length == 2) {
            if (shiftState_ == kHzStateAscii && cursor.put(kEnterGB, 2, 5))
                shiftState_ = kHzStateGB;
            cursor.putLowPair(code, 3);
        } else {
            if (shiftState_ == kHzStateGB && cursor.put(kLeaveGB, 2, 5))
                shiftState_ = kHzStateAscii;
            if (code[0] == kTilde) {
                cursor.put(kDoubledTilde, 2, 3);
            } else {
                cursor.put(code, 1, 2);
            }
        }
        if (cursor.full()) break;
    }
    endBytes(dst, dstMax, cursor.written(), written, in, used);
    return in == srcLen ? kNlsOk : kNlsPartial;
}
