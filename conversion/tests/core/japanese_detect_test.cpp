// Japanese detection: the pattern testers, the decision procedure and the counting checks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "nls_detect.h"

namespace {

using Bytes = std::string;
const unsigned char* u(const Bytes& b) {
    return reinterpret_cast<const unsigned char*>(b.data());
}
int len(const Bytes& b) {
    return static_cast<int>(b.size());
}

}  // namespace

TEST(JapaneseDetect, PatternTesters) {
    struct {
        Bytes bytes;
        int sjis;
        int eucjp;
    } cases[] = {
        {"", -1, -1},
        {"abc", -1, -1},
        {"\x83\x41", 1, 0},
        {"\x8E\xA1", -1, -1},  // half-width kana in EUC-JP, an undecided pair in Shift_JIS
        {"\x8F\xB0\xA1"
         "A",
         -1, -1},  // JIS X 0212 in EUC-JP, skipped whole
        {"\x80", 0, -1},
        {"\xF5\xA1", 0, 1},
        {"\xA4\xA2", -1, -1},  // kana in both readings
        {"\xE0\x3F", 0, 0},
        {"\x83", -1, -1},
        {"\xFF", 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isSJIS(u(c.bytes), len(c.bytes)), c.sjis) << testing::PrintToString(c.bytes);
        EXPECT_EQ(isEUCJP(u(c.bytes), len(c.bytes)), c.eucjp) << testing::PrintToString(c.bytes);
    }
}

TEST(JapaneseDetect, DecisionProcedure) {
    struct {
        Bytes bytes;
        unsigned short preferred;
        unsigned short expected;
    } cases[] = {
        {"abc\x1B$Bxyz", 261, 515},
        {"abc\x1B$(Dxyz", 261, 515},
        {"ab\x1B(J", 260, 515},
        {"\x82\xA0", 261, 260},
        {"\xF5", 261, 261},
        {"\xE0\x50", 261, 260},
        {"\xE0\xFE", 260, 261},
        {"\xE0\xFC", 261, 1},        // skipped: nothing left for the pattern tests
        {"\xE0\xFC\x8E", 261, 261},  // undecided: the preference answers
        {"\xE0\xFC\x8E", 260, 260},
        {"\xE0\xFC\x8E", 0, 261},
        {"\xE0\x30", 261, 0},
        {"\x80", 261, 0},
        {"plain ascii", 261, 1},
        {"\xA4\xA2\xA4\xA4", 260, 260},
        {"\xA4\xA2\xA4\xA4", 261, 261},
        {"\xA4\xA2\xA4\xA4", 0, 261},
        {"\xE0\xFC\xA0\x41", 261, 260},  // an ASCII byte after a skipped 0xA0
        {"\xA0\x41", 261, 1},            // leading 0xA0 and ASCII belong to the escape scan
        {"\xB1\xB2\x8F\xB0\xA1", 261, 261},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(detect_JCSID(c.preferred, u(c.bytes), len(c.bytes)), c.expected)
            << testing::PrintToString(c.bytes) << " preferring " << c.preferred;
    }
}

TEST(JapaneseDetect, CountingChecks) {
    _NLS_AUTO_DETECT_RESULT r{nullptr, 5, 42, 5};
    AutoDetect_UTF8(u("a\xC3\xA9"), 3, &r);
    EXPECT_STREQ(r.name, "UTF-8");
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.reserved, 42);
    AutoDetect_UTF8(u("\xE9\x41"), 2, &r);
    EXPECT_EQ(r.error, 1);
    AutoDetect_UTF8(u("\xE3\x81\x82\xE3\x81"), 5,
                    &r);  // a cut sequence is neither counted nor wrong
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(r.error, 0);

    AutoDetect_JIS(u("\x1B$Bxx\x1B(B\x1B(J"), 11, &r);
    EXPECT_STREQ(r.name, "Shift_JIS");
    EXPECT_EQ(r.count, 2);  // ESC ( B, back to ASCII, is not among the sequences counted
    EXPECT_EQ(r.error, 0);
    AutoDetect_JIS(u("\x1B$B\xA4"), 4, &r);
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(r.error, 1);
}

TEST(JapaneseDetect, CompatibilityFunctions) {
    EXPECT_EQ(UCS2_To_Other(), 0);
    EXPECT_EQ(PeekMetaCharsetTag(), 1);
    EXPECT_STREQ(NLS_GetString(), "hello");
    char* s = nullptr;
    EXPECT_STREQ(StrAllocCopy(&s, "abc"), "abc");
    EXPECT_STREQ(StrAllocCat(&s, "def"), "abcdef");
    EXPECT_STREQ(StrAllocCat(&s, ""), "abcdef");
    EXPECT_EQ(StrAllocCopy(&s, nullptr), nullptr);
    EXPECT_STREQ(StrAllocCat(&s, "x"), "x");
    std::free(s);
    EXPECT_EQ(__strcmpi("Shift_JIS", "SHIFT_jis"), 0);
    EXPECT_LT(__strcmpi("a", "B"), 0);
}
