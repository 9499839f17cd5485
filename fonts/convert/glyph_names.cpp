// Glyph names from the `post` table, completed from the Unicode `cmap` by the glyph list's
// convention, so that a font whose `post` table names no glyph (version 3.0) still reaches its
// glyphs by name.
#include "glyph_names.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "convert/character_map.h"
#include "convert/truetype_font.h"
#include "glyph_list.h"

namespace tessmer {
namespace {

constexpr std::string_view kNotdef = ".notdef";

bool isSurrogate(unsigned u) {
    return u >= 0xD800 && u <= 0xDFFF;
}

std::string glyphNumberName(unsigned g) {
    return "g" + std::to_string(g);
}

}  // namespace

std::string glyphListName(uint16_t u) {
    const GlyphListEntry* end = kGlyphList + kGlyphListSize;
    const GlyphListEntry* at = std::lower_bound(
        kGlyphList, end, u, [](const GlyphListEntry& e, uint16_t code) { return e.code < code; });
    if (at != end && at->code == u) return at->name;
    char name[8];
    std::snprintf(name, sizeof name, "uni%04X", static_cast<unsigned>(u));
    return name;
}

GlyphNames::GlyphNames(const TrueTypeFont& font)
    : post_(ByteSpan{font.GetTable(tagOf("post")), font.GetTableSize(tagOf("post"))}),
      glyphCount_(static_cast<unsigned>(font.glyphCount())) {
    unsigned named = post_.count();
    if (!post_.known() || named >= glyphCount_) return;
    for (unsigned g = 0; g < named; ++g) given_.insert(post_.name(g));
    unicode_.assign(glyphCount_, 0);
    // Only the Unicode subtable: without a translation table manager the others give nothing.
    std::unique_ptr<uint16_t[]> glyphs(getGlyphIndexArray(
        font.GetTable(tagOf("cmap")), font.GetTableSize(tagOf("cmap")), nullptr));
    if (!glyphs) return;
    // Rising values, so that a glyph keeps the lowest that reaches it. U+0000 and the surrogates
    // have no name in the convention.
    for (unsigned u = 1; u < 0x10000; ++u) {
        unsigned g = glyphs[u];
        if (g == 0 || g >= glyphCount_ || unicode_[g] != 0 || isSurrogate(u)) continue;
        unicode_[g] = static_cast<uint16_t>(u);
    }
}

std::string GlyphNames::name(unsigned g) const {
    if (g >= glyphCount_) return std::string(kNotdef);
    if (g < post_.count() || unicode_.empty()) return std::string(post_.name(g));
    if (g == 0) return std::string(kNotdef);
    std::string formed = unicode_[g] != 0 ? glyphListName(unicode_[g]) : glyphNumberName(g);
    if (given_.count(formed) != 0) return glyphNumberName(g);
    return formed;
}

}  // namespace tessmer
