// The module as a user meets it under glibc: Debian's iconv command with GCONV_PATH naming the
// staged gconv directory, beside glibc's own BIG5-HKSCS on the same input; real text from the
// installed zh_TW and zh_HK gettext catalogues. Run in the tree without sanitizers, which is all
// the iconv command can load.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue_test_support.h"
#include "hesquin_gconv_support.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"

namespace {

using HesquinGconv = hesquintest::GconvTest;
using hesquintest::Ran;
using vqtest::quote;

// The lines of the zh_TW and zh_HK catalogues that Python's big5hkscs encodes.
std::string catalogueText() {
    std::string all;
    for (const char* language : {"zh_TW", "zh_HK"}) {
        for (const std::string& file : catalogueFiles(language)) {
            const std::vector<std::string> messages = catalogueTranslations(file);
            for (size_t i = 1; i < messages.size(); ++i) all += messages[i] + "\n";
        }
    }
    vqtest::TempDir dir("hesquin_text");
    const std::string path = dir.file("all");
    EXPECT_TRUE(vqtest::writeFile(path, all));
    return vqtest::capture(std::string(VQ_PYTHON " ") + VQ_SOURCE_DIR +
                           "/iconv/tests/peers/big5hkscs_lines.py < " + quote(path));
}

TEST_F(HesquinGconv, IconvListsTheNames) {
    const Ran r = viaIconv("-l", "");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("BIG5-HKSCS-HESQUIN//"), std::string::npos);
    EXPECT_NE(r.out.find("HESQUIN//"), std::string::npos);
}

TEST_F(HesquinGconv, CatalogueTextGivesGlibcsBytes) {
    const std::string text = catalogueText();
    ASSERT_GT(text.size(), 50000u) << "too little zh_TW and zh_HK catalogue text";
    const Ran glibc = viaIconv("-f UTF-8 -t BIG5-HKSCS", text);
    ASSERT_EQ(glibc.status, 0) << glibc.err;
    const Ran ours = viaIconv("-f UTF-8 -t HESQUIN", text);
    EXPECT_EQ(ours.status, 0) << ours.err;
    EXPECT_EQ(ours.err, "");
    EXPECT_TRUE(ours.out == glibc.out) << "the outputs differ";

    // The same through glibc's own steps from UTF-16, and through the module loader directly.
    std::string utf16;
    {
        const Ran r = viaIconv("-f UTF-8 -t UTF-16LE", text);
        ASSERT_EQ(r.status, 0);
        utf16 = r.out;
    }
    const Ran fromUtf16 = viaIconv("-f UTF-16LE -t BIG5-HKSCS-HESQUIN", utf16);
    EXPECT_EQ(fromUtf16.status, 0) << fromUtf16.err;
    EXPECT_TRUE(fromUtf16.out == glibc.out) << "from UTF-16 the outputs differ";
    const Ran loader = client("loader", "BIG5-HKSCS", text);
    EXPECT_EQ(loader.status, 0) << loader.err;
    EXPECT_EQ(loader.err, "result 0\n");
    EXPECT_TRUE(loader.out == glibc.out) << "through the loader the outputs differ";
}

// Ill-formed and cut input: glibc's messages, positions, statuses and output bytes, with and
// without -c. Prefixes longer than the iconv command's output buffer put the error in a later
// call of the bridge.
TEST_F(HesquinGconv, BadInputIsReportedAsGlibcReportsIt) {
    const std::string longPrefix(100000, 'a');
    const std::string chinese = "\xE4\xB8\xAD\xE6\x96\x87";
    const std::string cases[] = {
        "A\x80"
        "B",
        "A\xC0\x80"
        "B",
        "A\xE3\x80"
        "B",
        "ab\xED\xA0\x80"
        "cd",
        chinese + "\xF5" + chinese,
        "\xF4\x90\x80\x80",
        "A\xEF\xBF\xBE"
        "B",
        "x\xE0\x80\x80\x80\xC2"
        "y",
        longPrefix + "\xFF" + chinese,
        chinese + longPrefix + "\x80\x80" + longPrefix,
        "A\xE3\x80",  // cut last character
        chinese + "\xF0\xA0\x80",
        longPrefix + chinese + "\xE4\xB8",
        "\xE4\xB8\xAD\x80\xE3\x80",  // skipped with -c, then cut
    };
    for (const std::string& input : cases) {
        SCOPED_TRACE(testing::PrintToString(input.size() > 40 ? input.substr(0, 20) : input));
        for (const char* ignore : {"", "-c "}) {
            SCOPED_TRACE(ignore);
            const Ran glibc = viaIconv(std::string(ignore) + "-f UTF-8 -t BIG5-HKSCS", input);
            const Ran ours = viaIconv(std::string(ignore) + "-f UTF-8 -t HESQUIN", input);
            EXPECT_EQ(ours.status, glibc.status);
            EXPECT_EQ(ours.err, glibc.err);
            EXPECT_TRUE(ours.out == glibc.out)
                << ours.out.size() << " bytes, glibc " << glibc.out.size();
        }
    }
}

// Each file is a text of its own: the iconv command resets the conversion after each, so a file's
// byte-order mark is read afresh whatever the file before it held. Files of U+4E2D: little-endian
// twice, then big-endian.
TEST_F(HesquinGconv, EachFileStartsAfresh) {
    const std::string le16("\xFF\xFE\x2D\x4E", 4), be16("\xFE\xFF\x4E\x2D", 4);
    const std::string le32("\xFF\xFE\0\0\x2D\x4E\0\0", 8), be32("\0\0\xFE\xFF\0\0\x4E\x2D", 8);
    struct Files {
        const char* code;
        std::string little, big;
    };
    const Files sources[] = {
        {"UTF-16", le16, be16}, {"UTF-32", le32, be32}, {"UNICODE", le16, be16}};
    const std::string a = dir_.file("a"), b = dir_.file("b"), c = dir_.file("c");
    for (const Files& source : sources) {
        SCOPED_TRACE(source.code);
        ASSERT_TRUE(vqtest::writeFile(a, source.little));
        ASSERT_TRUE(vqtest::writeFile(b, source.little));
        ASSERT_TRUE(vqtest::writeFile(c, source.big));
        const std::string files = " " + quote(a) + " " + quote(b) + " " + quote(c);
        const Ran glibc = viaIconv(std::string("-f ") + source.code + " -t BIG5-HKSCS" + files, "");
        ASSERT_EQ(glibc.status, 0) << glibc.err;
        EXPECT_EQ(glibc.out, "\xA4\xA4\xA4\xA4\xA4\xA4");
        const Ran ours = viaIconv(std::string("-f ") + source.code + " -t HESQUIN" + files, "");
        EXPECT_EQ(ours.status, 0);
        EXPECT_EQ(ours.err, "");
        EXPECT_EQ(ours.out, glibc.out);
    }
}

TEST_F(HesquinGconv, EuroSignGivesTheSubstituteAndStatus0) {
    const Ran r = viaIconv("-f UTF-8 -t HESQUIN", "\xE2\x82\xAC\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "??\n");
    EXPECT_EQ(r.err, "");
}

}  // namespace
