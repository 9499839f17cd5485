// Moving whole elements: reading one complete element from a socket buffer or from memory, and
// writing an encoded element out (ber_flush). Reading is resumable at any byte, header included,
// and the buffer grows with the bytes that actually arrive, never with what a peer announces.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "lber_int.h"

namespace {

// The first buffer for a value is at most this large; it doubles as bytes arrive.
constexpr size_t kFirstChunk = 64 * 1024;

// Replaces the element's buffer by a new owned one of `size` bytes, keeping `keep` bytes.
bool vqlberi_move_to_buffer(BerElement* ber, size_t size, size_t keep) {
    const bool owned = ber->ber_buf && !(ber->ber_flags & VQLBERI_FLAG_NO_FREE_BUFFER);
    char* nbuf;
    if (owned) {
        nbuf = static_cast<char*>(vqlberi_realloc(ber->ber_buf, size));
    } else {
        nbuf = static_cast<char*>(vqlberi_malloc(size));
        if (nbuf && keep) std::memcpy(nbuf, ber->ber_buf, keep);
    }
    if (!nbuf) return false;
    ber->ber_buf = nbuf;
    ber->ber_limit = nbuf + size;
    ber->ber_flags &= ~VQLBERI_FLAG_NO_FREE_BUFFER;
    return true;
}

size_t capacity(const BerElement* ber) {
    return ber->ber_buf ? static_cast<size_t>(ber->ber_limit - ber->ber_buf) : 0;
}

bool vqlberi_tag_complete(const BerElement* ber) {
    const int have = ber->ber_tag_have;
    if (have == 0) return false;
    const auto first = static_cast<unsigned char>(ber->ber_tag_contents[0]);
    if ((first & 0x1f) != 0x1f) return true;
    return have > 1 && !(static_cast<unsigned char>(ber->ber_tag_contents[have - 1]) & 0x80);
}

int vqlberi_len_bytes_wanted(const BerElement* ber) {
    if (ber->ber_len_have == 0) return 1;
    const auto first = static_cast<unsigned char>(ber->ber_len_contents[0]);
    return first & 0x80 ? 1 + (first & 0x7f) : 1;
}

// Why an element was refused; a refused tag consumes nothing in the memory reader's count.
enum class Refusal { kNone, kTag, kOther };

ber_tag_t refuse(BerElement* ber, int err) {
    vqlberi_reset_read_state(ber);
    ber->ber_rwptr = nullptr;
    errno = err;
    return LBER_ERROR;
}

// Reads one element through `fetch(dst, want) -> bytes delivered (0 = failure)`. Returns the
// tag when complete; LBER_ERROR when bytes ran out (progress kept, *refused kNone) or when the
// element was refused (state reset, *refused says why).
template <typename FetchFn>
ber_tag_t vqlberi_read_element(BerElement* ber, Sockbuf* sb, bool high_tags, FetchFn fetch,
                               Refusal* refused) {
    *refused = Refusal::kNone;
    if (ber->ber_rdstate == VQLBERI_RD_HEADER) {
        while (!vqlberi_tag_complete(ber)) {
            char* at = ber->ber_tag_contents + ber->ber_tag_have;
            if (fetch(at, 1) == 0) return LBER_ERROR;
            ++ber->ber_tag_have;
            const auto first = static_cast<unsigned char>(ber->ber_tag_contents[0]);
            if ((first & 0x1f) == 0x1f &&
                (!high_tags || (ber->ber_tag_have == 4 && !vqlberi_tag_complete(ber)))) {
                *refused = Refusal::kTag;
                return refuse(ber, EINVAL);
            }
            if (vqlberi_tag_complete(ber)) {
                ber_tag_t tag = 0;
                for (int i = 0; i < ber->ber_tag_have; ++i)
                    tag = (tag << 8) | static_cast<unsigned char>(ber->ber_tag_contents[i]);
                ber->ber_tag = tag;
                if (sb && (sb->sb_options & LBER_SOCKBUF_OPT_VALID_TAG) &&
                    tag != sb->sb_valid_tag) {
                    *refused = Refusal::kTag;
                    return refuse(ber, EINVAL);
                }
            }
        }
        while (ber->ber_len_have < vqlberi_len_bytes_wanted(ber)) {
            if (fetch(ber->ber_len_contents + ber->ber_len_have, 1) == 0) return LBER_ERROR;
            ++ber->ber_len_have;
            if (vqlberi_len_bytes_wanted(ber) > 5) {
                *refused = Refusal::kOther;
                return refuse(ber, EMSGSIZE);
            }
        }
        ber_len_t len = static_cast<unsigned char>(ber->ber_len_contents[0]);
        if (len & 0x80) {
            len = 0;
            for (int i = 1; i < ber->ber_len_have; ++i)
                len = (len << 8) | static_cast<unsigned char>(ber->ber_len_contents[i]);
        }
        if (sb && (sb->sb_options & LBER_SOCKBUF_OPT_MAX_INCOMING_SIZE) &&
            len > sb->sb_max_incoming) {
            *refused = Refusal::kOther;
            return refuse(ber, EMSGSIZE);
        }
        const size_t first = std::max<size_t>(1, std::min<size_t>(len, kFirstChunk));
        if (capacity(ber) < first && !vqlberi_move_to_buffer(ber, first, 0)) {
            *refused = Refusal::kOther;
            return refuse(ber, ENOMEM);
        }
        std::memset(ber->ber_struct, 0, sizeof(ber->ber_struct));
        ber->ber_struct[VQLBERI_PIECE_TAG] = {ber->ber_tag_contents, ber->ber_tag_have};
        ber->ber_struct[VQLBERI_PIECE_LEN] = {ber->ber_len_contents, ber->ber_len_have};
        ber->ber_len = len;
        // Until complete, the end follows the bytes received: nothing unreceived is readable.
        ber->ber_ptr = ber->ber_rwptr = ber->ber_end = ber->ber_buf;
        ber->ber_rdstate = VQLBERI_RD_VALUE;
    }
    if (ber->ber_rdstate == VQLBERI_RD_VALUE) {
        for (;;) {
            const size_t filled = ber->ber_rwptr - ber->ber_buf;
            if (filled >= ber->ber_len) break;
            if (ber->ber_rwptr == ber->ber_limit) {
                const size_t grown = std::min<size_t>(ber->ber_len, capacity(ber) * 2);
                if (!vqlberi_move_to_buffer(ber, grown, filled)) {
                    *refused = Refusal::kOther;
                    return refuse(ber, ENOMEM);
                }
                ber->ber_ptr = ber->ber_buf;
                ber->ber_rwptr = ber->ber_end = ber->ber_buf + filled;
            }
            const size_t room =
                std::min<size_t>(ber->ber_len - filled, ber->ber_limit - ber->ber_rwptr);
            const size_t got = fetch(ber->ber_rwptr, room);
            if (got == 0) return LBER_ERROR;
            ber->ber_rwptr += got;
            ber->ber_end = ber->ber_rwptr;
        }
        ber->ber_ptr = ber->ber_buf;
        ber->ber_end = ber->ber_buf + ber->ber_len;
        ber->ber_struct[VQLBERI_PIECE_VALUE] = {
            ber->ber_buf, static_cast<int>(std::min<size_t>(ber->ber_len, INT_MAX))};
        ber->ber_rdstate = VQLBERI_RD_DONE;
    }
    return ber->ber_tag;
}

// Waits for the descriptor to become readable until the socket buffer's time limit; false (errno
// EAGAIN) when the limit passed first. A descriptor that cannot be polled is left to the read.
bool vqlberi_wait_readable(const Sockbuf* sb) {
    for (;;) {
        const std::int64_t left = sb->sb_wait_until_us - vqlberi_monotonic_us();
        const int ms =
            left <= 0 ? 0 : static_cast<int>(std::min<std::int64_t>((left + 999) / 1000, INT_MAX));
        pollfd p{sb->sb_sd, POLLIN, 0};
        const int rc = ::poll(&p, 1, ms);
        if (rc > 0) return true;
        if (rc == 0) {
            errno = EAGAIN;
            return false;
        }
        if (errno != EINTR) return true;
    }
}

// Fills the read-ahead buffer with one read; false when the read fails or the peer closed.
bool refill(Sockbuf* sb, size_t wanted) {
    if (sb->sb_wait_until_us != 0 && sb->sb_sd >= 0 && !vqlberi_wait_readable(sb)) return false;
    if (!sb->sb_rbuf) {
        sb->sb_rbuf = static_cast<char*>(vqlberi_malloc(VQLBERI_READAHEAD));
        if (!sb->sb_rbuf) return false;
    }
    sb->sb_rpos = sb->sb_rend = 0;
    size_t ask = VQLBERI_READAHEAD;
    if ((sb->sb_options & LBER_SOCKBUF_OPT_NO_READ_AHEAD) && wanted < ask) ask = wanted;
    const lber_x_ext_io_fns& io = sb->sb_ext_io_fns;
    const ssize_t n = io.lbextiofn_read
                          ? io.lbextiofn_read(sb->sb_sd, sb->sb_rbuf, static_cast<int>(ask),
                                              io.lbextiofn_socket_arg)
                          : ::read(sb->sb_sd, sb->sb_rbuf, ask);
    if (n <= 0 || static_cast<size_t>(n) > ask) return false;  // more than asked: not trusted
    sb->sb_rend = static_cast<size_t>(n);
    return true;
}

// Delivers up to `len` bytes from the read-ahead buffer, refilling it once when it is empty.
size_t vqlberi_sockbuf_read(Sockbuf* sb, char* dst, size_t len) {
    if (sb->sb_rpos >= sb->sb_rend && !refill(sb, len)) return 0;
    const size_t n = std::min(len, sb->sb_rend - sb->sb_rpos);
    std::memcpy(dst, sb->sb_rbuf + sb->sb_rpos, n);
    sb->sb_rpos += n;
    return n;
}

// One write to the descriptor. send() keeps a closed peer from raising SIGPIPE; a descriptor
// that is not a socket (a pipe or file installed as the descriptor) takes a plain write().
ssize_t vqlberi_write_fd(int fd, const char* buf, size_t len) {
    const ssize_t n = ::send(fd, buf, len, MSG_NOSIGNAL);
    if (n < 0 && errno == ENOTSOCK) return ::write(fd, buf, len);
    return n;
}

ssize_t vqlberi_write_some(Sockbuf* sb, const char* buf, size_t len) {
    const lber_x_ext_io_fns& io = sb->sb_ext_io_fns;
    const size_t chunk = std::min<size_t>(len, INT_MAX);
    if (io.lbextiofn_write)
        return io.lbextiofn_write(sb->sb_sd, buf, static_cast<int>(chunk), io.lbextiofn_socket_arg);
    return vqlberi_write_fd(sb->sb_sd, buf, chunk);
}

bool vqlberi_write_all_to(int fd, const char* buf, size_t len) {
    while (len) {
        const ssize_t n = vqlberi_write_fd(fd, buf, len);
        if (n <= 0) return false;
        buf += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

int vqlberi_flush_gathered(Sockbuf* sb, BerElement* ber) {
    const lber_x_ext_io_fns& io = sb->sb_ext_io_fns;
    ldap_x_iovec* pieces = ber->ber_struct;
    for (;;) {
        pieces[VQLBERI_PIECE_VALUE] = {
            ber->ber_rwptr,
            static_cast<int>(std::min<ptrdiff_t>(ber->ber_ptr - ber->ber_rwptr, INT_MAX))};
        size_t left = 0;
        for (int i = 0; i < VQLBERI_NUM_IO_PIECES; ++i) left += pieces[i].ldapiov_len;
        if (left == 0) return 0;
        const int n =
            io.lbextiofn_writev(sb->sb_sd, pieces, VQLBERI_NUM_IO_PIECES, io.lbextiofn_socket_arg);
        if (n < 0) return n;
        if (n == 0) return static_cast<int>(std::min<size_t>(left, INT_MAX));
        size_t sent = static_cast<size_t>(n);
        for (int i = 0; i < VQLBERI_NUM_IO_PIECES && sent; ++i) {
            const size_t take = std::min<size_t>(sent, pieces[i].ldapiov_len);
            if (i == VQLBERI_PIECE_VALUE) ber->ber_rwptr += take;
            pieces[i].ldapiov_base += take;
            pieces[i].ldapiov_len -= static_cast<int>(take);
            sent -= take;
        }
    }
}

}  // namespace

extern "C" {

ber_tag_t ber_get_next(Sockbuf* sb, ber_len_t* len, BerElement* ber) {
    if (!sb || !len || !ber) return LBER_ERROR;
    if (ber->ber_rdstate == VQLBERI_RD_DONE) vqlberi_reset_read_state(ber);
    Refusal refused;
    auto fetch = [sb](char* dst, size_t want) { return vqlberi_sockbuf_read(sb, dst, want); };
    const ber_tag_t tag = vqlberi_read_element(ber, sb, false, fetch, &refused);
    if (tag == LBER_ERROR) return LBER_ERROR;
    // Complete: the same element may receive the next one.
    *len = ber->ber_len;
    ber->ber_rwptr = nullptr;
    vqlberi_reset_read_state(ber);
    return tag;
}

ber_tag_t ber_get_next_buffer_ext(void* buffer, size_t buffer_size, ber_len_t* len, BerElement* ber,
                                  ber_uint_t* bytes_used, Sockbuf* sb) {
    if (bytes_used) *bytes_used = 0;
    if (!ber || !len || (!buffer && buffer_size)) return LBER_ERROR;
    const char* from = static_cast<const char*>(buffer);
    // The count reported is 32 bits wide; never consume more than it can say.
    const size_t size = std::min<size_t>(buffer_size, UINT32_MAX);
    size_t used = 0;
    auto fetch = [&](char* dst, size_t want) {
        const size_t n = std::min(want, size - used);
        if (n) std::memcpy(dst, from + used, n);
        used += n;
        return n;
    };
    Refusal refused;
    const ber_tag_t tag = vqlberi_read_element(ber, sb, true, fetch, &refused);
    if (bytes_used) *bytes_used = refused == Refusal::kTag ? 0 : static_cast<ber_uint_t>(used);
    if (tag == LBER_ERROR) return LBER_ERROR;
    *len = ber->ber_len;
    return tag;
}

ber_tag_t ber_get_next_buffer(void* buffer, size_t buffer_size, ber_len_t* len, BerElement* ber,
                              ber_uint_t* bytes_used) {
    return ber_get_next_buffer_ext(buffer, buffer_size, len, ber, bytes_used, nullptr);
}

int ber_flush(Sockbuf* sb, BerElement* ber, int freeit) {
    if (!sb || !ber) return -1;
    const bool first_attempt = ber->ber_rwptr == nullptr;
    if (first_attempt || ber->ber_rwptr < ber->ber_buf) ber->ber_rwptr = ber->ber_buf;
    const size_t total = ber->ber_ptr - ber->ber_buf;
    if (sb->sb_ext_io_fns.lbextiofn_writev) {
        if (first_attempt) {
            ber->ber_struct[VQLBERI_PIECE_TAG].ldapiov_base = ber->ber_tag_contents;
            ber->ber_struct[VQLBERI_PIECE_LEN].ldapiov_base = ber->ber_len_contents;
            ber->ber_struct[VQLBERI_PIECE_PREFIX].ldapiov_base = ber->ber_pre_contents;
        }
        const int rc = vqlberi_flush_gathered(sb, ber);
        if (rc != 0) return rc;
    } else {
        if (first_attempt &&
            (sb->sb_options & (LBER_SOCKBUF_OPT_TO_FILE | LBER_SOCKBUF_OPT_TO_FILE_ONLY))) {
            const bool copied = vqlberi_write_all_to(sb->sb_copyfd, ber->ber_buf, total);
            if (sb->sb_options & LBER_SOCKBUF_OPT_TO_FILE_ONLY) {
                if (!copied) return -1;
                ber->ber_rwptr = ber->ber_ptr;
            }
        }
        while (ber->ber_rwptr < ber->ber_ptr) {
            const ssize_t n = vqlberi_write_some(sb, ber->ber_rwptr, ber->ber_ptr - ber->ber_rwptr);
            if (n <= 0) return -1;
            ber->ber_rwptr += n;
        }
    }
    ber->ber_rwptr = nullptr;
    if (freeit) ber_free(ber, 1);
    return 0;
}

}  // extern "C"
