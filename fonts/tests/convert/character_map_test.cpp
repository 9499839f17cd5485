// The `cmap` lookups of formats 0, 2, 4 and 6 on built subtables, the choice among subtables, the
// translation through the generated tables (Shift_JIS, and the PRC and Big5 numbering), and
// subtables that point or reach outside the table.
#include <gtest/gtest.h>

#include <memory>

#include "convert/character_map.h"
#include "convert/xlat.h"
#include "font_files.h"
#include "sfnt_builder.h"

namespace {

using namespace tessmer_test;
using Glyphs = std::unique_ptr<uint16_t[]>;

const unsigned char* bytes(const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}
unsigned size(const std::string& s) {
    return static_cast<unsigned>(s.size());
}

Glyphs indexArray(const std::string& cmap, tessmer::XlatManager* xman = nullptr) {
    return Glyphs(tessmer::getGlyphIndexArray(bytes(cmap), size(cmap), xman));
}

tessmer::XlatManager& tables() {
    static tessmer::XlatManager xman(tableFolder().c_str());
    return xman;
}

TEST(FontsCharacterMap, FormatZeroSixAndFour) {
    std::string f0 = cmapFormat0({{0x41, 7}, {0xFF, 9}});
    EXPECT_EQ(tessmer::getGlyph(bytes(f0), size(f0), 0x41), 7);
    EXPECT_EQ(tessmer::getGlyph(bytes(f0), size(f0), 0xFF), 9);
    EXPECT_EQ(tessmer::getGlyph(bytes(f0), size(f0), 0x141), 0);  // above 255
    EXPECT_EQ(tessmer::getGlyph(bytes(f0), size(f0), 256), 0);

    std::string f6 = cmapFormat6(0x30, {5, 6, 7});
    EXPECT_EQ(tessmer::getGlyph(bytes(f6), size(f6), 0x2F), 0);
    EXPECT_EQ(tessmer::getGlyph(bytes(f6), size(f6), 0x30), 5);
    EXPECT_EQ(tessmer::getGlyph(bytes(f6), size(f6), 0x32), 7);
    EXPECT_EQ(tessmer::getGlyph(bytes(f6), size(f6), 0x33), 0);

    // The usual final segment (0xFFFF, delta 1) gives glyph 0 for 0xFFFF.
    std::string f4 = cmapFormat4({{0x41, 0x31}, {0x4E00, 0x1234}});
    EXPECT_EQ(tessmer::getGlyph(bytes(f4), size(f4), 0x41), 0x31);
    EXPECT_EQ(tessmer::getGlyph(bytes(f4), size(f4), 0x4E00), 0x1234);
    EXPECT_EQ(tessmer::getGlyph(bytes(f4), size(f4), 0x42), 0);
    EXPECT_EQ(tessmer::getGlyph(bytes(f4), size(f4), 0xFFFF), 0);
    // The case of idDelta 0xFFF0: 0x41 + 0xFFF0 mod 65536.
    std::string d = f4;
    size_t deltas = 14 + 2 * 3 + 2 + 2 * 3;
    EXPECT_EQ(d.substr(deltas, 2), be16(0xFFF0));
    // Unknown formats give 0.
    std::string f8 = be16(8) + std::string(20, '\0');
    EXPECT_EQ(tessmer::getGlyph(bytes(f8), size(f8), 0x41), 0);
}

TEST(FontsCharacterMap, FormatFourThroughItsGlyphArray) {
    // One segment 0x20..0x23 with idRangeOffset pointing at a glyph array, delta 5; the final
    // segment as usual. A glyph array value of 0 stays 0.
    std::string t = be16(4) + be16(0) + be16(0) + be16(4) + be16(0) + be16(0) + be16(0);
    t += be16(0x23) + be16(0xFFFF) + be16(0);       // end codes, reserved
    t += be16(0x20) + be16(0xFFFF);                 // start codes
    t += be16(5) + be16(1);                         // deltas
    t += be16(4) + be16(0);                         // range offsets: from its own field, 4 bytes on
    t += be16(10) + be16(0) + be16(12) + be16(13);  // glyph array
    EXPECT_EQ(tessmer::getGlyph(bytes(t), size(t), 0x20), 15);
    EXPECT_EQ(tessmer::getGlyph(bytes(t), size(t), 0x21), 0);
    EXPECT_EQ(tessmer::getGlyph(bytes(t), size(t), 0x23), 18);
    EXPECT_EQ(tessmer::getGlyph(bytes(t), size(t), 0x1F), 0);
    // The same table cut before its glyph array: reads outside give 0.
    std::string cut = t.substr(0, t.size() - 6);
    EXPECT_EQ(tessmer::getGlyph(bytes(cut), size(cut), 0x20), 15);
    EXPECT_EQ(tessmer::getGlyph(bytes(cut), size(cut), 0x22), 0);
}

TEST(FontsCharacterMap, FormatTwoSubheaders) {
    std::string t = cmapFormat2({{0x41, 3}, {0xB1, 4}, {0x82A0, 300}, {0x889F, 301}});
    EXPECT_EQ(tessmer::getGlyph(bytes(t), size(t), 0x41), 3);
    EXPECT_EQ(tessmer::getGlyph(bytes(t), size(t), 0xB1), 4);
    EXPECT_EQ(tessmer::getGlyph(bytes(t), size(t), 0x82A0), 300);
    EXPECT_EQ(tessmer::getGlyph(bytes(t), size(t), 0x889F), 301);
    EXPECT_EQ(tessmer::getGlyph(bytes(t), size(t), 0x82A1), 0);
    EXPECT_EQ(tessmer::getGlyph(bytes(t), size(t), 0x8220), 0);  // below firstCode
    // A glyph array value of 0 stays 0 with a non-zero idDelta; the others move by it.
    std::string delta = t;
    size_t k = ((static_cast<unsigned char>(t[6 + 2 * 0x82]) << 8) |
                static_cast<unsigned char>(t[6 + 2 * 0x82 + 1])) /
               8;
    patch16(delta, 518 + 8 * k + 4, 2);
    EXPECT_EQ(tessmer::getGlyph(bytes(delta), size(delta), 0x82A0), 302);
    EXPECT_EQ(tessmer::getGlyph(bytes(delta), size(delta), 0x82A1), 0);
    // A subheader key pointing past the table gives 0 for its codes only.
    std::string key = t;
    patch16(key, 6 + 2 * 0x88, 0xFFF8);
    EXPECT_EQ(tessmer::getGlyph(bytes(key), size(key), 0x889F), 0);
    EXPECT_EQ(tessmer::getGlyph(bytes(key), size(key), 0x82A0), 300);
    // A code whose high byte leads no two-byte code goes through subheader 0 with its low byte.
    EXPECT_EQ(tessmer::getGlyph(bytes(t), size(t), 0x0141), 3);
}

TEST(FontsCharacterMap, BinarySearchForTheFirstValueNotBelow) {
    std::string v = be16(10) + be16(20) + be16(20) + be16(30);
    EXPECT_EQ(tessmer::GEbinsearch(bytes(v), 4, 5), 0);
    EXPECT_EQ(tessmer::GEbinsearch(bytes(v), 4, 20), 1);
    EXPECT_EQ(tessmer::GEbinsearch(bytes(v), 4, 21), 3);
    EXPECT_EQ(tessmer::GEbinsearch(bytes(v), 4, 31), 0xFFFF);
    EXPECT_EQ(tessmer::GEbinsearch(bytes(v), 0, 5), 0xFFFF);
}

TEST(FontsCharacterMap, ChoosesTheUnicodeSubtableThenTheFirstEastAsianOne) {
    std::string unicode = cmapFormat4({{0x41, 1}});
    std::string sjis = cmapFormat2({{0x82A0, 2}});
    Glyphs both = indexArray(cmapTable({{3, 2, sjis}, {3, 1, unicode}}), nullptr);
    ASSERT_TRUE(both) << "(3,1) needs no translation table";
    EXPECT_EQ(both[0x41], 1);
    EXPECT_EQ(both[0x3042], 0);

    // The last record of an encoding counts.
    Glyphs last =
        indexArray(cmapTable({{3, 1, cmapFormat4({{0x41, 1}})}, {3, 1, cmapFormat4({{0x41, 9}})}}));
    ASSERT_TRUE(last);
    EXPECT_EQ(last[0x41], 9);

    for (auto [platform, encoding] : {std::pair{1u, 0u}, std::pair{3u, 0u}, std::pair{0u, 3u}}) {
        EXPECT_FALSE(indexArray(cmapTable({{platform, encoding, unicode}}), &tables()))
            << platform << "," << encoding;
    }
    EXPECT_FALSE(indexArray(cmapTable({{3, 2, sjis}}), nullptr)) << "no manager, no table";
    tessmer::XlatManager none("");
    EXPECT_FALSE(indexArray(cmapTable({{3, 2, sjis}}), &none));
    EXPECT_EQ(tessmer::getGlyphIndexArray(nullptr, 0, &tables()), nullptr);
}

TEST(FontsCharacterMap, ShiftJisSubtableThroughTheGeneratedTable) {
    // Hiragana A (0x82A0), the kanji 0x889F (U+4E9C), half-width katakana A (0xB1) and ASCII.
    std::string sjis = cmapFormat2({{0x41, 3}, {0x5C, 4}, {0xB1, 5}, {0x82A0, 6}, {0x889F, 7}});
    Glyphs g = indexArray(cmapTable({{3, 2, sjis}}), &tables());
    ASSERT_TRUE(g);
    EXPECT_EQ(g[0x41], 3);
    EXPECT_EQ(g[0x5C], 4);  // Python's shift_jis: 0x5C is U+005C
    EXPECT_EQ(g[0xFF71], 5);
    EXPECT_EQ(g[0x3042], 6);
    EXPECT_EQ(g[0x4E9C], 7);
    // Unicode values no Shift_JIS code reaches hold glyph 0.
    unsigned nonzero = 0;
    for (unsigned u = 0; u < 65536; ++u) nonzero += g[u] != 0;
    EXPECT_EQ(nonzero, 5u);
    EXPECT_EQ(g[0xAC00], 0);
}

TEST(FontsCharacterMap, PrcAndBig5SubtablesUseTheirOwnTables) {
    // GB 2312 0xB0A1 is U+554A; Big5 0xA4A4 is U+4E2D, and 0xB0A1 in Big5 is U+965B.
    std::string prc = cmapFormat4({{0xB0A1, 11}});
    std::string big5 = cmapFormat4({{0xA4A4, 12}, {0xB0A1, 13}});
    Glyphs g = indexArray(cmapTable({{3, 4, big5}, {3, 3, prc}}), &tables());
    ASSERT_TRUE(g) << "(3,3) is taken before (3,4)";
    EXPECT_EQ(g[0x554A], 11);
    EXPECT_EQ(g[0x965B], 0);
    Glyphs b = indexArray(cmapTable({{3, 4, big5}}), &tables());
    ASSERT_TRUE(b);
    EXPECT_EQ(b[0x4E2D], 12);
    EXPECT_EQ(b[0x965B], 13);
    EXPECT_EQ(tessmer::cmapTableSource(3), tessmer::kEncPRC);
    EXPECT_EQ(tessmer::cmapTableSource(4), tessmer::kEncBig5);
    EXPECT_EQ(tessmer::cmapTableSource(2), tessmer::kEncShiftJIS);
}

TEST(FontsCharacterMap, DamagedTablesGiveGlyphZeroNeverAnOverRead) {
    std::string good = cmapFormat4({{0x41, 1}});
    struct Case {
        const char* what;
        std::string cmap;
    } cases[] = {
        {"subtable offset past the table",
         be16(0) + be16(1) + be16(3) + be16(1) + be32(0x7FFFFFF0)},
        {"record count past the table", be16(0) + be16(500) + be16(3) + be16(1) + be32(12) + good},
        {"segment count past the table",
         [&] {
             std::string t = cmapTable({{3, 1, good}});
             patch16(t, 12 + 6, 0xFFFE);
             return t;
         }()},
        {"format 6 count past the table",
         cmapTable({{3, 1, be16(6) + be16(10) + be16(0) + be16(0x41) + be16(0xFFFF)}})},
        {"format 0 cut short", cmapTable({{3, 1, cmapFormat0({{0x41, 1}}).substr(0, 20)}})},
        {"format only", cmapTable({{3, 1, be16(4)}})},
    };
    for (const Case& c : cases) {
        Glyphs g = indexArray(c.cmap, &tables());
        unsigned nonzero = 0;
        for (unsigned u = 0; g && u < 65536; ++u) nonzero += g[u] != 0 && u != 0x41;
        EXPECT_EQ(nonzero, 0u) << c.what;
    }
    // The records that fit are still read when the count runs past the table.
    Glyphs g = indexArray(cases[1].cmap);
    ASSERT_TRUE(g);
    EXPECT_EQ(g[0x41], 1);
}

}  // namespace
