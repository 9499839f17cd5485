// The readers of CIDFont and CMap headers: every CMap of poppler-data beside what Ghostscript
// defines when it runs the file, and small files for the copyright lines, later values and the
// thrown codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/filename.h"
#include "printer/resource_info.h"
#include "printer_test_support.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"

namespace {

// Header readers of two kinds are held against each other: the Props readers take a file name and
// give the supplement as a number, the Info readers take an open file and give it as text. The
// helpers bring both into one record of four strings, so that one comparison serves them and
// Ghostscript's answer alike. The comparison with Ghostscript runs over the installed tree of
// CMaps. The other tests mostly write small files to a temporary folder, where each expected value
// or thrown code follows from the text just written.
const char* const kCMapRoot = "/usr/share/poppler/cMap";

// The supplement is kept as text, since the line readers and Ghostscript's output give text. The
// comparison is therefore by spelling: "06" and "6" would differ.
struct Info {
    std::string name, registry, ordering, supplement;
    bool operator==(const Info& o) const {
        return name == o.name && registry == o.registry && ordering == o.ordering &&
               supplement == o.supplement;
    }
};

// gtest finds this through the argument's namespace and prints both records with it when an
// EXPECT_EQ fails, instead of their raw bytes.
std::ostream& operator<<(std::ostream& out, const Info& i) {
    return out << i.name << " " << i.registry << " " << i.ordering << " " << i.supplement;
}

tessmer::file openFile(const std::string& path) {
    return tessmer::file(tessmer::filename(path.c_str()), tessmer::file::readonly);
}

// out is filled even when the reader gives false, so look at the result before trusting the
// fields.
bool cmapInfo(const std::string& path, Info& out) {
    tessmer::string registry, ordering, supplement, name;
    bool ok = tessmer::GetCMapInfo(openFile(path), registry, ordering, supplement, name);
    out = {name.c_str(), registry.c_str(), ordering.c_str(), supplement.c_str()};
    return ok;
}

// The supplement starts at -1, so one that the reader leaves alone shows as "-1" and cannot pass
// for a real 0.
bool cmapProps(const std::string& path, Info& out, std::string* copyright = nullptr) {
    tessmer::string name, registry, ordering, text;
    int supplement = -1;
    bool ok = tessmer::GetCMapProps(tessmer::filename(path.c_str()), name, registry, ordering,
                                    supplement, text);
    out = {name.c_str(), registry.c_str(), ordering.c_str(), std::to_string(supplement)};
    if (copyright != nullptr) *copyright = text.c_str();
    return ok;
}

// For every CMap file, the name and CIDSystemInfo Ghostscript defines when it runs the file (the
// last CMap it defines: a file's parents are defined before it).
std::map<std::string, Info> ghostscriptCMaps(const std::vector<std::string>& files,
                                             const vqtest::TempDir& dir) {
    // The wrapper sees key, instance and category on the stack, so "2 index" is the CMap's name
    // and "1 index" its dictionary. A CIDSystemInfo that is an array gives its first element. The
    // double slash puts the original operator into the procedure as it is scanned; a plain name
    // would call the wrapper again without end.
    std::string program =
        "/defineresource { dup /CMap eq { 2 index =only ( ) print 1 index /CIDSystemInfo get "
        "dup type /arraytype eq {0 get} if dup /Registry get =only ( ) print dup /Ordering get "
        "=only ( ) print /Supplement get =only (\\n) print } if //defineresource } bind def\n";
    // Each file runs under "stopped", so an error in one does not end the whole program. The
    // dictionary depth is noted beforehand and restored after an error: with 3 dictionaries before
    // and 5 at the failure, two are ended, and the next file starts from clean stacks.
    for (const std::string& f : files)
        program += "(FILE " + f + "\\n) print /ds countdictstack def {(" + f +
                   ") run} stopped {clear countdictstack ds sub {end} repeat} if\n";
    vqtest::writeFile(dir / "cmaps.ps", program);
    std::istringstream out(vqtest::capture("gs -q -dNODISPLAY -dNOSAFER " + dir / "cmaps.ps" +
                                           " -c quit 2>/dev/null"));
    std::map<std::string, Info> result;
    std::string file;
    // A FILE line names the file that the lines after it belong to.
    for (std::string line; std::getline(out, line);) {
        if (line.compare(0, 5, "FILE ") == 0) {
            file = line.substr(5);
            continue;
        }
        Info i;
        std::istringstream words(line);
        // A line that does not split into four words is passed over. A file without one complete
        // line gets no entry, which the test takes as a refusal by Ghostscript.
        if (words >> i.name >> i.registry >> i.ordering >> i.supplement) result[file] = i;
    }
    return result;
}

TEST(FontsResourceInfo, EveryPopplerCMapReadsAsGhostscriptDefinesIt) {
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(kCMapRoot))
        if (e.is_regular_file()) files.push_back(e.path().string());
    // Directory order is unspecified; sorting gives Ghostscript and the failure messages the same
    // order on each run.
    std::sort(files.begin(), files.end());
    ASSERT_GT(files.size(), 200u);
    vqtest::TempDir dir("fonts_cmapinfo");
    std::map<std::string, Info> peer = ghostscriptCMaps(files, dir);
    // This count and the one at the end keep the test from passing when Ghostscript gave few
    // answers and there was next to nothing to compare.
    ASSERT_GT(peer.size(), 200u);
    int compared = 0;
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        Info props, lines;
        bool propsOk = cmapProps(f, props);
        bool linesOk = cmapInfo(f, lines);
        auto it = peer.find(f);
        if (it == peer.end()) {
            // Ghostscript refused the file; our readers need only its header.
            EXPECT_TRUE(propsOk);
            continue;
        }
        ++compared;
        EXPECT_TRUE(propsOk);
        EXPECT_EQ(props, it->second);
        EXPECT_TRUE(linesOk);
        EXPECT_EQ(lines, it->second);
    }
    EXPECT_GT(compared, 200);
}

TEST(FontsResourceInfo, CopyrightLinesAreJoinedWithCrLf) {
    Info info;
    std::string copyright;
    ASSERT_TRUE(cmapProps(std::string(kCMapRoot) + "/Adobe-Japan1/RKSJ-H", info, &copyright));
    EXPECT_EQ(info, (Info{"RKSJ-H", "Adobe", "Japan1", "1"}));
    EXPECT_EQ(copyright.substr(0, 126),
              "-----------------------------------------------------------\r\nCopyright 1990-2019 "
              "Adobe. All rights reserved.\r\n\r\nRedistribution");
    size_t pieces = 0;
    for (size_t at = 0; (at = copyright.find("\r\n", at)) != std::string::npos; at += 2) ++pieces;
    EXPECT_EQ(pieces, 34u);

    vqtest::TempDir dir("fonts_copyright");
    // Blanks around the first holder are trimmed, and the second needs none after the colon.
    // /Registry, /Ordering and /Supplement stand in the middle of one line: the scanner finds them
    // there, the line reader does not.
    vqtest::writeFile(dir / "two",
                      "%!PS-Adobe-3.0 Resource-CMap\n%%Copyright:   First holder  \n"
                      "%%Copyright:Second\n%%Title: x\n/CMapName /Two def\n"
                      "/CIDSystemInfo 3 dict dup begin /Registry (R) def /Ordering (O) def "
                      "/Supplement 4 def end def\n");
    ASSERT_TRUE(cmapProps(dir / "two", info, &copyright));
    EXPECT_EQ(info, (Info{"Two", "R", "O", "4"}));
    EXPECT_EQ(copyright, "First holder\r\nSecond\r\n");
    // Line by line the keys must each begin a line.
    EXPECT_FALSE(cmapInfo(dir / "two", info));
}

TEST(FontsResourceInfo, LineReaderTakesTheLastValueBeforeAllFourAndNestedParentheses) {
    vqtest::TempDir dir("fonts_lines");
    // /CMapName completes the four values, so reading stops there and (After) is never taken,
    // while the second /Registry line stands whether the indented one was read or not. "/Ordering"
    // fills positions 0 to 8 and the parenthesis of (x) is at 9, so a search from 10 misses it and
    // finds (Japan1).
    vqtest::writeFile(dir / "c",
                      "  /Registry (First) def\n/Registry (Ad(o)be) def\n"
                      "/Ordering(x) (Japan1) def\n/Supplement   6 def\n/CMapName   /Name-H def\n"
                      "/Registry (After) def\n");
    Info info;
    ASSERT_TRUE(cmapInfo(dir / "c", info));
    // "/Ordering" takes the parentheses from position 10 on.
    EXPECT_EQ(info, (Info{"Name-H", "Ad(o)be", "Japan1", "6"}));

    vqtest::writeFile(dir / "cid", tessmer_test::cidFontFixture("Cid-Font", 300));
    tessmer::string registry, ordering, supplement, name, notice;
    ASSERT_TRUE(tessmer::GetCIDInfo(openFile(dir / "cid"), registry, ordering, supplement, name));
    EXPECT_EQ(Info({name.c_str(), registry.c_str(), ordering.c_str(), supplement.c_str()}),
              (Info{"Cid-Font", "Adobe", "Japan1", "2"}));
    // A CIDFont names itself under another key than a CMap, so the CMap reader does not get all
    // its values.
    EXPECT_FALSE(tessmer::GetCMapInfo(openFile(dir / "cid"), registry, ordering, supplement, name));

    int number = 0;
    ASSERT_TRUE(tessmer::GetCIDProps(tessmer::filename((dir / "cid").c_str()), name, registry,
                                     ordering, number, notice));
    EXPECT_STREQ(name.c_str(), "Cid-Font");
    EXPECT_EQ(number, 2);
    EXPECT_STREQ(notice.c_str(), "A font for tests (only)");
}

TEST(FontsResourceInfo, ScannerReaderStopsAtStartDataAndThrowsItsCodes) {
    vqtest::TempDir dir("fonts_props");
    // Folds the outcomes into one number: 0 when all values were found, -1 when some are missing,
    // otherwise the thrown code. After a throw, what keeps its earlier text.
    auto cidProps = [&](const std::string& text, std::string* what = nullptr) -> int {
        vqtest::writeFile(dir / "f", text);
        tessmer::string name, registry, ordering, notice;
        int supplement = 0;
        try {
            bool all = tessmer::GetCIDProps(tessmer::filename((dir / "f").c_str()), name, registry,
                                            ordering, supplement, notice);
            if (what != nullptr) *what = std::string(name.c_str()) + "|" + notice.c_str();
            return all ? 0 : -1;
        } catch (int code) {
            return code;
        }
    };
    const std::string keys = "/Registry (A) /Ordering (B) /Supplement 3 ";
    std::string what;
    EXPECT_EQ(cidProps("/CIDFontName /N " + keys + "/Notice (n)", &what), 0);
    EXPECT_EQ(what, "N|n");
    // The same keys as before, but the notice now lies behind StartData: it stays empty, and its
    // absence alone makes the result false.
    EXPECT_EQ(cidProps("/CIDFontName /N " + keys + "StartData /Notice (n)", &what), -1);
    EXPECT_EQ(what, "N|");
    // Had the bare word Registry counted as a key, its value 5 would have thrown code 4 instead of
    // giving -1.
    EXPECT_EQ(cidProps("CIDFontName Registry 5 " + keys), -1);  // not keys without "/"

    // The code tells which kind of value was wanted: 2 for a name that lacks its slash, 1 for a
    // slash with no name after it, 3 for a supplement that is not an integer, 4 for a value that
    // should be a string.
    struct Case {
        const char* text;
        int code;
    } cases[] = {
        {"/CIDFontName (N)", 2}, {"/CIDFontName /(N)", 1}, {"/Supplement (3)", 3},
        {"/Supplement 3.5", 3},  {"/Registry 5", 4},       {"/Notice /N", 4},
    };
    for (const Case& c : cases) EXPECT_EQ(cidProps(c.text), c.code) << c.text;
}

}  // namespace
