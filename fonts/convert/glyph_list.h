// The glyph names of the glyph list for new fonts by Unicode value (glyph_list.cpp, generated),
// and the name the list's convention forms for any value: the list's own, else "uniXXXX".
#ifndef TESSMER_CONVERT_GLYPH_LIST_H
#define TESSMER_CONVERT_GLYPH_LIST_H

#include <cstdint>
#include <string>

namespace tessmer {

struct GlyphListEntry {
    uint16_t code;
    const char* name;
};

// Sorted by code; each code and each name once.
extern const GlyphListEntry kGlyphList[];
extern const unsigned kGlyphListSize;

// The list's name for u, or "uni" and u as four uppercase hexadecimal digits.
std::string glyphListName(uint16_t u);

}  // namespace tessmer

#endif
