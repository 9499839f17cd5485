// The table-driven engine: uMapCode, uScan and uGenerate per kind, the built-in
// shift tables, table loading, and the edge cases of the engine and of the double-byte bases,
// each as a table of cases.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "builtin_factories.h"
#include "double_byte_converter.h"
#include "t_encoding_converter.h"
#include "utable.h"

namespace {

using Bytes = std::string;

// Takes ints so that values such as 0xE9 can be listed without a narrowing error where char is
// signed. The string keeps zero bytes, which the zero-byte cases depend on.
Bytes bytesOf(std::initializer_list<int> bytes) {
    Bytes out;
    for (int b : bytes) out.push_back(static_cast<char>(b));
    return out;
}

// UCS-2 units in machine order.
Bytes ucs2Bytes(std::initializer_list<uint16_t> units) {
    // Copying each unit through memcpy gives the machine's own byte order, so U+4E00 becomes 00 4E
    // on a little-endian machine. The result may be extended by one odd byte, as the "odd last
    // byte" cases do.
    Bytes out;
    for (uint16_t u : units) {
        char pair[2];
        std::memcpy(pair, &u, 2);
        out.append(pair, 2);
    }
    return out;
}

// Converters are given back through ReleaseEncodingConverter rather than a plain delete.
// unique_ptr does not call this for a null pointer, so a factory that returned null reaches the
// test's own null check.
struct Deleter {
    void operator()(TEncodingConverter* c) const { ReleaseEncodingConverter(c); }
};
using ConverterPtr = std::unique_ptr<TEncodingConverter, Deleter>;

// ---- small tables of our own, so the engine is tested apart from the generated data

// From UCS-2: one format-2 cell {0x2126, (unused), 0xBD}; the unused last word is 0xFFFF to show
// that it is not read as a range.
const uint16_t kOhmWords[] = {1, 4, 5, 8, 0x0002, 0x2126, 0xFFFF, 0x00BD};
// The second member is the length in 16-bit words, here 8. The header words are the cell count 1,
// then the word offsets of the formats (4), the cells (5) and the mapping data (8, which is the
// end, as this table has none).
const uTable kOhmTable = {kOhmWords, sizeof kOhmWords / 2};

// Three cells, one of each format, and a fourth of format 3 that matches nothing:
// format 0 {0x41..0x43 -> 0x0061..}, format 1 {0x50..0x52 -> map[0..2] = 0x1000, 0xFFFD, 0x1002},
// format 2 {0x60 -> 0xFFFD}, format 3 {0x00..0xFFFF}.
const uint16_t kMixedWords[] = {4,      4,      5,      17,     0x3210, 0x0041, 0x0043,
                                0x0061, 0x0050, 0x0052, 0x0000, 0x0060, 0x0060, 0xFFFD,
                                0x0000, 0xFFFF, 0x0000, 0x1000, 0xFFFD, 0x1002};
// The formats word 0x3210 is read from its low digit up: cell 0 has format 0, cell 1 format 1, and
// so on. Four cells of three words fill words 5 to 16, so the mapping data starts at 17; adding a
// cell means moving that offset too.
const uTable kMixedTable = {kMixedWords, sizeof kMixedWords / 2};

// A Big5-like set (id 7 selects the Big5 shift table): 0xA440 <-> U+4E00, 0x41 <-> U+0041,
// and 0x0A -> U+1234 to show that bytes below 0x20 never reach a table.
const uint16_t kToyToWords[] = {3,      4,      5,      14,     0x0222, 0xA440, 0xA440,
                                0x4E00, 0x0041, 0x0041, 0x0041, 0x000A, 0x000A, 0x1234};
// The reverse of the table above, without the 0x0A row. Two cells of three words after word 5 put
// the end at 11.
const uint16_t kToyFromWords[] = {2,      4,      5,      11,     0x0022, 0x4E00,
                                  0x4E00, 0xA440, 0x0041, 0x0041, 0x0041};
// These two go together under id 7, one in each direction's list, so a change to a pair in one
// must be repeated in the other.
const uTable kToyTo = {kToyToWords, sizeof kToyToWords / 2};
const uTable kToyFrom = {kToyFromWords, sizeof kToyFromWords / 2};
// Latin-1 as two format-0 cells, for the single-byte slot (id 2).
const uint16_t kLatin1Words[] = {2,      4,      5,      11,     0x0000, 0x0000,
                                 0x007E, 0x0000, 0x00A0, 0x00FF, 0x00A0};
// A format-0 cell adds the distance from its first code to its base: 0xE9 gives 0xA0 + (0xE9 -
// 0xA0) = 0xE9. The gap from 0x7F to 0x9F is in neither cell. One table serves both directions
// because each code maps to itself.
const uTable kLatin1 = {kLatin1Words, sizeof kLatin1Words / 2};

// A JIS X 0212-like set (id 30 selects the 0x8F triple): code 0x3021 <-> U+4E02, three bytes.
const uint16_t kToy0212Words[] = {1, 4, 5, 8, 0x0002, 0x3021, 0x3021, 0x4E02};
// The same single cell with code and result swapped, for converting out of UCS-2.
const uint16_t kToy0212FromWords[] = {1, 4, 5, 8, 0x0002, 0x4E02, 0x4E02, 0x3021};
const uTable kToy0212To = {kToy0212Words, sizeof kToy0212Words / 2};
const uTable kToy0212From = {kToy0212FromWords, sizeof kToy0212FromWords / 2};

// Lookup tables by id for converting out of UCS-2. The row with id 0 and a null table ends the
// list.
const UnicodeTableList kToyFromList[] = {
    {2, &kLatin1}, {7, &kToyFrom}, {30, &kToy0212From}, {0, nullptr}};
// Lookup tables by id for converting into UCS-2. Row 9 is present but holds no table, which is how
// the tests produce a failed load without touching any file.
const UnicodeTableList kToyToList[] = {
    {2, &kLatin1}, {7, &kToyTo}, {9, nullptr}, {30, &kToy0212To}, {0, nullptr}};
// Names are given for id 7 alone. The sets that use ids 2 and 30 still load, since their tables
// are found in the lists above.
resourceMapTable kToyMap[] = {{7, "TOY.UF", "TOY.UT"}, {0, "", ""}};

// Each slot is a table id with the lowest and highest first byte it accepts. Unused slots run from
// 0xFF down to 0, an empty range that no byte can fall in; a range of 0 to 0 would accept a zero
// byte.
const UnicodeTableSet kToySet = {7, {{7, 0x00, 0xFF}, {0, 0xFF, 0}, {0, 0xFF, 0}, {0, 0xFF, 0}}};
// Two slots: ASCII bytes through Latin-1, 0xA1..0xFE through the Big5-like set.
const UnicodeTableSet kTwoSlotSet = {
    7, {{2, 0x00, 0x7F}, {7, 0xA1, 0xFE}, {0, 0xFF, 0}, {0, 0xFF, 0}}};
// The slot for 0x8F takes the three-byte codes and the other takes ASCII. A byte such as 0xB0 is
// in neither range, so on its own it becomes U+FFFD.
const UnicodeTableSet kTripleSet = {
    30, {{30, 0x8F, 0x8F}, {2, 0x00, 0x7F}, {0, 0xFF, 0}, {0, 0xFF, 0}}};
// Names id 9 alone, so the load cannot succeed through another slot.
const UnicodeTableSet kMissingSet = {9,
                                     {{9, 0x00, 0xFF}, {0, 0xFF, 0}, {0, 0xFF, 0}, {0, 0xFF, 0}}};

// Builds an engine converter over the small tables; the caller owns it and should hold it in a
// ConverterPtr. Both lists are passed whatever the direction, and the direction argument decides
// which one is used.
TEncodingConverter* toyConverter(const UnicodeTableSet* set, char direction) {
    bool into = direction == kIntoUCS2;
    // The names are swapped with the direction. They matter to the tests, because EdgeCases reads
    // toName() to decide how wide the terminator is. The buffer factor is 2 into UCS-2 and 1 out
    // of it.
    return new TEncodingConverter(into ? "toy" : "ISO-10646-UCS-2",
                                  into ? "ISO-10646-UCS-2" : "toy", set, kToyFromList, kToyToList,
                                  set->mainId, into ? 2 : 1, kToyMap, 0, direction);
}

// Double-byte tables: lead byte 0xA4 (row 1), trail 0x40 -> U+4E00; from U+4E00 -> 0xA440,
// U+0041 -> 0x41; row 0x12 absent.
std::vector<int16_t> dbToRows() {
    // One entry for each first byte. Row 0 holds the single-byte codes, so a nonzero entry marks a
    // lead byte, and 0xA4 is the one lead byte here.
    std::vector<int16_t> rows(256, 0);
    rows[0xA4] = 1;
    return rows;
}
std::vector<uint16_t> dbToMap() {
    // Two rows of 256 entries, with U+FFFD for "unmapped". The pair A4 40 is looked up at 1 * 256
    // + 0x40 and gives U+4E00; the single byte 0x80 is looked up in row 0 and gives U+FFFD.
    std::vector<uint16_t> map(512, 0xFFFD);
    for (int b = 0; b < 0x80; ++b) map[b] = static_cast<uint16_t>(b);
    map[256 + 0x40] = 0x4E00;
    return map;
}
std::vector<uint16_t> dbFromRows() {
    // One entry for each high byte of a unit. Absence is 0xFFFF here, not 0, because row 0 is a
    // real row: it holds U+0000 to U+00FF.
    std::vector<uint16_t> rows(256, 0xFFFF);
    rows[0x00] = 0;
    rows[0x4E] = 1;
    return rows;
}
std::vector<uint16_t> dbFromMap() {
    // Unmapped entries already hold '?', so a unit in a present row needs no special case: U+4E01
    // reads entry 257 and gives '?'. U+4E00 reads entry 256 and gives 0xA440, written as two
    // bytes.
    std::vector<uint16_t> map(512, '?');
    for (int b = 0; b < 0x80; ++b) map[b] = static_cast<uint16_t>(b);
    map[256 + 0x00] = 0xA440;
    return map;
}
// The four vectors have static lifetime because dbIn and dbOut hand out raw pointers into them. As
// locals of those functions they would be gone before the first Convert.
const std::vector<int16_t> kDbToRows = dbToRows();
const std::vector<uint16_t> kDbToMap = dbToMap();
const std::vector<uint16_t> kDbFromRows = dbFromRows();
const std::vector<uint16_t> kDbFromMap = dbFromMap();

// Returns a new converter from the double-byte set, for a ConverterPtr to own. It takes row and
// map arrays in place of the uTable lists and sets that the engine uses.
TEncodingConverter* dbIn() {
    return new TDoubleByteToUnicodeEncodingConverter("DB", "ISO-10646-UCS-2", kDbToRows.data(),
                                                     kDbToMap.data());
}
TEncodingConverter* dbOut() {
    return new TUnicodeToDoubleByteEncodingConverter("ISO-10646-UCS-2", "DB", kDbFromRows.data(),
                                                     kDbFromMap.data());
}

// ---- uMapCode

struct MapCase {
    const char* name;
    const uTable* table;
    uint16_t code;
    bool mapped;
    // Also checked when mapped is false: the expected output is then 0xFFFD.
    uint16_t out;
};

// Worked values: in format 0, 0x43 gives 0x61 + (0x43 - 0x41) = 0x63; in format 1, 0x52 reads
// mapping entry 2 and gives 0x1002. 0x8000 lies between 0x2126 and the unused 0xFFFF, so it would
// match if that word were taken as a range end. 0x44 lies inside the format-3 cell and still finds
// nothing.
const MapCase kMapCases[] = {
    {"format 2 cell maps U+2126 to 0xBD", &kOhmTable, 0x2126, true, 0x00BD},
    {"format 2 cell maps no code below", &kOhmTable, 0x2125, false, 0xFFFD},
    {"format 2 cell maps no code above", &kOhmTable, 0x2127, false, 0xFFFD},
    {"format 2 cell's last word is not a range", &kOhmTable, 0x8000, false, 0xFFFD},
    {"format 0 first code", &kMixedTable, 0x41, true, 0x61},
    {"format 0 last code", &kMixedTable, 0x43, true, 0x63},
    {"format 1 reads the mapping table", &kMixedTable, 0x50, true, 0x1000},
    {"format 1 entry 0xFFFD is no mapping", &kMixedTable, 0x51, false, 0xFFFD},
    {"format 1 last code", &kMixedTable, 0x52, true, 0x1002},
    {"a cell whose result is 0xFFFD gives false", &kMixedTable, 0x60, false, 0xFFFD},
    {"format 3 matches nothing", &kMixedTable, 0x44, false, 0xFFFD},
    {"a code no cell covers gives 0xFFFD", &kMixedTable, 0x0000, false, 0xFFFD},
    {"a null table maps nothing", nullptr, 0x41, false, 0xFFFD},
};

TEST(uMapCode, Cases) {
    for (const MapCase& c : kMapCases) {
        // A start value that no row expects, so a call that returned false without writing the
        // output would be caught. This holds for the null table as well.
        uint16_t out = 0x1234;
        EXPECT_EQ(uMapCode(c.table, c.code, &out), c.mapped) << c.name;
        EXPECT_EQ(out, c.out) << c.name;
    }
}

// ---- uScan and uGenerate

struct ScanCase {
    const char* name;
    const uShiftTable* table;
    // Its size is passed as the count of bytes left, so a short string stands for a character cut
    // off at the end of the source.
    Bytes src;
    bool ok;
    // The code and the length are compared for successful scans only; failing rows fill them with
    // 0.
    uint16_t code;
    uint16_t length;
};

// Kind 6 at the level of the table itself, with no cells.
const uShiftTable kBadKind = {0, 6, {}};
// Here the table's own kind is accepted and the 6 sits in its single cell, so the failure has to
// come from the check made for the cell.
const uShiftTable kBadSubKind = {1, 2, {{6, 1, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0xFF}}};

// The code is what the mapping table is keyed by, not the raw bytes. EUC clears the high bits, so
// B0 A1 gives 0x3021, and the 8F and 8E A2 prefixes count in the length but not in the code.
// Shift_JIS and Big5 keep both bytes, so 82 A0 gives 0x82A0. UTF-8 DF BF gives (0x1F << 6) | 0x3F
// = 0x07FF.
const ScanCase kScanCases[] = {
    {"one byte", &kSingleByteShiftTable, bytesOf({0xE9}), true, 0xE9, 1},
    {"two bytes", &kTwoByteShiftTable, bytesOf({0x12, 0x34}), true, 0x1234, 2},
    {"two bytes need two", &kTwoByteShiftTable, bytesOf({0x12}), false, 0, 0},
    {"EUC pair", &kEUCPairShiftTable, bytesOf({0xB0, 0xA1}), true, 0x3021, 2},
    {"EUC pair needs two", &kEUCPairShiftTable, bytesOf({0xB0}), false, 0, 0},
    {"JIS X 0212 triple", &kJISX0212ShiftTable, bytesOf({0x8F, 0xB0, 0xA1}), true, 0x3021, 3},
    {"JIS X 0212 needs 0x8F", &kJISX0212ShiftTable, bytesOf({0x8E, 0xB0, 0xA1}), false, 0, 0},
    {"JIS X 0212 needs three", &kJISX0212ShiftTable, bytesOf({0x8F, 0xB0}), false, 0, 0},
    {"CNS plane 2 quadruple", &kCNSPlane2ShiftTable, bytesOf({0x8E, 0xA2, 0xA1, 0xA1}), true,
     0x2121, 4},
    {"CNS plane 2 needs 0x8E 0xA2", &kCNSPlane2ShiftTable, bytesOf({0x8E, 0xA3, 0xA1, 0xA1}), false,
     0, 0},
    {"CNS plane 2 needs four", &kCNSPlane2ShiftTable, bytesOf({0x8E, 0xA2, 0xA1}), false, 0, 0},
    {"Shift_JIS ASCII", &kShiftJISShiftTable, bytesOf({0x41}), true, 0x41, 1},
    {"Shift_JIS katakana", &kShiftJISShiftTable, bytesOf({0xB1}), true, 0xB1, 1},
    {"Shift_JIS pair", &kShiftJISShiftTable, bytesOf({0x82, 0xA0}), true, 0x82A0, 2},
    {"Shift_JIS high pair", &kShiftJISShiftTable, bytesOf({0xEA, 0xA4}), true, 0xEAA4, 2},
    {"Shift_JIS cut pair", &kShiftJISShiftTable, bytesOf({0x82}), false, 0, 0},
    {"Shift_JIS 0x80 in no cell", &kShiftJISShiftTable, bytesOf({0x80}), false, 0, 0},
    {"Big5 pair", &kBig5ShiftTable, bytesOf({0xA4, 0x40}), true, 0xA440, 2},
    {"JIS X 0201 in EUC", &kJISX0201EUCShiftTable, bytesOf({0x8E, 0xB1}), true, 0xB1, 2},
    {"UTF-8 two bytes", &kUTF8ShiftTable, bytesOf({0xDF, 0xBF}), true, 0x07FF, 2},
    {"UTF-8 three bytes", &kUTF8ShiftTable, bytesOf({0xE0, 0xA0, 0x80}), true, 0x0800, 3},
    {"UTF-8 three need three", &kUTF8ShiftTable, bytesOf({0xE2, 0x82}), false, 0, 0},
    {"a kind above 5 fails", &kBadKind, bytesOf({0x41}), false, 0, 0},
    {"a sub-kind above 5 fails", &kBadSubKind, bytesOf({0x41}), false, 0, 0},
    {"no shift table fails", nullptr, bytesOf({0x41}), false, 0, 0},
};

TEST(uScan, Cases) {
    for (const ScanCase& c : kScanCases) {
        uint16_t code = 0;
        uint16_t length = 0;
        // The second argument is null in each call, so these shift tables are scanned without it.
        bool ok = uScan(c.table, nullptr, reinterpret_cast<const unsigned char*>(c.src.data()),
                        &code, static_cast<uint16_t>(c.src.size()), &length);
        EXPECT_EQ(ok, c.ok) << c.name;
        if (ok) {
            EXPECT_EQ(code, c.code) << c.name;
            EXPECT_EQ(length, c.length) << c.name;
        }
    }
}

struct GenerateCase {
    const char* name;
    const uShiftTable* table;
    uint16_t code;
    // Bytes the call may write. Rows that fail for another reason give 4, which rules out lack of
    // room as the cause.
    unsigned room;
    bool ok;
    Bytes out;
};

// The reverse of the scan table: 0x3021 becomes B0 A1 by setting the high bits, and gains an 8F
// prefix in the JIS X 0212 form. The single-byte kind drops the high byte, so 0x12E9 writes E9 and
// still succeeds. The UTF-8 rows sit on the length limits, 0x007F, 0x07FF and 0x0800.
const GenerateCase kGenerateCases[] = {
    {"one byte writes the low byte", &kSingleByteShiftTable, 0x12E9, 1, true, bytesOf({0xE9})},
    {"one byte needs room", &kSingleByteShiftTable, 0x41, 0, false, ""},
    {"two bytes high first", &kTwoByteShiftTable, 0x1234, 2, true, bytesOf({0x12, 0x34})},
    {"two bytes need room for two", &kTwoByteShiftTable, 0x1234, 1, false, ""},
    {"EUC pair sets the high bits", &kEUCPairShiftTable, 0x3021, 2, true, bytesOf({0xB0, 0xA1})},
    {"JIS X 0212 triple", &kJISX0212ShiftTable, 0x3021, 3, true, bytesOf({0x8F, 0xB0, 0xA1})},
    {"JIS X 0212 needs three", &kJISX0212ShiftTable, 0x3021, 2, false, ""},
    {"CNS plane 2 quadruple", &kCNSPlane2ShiftTable, 0x2121, 4, true,
     bytesOf({0x8E, 0xA2, 0xA1, 0xA1})},
    {"CNS plane 2 needs four", &kCNSPlane2ShiftTable, 0x2121, 3, false, ""},
    {"Shift_JIS ASCII", &kShiftJISShiftTable, 0x0041, 1, true, bytesOf({0x41})},
    {"Shift_JIS katakana", &kShiftJISShiftTable, 0x00B1, 1, true, bytesOf({0xB1})},
    {"Shift_JIS pair", &kShiftJISShiftTable, 0x82A0, 2, true, bytesOf({0x82, 0xA0})},
    {"Shift_JIS pair needs two", &kShiftJISShiftTable, 0x82A0, 1, false, ""},
    {"Shift_JIS code in no cell", &kShiftJISShiftTable, 0x00A0, 4, false, ""},
    {"JIS X 0201 in EUC writes 0x8E", &kJISX0201EUCShiftTable, 0x00B1, 2, true,
     bytesOf({0x8E, 0xB1})},
    {"UTF-8 U+007F is one byte", &kUTF8ShiftTable, 0x007F, 3, true, bytesOf({0x7F})},
    {"UTF-8 U+07FF is two bytes", &kUTF8ShiftTable, 0x07FF, 3, true, bytesOf({0xDF, 0xBF})},
    {"UTF-8 U+0800 is three bytes", &kUTF8ShiftTable, 0x0800, 3, true, bytesOf({0xE0, 0xA0, 0x80})},
    {"UTF-8 U+FFFF", &kUTF8ShiftTable, 0xFFFF, 3, true, bytesOf({0xEF, 0xBF, 0xBF})},
    {"UTF-8 three bytes need three", &kUTF8ShiftTable, 0x0800, 2, false, ""},
    {"a kind above 5 fails", &kBadKind, 0x41, 4, false, ""},
};

TEST(uGenerate, Cases) {
    for (const GenerateCase& c : kGenerateCases) {
        unsigned char out[8];
        // 0xEE appears in no expected output, so a byte that still holds it was not written. The
        // failure branch relies on this to show that a refused code leaves the first byte alone.
        std::memset(out, 0xEE, sizeof out);
        uint16_t length = 0;
        bool ok = uGenerate(c.table, nullptr, c.code, out, c.room, &length);
        EXPECT_EQ(ok, c.ok) << c.name;
        if (ok) {
            EXPECT_EQ(Bytes(reinterpret_cast<char*>(out), length), c.out) << c.name;
        } else {
            EXPECT_EQ(out[0], 0xEE) << c.name << ": wrote on failure";
        }
    }
}

TEST(uShiftTableForId, TheMapOfPart1106) {
    // The expected map written out a second time, independently of the function under test. Ids
    // that reach the end, such as 3, 5, 9 and 63, have no built-in shift table and must give null.
    auto expect = [](unsigned n) -> const uShiftTable* {
        if (n == 4) return &kShiftJISShiftTable;
        if (n == 7 || n == 37) return &kBig5ShiftTable;
        if (n == 8 || n == 12 || n == 24 || n == 26 || n == 28) return &kEUCPairShiftTable;
        if (n == 25) return &kCNSPlane2ShiftTable;
        if (n == 27) return &kJISX0201EUCShiftTable;
        if (n == 30) return &kJISX0212ShiftTable;
        if (n == 34) return &kUTF8ShiftTable;
        if (n <= 2 || n == 6 || n == 10 || n == 11 || (n >= 14 && n <= 23) || n == 29 || n == 31 ||
            (n >= 39 && n <= 46) || (n >= 52 && n <= 59))
            return &kSingleByteShiftTable;
        return nullptr;
    };
    // Covers each value of the low six bits, first plain and then with bits 6, 7 and 8 set.
    for (unsigned n = 0; n < 64; ++n) {
        EXPECT_EQ(uShiftTableForId(static_cast<unsigned short>(n)), expect(n)) << n;
        // The higher bits are flags that do not choose the table.
        EXPECT_EQ(uShiftTableForId(static_cast<unsigned short>(n | 0x1C0)), expect(n)) << n;
    }
    // The ids in use.
    EXPECT_EQ(uShiftTableForId(2), &kSingleByteShiftTable);
    // 260 is 256 + 4, so it selects what id 4 does; in the same way 290 is 256 + 34.
    EXPECT_EQ(uShiftTableForId(260), &kShiftJISShiftTable);
    EXPECT_EQ(uShiftTableForId(290), &kUTF8ShiftTable);
    // 515 is 512 + 3, and 3 has no table. It also shows that bit 9, which the loop does not set,
    // is ignored.
    EXPECT_EQ(uShiftTableForId(515), nullptr);
}

TEST(FindUTable, FirstRowWithTheId) {
    // A row with a null table, a missing row and a missing list give the same null result, so the
    // caller cannot tell them apart.
    EXPECT_EQ(FindUTable(7, kToyToList), &kToyTo);
    EXPECT_EQ(FindUTable(9, kToyToList), nullptr);  // a row may hold a null table
    EXPECT_EQ(FindUTable(8, kToyToList), nullptr);
    EXPECT_EQ(FindUTable(7, nullptr), nullptr);
}

TEST(FindUTableName, ByDirection) {
    // Each row gives the id, the .UF name and the .UT name. Direction 1 picks the first name and 0
    // the second, and the row with id 0 ends the map.
    resourceMapTable map[] = {
        {2, "L8859-1.UF", "L8859-1.UT"}, {6, "MACROMAN.UF", "MACROMAN.UT"}, {0, "", ""}};
    EXPECT_STREQ(FindUTableName(6, map, 1), "MACROMAN.UF");
    EXPECT_STREQ(FindUTableName(6, map, 0), "MACROMAN.UT");
    EXPECT_STREQ(FindUTableName(2, map, 0), "L8859-1.UT");
    EXPECT_EQ(FindUTableName(3, map, 1), nullptr);
    EXPECT_EQ(FindUTableName(2, nullptr, 1), nullptr);
}

TEST(TableLoading, MissingTableGivesMinus1010) {
    // Construction still yields an object when a table is missing; the failure is kept in its
    // status, so a caller has to ask GetStatus before relying on it.
    ConverterPtr c(toyConverter(&kMissingSet, kIntoUCS2));
    EXPECT_EQ(c->GetStatus(), -1010);
    unsigned char dst[8];
    // Both start at 1 to show that Convert clears them even when it refuses to run. A caller that
    // adds up the counts therefore adds nothing.
    unsigned written = 1, used = 1;
    EXPECT_EQ(c->Convert(dst, &written, 8, reinterpret_cast<const unsigned char*>("A"), 1, &used),
              -1010);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(used, 0u);
}

TEST(TableLoading, LoadsTheDirectionsSet) {
    // Each direction finds id 7 in its own list, so both have to load for the pair to be usable.
    ConverterPtr into(toyConverter(&kToySet, kIntoUCS2));
    ConverterPtr outOf(toyConverter(&kToySet, kOutOfUCS2));
    EXPECT_EQ(into->GetStatus(), 1);
    EXPECT_EQ(outOf->GetStatus(), 1);
    // Without a resource map nothing is loaded and the status is 1.
    TEncodingConverter bare("a", "b", &kMissingSet, nullptr, nullptr, 9, 2, nullptr, 0, kIntoUCS2);
    EXPECT_EQ(bare.GetStatus(), 1);
}

// ---- conversions: the engine's and the double-byte bases' edge cases

struct ConvertCase {
    const char* name;
    // A factory, so each case gets a fresh converter and no status or state is carried over from
    // the case before.
    std::function<TEncodingConverter*()> make;
    Bytes input;
    // Counts bytes, terminator included.
    long room;  // -1: the converter's TargetBufferSize
    // Without the terminator, which Convert does not count as written.
    Bytes output;
    // In these cases 1 means the source was finished, 2 that conversion stopped with input left,
    // -1009 that a length or the room was zero where that is refused, and -1304 that the source
    // ended inside a double-byte character.
    long status;
    // Source bytes, not characters. After status 2 or -1304 this is the offset at which the next
    // call should resume.
    unsigned used;
    // False where the output leaves no space for one, or where the call was refused before
    // writing.
    bool terminated;  // a terminator follows the output
};

// The generated Mac Roman data in its into-UCS-2 direction, next to the hand-made sets. Ownership
// passes to the caller, as with the other factories.
TEncodingConverter* macIn() {
    return NEWMACROMANTOUNICODEENCODINGCONVERTER();
}
TEncodingConverter* macOut() {
    return NEWUNICODETOMACROMANENCODINGCONVERTER();
}

// The engine turns a cut pair into U+FFFD, consumes it and returns 1, while the double-byte base
// leaves the lead byte unread and returns -1304. For an unmapped pair both consume the lead byte
// alone, so A4 41 in the engine gives U+FFFD and then U+0041. An empty source is accepted by the
// engine going out of UCS-2, but refused by macIn and by both double-byte bases.
const std::vector<ConvertCase>& convertCases() {
    // Rooms sit on the limits. Into UCS-2, the engine writes a unit into room 3 but not into room
    // 2, and adds the terminator only if two bytes are left. Going out, a two-byte code may fill
    // room 2 exactly, unterminated, while dbOut needs room 3 for it. dbIn stops once fewer than 4
    // bytes remain: room 5 takes one unit, then 3 are left. Slot ranges select by first byte on
    // reading only: going out, kTwoSlotSet writes U+00E9 as E9 although its first slot ends at
    // 0x7F.
    static const std::vector<ConvertCase> kCases = {
        // x-mac-roman into UCS-2
        {"mac in: 0x7F gives U+FFFD (no cell)", macIn, bytesOf({0x7F}), -1, ucs2Bytes({0xFFFD}), 1,
         1, true},
        {"mac in: 0x0A gives U+000A", macIn, bytesOf({0x0A}), -1, ucs2Bytes({0x000A}), 1, 1, true},
        {"mac in: zero byte stops, status 2", macIn, bytesOf({0x41, 0x00, 0x42}), -1,
         ucs2Bytes({0x0041}), 2, 1, true},
        {"mac in: zero byte first", macIn, bytesOf({0x00}), -1, ucs2Bytes({}), 2, 0, true},
        {"mac in: 0xDB is U+00A4", macIn, bytesOf({0xDB}), -1, ucs2Bytes({0x00A4}), 1, 1, true},
        {"mac in: 0xBD is U+2126", macIn, bytesOf({0xBD}), -1, ucs2Bytes({0x2126}), 1, 1, true},
        {"mac in: 0x80 is U+00C4", macIn, bytesOf({0x80, 0xFF}), -1, ucs2Bytes({0x00C4, 0x02C7}), 1,
         2, true},
        {"mac in: room 3 holds one unit, no terminator", macIn, bytesOf({0x41, 0x42}), 3,
         ucs2Bytes({0x41}), 2, 1, false},
        {"mac in: room 4 holds one unit and the terminator", macIn, bytesOf({0x41, 0x42}), 4,
         ucs2Bytes({0x41}), 2, 1, true},
        {"mac in: room 2 holds only the terminator", macIn, bytesOf({0x41}), 2, ucs2Bytes({}), 2, 0,
         true},
        {"mac in: zero length is -1009", macIn, bytesOf({}), 4, ucs2Bytes({}), -1009, 0, false},
        {"mac in: zero room is -1009", macIn, bytesOf({0x41}), 0, ucs2Bytes({}), -1009, 0, false},
        // x-mac-roman out of UCS-2
        {"mac out: U+007F gives ?", macOut, ucs2Bytes({0x007F}), -1, "?", 1, 2, true},
        {"mac out: U+0009 gives 0x09", macOut, ucs2Bytes({0x0009}), -1, bytesOf({0x09}), 1, 2,
         true},
        {"mac out: U+00A4 gives 0xDB", macOut, ucs2Bytes({0x00A4}), -1, bytesOf({0xDB}), 1, 2,
         true},
        {"mac out: U+2126 gives 0xBD", macOut, ucs2Bytes({0x2126}), -1, bytesOf({0xBD}), 1, 2,
         true},
        {"mac out: U+20AC gives ?", macOut, ucs2Bytes({0x20AC, 0x03A9}), -1, "??", 1, 4, true},
        {"mac out: U+0000 gives a zero byte", macOut, ucs2Bytes({0x0000, 0x0041}), -1,
         bytesOf({0x00, 0x41}), 1, 4, true},
        {"mac out: odd last byte unconsumed", macOut, ucs2Bytes({0x0041}) + "x", -1, "A", 2, 2,
         true},
        {"mac out: room 1 holds only the terminator", macOut, ucs2Bytes({0x41, 0x42}), 1, "", 2, 0,
         true},
        {"mac out: room 2 writes one unit", macOut, ucs2Bytes({0x41, 0x42}), 2, "A", 2, 2, true},
        {"mac out: empty source writes the terminator", macOut, "", 4, "", 1, 0, true},
        // the engine on a Big5-like set: two slots, multi-byte codes, what does not fit
        {"toy in: 0x0A never reaches the table", [] { return toyConverter(&kToySet, kIntoUCS2); },
         bytesOf({0x0A}), -1, ucs2Bytes({0x000A}), 1, 1, true},
        {"toy in: two-byte code", [] { return toyConverter(&kToySet, kIntoUCS2); },
         bytesOf({0xA4, 0x40, 0x41}), -1, ucs2Bytes({0x4E00, 0x0041}), 1, 3, true},
        {"toy in: unmapped pair gives U+FFFD, one byte consumed",
         [] { return toyConverter(&kToySet, kIntoUCS2); }, bytesOf({0xA4, 0x41}), -1,
         ucs2Bytes({0xFFFD, 0x0041}), 1, 2, true},
        {"toy in: cut pair gives U+FFFD for its lead byte",
         [] { return toyConverter(&kToySet, kIntoUCS2); }, bytesOf({0x41, 0xA4}), -1,
         ucs2Bytes({0x0041, 0xFFFD}), 1, 2, true},
        {"toy in: two slots by first byte", [] { return toyConverter(&kTwoSlotSet, kIntoUCS2); },
         bytesOf({0x41, 0xA4, 0x40, 0x7E}), -1, ucs2Bytes({0x0041, 0x4E00, 0x007E}), 1, 4, true},
        {"toy in: byte in no slot's range", [] { return toyConverter(&kTwoSlotSet, kIntoUCS2); },
         bytesOf({0x80, 0x41}), -1, ucs2Bytes({0xFFFD, 0x0041}), 1, 2, true},
        {"toy out: two-byte code", [] { return toyConverter(&kToySet, kOutOfUCS2); },
         ucs2Bytes({0x4E00, 0x0041}), -1, bytesOf({0xA4, 0x40, 0x41}), 1, 4, true},
        {"toy out: a code whose bytes do not fit is ? and consumed",
         [] { return toyConverter(&kTripleSet, kOutOfUCS2); }, ucs2Bytes({0x4E02}), 2, "?", 1, 2,
         true},
        {"toy out: a three-byte code", [] { return toyConverter(&kTripleSet, kOutOfUCS2); },
         ucs2Bytes({0x4E02}), -1, bytesOf({0x8F, 0xB0, 0xA1}), 1, 2, true},
        {"toy in: a three-byte code", [] { return toyConverter(&kTripleSet, kIntoUCS2); },
         bytesOf({0x8F, 0xB0, 0xA1, 0x41}), -1, ucs2Bytes({0x4E02, 0x0041}), 1, 4, true},
        {"toy in: a cut three-byte code", [] { return toyConverter(&kTripleSet, kIntoUCS2); },
         bytesOf({0x8F, 0xB0}), -1, ucs2Bytes({0xFFFD, 0xFFFD}), 1, 2, true},
        {"toy out: two-byte code fills the room exactly",
         [] { return toyConverter(&kToySet, kOutOfUCS2); }, ucs2Bytes({0x4E00}), 2,
         bytesOf({0xA4, 0x40}), 1, 2, false},
        {"toy out: unmapped unit below 0x21 passes",
         [] { return toyConverter(&kToySet, kOutOfUCS2); }, ucs2Bytes({0x0020, 0x0021}), -1,
         bytesOf({0x20, 0x3F}), 1, 4, true},
        {"toy out: two slots in order", [] { return toyConverter(&kTwoSlotSet, kOutOfUCS2); },
         ucs2Bytes({0x00E9, 0x4E00}), -1, bytesOf({0xE9, 0xA4, 0x40}), 1, 4, true},
        // the double-byte bases
        {"db in: lead byte last gives -1304", dbIn, bytesOf({0x41, 0xA4}), -1, ucs2Bytes({0x0041}),
         -1304, 1, true},
        {"db in: lone lead byte", dbIn, bytesOf({0xA4}), -1, ucs2Bytes({}), -1304, 0, true},
        {"db in: pair and single", dbIn, bytesOf({0xA4, 0x40, 0x41}), -1,
         ucs2Bytes({0x4E00, 0x0041}), 1, 3, true},
        {"db in: unmapped single byte", dbIn, bytesOf({0x80}), -1, ucs2Bytes({0xFFFD}), 1, 1, true},
        {"db in: an unmapped pair with an ASCII second byte takes its lead alone", dbIn,
         bytesOf({0xA4, 0x0A}), -1, ucs2Bytes({0xFFFD, 0x0A}), 1, 2, true},
        {"db in: less than 4 bytes of room stops with 2", dbIn, bytesOf({0x41, 0x42}), 5,
         ucs2Bytes({0x41}), 2, 1, true},
        {"db in: zero length is -1009", dbIn, bytesOf({}), 4, ucs2Bytes({}), -1009, 0, false},
        {"db out: room 2 and a two-byte code stops with 2", dbOut, ucs2Bytes({0x4E00}), 2, "", 2, 0,
         true},
        {"db out: room 3 holds a two-byte code", dbOut, ucs2Bytes({0x4E00}), 3,
         bytesOf({0xA4, 0x40}), 1, 2, true},
        {"db out: room 2 holds a one-byte code", dbOut, ucs2Bytes({0x0041, 0x0042}), 2, "A", 2, 2,
         true},
        {"db out: a unit of an absent row is ?", dbOut, ucs2Bytes({0x1234}), -1, "?", 1, 2, true},
        {"db out: a unit unmapped in its row is ?", dbOut, ucs2Bytes({0x4E01}), -1, "?", 1, 2,
         true},
        {"db out: odd last byte unconsumed", dbOut, ucs2Bytes({0x0041}) + "x", -1, "A", 2, 2, true},
        {"db out: zero length is -1009", dbOut, "", 4, "", -1009, 0, false},
    };
    return kCases;
}

TEST(TableEngine, EdgeCases) {
    for (const ConvertCase& c : convertCases()) {
        ConverterPtr converter(c.make());
        ASSERT_NE(converter, nullptr) << c.name;
        // A failed load would make the conversion results below meaningless, so the test stops
        // here.
        ASSERT_EQ(converter->GetStatus(), 1) << c.name;
        unsigned size = 0;
        // Asked for in each case, then replaced when the case sets its own room. The source
        // pointer is null because the estimate needs only the length.
        converter->TargetBufferSize(nullptr, static_cast<unsigned>(c.input.size()), &size);
        if (c.room >= 0) size = static_cast<unsigned>(c.room);
        // Four guard bytes beyond the stated room, so an overrun lands in memory the test owns and
        // shows up as a changed 0xEE.
        std::vector<unsigned char> dst(size + 4, 0xEE);
        // 99 matches no expected count, so each call, refused ones included, has to set both.
        unsigned written = 99, used = 99;
        long status = converter->Convert(dst.data(), &written, size,
                                         reinterpret_cast<const unsigned char*>(c.input.data()),
                                         static_cast<unsigned>(c.input.size()), &used);
        EXPECT_EQ(status, c.status) << c.name;
        EXPECT_EQ(used, c.used) << c.name;
        EXPECT_EQ(Bytes(reinterpret_cast<char*>(dst.data()), written), c.output) << c.name;
        // Nothing is written past the room given.
        for (unsigned i = size; i < dst.size(); ++i) EXPECT_EQ(dst[i], 0xEE) << c.name;
        if (c.terminated) {
            // One zero byte after a byte encoding, one zero unit after UCS-2.
            bool intoUCS2 = std::string(converter->toName()) == "ISO-10646-UCS-2";
            unsigned width = intoUCS2 ? 2 : 1;
            // Checked before reading the terminator: it must lie inside the room given, not in the
            // guard bytes.
            ASSERT_LE(written + width, size) << c.name;
            for (unsigned i = 0; i < width; ++i) EXPECT_EQ(dst[written + i], 0) << c.name;
        } else if (written < size) {
            // With room 3 and one unit written, byte 2 must still be 0xEE: half a terminator is
            // not allowed. For a refused call this checks the first byte. When the output fills
            // the room there is nothing to look at, hence the size test.
            EXPECT_EQ(dst[written], 0xEE) << c.name << ": unexpected terminator";
        }
    }
}

TEST(TableEngine, DoubleByteStatusIsTheResult) {
    ConverterPtr in(dbIn());
    unsigned char dst[16];
    unsigned written = 0, used = 0;
    // A lead byte with nothing after it, the simplest source that ends inside a character.
    const unsigned char cut[] = {0xA4};
    EXPECT_EQ(in->Convert(dst, &written, sizeof dst, cut, 1, &used), -1304);
    // The double-byte converter keeps the result of its last Convert as its status. GetStatus
    // therefore reports more than the load here, and has to be read before another call replaces
    // it.
    EXPECT_EQ(in->GetStatus(), -1304);
    unsigned size = 0;
    in->TargetBufferSize(nullptr, 10, &size);
    // 2 * 10 + 2: up to one two-byte unit for each source byte, and a two-byte terminator. The
    // other direction gives the same figure.
    EXPECT_EQ(size, 22u);
    ConverterPtr out(dbOut());
    out->TargetBufferSize(nullptr, 10, &size);
    EXPECT_EQ(size, 22u);
    // The double-byte constructors take no id or factor, so these are the values that the bases
    // supply themselves.
    EXPECT_EQ(in->mainId(), 0);
    EXPECT_EQ(out->bufferFactor(), 2);
}

// A single call with 64 KB or more of input: uScan's 16-bit count is clamped, not wrapped, so the
// first character of a 65,536-byte source is still read (a wrapped count would be 0).
TEST(TableEngine, LongSourceClampsTheRemainingCount) {
    ConverterPtr in(macIn());
    // Cut to 16 bits, these lengths would be 65535, 0, 1 and 0. The last two also pass the limit
    // part of the way through, so the count has to be clamped again for each character and not
    // just once.
    for (unsigned length : {65535u, 65536u, 65537u, 131072u}) {
        Bytes src(length, 'A');
        // A different last byte shows that the conversion reached the true end: 0x80 must come out
        // as U+00C4 in the last unit.
        src[length - 1] = static_cast<char>(0x80);
        // Exactly two bytes for each source byte plus the terminator. With less room the call
        // would stop early and not return 1.
        std::vector<unsigned char> dst(2 * length + 2);
        unsigned written = 0, used = 0;
        ASSERT_EQ(in->Convert(dst.data(), &written, static_cast<unsigned>(dst.size()),
                              reinterpret_cast<const unsigned char*>(src.data()), length, &used),
                  1);
        EXPECT_EQ(used, length);
        EXPECT_EQ(written, 2 * length);
        uint16_t first, last;
        // Copied out instead of read through a cast pointer, which would break the aliasing rules
        // for a byte buffer.
        std::memcpy(&first, dst.data(), 2);
        std::memcpy(&last, dst.data() + 2 * (length - 1), 2);
        EXPECT_EQ(first, 0x0041) << length;
        EXPECT_EQ(last, 0x00C4) << length;
    }
}

TEST(TableEngine, MacRomanConverterShape) {
    ConverterPtr in(macIn());
    ConverterPtr out(macOut());
    EXPECT_STREQ(in->fromName(), "x-mac-roman");
    EXPECT_STREQ(in->toName(), "ISO-10646-UCS-2");
    EXPECT_STREQ(out->toName(), "x-mac-roman");
    EXPECT_EQ(in->mainId(), 6);
    // The factor follows the direction, 2 into UCS-2 and 1 out of it, while dbOut above reports 2
    // because its codes can take two bytes.
    EXPECT_EQ(in->bufferFactor(), 2);
    EXPECT_EQ(out->bufferFactor(), 1);
    // Two converters are alive at this point and the value is still 1, so it does not count
    // converters.
    EXPECT_EQ(gCoreModuleReferenced.load(), 1u);
}

}  // namespace
