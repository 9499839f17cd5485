// The reading half of the codec: tags, lengths and primitive values, sequence walking and the
// format-driven reader ber_scanf. Every length read is checked against the bytes that remain
// before anything is allocated or skipped, so hostile input fails cleanly with LBER_ERROR.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "lber_int.h"

namespace {

bool vqlberi_next_byte(BerElement* ber, unsigned char* out) {
    if (vqlberi_remaining(ber) < 1) return false;
    *out = static_cast<unsigned char>(*ber->ber_ptr++);
    return true;
}

// Reads the value of an element whose tag and length were consumed into new memory with a NUL
// after it. The length was already checked against what remains.
char* vqlberi_read_value_copy(BerElement* ber, ber_len_t len) {
    auto* buf = static_cast<char*>(vqlberi_malloc(size_t{len} + 1));
    if (!buf) return nullptr;
    if (len) std::memcpy(buf, ber->ber_ptr, len);
    buf[len] = '\0';
    ber->ber_ptr += len;
    return buf;
}

// Peeks the next element and refuses it when it would run past the end of its sequence.
ber_tag_t vqlberi_peek_within(BerElement* ber, ber_len_t* len, const char* last) {
    char* saved = ber->ber_ptr;
    const ber_tag_t tag = ber_skip_tag(ber, len);
    const bool fits = tag != LBER_ERROR && ber->ber_ptr <= last &&
                      static_cast<size_t>(last - ber->ber_ptr) >= *len;
    ber->ber_ptr = saved;
    return fits ? tag : LBER_ERROR;
}

}  // namespace

extern "C" {

ber_slen_t ber_read(BerElement* ber, char* buf, ber_len_t len) {
    if (!ber || (len && !buf)) return -1;
    size_t n = vqlberi_remaining(ber);
    if (n > len) n = len;
    if (n > INT32_MAX) n = INT32_MAX;
    if (n) std::memcpy(buf, ber->ber_ptr, n);
    ber->ber_ptr += n;
    return static_cast<ber_slen_t>(n);
}

ber_tag_t ber_get_tag(BerElement* ber) {
    if (!ber) return LBER_ERROR;
    unsigned char c;
    if (!vqlberi_next_byte(ber, &c)) return LBER_ERROR;
    ber_tag_t tag = c;
    if ((c & 0x1f) != 0x1f) return tag;
    // High tag number form: at most three further bytes, the last without its top bit.
    for (int i = 0; i < 3; ++i) {
        if (!vqlberi_next_byte(ber, &c)) return LBER_ERROR;
        tag = (tag << 8) | c;
        if (!(c & 0x80)) return tag;
    }
    return LBER_ERROR;
}

ber_tag_t ber_skip_tag(BerElement* ber, ber_len_t* len) {
    if (!ber || !len) return LBER_ERROR;
    const ber_tag_t tag = ber_get_tag(ber);
    if (tag == LBER_ERROR) return LBER_ERROR;
    unsigned char c;
    if (!vqlberi_next_byte(ber, &c)) return LBER_ERROR;
    ber_len_t n = c;
    if (c & 0x80) {
        const int count = c & 0x7f;  // 0 is the indefinite form, read as length 0
        if (count > 4) return LBER_ERROR;
        n = 0;
        for (int i = 0; i < count; ++i) {
            if (!vqlberi_next_byte(ber, &c)) return LBER_ERROR;
            n = (n << 8) | c;
        }
    }
    // A value longer than what is left was cut short or lies; refuse it before anyone trusts it.
    if (n > vqlberi_remaining(ber)) return LBER_ERROR;
    *len = n;
    return tag;
}

ber_tag_t ber_peek_tag(BerElement* ber, ber_len_t* len) {
    if (!ber || !len) return LBER_ERROR;
    char* saved = ber->ber_ptr;
    const ber_tag_t tag = ber_skip_tag(ber, len);
    ber->ber_ptr = saved;
    return tag;
}

ber_tag_t ber_get_int(BerElement* ber, ber_int_t* num) {
    if (!num) return LBER_ERROR;
    ber_len_t len;
    const ber_tag_t tag = ber_skip_tag(ber, &len);
    if (tag == LBER_ERROR || len > 4) return LBER_ERROR;
    uint32_t value = 0;
    for (ber_len_t i = 0; i < len; ++i) {
        const auto c = static_cast<unsigned char>(ber->ber_ptr[i]);
        if (i == 0 && (c & 0x80)) value = UINT32_MAX;  // sign-extend
        value = (value << 8) | c;
    }
    ber->ber_ptr += len;
    *num = static_cast<ber_int_t>(value);
    return tag;
}

ber_tag_t ber_get_boolean(BerElement* ber, ber_int_t* boolval) {
    return ber_get_int(ber, boolval);
}

ber_tag_t ber_get_null(BerElement* ber) {
    ber_len_t len;
    const ber_tag_t tag = ber_skip_tag(ber, &len);
    return tag != LBER_ERROR && len == 0 ? tag : LBER_ERROR;
}

ber_tag_t ber_get_stringb(BerElement* ber, char* buf, ber_len_t* len) {
    if (!buf || !len) return LBER_ERROR;
    ber_len_t n;
    const ber_tag_t tag = ber_skip_tag(ber, &n);
    if (tag == LBER_ERROR || *len == 0 || n > *len - 1) return LBER_ERROR;
    if (n) std::memcpy(buf, ber->ber_ptr, n);
    buf[n] = '\0';
    ber->ber_ptr += n;
    *len = n;
    return tag;
}

ber_tag_t ber_get_stringa(BerElement* ber, char** buf) {
    if (!buf) return LBER_ERROR;
    *buf = nullptr;
    ber_len_t len;
    const ber_tag_t tag = ber_skip_tag(ber, &len);
    if (tag == LBER_ERROR) return LBER_ERROR;
    *buf = vqlberi_read_value_copy(ber, len);
    return *buf ? tag : LBER_ERROR;
}

ber_tag_t ber_get_stringal(BerElement* ber, struct berval** bv) {
    if (!bv) return LBER_ERROR;
    *bv = nullptr;
    ber_len_t len;
    const ber_tag_t tag = ber_skip_tag(ber, &len);
    if (tag == LBER_ERROR) return LBER_ERROR;
    auto* v = static_cast<berval*>(vqlberi_malloc(sizeof(berval)));
    if (!v) return LBER_ERROR;
    v->bv_val = vqlberi_read_value_copy(ber, len);
    if (!v->bv_val) {
        vqlberi_free(v);
        return LBER_ERROR;
    }
    v->bv_len = len;
    *bv = v;
    return tag;
}

ber_tag_t ber_get_bitstringa(BerElement* ber, char** buf, ber_len_t* bitlen) {
    if (!buf || !bitlen) return LBER_ERROR;
    *buf = nullptr;
    ber_len_t len;
    const ber_tag_t tag = ber_skip_tag(ber, &len);
    if (tag == LBER_ERROR || len < 1) return LBER_ERROR;
    const auto unused = static_cast<unsigned char>(*ber->ber_ptr);
    // More than 7 unused bits, or unused bits without any data byte, would wrap the bit count.
    if (unused > 7 || (unused > 0 && len == 1)) return LBER_ERROR;
    const ber_len_t bytes = len - 1;
    if (uint64_t{bytes} * 8 > UINT32_MAX) return LBER_ERROR;
    char* data = static_cast<char*>(vqlberi_malloc(bytes ? bytes : 1));
    if (!data) return LBER_ERROR;
    if (bytes) std::memcpy(data, ber->ber_ptr + 1, bytes);
    ber->ber_ptr += len;
    *buf = data;
    *bitlen = bytes * 8 - unused;
    return tag;
}

ber_tag_t ber_first_element(BerElement* ber, ber_len_t* len, char** last) {
    if (!last) return LBER_ERROR;
    *last = nullptr;
    if (ber_skip_tag(ber, len) == LBER_ERROR) return LBER_ERROR;
    *last = ber->ber_ptr + *len;  // within the element: ber_skip_tag checked the length
    if (ber->ber_ptr == *last) return LBER_END_OF_SEQORSET;
    return vqlberi_peek_within(ber, len, *last);
}

ber_tag_t ber_next_element(BerElement* ber, ber_len_t* len, char* last) {
    if (!ber || !last) return LBER_ERROR;
    if (ber->ber_ptr == last) return LBER_END_OF_SEQORSET;
    // An element that ran past the end of its sequence is malformed, not the end.
    if (ber->ber_ptr > last) return LBER_ERROR;
    return vqlberi_peek_within(ber, len, last);
}

}  // extern "C"
