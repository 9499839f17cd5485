// `cmap` subtable choice and the lookups of formats 0, 2, 4 and 6.
#include "convert/character_map.h"

#include <new>

#include "be_bytes.h"
#include "convert/xlat.h"

namespace tessmer {

// Turns a font's cmap table into an array of 65536 glyph indexes addressed by Unicode value.
// getGlyphIndexArray picks one platform 3 subtable, preferring Unicode; Unroll looks up each code
// in it, while UnrollAndConvert also passes codes of other encodings through a translation table.
// Lookups go through getGlyph, which dispatches on the format word, and a code that is unmapped or
// whose data lies outside the subtable gives glyph 0.
int cmapTableSource(int cmapEncoding) {
    // The translation tables number PRC 4 and Big5 3; a (3,3) PRC subtable read through the Big5
    // table would give every character another glyph.
    if (cmapEncoding == kCmapPRC) return kEncPRC;
    if (cmapEncoding == kCmapBig5) return kEncBig5;
    return cmapEncoding;
}

unsigned short GEbinsearch(const unsigned char* values, unsigned short count, unsigned short code) {
    // The caller must have checked that 2 * count bytes are readable, because the reads below are
    // unchecked.
    if (count == 0 || count == 0xFFFF) return 0xFFFF;
    ByteSpan v{values, 2 * size_t{count}};
    long lo = 0;
    // hi falls to -1 when the first value already qualifies, so the bounds have to be signed.
    long hi = count - 1;
    unsigned short best = 0xFFFF;
    while (lo <= hi) {
        long mid = (lo + hi) / 2;
        if (v.u16(2 * static_cast<size_t>(mid)) >= code) {
            // This value qualifies, but an earlier one may too, so the search goes on to the left.
            // For values 0x20, 0x7E, 0xFFFF and code 0x50 the result is index 1.
            best = static_cast<unsigned short>(mid);
            hi = mid - 1;
        } else {
            lo = mid + 1;
        }
    }
    return best;
}

unsigned short getGlyph0_(const unsigned char* subtable, unsigned size, unsigned short code) {
    ByteSpan t{subtable, size};
    // One glyph byte per code follows a 6-byte header, so codes above 255 have no entry.
    if (code > 255 || !t.has(6 + size_t{code}, 1)) return 0;
    return subtable[6 + code];
}

unsigned short getGlyph2_(const unsigned char* subtable, unsigned size, unsigned short code) {
    ByteSpan t{subtable, size};
    uint16_t key = 0;
    if (!t.u16(6 + 2 * size_t{static_cast<unsigned>(code >> 8)}, key)) return 0;
    // The 256 two-byte keys end at 6 + 512 = 518, where the 8-byte subheaders begin. A key is a
    // byte offset into them, so key / 8 is the subheader's index.
    size_t header = 518 + 8 * size_t{static_cast<unsigned>(key / 8)};
    if (!t.has(header, 8)) return 0;
    unsigned low = code & 0xFF;
    unsigned first = t.u16(header);
    unsigned entries = t.u16(header + 2);
    if (low < first || low >= first + entries) return 0;
    // The range offset counts from its own position at header + 6. With header 526, offset 10,
    // first 0x40 and low 0x42 the entry is at 532 + 10 + 4 = 546.
    size_t at = header + 6 + t.u16(header + 6) + 2 * size_t{low - first};
    uint16_t glyph = 0;
    if (!t.u16(at, glyph) || glyph == 0) return 0;
    // The delta wraps modulo 65536, and a stored 0 has already returned so that it stays the
    // missing glyph.
    return static_cast<unsigned short>(glyph + t.u16(header + 4));
}

unsigned short getGlyph4_(const unsigned char* subtable, unsigned size, unsigned short code) {
    ByteSpan t{subtable, size};
    uint16_t x2 = 0;
    if (!t.u16(6, x2)) return 0;
    size_t segs = x2 / 2;
    // End codes, a reserved word, start codes, deltas and range offsets.
    if (!t.has(14, 8 * segs + 2)) return 0;
    // With 2 segments the end codes start at 14, start codes at 20, deltas at 24 and range offsets
    // at 28, and the check above covers everything up to 32.
    size_t starts = 16 + 2 * segs;
    size_t deltas = starts + 2 * segs;
    size_t ranges = deltas + 2 * segs;
    unsigned short seg = GEbinsearch(subtable + 14, static_cast<unsigned short>(segs), code);
    if (seg == 0xFFFF) return 0;
    unsigned start = t.u16(starts + 2 * size_t{seg});
    // The search looked at end codes alone, so a code in the gap before the segment is rejected
    // here.
    if (start > code) return 0;
    unsigned delta = t.u16(deltas + 2 * size_t{seg});
    size_t rangeAt = ranges + 2 * size_t{seg};
    unsigned range = t.u16(rangeAt);
    // Without a range offset the glyph is code plus delta modulo 65536: 0x41 + 0xFFE0 gives 0x21.
    if (range == 0) return static_cast<unsigned short>(code + delta);
    uint16_t glyph = 0;
    // The offset counts from its own word and can lead past the four arrays, so this read needs
    // its own check.
    if (!t.u16(rangeAt + range + 2 * size_t{code - start}, glyph) || glyph == 0) return 0;
    return static_cast<unsigned short>(glyph + delta);
}

unsigned short getGlyph6_(const unsigned char* subtable, unsigned size, unsigned short code) {
    ByteSpan t{subtable, size};
    if (!t.has(6, 4)) return 0;
    unsigned first = t.u16(6);
    unsigned entries = t.u16(8);
    if (code < first || code >= first + entries) return 0;
    uint16_t glyph = 0;
    // A failed read leaves glyph at 0, which is the right answer for a truncated array.
    t.u16(10 + 2 * size_t{code - first}, glyph);
    return glyph;
}

unsigned short getGlyph(const unsigned char* subtable, unsigned size, unsigned short code) {
    ByteSpan t{subtable, size};
    uint16_t format = 0;
    if (!t.u16(0, format)) return 0;
    switch (format) {
        case 0:
            return getGlyph0_(subtable, size, code);
        case 2:
            return getGlyph2_(subtable, size, code);
        case 4:
            return getGlyph4_(subtable, size, code);
        case 6:
            return getGlyph6_(subtable, size, code);
        default:
            return 0;
    }
}

uint16_t* Unroll(const unsigned char* subtable, unsigned size) {
    // The caller owns the array and must free it with delete[]; null means the allocation failed.
    auto* glyphs = new (std::nothrow) uint16_t[65536];
    if (glyphs == nullptr) return nullptr;
    for (unsigned c = 0; c < 65536; ++c)
        glyphs[c] = getGlyph(subtable, size, static_cast<unsigned short>(c));
    return glyphs;
}

uint16_t* UnrollAndConvert(XlatManager* xman, const unsigned char* subtable, unsigned size,
                           int source) {
    if (xman == nullptr) return nullptr;
    const unsigned char* table = xman->loadTable(source, kEncUnicode);
    if (table == nullptr) return nullptr;
    // The array is zeroed because Unicode values that no code translates to are never written.
    auto* glyphs = new (std::nothrow) uint16_t[65536]();
    if (glyphs != nullptr) {
        for (unsigned c = 0; c < 65536; ++c) {
            unsigned u = xlat(table, c);
            // Values beyond the array cannot be indexed; a well-formed table has none.
            if (u != kXlatNone && u < 65536)
                glyphs[u] = getGlyph(subtable, size, static_cast<unsigned short>(c));
        }
    }
    // The table is released even when the array could not be allocated.
    XlatManager::releaseTable(table);
    return glyphs;
}

uint16_t* getGlyphIndexArray(const unsigned char* cmap, unsigned size, XlatManager* xman) {
    if (cmap == nullptr) return nullptr;
    ByteSpan t{cmap, size};
    uint16_t records = 0;
    if (!t.u16(2, records)) return nullptr;
    // Indexed by encoding number, with 0 meaning absent. If an encoding occurs twice, the later
    // record wins.
    uint32_t offsets[7] = {};
    for (size_t i = 0; i < records; ++i) {
        size_t at = 4 + 8 * i;
        // A record count larger than the table keeps the records that fit.
        if (!t.has(at, 8)) break;
        unsigned platform = t.u16(at);
        unsigned encoding = t.u16(at + 2);
        if (platform == 3 && encoding >= 1 && encoding <= 6) offsets[encoding] = t.u32(at + 4);
    }
    // A subtable placed outside the table is still the one chosen; its lookups then give 0.
    auto sub = [&](int e) { return t.from(offsets[e]); };
    if (offsets[kCmapUnicode] != 0) {
        ByteSpan s = sub(kCmapUnicode);
        return Unroll(s.data, static_cast<unsigned>(s.size));
    }
    for (int e = kCmapShiftJIS; e <= kCmapJohab; ++e) {
        if (offsets[e] == 0) continue;
        ByteSpan s = sub(e);
        // The first encoding present decides the result: if its translation table cannot be
        // loaded, null is returned and no later encoding is tried.
        return UnrollAndConvert(xman, s.data, static_cast<unsigned>(s.size), cmapTableSource(e));
    }
    return nullptr;
}

}  // namespace tessmer
