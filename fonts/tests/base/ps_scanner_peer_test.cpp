// The PostScript scanner beside Ghostscript's own tokenizer: every token of the CMap corpus of
// poppler-data and of a hand-written file, printed by pstokens, must equal what Ghostscript's
// token loop prints; the scanner's deliberate differences form a table of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"

namespace {

const std::string kCMapDir = "/usr/share/poppler/cMap";

std::vector<std::string> cmapFiles() {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kCMapDir))
        if (entry.is_regular_file()) files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

std::string psString(const std::string& s) {
    std::string out = "(";
    for (char c : s) {
        if (c == '(' || c == ')' || c == '\\') out += '\\';
        out += c;
    }
    return out + ")";
}

// Ghostscript's token loop over the files, with a "%%file NAME" line before each when there are
// several (as pstokens prints them). Files may be read only below `readable`.
std::string ghostscriptTokens(const std::vector<std::string>& files, const std::string& readable) {
    vqtest::TempDir dir("fonts-gs");
    std::string driver = "[\n";
    for (const auto& f : files) driver += psString(f) + "\n";
    driver += "] {\n";
    if (files.size() > 1) driver += "  dup (%%file ) print =\n";
    driver += "  (r) file {dup token not {exit} if ==} loop\n} forall quit\n";
    EXPECT_TRUE(vqtest::writeFile(dir / "driver.ps", driver));
    int status = -1;
    std::string out = vqtest::capture("gs -q -dNODISPLAY " +
                                          vqtest::quote("--permit-file-read=" + readable + "/*") +
                                          " " + vqtest::quote(dir / "driver.ps") + " 2>&1",
                                      &status);
    EXPECT_EQ(status, 0) << out.substr(0, 2000);
    return out;
}

std::string ourTokens(const std::vector<std::string>& files, int* status) {
    std::string command = vqtest::quote(VQ_PROGRAM_FONTS_PSTOKENS);
    for (const auto& f : files) command += " " + vqtest::quote(f);
    return vqtest::capture(command, status);
}

// Equal texts, or the first differing line with the file it belongs to.
void expectSameTokens(const std::string& expected, const std::string& actual) {
    if (expected == actual) return;
    std::istringstream e(expected), a(actual);
    std::string el, al, file;
    for (size_t line = 1;; ++line) {
        bool me = static_cast<bool>(std::getline(e, el));
        bool ma = static_cast<bool>(std::getline(a, al));
        if (me && el.rfind("%%file ", 0) == 0) file = el;
        if (!me && !ma) break;
        if (me != ma || el != al) {
            ADD_FAILURE() << file << " output line " << line << ": Ghostscript '"
                          << (me ? el : "<end>") << "', pstokens '" << (ma ? al : "<end>") << "'";
            return;
        }
    }
}

TEST(FontsPsScannerPeer, ReadsRksjHTokenByTokenAsGhostscriptDoes) {
    std::vector<std::string> file{kCMapDir + "/Adobe-Japan1/RKSJ-H"};
    int status = -1;
    std::string ours = ourTokens(file, &status);
    EXPECT_EQ(status, 0);
    std::string gs = ghostscriptTokens(file, kCMapDir);
    EXPECT_NE(gs.find("/CIDInit\n/ProcSet\nfindresource\n"), std::string::npos);
    expectSameTokens(gs, ours);
}

TEST(FontsPsScannerPeer, WholeCMapCorpusReadsToItsEndAsGhostscriptReadsIt) {
    std::vector<std::string> files = cmapFiles();
    ASSERT_EQ(files.size(), 242u) << "poppler-data's CMap tree";
    int status = -1;
    std::string ours = ourTokens(files, &status);
    EXPECT_EQ(status, 0) << "every CMap scans to its end without an error";
    expectSameTokens(ghostscriptTokens(files, kCMapDir), ours);
}

TEST(FontsPsScannerPeer, HandWrittenCasesAgreeWithGhostscript) {
    std::vector<std::string> file{vqtest::dataFile("ps_tokens.ps")};
    int status = -1;
    std::string ours = ourTokens(file, &status);
    EXPECT_EQ(status, 0);
    expectSameTokens(ghostscriptTokens(file, VQ_TEST_DATA_DIR), ours);
}

// Where the scanner deliberately reads differently: both sides are checked, so the table fails
// when either changes.
TEST(FontsPsScannerPeer, DocumentedDifferencesFromGhostscript) {
    struct Case {
        const char* text;
        const char* ghostscript;
        const char* ours;
    };
    const Case cases[] = {
        {"-.5", "-0.5\n", "-.5\n"},               // a sign and a point: a name here
        {"+.75", "0.75\n", "+.75\n"},             //
        {"16#FFFFFFFF", "4294967295\n", "-1\n"},  // radix numbers are 32-bit
        {"-16#10", "-16#10\n", "16\n"},           // a sign before a radix number is ignored
        // Beyond 32 bits: a real, which Ghostscript's printing would show in single precision.
        {"2147483648", "2147483648\n", "2.14748365e+09\n"},
        {"-2147483649", "-2147483649\n", "-2.14748365e+09\n"},
        {"<ABC>", "(\\253\\300)\n", "(\\253)\n"},  // an odd final digit is dropped
    };
    vqtest::TempDir dir("fonts-diff");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string path = dir / "case.ps";
        ASSERT_TRUE(vqtest::writeFile(path, c.text));
        EXPECT_EQ(ghostscriptTokens({path}, dir.path()), c.ghostscript);
        int status = -1;
        EXPECT_EQ(ourTokens({path}, &status), c.ours);
        EXPECT_EQ(status, 0);
    }
    // Ghostscript decodes an ASCII85 string; the scanner refuses it.
    std::string path = dir / "a85.ps";
    ASSERT_TRUE(vqtest::writeFile(path, "<~87cURD]i,\"Ebo80~>"));
    EXPECT_EQ(ghostscriptTokens({path}, dir.path()), "(Hello World!)\n");
    int status = -1;
    ourTokens({path}, &status);
    EXPECT_EQ(status, 1);
}

}  // namespace
