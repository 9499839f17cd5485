// The decode loop shared by the stateful decoders of libvqcck31 (HZ, ISO-2022-KR, ISO-2022-CN).
#include "stateful_converter.h"

#include "stateful_support.h"

using namespace vqcck;

// Drives decoding for the subclasses, which supply only the reading of controls and of single
// characters. Each round either takes a control sequence or stores one unit, and both must report
// at least one byte taken and no more than remain, or the loop would stall or overrun. Whatever
// stops the loop, the counts reached so far are passed on, so a caller can resume at the first
// unread byte.
TStatefulDecoder::TStatefulDecoder(const char* fromName, TEncodingConverter* inner,
                                   long shortRoomResult)
    : TStatefulEncodingConverter(fromName, kUCS2Name, inner), shortRoomResult_(shortRoomResult) {}

long TStatefulDecoder::Convert(unsigned char* dst, unsigned* written, unsigned dstMax,
                               const unsigned char* src, unsigned srcLen, unsigned* used) {
    const long refused = beginConvert(dst, written, dstMax, src, srcLen, used, innerMissing());
    if (refused != kNlsOk) return refused;
    Scratch scratch(kDecoderScratch);
    if (scratch.get() == nullptr) return NLS_MEMORY_ALLOCATION_FAILED;

    long result = kNlsOk;
    unsigned in = 0;
    unsigned out = 0;
    while (in < srcLen) {
        // With dstMax 6, two units fit: 6 and then 4 bytes are enough, the last 2 are not. The
        // subtraction cannot wrap, since a unit is stored only with 4 bytes left.
        const bool roomForUnit = dstMax - out >= 4;  // a unit and the terminator
        const Control control = readControl(src + in, srcLen - in);
        if (control.kind == Control::kSourceEnds) {
            result = NLS_CONVERSION_SOURCE_EXHAUSTED;
            break;
        }
        if (control.kind == Control::kSequence) {
            // The next call reads a sequence refused here again, so readControl must leave the
            // state alone when it sets needsRoom.
            if (control.needsRoom && !roomForUnit) {
                result = NLS_CONVERSION_SOURCE_EXHAUSTED;
                break;
            }
            if (control.emitsUnit) {
                storeUnit(dst + out, control.unit);
                out += 2;
            }
            in += control.taken;
            continue;
        }
        // Sequences that need no room were taken before this test, so a closing shift is still
        // consumed when the output is full.
        if (!roomForUnit) {
            result = shortRoomResult_;
            break;
        }
        uint16_t unit = 0;
        unsigned taken = 0;
        if (!decodeCharacter(scratch.get(), src + in, srcLen - in, &unit, &taken)) {
            result = NLS_CONVERSION_SOURCE_EXHAUSTED;
            break;
        }
        storeUnit(dst + out, unit);
        out += 2;
        in += taken;
    }
    endUnits(dst, dstMax, out, written, in, used);
    return result;
}
