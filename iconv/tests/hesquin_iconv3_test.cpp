// The module through glibc's iconv(3) (iconv_open("HESQUIN", "UTF-8")), in a C program and in
// threads of this one: substitutes counted as iconv's result, //IGNORE as glibc's own conversions
// do it, and one shared gconv step serving parallel conversions.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "hesquin_gconv_support.h"

namespace {

using HesquinIconv3 = hesquintest::GconvTest;
using hesquintest::Ran;

TEST_F(HesquinIconv3, SubstitutesAreCountedAsIrreversible) {
    const std::string euro = "\xE2\x82\xAC";
    const std::string input = euro + "x" + euro + "\xE4\xB8\xAD\xF0\xA0\x80\x80";
    const Ran c = client("iconv", "HESQUIN", input);
    EXPECT_EQ(c.status, 0);
    EXPECT_EQ(c.err, "result 3\n");
    EXPECT_EQ(c.out, "??x??\xA4\xA4??");
    // glibc's own conversion refuses the Euro sign.
    const Ran glibc = client("iconv", "BIG5-HKSCS", input);
    EXPECT_EQ(glibc.err, "errno " + std::to_string(EILSEQ) + " at 0\n");
}

// iconv(3) with //IGNORE: skipped input is reported as glibc's own conversion reports it.
TEST_F(HesquinIconv3, IgnoreSuffixSkipsAsGlibcDoes) {
    const std::string cases[] = {std::string("A\x80") + "B",
                                 std::string("A\xE3\x80") + "B\xF0\x90\x80" + "C", "AB"};
    for (const std::string& input : cases) {
        const Ran glibc = client("iconv", "BIG5-HKSCS//IGNORE", input);
        const Ran ours = client("iconv", "HESQUIN//IGNORE", input);
        EXPECT_EQ(ours.out, glibc.out) << testing::PrintToString(input);
        EXPECT_EQ(ours.err, glibc.err) << testing::PrintToString(input);
        EXPECT_EQ(ours.status, glibc.status) << testing::PrintToString(input);
    }
}

// glibc shares one step between descriptors and threads: conversions in parallel must not see
// each other.
TEST_F(HesquinIconv3, ThreadsConvertIndependently) {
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
