// libFuzzer target for the receive path: the bytes a server sends arrive through a socket buffer
// in pieces of random sizes, with "nothing yet" (EAGAIN) between some of them, and ber_get_next
// must put whole elements together across every cut, refuse what is malformed and never over-read.
// The first four bytes choose the cuts; the rest is the stream.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "lber.h"

namespace {

struct Stream {
    const uint8_t* data;
    size_t size;
    size_t pos;
    uint32_t state;  // xorshift state choosing the cuts
    bool pause;      // the next read reports "nothing yet"
};

uint32_t nextRandom(Stream* s) {
    s->state ^= s->state << 13;
    s->state ^= s->state >> 17;
    s->state ^= s->state << 5;
    return s->state;
}

int readPiece(int, void* buf, int len, void* arg) {
    Stream* s = static_cast<Stream*>(arg);
    if (s->pause) {
        s->pause = false;
        errno = EAGAIN;
        return -1;
    }
    if (s->pos == s->size) return 0;  // the server closed
    const uint32_t r = nextRandom(s);
    size_t n = 1 + r % 64;
    if (n > static_cast<size_t>(len)) n = static_cast<size_t>(len);
    if (n > s->size - s->pos) n = s->size - s->pos;
    std::memcpy(buf, s->data + s->pos, n);
    s->pos += n;
    s->pause = (r >> 8) % 3 == 0;
    return static_cast<int>(n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    Stream s{data + 4, size - 4, 0, 0, false};
    std::memcpy(&s.state, data, 4);
    if (s.state == 0) s.state = 1;
    Sockbuf* sb = ber_sockbuf_alloc();
    if (!sb) return 0;
    lber_x_ext_io_fns fns{};
    fns.lbextiofn_size = LBER_X_EXTIO_FNS_SIZE;
    fns.lbextiofn_read = readPiece;
    fns.lbextiofn_socket_arg = &s;
    ber_sockbuf_set_option(sb, LBER_SOCKBUF_OPT_EXT_IO_FNS, &fns);
    ber_len_t max = 1 << 20;
    ber_sockbuf_set_option(sb, LBER_SOCKBUF_OPT_MAX_INCOMING_SIZE, &max);
    BerElement* ber = ber_alloc_t(0);
    // Each call takes at least one byte or reports a pause, so the loop ends with the stream.
    for (size_t calls = 0; ber && calls < 4 * size + 8; ++calls) {
        ber_len_t len = 0;
        errno = 0;
        const ber_tag_t tag = ber_get_next(sb, &len, ber);
        if (tag == LBER_ERROR) {
            if (errno == EAGAIN) continue;
            break;  // refused or closed: the connection would be dropped
        }
        ber_int_t id = 0;
        ber_tag_t op = 0;
        ber_scanf(ber, "{it", &id, &op);
        ber_free(ber, 1);
        ber = ber_alloc_t(0);
    }
    if (ber) ber_free(ber, 1);
    ber_sockbuf_free(sb);
    return 0;
}
