// The exported mapping table's rules, and the two lookups over it: the binary search and the
// direct index the conversion path reads must agree on every BMP value.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "hesquin_internal.h"

namespace {

// Checks the table's rows one by one, then known rows and a placement formula, and last both
// lookups. The lookups rest on what the row test establishes: strictly rising characters make
// binary search possible, and codes with both bytes in range are nonzero, which leaves 0 free to
// mean that a character has no row.
bool leadInRange(uint32_t b) {
    return (b >= 0x88 && b <= 0x8B) || (b >= 0x8D && b <= 0xFE);
}
bool trailInRange(uint32_t b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0xA1 && b <= 0xFE);
}

TEST(HesquinTable, RowsFollowTheTableRules) {
    ASSERT_GT(utf_hkscs_tab_size, 0u);
    std::set<uint32_t> codes;
    for (size_t i = 0; i < utf_hkscs_tab_size; ++i) {
        const utf_hkscs_pair& row = utf_hkscs_tab[i];
        SCOPED_TRACE(testing::Message() << "row " << i << " U+" << std::hex << row.unicode);
        if (i > 0) {
            ASSERT_GT(row.unicode, utf_hkscs_tab[i - 1].unicode);
        }
        ASSERT_GE(row.unicode, 0x80u);
        ASSERT_LE(row.unicode, 0xFFFFu);
        ASSERT_FALSE(row.unicode >= 0xD800 && row.unicode <= 0xDFFF);
        ASSERT_NE(row.unicode, 0x20ACu);
        // The lead byte is shifted but not masked, so a code above 0xFFFF fails here too.
        ASSERT_TRUE(leadInRange(row.hkscs >> 8) && trailInRange(row.hkscs & 0xFF));
        ASSERT_LE(row.hkscs, 0xFFFFu);
        ASSERT_TRUE(codes.insert(row.hkscs).second) << "code listed twice";
    }
}

TEST(HesquinTable, ExampleRowsAndEnds) {
    const struct {
        uint32_t unicode, hkscs;
    } examples[] = {
        {0x00A2, 0xA246}, {0x3000, 0xA140}, {0x4E00, 0xA440}, {0xFE30, 0xA14A}, {0xFFED, 0xF9FE}};
    for (const auto& e : examples) {
        const long i = hesquin::binsearch(e.unicode, utf_hkscs_tab, utf_hkscs_tab_size);
        ASSERT_GE(i, 0) << std::hex << e.unicode;
        EXPECT_EQ(utf_hkscs_tab[i].hkscs, e.hkscs) << std::hex << e.unicode;
    }
    EXPECT_EQ(utf_hkscs_tab[0].unicode, 0x00A2u);
    EXPECT_EQ(utf_hkscs_tab[utf_hkscs_tab_size - 1].unicode, 0xFFEDu);
}

// The codes the charmap maps beyond the BMP sit in the Private Use Area, 1,633 of them, each in
// the user-defined area its code's lead byte belongs to.
TEST(HesquinTable, PrivateUseRowsFollowTheUserDefinedAreas) {
    // Each base is the character for the area's first code. The bases follow on from one another:
    // 0xFA to 0xFE is 5 lead bytes of 157 cells, 785 or 0x311, so the next area starts at 0xE311.
    const struct {
        uint32_t first, last, base;
    } areas[] = {{0xFA40, 0xFEFE, 0xE000},
                 {0x8E40, 0xA0FE, 0xE311},
                 {0x8140, 0x8DFE, 0xEEB8},
                 {0xC6A1, 0xC8FE, 0xF6B1}};
    // Numbers the valid trail bytes 0 to 156 without the gap: 0x7E gives 62, 0xA1 gives 63 and
    // 0xFE gives 156.
    auto cell = [](uint32_t code) {
        const uint32_t t = code & 0xFF;
        return t <= 0x7E ? t - 0x40 : t - 0xA1 + 63;
    };
    size_t privateUse = 0;
    for (size_t i = 0; i < utf_hkscs_tab_size; ++i) {
        const utf_hkscs_pair& row = utf_hkscs_tab[i];
        if (row.unicode < 0xE000 || row.unicode > 0xF8FF) continue;
        ++privateUse;
        bool placed = false;
        for (const auto& a : areas) {
            if (row.hkscs < a.first || row.hkscs > a.last) continue;
            // Subtracting the first code's cell matters for the area that starts mid-row: 0xC740
            // gives 0xF6B1 + 157 + 0 - 63 = 0xF70F. In the other areas that cell is 0.
            EXPECT_EQ(row.unicode, a.base + ((row.hkscs >> 8) - (a.first >> 8)) * 157 +
                                       cell(row.hkscs) - cell(a.first))
                << std::hex << row.hkscs;
            placed = true;
        }
        EXPECT_TRUE(placed) << std::hex << row.hkscs;
    }
    EXPECT_EQ(privateUse, 1633u);
}

TEST(HesquinTable, BinarySearchAndDirectIndexAgreeOnEveryBmpValue) {
    size_t found = 0;
    for (uint32_t u = 0; u <= 0xFFFF; ++u) {
        const long i = hesquin::binsearch(u, utf_hkscs_tab, utf_hkscs_tab_size);
        const uint32_t code = i < 0 ? 0 : utf_hkscs_tab[i].hkscs;
        if (i >= 0) {
            ++found;
            ASSERT_EQ(utf_hkscs_tab[i].unicode, u);
        }
        ASSERT_EQ(hesquin::kHkscsBmpIndex[u], code) << std::hex << u;
    }
    // Each hit matched its own character, so a count equal to the table's size shows that the
    // search reaches every row.
    EXPECT_EQ(found, utf_hkscs_tab_size);
    // Beyond the table's ends and on an empty range.
    EXPECT_EQ(hesquin::binsearch(0x10000, utf_hkscs_tab, utf_hkscs_tab_size), -1);
    EXPECT_EQ(hesquin::binsearch(0xFFFFFFFF, utf_hkscs_tab, utf_hkscs_tab_size), -1);
    // 0xA2 is the character of row 0, so only the count decides the result: not found among 0
    // rows, index 0 among 1.
    EXPECT_EQ(hesquin::binsearch(0xA2, utf_hkscs_tab, 0), -1);
    EXPECT_EQ(hesquin::binsearch(0xA2, utf_hkscs_tab, 1), 0);
}

}  // namespace
