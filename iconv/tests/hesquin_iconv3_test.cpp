// The module through glibc's iconv(3) (iconv_open("HESQUIN", "UTF-8")), in a C program and in
// threads of this one: substitutes counted as iconv's result, //IGNORE as glibc's own conversions
// do it, a reset that starts the next text afresh, and one shared gconv step serving parallel
// conversions.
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

// Texts of one character (U+4E2D) in a source with a byte-order mark: little-endian twice, then
// big-endian.
struct MarkedSource {
    const char* code;
    std::vector<std::string> texts;
};

// Converts each text with `cd`, resetting it after each (into the output buffer or without one),
// as the byte string written or "errno N" at the first failure.
std::string convertTexts(iconv_t cd, const std::vector<std::string>& texts, bool resetIntoBuffer) {
    std::string all;
    for (const std::string& text : texts) {
        char buf[64];
        char* in = const_cast<char*>(text.data());
        size_t inleft = text.size();
        char* out = buf;
        size_t outleft = sizeof buf;
        size_t r = iconv(cd, &in, &inleft, &out, &outleft);
        if (r != static_cast<size_t>(-1)) {
            r = resetIntoBuffer ? iconv(cd, nullptr, nullptr, &out, &outleft)
                                : iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
        if (r == static_cast<size_t>(-1)) return all + "errno " + std::to_string(errno);
        all.append(buf, static_cast<size_t>(out - buf));
    }
    return all;
}

// A reset ends a text: the next one's byte-order mark is read afresh, as glibc's own BIG5-HKSCS
// reads it, not converted as a character of the text before.
TEST_F(HesquinIconv3, ResetStartsTheNextTextAfresh) {
    const std::string le16("\xFF\xFE\x2D\x4E", 4), be16("\xFE\xFF\x4E\x2D", 4);
    const std::string le32("\xFF\xFE\0\0\x2D\x4E\0\0", 8), be32("\0\0\xFE\xFF\0\0\x4E\x2D", 8);
    const MarkedSource sources[] = {{"UTF-16", {le16, le16, be16}},
                                    {"UTF-32", {le32, le32, be32}},
                                    {"UNICODE", {le16, le16, be16}}};
    for (const MarkedSource& source : sources) {
        for (const bool intoBuffer : {false, true}) {
            SCOPED_TRACE(std::string(source.code) + (intoBuffer ? " into a buffer" : ""));
            std::string outputs[2];
            const char* tocodes[] = {"HESQUIN", "BIG5-HKSCS"};
            for (int i = 0; i < 2; ++i) {
                iconv_t cd = iconv_open(tocodes[i], source.code);
                ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << tocodes[i];
                outputs[i] = convertTexts(cd, source.texts, intoBuffer);
                iconv_close(cd);
            }
            EXPECT_EQ(outputs[1], "\xA4\xA4\xA4\xA4\xA4\xA4");
            EXPECT_EQ(outputs[0], outputs[1]);
        }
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
