// The writing half of the codec: tags, lengths, primitive values, sequences and sets written in
// place, and the format-driven writer ber_printf through which every request is built.
#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "lber_int.h"

// What C callers of the codec rely on: the tags, lengths and integers they pass through the
// variable arguments of ber_printf and ber_scanf are read back with va_arg as these types, which
// is only sound when none of them is promoted; and they build bervals as {length, bytes}.
static_assert(sizeof(ber_tag_t) >= sizeof(int) && sizeof(ber_len_t) >= sizeof(int) &&
                  sizeof(ber_int_t) >= sizeof(int),
              "ber_printf arguments are not promoted");
// The fixed buffers below depend on these widths: a tag fills at most 4 bytes and a length at most
// 5, so a header fits in 9. A wider type would overrun head[4], head[5] and head[10].
static_assert(sizeof(ber_tag_t) == 4 && sizeof(ber_len_t) == 4 && sizeof(ber_int_t) == 4,
              "the published BER types are 32 bits wide");
static_assert(std::is_standard_layout<berval>::value && offsetof(berval, bv_len) == 0 &&
                  offsetof(berval, bv_val) > offsetof(berval, bv_len),
              "struct berval is {bv_len, bv_val}");

namespace {

bool vqlberi_use_der(const BerElement* ber) {
    return ber->ber_options & VQLBERI_OPT_USE_DER;
}

// Tells a frame in the element's own array from one allocated for deeper nesting. Only the
// allocated kind may be passed to vqlberi_free.
bool vqlberi_frame_is_inline(const BerElement* ber, const BerSeqFrame* f) {
    return f >= ber->ber_sos_stack && f < ber->ber_sos_stack + VQLBERI_FRAME_STACK;
}

// Writes n bytes at offset pos from the buffer start, growing the buffer first when needed.
int vqlberi_put_at(BerElement* ber, size_t pos, const void* bytes, size_t n) {
    if (vqlberi_ensure_room(ber, pos, n) != 0) return -1;
    if (n) std::memcpy(ber->ber_buf + pos, bytes, n);
    return 0;
}

// Tag bytes and length bytes of an item, most significant first; returns their count.
int vqlberi_tag_bytes(ber_tag_t tag, unsigned char* out) {
    const int n = ber_calc_taglen(tag);
    for (int i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(tag >> (8 * (n - 1 - i)));
    return n;
}

// Lengths below 128 take one byte; longer ones get a count byte 0x80|n followed by n bytes. For
// 300 (0x12c) n becomes 2 and the output is 82 01 2c. The n < 4 bound also keeps the shift below
// 32 bits, where it would be undefined.
int vqlberi_len_bytes(ber_len_t len, unsigned char* out) {
    if (len < 128) {
        out[0] = static_cast<unsigned char>(len);
        return 1;
    }
    int n = 1;
    while (n < 4 && (len >> (8 * n)) != 0) ++n;
    out[0] = static_cast<unsigned char>(0x80 | n);
    for (int i = 0; i < n; ++i) out[1 + i] = static_cast<unsigned char>(len >> (8 * (n - 1 - i)));
    return n + 1;
}

// Writes tag, length and contents as one item; returns the item's size or -1.
int vqlberi_put_item(BerElement* ber, ber_tag_t tag, const void* contents, size_t len) {
    // The result is an int that counts header and contents, and the header takes at most 9 bytes,
    // so a margin of 10 keeps the sum from overflowing.
    if (len > UINT32_MAX || len > INT_MAX - 10) return -1;
    unsigned char head[10];
    int n = vqlberi_tag_bytes(tag, head);
    n += vqlberi_len_bytes(static_cast<ber_len_t>(len), head + n);
    // Header and contents are two separate writes. If the second fails, the header stays in the
    // buffer and in the open frame's count, so after -1 the encoding is incomplete.
    if (ber_write(ber, reinterpret_cast<const char*>(head), n, 0) != n) return -1;
    if (len && ber_write(ber, static_cast<const char*>(contents), static_cast<ber_len_t>(len), 0) !=
                   static_cast<ber_slen_t>(len))
        return -1;
    return n + static_cast<int>(len);
}

int vqlberi_put_int_or_enum(BerElement* ber, ber_int_t num, ber_tag_t tag) {
    unsigned char bytes[4];
    const auto u = static_cast<uint32_t>(num);
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(u >> (8 * (3 - i)));
    // Shortest two's-complement form: drop sign bytes while the next byte keeps the sign.
    const unsigned char sign = num < 0 ? 0xff : 0x00;
    int first = 0;
    // 128 is 00 00 00 80: two zero bytes go, but the third stays because 80 alone would read as
    // negative, giving 00 80. -128 is ff ff ff 80 and shrinks to the single byte 80. Stopping at
    // first == 3 leaves one byte even for 0.
    while (first < 3 && bytes[first] == sign && ((bytes[first + 1] & 0x80) == (sign & 0x80)))
        ++first;
    return vqlberi_put_item(ber, tag, bytes + first, 4 - first);
}

// Opens a frame for a sequence or set whose length is not known yet. It reserves space for the tag
// and the length, and ber_write then puts contents after that gap until vqlberi_put_seqorset fills
// it in. No header byte is written here.
int vqlberi_start_seqorset(BerElement* ber, ber_tag_t tag) {
    BerSeqFrame* f;
    // The size counts open frames, and frames close innermost first, so it is also the index of
    // the next free inline slot. Deeper levels get a heap frame each.
    if (ber->ber_sos_stack_size < VQLBERI_FRAME_STACK) {
        f = &ber->ber_sos_stack[ber->ber_sos_stack_size];
    } else {
        f = static_cast<BerSeqFrame*>(vqlberi_malloc(sizeof(BerSeqFrame)));
        if (!f) return -1;
    }
    // A nested frame starts where its parent would write next; the outermost starts at ber_ptr.
    // Positions are kept as offsets rather than pointers, so they stay valid if the buffer moves
    // when it grows.
    const size_t first = ber->ber_sos ? ber->ber_sos->sos_ptr : ber->ber_ptr - ber->ber_buf;
    const size_t reserve = ber_calc_taglen(tag) + VQLBERI_SOS_RESERVE;
    // This comes before the frame is linked in, so a failure leaves the element's frame list as it
    // was and only a heap frame has to be released.
    if (vqlberi_ensure_room(ber, first, reserve) != 0) {
        if (!vqlberi_frame_is_inline(ber, f)) vqlberi_free(f);
        return -1;
    }
    f->sos_clen = 0;
    f->sos_tag = tag;
    f->sos_first = first;
    f->sos_ptr = first + reserve;
    f->sos_next = ber->ber_sos;
    ber->ber_sos = f;
    ++ber->ber_sos_stack_size;
    return 0;
}

// Closes the innermost frame: builds the header from the contents counted so far, places it at the
// frame's start, closes up the gap, and then credits the whole item to the parent frame or to
// ber_ptr. Returns the item's full size, header included, or -1 when no frame is open.
int vqlberi_put_seqorset(BerElement* ber) {
    BerSeqFrame* f = ber->ber_sos;
    if (!f) return -1;
    const ber_len_t len = f->sos_clen;
    unsigned char head[10];
    int taglen = vqlberi_tag_bytes(f->sos_tag, head);
    int lenlen;
    // DER demands the shortest length form. Otherwise the length takes a fixed five bytes, 84 and
    // four more, whatever its value. With a one-byte tag 30 and three content bytes, DER writes 30
    // 03 and the other form 30 84 00 00 00 03, for totals of 5 and 9.
    if (vqlberi_use_der(ber)) {
        lenlen = vqlberi_len_bytes(len, head + taglen);
    } else {
        head[taglen] = 0x84;
        for (int i = 0; i < 4; ++i)
            head[taglen + 1 + i] = static_cast<unsigned char>(len >> (8 * (3 - i)));
        lenlen = 5;
    }
    const size_t total = static_cast<size_t>(taglen) + lenlen + len;
    // Both limits are tested before anything is written or unlinked, so on -1 the frame is still
    // open and the parent's count is unchanged.
    if (total > INT_MAX) return -1;
    BerSeqFrame* outer = f->sos_next;
    if (outer && static_cast<size_t>(outer->sos_clen) + total > UINT32_MAX) return -1;
    const size_t contents = f->sos_first + taglen + VQLBERI_SOS_RESERVE;
    const size_t target = f->sos_first + taglen + lenlen;
    // Room for tag and contents is already there: the frame reserved it when it opened.
    std::memcpy(ber->ber_buf + f->sos_first, head, taglen + lenlen);
    // A short header leaves a gap before the contents, which are moved down to meet it. The two
    // ranges can overlap, hence memmove.
    if (target != contents && len)
        std::memmove(ber->ber_buf + target, ber->ber_buf + contents, len);
    // The parent learned nothing about this item while it was open, so its count and write
    // position advance now by the complete size. Only closing the outermost frame moves ber_ptr,
    // which until then still marks where that frame began.
    if (outer) {
        outer->sos_clen += static_cast<ber_len_t>(total);
        outer->sos_ptr += total;
    } else {
        ber->ber_ptr = ber->ber_buf + f->sos_first + total;
    }
    ber->ber_sos = outer;
    --ber->ber_sos_stack_size;
    if (!vqlberi_frame_is_inline(ber, f)) vqlberi_free(f);
    return static_cast<int>(total);
}

}  // namespace

extern "C" {

// Counts bytes from the top down to the highest nonzero one: 0x30 gives 1 and 0x1f81 gives 2. Tag
// 0 still counts as one byte.
int ber_calc_taglen(ber_tag_t tag) {
    int n = 4;
    while (n > 1 && (tag >> (8 * (n - 1))) == 0) --n;
    return n;
}

// Must agree with the size vqlberi_len_bytes produces: 127 takes 1 byte, 128 takes 2 and 256 takes
// 3.
int ber_calc_lenlen(ber_len_t len) {
    if (len < 0x80) return 1;
    if (len < 0x100) return 2;
    if (len < 0x10000) return 3;
    if (len < 0x1000000) return 4;
    return 5;
}

int ber_put_tag(BerElement* ber, ber_tag_t tag, int nosos) {
    unsigned char head[4];
    const int n = vqlberi_tag_bytes(tag, head);
    return ber_write(ber, reinterpret_cast<const char*>(head), n, nosos) == n ? n : -1;
}

int ber_put_len(BerElement* ber, ber_len_t len, int nosos) {
    unsigned char head[5];
    const int n = vqlberi_len_bytes(len, head);
    return ber_write(ber, reinterpret_cast<const char*>(head), n, nosos) == n ? n : -1;
}

// All primitive output passes through here. With a frame open, bytes go to the frame's position
// and are added to its count; with none open, or with nosos set, they go to ber_ptr. The position
// advances only after the copy has succeeded.
ber_slen_t ber_write(BerElement* ber, const char* buf, ber_len_t len, int nosos) {
    if (!ber || (len && !buf) || len > INT32_MAX) return -1;
    BerSeqFrame* f = nosos ? nullptr : ber->ber_sos;
    // The frame's count is 32 bits wide and becomes the length written on closing, so it must not
    // wrap.
    if (f && static_cast<size_t>(f->sos_clen) + len > UINT32_MAX) return -1;
    const size_t pos = f ? f->sos_ptr : static_cast<size_t>(ber->ber_ptr - ber->ber_buf);
    if (vqlberi_put_at(ber, pos, buf, len) != 0) return -1;
    if (f) {
        f->sos_ptr += len;
        f->sos_clen += len;
    } else {
        ber->ber_ptr += len;
    }
    return static_cast<ber_slen_t>(len);
}

int ber_put_int(BerElement* ber, ber_int_t num, ber_tag_t tag) {
    return vqlberi_put_int_or_enum(ber, num, tag == LBER_DEFAULT ? LBER_INTEGER : tag);
}

int ber_put_enum(BerElement* ber, ber_int_t num, ber_tag_t tag) {
    return vqlberi_put_int_or_enum(ber, num, tag == LBER_DEFAULT ? LBER_ENUMERATED : tag);
}

int ber_put_boolean(BerElement* ber, int boolval, ber_tag_t tag) {
    const unsigned char v = boolval ? 0xff : 0x00;
    return vqlberi_put_item(ber, tag == LBER_DEFAULT ? LBER_BOOLEAN : tag, &v, 1);
}

int ber_put_null(BerElement* ber, ber_tag_t tag) {
    return vqlberi_put_item(ber, tag == LBER_DEFAULT ? LBER_NULL : tag, nullptr, 0);
}

int ber_put_ostring(BerElement* ber, const char* str, ber_len_t len, ber_tag_t tag) {
    if (len && !str) return -1;
    return vqlberi_put_item(ber, tag == LBER_DEFAULT ? LBER_OCTETSTRING : tag, str, len);
}

int ber_put_string(BerElement* ber, const char* str, ber_tag_t tag) {
    if (!str) return -1;
    const size_t len = std::strlen(str);
    if (len > UINT32_MAX) return -1;
    return ber_put_ostring(ber, str, static_cast<ber_len_t>(len), tag);
}

int ber_put_bitstring(BerElement* ber, const char* str, ber_len_t bitlen, ber_tag_t tag) {
    // Rounds up to whole bytes, in 64 bits so that a bitlen near the 32-bit maximum does not wrap.
    // Ten bits take 2 bytes with 6 bits unused; zero bits take none, and a null str is then
    // accepted.
    const uint64_t bytes = (uint64_t{bitlen} + 7) / 8;
    if (bytes && !str) return -1;
    const auto unused = static_cast<unsigned char>(bytes * 8 - bitlen);
    if (bytes + 1 > INT_MAX - 10) return -1;
    // The buffer is filled exactly in the worst case: 4 tag bytes, 5 length bytes and the count of
    // unused bits. That count is part of the contents, so the encoded length is bytes + 1.
    unsigned char head[10];
    int n = vqlberi_tag_bytes(tag == LBER_DEFAULT ? LBER_BITSTRING : tag, head);
    n += vqlberi_len_bytes(static_cast<ber_len_t>(bytes + 1), head + n);
    head[n++] = unused;
    if (ber_write(ber, reinterpret_cast<const char*>(head), n, 0) != n) return -1;
    if (bytes &&
        ber_write(ber, str, static_cast<ber_len_t>(bytes), 0) != static_cast<ber_slen_t>(bytes))
        return -1;
    return n + static_cast<int>(bytes);
}

int ber_start_seq(BerElement* ber, ber_tag_t tag) {
    if (!ber) return -1;
    return vqlberi_start_seqorset(ber, tag == LBER_DEFAULT ? LBER_SEQUENCE : tag);
}

int ber_start_set(BerElement* ber, ber_tag_t tag) {
    if (!ber) return -1;
    return vqlberi_start_seqorset(ber, tag == LBER_DEFAULT ? LBER_SET : tag);
}

int ber_put_seq(BerElement* ber) {
    return ber ? vqlberi_put_seqorset(ber) : -1;
}

int ber_put_set(BerElement* ber) {
    return ber ? vqlberi_put_seqorset(ber) : -1;
}

// Walks the format one letter at a time and stops at the first failure. The result is that of the
// last letter handled: "{is}" with 5 and "ab" holds 3 + 4 content bytes, so the closing brace
// returns 9 under DER and 13 otherwise. A failure closes no open frames.
int ber_printf(BerElement* ber, const char* fmt, ...) {
    if (!ber || !fmt) return -1;
    va_list ap;
    va_start(ap, fmt);
    int rc = 0;
    for (const char* p = fmt; *p && rc != -1; ++p) {
        const ber_tag_t tag = ber->ber_usertag ? ber->ber_tag : LBER_DEFAULT;
        switch (*p) {
            case 'b':
                rc = ber_put_boolean(ber, va_arg(ap, int), tag);
                break;
            case 'e':
                rc = ber_put_enum(ber, va_arg(ap, int), tag);
                break;
            case 'i':
                rc = ber_put_int(ber, va_arg(ap, int), tag);
                break;
            case 'n':
                rc = ber_put_null(ber, tag);
                break;
            case 'o': {
                const char* s = va_arg(ap, const char*);
                const ber_len_t len = va_arg(ap, ber_len_t);
                rc = ber_put_ostring(ber, s, len, tag);
                break;
            }
            case 's':
                rc = ber_put_string(ber, va_arg(ap, const char*), tag);
                break;
            case 'B': {
                const char* s = va_arg(ap, const char*);
                const ber_len_t bits = va_arg(ap, ber_len_t);
                rc = ber_put_bitstring(ber, s, bits, tag);
                break;
            }
            // The continue skips the reset at the bottom of the loop, which is what carries the
            // tag over to the next letter.
            case 't':
                ber->ber_tag = va_arg(ap, ber_tag_t);
                ber->ber_usertag = 1;
                rc = 0;
                continue;  // the tag stays pending for the next letter
            // Each string becomes its own item, and a pending tag applies to all of them. A null
            // or empty array writes nothing and leaves rc from the letter before.
            case 'v': {
                char** v = va_arg(ap, char**);
                for (size_t i = 0; v && v[i] && rc != -1; ++i) rc = ber_put_string(ber, v[i], tag);
                break;
            }
            case 'V': {
                berval** v = va_arg(ap, berval**);
                for (size_t i = 0; v && v[i] && rc != -1; ++i)
                    rc = ber_put_ostring(ber, v[i]->bv_val, v[i]->bv_len, tag);
                break;
            }
            case '{':
                rc = ber_start_seq(ber, tag);
                break;
            case '[':
                rc = ber_start_set(ber, tag);
                break;
            // The frame remembers its own tag, so both brackets close whatever was opened last.
            case '}':
            case ']':
                rc = ber_put_seq(ber);
                break;
            default: {
                char msg[32];
                std::snprintf(msg, sizeof msg, "unknown fmt %c\n", *p);
                ber_err_print(msg);
                rc = -1;
                break;
            }
        }
        // A tag set by 't' serves one letter only. It is cleared even when that letter failed or,
        // like a closing bracket, made no use of it.
        ber->ber_usertag = 0;
        ber->ber_tag = LBER_DEFAULT;
    }
    va_end(ap);
    return rc;
}

}  // extern "C"
