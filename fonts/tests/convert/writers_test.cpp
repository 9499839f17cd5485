// The Type 42 and CIDFont writers on built fonts: header lines and scaled values, names from
// outside made safe, the Encoding, every error code and what is written then, the code-to-CID
// and CID-to-code maps, and the CID map's hex strings read back by Python.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>

#include "base/crc32.h"
#include "convert/cid_writer.h"
#include "convert/type42_writer.h"
#include "font_files.h"
#include "sfnt_builder.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/stdout_capture.h"

// Comparison and printing of map pairs, for the expectations below.
namespace tessmer {
// Both operators sit in namespace tessmer because std::vector's comparison and gtest's printer
// find them by argument-dependent lookup; in the unnamed namespace below they would not be found
// from there.
bool operator==(const mapping& a, const mapping& b) {
    return a.source == b.source && a.target == b.target;
}
// The source prints in hexadecimal and the target in decimal, which suits a code-to-CID pair. In
// an inverted map the roles change, so {100, 0x41} prints as (64 65). Ending on std::dec leaves
// the stream in decimal for what gtest prints next.
std::ostream& operator<<(std::ostream& os, const mapping& m) {
    return os << "(" << std::hex << m.source << " " << std::dec << m.target << ")";
}
}  // namespace tessmer

namespace {

using namespace tessmer_test;
using tessmer::TrueTypeFont;
using tessmer::TT2CIDError;
using tessmer::TT2T42Error;

// The manager is built at the first call and then shared. As a default argument, &tables() is
// evaluated at each call that leaves the manager out, so a test that passes nullptr really runs
// without one.
tessmer::XlatManager& tables() {
    static tessmer::XlatManager xman(tableFolder().c_str());
    return xman;
}

// The text is kept even when the writer throws, so a test can tell an error raised before output
// began from one raised halfway.
struct Written {
    int error = -1;  // -1 when the writer finished
    std::string text;
};

Written type42(const std::string& fontPath, int encoding = 1, const char* fontName = nullptr,
               bool noLimit = false, tessmer::XlatManager* xman = &tables()) {
    TrueTypeFont font(fontPath.c_str());
    Written w;
    // The exception is caught inside the callback, so printed() returns normally with whatever was
    // written up to the throw. Letting it escape would lose that partial text.
    w.text = printed([&](FILE* out) {
        try {
            tessmer::TrueType2Type42(font, encoding, xman, out, noLimit, fontName);
        } catch (const TT2T42Error& e) {
            w.error = e.code();
        }
    });
    return w;
}

// The built font with a change, written into dir.
std::string changedFont(const vqtest::TempDir& dir, const char* name,
                        const std::function<void(SfntBuilder&)>& change) {
    // A fresh builder for each call, so that changes made for one case do not carry over to the
    // next font.
    SfntBuilder b;
    change(b);
    return writeFont(dir, name, b.build());
}

// Returns the first line that begins with the given text, without its newline, or an empty string
// when there is none. The very first line is looked at last, because the search is for a newline
// followed by the text.
std::string line(const std::string& text, const std::string& start) {
    size_t at = text.find("\n" + start);
    // rfind with position 0 can match at the start alone, so this is a prefix test on the first
    // line.
    if (at == std::string::npos)
        return text.rfind(start, 0) == 0 ? text.substr(0, text.find('\n')) : "";
    // Here at is the index of the newline before the match. In "a\n/FontName X\n" it is 1 and the
    // next newline is at 13, so 13 - 1 - 1 = 11 characters are taken. On a last line without a
    // newline the length is huge and substr stops at the end of the text.
    return text.substr(at + 1, text.find('\n', at + 1) - at - 1);
}

TEST(FontsType42, WritesTheFontDictionaryInItsOrder) {
    vqtest::TempDir dir("t42");
    SfntBuilder b(4);
    // At 2048 units per em the box becomes -488.28, -0.49, 999.51 and 2000, and the header expects
    // -488, 0, 999 and 2000. So fractions are cut toward zero: rounding to nearest would give 1000
    // for xMax, and rounding down would give -489 and -1 for the minimums.
    Head h;
    h.xMin = -1000;
    h.yMin = -1;
    h.xMax = 2047;
    h.yMax = 4096;
    b.table("head") = headTable(h);
    // Name indexes from 258 up point into the strings that follow, so glyph 1 is "A" and glyph 2
    // is "B", while 0 and 3 are the standard names .notdef and space. Each length byte is a
    // literal of its own, since "\x01A" would be read as one hex escape. The last two numbers come
    // back as 4096 and 8192 in %%VMUsage.
    b.table("post") = postTable(0x00020000,
                                be16(4) + be16(0) + be16(258) + be16(259) + be16(3) +
                                    "\x01"
                                    "A"
                                    "\x01"
                                    "B",
                                0x1000, 0x2000);
    std::string path = writeFont(dir, "f.ttf", b.build());
    Written w = type42(path);
    ASSERT_EQ(w.error, -1);
    // Searching backwards from position 0 makes this a prefix test, so nothing may come before the
    // header, and its lines must follow one another exactly. The file's path is part of it, as the
    // writer puts it in a comment line.
    EXPECT_EQ(w.text.rfind(
                  "%!PS-TrueTypeFont-1.0-1.32768\n%%VMUsage: 4096 8192\n"
                  "%- Generated from a TrueType font file: '" +
                      path +
                      "'\n11 dict begin\n"
                      "/FontName /TestFont def\n/PaintType 0 def\n/FontMatrix [1 0 0 1 0 0] def\n"
                      "/FontBBox [-488 0 999 2000] def\n/FontType 42 def\n/Encoding 256 array\n"
                      "dup 0 /.notdef put\n",
                  0),
              0u)
        << w.text.substr(0, 600);
    // Latin-1 'B' is U+0042, glyph 1 of the built font, named "A" by its `post` table.
    EXPECT_NE(w.text.find("dup 66 /A put\ndup 67 /B put\ndup 68 /space put\ndup 69 /.notdef put\n"),
              std::string::npos);
    // The first "readonly def" is the one that closes the Encoding; CharStrings has a later one.
    // Were it missing, npos would fail the first comparison. A missing /CharStrings would pass the
    // second one, but substr would then throw.
    size_t encoding = w.text.find("readonly def\n");
    size_t sfnts = w.text.find("/sfnts [<\n");
    size_t charStrings = w.text.find("/CharStrings 4 dict dup begin\n");
    ASSERT_NE(sfnts, std::string::npos);
    EXPECT_LT(encoding, sfnts);
    EXPECT_LT(sfnts, charStrings);
    // The rest of the text is compared whole, so this also shows that nothing follows definefont.
    // The dictionary size 4 is the glyph count, .notdef included.
    EXPECT_EQ(w.text.substr(charStrings),
              "/CharStrings 4 dict dup begin\n/.notdef 0 def\n/A 1 def\n/B 2 def\n/space 3 def\n"
              "end readonly def\nFontName currentdict end definefont pop\n");
}

TEST(FontsType42, NamesFromOutsideAreMadeSafe) {
    vqtest::TempDir dir("t42");
    SfntBuilder b;
    // Space, slash, parenthesis and the control byte each become one underscore, so "x)\x01y"
    // turns into x__y. Left as they are, a slash or a space would split the name into several
    // PostScript tokens.
    b.table("post") = postTable2({".notdef", "a b/c", "x)\x01y"});
    // The path lands in a PostScript comment, which a raw newline would end, leaving "break
    // (x).ttf" to be run as code. The newline is therefore expected as '?', while spaces and
    // parentheses may stay because they mean nothing in a comment.
    std::string path = writeFont(dir, "line\nbreak (x).ttf", b.build());
    Written w = type42(path, 1, "My Font (x) def");
    ASSERT_EQ(w.error, -1);
    EXPECT_EQ(line(w.text, "/FontName"), "/FontName /My_Font__x__def def");
    EXPECT_EQ(line(w.text, "%- Generated"),
              "%- Generated from a TrueType font file: '" + dir.path() + "/line?break (x).ttf'");
    // The altered names must be the same in the Encoding and in CharStrings, because the
    // interpreter looks up the one in the other.
    EXPECT_NE(w.text.find("dup 66 /a_b_c put\n"), std::string::npos);
    EXPECT_NE(w.text.find("dup 67 /x__y put\n"), std::string::npos);
    EXPECT_NE(w.text.find("/a_b_c 1 def\n/x__y 2 def\n"), std::string::npos);
}

// The name is taken from the caller if given, then from the font's `name` table. A table without
// records leads to a name made from the file's path, and an empty PostScript name leads to the
// temporary name.
TEST(FontsType42, FontNameFallsBackToTheFontThenTheTemporaryName) {
    vqtest::TempDir dir("t42");
    SfntBuilder noRecords;
    noRecords.table("name") = nameTable({});
    std::string derived = writeFont(dir, "My Font.ttf", noRecords.build());
    std::string expected = dir.path() + "/My Font.ttf";
    // The expectation covers the whole path, folders included, so "/My Font.ttf" ends as
    // _My_Font_ttf. The cast matters because isalnum is undefined for negative char values.
    for (char& c : expected)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    EXPECT_EQ(line(type42(derived).text, "/FontName"), "/FontName /" + expected + " def");
    EXPECT_EQ(line(type42(derived, 1, "Given").text, "/FontName"), "/FontName /Given def");

    SfntBuilder empty;
    // Name ID 6 is the PostScript name. The record exists but has no text, which takes another
    // path than the table without records above.
    empty.table("name") = nameTable({{3, 1, 0x409, 6, ""}});
    std::string path = writeFont(dir, "empty.ttf", empty.build());
    std::string bytes = vqtest::readFile(path);
    // The temporary name is "tt" and the CRC-32 of the whole file as eight hex digits: ten
    // characters and the terminator, which fit the 16 bytes. It depends on the contents alone, so
    // the same font gets the same name in whatever folder it lies.
    char temp[16];
    std::snprintf(
        temp, sizeof temp, "tt%08X",
        static_cast<unsigned>(tessmer::crc32(bytes.data(), static_cast<unsigned>(bytes.size()))));
    EXPECT_EQ(line(type42(path).text, "/FontName"), std::string("/FontName /") + temp + " def");
    TrueTypeFont font(path.c_str());
    EXPECT_STREQ(tessmer::MakeTempName(font).c_str(), temp);
}

TEST(FontsType42, TranslationGapsAndMissingGlyphsAreNotdef) {
    vqtest::TempDir dir("t42");
    std::string path = writeFont(dir, "f.ttf", SfntBuilder(30).build());
    // Shift_JIS: 0x41 is 'A' (glyph 0's name, as 'A' itself has no glyph); 0x80 has no
    // translation, so glyph 0 of U+0000; 0xB1 is U+FF71, which the font lacks.
    Written w = type42(path, tessmer::kEncShiftJIS);
    ASSERT_EQ(w.error, -1);
    // Code 66 is the control: it reaches a real glyph, so the .notdef entries below come from
    // their own codes and not from an Encoding in which nothing was translated.
    EXPECT_NE(w.text.find("dup 66 /glyph1 put\n"), std::string::npos);
    EXPECT_NE(w.text.find("dup 65 /.notdef put\n"), std::string::npos);
    EXPECT_NE(w.text.find("dup 128 /.notdef put\n"), std::string::npos);
    EXPECT_NE(w.text.find("dup 177 /.notdef put\n"), std::string::npos);
}

// A `post` table of version 3.0 names no glyph: the Encoding and CharStrings agree on the names
// formed from the Unicode `cmap` (the built font maps 'A' + g to glyph g).
TEST(FontsType42, EncodingReachesTheGlyphsOfAFontWithoutPostNames) {
    vqtest::TempDir dir("t42");
    SfntBuilder b(30);
    // Version 3.0 carries no names, so 0x42 must give /B from its Unicode value. Code 94 is 65 +
    // 29, the last of the 30 glyphs, which checks the upper end of the range.
    b.table("post") = postTable(0x00030000);
    Written w = type42(writeFont(dir, "f.ttf", b.build()));
    ASSERT_EQ(w.error, -1);
    for (const char* part : {"dup 66 /B put\n", "dup 94 /asciicircum put\n",
                             "dup 65 /.notdef put\n", "/B 1 def\n", "/asciicircum 29 def\n"})
        EXPECT_NE(w.text.find(part), std::string::npos) << part;
}

// The writer runs while the array of cases is being built, so the loop at the end merely compares
// stored results. Where nothingWritten is true, the error has to come before the first byte of
// output.
TEST(FontsType42, ErrorsAndWhatIsWrittenThen) {
    vqtest::TempDir dir("t42");
    auto font = [&](const char* name, const std::function<void(SfntBuilder&)>& change) {
        return changedFont(dir, name, change);
    };
    // The font box is scaled to 1000 units by a division by unitsPerEm, so zero has to be refused
    // before the header is written.
    Head zero;
    zero.unitsPerEm = 0;
    std::string good = font("good.ttf", [](SfntBuilder&) {});
    // An empty path gives a manager without tables. It must end in the same error as no manager at
    // all.
    tessmer::XlatManager none("");
    // A false nothingWritten makes no claim about the text. It is used both for runs that finish
    // and for kTooLong, which can turn up after output has begun.
    struct Case {
        const char* what;
        Written w;
        int error;
        bool nothingWritten;
    } cases[] = {
        {"no table for the encoding", type42(good, 77), TT2T42Error::kNoTable, true},
        {"no manager", type42(good, 1, nullptr, false, nullptr), TT2T42Error::kNoTable, true},
        {"empty manager", type42(good, 1, nullptr, false, &none), TT2T42Error::kNoTable, true},
        {"no fpgm", type42(font("fpgm.ttf", [](SfntBuilder& b) { b.remove("fpgm"); })),
         TT2T42Error::kMissingTables, true},
        {"no usable cmap",
         type42(font("cmap.ttf",
                     [](SfntBuilder& b) {
                         // The table is present, but its one subtable is a Macintosh one in format
                         // 0. The writer reports this with the same code as a font without a
                         // `cmap`.
                         b.table("cmap") = cmapTable({{1, 0, cmapFormat0({})}});
                     })),
         TT2T42Error::kNoCmap, true},
        {"no cmap at all", type42(font("nocmap.ttf", [](SfntBuilder& b) { b.remove("cmap"); })),
         TT2T42Error::kNoCmap, true},
        {"no post", type42(font("post.ttf", [](SfntBuilder& b) { b.remove("post"); })),
         TT2T42Error::kNoPost, true},
        {"post of an unknown version",
         type42(font("post4.ttf", [](SfntBuilder& b) { b.table("post") = postTable(0x00040000); })),
         TT2T42Error::kNoPost, true},
        {"unitsPerEm 0",
         type42(font("upm.ttf", [&](SfntBuilder& b) { b.table("head") = headTable(zero); })),
         TT2T42Error::kNoUnits, true},
        {"a 70,000-byte hmtx",
         type42(
             font("hmtx.ttf", [](SfntBuilder& b) { b.table("hmtx") = std::string(70000, '\0'); })),
         TT2T42Error::kTooLong, false},
        {"a 70,000-byte hmtx without the limit",
         type42(
             font("hmtx2.ttf", [](SfntBuilder& b) { b.table("hmtx") = std::string(70000, '\0'); }),
             1, nullptr, true),
         -1, false},
        {"a 70,000-byte cmap",
         type42(font("bigcmap.ttf",
                     [](SfntBuilder& b) {
                         // The subtable works and the zeros behind it only add size. The run
                         // finishes with the limit on, so the length check that stops a long
                         // `hmtx` does not apply to `cmap`.
                         b.table("cmap") = cmapTable({{3, 1, cmapFormat4({{0x42, 1}})}}) +
                                           std::string(70000, '\0');
                     })),
         -1, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.w.error, c.error) << c.what;
        if (c.nothingWritten) {
            EXPECT_EQ(c.w.text, "") << c.what;
        }
    }
}

// With 4-byte offsets the `loca` table takes 20,001 * 4 = 80,004 bytes, more than the 65,535 a
// PostScript string can hold. Short offsets would need 40,002 bytes and fit, so locFormat must be
// 1 here.
TEST(FontsType42, LongLocaOfTwentyThousandGlyphsNeedsNoLimit) {
    vqtest::TempDir dir("t42");
    SfntBuilder b(2);
    Head h;
    h.locFormat = 1;
    b.table("head") = headTable(h);
    b.table("maxp") = maxpTable(20000);
    // `loca` has one offset more than there are glyphs, the last one marking the end of the last
    // glyph. With every offset 0 all glyphs are empty, which is why `glyf` can be empty too.
    b.table("loca") = locaTable(std::vector<uint32_t>(20001, 0), 1);
    b.table("glyf") = "";
    std::string path = writeFont(dir, "f.ttf", b.build());
    // Checked first, so that a file of uneven length cannot be what decides the two results below.
    ASSERT_EQ(vqtest::readFile(path).size() % 4, 0u);
    EXPECT_EQ(type42(path).error, TT2T42Error::kTooLong);
    EXPECT_EQ(type42(path, 1, nullptr, true).error, -1);
}

// ---- CIDFont ----

std::vector<tessmer::mapping> asVector(const tessmer::mapping* m, int n) {
    // Copies the pairs so that gtest can compare and print them as a vector. The array stays with
    // its owner, and n must not exceed its length.
    return std::vector<tessmer::mapping>(m, m + n);
}

// Makes a CMap whose codes are already Unicode values, so it needs no translation table. Ranges
// are {first code, last code, first CID} and chars are {code, CID}.
tessmer::CMap unicodeCMap(std::vector<tessmer::CMap::CIDRange> ranges,
                          std::vector<tessmer::CMap::CIDChar> chars) {
    tessmer::CMap c;
    c.name = "Unicode-Test";
    // The name must be set before this call. The record passed is an empty one, so the encoding
    // has to come from the name and not from the Adobe Identity entry filled in on the next line.
    c.encoding = tessmer::getEncoding(tessmer::CIDSystemInfoRecord{}, c.name);
    c.cidSystemInfo = {{"Adobe", "Identity", 0}};
    c.cidRanges = std::move(ranges);
    c.cidChars = std::move(chars);
    return c;
}

// These helpers work on an array the caller provides, and n, passed by reference, grows with each
// new source. The caller must leave room: neither AddUnique nor InsertAt is told the capacity.
TEST(FontsCIDMaps, SortedArrayHelpers) {
    tessmer::mapping m[8];
    int n = 0;
    tessmer::AddUnique(m, n, 30, 1);
    tessmer::AddUnique(m, n, 10, 2);
    tessmer::AddUnique(m, n, 20, 3);
    // Source 10 is already there, so its target changes from 2 to 4 and n stays at 3.
    tessmer::AddUnique(m, n, 10, 4);
    EXPECT_EQ(asVector(m, n), (std::vector<tessmer::mapping>{{10, 4}, {20, 3}, {30, 1}}));
    int at = -1;
    EXPECT_TRUE(tessmer::Search(m, n, 20, at));
    EXPECT_EQ(at, 1);
    // When a source is missing, Search leaves in at the index where it belongs: 25 goes between 20
    // at index 1 and 30 at index 2. InsertAt relies on that index to keep the order.
    EXPECT_FALSE(tessmer::Search(m, n, 25, at));
    EXPECT_EQ(at, 2);
    tessmer::InsertAt(m, n, 25, 9, at);
    EXPECT_EQ(asVector(m, n), (std::vector<tessmer::mapping>{{10, 4}, {20, 3}, {25, 9}, {30, 1}}));
    tessmer::mapping s[] = {{5, 0}, {3, 1}, {9, 2}, {1, 3}};
    // Both bounds are inclusive, so 0 and 3 sort all four pairs.
    tessmer::SortMappingBySource(s, 0, 3);
    EXPECT_EQ(asVector(s, 4), (std::vector<tessmer::mapping>{{1, 3}, {3, 1}, {5, 0}, {9, 2}}));
}

TEST(FontsCIDMaps, LaterPairsWinAndCodesWithoutUnicodeGo) {
    tessmer::mapping* map = nullptr;
    // The range alone would give 0x41 the CID 1 + (0x41 - 0x20) = 34. The single char comes later
    // and replaces that with 100, so the count stays at 0x7E - 0x20 + 1 = 0x5F.
    tessmer::CMap c = unicodeCMap({{0x20, 0x7E, 1}}, {{0x41, 100}});
    int n = tessmer::ProcessCMapFile(c, map, nullptr);
    // ProcessCMapFile hands back a new array that the caller must delete[], so it goes into a
    // unique_ptr before an ASSERT can leave the test.
    std::unique_ptr<tessmer::mapping[]> owned(map);
    ASSERT_EQ(n, 0x5F);
    EXPECT_EQ(map[0x21], (tessmer::mapping{0x41, 100}));
    tessmer::mapping* inverted = nullptr;
    int k = tessmer::InvertAndSort(map, n, inverted);
    std::unique_ptr<tessmer::mapping[]> ownedInverted(inverted);
    ASSERT_EQ(k, 0x5F);
    for (int i = 0; i < k; ++i) EXPECT_NE(inverted[i].source, 34u) << "CID 34 has no code now";
    EXPECT_EQ(inverted[k - 1], (tessmer::mapping{100, 0x41}));

    // Shift_JIS codes through the generated table: 0x80 has no Unicode value and goes.
    tessmer::CMap sjis = unicodeCMap({{0x7F, 0x81, 10}, {0x82A0, 0x82A0, 20}}, {});
    // The helper set the Unicode encoding. Overwriting it makes the codes go through the manager's
    // table, so the sources of the map become Unicode values: 0x82A0 turns into U+3042.
    sjis.encoding = tessmer::kEncShiftJIS;
    n = tessmer::ProcessCMapFile(sjis, map, &tables());
    // The call has replaced the pointer in map, while owned still holds the earlier array. reset
    // frees that one and takes the new one. The calls that return 0 are not followed by a reset.
    owned.reset(map);
    // 0x81, a lead byte in Shift_JIS, goes as well. Codes that are dropped do not shift the CIDs
    // of the others: 0x7F keeps 10 and 0x82A0 keeps 20.
    EXPECT_EQ(asVector(map, n), (std::vector<tessmer::mapping>{{0x7F, 10}, {0x3042, 20}}));
    // Without a manager, or with an unknown encoding, there is no map.
    EXPECT_EQ(tessmer::ProcessCMapFile(sjis, map, nullptr), 0);
    sjis.encoding = -1;
    EXPECT_EQ(tessmer::ProcessCMapFile(sjis, map, &tables()), 0);
    // Codes beyond 16 bits in a Unicode CMap go too.
    tessmer::CMap wide = unicodeCMap({}, {{0x1F600, 5}, {0x41, 6}});
    n = tessmer::ProcessCMapFile(wide, map, nullptr);
    owned.reset(map);
    EXPECT_EQ(asVector(map, n), (std::vector<tessmer::mapping>{{0x41, 6}}));
    // More than 1,048,576 codes is no map.
    tessmer::CMap huge = unicodeCMap({{0, 0xFFFFFFFF, 0}}, {});
    EXPECT_EQ(tessmer::ProcessCMapFile(huge, map, nullptr), 0);
}

TEST(FontsCIDMaps, PrivateUseCodesGiveWay) {
    // The private use area runs from E000 to F8FF, so F900 is the first ordinary code after it.
    // For CID 4, E002 does not displace E001, since both are private, but F900 does. One code may
    // also serve several CIDs, as 4E00 does here.
    tessmer::mapping map[] = {{0x4E00, 1}, {0x4E00, 2}, {0x4E01, 2}, {0x4E00, 3}, {0xE000, 1},
                              {0xE000, 3}, {0xE001, 4}, {0xE002, 4}, {0xF900, 4}};
    tessmer::mapping* inverted = nullptr;
    int n = tessmer::InvertAndSort(map, 9, inverted);
    std::unique_ptr<tessmer::mapping[]> owned(inverted);
    // CID 1: 4E00 before E000; 2: 4E00 before 4E01; 3: 4E00 stays; 4: F900 replaces E001.
    EXPECT_EQ(asVector(inverted, n),
              (std::vector<tessmer::mapping>{{1, 0x4E00}, {2, 0x4E00}, {3, 0x4E00}, {4, 0xF900}}));
    // With nothing but private codes the first one stays, so CID 7 is not lost. F8FF is the last
    // code of the area.
    tessmer::mapping pua[] = {{0xE000, 7}, {0xF8FF, 7}};
    n = tessmer::InvertAndSort(pua, 2, inverted);
    owned.reset(inverted);
    EXPECT_EQ(asVector(inverted, n), (std::vector<tessmer::mapping>{{7, 0xE000}}));
}

TEST(FontsCIDMaps, HexStringsOfAtMost65535Bytes) {
    std::string small = printed([](FILE* out) {
        const unsigned char d[] = {0x01, 0x23, 0xAB};
        tessmer::psWriteHexString(out, d, 3);
    });
    EXPECT_EQ(small, "<\n0123AB>\n");
    // 32 bytes fill one row of 64 digits exactly. The closing mark must follow directly, with no
    // line break or empty row before it.
    std::string row(32, '\x11');
    std::string exact = printed([&](FILE* out) {
        tessmer::psWriteHexString(out, reinterpret_cast<const unsigned char*>(row.data()), 32);
    });
    EXPECT_EQ(exact, "<\n" + std::string(64, '1') + ">\n");
    // Ten bytes over the limit, so the data must split into strings of 65,535 and 10 bytes.
    std::string big(65535 + 10, '\x22');
    std::string two = printed([&](FILE* out) {
        tessmer::psWriteHexString(out, reinterpret_cast<const unsigned char*>(big.data()),
                                  static_cast<unsigned>(big.size()));
    });
    std::vector<std::string> strings = hexStrings(two);
    ASSERT_EQ(strings.size(), 2u);
    EXPECT_EQ(strings[0].size(), 65535u);
    EXPECT_EQ(strings[1].size(), 10u);
    // A string that is followed by another ends with a line break before its '>', although its
    // last row has 31 bytes and is not full (65,535 = 2047 * 32 + 31). The final string has no
    // such break.
    EXPECT_NE(two.find("2222\n>\n<\n2222"), std::string::npos);
    EXPECT_EQ(two.substr(two.size() - 4), "22>\n");
}

struct CIDWritten {
    int error = -1;
    std::string text;
    std::string verbose;
};

// Runs the CIDFont writer with its progress messages on. The resource text, the messages and the
// error code are collected separately, so a failing run can still be examined.
CIDWritten cidfont(const std::string& path, tessmer::CMap cmap, bool noLimit = false,
                   tessmer::XlatManager* xman = &tables()) {
    TrueTypeFont font(path.c_str());
    CIDWritten w;
    // Descriptor 2 is stderr, where the writer sends its progress and error texts. The capture has
    // to begin before the writer runs, and its text is read before it goes out of scope.
    vqtest::OutputCapture err(2);
    w.text = printed([&](FILE* out) {
        try {
            // Success is a return value of 0. When the writer throws, the comparison is not
            // reached and the code goes into w.error instead.
            EXPECT_EQ(tessmer::TrueType2CID(font, cmap, xman, out, noLimit, true), 0);
        } catch (const TT2CIDError& e) {
            w.error = e.code();
        }
    });
    w.verbose = err.text();
    return w;
}

// The CID map as peers/cidfont_parse.py reads it from the resource.
std::string pythonReading(const vqtest::TempDir& dir, const std::string& resource) {
    std::string out = dir / "f.cid";
    EXPECT_TRUE(vqtest::writeFile(out, resource));
    // Starting at -1 means that a command which sets no status cannot pass for a successful one.
    int status = -1;
    std::string parsed =
        vqtest::capture(VQ_PYTHON " " VQ_SOURCE_DIR "/fonts/tests/convert/peers/cidfont_parse.py " +
                            vqtest::quote(out),
                        &status);
    EXPECT_EQ(status, 0);
    return parsed;
}

TEST(FontsCIDFont, WritesTheResourceWithItsCIDMap) {
    vqtest::TempDir dir("cid");
    SfntBuilder b(6);
    // IDs 6, 4, 0, 5 and 1 become the CIDFontName, FullName, Notice, version and FamilyName. Names
    // turn odd characters into underscores, while strings escape them: parentheses and backslashes
    // get a backslash, and the newline becomes \012.
    b.table("name") = nameTable({{3, 1, 0x409, 6, utf16("Test PS(x)")},
                                 {1, 0, 0, 4, "Full ) show (Name"},
                                 {1, 0, 0, 0, std::string("Line\nBreak\\", 11)},
                                 {1, 0, 0, 5, "1.0"},
                                 {1, 0, 0, 1, "Family"}});
    std::string path = writeFont(dir, "f.ttf", b.build());
    // U+0042 is glyph 1 and U+0046 glyph 5 of the built font; CID 1 has no glyph.
    CIDWritten w = cidfont(path, unicodeCMap({{0x42, 0x43, 2}}, {{0x46, 8719}, {0x20, 1}}));
    ASSERT_EQ(w.error, -1) << w.verbose;
    EXPECT_EQ(w.verbose,
              "Processing 'cmap' table...\nProcessing CMap file...\n"
              "Creating a CID to Unicode translation...\nCreating a CID to GID translation...\n"
              "Writing output...\nDone!\n");
    EXPECT_EQ(
        w.text.rfind(
            "%!PS-Adobe-3.0 Resource-CIDFont\n%%DocumentNeededResources: ProcSet (CIDInit)\n"
            "%%IncludeResource: ProcSet (CIDInit)\n%%BeginResource: CIDFont (Test PS(x))\n"
            "%%Title: (Test PS(x) Adobe Identity 0)\n%%Version: 1.000\n\n"
            "% Converted by Vandrel Corvalen\n"
            "% tessmer library version: 2.1.372 (Apr 03, 2003, 16:21:02 PST)\n\n"
            "\n/CIDInit /ProcSet findresource begin\n\n20 dict begin\n\n"
            "/CIDFontName /Test_PS_x_ def\n/CIDFontVersion 1.000 def\n/CIDFontType 2 def\n"
            "\n/CIDSystemInfo 3 dict dup begin\n/Registry (Adobe) def\n/Ordering (Identity) def\n"
            "/Supplement 0 def\nend def\n\n/FontBBox [ -48 -97 488 732 ] def\n"
            "/FontMatrix [ 1 0 0 1 0 0 ] def\n\n/FontInfo 4 dict dup begin\n"
            "/FamilyName (Family) def\n/FullName (Full \\) show \\(Name) def\n"
            "/Notice (Line\\012Break\\\\) def\n/version (1.0) def\nend readonly def\n"
            "\n/CharStrings 1 dict dup begin\n/.notdef 0 def\nend readonly def\n"
            "\n/CIDCount 8720 def\n/FontType 42 def\n/Encoding 256 array def\n"
            "0 1 255 {Encoding exch /.notdef put } for\n/GDBytes 2 def\n/CIDMap <\n",
            0),
        0u)
        << w.text.substr(0, 1500);
    // The map fits one string here, so it ends in a plain hex string. The "] def" at the end
    // closes the font data, after which the CIDFont is registered under its name.
    const std::string end =
        "00\n>\n] def\nCIDFontName currentdict /CIDFont defineresource pop\nend\nend\n\n"
        "%%EndResource\n%%EOF\n";
    // Without this check a text shorter than the ending would make the subtraction below wrap
    // around.
    ASSERT_GT(w.text.size(), end.size());
    EXPECT_EQ(w.text.substr(w.text.size() - end.size()), end);

    // The count is the highest CID plus one, 8719 + 1, and each entry takes two bytes, which gives
    // 17,440. CID 1 is missing from the list because the font has no glyph for U+0020.
    EXPECT_EQ(pythonReading(dir, w.text),
              "count 8720\nstrings 17440\narray no\n2 1\n3 2\n8719 5\n");
}

// 40,000 CIDs need 80,000 bytes, split as 65,535 + 14,465. The first length is odd, so the entry
// of CID 32767 has its high byte in the first string and its low byte in the second. Reading glyph
// 5 back for CID 39999 shows that the second string is aligned.
TEST(FontsCIDFont, FortyThousandCIDsTakeTwoStringsInAnArray) {
    vqtest::TempDir dir("cid");
    std::string path = writeFont(dir, "f.ttf", SfntBuilder(6).build());
    CIDWritten w = cidfont(path, unicodeCMap({{0x42, 0x43, 1}}, {{0x46, 39999}}));
    ASSERT_EQ(w.error, -1) << w.verbose;
    EXPECT_NE(w.text.find("/CIDMap [ <\n"), std::string::npos);
    EXPECT_NE(w.text.find(">\n]\ndef \n"), std::string::npos);
    EXPECT_EQ(pythonReading(dir, w.text),
              "count 40000\nstrings 65535 14465\narray yes\n1 1\n2 2\n39999 5\n");
}

TEST(FontsCIDFont, EveryErrorWithItsText) {
    vqtest::TempDir dir("cid");
    auto font = [&](const char* name, const std::function<void(SfntBuilder&)>& change) {
        return changedFont(dir, name, change);
    };
    Head zero;
    zero.unitsPerEm = 0;
    std::string good = font("good.ttf", [](SfntBuilder&) {});
    // A CMap that works with the built font. The copies below differ from it in one field each, so
    // the error can be traced to that field.
    tessmer::CMap usable = unicodeCMap({{0x42, 0x43, 1}}, {});
    tessmer::CMap noInfo = usable;
    noInfo.cidSystemInfo.clear();
    tessmer::CMap unknown = usable;
    unknown.encoding = -1;
    // 0x00200001 codes, about twice the 1,048,576 that ProcessCMapFile accepts.
    tessmer::CMap hugeRange = unicodeCMap({{0, 0x00200000, 1}}, {});
    // The one code lies beyond 16 bits and is dropped, which leaves no pairs. An empty map is
    // reported as a bad CMap.
    tessmer::CMap unmapped = unicodeCMap({}, {{0x1F600, 3}});
    tessmer::CMap badCID = unicodeCMap({}, {{0x42, 70000}});
    struct Case {
        const char* what;
        CIDWritten w;
        int error;
        const char* text;
    } cases[] = {
        {"no hhea", cidfont(font("hhea.ttf", [](SfntBuilder& b) { b.remove("hhea"); }), usable),
         TT2CIDError::kMissingTables, "TrueType font is missing some essential tables.\n"},
        {"no cmap", cidfont(font("cmap.ttf", [](SfntBuilder& b) { b.remove("cmap"); }), usable),
         TT2CIDError::kMissingTables, "TrueType font is missing some essential tables.\n"},
        {"no prep", cidfont(font("prep.ttf", [](SfntBuilder& b) { b.remove("prep"); }), usable),
         TT2CIDError::kMissingTables, "TrueType font is missing some essential tables.\n"},
        {"empty PostScript name",
         cidfont(font("ps.ttf",
                      [](SfntBuilder& b) {
                          // Unlike the Type 42 writer, which falls back to a temporary name for
                          // this same table, the CIDFont writer stops with an error.
                          b.table("name") = nameTable({{3, 1, 0x409, 6, ""}});
                      }),
                 usable),
         TT2CIDError::kNoPSName, "TrueType font does not have a Postscript name.\n"},
        {"no CIDSystemInfo", cidfont(good, noInfo), TT2CIDError::kBadCMap,
         "Corrupted CMap file.\n"},
        {"unknown encoding", cidfont(good, unknown), TT2CIDError::kBadCMap,
         "Corrupted CMap file.\n"},
        {"too many codes", cidfont(good, hugeRange), TT2CIDError::kBadCMap,
         "Corrupted CMap file.\n"},
        {"a CID beyond 65535", cidfont(good, badCID), TT2CIDError::kBadCMap,
         "Corrupted CMap file.\n"},
        {"codes without Unicode values", cidfont(good, unmapped), TT2CIDError::kBadCMap,
         "Corrupted CMap file.\n"},
        {"no usable cmap subtable",
         cidfont(font("sub.ttf",
                      [](SfntBuilder& b) {
                          // A present but unusable `cmap` has its own code here, while a missing
                          // one counts as a missing table. The Type 42 writer gives kNoCmap for
                          // both.
                          b.table("cmap") = cmapTable({{3, 0, cmapFormat0({})}});
                      }),
                 usable),
         TT2CIDError::kNoCmap, "Could not process TrueType cmap table\n"},
        {"a 70,000-byte hmtx",
         cidfont(
             font("hmtx.ttf", [](SfntBuilder& b) { b.table("hmtx") = std::string(70000, '\0'); }),
             usable),
         TT2CIDError::kTooBig, "Some of the tables in the TrueType font are too big.\n"},
        {"unitsPerEm 0",
         cidfont(font("upm.ttf", [&](SfntBuilder& b) { b.table("head") = headTable(zero); }),
                 usable),
         TT2CIDError::kNoUnits, "TrueType font has no units per em.\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.w.error, c.error) << c.what;
        // The message is searched for within the captured text, since progress lines may come
        // before it.
        EXPECT_NE(c.w.verbose.find(c.text), std::string::npos) << c.what << ": " << c.w.verbose;
        // The errors other than kTooBig must leave the output empty. An oversized table can be
        // noticed after writing has begun, so its text is left unchecked.
        if (c.error != TT2CIDError::kTooBig) {
            EXPECT_EQ(c.w.text, "") << c.what;
        }
    }
    // An inverted map cannot be empty while the code-to-CID map has pairs, so error 4 is reached
    // only through InvertAndSort itself.
    tessmer::mapping* inverted = nullptr;
    // Empty input gives 0 and leaves the pointer null, so there is nothing to free.
    EXPECT_EQ(tessmer::InvertAndSort(nullptr, 0, inverted), 0);
    EXPECT_EQ(inverted, nullptr);
}

}  // namespace
