// Character properties: the compact tables against the generator's expanded arrays over all
// 65536 units, the C++ compaction against the committed tables, the listed edge cases, the digit
// table against Python's numeric values, and the counted-array operations.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"
#include "vquni/compact_array.h"
#include "vquni/unicode.h"

namespace {

// Raw file contents indexed by unit: category and direction have one byte for each unit, cases has
// two.
struct Expanded {
    std::string category, cases, direction;
    // Puts the pair together with the low byte first: 78 01 gives 0x0178. The casts to unsigned
    // char matter, since a negative char would be sign-extended and overwrite the other byte. A
    // result of 0xFFFF means that the unit has no partner in the other case.
    unsigned short caseOf(unsigned c) const {
        return static_cast<unsigned short>(static_cast<unsigned char>(cases[2 * c]) |
                                           static_cast<unsigned char>(cases[2 * c + 1]) << 8);
    }
};

// The generator's full arrays, written once per test program.
const Expanded& expanded() {
    // A function-local static, so the generator runs on the first call and later tests reuse the
    // arrays. The files are read into strings before the temporary directory goes out of scope. If
    // the generator fails, the strings come out short, and the size checks in the tests stop them
    // before they index too far.
    static const Expanded kArrays = [] {
        vqtest::TempDir dir("vquni-tables");
        const int status =
            vqtest::exitCode(std::string(VQ_PYTHON) +
                             " " VQ_SOURCE_DIR "/unicode/tools/gen_unicode_tables.py --expanded " +
                             vqtest::quote(dir.path()));
        EXPECT_EQ(status, 0);
        return Expanded{vqtest::readFile(dir / "category.bin"), vqtest::readFile(dir / "case.bin"),
                        vqtest::readFile(dir / "direction.bin")};
    }();
    return kArrays;
}

TEST(UnicodeProperties, EveryUnitAgreesWithTheGeneratorsExpandedTables) {
    const Expanded& e = expanded();
    ASSERT_EQ(e.category.size(), 65536u);
    ASSERT_EQ(e.cases.size(), 2 * 65536u);
    ASSERT_EQ(e.direction.size(), 65536u);
    int mismatches = 0;
    // Stops after ten mismatches, so that one wrong table does not print thousands of lines.
    for (unsigned c = 0; c < 65536 && mismatches < 10; ++c) {
        const unsigned short u = static_cast<unsigned short>(c);
        const int8_t type = static_cast<int8_t>(e.category[c]);
        const unsigned short other = e.caseOf(c);
        // One array serves both directions, and the category tells which way to read it. For
        // 0x0041, of type 1, the partner 0x0061 is its lower case and its upper case is itself;
        // for 0x0061, of type 2, it is the other way round.
        const unsigned short upper = type == 2 && other != 0xFFFF ? other : u;
        // These four are title-case letters of type 3, so the rule by category would leave them
        // unchanged. Their lower case is the next unit, for example 0x01C5 to 0x01C6.
        const bool digraph = u == 0x01C5 || u == 0x01C8 || u == 0x01CB || u == 0x01F2;
        const unsigned short lower = digraph ? u + 1 : (type == 1 && other != 0xFFFF ? other : u);
        const bool ok = Unicode::getType(u) == type &&
                        Unicode::characterDirection(u) == static_cast<int8_t>(e.direction[c]) &&
                        Unicode::toUpperCase(u) == upper && Unicode::toLowerCase(u) == lower;
        if (!ok) {
            ++mismatches;
            ADD_FAILURE() << "unit " << std::hex << c;
        }
    }
}

// The C++ compaction of the expanded arrays gives exactly the committed two-level tables, so the
// generator's compaction and the library's agree.
template <typename T, typename V>
void expectCompactsTo(const std::vector<T>& full, const unsigned short* index, const V* values,
                      int32_t count) {
    // The start is the plain layout, where block i begins at i * 128; 512 blocks of 128 cover the
    // 65536 units, and the largest start, 65408, still fits in a short. Both arrays are handed to
    // the CompactArray and not freed here.
    unsigned short* idx = new unsigned short[512];
    for (int i = 0; i < 512; ++i) idx[i] = static_cast<unsigned short>(i * 128);
    T* vals = new T[65536];
    std::copy(full.begin(), full.end(), vals);
    CompactArray<T> array(idx, vals, 65536);
    EXPECT_FALSE(array.isCompact());
    // A cycle of 1 lets a block begin at any offset, so it may overlap the values already placed.
    // A larger cycle would give other tables than the committed ones.
    array.compact(1);
    ASSERT_TRUE(array.isCompact());
    ASSERT_EQ(array.getCount(), count);
    EXPECT_EQ(std::memcmp(array.getIndex(), index, 512 * sizeof(unsigned short)), 0);
    EXPECT_EQ(std::memcmp(array.getArray(), values, size_t(count) * sizeof(T)), 0);
    // The tables were compared byte by byte above; this loop checks the lookup through index and
    // values.
    for (unsigned c = 0; c < 65536; ++c)
        if (array.get(static_cast<unsigned short>(c)) != full[c]) FAIL() << "unit " << c;
    // Expanding again restores every value.
    array.expand();
    EXPECT_EQ(array.getCount(), 65536);
    EXPECT_TRUE(std::equal(full.begin(), full.end(), array.getArray()));
}

TEST(UnicodeProperties, CompactionOfTheExpandedTablesGivesTheCommittedOnes) {
    const Expanded& e = expanded();
    ASSERT_EQ(e.cases.size(), 2 * 65536u);
    std::vector<int8_t> category(e.category.begin(), e.category.end());
    std::vector<int8_t> direction(e.direction.begin(), e.direction.end());
    std::vector<int16_t> cases(65536);
    // The marker 0xFFFF becomes -1 in the signed type. The bits stay the same, and those are what
    // memcmp compares.
    for (unsigned c = 0; c < 65536; ++c) cases[c] = static_cast<int16_t>(e.caseOf(c));
    // Not a multiple of 128 (63 blocks make 8064, 64 make 8192), so some of the blocks overlap.
    EXPECT_EQ(Unicode::offsetCount, 8153);
    expectCompactsTo(category, Unicode::indicies, Unicode::values, Unicode::offsetCount);
    expectCompactsTo(cases, Unicode::caseIndex, Unicode::caseValues, Unicode::caseCount);
    expectCompactsTo(direction, Unicode::fCharDirIndices, Unicode::fCharDirValues,
                     Unicode::fCharDirCount);
}

TEST(UnicodeCompactArray, EqualBlocksShareOneBlockAndSetExpandsFirst) {
    unsigned short* idx = new unsigned short[512];
    for (int i = 0; i < 512; ++i) idx[i] = static_cast<unsigned short>(i * 128);
    int8_t* vals = new int8_t[65536];
    // The values repeat every 128 units, so all 512 blocks are equal. Compaction keeps one of
    // them, which gives the count 128 and an index of zeros.
    for (int c = 0; c < 65536; ++c) vals[c] = static_cast<int8_t>(c % 128);
    CompactByteArray array(idx, vals, 65536);
    array.compact(1);
    EXPECT_EQ(array.getCount(), 128);
    for (int i = 0; i < 512; ++i) ASSERT_EQ(array.getIndex()[i], 0);
    // Both ends of the range are included, and the neighbour 0x4E02 must keep its old value, 2.
    // Writing into the shared block without expanding would change all the other blocks as well.
    array.set(0x4E00, 0x4E01, 99);
    EXPECT_FALSE(array.isCompact());
    EXPECT_EQ(array.get(0x4E00), 99);
    EXPECT_EQ(array.get(0x4E01), 99);
    EXPECT_EQ(array.get(0x4E02), 0x4E02 % 128);
    // A larger cycle places blocks only at its multiples: one changed block forces a new block.
    array.compact(128);
    // The shared block plus the one that begins at 0x4E00. The other values in the changed block
    // survive: 0x4E7F is its last unit and still gives 127.
    EXPECT_EQ(array.getCount(), 256);
    EXPECT_EQ(array.get(0x4E00), 99);
    EXPECT_EQ(array.get(0x4E7F), 0x7F);
}

TEST(UnicodeProperties, ListedEdgeCases) {
    struct Type {
        unsigned short unit;
        int type;
    };
    // Large ranges are checked at both ends, such as 0x4E00 and 0x9FA5 or 0xE000 and 0xF8FF,
    // because an error in a range shows there first. Type 0 stands for units that are not defined
    // in these tables.
    const Type types[] = {{0x0020, 12}, {0x0041, 1},  {0x01C5, 3},  {0xD800, 18}, {0xDFFF, 18},
                          {0xFFFF, 0},  {0xFFFE, 0},  {0x20AC, 25}, {0x01F6, 0},  {0x4E00, 5},
                          {0x9FA5, 5},  {0xAC00, 5},  {0xD7A3, 5},  {0xE000, 17}, {0xF8FF, 17},
                          {0x0000, 15}, {0x001F, 15}, {0x00AB, 20}, {0x00BB, 21}};
    for (const Type& t : types) EXPECT_EQ(Unicode::getType(t.unit), t.type) << std::hex << t.unit;

    struct Map {
        unsigned short (*f)(unsigned short);
        unsigned short from, to;
    };
    const Map maps[] = {
        {Unicode::toLowerCase, 0x01C5, 0x01C6}, {Unicode::toTitleCase, 0x01C6, 0x01C5},
        {Unicode::toUpperCase, 0x01C5, 0x01C5}, {Unicode::toUpperCase, 0x00DF, 0x00DF},
        {Unicode::toUpperCase, 0x00FF, 0x0178}, {Unicode::toLowerCase, 0x0130, 0x0069},
        {Unicode::toUpperCase, 0x0131, 0x0049}, {Unicode::toUpperCase, 0x017F, 0x0053},
        {Unicode::toLowerCase, 0x01C4, 0x01C6}, {Unicode::toUpperCase, 0x03C2, 0x03A3},
        {Unicode::toLowerCase, 0xFF21, 0xFF41}, {Unicode::toUpperCase, 0xFF41, 0xFF21},
        {Unicode::toTitleCase, 0x01F1, 0x01F2}, {Unicode::toTitleCase, 0x0061, 0x0041},
        {Unicode::toLowerCase, 0x10A0, 0x10A0},  // its lower case is newer than the tables
    };
    for (const Map& m : maps) EXPECT_EQ(m.f(m.from), m.to) << std::hex << m.from;

    // -1 means no digit value. 0x56D8 lies three units before 0x56DB, which has one, so the lookup
    // must match the exact unit and not a range.
    EXPECT_EQ(Unicode::digitValue(0x4E94), 5);
    EXPECT_EQ(Unicode::digitValue(0x56DB), 4);
    EXPECT_EQ(Unicode::digitValue(0x56D8), -1);
    EXPECT_EQ(Unicode::digitValue(0x0BE6), -1);
    EXPECT_EQ(Unicode::digitValue(0x0041), -1);

    struct Width {
        unsigned short unit;
        int width;
    };
    // Width 0 is not limited to combining marks such as 0x0301: the controls 0x0000 and 0x200E
    // have it too. Width also varies within a script: 0x1100 takes 2 cells and 0x1160 none. The
    // full-width 0xFF21 takes 2 and the half-width 0xFF61 takes 1.
    const Width widths[] = {{0x0301, 0}, {0x4E00, 2}, {0x2010, 3}, {0x1160, 0}, {0xFF61, 1},
                            {0x0041, 1}, {0x1100, 2}, {0xAC00, 2}, {0xFF21, 2}, {0x0000, 0},
                            {0x2028, 0}, {0x200E, 0}, {0xFFE8, 1}, {0xE000, 3}};
    for (const Width& w : widths)
        EXPECT_EQ(Unicode::getCellWidth(w.unit), w.width) << std::hex << w.unit;

    EXPECT_TRUE(Unicode::isIdentifierIgnorable(0xFEFF));
    EXPECT_FALSE(Unicode::isIdentifierIgnorable(0x0009));
    EXPECT_TRUE(Unicode::isIdentifierIgnorable(0x200C));
}

TEST(UnicodeProperties, DirectionsOfTheEra) {
    struct Dir {
        unsigned short unit;
        int direction;
    };
    // Hebrew 0x05D0 and Arabic 0x0627 share the value 1. Line feed and carriage return give 10,
    // the same as an exclamation mark, and not the 7 of the separators 0x2028 and 0x2029.
    const Dir dirs[] = {{0x05D0, 1},  {0x0627, 1},  {0x000A, 10}, {0x000D, 10}, {0x0000, 10},
                        {0x0085, 10}, {0x001F, 10}, {0x0009, 8},  {0x2028, 7},  {0x2029, 7},
                        {0x002F, 3},  {0x0023, 4},  {0x0024, 4},  {0x0025, 4},  {0x002B, 4},
                        {0x002D, 4},  {0x002C, 6},  {0x002E, 6},  {0x003A, 6},  {0x2007, 6},
                        {0x0030, 2},  {0x0660, 5},  {0x0020, 9},  {0x0041, 0},  {0x0021, 10}};
    for (const Dir& d : dirs)
        EXPECT_EQ(Unicode::characterDirection(d.unit), d.direction) << std::hex << d.unit;
    // The solidus is the only European separator; only line and paragraph separators are
    // paragraph separators; only TAB is a segment separator.
    for (unsigned c = 0; c < 65536; ++c) {
        const int8_t d = Unicode::characterDirection(static_cast<unsigned short>(c));
        if (d == 3) {
            EXPECT_EQ(c, 0x002Fu);
        } else if (d == 7) {
            EXPECT_TRUE(c == 0x2028 || c == 0x2029) << std::hex << c;
        } else if (d == 8) {
            EXPECT_EQ(c, 0x0009u);
        }
    }
}

TEST(UnicodeProperties, PredicatesFollowTheCategory) {
    EXPECT_TRUE(Unicode::isLetter(0x01C5));
    EXPECT_TRUE(Unicode::isLetter(0x4E00));
    EXPECT_FALSE(Unicode::isLetter(0x0030));
    EXPECT_TRUE(Unicode::isDigit(0x0030));
    EXPECT_TRUE(Unicode::isDigit(0x2160));  // letter number
    EXPECT_TRUE(Unicode::isDigit(0x00B2));  // other number
    EXPECT_TRUE(Unicode::isSpaceChar(0x3000));
    EXPECT_TRUE(Unicode::isSpaceChar(0x2029));
    // Line and paragraph separators count as controls and as printable.
    EXPECT_TRUE(Unicode::isControl(0x2028));
    EXPECT_TRUE(Unicode::isPrintable(0x2028));
    EXPECT_TRUE(Unicode::isControl(0x200E));
    EXPECT_FALSE(Unicode::isPrintable(0x0007));
    EXPECT_FALSE(Unicode::isPrintable(0xE000));
    EXPECT_TRUE(Unicode::isBaseForm(0x0301));
    EXPECT_FALSE(Unicode::isBaseForm(0x0021));
    // The dollar sign separates the two kinds of identifier: it may start a Java identifier but is
    // refused both as the start and as a part of a Unicode one.
    EXPECT_TRUE(Unicode::isJavaIdentifierStart(0x0024));
    EXPECT_TRUE(Unicode::isJavaIdentifierStart(0x005F));
    EXPECT_FALSE(Unicode::isUnicodeIdentifierStart(0x0024));
    EXPECT_TRUE(Unicode::isJavaIdentifierPart(0x0000));
    EXPECT_TRUE(Unicode::isUnicodeIdentifierPart(0x0030));
    EXPECT_FALSE(Unicode::isUnicodeIdentifierPart(0x0024));
    EXPECT_FALSE(Unicode::isDefined(0x0530));
}

// Every row of the digit table has the value Python's database gives the unit, and every unit
// is defined, so that the scan reaches the terminator.
TEST(UnicodeProperties, DigitTableAgreesWithPythonsNumericValues) {
    std::ostringstream units;
    int rows = 0;
    // The table ends with a row whose code is 0xFFFF. That row is no entry, which is why
    // digitValue(0xFFFF) is expected to be -1 at the end.
    for (const Unicode::CodeDigit* row = Unicode::fCodeDigitTable; row->code != 0xFFFF; ++row) {
        units << row->code << " ";
        ++rows;
        EXPECT_TRUE(Unicode::isDefined(row->code)) << std::hex << row->code;
        EXPECT_EQ(Unicode::digitValue(row->code), row->value);
    }
    EXPECT_EQ(rows, 244);
    const std::string script =
        "import sys, unicodedata as u\n"
        "print(' '.join(str(int(u.ucd_3_2_0.numeric(chr(int(c))))) for c in sys.argv[1:]))";
    const std::string out = vqtest::captureLine(std::string(VQ_PYTHON) + " -c " +
                                                vqtest::quote(script) + " " + units.str());
    std::istringstream values(out);
    for (const Unicode::CodeDigit* row = Unicode::fCodeDigitTable; row->code != 0xFFFF; ++row) {
        // When the output is used up, the extraction fails without touching the variable, so a
        // missing number stays -1 and shows as a mismatch.
        int value = -1;
        values >> value;
        EXPECT_EQ(value, row->value) << std::hex << row->code;
    }
    EXPECT_EQ(Unicode::digitValue(0xFFFF), -1);
}

TEST(UnicodeArrays, CompareSearchAndCopy) {
    const unsigned short abc[] = {'a', 'b', 'c', 'a', 'b', 0};
    const unsigned short ABC[] = {'A', 'B', 'C', 0};
    const unsigned short ab[] = {'a', 'b', 0};
    const unsigned short high[] = {0xFF41, 0};
    // The results are -1, 0 or 1, not a difference of units. When one array is the beginning of
    // the other, the longer one is greater, as the next line shows.
    EXPECT_EQ(Unicode::compare(abc, 3, ABC, 3), 1);
    EXPECT_EQ(Unicode::compare(ab, 2, abc, 3), -1);
    EXPECT_EQ(Unicode::compare(abc, 2, ab, 2), 0);
    EXPECT_EQ(Unicode::compare(high, 1, ab, 1), 1);  // unsigned order
    EXPECT_EQ(Unicode::compareIgnoreCase(abc, 3, ABC, 3), 0);
    EXPECT_EQ(Unicode::compareIgnoreCase(abc, 3, ABC, 2), 1);
    // Case counts here: the same arrays were equal in compareIgnoreCase.
    EXPECT_EQ(Unicode::fileNameCompare(abc, 3, ABC, 3), 1);
    EXPECT_EQ(Unicode::indexOf(abc, 5, ab, 2, 0), 0);
    // The last argument is the index where the search starts. From 1 it passes over the match at 0
    // and finds the one at 3; from 4 just one unit is left, too few for the pattern.
    EXPECT_EQ(Unicode::indexOf(abc, 5, ab, 2, 1), 3);
    EXPECT_EQ(Unicode::indexOf(abc, 5, ab, 2, 4), -1);
    EXPECT_EQ(Unicode::lastIndexOf(abc, 5, ab, 2, 4), 3);
    // Here the last argument is the highest index at which a match may begin, so from 2 the match
    // at 3 is out of reach and the one at 0 is found.
    EXPECT_EQ(Unicode::lastIndexOf(abc, 5, ab, 2, 2), 0);
    EXPECT_EQ(Unicode::length(abc), 5u);
    EXPECT_EQ(Unicode::length(nullptr), 0u);
    // The result points into the given array and not to a copy. The count limits the search: with
    // 1 unit, b is not seen.
    EXPECT_EQ(Unicode::strchr(abc, 5, 'b'), abc + 1);
    EXPECT_EQ(Unicode::strrchr(abc, 5, 'b'), abc + 4);
    EXPECT_EQ(Unicode::strchr(abc, 1, 'b'), nullptr);
    // The result is a new array that the caller gives back with release. Comparing 6 units
    // includes the terminating 0.
    unsigned short* joined = Unicode::appendString(ab, 2, ABC, 3);
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(Unicode::compare(joined, 6,
                               std::vector<unsigned short>{'a', 'b', 'A', 'B', 'C', 0}.data(), 6),
              0);
    Unicode::release(joined);
    EXPECT_EQ(Unicode::appendString(nullptr, 0, ab, 2), nullptr);
    // A null second array is treated as empty, whatever count is given, while a null first array
    // gives null.
    unsigned short* alone = Unicode::appendString(ab, 2, nullptr, 5);
    EXPECT_EQ(Unicode::length(alone), 2u);
    Unicode::release(alone);
    unsigned short* copied = Unicode::copy(abc);
    EXPECT_EQ(Unicode::compare(copied, 6, abc, 6), 0);
    Unicode::release(copied);
    unsigned short mixed[] = {'a', 0x00DF, 'Q', 0x01C5};
    // Converts in place. 0x00DF and the title-case 0x01C5 have no upper case of a single unit in
    // these mappings and stay as they are.
    Unicode::toUpperCase(mixed, 4);
    EXPECT_EQ(mixed[0], 'A');
    EXPECT_EQ(mixed[1], 0x00DF);
    EXPECT_EQ(mixed[3], 0x01C5);
    // Works on the result of the call above: Q becomes q, and 0x01C5, which toUpperCase left
    // alone, does change here.
    Unicode::toLowerCase(mixed, 4);
    EXPECT_EQ(mixed[2], 'q');
    EXPECT_EQ(mixed[3], 0x01C6);
}

}  // namespace
