// The single-byte converters' conversions over the direct index: the engine's loops with the
// per-character table search replaced by one array read.
#include "single_byte_converter.h"

#include <cstring>

#include "utf8_blocks.h"

namespace {

#ifdef VQ_UTF8_BLOCKS
// Where each byte of the three 64-byte pieces of the bytes' UTF-8 laid out three to a byte comes
// from: byte p of piece j is slot (64 j + p) mod 3 of source byte (64 j + p) / 3.
struct TripleOrder {
    std::uint8_t firstOrSecond[3][64];  // index into first (0-63) or second (64-127)
    std::uint8_t source[3][64];         // the source byte
    std::uint8_t slot[3][64];           // 0, 1, 2
    constexpr TripleOrder() : firstOrSecond(), source(), slot() {
        for (unsigned j = 0; j < 3; ++j)
            for (unsigned p = 0; p < 64; ++p) {
                const unsigned g = 64 * j + p;
                source[j][p] = static_cast<std::uint8_t>(g / 3);
                slot[j][p] = static_cast<std::uint8_t>(g % 3);
                firstOrSecond[j][p] = static_cast<std::uint8_t>(g / 3 + (g % 3 == 1 ? 64 : 0));
            }
    }
};

// The entries of `table` (one for each byte from 0x80) of the bytes of v in `upper`, 0 elsewhere.
VQ_UTF8_WIDE_TARGET inline __m512i lookUp(const std::uint8_t* table, __mmask64 upper, __m512i v) {
    return _mm512_maskz_permutex2var_epi8(upper, _mm512_loadu_si512(table), v,
                                          _mm512_loadu_si512(table + 64));
}

// The 64 bytes at s (the UTF-8 of bytes below 0x80 being themselves, that of the others in
// `high`) written at d as UTF-8 (room for 3 bytes per byte), moving both; up to the first byte
// without UTF-8. True when all 64 went.
VQ_UTF8_WIDE_TARGET bool highBlock(const unsigned char*& s, unsigned char*& d,
                                   const std::uint8_t (&high)[4][128]) {
    alignas(64) static constexpr TripleOrder kOrder;
    const __m512i v = _mm512_loadu_si512(s);
    const __mmask64 upper = _mm512_movepi8_mask(v);
    const __m512i counts =
        _mm512_mask_mov_epi8(lookUp(high[3], upper, v), ~upper, _mm512_set1_epi8(1));
    const __mmask64 none = _mm512_cmpeq_epi8_mask(counts, _mm512_setzero_si512());
    const unsigned taken = none == 0 ? 64 : static_cast<unsigned>(__builtin_ctzll(none));
    const __m512i first = _mm512_mask_mov_epi8(lookUp(high[0], upper, v), ~upper, v);
    const __m512i second = lookUp(high[1], upper, v);
    const __m512i third = lookUp(high[2], upper, v);
    for (unsigned j = 0; j < 3; ++j) {
        const __m512i source = _mm512_load_si512(kOrder.source[j]);
        const __m512i slot = _mm512_load_si512(kOrder.slot[j]);
        __m512i bytes =
            _mm512_permutex2var_epi8(first, _mm512_load_si512(kOrder.firstOrSecond[j]), second);
        bytes = _mm512_mask_permutexvar_epi8(
            bytes, _mm512_cmpeq_epi8_mask(slot, _mm512_set1_epi8(2)), source, third);
        // The slots below each byte's count, of the bytes taken.
        __mmask64 keep = _mm512_cmpgt_epu8_mask(
                             _mm512_maskz_permutexvar_epi8(~__mmask64{0}, source, counts), slot) &
                         _mm512_cmplt_epu8_mask(source, _mm512_set1_epi8(static_cast<char>(taken)));
        const unsigned n = static_cast<unsigned>(__builtin_popcountll(keep));
        _mm512_mask_storeu_epi8(d, n == 64 ? ~__mmask64{0} : (__mmask64{1} << n) - 1,
                                _mm512_maskz_compress_epi8(keep, bytes));
        d += n;
    }
    s += taken;
    return taken == 64;
}
#endif

}  // namespace

TSingleByteEncodingConverter::TSingleByteEncodingConverter(
    const char* fromName, const char* toName, const UnicodeTableSet* tableSet,
    const UnicodeTableList* fromUCS2List, const UnicodeTableList* toUCS2List, unsigned short mainId,
    unsigned short bufferFactor, resourceMapTable* resourceMap, unsigned moduleReference,
    char direction, const SingleByteIndex* index)
    : TEncodingConverter(fromName, toName, tableSet, fromUCS2List, toUCS2List, mainId, bufferFactor,
                         resourceMap, moduleReference, direction),
      index_(index) {}

long TSingleByteEncodingConverter::ConvertToUnicode(unsigned char* dst, unsigned* written,
                                                    unsigned dstMax, const unsigned char* src,
                                                    unsigned srcLen, unsigned* used) {
    if (index_ == nullptr || status_ != kNlsOk)
        return TEncodingConverter::ConvertToUnicode(dst, written, dstMax, src, srcLen, used);
    if (written != nullptr) *written = 0;
    if (used != nullptr) *used = 0;
    if (dst == nullptr || written == nullptr || dstMax == 0 || src == nullptr || srcLen == 0 ||
        used == nullptr)
        return NLS_PARAM_ERROR;
    // As the engine: room for one unit and the terminator's first byte; a zero byte ends it.
    unsigned in = 0;
    unsigned out = 0;
    unsigned units = dstMax >= 3 ? (dstMax - 1) / 2 : 0;
    unsigned limit = srcLen < units ? srcLen : units;
    // The zero byte is found first, so that the loop over the bytes before it has no exit.
    const void* zero = std::memchr(src, 0, limit);
    if (zero != nullptr)
        limit = static_cast<unsigned>(static_cast<const unsigned char*>(zero) - src);
    const uint16_t* const toUcs2 = index_->toUcs2;
    for (; limit - in >= 4; in += 4) {
        std::memcpy(dst + 2 * in, &toUcs2[src[in]], 2);
        std::memcpy(dst + 2 * in + 2, &toUcs2[src[in + 1]], 2);
        std::memcpy(dst + 2 * in + 4, &toUcs2[src[in + 2]], 2);
        std::memcpy(dst + 2 * in + 6, &toUcs2[src[in + 3]], 2);
    }
    for (; in < limit; ++in) std::memcpy(dst + 2 * in, &toUcs2[src[in]], 2);
    out = 2 * in;
    if (dstMax - out >= 2) std::memset(dst + out, 0, 2);
    *written = out;
    *used = in;
    return in == srcLen ? kNlsOk : kNlsPartial;
}

long TSingleByteEncodingConverter::ConvertFromUnicode(unsigned char* dst, unsigned* written,
                                                      unsigned dstMax, const unsigned char* src,
                                                      unsigned srcLen, unsigned* used) {
    if (index_ == nullptr || status_ != kNlsOk)
        return TEncodingConverter::ConvertFromUnicode(dst, written, dstMax, src, srcLen, used);
    if (written != nullptr) *written = 0;
    if (used != nullptr) *used = 0;
    if (dst == nullptr || written == nullptr || used == nullptr || (src == nullptr && srcLen != 0))
        return NLS_PARAM_ERROR;
    // As the engine: a unit is written while two bytes of room are left.
    unsigned units = srcLen / 2;
    unsigned room = dstMax >= 2 ? dstMax - 1 : 0;
    unsigned limit = units < room ? units : room;
    for (unsigned i = 0; i < limit; ++i) {
        uint16_t u;
        std::memcpy(&u, src + 2 * i, 2);
        dst[i] = index_->fromUcs2[u];
    }
    if (limit < dstMax) dst[limit] = 0;
    *written = limit;
    *used = 2 * limit;
    return *used == srcLen ? kNlsOk : kNlsPartial;
}

// Made at the first pass into UTF-8 where the processor takes blocks; null elsewhere, and for a
// set that does not keep ASCII as it is.
const TSingleByteEncodingConverter::HighUtf8* TSingleByteEncodingConverter::highUtf8() {
    if (!highUtf8Made_) {
        highUtf8Made_ = true;
        bool usable = utf8blocks::haveWideBlocks();
        for (unsigned b = 1; b < 0x80 && usable; ++b)
            usable = index_->toUtf8[b][0] == b && index_->toUtf8[b][3] == 1;
        for (unsigned b = 0x80; b < 0x100; ++b)
            for (unsigned k = 0; k < 4; ++k) highUtf8_.bytes[k][b - 0x80] = index_->toUtf8[b][k];
        highUtf8_.usable = usable;
    }
    return highUtf8_.usable ? &highUtf8_ : nullptr;
}

bool TSingleByteEncodingConverter::convertIntoUtf8(unsigned char* dst, unsigned* written,
                                                   const unsigned char* src, unsigned srcLen,
                                                   unsigned* used, long* result) {
    if (index_ == nullptr || status_ != kNlsOk || direction_ != kIntoUCS2 ||
        std::memchr(src, 0, srcLen) != nullptr)
        return false;
    const uint8_t(*const toUtf8)[4] = index_->toUtf8;
    const unsigned char* s = src;
    const unsigned char* const end = src + srcLen;
    unsigned char* d = dst;
#ifdef VQ_UTF8_BLOCKS
    if (const HighUtf8* high = highUtf8()) {
        // Sixty-four bytes at a time, up to a byte without UTF-8 (refused below).
        while (end - s >= 64 && highBlock(s, d, high->bytes)) {
        }
    }
#endif
    // Each byte's four table bytes are copied whole and the count kept: with 3 bytes of room per
    // source byte the copy stays inside dst, and what it writes past a character is overwritten
    // by the next one or lies past the terminator.
    for (; s < end; ++s) {
        const uint8_t* bytes = toUtf8[*s];
        if (bytes[3] == 0) return false;
        std::memcpy(d, bytes, 4);
        d += bytes[3];
    }
    *d = 0;
    *written = static_cast<unsigned>(d - dst);
    *used = srcLen;
    *result = kNlsOk;
    return true;
}

bool TSingleByteEncodingConverter::convertFromUtf8(unsigned char* dst, unsigned* written,
                                                   const unsigned char* src, unsigned srcLen,
                                                   unsigned* used, long* result) {
    if (index_ == nullptr || status_ != kNlsOk || direction_ != kOutOfUCS2) return false;
    const uint8_t* const fromUcs2 = index_->fromUcs2;
    const unsigned char* s = src;
    const unsigned char* const end = src + srcLen;
    unsigned char* d = dst;
    while (s < end) {
#ifdef VQ_UTF8_BLOCKS
        if (end - s >= 64 && utf8blocks::haveSsse3()) {
            // A window of characters decoded at once, then each unit looked up: one byte each.
            unsigned char units[2 * 64 + 16];
            unsigned char* u = units;
            const unsigned char* const before = s;
            utf8blocks::decodeStep(s, end, u, false);
            for (const unsigned char* p = units; p < u; p += 2) {
                uint16_t unit;
                std::memcpy(&unit, p, 2);
                *d++ = fromUcs2[unit];
            }
            if (s != before) continue;
        }
#endif
        unsigned u;
        if (!nextCommonUtf8(s, end, &u)) return false;
        *d++ = fromUcs2[u];
    }
    *d = 0;
    *written = static_cast<unsigned>(d - dst);
    *used = srcLen;
    *result = kNlsOk;
    return true;
}
