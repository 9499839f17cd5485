// Internal layout of the BER library's records and the helpers its files share; also the door
// through which the LDAP library and the tests reach BER internals. Not a public header.
#ifndef VQ_LBER_INT_H
#define VQ_LBER_INT_H

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "lber.h"

// An open sequence or set. Positions are offsets from the buffer start, so that growing (and
// moving) the buffer never leaves a frame pointing into freed memory.
struct BerSeqFrame {
    ber_len_t sos_clen;     // content length so far
    ber_tag_t sos_tag;      // tag written when the frame closes
    size_t sos_first;       // where the tag goes
    size_t sos_ptr;         // where the next content byte goes
    BerSeqFrame* sos_next;  // enclosing frame
};

enum : int {
    VQLBERI_NUM_IO_PIECES = 5,
    VQLBERI_PIECE_TAG = 0,
    VQLBERI_PIECE_LEN = 1,
    VQLBERI_PIECE_PREFIX = 2,
    VQLBERI_PIECE_VALUE = 3,
    VQLBERI_PIECE_SUFFIX = 4,
    VQLBERI_FRAME_STACK = 8,
    VQLBERI_INLINE_BUFSIZE = 1024,
    VQLBERI_SOS_RESERVE = 5,  // length bytes reserved by an open frame
};

// Option bits kept in ber_options.
constexpr unsigned char VQLBERI_OPT_USE_DER = 0x04;
constexpr unsigned char VQLBERI_OPT_TRANSLATE = 0x08;

// Bits of ber_flags.
constexpr int VQLBERI_FLAG_NO_FREE_BUFFER = 0x01;  // inline area or caller storage

// Where an element read from a socket or memory buffer stands (ber_rdstate).
enum : unsigned char {
    VQLBERI_RD_HEADER = 0,  // collecting tag and length bytes (none yet when both counts are 0)
    VQLBERI_RD_VALUE = 1,   // copying the value into ber_rwptr
    VQLBERI_RD_DONE = 2,    // complete (memory reads keep this state until a fresh element)
};

struct berelement {
    ldap_x_iovec ber_struct[VQLBERI_NUM_IO_PIECES];  // tag, length, prefix, value, suffix
    char ber_tag_contents[5];
    char ber_len_contents[5];
    char ber_pre_contents[6];
    char* ber_buf;  // start of the data
    char* ber_ptr;  // cursor
    char* ber_end;  // end of the data
    BerSeqFrame* ber_sos;
    ber_tag_t ber_tag;
    ber_len_t ber_len;
    int ber_usertag;
    unsigned char ber_options;
    char* ber_rwptr;  // progress of a partial read or write; null when none is under way
    void* ber_encode_translate_proc;
    void* ber_decode_translate_proc;
    int ber_flags;
    int ber_sos_stack_size;
    BerSeqFrame ber_sos_stack[VQLBERI_FRAME_STACK];
    // Below: what the reader needs to resume anywhere, header bytes included.
    char* ber_limit;  // end of the allocated buffer; ber_end never passes it
    unsigned char ber_rdstate;
    unsigned char ber_tag_have;  // tag bytes collected
    unsigned char ber_len_have;  // length bytes collected (the first one included)
};

struct sockbuf {
    int sb_sd;
    char* sb_rbuf;  // read-ahead buffer, allocated on the first read
    size_t sb_rpos;
    size_t sb_rend;
    int sb_options;
    int sb_copyfd;
    ber_len_t sb_max_incoming;
    ber_tag_t sb_valid_tag;
    BERReadFn sb_read_fn;
    BERWriteFn sb_write_fn;
    lber_x_ext_io_fns sb_ext_io_fns;
    // When not 0: the CLOCK_MONOTONIC time (microseconds) after which a read that would have to
    // wait fails with EAGAIN instead, keeping what the element has so far. The LDAP library sets
    // it for the length of a wait with a time-out, so a reply that stops halfway cannot hold the
    // caller past it.
    std::int64_t sb_wait_until_us;
};

// The clock of sb_wait_until_us.
inline std::int64_t vqlberi_monotonic_us() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

constexpr size_t VQLBERI_READAHEAD = 8192;

extern "C" {

// The BER side's memory functions (LBER_OPT_MEMALLOC_FN_PTRS); null members mean the C library's.
extern lber_memalloc_fns vqlberi_memalloc_fns;

void* vqlberi_malloc(size_t size);
void* vqlberi_calloc(size_t count, size_t size);
void* vqlberi_realloc(void* p, size_t size);
void vqlberi_free(void* p);

// Grows the buffer by at least `needed` bytes in 1,024-byte steps; 0 or -1.
int vqlberi_ber_realloc(BerElement* ber, ber_len_t needed);

// Encoding steps shared with the LDAP library.
int ber_put_tag(BerElement* ber, ber_tag_t tag, int nosos);
int ber_put_len(BerElement* ber, ber_len_t len, int nosos);
int ber_calc_taglen(ber_tag_t tag);
int ber_calc_lenlen(ber_len_t len);

// Compatibility adapters installed by socket-buffer options 64 and 128.
int vqlberi_extread_compat(int fd, void* buf, int len, void* socketarg);
int vqlberi_extwrite_compat(int fd, const void* buf, int len, void* socketarg);

}  // extern "C"

// Bytes left between the cursor and the end.
inline size_t vqlberi_remaining(const BerElement* ber) {
    return ber->ber_ptr < ber->ber_end ? static_cast<size_t>(ber->ber_end - ber->ber_ptr) : 0;
}

// Makes room for `len` bytes at offset `pos` from the buffer start; 0 or -1.
int vqlberi_ensure_room(BerElement* ber, size_t pos, size_t len);

// Resets the reader's state so that the element can receive a new element.
void vqlberi_reset_read_state(BerElement* ber);

#endif  // VQ_LBER_INT_H
