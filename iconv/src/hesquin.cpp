// The module's three entries: the descriptor's life and the UTF-8 reader that feeds each complete
// sequence to the table lookup. The reader keeps no sequence across calls: an unfinished one is
// given back to the caller with the error.
#include <cerrno>
#include <cstdlib>

#include "hesquin_internal.h"
#include "vqcommon/vq_assert.h"

using hesquin::Descriptor;

namespace {

// Reader states: 0 between characters; 1 the second byte of two; 2 and 3 the second and third
// byte of three; 5, 6 and 7 the second to fourth byte of four; 4 a complete sequence is held
// whose last byte is the unconsumed input byte.
enum State : int16_t {
    kBetween = 0,
    kTwoOf2 = 1,
    kTwoOf3 = 2,
    kThreeOf3 = 3,
    kComplete = 4,
    kTwoOf4 = 5,
    kThreeOf4 = 6,
    kFourOf4 = 7,
};

bool isContinuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

bool inSecondRange(unsigned char lead, unsigned char b) {
    return b >= valid_min_2nd_byte[lead] && b <= valid_max_2nd_byte[lead];
}

// Bytes of the unfinished sequence already consumed in a state; `length` is the sequence's length
// in state 4, where its last byte is not yet consumed.
size_t consumedIn(int state, int length) {
    switch (state) {
        case kTwoOf2:
        case kTwoOf3:
        case kTwoOf4:
            return 1;
        case kThreeOf3:
        case kThreeOf4:
            return 2;
        case kFourOf4:
            return 3;
        case kComplete:
            VQ_ASSERT(length >= 2 && length <= 4);
            return static_cast<size_t>(length - 1);
        default:
            return 0;
    }
}

// One call's conversion. The reader works on a copy held in locals: output bytes written through a
// char pointer could otherwise alias every field it reads.
struct Call {
    int state;
    int length;  // of the sequence held in state kComplete
    size_t substitutions;
    const unsigned char* ip;
    size_t ileft;
    char* op;
    size_t oleft;
    unsigned char* keep;  // the descriptor's bytes of the sequence being read
    int error;            // the error that ended the reading (0: input or room ran out)
};

// The call as it stands, ended by `error`.
Call failed(Call c, int error) {
    c.error = error;
    return c;
}

// The reader: while input and room are both left, acts on the next byte by the state. Returns the
// call as the reading left it, with the error that ended it (EILSEQ or E2BIG, the offending byte
// not consumed), or error 0 when the input or the room ran out.
Call readInput(Call c) {
    unsigned char* keep = c.keep;
    while (c.ileft > 0 && c.oleft > 0) {
        const unsigned char b = *c.ip;
        switch (c.state) {
            case kBetween:
                if (b < 0x80) {
                    *c.op++ = static_cast<char>(b);
                    --c.oleft;
                    break;
                }
                if (number_of_bytes_in_utf8_char[b] == hesquin::kInvalidLead)
                    return failed(c, EILSEQ);
                keep[0] = b;
                c.state = (b & 0xE0) == 0xC0 ? kTwoOf2 : (b & 0xF0) == 0xE0 ? kTwoOf3 : kTwoOf4;
                break;
            case kTwoOf2:
            case kThreeOf3:
            case kFourOf4:
                if (!isContinuation(b)) return failed(c, EILSEQ);
                c.length = c.state == kTwoOf2 ? 2 : c.state == kThreeOf3 ? 3 : 4;
                keep[c.length - 1] = b;
                c.state = kComplete;
                continue;  // b is consumed once the sequence is written
            case kTwoOf3:
            case kTwoOf4:
                if (!inSecondRange(keep[0], b)) return failed(c, EILSEQ);
                keep[1] = b;
                c.state = c.state == kTwoOf3 ? kThreeOf3 : kThreeOf4;
                break;
            case kThreeOf4:
                if (!isContinuation(b)) return failed(c, EILSEQ);
                keep[2] = b;
                c.state = kFourOf4;
                break;
            case kComplete: {
                const int32_t code = hesquin::get_hkscs_by_utf(keep, c.length);
                if (code == hesquin::kIllFormed) return failed(c, EILSEQ);
                if (hesquin::utf8_to_hkscs(code, &c.op, &c.oleft, &c.substitutions) != 0)
                    return failed(c, E2BIG);
                c.state = kBetween;
                break;
            }
            default:  // cannot arise
                c.state = kBetween;
                return failed(c, EILSEQ);
        }
        ++c.ip;
        --c.ileft;
    }
    c.error = 0;
    return c;
}

// The end of a call after the reader's error: a sequence cut by the end of the input is EINVAL,
// input left without room E2BIG. On any error the consumed bytes of the unfinished sequence go
// back to the caller's input and the state returns to kBetween. Returns the call's error.
int endCall(Call& c, const unsigned char* start) {
    int error = c.error;
    if (error == 0 && c.ileft == 0 && c.state != kBetween) error = EINVAL;
    if (error == 0 && c.ileft > 0 && c.oleft == 0) error = E2BIG;
    if (error != 0) {
        const size_t back = consumedIn(c.state, c.length);
        // The call began between characters: what it gives back was consumed by this call.
        VQ_ASSERT(back <= static_cast<size_t>(c.ip - start));
        c.ip -= back;
        c.ileft += back;
        c.state = kBetween;
    }
    return error;
}

}  // namespace

extern "C" {

void* _icv_open(void) {
    auto* cd = static_cast<Descriptor*>(std::malloc(sizeof(Descriptor)));
    if (cd == nullptr) {
        errno = ENOMEM;
        return reinterpret_cast<void*>(-1);
    }
    cd->state = kBetween;
    cd->error = 0;
    return cd;
}

void _icv_close(void* cd) {
    if (cd == nullptr) {
        errno = EBADF;
        return;
    }
    std::free(cd);
}

size_t _icv_iconv(void* handle, const char** in, size_t* inleft, char** out, size_t* outleft) {
    auto* cd = static_cast<Descriptor*>(handle);
    if (cd == nullptr) {
        errno = EBADF;
        return static_cast<size_t>(-1);
    }
    if (in == nullptr || *in == nullptr) {
        cd->state = kBetween;
        cd->error = 0;
        return 0;
    }
    // Every call ends between characters, so every call starts there.
    VQ_ASSERT(cd->state == kBetween);
    cd->error = 0;
    errno = 0;
    Call call{};
    call.state = cd->state;
    call.ip = reinterpret_cast<const unsigned char*>(*in);
    call.ileft = *inleft;
    call.op = *out;
    call.oleft = *outleft;
    call.keep = cd->keep;
    const unsigned char* const start = call.ip;
    call = readInput(call);
    cd->error = call.error;
    const int error = endCall(call, start);
    cd->state = static_cast<int16_t>(call.state);
    *in = reinterpret_cast<const char*>(call.ip);
    *inleft = call.ileft;
    *out = call.op;
    *outleft = call.oleft;
    if (error != 0) {
        errno = error;
        return static_cast<size_t>(-1);
    }
    return call.substitutions;
}

}  // extern "C"
