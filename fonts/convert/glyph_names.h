// The PostScript name of each glyph of a font, as the Type 42 writer's Encoding and CharStrings
// give them: the `post` table's name where the table gives one; otherwise the name the glyph
// list's convention forms from the lowest Unicode value the font's Unicode `cmap` gives the glyph,
// and "g" with the glyph number for a glyph that no value reaches. Glyph 0 is ".notdef".
#ifndef TESSMER_CONVERT_GLYPH_NAMES_H
#define TESSMER_CONVERT_GLYPH_NAMES_H

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "post_names.h"

namespace tessmer {

class TrueTypeFont;

class GlyphNames {
  public:
    // The font's `post` table must be present (the caller checks).
    explicit GlyphNames(const TrueTypeFont& font);

    // Whether the `post` version is one the reader knows.
    bool known() const { return post_.known(); }
    // Glyph g's name; ".notdef" for a glyph the font does not have.
    std::string name(unsigned g) const;

  private:
    PostNames post_;
    unsigned glyphCount_;
    // The lowest Unicode value that reaches each glyph, 0 for none; empty when the `post` table
    // names every glyph.
    std::vector<uint16_t> unicode_;
    // The names the `post` table gives, which a formed name must not repeat.
    std::unordered_set<std::string_view> given_;
};

}  // namespace tessmer

#endif
