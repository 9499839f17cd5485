// BerElement storage: allocation with the inline buffer, growth, copies, reset, flattening and
// the element options. Encoding and decoding only move the cursor inside what this file owns.
#include <cstring>
#include <new>

#include "lber_int.h"

namespace {

constexpr size_t kStep = VQLBERI_INLINE_BUFSIZE;

unsigned char vqlberi_stored_options(int options) {
    // The C interface's "use DER" value is 1; the element keeps it as bit 4.
    if (options & LBER_USE_DER) options = (options & ~LBER_USE_DER) | VQLBERI_OPT_USE_DER;
    return static_cast<unsigned char>(options);
}

// Lays an element out over zeroed memory followed by its 1,024-byte inline buffer.
BerElement* vqlberi_place_element(void* mem, int options) {
    auto* ber = static_cast<BerElement*>(mem);
    ber->ber_tag = LBER_DEFAULT;
    ber->ber_options = vqlberi_stored_options(options);
    ber->ber_buf = reinterpret_cast<char*>(ber + 1);
    ber->ber_ptr = ber->ber_buf;
    ber->ber_end = ber->ber_buf + VQLBERI_INLINE_BUFSIZE;
    ber->ber_limit = ber->ber_end;
    ber->ber_flags = VQLBERI_FLAG_NO_FREE_BUFFER;
    return ber;
}

constexpr size_t vqlberi_round_up(size_t n, size_t to) {
    return (n + to - 1) / to * to;
}

bool vqlberi_owns_buffer(const BerElement* ber) {
    return ber->ber_buf && !(ber->ber_flags & VQLBERI_FLAG_NO_FREE_BUFFER);
}

void vqlberi_free_open_frames(BerElement* ber) {
    while (ber->ber_sos) {
        BerSeqFrame* next = ber->ber_sos->sos_next;
        if (ber->ber_sos < ber->ber_sos_stack ||
            ber->ber_sos >= ber->ber_sos_stack + VQLBERI_FRAME_STACK)
            vqlberi_free(ber->ber_sos);
        ber->ber_sos = next;
    }
    ber->ber_sos_stack_size = 0;
}

}  // namespace

// Moves to a buffer of exactly newsize bytes, keeping the cursor and the read progress.
static int vqlberi_resize_buffer(BerElement* ber, size_t newsize) {
    const size_t have = ber->ber_end > ber->ber_buf ? ber->ber_end - ber->ber_buf : 0;
    const size_t cursor = ber->ber_ptr ? ber->ber_ptr - ber->ber_buf : 0;
    const bool has_rw = ber->ber_rwptr != nullptr;
    const size_t rw = has_rw ? ber->ber_rwptr - ber->ber_buf : 0;
    char* nbuf;
    if (vqlberi_owns_buffer(ber)) {
        nbuf = static_cast<char*>(vqlberi_realloc(ber->ber_buf, newsize));
        if (!nbuf) return -1;
    } else {
        nbuf = static_cast<char*>(vqlberi_malloc(newsize));
        if (!nbuf) return -1;
        if (ber->ber_buf && have) std::memcpy(nbuf, ber->ber_buf, have < newsize ? have : newsize);
    }
    if (newsize > have) std::memset(nbuf + have, 0, newsize - have);
    ber->ber_buf = nbuf;
    ber->ber_ptr = nbuf + cursor;
    ber->ber_end = nbuf + newsize;
    ber->ber_limit = ber->ber_end;
    if (has_rw) ber->ber_rwptr = nbuf + rw;
    ber->ber_flags &= ~VQLBERI_FLAG_NO_FREE_BUFFER;
    return 0;
}

extern "C" {

int vqlberi_ber_realloc(BerElement* ber, ber_len_t needed) {
    const size_t have = ber->ber_end > ber->ber_buf ? ber->ber_end - ber->ber_buf : 0;
    const size_t grow = needed < kStep ? kStep : vqlberi_round_up(needed, kStep);
    return vqlberi_resize_buffer(ber, have / kStep * kStep + grow);
}

BerElement* ber_alloc_t(int options) {
    void* mem = vqlberi_calloc(1, sizeof(BerElement) + VQLBERI_INLINE_BUFSIZE);
    if (!mem) return nullptr;
    return vqlberi_place_element(mem, options);
}

BerElement* ber_alloc(void) {
    return ber_alloc_t(0);
}

BerElement* der_alloc(void) {
    return ber_alloc_t(LBER_USE_DER);
}

void ber_init_w_nullchar(BerElement* ber, int options) {
    if (!ber) return;
    std::memset(static_cast<void*>(ber), 0, sizeof(*ber));
    ber->ber_tag = LBER_DEFAULT;
    ber->ber_options = vqlberi_stored_options(options);
}

BerElement* ber_init(const struct berval* bv) {
    if (!bv) return nullptr;
    BerElement* ber = ber_alloc_t(0);
    if (!ber) return nullptr;
    if (bv->bv_len &&
        ber_write(ber, bv->bv_val, bv->bv_len, 0) != static_cast<ber_slen_t>(bv->bv_len)) {
        ber_free(ber, 1);
        return nullptr;
    }
    ber_reset(ber, 1);
    return ber;
}

BerElement* ber_dup(BerElement* ber) {
    if (!ber) return nullptr;
    auto* copy = static_cast<BerElement*>(vqlberi_malloc(sizeof(BerElement)));
    if (!copy) return nullptr;
    std::memcpy(static_cast<void*>(copy), ber, sizeof(BerElement));
    // Both read the same bytes; only the original may free them, and the copy has no frames.
    copy->ber_flags |= VQLBERI_FLAG_NO_FREE_BUFFER;
    copy->ber_sos = nullptr;
    copy->ber_sos_stack_size = 0;
    return copy;
}

void ber_free(BerElement* ber, int freebuf) {
    if (!ber) return;
    vqlberi_free_open_frames(ber);
    if (freebuf && vqlberi_owns_buffer(ber)) vqlberi_free(ber->ber_buf);
    vqlberi_free(ber);
}

void* ber_special_alloc(size_t size, BerElement** ppBer) {
    if (!ppBer) return nullptr;
    *ppBer = nullptr;
    // Round to the strictest alignment, so that the element following the caller's part is
    // itself aligned for the pointers it holds.
    constexpr size_t kAlign = alignof(std::max_align_t);
    if (size > SIZE_MAX - kAlign - sizeof(BerElement) - VQLBERI_INLINE_BUFSIZE) return nullptr;
    const size_t head = vqlberi_round_up(size, kAlign);
    auto* mem =
        static_cast<char*>(vqlberi_calloc(1, head + sizeof(BerElement) + VQLBERI_INLINE_BUFSIZE));
    if (!mem) return nullptr;
    *ppBer = vqlberi_place_element(mem + head, 0);
    return mem;
}

void ber_special_free(void* buf, BerElement* ber) {
    if (ber) {
        vqlberi_free_open_frames(ber);
        if (vqlberi_owns_buffer(ber)) vqlberi_free(ber->ber_buf);
    }
    vqlberi_free(buf);
}

void ber_reset(BerElement* ber, int was_writing) {
    if (!ber) return;
    if (was_writing) {
        ber->ber_end = ber->ber_ptr;
        ber->ber_ptr = ber->ber_buf;
    } else {
        ber->ber_ptr = ber->ber_end;
    }
    ber->ber_rwptr = nullptr;
    std::memset(ber->ber_struct, 0, sizeof(ber->ber_struct));
    vqlberi_reset_read_state(ber);
}

int ber_flatten(BerElement* ber, struct berval** bvPtr) {
    if (!bvPtr) return -1;
    *bvPtr = nullptr;
    auto* bv = static_cast<berval*>(vqlberi_malloc(sizeof(berval)));
    if (!bv) return -1;
    bv->bv_len = 0;
    bv->bv_val = nullptr;
    if (ber) {
        const size_t len = ber->ber_ptr > ber->ber_buf ? ber->ber_ptr - ber->ber_buf : 0;
        bv->bv_val = static_cast<char*>(vqlberi_malloc(len + 1));
        if (!bv->bv_val) {
            vqlberi_free(bv);
            return -1;
        }
        if (len) std::memcpy(bv->bv_val, ber->ber_buf, len);
        bv->bv_val[len] = '\0';
        bv->bv_len = static_cast<ber_len_t>(len);
    }
    *bvPtr = bv;
    return 0;
}

int ber_set_option(BerElement* ber, int option, void* value) {
    if (option == LBER_OPT_MEMALLOC_FN_PTRS) {
        if (!value) return -1;
        vqlberi_memalloc_fns = *static_cast<const lber_memalloc_fns*>(value);
        return 0;
    }
    if (option == LBER_OPT_DEBUG_LEVEL) return 0;
    if (!ber) return -1;
    switch (option) {
        case LBER_OPT_REMAINING_BYTES:
        case LBER_OPT_TOTAL_BYTES: {
            if (!value) return -1;
            char* base = option == LBER_OPT_REMAINING_BYTES ? ber->ber_ptr : ber->ber_buf;
            const ber_len_t n = *static_cast<const ber_len_t*>(value);
            // The end may move anywhere within the buffer, never past it.
            if (!base || n > static_cast<size_t>(ber->ber_limit - base)) return -1;
            ber->ber_end = base + n;
            return 0;
        }
        case LBER_OPT_USE_DER:
        case LBER_OPT_TRANSLATE_STRINGS: {
            const auto bit = static_cast<unsigned char>(option);
            if (value)
                ber->ber_options |= bit;
            else
                ber->ber_options &= static_cast<unsigned char>(~bit);
            return 0;
        }
        case LBER_OPT_BYTES_TO_WRITE: {
            if (!value) return -1;
            const ber_len_t n = *static_cast<const ber_len_t*>(value);
            if (!ber->ber_buf || n > static_cast<size_t>(ber->ber_end - ber->ber_buf)) return -1;
            ber->ber_ptr = ber->ber_buf + n;
            return 0;
        }
        default:
            return -1;
    }
}

int ber_get_option(BerElement* ber, int option, void* value) {
    if (!value) return -1;
    if (option == LBER_OPT_MEMALLOC_FN_PTRS) {
        *static_cast<lber_memalloc_fns*>(value) = vqlberi_memalloc_fns;
        return 0;
    }
    if (option == LBER_OPT_DEBUG_LEVEL) {
        *static_cast<int*>(value) = 0;
        return 0;
    }
    if (!ber) return -1;
    auto span = [](const char* from, const char* to) {
        return static_cast<ber_len_t>(to > from ? to - from : 0);
    };
    switch (option) {
        case LBER_OPT_REMAINING_BYTES:
            *static_cast<ber_len_t*>(value) = span(ber->ber_ptr, ber->ber_end);
            return 0;
        case LBER_OPT_TOTAL_BYTES:
            *static_cast<ber_len_t*>(value) = span(ber->ber_buf, ber->ber_end);
            return 0;
        case LBER_OPT_BYTES_TO_WRITE:
            *static_cast<ber_len_t*>(value) = span(ber->ber_buf, ber->ber_ptr);
            return 0;
        case LBER_OPT_USE_DER:
        case LBER_OPT_TRANSLATE_STRINGS:
            *static_cast<int*>(value) = ber->ber_options & option;
            return 0;
        default:
            return -1;
    }
}

}  // extern "C"

int vqlberi_ensure_room(BerElement* ber, size_t pos, size_t len) {
    const size_t have = ber->ber_end > ber->ber_buf ? ber->ber_end - ber->ber_buf : 0;
    if (pos <= have && len <= have - pos) return 0;
    const size_t need = pos + len - have / kStep * kStep;
    if (need > UINT32_MAX) return -1;
    return vqlberi_ber_realloc(ber, static_cast<ber_len_t>(need));
}

void vqlberi_reset_read_state(BerElement* ber) {
    ber->ber_rdstate = VQLBERI_RD_HEADER;
    ber->ber_tag_have = 0;
    ber->ber_len_have = 0;
}
