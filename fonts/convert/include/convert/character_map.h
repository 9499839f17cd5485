// The glyph index array of a TrueType font: the glyph of every 16-bit Unicode value, from the
// font's Unicode `cmap` subtable or from an East Asian subtable re-indexed through a translation
// table. Every read stays inside the `cmap` table: a position outside it gives glyph 0.
#ifndef TESSMER_CONVERT_CHARACTER_MAP_H
#define TESSMER_CONVERT_CHARACTER_MAP_H

#include <cstdint>

namespace tessmer {

class XlatManager;

// Platform 3 encoding numbers of `cmap` subtables (3 is PRC and 4 Big5 here, the other way round
// from the translation tables' numbering).
enum : int {
    kCmapUnicode = 1,
    kCmapShiftJIS = 2,
    kCmapPRC = 3,
    kCmapBig5 = 4,
    kCmapWansung = 5,
    kCmapJohab = 6,
};

// The translation table source for a `cmap` encoding number.
int cmapTableSource(int cmapEncoding);

// A new array of 65,536 glyph numbers (delete[]), or null when the font has no usable subtable or
// the table it needs is missing. cmap and size are the whole `cmap` table.
uint16_t* getGlyphIndexArray(const unsigned char* cmap, unsigned size, XlatManager* xman);

// The glyph of code in a subtable with size bytes from its start to the end of the `cmap` table.
unsigned short getGlyph(const unsigned char* subtable, unsigned size, unsigned short code);
unsigned short getGlyph0_(const unsigned char* subtable, unsigned size, unsigned short code);
unsigned short getGlyph2_(const unsigned char* subtable, unsigned size, unsigned short code);
unsigned short getGlyph4_(const unsigned char* subtable, unsigned size, unsigned short code);
unsigned short getGlyph6_(const unsigned char* subtable, unsigned size, unsigned short code);

// The index of the first of count big-endian values that is >= code, or 0xFFFF.
unsigned short GEbinsearch(const unsigned char* values, unsigned short count, unsigned short code);

// getGlyph of every code, as a new array (delete[]).
uint16_t* Unroll(const unsigned char* subtable, unsigned size);
// The glyphs indexed by the translation of each code through the table (source -> 1), as a new
// array (delete[]); null without the table.
uint16_t* UnrollAndConvert(XlatManager* xman, const unsigned char* subtable, unsigned size,
                           int source);

}  // namespace tessmer

#endif
