// The glyph names of a `post` table by glyph number, for the glyph table and the CharStrings
// writer. Indexes and Pascal strings that lie outside the table give ".notdef".
#ifndef TESSMER_CONVERT_POST_NAMES_H
#define TESSMER_CONVERT_POST_NAMES_H

#include <cstdint>
#include <string_view>
#include <vector>

#include "be_bytes.h"

namespace tessmer {

extern const char* const AppleGlyphs[258];

class PostNames {
  public:
    static constexpr uint32_t kVersion1 = 0x00010000u;
    static constexpr uint32_t kVersion2 = 0x00020000u;
    static constexpr uint32_t kVersion25 = 0x00025000u;
    static constexpr uint32_t kVersion3 = 0x00030000u;

    explicit PostNames(ByteSpan post);

    bool known() const { return known_; }
    uint32_t version() const { return version_; }
    // The glyphs the table names: numberOfGlyphs for 2.0 and 2.5, the 258 standard names for
    // 1.0, none for 3.0.
    unsigned count() const { return count_; }
    // Glyph i's name; ".notdef" for i >= count() and for anything outside the table.
    std::string_view name(unsigned i) const;

  private:
    ByteSpan post_;
    uint32_t version_ = 0;
    bool known_ = false;
    unsigned count_ = 0;
    // Where each Pascal string of a version 2.0 table starts (its length byte).
    std::vector<uint32_t> strings_;
};

}  // namespace tessmer

#endif
