// The module's three entries: the descriptor's life and the UTF-8 reader that feeds each complete
// sequence to the table lookup. The reader keeps no sequence across calls: an unfinished one is
// given back to the caller with the error.
#include <cerrno>
#include <cstdlib>

#include "hesquin_internal.h"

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

bool IsContinuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

bool InSecondRange(unsigned char lead, unsigned char b) {
    return b >= valid_min_2nd_byte[lead] && b <= valid_max_2nd_byte[lead];
}

// Bytes of the unfinished sequence already consumed in a state; `length` is the sequence's length
// in state 4, where its last byte is not yet consumed.
size_t ConsumedIn(int state, int length) {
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
            return static_cast<size_t>(length - 1);
        default:
            return 0;
    }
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
    cd->error = 0;
    errno = 0;
    // The loop works on locals: output bytes written through a char pointer could otherwise alias
    // every field it reads.
    int state = cd->state;
    int error = 0;
    int length = 0;  // of the sequence held in state 4
    size_t substitutions = 0;
    const auto* ip = reinterpret_cast<const unsigned char*>(*in);
    size_t ileft = *inleft;
    char* op = *out;
    size_t oleft = *outleft;
    unsigned char* keep = cd->keep;

    while (ileft > 0 && oleft > 0 && error == 0) {
        const unsigned char b = *ip;
        switch (state) {
            case kBetween:
                if (b < 0x80) {
                    *op++ = static_cast<char>(b);
                    --oleft;
                    break;
                }
                if (number_of_bytes_in_utf8_char[b] == hesquin::kInvalidLead) {
                    error = EILSEQ;
                    continue;
                }
                keep[0] = b;
                state = (b & 0xE0) == 0xC0 ? kTwoOf2 : (b & 0xF0) == 0xE0 ? kTwoOf3 : kTwoOf4;
                break;
            case kTwoOf2:
            case kThreeOf3:
            case kFourOf4:
                if (!IsContinuation(b)) {
                    error = EILSEQ;
                    continue;
                }
                length = state == kTwoOf2 ? 2 : state == kThreeOf3 ? 3 : 4;
                keep[length - 1] = b;
                state = kComplete;
                continue;  // b is consumed once the sequence is written
            case kTwoOf3:
            case kTwoOf4:
                if (!InSecondRange(keep[0], b)) {
                    error = EILSEQ;
                    continue;
                }
                keep[1] = b;
                state = state == kTwoOf3 ? kThreeOf3 : kThreeOf4;
                break;
            case kThreeOf4:
                if (!IsContinuation(b)) {
                    error = EILSEQ;
                    continue;
                }
                keep[2] = b;
                state = kFourOf4;
                break;
            case kComplete: {
                const int32_t code = hesquin::get_hkscs_by_utf(keep, length);
                if (code < 0) {
                    error = EILSEQ;
                    continue;
                }
                if (hesquin::utf8_to_hkscs(static_cast<uint32_t>(code), &op, &oleft,
                                           &substitutions) != 0) {
                    error = E2BIG;
                    continue;
                }
                state = kBetween;
                break;
            }
            default:  // cannot arise
                error = EILSEQ;
                state = kBetween;
                continue;
        }
        ++ip;
        --ileft;
    }
    cd->error = error;

    if (error == 0 && ileft == 0 && state != kBetween) error = EINVAL;
    if (error == 0 && ileft > 0 && oleft == 0) error = E2BIG;
    if (error != 0) {
        const size_t back = ConsumedIn(state, length);
        ip -= back;
        ileft += back;
        state = kBetween;
    }
    cd->state = static_cast<int16_t>(state);
    *in = reinterpret_cast<const char*>(ip);
    *inleft = ileft;
    *out = op;
    *outleft = oleft;
    if (error != 0) {
        errno = error;
        return static_cast<size_t>(-1);
    }
    return substitutions;
}

}  // extern "C"
