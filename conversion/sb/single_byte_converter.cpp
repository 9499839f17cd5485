// The single-byte converters' conversions over the direct index: the engine's loops with the
// per-character table search replaced by one array read.
#include "single_byte_converter.h"

#include <cstring>

#include "utf8_blocks.h"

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

bool TSingleByteEncodingConverter::convertIntoUtf8(unsigned char* dst, unsigned* written,
                                                   const unsigned char* src, unsigned srcLen,
                                                   unsigned* used, long* result) {
    if (index_ == nullptr || status_ != kNlsOk || direction_ != kIntoUCS2 ||
        std::memchr(src, 0, srcLen) != nullptr)
        return false;
    const uint8_t(*const toUtf8)[4] = index_->toUtf8;
    unsigned char* d = dst;
    // Each byte's four table bytes are copied whole and the count kept: with 3 bytes of room per
    // source byte the copy stays inside dst, and what it writes past a character is overwritten
    // by the next one or lies past the terminator.
    for (unsigned in = 0; in < srcLen; ++in) {
        const uint8_t* bytes = toUtf8[src[in]];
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
