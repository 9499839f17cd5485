// The TrueType reader on built fonts: loading and the errors of damaged files, the names and their
// fall-backs, glyph offsets, the `post` names, and the `sfnts` and CharStrings writers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <set>
#include <sstream>

#include "convert/glyph_table.h"
#include "convert/hex_formatter.h"
#include "convert/truetype_font.h"
#include "font_files.h"
#include "sfnt_builder.h"

namespace {

using tessmer::TrueTypeFont;
using namespace tessmer_test;

// The reader's int error for bytes, or 0 when they load.
int loadError(const std::string& bytes) {
    vqtest::TempDir dir("tt");
    // Only int errors become a result; a TT_ERROR or another exception leaves this function and
    // fails the calling test.
    try {
        TrueTypeFont font(writeFont(dir, "f.ttf", bytes).c_str());
        EXPECT_TRUE(font.IsLoaded());
        return 0;
    } catch (int code) {
        return code;
    }
}

TEST(FontsTrueType, LoadsBuiltFontWithItsTablesNamesAndGlyphOffsets) {
    vqtest::TempDir dir("tt");
    SfntBuilder b(4);
    TrueTypeFont font(writeFont(dir, "f.ttf", b.build()).c_str());
    ASSERT_TRUE(font.IsLoaded());
    EXPECT_EQ(font.glyphCount(), 4);
    // Four glyphs have five offsets; the differences 0, 4, 8 and 12 are the builder's glyph
    // lengths.
    std::vector<uint32_t> offsets(font.glyphOffsets(), font.glyphOffsets() + 5);
    EXPECT_EQ(offsets, (std::vector<uint32_t>{0, 0, 4, 12, 24}));
    EXPECT_STREQ(font.names().psname, "TestFont");  // Microsoft record first
    EXPECT_STREQ(font.names().fullname, "Test Font Full");
    EXPECT_STREQ(font.names().family, "Test Family");  // Macintosh record first
    EXPECT_STREQ(font.names().uniqueid, "");
    EXPECT_STREQ(font.names().copyright, "");
    EXPECT_STREQ(font.names().version, "");
    EXPECT_EQ(printed([&](FILE* out) { font.names().dump(out); }),
              "NamingTable2 {\n\tPostscript name: 'TestFont'\n\tFont full name: Test Font Full\n"
              "\tUnique Font ID: \n\tCopyright: \n\tVersion: \n\tFont Family: Test Family\n}\n");
    EXPECT_TRUE(font.checkMinTables());
    EXPECT_TRUE(font.checkT42Tables());
    EXPECT_EQ(font.GetTableSize(tessmer::tagOf("fpgm")), 3u);
    EXPECT_EQ(font.GetTable(tessmer::tagOf("fpgm"))[0], 0xB0);
    EXPECT_EQ(font.GetTable(tessmer::tagOf("GSUB")), nullptr);
    EXPECT_EQ(font.GetTableSize(tessmer::tagOf("GSUB")), 0u);
    // ttTag reverses the four bytes, 6E 61 6D 65 to 65 6D 61 6E, while tagOf gives them in reading
    // order.
    EXPECT_EQ(tessmer::ttTag(0x6E616D65), 0x656D616Eu);
    EXPECT_EQ(tessmer::tagOf("name"), 0x6E616D65u);
    font.Reset();
    EXPECT_FALSE(font.IsLoaded());
    EXPECT_EQ(font.GetTable(tessmer::tagOf("name")), nullptr);

    // Assign loads another font in place; a failed one leaves nothing loaded.
    SfntBuilder other(2);
    other.table("name") = nameTable({{3, 1, 0x409, 6, utf16("Other")}});
    // This call starts from an object emptied by Reset, while the failing one below starts from an
    // object that holds a font, and so shows that the old font is given up as well.
    font.Assign(writeFont(dir, "g.ttf", other.build()).c_str());
    EXPECT_STREQ(font.names().psname, "Other");
    EXPECT_EQ(font.glyphCount(), 2);
    EXPECT_THROW(font.Assign(writeFont(dir, "h.ttf", "not a font").c_str()), int);
    EXPECT_FALSE(font.IsLoaded());
}

TEST(FontsTrueType, DamagedFilesGiveTheirErrors) {
    SfntBuilder good;
    const std::string font = good.build();
    // Changes a copy, so that the damage of one case does not reach the next.
    auto with = [&](auto change) {
        std::string f = font;
        change(f);
        return f;
    };
    auto without = [](const char* tag) {
        SfntBuilder b;
        b.remove(tag);
        return b.build();
    };
    auto tableChanged = [](const char* tag, std::string data) {
        SfntBuilder b;
        b.table(tag) = std::move(data);
        return b.build();
    };
    Head badFormat;
    badFormat.locFormat = 2;
    // The unchanged font has a `glyf` of 0 + 4 + 8 = 12 bytes, so a last `loca` offset of 16 lies
    // beyond it. A directory of 4,000 entries would need 12 + 16 * 4,000 = 64,012 bytes, far more
    // than the file has. A `head` of 50 bytes ends just before indexToLocFormat. The case whose
    // sizes add up changes an entry's offset and leaves its length, so a check of the total size
    // alone would miss it.
    struct Case {
        const char* what;
        std::string bytes;
        int error;
    } cases[] = {
        {"the built font", font, 0},
        {"version \"true\"", with([](std::string& f) { f.replace(0, 4, "true"); }), 0},
        {"11 bytes", font.substr(0, 11), TrueTypeFont::kErrNotTrueType},
        {"another version", with([](std::string& f) { f.replace(0, 4, "OTTO"); }),
         TrueTypeFont::kErrNotTrueType},
        {"directory beyond the file", with([](std::string& f) { patch16(f, 4, 4000); }),
         TrueTypeFont::kErrSize},
        {"last table unpadded", SfntBuilder().build(false), TrueTypeFont::kErrSize},
        {"bytes after the last table", SfntBuilder().build(true, "xxxx"), TrueTypeFont::kErrSize},
        {"an entry outside the file with the sizes adding up",
         with([&](std::string& f) { patch32(f, directoryEntry(f, "fpgm") + 8, 0x7FFFFFF0); }),
         TrueTypeFont::kErrSize},
        {"an entry reaching past the end", with([&](std::string& f) {
             // `cvt ` is 4 bytes long, so starting 2 bytes before the end takes it 2 bytes past.
             // The offset itself lies in the file: the reader has to take the length into account.
             patch32(f, directoryEntry(f, "cvt ") + 8, static_cast<unsigned>(f.size() - 2));
         }),
         TrueTypeFont::kErrSize},
        {"no name table", without("name"), TrueTypeFont::kErrMinTables},
        {"no loca table", without("loca"), TrueTypeFont::kErrMinTables},
        {"no maxp table", without("maxp"), TrueTypeFont::kErrMinTables},
        {"a head shorter than its fields", tableChanged("head", std::string(50, '\0')),
         TrueTypeFont::kErrIncorrect},
        {"indexToLocFormat 2", tableChanged("head", headTable(badFormat)),
         TrueTypeFont::kErrLocFormat},
        {"loca without a complete entry", tableChanged("loca", std::string(1, '\0')),
         TrueTypeFont::kErrGlyphCount},
        {"loca offsets going back", tableChanged("loca", locaTable({0, 8, 4, 12}, 0)),
         TrueTypeFont::kErrGlyphCount},
        {"a loca offset beyond glyf", tableChanged("loca", locaTable({0, 0, 4, 16}, 0)),
         TrueTypeFont::kErrGlyphCount},
    };
    for (const Case& c : cases) EXPECT_EQ(loadError(c.bytes), c.error) << c.what;
}

TEST(FontsTrueType, PathsThatAreNoFontFileGiveErrorOneWithoutBlocking) {
    vqtest::TempDir dir("tt");
    // Opening a FIFO for reading normally waits for a writer, and none comes here. A reader that
    // opened it in the plain way would hang the test instead of failing it.
    std::string fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const char* path : {static_cast<const char*>(nullptr), "/no/such/font.ttf",
                             dir.path().c_str(), fifo.c_str()}) {
        try {
            TrueTypeFont font(path);
            ADD_FAILURE() << "loaded " << (path ? path : "null");
        } catch (int code) {
            EXPECT_EQ(code, TrueTypeFont::kErrAccess) << (path ? path : "null");
        }
    }
}

// `maxp` says 4 in all three fonts. Three offsets bound two glyphs and lower the count to 2; seven
// bound six and leave it at 4; five long offsets agree with it.
TEST(FontsTrueType, LocaSetsTheGlyphCountOnlyWhenShorter) {
    vqtest::TempDir dir("tt");
    SfntBuilder shorter(4);
    shorter.table("loca") = locaTable({0, 0, 4}, 0);  // two complete glyphs
    TrueTypeFont a(writeFont(dir, "a.ttf", shorter.build()).c_str());
    EXPECT_EQ(a.glyphCount(), 2);
    SfntBuilder longer(4);
    longer.table("loca") = locaTable({0, 0, 4, 12, 24, 24, 24}, 0);
    TrueTypeFont b(writeFont(dir, "b.ttf", longer.build()).c_str());
    EXPECT_EQ(b.glyphCount(), 4);
    SfntBuilder wide(4);
    Head h;
    h.locFormat = 1;
    wide.table("head") = headTable(h);
    wide.table("loca") = locaTable({0, 0, 4, 12, 24}, 1);
    TrueTypeFont c(writeFont(dir, "c.ttf", wide.build()).c_str());
    EXPECT_EQ(c.glyphCount(), 4);
    // The fifth offset is the end of the last glyph and so the length of `glyf`: 0 + 4 + 8 + 12 =
    // 24.
    EXPECT_EQ(c.glyphOffsets()[4], 24u);
}

TEST(FontsTrueType, NamesFallBackInTheirOrder) {
    vqtest::TempDir dir("tt");
    ASSERT_EQ(mkdir((dir / "fonts").c_str(), 0700), 0);
    struct Case {
        const char* what;
        std::vector<NameRecord> records;
        const char* psname;
        const char* fullname;
        const char* copyright;
    } cases[] = {
        {"no records", {}, "fonts_My_Font_ttf", "fonts_My_Font_ttf", ""},
        {"Macintosh records only",
         {{1, 0, 0, 6, "MacPS"}, {1, 0, 0, 4, "Mac Full"}, {1, 0, 0, 0, "(c) \xA9 Mac"}},
         "MacPS",
         "Mac Full",
         "(c) \xA9 Mac"},
        {"Microsoft records narrowed to their low bytes",
         {{3, 1, 0x409, 6, utf16("WinPS")}, {3, 1, 0x409, 0, std::string("\x01\x41\x00\x42", 4)}},
         "WinPS",
         "WinPS",
         "AB"},
        {"full name: Macintosh before Microsoft",
         {{3, 1, 0x409, 4, utf16("Win Full")}, {1, 0, 0, 4, "Mac Full"}},
         "fonts_My_Font_ttf",
         "Mac Full",
         ""},
        {"other languages and platforms do not count",
         {{3, 1, 0x411, 6, utf16("JaPS")}, {0, 3, 0, 6, utf16("UniPS")}, {1, 0, 1, 4, "French"}},
         "fonts_My_Font_ttf",
         "fonts_My_Font_ttf",
         ""},
    };
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // The fall-back name is formed from the path as given. Working from the temporary folder
    // allows a fixed relative path, and with it a fixed expected name.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    for (const Case& c : cases) {
        SfntBuilder b;
        b.table("name") = nameTable(c.records);
        writeFont(dir, "fonts/My Font.ttf", b.build());
        TrueTypeFont font("fonts/My Font.ttf");
        EXPECT_STREQ(font.names().psname, c.psname) << c.what;
        EXPECT_STREQ(font.names().fullname, c.fullname) << c.what;
        EXPECT_STREQ(font.names().copyright, c.copyright) << c.what;
        // No case has a record with name ID 1, and a missing family gets no fall-back.
        EXPECT_STREQ(font.names().family, "") << c.what;
    }
    // The working directory belongs to the whole process, so it is put back for the tests that
    // follow and before dir is removed.
    ASSERT_EQ(chdir(cwd), 0);
}

TEST(FontsTrueType, NameRecordsOutsideTheTableCountAsAbsent) {
    vqtest::TempDir dir("tt");
    std::string name = nameTable({{1, 0, 0, 4, "Mac Full"},
                                  {3, 1, 0x409, 4, utf16("Win")},
                                  {3, 1, 0x409, 6, utf16("WinPS")}});
    // The Macintosh full name's text runs past the table; the record count claims 400 records.
    std::string broken = name;
    // nameTable sorts the Macintosh record first, and byte 6 + 8 is that record's length field:
    // 0x7000 claims 28,672 bytes of text. The full name then comes from the Microsoft record.
    patch16(broken, 6 + 8, 0x7000);
    patch16(broken, 2, 400);
    SfntBuilder b;
    b.table("name") = broken;
    TrueTypeFont font(writeFont(dir, "f.ttf", b.build()).c_str());
    EXPECT_STREQ(font.names().fullname, "Win");
    // With 400 records claimed, only the three inside the table are searched.
    EXPECT_STREQ(font.names().psname, "WinPS");
    // A string offset beyond the table for every record leaves only the fall-backs.
    std::string offsets = name;
    // Byte 4 holds the start of the text area, to which the records' own text offsets are added.
    patch16(offsets, 4, 0xFFF0);
    b.table("name") = offsets;
    TrueTypeFont f2(writeFont(dir, "g.ttf", b.build()).c_str());
    EXPECT_STREQ(f2.names().fullname, f2.names().psname);
    // The path includes the temporary folder, so just the tail of the name is known: the first
    // "g_ttf" must be its last five characters.
    EXPECT_EQ(std::string(f2.names().psname).find("g_ttf"),
              std::string(f2.names().psname).size() - 5);
}

// Results are positions in the sorted table, which here equal the order of the list. The misses
// cover a key between two records (3, 1, 0x409, 4), a key before the first, and a count of 0 with
// a key that the table does hold.
TEST(FontsTrueType, FindnameSearchesTheSortedRecords) {
    std::string t = nameTable({{1, 0, 0, 1, "a"},
                               {1, 0, 0, 4, "b"},
                               {3, 1, 0x409, 1, "c"},
                               {3, 1, 0x409, 6, "d"},
                               {3, 10, 0x409, 1, "e"}});
    auto p = reinterpret_cast<const unsigned char*>(t.data());
    EXPECT_EQ(tessmer::findname(p, 5, 1, 0, 0, 1), 0);
    EXPECT_EQ(tessmer::findname(p, 5, 1, 0, 0, 4), 1);
    EXPECT_EQ(tessmer::findname(p, 5, 3, 1, 0x409, 6), 3);
    EXPECT_EQ(tessmer::findname(p, 5, 3, 10, 0x409, 1), 4);
    EXPECT_EQ(tessmer::findname(p, 5, 3, 1, 0x409, 4), -1);
    EXPECT_EQ(tessmer::findname(p, 5, 0, 0, 0, 0), -1);
    EXPECT_EQ(tessmer::findname(p, 0, 1, 0, 0, 1), -1);
}

TEST(FontsTrueType, MessagesOfTheErrorCodes) {
    EXPECT_STREQ(TrueTypeFont::message(0), "");
    EXPECT_STREQ(TrueTypeFont::message(5), "incorrect TrueType file size");
    EXPECT_STREQ(TrueTypeFont::message(7),
                 "some essential TrueType tables ('name', 'maxp', 'head', 'loca') are missing");
    EXPECT_STREQ(TrueTypeFont::message(12), "not a TrueType font");
    // 11 lies between valid codes and the others outside them; they share one message.
    for (int code : {-1, 11, 13, 14})
        EXPECT_STREQ(TrueTypeFont::message(code), "invalid error number") << code;
}

TEST(FontsGlyphTable, FindSortsAndGivesThePositionAndGlyph) {
    std::string post = postTable2({"b", "c", "a"});
    tessmer::GlyphTable t(reinterpret_cast<const unsigned char*>(post.data()),
                          static_cast<unsigned>(post.size()));
    EXPECT_TRUE(t.assigned());
    EXPECT_FALSE(t.sorted());
    std::ostringstream before;
    // Printed before the first Find, because that call sorts the entries by name and the listing
    // is expected in glyph order.
    before << t;
    EXPECT_EQ(before.str(),
              "GlyphTable {\n\tNumber of glyphs: 3\n\t  0: 'b'\n\t  1: 'c'\n\t  2: 'a'\n}\n\n");
    // Once sorted, the entries are a, b, c with glyphs 2, 0, 1. Find gives a position in that
    // order, and glyph turns the position into the font's glyph number.
    EXPECT_EQ(t.Find("b"), 1);
    EXPECT_TRUE(t.sorted());
    EXPECT_EQ(t.glyph(1), 0);
    EXPECT_EQ(t.Find("a"), 0);
    EXPECT_EQ(t.glyph(0), 2);
    EXPECT_EQ(t.Find("d"), -1);
    // This looks up by glyph number, not by position: glyph 1 is still "c" after the sort, and a
    // number past the three entries gives ".notdef".
    EXPECT_STREQ(tessmer::GetGlyphByNumber(t, 1), "c");
    EXPECT_STREQ(tessmer::GetGlyphByNumber(t, 3), ".notdef");
    tessmer::GlyphTable empty;
    EXPECT_EQ(empty.Find("a"), -1);
}

TEST(FontsGlyphTable, PostVersionsAndTheirLimits) {
    // Most calls pass a temporary string that is gone by the next statement, while the names are
    // read later, so the test relies on a table that does not point into post.
    auto table = [](const std::string& post) {
        auto t = std::make_unique<tessmer::GlyphTable>(
            reinterpret_cast<const unsigned char*>(post.data()),
            static_cast<unsigned>(post.size()));
        return t;
    };
    auto v1 = table(postTable(0x00010000));
    EXPECT_EQ(v1->count(), 258);
    EXPECT_STREQ(v1->name(3), "space");
    EXPECT_STREQ(v1->name(257), "dcroat");
    EXPECT_STREQ(tessmer::GetGlyphByNumber(*v1, 300), ".notdef");
    EXPECT_EQ(table(postTable(0x00030000))->count(), 0);
    // 2.5: standard name i + offset[i].
    std::string body25 = be16(3) + std::string("\x00\x02\xFF", 3);
    // Glyph 1 gets standard name 1 + 2 = 3, and glyph 2 gets 2 - 1 = 1, since the offset byte 0xFF
    // counts as signed.
    auto v25 = table(postTable(0x00025000, body25));
    EXPECT_STREQ(v25->name(0), ".notdef");
    EXPECT_STREQ(v25->name(1), "space");
    EXPECT_STREQ(v25->name(2), ".null");
    // 2.0: an index past the strings, and a count past the table.
    std::string body2 = be16(4) + be16(3) + be16(258) + be16(259) + be16(1) +
                        "\x03"
                        "abc";
    // Index 258 means the first stored string and 259 the second, which is absent, so glyph 2
    // reads as ".notdef". The length byte and its text are separate literals because a hex escape
    // would take the letters abc as further digits.
    auto v2 = table(postTable(0x00020000, body2));
    EXPECT_EQ(v2->count(), 4);
    EXPECT_STREQ(v2->name(0), "space");
    EXPECT_STREQ(v2->name(1), "abc");
    EXPECT_STREQ(v2->name(2), ".notdef");
    EXPECT_STREQ(v2->name(3), ".null");
    // The count of 100 is kept although one index is present; the glyphs without an index read as
    // ".notdef".
    auto cut = table(postTable(0x00020000, be16(100) + be16(3)));
    EXPECT_EQ(cut->count(), 100);
    EXPECT_STREQ(cut->name(0), "space");
    EXPECT_STREQ(cut->name(1), ".notdef");
    EXPECT_STREQ(cut->name(99), ".notdef");
    try {
        table(postTable(0x00040000));
        ADD_FAILURE() << "unknown version accepted";
    } catch (const TrueTypeFont::TT_ERROR& e) {
        EXPECT_EQ(e.code(), TrueTypeFont::kErrIncorrect);
    }
    // A null table throws int, while an unknown version throws TT_ERROR, so a caller has to expect
    // both types.
    EXPECT_THROW(tessmer::GlyphTable(nullptr, 0), int);
}

// The bytes a built font's `sfnts` array carries, as one file.
std::string sfntsBytes(const std::vector<std::string>& strings) {
    std::string all;
    for (const std::string& s : strings) {
        EXPECT_FALSE(s.empty());
        // A failed EXPECT does not return, so this line keeps back() from being called on an empty
        // string, which is undefined.
        if (s.empty()) continue;
        EXPECT_EQ(s.back(), '\0') << "each string ends with one zero byte";
        // Dropping the closing zeros joins the pieces without gaps, so that the directory's
        // offsets can be checked against the result.
        all += s.substr(0, s.size() - 1);
    }
    return all;
}

// In tag order, as the new directory lists them; `cmap`, `name` and `post` are not carried.
// Position 2, `glyf`, is relied on below.
const char* const kSfntsTags[] = {"cvt ", "fpgm", "glyf", "head", "hhea",
                                  "hmtx", "loca", "maxp", "prep"};

// Checks the new directory of an `sfnts` array and that each of the nine tables lies at the
// offset it gives; returns where each table starts.
std::vector<size_t> expectNineTables(const std::string& sfnt, SfntBuilder& b) {
    std::vector<size_t> starts;
    // For nine tables the search fields are 128 (eight entries of 16 bytes), 3 (eight is 2 to the
    // power 3) and 16 (9 * 16 - 128).
    EXPECT_EQ(sfnt.substr(0, 12), be32(0x00010000) + be16(9) + be16(128) + be16(3) + be16(16));
    size_t expectedOffset = 156;
    for (int i = 0; i < 9; ++i) {
        std::string entry = sfnt.substr(12 + 16 * i, 16);
        EXPECT_EQ(entry.substr(0, 4), kSfntsTags[i]);
        EXPECT_EQ(entry.substr(8, 4), be32(static_cast<unsigned>(expectedOffset))) << kSfntsTags[i];
        std::string data = b.table(kSfntsTags[i]);
        EXPECT_EQ(entry.substr(12, 4), be32(static_cast<unsigned>(data.size()))) << kSfntsTags[i];
        EXPECT_EQ(sfnt.substr(expectedOffset, data.size()), data) << kSfntsTags[i];
        starts.push_back(expectedOffset);
        // Rounds up to a multiple of 4: the 5 bytes of `prep` take 8. The last table is padded
        // too, as the size check below requires.
        expectedOffset += (data.size() + 3) / 4 * 4;
    }
    EXPECT_EQ(sfnt.size(), expectedOffset);
    return starts;
}

TEST(FontsSfnts, CarriesTheNineTablesWithANewDirectory) {
    vqtest::TempDir dir("tt");
    SfntBuilder b(5);
    TrueTypeFont font(writeFont(dir, "f.ttf", b.build()).c_str());
    std::string text = printed([&](FILE* out) { font.dumpSfnts2(out, false); });
    ASSERT_EQ(text.rfind("/sfnts [<\n", 0), 0u);
    // These are the last 11 characters: the closing zero byte as 00, then the ends of the string
    // and of the array.
    ASSERT_EQ(text.substr(text.size() - 11), "00\n>\n] def\n");
    for (size_t at = 0, next; (next = text.find('\n', at)) != std::string::npos; at = next + 1)
        EXPECT_LE(next - at, 64u) << "line at " << at;
    std::vector<std::string> strings = hexStrings(text);
    ASSERT_EQ(strings.size(), 1u);
    expectNineTables(sfntsBytes(strings), b);
}

// An interpreter drops the closing zero byte only of a string of odd length: a string that ended
// after an odd number of bytes would take its zero byte for data and shift every later byte. Each
// case puts an odd-length glyph or table where the 65,534-byte limit falls.
TEST(FontsSfnts, StringsEndOnlyAfterAnEvenNumberOfBytes) {
    vqtest::TempDir dir("tt");
    struct Case {
        const char* what;
        std::vector<size_t> glyphs;  // glyph lengths (long `loca` offsets)
        size_t cvt;                  // length of `cvt `
    };
    // The first string holds 164 bytes before `glyf`, then 20 glyphs of 3,000 bytes and the 21st,
    // which ends at an odd offset.
    std::vector<size_t> oneOdd(30, 3000);
    // 164 + 60,000 + 3,001 = 63,165 bytes is odd, and one more glyph would make 66,165. The string
    // therefore has to end before the odd glyph, at 60,164.
    oneOdd[20] = 3001;
    std::vector<size_t> twoOdd(60, 3000);
    // The total turns odd at glyph 20 and even again only after glyph 22, at 69,166 bytes, which
    // is past the limit. Waiting for the next even total would come too late, so the break has to
    // fall earlier.
    twoOdd[20] = twoOdd[22] = 3001;
    // With glyphs of 3,001 bytes the total is even only after an even number of them: 164 + 20 *
    // 3,001 = 60,184 may end a string, while 21 glyphs, at 63,185, may not.
    const Case cases[] = {
        {"glyphs of odd length", std::vector<size_t>(60, 3001), 4},
        {"one odd glyph where the limit falls", oneOdd, 4},
        {"two odd glyphs around the limit", twoOdd, 4},
        // 156 + 65,377 bytes fit, but not the three bytes of padding after them.
        {"an odd table whose padding passes the limit", std::vector<size_t>(4, 1001), 65377},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SfntBuilder b(static_cast<unsigned>(c.glyphs.size()));
        std::string glyf;
        std::vector<uint32_t> offsets{0};
        for (size_t g = 0; g < c.glyphs.size(); ++g) {
            // A different fill byte for each glyph makes bytes show up that land in another
            // glyph's place.
            glyf += std::string(c.glyphs[g], static_cast<char>(g + 1));
            offsets.push_back(static_cast<uint32_t>(glyf.size()));
        }
        Head h;
        // Long offsets, because halving would lose the low bit of the odd ones.
        h.locFormat = 1;
        b.table("head") = headTable(h);
        b.table("glyf") = glyf;
        b.table("loca") = locaTable(offsets, 1);
        b.table("cvt ") = std::string(c.cvt, '\x05');
        TrueTypeFont font(writeFont(dir, "f.ttf", b.build()).c_str());
        std::vector<std::string> strings =
            hexStrings(printed([&](FILE* out) { font.dumpSfnts2(out, false); }));
        // With a single string the limit would not have come into play, and the case would show
        // nothing.
        ASSERT_GT(strings.size(), 1u);
        std::vector<size_t> starts = expectNineTables(sfntsBytes(strings), b);
        // Where strings may end: at a table or between glyphs.
        std::set<size_t> boundaries(starts.begin(), starts.end());
        for (uint32_t off : offsets) boundaries.insert(starts[2] + off);
        size_t at = 0;
        for (const std::string& s : strings) {
            EXPECT_EQ((s.size() - 1) % 2, 0u)
                << "a string of " << s.size() - 1 << " bytes at " << at;
            EXPECT_LE(s.size(), 65535u) << "the string at " << at;
            at += s.size() - 1;
            // at is now the end of s. The final string ends with the file, where no table starts,
            // so it is recognised by its address and let through.
            EXPECT_TRUE(boundaries.count(at) == 1 || &s == &strings.back())
                << "a string ends inside a glyph or table at " << at;
        }
    }
}

TEST(FontsSfnts, StringsEndOnlyBetweenGlyphsAndLongTablesNeedNoLimit) {
    vqtest::TempDir dir("tt");
    // 40 glyphs of 3,000 bytes: `glyf` is 120,000 bytes, split between glyphs.
    SfntBuilder b(2);
    std::string glyf;
    std::vector<uint32_t> offsets{0};
    for (int g = 0; g < 40; ++g) {
        glyf += std::string(3000, static_cast<char>(g));
        offsets.push_back(static_cast<uint32_t>(glyf.size()));
    }
    // These three are replaced together, since the builder made them for two glyphs. Halved, the
    // last offset is 60,000, which still fits in 16 bits.
    b.table("glyf") = glyf;
    b.table("loca") = locaTable(offsets, 0);
    b.table("maxp") = maxpTable(40);
    TrueTypeFont font(writeFont(dir, "glyf.ttf", b.build()).c_str());
    std::vector<std::string> strings =
        hexStrings(printed([&](FILE* out) { font.dumpSfnts2(out, false); }));
    ASSERT_EQ(strings.size(), 2u);
    // The first string ends after the last glyph that still fits in 65,534 bytes.
    size_t headerAndTables = 156 + 4 + 4;  // directory, `cvt ` and `fpgm` padded
    // 164 + 63,000 = 63,164 bytes; a 22nd glyph would make 66,164.
    EXPECT_EQ(strings[0].size() - 1, headerAndTables + 21 * 3000);
    EXPECT_NE(sfntsBytes(strings).find(glyf), std::string::npos);

    // A table other than `glyf` of 70,000 bytes stops the writer unless noLimit is set.
    SfntBuilder big;
    big.table("hmtx") = std::string(70000, '\x02');
    TrueTypeFont bigFont(writeFont(dir, "hmtx.ttf", big.build()).c_str());
    try {
        printed([&](FILE* out) { bigFont.dumpSfnts2(out, false); });
        ADD_FAILURE() << "70,000-byte hmtx written";
    } catch (int code) {
        EXPECT_EQ(code, TrueTypeFont::kErrTableTooLong);
    }
    std::vector<std::string> unlimited =
        hexStrings(printed([&](FILE* out) { bigFont.dumpSfnts2(out, true); }));
    bool whole = false;
    // 70,001 is the table, whose length needs no padding, and the closing zero.
    for (const std::string& s : unlimited) whole |= s.size() == 70001;
    EXPECT_TRUE(whole) << "the table is one block, so one string of its own";

    // One glyph of 70,000 bytes is one block too: its string is longer than 65,534 bytes.
    SfntBuilder huge(2);
    huge.table("glyf") = std::string(70000, '\x07');
    huge.table("loca") = locaTable({0, 0, 70000}, 1);
    Head h;
    h.locFormat = 1;
    huge.table("head") = headTable(h);
    TrueTypeFont hugeFont(writeFont(dir, "glyph.ttf", huge.build()).c_str());
    std::vector<std::string> one =
        hexStrings(printed([&](FILE* out) { hugeFont.dumpSfnts2(out, false); }));
    // One string holds what comes before the glyph, one the glyph, and one the tables after
    // `glyf`.
    ASSERT_EQ(one.size(), 3u);
    EXPECT_EQ(one[1].size(), 70001u);  // the glyph and the closing zero
}

TEST(FontsSfnts, GlyfBytesOutsideTheGlyphsTravelToo) {
    vqtest::TempDir dir("tt");
    SfntBuilder b(3);
    b.table("glyf") = "PRE!" + std::string(4, '\x01') + std::string(8, '\x02') + "TAIL";
    // The glyphs cover bytes 4 to 15 of the 20, so "PRE!" and "TAIL" belong to none of them. A
    // writer that copied glyph by glyph would lose both, and the `loca` offsets would no longer
    // fit.
    b.table("loca") = locaTable({4, 4, 8, 16}, 0);
    TrueTypeFont font(writeFont(dir, "f.ttf", b.build()).c_str());
    std::string sfnt =
        sfntsBytes(hexStrings(printed([&](FILE* out) { font.dumpSfnts2(out, false); })));
    EXPECT_NE(sfnt.find(b.table("glyf")), std::string::npos);
}

TEST(FontsSfnts, AMissingTableIsErrorSix) {
    vqtest::TempDir dir("tt");
    SfntBuilder b;
    b.remove("prep");
    TrueTypeFont font(writeFont(dir, "f.ttf", b.build()).c_str());
    // The font still loads, since `prep` is not required for that; the Type 42 check and the
    // writer turn it down, and setting noLimit does not change this.
    EXPECT_FALSE(font.checkT42Tables());
    try {
        printed([&](FILE* out) { font.dumpSfnts2(out, true); });
        ADD_FAILURE() << "written without prep";
    } catch (int code) {
        EXPECT_EQ(code, TrueTypeFont::kErrMissingTables);
    }
}

TEST(FontsCharStrings, NamesByPostVersion) {
    vqtest::TempDir dir("tt");
    // A space or a parenthesis would end a PostScript name, so an underscore is written in its
    // place. Version 1.0 names go by glyph number alone: glyph 1, which `cmap` reaches from B, is
    // .null.
    struct Case {
        const char* what;
        std::string post;
        std::string expected;
    } cases[] = {
        {"2.0", postTable2({".notdef", "a b", "x)y"}),
         "/CharStrings 3 dict dup begin\n/.notdef 0 def\n/a_b 1 def\n/x_y 2 def\nend readonly "
         "def\n"},
        // The built font's `cmap` maps 'A' + g to glyph g.
        {"3.0", postTable(0x00030000),
         "/CharStrings 3 dict dup begin\n/.notdef 0 def\n/B 1 def\n/C 2 def\nend readonly def\n"},
        {"1.0", postTable(0x00010000),
         "/CharStrings 3 dict dup begin\n/.notdef 0 def\n/.null 1 def\n/nonmarkingreturn 2 def\n"
         "end readonly def\n"},
    };
    for (const Case& c : cases) {
        SfntBuilder b;
        b.table("post") = c.post;
        TrueTypeFont font(writeFont(dir, "f.ttf", b.build()).c_str());
        EXPECT_EQ(printed([&](FILE* out) { font.dumpCharStrings2(out); }), c.expected) << c.what;
    }
    SfntBuilder v1(300);
    v1.table("post") = postTable(0x00010000);
    TrueTypeFont many(writeFont(dir, "many.ttf", v1.build()).c_str());
    // The builder maps 'A' + 258 = 323, which is 0x143, to glyph 258, so the first name past the
    // version 1.0 list comes from `cmap`.
    std::string text = printed([&](FILE* out) { many.dumpCharStrings2(out); });
    // Version 1.0 names 258 glyphs; glyph 258 is U+0143.
    EXPECT_NE(text.find("/dcroat 257 def\n/Nacute 258 def\n"), std::string::npos);

    SfntBuilder none;
    none.remove("post");
    TrueTypeFont kNoPost(writeFont(dir, "none.ttf", none.build()).c_str());
    EXPECT_THROW(printed([&](FILE* out) { kNoPost.dumpCharStrings2(out); }), int);
    SfntBuilder unknown;
    unknown.table("post") = postTable(0x00040000);
    TrueTypeFont unknownPost(writeFont(dir, "unknown.ttf", unknown.build()).c_str());
    try {
        printed([&](FILE* out) { unknownPost.dumpCharStrings2(out); });
        ADD_FAILURE() << "unknown post version written";
    } catch (const TrueTypeFont::TT_ERROR& e) {
        // The writer reports the version with a code of its own; GlyphTable gives kErrIncorrect
        // for the same table.
        EXPECT_EQ(e.code(), TrueTypeFont::kErrPostFormat);
    }
}

// A glyph the `post` table does not name takes the name that the glyph list's convention forms
// from the lowest Unicode value reaching it ("uniXXXX" where the list has no name), or "g" and
// its number; a formed name never repeats one the table gives.
TEST(FontsCharStrings, UnnamedGlyphsAreNamedFromTheUnicodeCmap) {
    vqtest::TempDir dir("tt");
    // Glyph 5 is reached from 0x61 and 0x42 and takes "B", the name of the lower value. No code
    // reaches glyph 4, hence "g4". Glyph 6 would be "C", but where `post` already gives that name
    // to glyph 1 it becomes "g6".
    std::map<unsigned, unsigned> unicode{{0x41, 1}, {0x4E00, 2}, {0x20AC, 3}, {0x61, 5},
                                         {0x42, 5}, {0x43, 6},   {0xFB01, 7}};
    struct Case {
        const char* what;
        std::string post;
        std::string cmap;
        std::vector<std::string> names;
    } cases[] = {
        {"3.0",
         postTable(0x00030000),
         cmapTable({{3, 1, cmapFormat4(unicode)}}),
         // U+FB01 has a name in the older list only.
         {".notdef", "A", "uni4E00", "Euro", "g4", "B", "C", "uniFB01"}},
        {"2.0 naming five glyphs",
         postTable2({".notdef", "C", "x", "y", "z"}),
         cmapTable({{3, 1, cmapFormat4(unicode)}}),
         {".notdef", "C", "x", "y", "z", "B", "g6", "uniFB01"}},
        {"no Unicode subtable",
         postTable(0x00030000),
         cmapTable({{3, 2, cmapFormat4({{0x41, 1}})}}),
         {".notdef", "g1", "g2", "g3", "g4", "g5", "g6", "g7"}},
    };
    for (const Case& c : cases) {
        SfntBuilder b(8);
        b.table("post") = c.post;
        b.table("cmap") = c.cmap;
        TrueTypeFont font(writeFont(dir, "f.ttf", b.build()).c_str());
        std::string expected = "/CharStrings 8 dict dup begin\n";
        for (size_t g = 0; g < c.names.size(); ++g)
            expected += "/" + c.names[g] + " " + std::to_string(g) + " def\n";
        expected += "end readonly def\n";
        EXPECT_EQ(printed([&](FILE* out) { font.dumpCharStrings2(out); }), expected) << c.what;
    }
}

TEST(FontsHexFormatter, BothFormsWriteTheSameText) {
    std::string data(70000, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
    // Takes either formatter. 40,000 + 26,000 = 66,000 bytes would pass the limit, while 26,000 +
    // 4,000 stay together in the second string.
    auto blocks = [&](auto& f) {
        f.blockwrite(data.data(), 40000);
        f.blockwrite(data.data() + 40000, 26000);  // would pass 65,534: a new string
        f.blockwrite(data.data() + 66000, 4000);
        f.flush();
    };
    std::string viaFile = printed([&](FILE* out) {
        tessmer::HexFormatter2 f(out);
        blocks(f);
    });
    std::ostringstream stream;
    {
        tessmer::HexFormatter f(stream);
        blocks(f);
    }
    EXPECT_EQ(viaFile, stream.str());
    // The formatter writes the breaks between strings but not the outermost brackets, so these are
    // added before parsing.
    std::vector<std::string> strings = hexStrings("<" + viaFile + ">");
    ASSERT_EQ(strings.size(), 2u);
    EXPECT_EQ(strings[0], data.substr(0, 40000) + std::string(1, '\0'));
    // flush adds no closing zero, so the last string holds its data alone.
    EXPECT_EQ(strings[1], data.substr(40000));
}

TEST(FontsHexFormatter, AStringOfOddLengthIsNotClosedAndPaddingIsPartOfTheBlock) {
    std::string data(70000, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 3 + 1);
    std::string text = printed([&](FILE* out) {
        tessmer::HexFormatter2 f(out);
        f.blockwrite(data.data(), 40001);
        f.blockwrite(data.data() + 40001, 25999);  // past 65,534, but 40,001 bytes cannot end
        f.blockwrite(data.data() + 66000, 3, 1);   // an even string again: closed before this
        f.flush();
    });
    std::vector<std::string> strings = hexStrings("<" + text + ">");
    ASSERT_EQ(strings.size(), 2u);
    // 40,001 + 25,999 = 66,000 bytes: ending on an even length takes precedence over the limit.
    EXPECT_EQ(strings[0], data.substr(0, 66000) + std::string(1, '\0'));
    // The zero here is the padding byte asked for in the call, not a closing zero; it brings the
    // block to 4 bytes.
    EXPECT_EQ(strings[1], data.substr(66000, 3) + std::string(1, '\0'));
}

}  // namespace
