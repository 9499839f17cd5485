// UTF-8 decoded into UCS-2 units eight bytes at a time, without a branch per character: mixed
// text (words of one script between ASCII blanks and signs) made a per-character decoder guess
// wrong at every change of length. Where the processor has SSSE3 (asked once), a step takes the
// whole characters among the next eight bytes through a table chosen by where they end.
#ifndef VQ_CONVERSION_UTF8_BLOCKS_H
#define VQ_CONVERSION_UTF8_BLOCKS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VQ_UTF8_BLOCKS 1

namespace utf8blocks {

// How the whole characters of eight bytes lie, for one pattern of character ends (bit i: byte i
// is the last of a character). Lanes are the 16-bit lanes of the result, one per character.
struct Step {
    std::uint8_t lastTwo[16];   // per lane: the last byte, then the one before it (len >= 2)
    std::uint8_t leadRest[16];  // per lane: the third from last (len 3), then the first byte
    std::uint16_t lengths[8];   // per lane: the character's bytes, 0 for no character
    std::uint8_t count;         // characters taken
    std::uint8_t consumed;      // bytes taken
    std::uint8_t padding[14];
};

constexpr std::uint8_t kZero = 0x80;  // a shuffle index that gives 0

struct StepTable {
    Step steps[256];
};

constexpr StepTable makeStepTable() {
    StepTable t{};
    for (unsigned ends = 0; ends < 256; ++ends) {
        Step& s = t.steps[ends];
        for (unsigned i = 0; i < 16; ++i) {
            s.lastTwo[i] = kZero;
            s.leadRest[i] = kZero;
        }
        unsigned start = 0;
        unsigned count = 0;
        for (unsigned i = 0; i < 8; ++i) {
            if ((ends & (1u << i)) == 0) continue;
            const unsigned length = i - start + 1;
            if (length > 3) break;  // a longer character is left to the careful steps
            s.lastTwo[2 * count] = static_cast<std::uint8_t>(i);
            if (length >= 2) s.lastTwo[2 * count + 1] = static_cast<std::uint8_t>(i - 1);
            if (length == 3) s.leadRest[2 * count] = static_cast<std::uint8_t>(i - 2);
            s.leadRest[2 * count + 1] = static_cast<std::uint8_t>(start);
            s.lengths[count] = static_cast<std::uint16_t>(length);
            ++count;
            start = i + 1;
        }
        s.count = static_cast<std::uint8_t>(count);
        s.consumed = static_cast<std::uint8_t>(start);
    }
    return t;
}

inline constexpr StepTable kSteps = makeStepTable();

inline bool haveSsse3() {
    static const bool kHave = __builtin_cpu_supports("ssse3");
    return kHave;
}

// The continuation bytes (10xxxxxx) among the 64 at s, one bit each.
__attribute__((target("ssse3"))) inline std::uint64_t continuationBits(const unsigned char* s) {
    const __m128i top = _mm_set1_epi8(static_cast<char>(0xC0));
    const __m128i cont = _mm_set1_epi8(static_cast<char>(0x80));
    std::uint64_t bits = 0;
    for (unsigned i = 0; i < 4; ++i) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * i));
        const unsigned m =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, top), cont)));
        bits |= static_cast<std::uint64_t>(m) << (16 * i);
    }
    return bits;
}

// Decodes the well-formed one-, two- and three-byte characters among the 64 bytes at s (end - s
// at least 64) into units at d in machine order (room for 2 bytes per source byte, and 16 bytes
// more), moving both. Stops before the first eight bytes that hold anything else: a longer
// character, a broken or overlong one, a continuation byte where a character should begin, and
// (unless `surrogates`) a surrogate; the caller's per-character steps take it from there. True
// when it went through the 64 bytes (to a character that may cross their end).
__attribute__((target("ssse3"))) inline bool decodeWindow(const unsigned char*& s,
                                                          unsigned char*& d, bool surrogates) {
    const __m128i low7 = _mm_set1_epi16(0x7F);
    const __m128i low6 = _mm_set1_epi16(0x3F);
    const __m128i one = _mm_set1_epi16(1);
    const __m128i two = _mm_set1_epi16(2);
    const __m128i zero = _mm_setzero_si128();
    const __m128i all = _mm_set1_epi16(-1);
    const std::uint64_t cont = continuationBits(s);
    unsigned pos = 0;
    // Each step reads the bits of its eight bytes and of the one after them.
    while (pos <= 55) {
        if ((cont >> pos) & 1) break;  // no character begins here
        const unsigned ends = static_cast<unsigned>(~(cont >> (pos + 1))) & 0xFF;
        const Step& step = kSteps.steps[ends];
        const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + pos));
        const __m128i p =
            _mm_shuffle_epi8(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(step.lastTwo)));
        const __m128i q =
            _mm_shuffle_epi8(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(step.leadRest)));
        const __m128i units =
            _mm_or_si128(_mm_or_si128(_mm_and_si128(p, low7),
                                      _mm_slli_epi16(_mm_and_si128(_mm_srli_epi16(p, 8), low6), 6)),
                         _mm_slli_epi16(q, 12));
        // Each lead as its length asks (0xxxxxxx, 110xxxxx, 1110xxxx: mask and value made from
        // the length), and each value at least the smallest of its length.
        const __m128i lengths = _mm_loadu_si128(reinterpret_cast<const __m128i*>(step.lengths));
        const __m128i used = _mm_cmpgt_epi16(lengths, zero);
        const __m128i atLeast2 = _mm_cmpgt_epi16(lengths, one);
        const __m128i is3 = _mm_cmpgt_epi16(lengths, two);
        const __m128i leads = _mm_srli_epi16(q, 8);
        const __m128i leadMask =
            _mm_or_si128(_mm_or_si128(_mm_and_si128(used, _mm_set1_epi16(0x80)),
                                      _mm_and_si128(atLeast2, _mm_set1_epi16(0x60))),
                         _mm_and_si128(is3, _mm_set1_epi16(0x10)));
        const __m128i leadValue = _mm_or_si128(_mm_and_si128(atLeast2, _mm_set1_epi16(0xC0)),
                                               _mm_and_si128(is3, _mm_set1_epi16(0x20)));
        const __m128i minimum =
            _mm_or_si128(_mm_andnot_si128(is3, _mm_and_si128(atLeast2, _mm_set1_epi16(0x80))),
                         _mm_and_si128(is3, _mm_set1_epi16(0x800)));
        __m128i bad =
            _mm_xor_si128(_mm_cmpeq_epi16(_mm_and_si128(leads, leadMask), leadValue), all);
        bad = _mm_or_si128(
            bad, _mm_xor_si128(_mm_cmpeq_epi16(_mm_subs_epu16(minimum, units), zero), all));
        if (!surrogates) {
            const __m128i high = _mm_and_si128(
                units, _mm_and_si128(_mm_set1_epi16(static_cast<short>(0xF800)), used));
            bad = _mm_or_si128(bad,
                               _mm_cmpeq_epi16(high, _mm_set1_epi16(static_cast<short>(0xD800))));
        }
        if (step.count == 0 || _mm_movemask_epi8(bad) != 0) break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), units);
        d += 2 * step.count;
        pos += step.consumed;
    }
    s += pos;
    return pos > 55;
}

// The same window after window while at least 64 bytes remain.
inline void decodeBlocks(const unsigned char*& s, const unsigned char* end, unsigned char*& d,
                         bool surrogates) {
    while (end - s >= 64) {
        if (!decodeWindow(s, d, surrogates)) return;
    }
}

}  // namespace utf8blocks

#endif
#endif
