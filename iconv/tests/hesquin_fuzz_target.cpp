// libFuzzer target for _icv_iconv: the input after an 8-byte seed is converted once in one call,
// then again in pieces of random length with random output room from the seed. Pointers and
// counts must stay consistent, nothing may be written beyond the room (each room is a heap block
// of exactly that size), and the pieces must give the one-shot output and stop where it stops.
// Built with clang -fsanitize=fuzzer,address,undefined by hesquin_fuzz_run.sh, never by the
// project.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "hesquin.h"

namespace {

struct Call {
    size_t result;
    int error;
    size_t consumed;
    std::string output;
};

Call convert(void* cd, const char* data, size_t size, size_t room) {
    char* buf = static_cast<char*>(std::malloc(room == 0 ? 1 : room));
    const char* in = data;
    size_t inleft = size;
    char* out = buf;
    size_t outleft = room;
    errno = 0;
    Call c{_icv_iconv(cd, &in, &inleft, &out, &outleft), errno, 0, {}};
    c.consumed = static_cast<size_t>(in - data);
    const size_t written = static_cast<size_t>(out - buf);
    if (in < data || c.consumed + inleft != size || written + outleft != room) std::abort();
    if (c.result != static_cast<size_t>(-1) && (c.error != 0 || inleft != 0)) std::abort();
    if (c.result == static_cast<size_t>(-1) && c.error != EILSEQ && c.error != EINVAL &&
        c.error != E2BIG)
        std::abort();
    c.output.assign(buf, written);
    std::free(buf);
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint64_t seed = 0;
    if (size >= 8) {
        std::memcpy(&seed, data, 8);
        data += 8;
        size -= 8;
    }
    const char* text = reinterpret_cast<const char*>(data);
    void* cd = _icv_open();
    if (cd == reinterpret_cast<void*>(-1)) return 0;

    const Call whole = convert(cd, text, size, 2 * size + 16);
    if (whole.error == E2BIG) std::abort();  // the room always suffices

    std::mt19937_64 rng(seed);
    std::string output;
    size_t pos = 0;
    int last = 0;
    for (size_t round = 0;; ++round) {
        // Random pieces and room, then, should they not have got through, the rest at once.
        const bool rest = round > 8 * size + 64;
        const size_t piece = rest ? size - pos : std::min<size_t>(size - pos, rng() % 17);
        const size_t room = rest ? 2 * size + 16 : rng() % 9;
        if (rng() % 16 == 0) {  // a null input resets the descriptor between pieces
            if (_icv_iconv(cd, nullptr, nullptr, nullptr, nullptr) != 0) std::abort();
        }
        const Call c = convert(cd, text + pos, piece, room);
        const bool pieceReachesEnd = pos + piece == size;
        output += c.output;
        pos += c.consumed;
        last = c.error;
        if (last == EILSEQ || (last == EINVAL && pieceReachesEnd) || (last == 0 && pos == size))
            break;
        if (rest) std::abort();  // the whole rest with ample room must end it
    }
    // The pieces stop where the one-shot call stopped, with the same error and the same output.
    if (pos != whole.consumed || last != whole.error || output != whole.output) std::abort();
    _icv_close(cd);
    return 0;
}
