// GlyphTable: the glyph names of a `post` table with their glyph numbers, sortable and searchable
// by name, for the Type 42 writer's Encoding.
#ifndef TESSMER_CONVERT_GLYPH_TABLE_H
#define TESSMER_CONVERT_GLYPH_TABLE_H

#include <cstdint>
#include <ostream>

namespace tessmer {

class GlyphTable {
  public:
    GlyphTable() = default;
    // The `post` table of size bytes; TrueTypeFont::TT_ERROR 4 for a version it does not know, int
    // 4 for a null table.
    GlyphTable(const unsigned char* post, unsigned size);
    GlyphTable(const GlyphTable&) = delete;
    GlyphTable& operator=(const GlyphTable&) = delete;
    ~GlyphTable() { Reset(); }

    void Assign(const unsigned char* post, unsigned size);
    void Reset();
    void Sort();
    // The position of name in the sorted table (sorting first if needed), or -1.
    int Find(const char* name);

    uint16_t count() const { return count_; }
    const char* name(unsigned position) const { return names_[position]; }
    uint16_t glyph(unsigned position) const { return order_[position]; }
    bool sorted() const { return sorted_; }
    bool assigned() const { return assigned_; }

  private:
    uint16_t count_ = 0;
    char** names_ = nullptr;
    uint16_t* order_ = nullptr;
    bool sorted_ = false;
    bool assigned_ = false;
};

std::ostream& operator<<(std::ostream& os, const GlyphTable& t);

// The name of the position whose glyph number is glyph, searching from the first position, or
// ".notdef".
const char* GetGlyphByNumber(const GlyphTable& t, int glyph);

}  // namespace tessmer

#endif
