// CMap resources: the reader on poppler-data's CMaps beside a regular-expression reading of the
// same files, its keywords and errors on small texts, the writer and a write-read round trip, the
// CMap name of a file and the listing of a CMap folder.
#include <glob.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <sstream>

#include "convert/cmap_path.h"
#include "convert/cmap_resource.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"

namespace {

using tessmer::CMap;
using tessmer::CMapError;

// Most checks go through two helpers: describe() turns a CMap record into text, so that records
// compare as strings, and readText() reads a small text through a temporary file and gives the
// error back as a value. The corpus test sets describe() of each file that reads beside the output
// of a Python script for the same files. The round-trip test compares the record written with the
// record read back. The folder tests compare names and paths with files they wrote themselves or
// with grep's output.
const char* const kCMapFolder = "/usr/share/poppler/cMap";

// The sort fixes one order of files for our records and for the script's command line. Empty
// output gives an empty list, which the caller's check of the count refuses.
std::vector<std::string> corpus() {
    std::string list = vqtest::capture(std::string("find ") + kCMapFolder + " -type f | sort");
    std::vector<std::string> files;
    std::istringstream lines(list);
    for (std::string f; std::getline(lines, f);) files.push_back(f);
    return files;
}

// The record as the peer prints it.
std::string describe(const std::string& path, const CMap& c) {
    // Version, type, uidOffset, xuid, wmode and encoding are left out, and of the flags only the
    // usecmap one shows. A test that cares about the others must compare them itself.
    std::ostringstream o;
    // The flag decides between the name and "-", not whether the string is empty.
    o << "file " << path << "\nname " << c.name.c_str() << "\nusecmap "
      << ((c.flags & CMap::kSeenUsecmap) ? c.usecmap.c_str() : "-") << "\n";
    for (const auto& i : c.cidSystemInfo)
        o << "info " << i.registry.c_str() << " " << i.ordering.c_str() << " " << i.supplement
          << "\n";
    // Codes print in hexadecimal and CIDs in decimal. The setting stays on the stream, so each
    // loop below that prints a CID switches to decimal and back: 0x8140 to 0x817E with CID 633
    // gives "range 8140 817e 633".
    o << std::hex;
    for (const auto& r : c.codespace) o << "space " << r.low << " " << r.high << "\n";
    for (const auto& r : c.notdefRanges)
        o << "notdef " << r.low << " " << r.high << " " << std::dec << r.cid << std::hex << "\n";
    for (const auto& r : c.cidRanges)
        o << "range " << r.low << " " << r.high << " " << std::dec << r.cid << std::hex << "\n";
    for (const auto& r : c.cidChars)
        o << "char " << r.code << " " << std::dec << r.cid << std::hex << "\n";
    return o.str();
}

TEST(FontsCMapPeer, EveryPopplerCMapReadsAsTheFileSays) {
    std::vector<std::string> files = corpus();
    // The counts in this test belong together: 221 files read, 7 and 14 refused, 242 in all. A
    // poppler-data with other files needs new numbers.
    ASSERT_EQ(files.size(), 242u) << "poppler-data";
    std::string command = VQ_PYTHON " " VQ_SOURCE_DIR "/fonts/tests/convert/peers/cmap_blocks.py";
    std::string readable;
    std::map<std::string, unsigned> rejected;
    unsigned read = 0;
    for (const std::string& f : files) {
        CMap c;
        try {
            c.read(tessmer::filename(f.c_str()));
            // Record and path are added only after read() has returned. A refused file adds to
            // neither side, which keeps the two outputs in step.
            readable += describe(f, c);
            command += " " + vqtest::quote(f);
            ++read;
        } catch (const CMapError& e) {
            std::string m = e.message().c_str();
            EXPECT_TRUE(m == "operator 'beginbfchar' is not implemented" ||
                        m == "operator 'usefont' is not implemented")
                << f << ": " << m;
            EXPECT_GT(e.line(), 0u) << f;
            ++rejected[m];
        }
    }
    EXPECT_EQ(read, 221u);
    EXPECT_EQ(rejected["operator 'beginbfchar' is not implemented"], 7u);
    EXPECT_EQ(rejected["operator 'usefont' is not implemented"], 14u);
    // Starts as a failure, so a status that is never set cannot pass for success.
    int status = -1;
    std::string peer = vqtest::capture(command, &status);
    ASSERT_EQ(status, 0);
    // Line by line, so a difference names its file.
    std::istringstream ours(readable), theirs(peer);
    std::string a, b, file;
    unsigned differences = 0;
    while (std::getline(theirs, b)) {
        // When our text ends first, the placeholder differs from the peer's remaining lines, so
        // each of them counts as a difference.
        if (!std::getline(ours, a)) a = "(nothing)";
        // rfind from position 0 can match only at the start of the line, so this tests a prefix.
        // The last such line names the file in the failure messages.
        if (b.rfind("file ", 0) == 0) file = b;
        // The comparison comes first, so the counter moves only on lines that differ. Ten are
        // printed and the total is checked at the end, because one missing line can shift all
        // those after it.
        if (a != b && ++differences <= 10)
            ADD_FAILURE() << file << "\n ours: " << a << "\n file: " << b;
    }
    // The loop ends with the peer's text, so extra records of ours would go unnoticed without
    // this.
    EXPECT_FALSE(std::getline(ours, a)) << "more records than the peer: " << a;
    EXPECT_EQ(differences, 0u);
}

TEST(FontsCMap, RksjHolds) {
    CMap c;
    c.read(tessmer::filename((std::string(kCMapFolder) + "/Adobe-Japan1/RKSJ-H").c_str()));
    EXPECT_STREQ(c.name.c_str(), "RKSJ-H");
    EXPECT_EQ(c.encoding, 2);
    ASSERT_EQ(c.cidSystemInfo.size(), 1u);
    EXPECT_STREQ(c.cidSystemInfo[0].registry.c_str(), "Adobe");
    EXPECT_STREQ(c.cidSystemInfo[0].ordering.c_str(), "Japan1");
    // Only these two bits are compared; other flags may be set or not.
    EXPECT_EQ(c.flags & (CMap::kSeenCodespace | CMap::kSeenCIDRange),
              CMap::kSeenCodespace | CMap::kSeenCIDRange);
    // ASSERT and not EXPECT, since the next lines index the list.
    ASSERT_EQ(c.codespace.size(), 4u);
    EXPECT_EQ(c.codespace[1].low, 0x8140u);
    EXPECT_EQ(c.codespace[1].high, 0x9FFCu);
    ASSERT_EQ(c.notdefRanges.size(), 1u);
    EXPECT_EQ(c.notdefRanges[0].cid, 231u);
}

// Reads text as a CMap file; the error's message and line, or "" when it reads.
struct Outcome {
    std::string message;
    unsigned line = 0;
};

// Only CMapError becomes an Outcome. Another exception leaves the function and fails the calling
// test.
Outcome readText(const std::string& text, CMap* into = nullptr) {
    vqtest::TempDir dir("cmap");
    std::string path = dir / "t";
    vqtest::writeFile(path, text);
    CMap local;
    // With into given, the caller can look at the record after the read; without it each call
    // fills a new CMap that is then dropped.
    CMap& c = into ? *into : local;
    try {
        c.read(tessmer::filename(path.c_str()));
        return {};
    } catch (const CMapError& e) {
        return {e.message().c_str(), e.line()};
    }
}

TEST(FontsCMap, KeywordsAndBlocks) {
    CMap c;
    Outcome o = readText(
        "%!PS-Adobe-3.0 Resource-CMap\n/CIDInit /ProcSet findresource begin 12 dict begin\n"
        "begincmap\n/CIDSystemInfo 3 dict dup begin /Registry (Adobe) def /Ordering (Japan1) def\n"
        "/Supplement 2 def end def\n/CMapName /UniJIS-UCS2-H def /CMapVersion 10.003 def\n"
        "/CMapType 1 def /UIDOffset 950 def /XUID [1 10 25343] def /WMode 1 def\n"
        "/Base-H usecmap\n"
        "2 begincodespacerange <00> <80> <8140> <9FFC> endcodespacerange\n"
        "1 beginnotdefrange <00> <1f> 231 endnotdefrange\n"
        "1 begincidrange <8140> <817E> 633 endcidrange\n"
        "2 begincidchar <20> 1 <ABCD> 7 endcidchar\n"
        "1 beginbfrange <0000> <00ff> [<0041>] endbfrange\n"
        "2 beginbfrange <20> <21> <0020> <22> <23> <0024> endbfrange\n"
        "endcmap CMapName currentdict /CMap defineresource pop end end\n",
        &c);
    // The two beginbfrange blocks, one with an array as target and one with plain strings, have to
    // read without error. No check below looks for them in the record.
    EXPECT_EQ(o.message, "");
    EXPECT_STREQ(c.name.c_str(), "UniJIS-UCS2-H");
    EXPECT_STREQ(c.version.c_str(), "10.003");
    EXPECT_EQ(c.type, 1);
    EXPECT_EQ(c.uidOffset, 950);
    EXPECT_EQ(c.xuid, (std::vector<unsigned>{1, 10, 25343}));
    EXPECT_EQ(c.wmode, 1);
    EXPECT_STREQ(c.usecmap.c_str(), "Base-H");
    // 63 has the six lowest bits set. The text holds an entry for each of the six kSeen flags used
    // in this file: codespace, CID range, CID char, UIDOffset, XUID and usecmap.
    EXPECT_EQ(c.flags, 63u);
    EXPECT_EQ(c.encoding, -1);
    ASSERT_EQ(c.codespace.size(), 2u);
    EXPECT_EQ(c.codespace[0].low, 0u);
    EXPECT_EQ(c.codespace[0].high, 0x80u);
    EXPECT_EQ(c.codespace[1].low, 0x8140u);
    EXPECT_EQ(c.codespace[1].high, 0x9FFCu);
    ASSERT_EQ(c.cidRanges.size(), 1u);
    EXPECT_EQ(c.cidRanges[0].low, 0x8140u);
    EXPECT_EQ(c.cidRanges[0].high, 0x817Eu);
    EXPECT_EQ(c.cidRanges[0].cid, 633u);
    ASSERT_EQ(c.cidChars.size(), 2u);
    EXPECT_EQ(c.cidChars[1].code, 0xABCDu);
    EXPECT_EQ(c.notdefRanges.size(), 1u);
    c.free();
    EXPECT_EQ(c.encoding, -1);
    EXPECT_TRUE(c.cidRanges.empty());
}

TEST(FontsCMap, ErrorsWithTheirLines) {
    const std::string head = "begincmap\n";
    struct Case {
        std::string text;
        // Empty for a text that must read. For <0102030405>, one byte over the limit of four, the
        // message holds the decoded bytes and not the hex digits.
        const char* message;
        unsigned line;
    } cases[] = {
        {"no cmap here\n", "begincmap expected", 0},
        {head + "\n1 beginbfchar <20> <0020> endbfchar\n",
         "operator 'beginbfchar' is not implemented", 3},
        {head + "1 usefont\n", "operator 'usefont' is not implemented", 2},
        {head + "1 begincidrange <20> <7E> 1 endcidrange 1 endbfrange\n",
         "operator 'endbfrange' is not implemented", 2},
        {head + "1 begincidrange <0102030405> <01> 1 endcidrange\n",
         "bad hex string: '\x01\x02\x03\x04\x05'", 2},
        {head + "1 begincidrange <20> 7 1 endcidrange\n", "string expected", 2},
        {head + "1 begincidrange <20> <7E> (x) endcidrange\n", "integer expected", 2},
        {head + "1 begincidchar <20>", "integer expected", 2},
        {head + "1 begincidchar", "unexpected end of file", 0},
        {head + "1 begincodespacerange <00> <80>", "endcodespacerange expected", 0},
        {head + "1 begincodespacerange <00> <0001020304> endcodespacerange",
         "hex string (up to 4 bytes long) expected", 2},
        {head + "/Registry 5", "string expected", 2},
        {head + "/Supplement (x)", "integer expected", 2},
        {head + "/CMapName (x)", "slash expected", 2},
        {head + "/CMapName /(x)", "name expected", 2},
        {head + "/CMapVersion /x", "number expected", 2},
        {head + "/WMode 1.5", "integer expected", 2},
        {head + "/XUID 5", "'[' expected", 2},
        {head + "/XUID [1 (2)]", "integer expected", 2},
        {head + "/XUID [1\n2\n3\n", "unmatched '['", 2},
        {head + "/XUID [] def", "empty XUID array", 0},
        {head + "/Registry (A) /Ordering (B)", "bad CIDSystemInfo", 0},
        {head + "1 begincodespacerange <00> endcodespacerange",
         "number codespacerange entries is not even", 0},
        // Keywords after another kind of token than theirs are skipped.
        {head + "(x) begincidrange <20> endcidrange /usefont Registry (x) usecmap", "", 0},
    };
    for (const Case& c : cases) {
        Outcome o = readText(c.text);
        EXPECT_EQ(o.message, c.message) << c.text;
        EXPECT_EQ(o.line, c.line) << c.text;
    }
}

TEST(FontsCMap, EncodingsByName) {
    struct Case {
        const char* name;
        // -1 means that no encoding belongs to the name. The near misses matter as much as the
        // matches: 78-RKSJ-V gives 2 but 90ms-RKSJ-H gives -1, and CNS1-Anything gives 9 but
        // UniCNS-UCS2-H gives -1.
        int encoding;
    } cases[] = {
        {"RKSJ-H", 2},
        {"78-RKSJ-V", 2},
        {"90ms-RKSJ-H", -1},
        {"GB-H", 8},
        {"GB-EUC-V", 4},
        {"GBK-EUC-H", -1},
        {"CNS-EUC-H", 7},
        {"CNS1-H", 9},
        {"CNS1-Anything", 9},
        {"UniCNS-UCS2-H", -1},
        {"Unicode-H", 1},
        {"UniJIS-UCS2-H", -1},
        {"", -1},
    };
    // Each name goes with the same empty CIDSystemInfoRecord, so only the name can make the
    // results differ.
    for (const Case& c : cases)
        EXPECT_EQ(tessmer::getEncoding(tessmer::CIDSystemInfoRecord{}, tessmer::string(c.name)),
                  c.encoding)
            << c.name;
}

TEST(FontsCMap, HexFormatting) {
    // The longest result, <ffffffff>, needs 10 characters and the closing null. Digits come in
    // whole bytes: 0 still gives two, and 0x10000 gives six.
    char b[12];
    EXPECT_STREQ(tessmer::hexfmt(0, b), "<00>");
    EXPECT_STREQ(tessmer::hexfmt(0x1234, b), "<1234>");
    EXPECT_STREQ(tessmer::hexfmt(0xAB, b), "<ab>");
    EXPECT_STREQ(tessmer::hexfmt(0x10000, b), "<010000>");
    EXPECT_STREQ(tessmer::hexfmt(0xFFFFFFFF, b), "<ffffffff>");
}

TEST(FontsCMap, WriteThenReadGivesTheRecord) {
    vqtest::TempDir dir("cmap");
    CMap c;
    // Parentheses, the backslash, the tab and the line break must be escaped in the PostScript
    // strings and come back unchanged from the reader.
    c.cidSystemInfo = {{"Ad(obe", "Ja)pan\\1", 4}, {"Tab\there", "Line\nend", 0}};
    c.name = "Test-H";
    c.version = "1.5";
    c.type = 1;
    // UIDOffset, XUID and usecmap are marked by hand. The bits for codespace, CID ranges and CID
    // chars stay off until after the write.
    c.flags = CMap::kSeenUIDOffset | CMap::kSeenXUID | CMap::kSeenUsecmap;
    c.uidOffset = 12;
    c.xuid = {1, 2, 3};
    c.wmode = 1;
    c.usecmap = "Base-H";
    c.codespace = {{0, 0x80}, {0x8140, 0x9FFC}};
    c.notdefRanges = {{0, 0x1F, 1}};
    // A CMap block may hold at most 100 entries, so 250 ranges must be split into 100, 100 and 50.
    // The first is 0x8140 to 0x8141 with CID 100, the last 0x8332 to 0x8333 with CID 349.
    for (unsigned i = 0; i < 250; ++i)
        c.cidRanges.push_back({0x8140 + 2 * i, 0x8141 + 2 * i, 100 + i});
    c.cidChars = {{0x20, 5}, {0x10000, 6}};
    std::string path = dir / "out.cmap";
    c.write(tessmer::filename(path.c_str()));
    std::string text = vqtest::readFile(path);
    EXPECT_NE(text.find("/Registry (Ad\\(obe) def"), std::string::npos);
    EXPECT_NE(text.find("/Ordering (Ja\\)pan\\\\1) def"), std::string::npos);
    EXPECT_NE(text.find("/Registry (Tab\\011here) def"), std::string::npos);
    EXPECT_NE(text.find("100 begincidrange\n"), std::string::npos);
    EXPECT_NE(text.find("50 begincidrange\n"), std::string::npos);
    EXPECT_EQ(text.find("250 begincidrange"), std::string::npos);
    // 28 is the length of the expected ending: 4 + 4 + 14 + 6 characters. It has to change along
    // with that text.
    EXPECT_EQ(text.substr(text.size() - 28), "end\nend\n%%EndResource\n%%EOF\n");

    CMap back;
    back.read(tessmer::filename(path.c_str()));
    // The reader sets these bits when it meets the blocks. They are added here so that the flags
    // of both records can be compared whole.
    c.flags |= CMap::kSeenCodespace | CMap::kSeenCIDRange | CMap::kSeenCIDChar;
    c.encoding = -1;
    EXPECT_EQ(describe("", back), describe("", c));
    EXPECT_EQ(back.flags, c.flags);
    EXPECT_EQ(back.xuid, c.xuid);
    EXPECT_EQ(back.uidOffset, 12);
    EXPECT_EQ(back.wmode, 1);
    EXPECT_STREQ(back.version.c_str(), "1.5");

    // One CIDSystemInfo takes the dictionary form.
    c.cidSystemInfo.resize(1);
    c.write(tessmer::filename(path.c_str()));
    EXPECT_NE(vqtest::readFile(path).find(
                  "/CIDSystemInfo 3 dict dup begin\n  /Registry (Ad\\(obe) def\n"),
              std::string::npos);
    // back still holds the first record with its two CIDSystemInfo entries. A read that added to
    // the old lists would show up as extra lines in describe().
    back.read(tessmer::filename(path.c_str()));
    EXPECT_EQ(describe("", back), describe("", c));
}

TEST(FontsCMap, WriterRefusesWhatItCannotWrite) {
    vqtest::TempDir dir("cmap");
    CMap c;
    c.name = "NoInfo";
    std::string path = dir / "none.cmap";
    try {
        c.write(tessmer::filename(path.c_str()));
        // Reached only when write() does not throw.
        ADD_FAILURE() << "written without CIDSystemInfo";
    } catch (const CMapError& e) {
        EXPECT_STREQ(e.message().c_str(), "CIDSystemInfo expected");
        EXPECT_EQ(e.line(), 0u);
    }
    // The refusal must come before the file is created, or an empty one would be left behind.
    EXPECT_FALSE(vqtest::fileExists(path));
    // With one entry the record gets past the first refusal, so the next write reaches the opening
    // of the file.
    c.cidSystemInfo = {{"A", "B", 0}};
    try {
        c.write(tessmer::filename((dir / "no/such/folder/x").c_str()));
        ADD_FAILURE() << "written into a missing folder";
    } catch (const CMapError& e) {
        EXPECT_STREQ(e.message().c_str(), "error opening file for writing");
    }
}

TEST(FontsCMapPath, NamesOfFilesAndFolders) {
    vqtest::TempDir dir("cmap");
    auto put = [&](const char* name, const std::string& text) {
        vqtest::writeFile(dir / name, text);
    };
    const std::string header = "%!PS-Adobe-3.0 Resource-CMap\n";
    put("good", header + "%%junk\n/CMapName /UniJIS-UCS2-H def\n");
    put("noheader", "%!PS-Adobe-3.0\n/CMapName /X def\n");
    put("nokey", header + "/CMapNam /X def\n");
    // The 9000 blanks put the key beyond the first 8192 bytes, and the result is the same error 3
    // as for a file without the key.
    put("late", header + std::string(9000, ' ') + "/CMapName /X def\n");
    put("noname", header + "/CMapName ");
    // Header and blanks make 8175 bytes and the key with its name 16, so the file ends at 8191,
    // right after the name. A name with nothing behind it to end it gives error 4.
    put("cut", header + std::string(8192 - header.size() - 17, ' ') + "/CMapName /Cut-H");
    // A folder among the files gives error 1 here, and the listing below has to pass over it.
    mkdir((dir / "sub").c_str(), 0700);
    struct Case {
        const char* file;
        // The int that GetCMapName() throws; 0 stands for a name returned.
        int error;
    } cases[] = {{"good", 0},   {"noheader", 2}, {"nokey", 3}, {"late", 3},
                 {"noname", 4}, {"cut", 4},      {"sub", 1}};
    for (const Case& c : cases) {
        try {
            tessmer::string n = tessmer::GetCMapName(tessmer::filename((dir / c.file).c_str()));
            EXPECT_EQ(c.error, 0) << c.file;
            EXPECT_STREQ(n.c_str(), "UniJIS-UCS2-H") << c.file;
        } catch (int e) {
            EXPECT_EQ(e, c.error) << c.file;
        }
    }
    // A colon parts the folders, and one that does not exist adds nothing. Of the seven entries in
    // dir only "good" yields a name.
    tessmer::SystemCMapPath listing(("/no/such:" + dir.path()).c_str());
    ASSERT_EQ(listing.count(), 1u);
    EXPECT_STREQ(listing.names()[0].c_str(), "UniJIS-UCS2-H");
    EXPECT_STREQ(listing.files()[0].full().c_str(), (dir / "good").c_str());
    EXPECT_NE(listing.findCMap(tessmer::string("UniJIS-UCS2-H")), nullptr);
    EXPECT_EQ(listing.findCMap(tessmer::string("X")), nullptr);
    // The cast gives the list a single element type, which a bare nullptr would prevent. A null
    // path must act like an empty one, and it is printed as "null" because a null char pointer
    // must not be streamed.
    for (const char* path : {"", "/no/such", static_cast<const char*>(nullptr)})
        EXPECT_EQ(tessmer::SystemCMapPath(path).count(), 0u) << (path ? path : "null");
}

TEST(FontsCMapPath, JapanFolderListsWhatGrepFinds) {
    std::string folder = std::string(kCMapFolder) + "/Adobe-Japan1";
    tessmer::SystemCMapPath listing(folder.c_str());
    // Keyed by path, so the order in which the folder is listed does not matter.
    std::map<std::string, std::string> ours;
    for (unsigned i = 0; i < listing.count(); ++i)
        ours[listing.files()[i].full().c_str()] = listing.names()[i].c_str();
    // grep's reading: the first "/CMapName" line of each file that starts with the header.
    std::string script = "grep -m1 -H /CMapName $(grep -l -m1 '^%!PS-Adobe-3.0 Resource-CMap' " +
                         folder + "/*) | sed 's|:.*/CMapName */\\([^ ]*\\).*| \\1|'";
    // Each line is a path and a name split at white space, so this relies on paths without blanks.
    std::istringstream lines(vqtest::capture(script));
    std::map<std::string, std::string> theirs;
    for (std::string f, n; lines >> f >> n;) theirs[f] = n;
    // Without this, two empty maps would agree and the test would pass with nothing compared.
    EXPECT_GT(theirs.size(), 80u);
    // Must stay ahead of the loop: ours[file] adds an empty name for a path that is not there,
    // which fails the comparison but also makes the map grow.
    EXPECT_EQ(ours.size(), theirs.size());
    for (const auto& [file, name] : theirs) EXPECT_EQ(ours[file], name) << file;
}

}  // namespace
