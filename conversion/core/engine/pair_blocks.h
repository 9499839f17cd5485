// Text of a double-byte set (single bytes, and pairs of a lead byte and any byte after it) into
// UTF-8 sixty-four bytes at a time where the processor compresses bytes: a per-character walk
// guessed wrong at every change between single bytes and pairs. Where the pairs lie follows from
// the lead bytes alone, and their UTF-8 is gathered from the set's packed map.
#ifndef VQ_CONVERSION_PAIR_BLOCKS_H
#define VQ_CONVERSION_PAIR_BLOCKS_H

#include <cstdint>

#include "utf8_blocks.h"
#include "utf8_one_pass.h"

namespace pairblocks {

// What a block needs of a set whose bytes below 0x80 are characters of their own: which high bytes
// begin a pair, before which a block stops (those the walk leaves to the careful steps), and the
// block of the packed map of each lead (0 for the other bytes, whose block 0 holds the single
// bytes; a set whose blocks do not fit in a byte takes no blocks).
struct PairSet {
    std::uint8_t leads[128];  // byte 0x80 + i begins a pair: 0xFF, else 0
    std::uint8_t stops[128];  // a block stops before byte 0x80 + i where it begins a character
    std::uint8_t rows[128];   // the block of the packed map of lead 0x80 + i
    const std::uint32_t* packed;
};

}  // namespace pairblocks

#ifdef VQ_UTF8_BLOCKS

namespace pairblocks {

// One bit for each byte of v at or above 0x80 whose entry in `table` (128 bytes, one for each)
// has its top bit set.
VQ_UTF8_WIDE_TARGET inline std::uint64_t highBytes(const std::uint8_t* table, __m512i v) {
    return _mm512_movepi8_mask(
        _mm512_permutex2var_epi8(_mm512_loadu_si512(table), v, _mm512_loadu_si512(table + 64)));
}

// Converts the characters that begin among the 64 bytes at s (65 readable) into packed UTF-8
// at d (room for 3 bytes per source byte), moving both, up to the first that begins with a stop
// byte or whose entry is 0 (which the caller's careful steps take) and but for a lead that is the
// last of the 64 bytes. Nothing moves when the first character is such a one. True when the block
// went through its bytes.
VQ_UTF8_WIDE_TARGET inline bool convertBlock(const unsigned char*& s, unsigned char*& d,
                                             const PairSet& set) {
    const __m512i v = _mm512_loadu_si512(s);
    const __m512i next = _mm512_loadu_si512(s + 1);
    const std::uint64_t high = _mm512_movepi8_mask(v);
    const std::uint64_t leadBytes = highBytes(set.leads, v) & high;
    const std::uint64_t stopBytes = highBytes(set.stops, v) & high;
    // A lead takes the byte after it whatever that is, so every run of lead bytes begins a
    // character (the byte before it was a character of its own or a trail), and the pairs in it
    // begin at its first byte and every second one after it: adding the run's first bit clears
    // the runs that begin at an even place.
    const std::uint64_t even = 0x5555555555555555ull;
    const std::uint64_t runStarts = leadBytes & ~(leadBytes << 1);
    const std::uint64_t evenRuns = leadBytes & ~(leadBytes + (runStarts & even));
    const std::uint64_t leads = (evenRuns & even) | (leadBytes & ~evenRuns & ~even);
    const std::uint64_t starts = ~(leads << 1);
    // A lead last in the block has its trail in the next one.
    const std::uint64_t stops = stopBytes & starts;
    const std::uint64_t last = std::uint64_t{1} << 63;
    const unsigned taken = stops != 0            ? static_cast<unsigned>(__builtin_ctzll(stops))
                           : (leads & last) != 0 ? 63
                                                 : 64;
    if (taken == 0) return false;
    const std::uint64_t in = taken == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << taken) - 1;
    const std::uint64_t taking = starts & in;
    // Each character's block in the packed map and its index there (the byte itself for a
    // single byte).
    const __m512i rows = _mm512_maskz_permutex2var_epi8(leads, _mm512_loadu_si512(set.rows), v,
                                                        _mm512_loadu_si512(set.rows + 64));
    const __m512i blocks = _mm512_maskz_compress_epi8(taking, rows);
    const __m512i indexes =
        _mm512_maskz_compress_epi8(taking, _mm512_mask_mov_epi8(v, leads, next));
    const unsigned count = static_cast<unsigned>(__builtin_popcountll(taking));
    unsigned done = 0;
    for (unsigned group = 0; done < count; ++group) {
        const unsigned n = count - done < 16 ? count - done : 16;
        const __m512i index = _mm512_or_si512(
            _mm512_maskz_slli_epi32(0xFFFF, utf8blocks::widenPart<4>(blocks, group), 8),
            utf8blocks::widenPart<4>(indexes, group));
        const __m512i entries =
            _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), 0xFFFF, index, set.packed, 4);
        const unsigned zeros =
            _mm512_cmpeq_epi32_mask(entries, _mm512_setzero_si512()) & ((1u << n) - 1);
        const unsigned good = zeros == 0 ? n : static_cast<unsigned>(__builtin_ctz(zeros));
        // The bytes of each entry below its count (the top byte), of the first `good` entries.
        const __m512i counts = _mm512_mullo_epi32(_mm512_maskz_srli_epi32(0xFFFF, entries, 24),
                                                  _mm512_set1_epi32(0x01010101));
        const std::uint64_t keep =
            _mm512_cmplt_epu8_mask(_mm512_set1_epi32(0x03020100), counts) &
            (good == 16 ? ~std::uint64_t{0} : (std::uint64_t{1} << (4 * good)) - 1);
        const unsigned bytes = static_cast<unsigned>(__builtin_popcountll(keep));
        _mm512_mask_storeu_epi8(d, bytes == 64 ? ~__mmask64{0} : (__mmask64{1} << bytes) - 1,
                                _mm512_maskz_compress_epi8(keep, entries));
        d += bytes;
        done += good;
        if (good < n) break;
    }
    if (done == count) {
        s += taken;
        return stops == 0;
    }
    // A character the map leaves out: s goes to it.
    alignas(64) unsigned char isLead[64];
    _mm512_store_si512(isLead, _mm512_maskz_compress_epi8(taking, _mm512_movm_epi8(leads)));
    for (unsigned j = 0; j < done; ++j) s += 1 + (isLead[j] & 1);
    return false;
}

}  // namespace pairblocks

#endif

namespace pairblocks {

// Whether blocks can be used here.
inline bool haveBlocks() {
#ifdef VQ_UTF8_BLOCKS
    return utf8blocks::haveWideBlocks();
#else
    return false;
#endif
}

// Blocks while they go through; after one that stops, a stretch for the per-character walk that
// grows while blocks keep stopping (in sets whose trails are often ASCII they seldom go far).
class BlockPacer {
  public:
    // Converts a block at s (before end) when `set` is given and room for it is left. Gives s when
    // the block went through, else where the walk that follows should stop.
    const unsigned char* step(const unsigned char*& s, const unsigned char* end, unsigned char*& d,
                              const PairSet* set) {
#ifdef VQ_UTF8_BLOCKS
        if (set == nullptr || end - s < 65) return end;
        if (convertBlock(s, d, *set)) {
            misses_ = 0;
            return s;
        }
        if (misses_ < kMaxMisses) ++misses_;
        return end - s > 64 * misses_ ? s + 64 * misses_ : end;
#else
        (void)s;
        (void)d;
        (void)set;
        return end;
#endif
    }

  private:
    static const unsigned kMaxMisses = 8;
    unsigned misses_ = 0;
};

}  // namespace pairblocks

#endif
