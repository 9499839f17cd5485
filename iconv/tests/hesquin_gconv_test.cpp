// The module as a user meets it under glibc: Debian's iconv command and iconv(3) with GCONV_PATH
// naming the staged gconv directory, beside glibc's own BIG5-HKSCS on the same input. Real text
// comes from the installed zh_TW and zh_HK gettext catalogues.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "catalogue_test_support.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"

namespace {

using vqtest::quote;

struct Ran {
    int status = -1;
    std::string out;
    std::string err;
};

class HesquinGconv : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("GCONV_PATH"), nullptr);
        ASSERT_FALSE(dir_.path().empty());
    }

    // `command` with `input` on standard input.
    Ran Shell(const std::string& command, const std::string& input) {
        const std::string in = dir_.file("input"), err = dir_.file("stderr");
        EXPECT_TRUE(vqtest::writeFile(in, input));
        Ran r;
        const auto result = vqtest::runCommand(command + " < " + quote(in) + " 2> " + quote(err));
        r.status = result.status;
        r.out = result.out;
        r.err = vqtest::readFile(err);
        return r;
    }

    Ran Iconv(const std::string& options, const std::string& input) {
        return Shell("iconv " + options, input);
    }

    Ran Client(const std::string& how, const std::string& tocode, const std::string& input) {
        return Shell(std::string(HESQUIN_ICONV_CLIENT) + " " + how + " " + quote(tocode), input);
    }

    vqtest::TempDir dir_{"hesquin_gconv"};
};

// The lines of the zh_TW and zh_HK catalogues that Python's big5hkscs encodes.
std::string CatalogueText() {
    std::string all;
    for (const char* language : {"zh_TW", "zh_HK"}) {
        for (const std::string& file : CatalogueFiles(language)) {
            const std::vector<std::string> messages = CatalogueTranslations(file);
            for (size_t i = 1; i < messages.size(); ++i) all += messages[i] + "\n";
        }
    }
    vqtest::TempDir dir("hesquin_text");
    const std::string path = dir.file("all");
    EXPECT_TRUE(vqtest::writeFile(path, all));
    return vqtest::capture(std::string("/usr/bin/python3 ") + VQ_SOURCE_DIR +
                           "/iconv/tests/peers/big5hkscs_lines.py < " + quote(path));
}

TEST_F(HesquinGconv, IconvListsTheNames) {
    const Ran r = Iconv("-l", "");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("BIG5-HKSCS-HESQUIN//"), std::string::npos);
    EXPECT_NE(r.out.find("HESQUIN//"), std::string::npos);
}

TEST_F(HesquinGconv, CatalogueTextGivesGlibcsBytes) {
    const std::string text = CatalogueText();
    ASSERT_GT(text.size(), 50000u) << "too little zh_TW and zh_HK catalogue text";
    const Ran glibc = Iconv("-f UTF-8 -t BIG5-HKSCS", text);
    ASSERT_EQ(glibc.status, 0) << glibc.err;
    const Ran ours = Iconv("-f UTF-8 -t HESQUIN", text);
    EXPECT_EQ(ours.status, 0) << ours.err;
    EXPECT_EQ(ours.err, "");
    EXPECT_TRUE(ours.out == glibc.out) << "the outputs differ";

    // The same through glibc's own steps from UTF-16, and through the module loader directly.
    std::string utf16;
    {
        const Ran r = Iconv("-f UTF-8 -t UTF-16LE", text);
        ASSERT_EQ(r.status, 0);
        utf16 = r.out;
    }
    const Ran fromUtf16 = Iconv("-f UTF-16LE -t BIG5-HKSCS-HESQUIN", utf16);
    EXPECT_EQ(fromUtf16.status, 0) << fromUtf16.err;
    EXPECT_TRUE(fromUtf16.out == glibc.out) << "from UTF-16 the outputs differ";
    const Ran loader = Client("loader", "BIG5-HKSCS", text);
    EXPECT_EQ(loader.status, 0) << loader.err;
    EXPECT_EQ(loader.err, "result 0\n");
    EXPECT_TRUE(loader.out == glibc.out) << "through the loader the outputs differ";
}

TEST_F(HesquinGconv, SubstitutesAreCountedAsIrreversible) {
    const std::string euro = "\xE2\x82\xAC";
    const Ran command = Iconv("-f UTF-8 -t HESQUIN", euro + "\n");
    EXPECT_EQ(command.status, 0);
    EXPECT_EQ(command.out, "??\n");
    EXPECT_EQ(command.err, "");

    const std::string input = euro + "x" + euro + "\xE4\xB8\xAD\xF0\xA0\x80\x80";
    const Ran c = Client("iconv", "HESQUIN", input);
    EXPECT_EQ(c.status, 0);
    EXPECT_EQ(c.err, "result 3\n");
    EXPECT_EQ(c.out, "??x??\xA4\xA4??");
    // glibc's own conversion refuses the Euro sign.
    const Ran glibc = Client("iconv", "BIG5-HKSCS", input);
    EXPECT_EQ(glibc.err, "errno " + std::to_string(EILSEQ) + " at 0\n");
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
            const Ran glibc = Iconv(std::string(ignore) + "-f UTF-8 -t BIG5-HKSCS", input);
            const Ran ours = Iconv(std::string(ignore) + "-f UTF-8 -t HESQUIN", input);
            EXPECT_EQ(ours.status, glibc.status);
            EXPECT_EQ(ours.err, glibc.err);
            EXPECT_TRUE(ours.out == glibc.out)
                << ours.out.size() << " bytes, glibc " << glibc.out.size();
        }
    }
}

// iconv(3) with //IGNORE: skipped input is reported as glibc's own conversion reports it.
TEST_F(HesquinGconv, IgnoreSuffixSkipsAsGlibcDoes) {
    for (const std::string input : {"A\x80"
                                    "B",
                                    "A\xE3\x80"
                                    "B\xF0\x90\x80"
                                    "C",
                                    "AB"}) {
        const Ran glibc = Client("iconv", "BIG5-HKSCS//IGNORE", input);
        const Ran ours = Client("iconv", "HESQUIN//IGNORE", input);
        EXPECT_EQ(ours.out, glibc.out) << testing::PrintToString(input);
        EXPECT_EQ(ours.err, glibc.err) << testing::PrintToString(input);
        EXPECT_EQ(ours.status, glibc.status) << testing::PrintToString(input);
    }
}

// glibc shares one step between descriptors and threads: conversions in parallel must not see
// each other.
TEST_F(HesquinGconv, ThreadsConvertIndependently) {
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "\xE4\xB8\xAD\xE6\x96\x87 \xE2\x82\xAC abc ";
    auto convert = [&text](std::string* out, size_t* result) {
        iconv_t cd = iconv_open("HESQUIN", "UTF-8");
        if (cd == reinterpret_cast<iconv_t>(-1)) return;
        for (int round = 0; round < 20; ++round) {
            std::string buf(text.size(), '\0');
            char* in = const_cast<char*>(text.data());
            size_t inleft = text.size();
            char* op = &buf[0];
            size_t outleft = buf.size();
            *result = iconv(cd, &in, &inleft, &op, &outleft);
            buf.resize(buf.size() - outleft);
            *out = buf;
        }
        iconv_close(cd);
    };
    std::string expected;
    size_t oneResult = 0;
    convert(&expected, &oneResult);
    ASSERT_EQ(oneResult, 2000u);
    std::string oneLine = "\xA4\xA4\xA4\xE5 ?? abc ", lines;
    for (int i = 0; i < 2000; ++i) lines += oneLine;
    ASSERT_TRUE(expected == lines);
    std::vector<std::string> outs(8);
    std::vector<size_t> results(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < outs.size(); ++i) threads.emplace_back(convert, &outs[i], &results[i]);
    for (auto& t : threads) t.join();
    for (size_t i = 0; i < outs.size(); ++i) {
        EXPECT_EQ(results[i], 2000u);
        EXPECT_TRUE(outs[i] == expected) << "thread " << i;
    }
}

}  // namespace
