// Builds TrueType files byte by byte for the tests: a small font with every table the converters
// read, tables replaced or removed at will, and the damage a hostile file may carry (unpadded or
// misplaced tables, trailing bytes).
#ifndef TESSMER_TESTS_SFNT_BUILDER_H
#define TESSMER_TESTS_SFNT_BUILDER_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tessmer_test {

std::string be16(unsigned v);
std::string be32(unsigned v);

struct NameRecord {
    unsigned platform;
    unsigned encoding;
    unsigned language;
    unsigned nameID;
    std::string text;  // as stored: UTF-16BE for platform 3
};

// UTF-16BE of an ASCII text, as Microsoft name records store it.
std::string utf16(const std::string& ascii);

struct Head {
    int unitsPerEm = 2048;
    int xMin = -100, yMin = -200, xMax = 1000, yMax = 1500;
    int locFormat = 0;
    unsigned version = 0x00010000;
    unsigned revision = 0x00018000;  // 1.5
};

std::string headTable(const Head& h);
std::string maxpTable(unsigned numGlyphs);
// Offsets as the format stores them (format 0 halves them).
std::string locaTable(const std::vector<uint32_t>& offsets, int format);
// Records sorted as the format requires.
std::string nameTable(std::vector<NameRecord> records);
// A version 2.0 table naming each glyph (standard names by their number, the others as strings).
std::string postTable2(const std::vector<std::string>& names);
// A `post` table of another version: its 32-byte header, then body as given.
std::string postTable(unsigned version, const std::string& body = "", unsigned minMem = 0,
                      unsigned maxMem = 0);

struct CmapSubtable {
    unsigned platform;
    unsigned encoding;
    std::string data;
};
std::string cmapTable(const std::vector<CmapSubtable>& subtables);
std::string cmapFormat0(const std::map<unsigned, unsigned>& glyphs);
// One segment per code, with the usual final 0xFFFF segment.
std::string cmapFormat4(const std::map<unsigned, unsigned>& glyphs);
std::string cmapFormat6(unsigned firstCode, const std::vector<unsigned>& glyphs);
// Single-byte codes through subheader 0, two-byte codes through one subheader per lead byte.
std::string cmapFormat2(const std::map<unsigned, unsigned>& glyphs);

class SfntBuilder {
  public:
    // A font of the given glyph count with `cmap` (3,1) mapping 'A' + g to glyph g (g >= 1) and
    // every table the converters need; glyph g is 4 * (g % 4) bytes long.
    explicit SfntBuilder(unsigned glyphs = 3);

    std::string& table(const std::string& tag) { return tables_[tag]; }
    void remove(const std::string& tag) { tables_.erase(tag); }
    bool has(const std::string& tag) const { return tables_.count(tag) != 0; }

    // The file: directory sorted by tag, each table padded to 4 bytes except the last when
    // padLast is false, then trailing.
    std::string build(bool padLast = true, const std::string& trailing = "") const;

  private:
    std::map<std::string, std::string> tables_;
};

// The directory entry of tag in a built file: where its offset and length fields are.
size_t directoryEntry(const std::string& font, const std::string& tag);
void patch32(std::string& bytes, size_t at, unsigned v);
void patch16(std::string& bytes, size_t at, unsigned v);

}  // namespace tessmer_test

#endif
