// UTF-8 <-> UCS-2. Table-driven per character, with a vector path over runs of ASCII, which is
// most of the text these converters see.
#include "utf8_converters.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "ascii_runs.h"
#include "ucs2_units.h"
#include "utf8_blocks.h"
#include "vqcommon/vq_assert.h"

const unsigned char bytesFromUTF8[256] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5,
};

const uint32_t offsetsFromUTF8[6] = {0x00000000, 0x00003080, 0x000E2080,
                                     0x03C82080, 0xFA082080, 0x82082080};

const unsigned char firstByteMark[7] = {0x00, 0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};

namespace {

constexpr const char* kUTF8Name = "UTF-8";
constexpr unsigned short kUTF8Id = 290;

// The smallest value each sequence length may carry; anything below is an overlong form.
constexpr uint32_t kMinimumForLength[6] = {0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};

inline bool isContinuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// Widens the ASCII bytes at the start of [s, s + limit) into units at d; returns how many.
unsigned widenAscii(const unsigned char* s, unsigned char* d, unsigned limit) {
    unsigned n = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    while (limit - n >= 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + n));
        if (_mm_movemask_epi8(bytes) != 0) break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * n), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * n + 16),
                         _mm_unpackhi_epi8(bytes, zero));
        n += 16;
    }
#endif
    return n + widenAsciiRun(s + n, limit - n, d + 2 * n);
}

// Narrows the units below U+0080 at the start of [s, s + 2 * limit) into bytes at d.
unsigned narrowAscii(const unsigned char* s, unsigned char* d, unsigned limit) {
    unsigned n = 0;
#ifdef __SSE2__
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
    const __m128i zero = _mm_setzero_si128();
    while (limit - n >= 8) {
        __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * n));
        __m128i nonAscii = _mm_cmpeq_epi16(_mm_and_si128(units, high), zero);
        if (_mm_movemask_epi8(nonAscii) != 0xFFFF) break;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + n), _mm_packus_epi16(units, units));
        n += 8;
    }
#endif
    return n + narrowAsciiRun(s + 2 * n, limit - n, d + n);
}

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define VQ_UTF8_WORDS 1
// Text of one script comes in runs of characters of one length; these read such runs a word at a
// time (little-endian machines only), each with one test instead of a few per character.

// Two well-formed three-byte characters outside the surrogates at s, 8 bytes readable: their
// units in *first and *second. False for anything else in the six bytes.
inline bool twoThreeByteUtf8(const unsigned char* s, unsigned* first, unsigned* second) {
    std::uint64_t w;
    std::memcpy(&w, s, sizeof w);
    if ((w & 0xC0C0F0C0C0F0ull) != 0x8080E08080E0ull) return false;
    const unsigned a =
        static_cast<unsigned>(((w & 0x0F) << 12) | ((w >> 2) & 0xFC0) | ((w >> 16) & 0x3F));
    const unsigned b =
        static_cast<unsigned>(((w >> 12) & 0xF000) | ((w >> 26) & 0xFC0) | ((w >> 40) & 0x3F));
    // Below U+0800 is an overlong form, and a surrogate is no character.
    if (a < 0x800 || b < 0x800 || (a & 0xF800) == 0xD800 || (b & 0xF800) == 0xD800) return false;
    *first = a;
    *second = b;
    return true;
}

// Four well-formed two-byte characters at s, 8 bytes readable: their units, in machine order, as
// the four 16-bit lanes of *units. False for anything else in the eight bytes.
inline bool fourTwoByteUtf8(const unsigned char* s, std::uint64_t* units) {
    std::uint64_t w;
    std::memcpy(&w, s, sizeof w);
    if ((w & 0xC0E0C0E0C0E0C0E0ull) != 0x80C080C080C080C0ull) return false;
    const std::uint64_t u = ((w & 0x001F001F001F001Full) << 6) | ((w >> 8) & 0x003F003F003F003Full);
    // Each at least U+0080 (C0 and C1 begin overlong forms): adding 0x7F80 to bits 7-10 of a lane
    // reaches its top bit exactly then.
    const std::uint64_t tops =
        ((u & 0x0780078007800780ull) + 0x7F807F807F807F80ull) & 0x8000800080008000ull;
    if (tops != 0x8000800080008000ull) return false;
    *units = u;
    return true;
}
#endif

// The common characters of UTF-8 text (ASCII, well-formed two- and three-byte forms) decoded
// without room checks: the caller guarantees 2 bytes of room per source byte left. Stops before
// anything else, and 3 bytes before the end so that no look-ahead passes it.
void decodeCommon(const unsigned char* src, unsigned srcLen, unsigned* inOut, unsigned char* dst,
                  unsigned* outOut) {
    // Pointers rather than indices, as in encodeCommon below.
    const unsigned char* s = src + *inOut;
    const unsigned char* const end = src + srcLen;
    unsigned char* d = dst + *outOut;
    while (end - s >= 3) {
        unsigned char lead = *s;
        if (lead < 0x80) {
#ifdef __SSE2__
            if (end - s >= 16) {
                // All 16 widened at once; only the ASCII prefix counts, the rest is rewritten.
                const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
                const __m128i zero = _mm_setzero_si128();
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi8(bytes, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16),
                                 _mm_unpackhi_epi8(bytes, zero));
                const int mask = _mm_movemask_epi8(bytes);
                const unsigned n = mask == 0 ? 16 : static_cast<unsigned>(__builtin_ctz(mask));
                s += n;
                d += 2 * n;
                continue;
            }
#endif
            storeUnit(d, lead);
            ++s;
            d += 2;
            continue;
        }
#ifdef VQ_UTF8_BLOCKS
        if (end - s >= 64 && utf8blocks::haveSsse3()) {
            utf8blocks::decodeBlocks(s, end, d, true);
            if (end - s < 3 || *s < 0x80) continue;
            lead = *s;
        }
#endif
#ifdef VQ_UTF8_WORDS
        if (lead >= 0xE0) {
            unsigned first = 0;
            unsigned second = 0;
            while (end - s >= 8 && twoThreeByteUtf8(s, &first, &second)) {
                storeUnit(d, static_cast<unsigned short>(first));
                storeUnit(d + 2, static_cast<unsigned short>(second));
                s += 6;
                d += 4;
            }
        } else {
            std::uint64_t units = 0;
            while (end - s >= 8 && fourTwoByteUtf8(s, &units)) {
                std::memcpy(d, &units, sizeof units);
                s += 8;
                d += 8;
            }
        }
        // The character that ended the run, one by one below (ASCII by the loop's start).
        if (end - s < 3 || *s < 0x80) continue;
        lead = *s;
#endif
        const unsigned char b1 = s[1];
        if (!isContinuation(b1)) break;
        if (lead >= 0xC2 && lead <= 0xDF) {
            storeUnit(d, static_cast<unsigned short>(((lead & 0x1F) << 6) | (b1 & 0x3F)));
            s += 2;
            d += 2;
            continue;
        }
        const unsigned char b2 = s[2];
        if ((lead & 0xF0) != 0xE0 || !isContinuation(b2)) break;
        const unsigned value = ((lead & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F);
        if (value < 0x800) break;  // overlong: the careful path deals with it
        storeUnit(d, static_cast<unsigned short>(value));
        s += 3;
        d += 2;
    }
    *inOut = static_cast<unsigned>(s - src);
    *outOut = static_cast<unsigned>(d - dst);
}

// The common units (ASCII, and everything below U+10000 outside the surrogates) encoded without
// room checks: the caller guarantees 3 bytes of room per unit left. Stops at a surrogate.
void encodeCommon(const unsigned char* src, unsigned units, unsigned* doneInOut, unsigned char* dst,
                  unsigned* outOut) {
    // Pointers rather than indices: the loops below are the whole cost of most conversions.
    const unsigned char* s = src + 2 * static_cast<size_t>(*doneInOut);
    const unsigned char* const end = src + 2 * static_cast<size_t>(units);
    unsigned char* d = dst + *outOut;
    while (s < end) {
        unsigned code = loadUnit(s);
        if (code < 0x80) {
#ifdef __SSE2__
            if (end - s >= 16) {
                // All 8 narrowed at once; only the ASCII prefix counts, the rest is rewritten.
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
                const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
                const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(v, high), _mm_setzero_si128());
                _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(v, v));
                const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(ascii));
                const unsigned n = mask == 0xFFFF ? 8 : __builtin_ctz(~mask) / 2;
                s += 2 * n;
                d += n;
                continue;
            }
#endif
            *d++ = static_cast<unsigned char>(code);
            s += 2;
            continue;
        }
        // Text of one script comes in runs of the same length: each run stays in its own loop.
        if (code < 0x800) {
            do {
                d[0] = static_cast<unsigned char>(0xC0 | (code >> 6));
                d[1] = static_cast<unsigned char>(0x80 | (code & 0x3F));
                d += 2;
                s += 2;
            } while (s < end && (code = loadUnit(s)) >= 0x80 && code < 0x800);
            continue;
        }
        if (code >= 0xD800 && code <= 0xDFFF) break;
        do {
            d[0] = static_cast<unsigned char>(0xE0 | (code >> 12));
            d[1] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
            d[2] = static_cast<unsigned char>(0x80 | (code & 0x3F));
            d += 3;
            s += 2;
        } while (s < end && (code = loadUnit(s)) >= 0x800 && (code < 0xD800 || code > 0xDFFF));
    }
    *doneInOut = static_cast<unsigned>((s - src) / 2);
    *outOut = static_cast<unsigned>(d - dst);
}

// What the careful path made of the bytes at a lead byte.
enum class Careful {
    kCharacter,  // a character, or U+FFFD for what is malformed
    kWaits,      // the input ends inside a character that the next call may complete
};

// One character by the careful path from the lead byte at s (left bytes, at least 1): its value
// and the bytes it takes. A continuation byte as a lead stands for itself; a broken or overlong
// sequence gives U+FFFD and takes only the lead byte; a value beyond U+10FFFF gives U+FFFD.
Careful decodeCarefully(const unsigned char* s, unsigned left, uint32_t* value, unsigned* length) {
    VQ_ASSERT(left >= 1);
    const unsigned char lead = s[0];
    const unsigned follow = bytesFromUTF8[lead];
    const unsigned available = left - 1;
    *length = 1;
    *value = lead;
    if (follow > 0) {
        const unsigned present = follow < available ? follow : available;
        bool broken = false;
        for (unsigned i = 1; i <= present && !broken; ++i) broken = !isContinuation(s[i]);
        if (!broken && present < follow) {
            // Cut short by the end of the input. Only a start that some valid character has
            // waits for the rest: C0, C1 and F5 to FF begin none, and E0, F0 and F4 only some,
            // so such a start is invalid at once, as it is inside the input.
            const unsigned char second = present > 0 ? s[1] : 0;
            broken = lead < 0xC2 || lead > 0xF4 ||
                     (present > 0 &&
                      ((lead == 0xE0 && second < 0xA0) || (lead == 0xF0 && second < 0x90) ||
                       (lead == 0xF4 && second > 0x8F)));
            if (!broken) return Careful::kWaits;
        }
        if (broken) {
            *value = 0xFFFD;
        } else {
            uint32_t v = 0;
            for (unsigned i = 0; i <= follow; ++i) v = (v << 6) + s[i];
            v -= offsetsFromUTF8[follow];
            if (v < kMinimumForLength[follow]) {
                *value = 0xFFFD;  // overlong: only the lead byte is taken
            } else {
                *value = v;
                *length = follow + 1;
            }
        }
    }
    if (*value > 0x10FFFF) *value = 0xFFFD;
    return Careful::kCharacter;
}

}  // namespace

TUTF8ToUnicodeConverter::TUTF8ToUnicodeConverter()
    : TEncodingConverter(kUTF8Name, kUCS2Name, nullptr, nullptr, nullptr, kUTF8Id, 2, nullptr, 0,
                         kIntoUCS2) {}

long TUTF8ToUnicodeConverter::Convert(unsigned char* dst, unsigned* written, unsigned dstMax,
                                      const unsigned char* src, unsigned srcLen, unsigned* used) {
    if (badConversionArguments(dst, written, src, used)) return NLS_PARAM_ERROR;
    unsigned in = 0, out = 0;
    long status = kNlsOk;
    // No character gives more than 2 bytes of UCS-2 per byte it takes, so with this much room
    // the common characters need no checks.
    const bool ample = dstMax / 2 >= srcLen;
    while (in < srcLen) {
        if (ample) {
            decodeCommon(src, srcLen, &in, dst, &out);
            if (in == srcLen) break;
        }
        unsigned char lead = src[in];
        if (lead < 0x80) {
            unsigned limit = srcLen - in;
            if ((dstMax - out) / 2 < limit) limit = (dstMax - out) / 2;
            if (limit == 0) {
                status = NLS_CONVERSION_BUFFER_OVERFLOW;
                break;
            }
            unsigned n = widenAscii(src + in, dst + out, limit);
            in += n;
            out += 2 * n;
            continue;
        }
        // Well-formed two- and three-byte characters, most of non-Latin text, take the short way.
        const unsigned left = srcLen - in;
        if (dstMax - out >= 2 && left >= 2 && isContinuation(src[in + 1])) {
            if (lead >= 0xC2 && lead <= 0xDF) {
                storeUnit(dst + out,
                          static_cast<unsigned short>(((lead & 0x1F) << 6) | (src[in + 1] & 0x3F)));
                out += 2;
                in += 2;
                continue;
            }
            if ((lead & 0xF0) == 0xE0 && left >= 3 && isContinuation(src[in + 2])) {
                unsigned value =
                    ((lead & 0x0F) << 12) | ((src[in + 1] & 0x3F) << 6) | (src[in + 2] & 0x3F);
                if (value >= 0x800) {
                    storeUnit(dst + out, static_cast<unsigned short>(value));
                    out += 2;
                    in += 3;
                    continue;
                }
            }
        }
        uint32_t value = 0;
        unsigned length = 0;
        if (decodeCarefully(src + in, srcLen - in, &value, &length) == Careful::kWaits) {
            status = NLS_CONVERSION_SOURCE_EXHAUSTED;  // the rest may come next call
            break;
        }
        unsigned need = value > 0xFFFF ? 4 : 2;
        if (dstMax - out < need) {
            status = NLS_CONVERSION_BUFFER_OVERFLOW;
            break;
        }
        if (value > 0xFFFF) {
            storeUnit(dst + out, static_cast<unsigned short>(0xD800 + ((value - 0x10000) >> 10)));
            storeUnit(dst + out + 2,
                      static_cast<unsigned short>(0xDC00 + ((value - 0x10000) & 0x3FF)));
        } else {
            storeUnit(dst + out, static_cast<unsigned short>(value));
        }
        out += need;
        in += length;
    }
    VQ_ASSERT(in <= srcLen && out <= dstMax);
    *written = out;
    *used = in;
    if (dstMax - out >= 2) {
        storeUnit(dst + out, 0);
    } else if (status == kNlsOk) {
        status = kNlsPartial;
    }
    return status;
}

TUnicodeToUTF8Converter::TUnicodeToUTF8Converter()
    : TEncodingConverter(kUCS2Name, kUTF8Name, nullptr, nullptr, nullptr, kUTF8Id, 4, nullptr, 0,
                         kOutOfUCS2) {}

long TUnicodeToUTF8Converter::Convert(unsigned char* dst, unsigned* written, unsigned dstMax,
                                      const unsigned char* src, unsigned srcLen, unsigned* used) {
    if (badConversionArguments(dst, written, src, used)) return NLS_PARAM_ERROR;
    unsigned units = srcLen / 2;
    unsigned done = 0, out = 0;
    long status = kNlsOk;
    // No unit gives more than 3 bytes (a pair gives 4 for two), so with this much room the
    // common units need no checks.
    const bool ample = dstMax / 3 >= units;
    while (done < units) {
        if (ample) {
            encodeCommon(src, units, &done, dst, &out);
            if (done == units) break;
        }
        uint32_t code = loadUnit(src + 2 * done);
        if (code < 0x80) {
            unsigned limit = units - done;
            if (dstMax - out < limit) limit = dstMax - out;
            if (limit == 0) {
                status = NLS_CONVERSION_SOURCE_EXHAUSTED;
                break;
            }
            unsigned n = narrowAscii(src + 2 * done, dst + out, limit);
            done += n;
            out += n;
            continue;
        }
        // Two- and three-byte characters outside the surrogates, most of non-Latin text.
        if (code < 0x800 && dstMax - out >= 2) {
            dst[out] = static_cast<unsigned char>(0xC0 | (code >> 6));
            dst[out + 1] = static_cast<unsigned char>(0x80 | (code & 0x3F));
            out += 2;
            ++done;
            continue;
        }
        if ((code < 0xD800 || code > 0xDFFF) && dstMax - out >= 3) {
            dst[out] = static_cast<unsigned char>(0xE0 | (code >> 12));
            dst[out + 1] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
            dst[out + 2] = static_cast<unsigned char>(0x80 | (code & 0x3F));
            out += 3;
            ++done;
            continue;
        }
        unsigned taken = 1;
        if (code >= 0xD800 && code <= 0xDBFF && done + 1 < units) {
            uint32_t next = loadUnit(src + 2 * done + 2);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                code = ((code - 0xD800) << 10) + (next - 0xDC00) + 0x10000;
                taken = 2;
            }
        }
        unsigned count = code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
        if (dstMax - out < count) {
            status = NLS_CONVERSION_SOURCE_EXHAUSTED;
            break;
        }
        for (unsigned i = count - 1; i > 0; --i) {
            dst[out + i] = static_cast<unsigned char>(0x80 | (code & 0x3F));
            code >>= 6;
        }
        dst[out] = static_cast<unsigned char>(firstByteMark[count] | code);
        out += count;
        done += taken;
    }
    *written = out;
    *used = 2 * done;
    if (out < dstMax) {
        dst[out] = 0;
    } else if (status == kNlsOk) {
        status = kNlsPartial;
    }
    if (status == kNlsOk && 2 * done != srcLen) status = kNlsPartial;  // an odd last byte
    return status;
}
