// UTF-8 decoded into UCS-2 units eight bytes at a time, without a branch per character: mixed
// text (words of one script between ASCII blanks and signs) made a per-character decoder guess
// wrong at every change of length. Where the processor has SSSE3 (asked once), a step takes the
// whole characters among the next eight bytes through a table chosen by where they end; where it
// also compresses bytes in vectors (AVX-512 VBMI2), a block takes 64 bytes at once.
#ifndef VQ_CONVERSION_UTF8_BLOCKS_H
#define VQ_CONVERSION_UTF8_BLOCKS_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VQ_UTF8_BLOCKS 1

namespace utf8blocks {

// How the whole characters of eight bytes lie, for one pattern of character ends (bit i: byte i
// is the last of a character). Lanes are the 16-bit lanes of the result, one per character; the
// checks of each lane are made from its length here, once, rather than at every step.
struct alignas(32) Step {
    std::uint8_t lastTwo[16];    // per lane: the last byte, then the one before it (len >= 2)
    std::uint8_t leadRest[16];   // per lane: the third from last (len 3), then the first byte
    std::uint16_t leadMask[8];   // per lane: the bits of the first byte that its length fixes
    std::uint16_t leadValue[8];  // and their value (0xxxxxxx, 110xxxxx, 1110xxxx)
    std::uint16_t minimum[8];    // per lane: the smallest unit of that length (not overlong)
    std::uint8_t count;          // characters taken
    std::uint8_t consumed;       // bytes taken
};

constexpr std::uint8_t kZero = 0x80;  // a shuffle index that gives 0

struct StepTable {
    Step steps[256];
};

constexpr void setLane(Step& s, unsigned lane, unsigned start, unsigned last) {
    const unsigned length = last - start + 1;
    s.lastTwo[2 * lane] = static_cast<std::uint8_t>(last);
    if (length >= 2) s.lastTwo[2 * lane + 1] = static_cast<std::uint8_t>(last - 1);
    if (length == 3) s.leadRest[2 * lane] = static_cast<std::uint8_t>(last - 2);
    s.leadRest[2 * lane + 1] = static_cast<std::uint8_t>(start);
    constexpr std::uint16_t kMasks[] = {0x80, 0xE0, 0xF0};
    constexpr std::uint16_t kValues[] = {0x00, 0xC0, 0xE0};
    constexpr std::uint16_t kMinimums[] = {0, 0x80, 0x800};
    s.leadMask[lane] = kMasks[length - 1];
    s.leadValue[lane] = kValues[length - 1];
    s.minimum[lane] = kMinimums[length - 1];
}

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
            if (i - start + 1 > 3) break;  // a longer character is left to the careful steps
            setLane(s, count, start, i);
            ++count;
            start = i + 1;
        }
        s.count = static_cast<std::uint8_t>(count);
        s.consumed = static_cast<std::uint8_t>(start);
    }
    return t;
}

inline constexpr StepTable kSteps = makeStepTable();

// The vector paths a process may take: all its processor has, or fewer when VQ_NLS_VECTORS says
// "ssse3" (no 64-byte blocks) or "none" (a character at a time), so that every path can be tried
// on one machine. Read once.
enum class Vectors { kNone, kSsse3, kAll };

inline Vectors vectorLimit() {
    static const Vectors kLimit = [] {
        const char* v = std::getenv("VQ_NLS_VECTORS");
        if (v != nullptr && std::strcmp(v, "none") == 0) return Vectors::kNone;
        if (v != nullptr && std::strcmp(v, "ssse3") == 0) return Vectors::kSsse3;
        return Vectors::kAll;
    }();
    return kLimit;
}

inline bool haveSsse3() {
    static const bool kHave = vectorLimit() != Vectors::kNone && __builtin_cpu_supports("ssse3");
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
    const __m128i zero = _mm_setzero_si128();
    const __m128i high5 = _mm_set1_epi16(static_cast<short>(0xF800));
    // Without surrogates allowed, a unit whose top five bits are those of a surrogate is refused;
    // with them, the comparison can never hold.
    const __m128i surrogate = _mm_set1_epi16(static_cast<short>(surrogates ? 0x0001 : 0xD800));
    const std::uint64_t cont = continuationBits(s);
    unsigned pos = 0;
    // Each step reads the bits of its eight bytes and of the one after them.
    while (pos <= 55) {
        if ((cont >> pos) & 1) break;  // no character begins here
        const unsigned ends = static_cast<unsigned>(~(cont >> (pos + 1))) & 0xFF;
        const Step& step = kSteps.steps[ends];
        const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + pos));
        const __m128i p =
            _mm_shuffle_epi8(v, _mm_load_si128(reinterpret_cast<const __m128i*>(step.lastTwo)));
        const __m128i q =
            _mm_shuffle_epi8(v, _mm_load_si128(reinterpret_cast<const __m128i*>(step.leadRest)));
        const __m128i units =
            _mm_or_si128(_mm_or_si128(_mm_and_si128(p, low7),
                                      _mm_slli_epi16(_mm_and_si128(_mm_srli_epi16(p, 8), low6), 6)),
                         _mm_slli_epi16(q, 12));
        // Each lead as its length asks, each value at least the smallest of its length (lanes
        // without a character pass both), and no surrogate unless allowed.
        const __m128i leads = _mm_srli_epi16(q, 8);
        const __m128i leadOk = _mm_cmpeq_epi16(
            _mm_and_si128(leads, _mm_load_si128(reinterpret_cast<const __m128i*>(step.leadMask))),
            _mm_load_si128(reinterpret_cast<const __m128i*>(step.leadValue)));
        const __m128i shortOf =
            _mm_subs_epu16(_mm_load_si128(reinterpret_cast<const __m128i*>(step.minimum)), units);
        const __m128i ok = _mm_andnot_si128(_mm_cmpeq_epi16(_mm_and_si128(units, high5), surrogate),
                                            _mm_and_si128(leadOk, _mm_cmpeq_epi16(shortOf, zero)));
        if (step.count == 0 || _mm_movemask_epi8(ok) != 0xFFFF) break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), units);
        d += 2 * step.count;
        pos += step.consumed;
    }
    s += pos;
    return pos > 55;
}

inline bool haveWideBlocks() {
    static const bool kHave = vectorLimit() == Vectors::kAll && __builtin_cpu_supports("avx512f") &&
                              __builtin_cpu_supports("avx512bw") &&
                              __builtin_cpu_supports("avx512vbmi") &&
                              __builtin_cpu_supports("avx512vbmi2");
    return kHave;
}

#define VQ_UTF8_WIDE_TARGET \
    __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,popcnt,lzcnt")))

// Part `part` of the bytes of v, 64 / Width of them, each widened to a lane of Width bytes (one
// permutation that zeroes the bytes above each).
template <unsigned Width>
VQ_UTF8_WIDE_TARGET inline __m512i widenPart(__m512i v, unsigned part) {
    alignas(64) static constexpr struct Order {
        std::uint8_t at[Width][64];
        constexpr Order() : at() {
            for (unsigned q = 0; q < Width; ++q)
                for (unsigned i = 0; i < 64; ++i)
                    at[q][i] = static_cast<std::uint8_t>(64 / Width * q + i / Width);
        }
    } kOrder;
    const std::uint64_t lows = Width == 2 ? 0x5555555555555555ull : 0x1111111111111111ull;
    return _mm512_maskz_permutexvar_epi8(lows, _mm512_load_si512(kOrder.at[part]), v);
}

// Writes the units of the characters [32 x half, 32 x half + count) of those whose first, second
// and third bytes (after the first, the bytes that follow it whatever they are) are given, at d in
// machine order.
VQ_UTF8_WIDE_TARGET inline void putWideUnits(unsigned char* d, __m512i first, __m512i second,
                                             __m512i third, unsigned half, unsigned count) {
    const __m512i lead = widenPart<2>(first, half);
    const __m512i low6 = _mm512_set1_epi16(0x3F);
    const __m512i next = _mm512_and_si512(widenPart<2>(second, half), low6);
    const __m512i last = _mm512_and_si512(widenPart<2>(third, half), low6);
    const __m512i two = _mm512_or_si512(
        _mm512_slli_epi16(_mm512_and_si512(lead, _mm512_set1_epi16(0x1F)), 6), next);
    // The shift by 12 leaves the lead's low four bits, all that a three-byte lead gives.
    const __m512i three = _mm512_or_si512(
        _mm512_or_si512(_mm512_slli_epi16(lead, 12), _mm512_slli_epi16(next, 6)), last);
    __m512i units =
        _mm512_mask_mov_epi16(two, _mm512_cmpge_epu16_mask(lead, _mm512_set1_epi16(0xE0)), three);
    units =
        _mm512_mask_mov_epi16(units, _mm512_cmplt_epu16_mask(lead, _mm512_set1_epi16(0x80)), lead);
    const __mmask32 lanes = count >= 32 ? ~__mmask32{0} : (__mmask32{1} << count) - 1;
    _mm512_mask_storeu_epi16(d, lanes, units);
}

// Decodes at once the characters that begin among the 64 bytes at s before the last one that
// begins in s[1, 65) (end - s at least 66), when all of them are well-formed one-, two- and
// three-byte characters (and, unless `surrogates`, no surrogate); writes their units at d in
// machine order (exactly 2 bytes each) and moves both. False, with nothing moved or written, for
// anything else, which decodeWindow and the careful steps take.
VQ_UTF8_WIDE_TARGET inline bool decodeBlock(const unsigned char*& s, unsigned char*& d,
                                            bool surrogates) {
    const __m512i v = _mm512_loadu_si512(s);
    const __m512i v1 = _mm512_loadu_si512(s + 1);
    const __m512i v2 = _mm512_loadu_si512(s + 2);
    const __m512i top = _mm512_set1_epi8(static_cast<char>(0xC0));
    const __m512i tail = _mm512_set1_epi8(static_cast<char>(0x80));
    const std::uint64_t cont = _mm512_cmpeq_epi8_mask(_mm512_and_si512(v, top), tail);
    // Bit j: s[j + 1] begins a character.
    const std::uint64_t startsAfter = ~_mm512_cmpeq_epi8_mask(_mm512_and_si512(v1, top), tail);
    if (startsAfter == 0) return false;
    const unsigned taken = 64 - static_cast<unsigned>(__builtin_clzll(startsAfter));
    const std::uint64_t in = taken == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << taken) - 1;
    const std::uint64_t starts = ~cont & in;
    const std::uint64_t ascii = _mm512_cmplt_epu8_mask(v, tail) & in;
    const std::uint64_t two = _mm512_cmpge_epu8_mask(v, _mm512_set1_epi8(static_cast<char>(0xC2))) &
                              _mm512_cmplt_epu8_mask(v, _mm512_set1_epi8(static_cast<char>(0xE0))) &
                              in;
    const std::uint64_t three =
        _mm512_cmpeq_epi8_mask(_mm512_and_si512(v, _mm512_set1_epi8(static_cast<char>(0xF0))),
                               _mm512_set1_epi8(static_cast<char>(0xE0))) &
        in;
    const std::uint64_t multi = two | three;
    // Every start a valid lead, exactly its continuation bytes after it and none reaching past the
    // taken bytes (the two shifts would lose those at the top).
    if ((ascii | multi) != starts || ((multi << 1) | (three << 2)) != (cont & in) ||
        (three >> 62) != 0 || (multi >> 63) != 0)
        return false;
    // Overlong three-byte forms (E0 before A0) and, unless allowed, surrogates (ED from A0).
    const std::uint64_t lowNext =
        _mm512_cmplt_epu8_mask(v1, _mm512_set1_epi8(static_cast<char>(0xA0)));
    if ((_mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(static_cast<char>(0xE0))) & in & lowNext) != 0)
        return false;
    if (!surrogates &&
        (_mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(static_cast<char>(0xED))) & in & ~lowNext) != 0)
        return false;
    const __m512i first = _mm512_maskz_compress_epi8(starts, v);
    const __m512i second = _mm512_maskz_compress_epi8(starts, v1);
    const __m512i third = _mm512_maskz_compress_epi8(starts, v2);
    const unsigned count = static_cast<unsigned>(__builtin_popcountll(starts));
    putWideUnits(d, first, second, third, 0, count);
    if (count > 32) putWideUnits(d + 64, first, second, third, 1, count - 32);
    s += taken;
    d += 2 * count;
    return true;
}

// One block of characters at s (before end) decoded into units at d (room for 2 bytes per source
// byte, and 16 bytes more), moving both: 64 bytes at once where the processor can, else a window
// of decodeWindow. Nothing moves when the next character is one the careful steps must take.
inline void decodeStep(const unsigned char*& s, const unsigned char* end, unsigned char*& d,
                       bool surrogates) {
    if (end - s >= 66 && haveWideBlocks() && decodeBlock(s, d, surrogates)) return;
    if (end - s >= 64) decodeWindow(s, d, surrogates);
}

// The same block after block while at least 64 bytes remain.
inline void decodeBlocks(const unsigned char*& s, const unsigned char* end, unsigned char*& d,
                         bool surrogates) {
    while (end - s >= 64) {
        if (end - s >= 66 && haveWideBlocks() && decodeBlock(s, d, surrogates)) continue;
        if (!decodeWindow(s, d, surrogates)) return;
    }
}

}  // namespace utf8blocks

#endif
#endif
