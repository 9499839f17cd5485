// Conversions between UTF-8 and the double-byte and single-byte sets, which take one pass when the
// room holds any result: each must give what its two stages through UCS-2 give one after the other,
// on common text and on every kind of text the one pass leaves to the stages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter_test_support.h"
#include "nls.h"
#include "nls_test_support.h"
#include "vqcck31.h"
#include "vqjpn31.h"
#include "vqsb31.h"

namespace {

constexpr const char* kUCS2 = "ISO-10646-UCS-2";

struct Result {
    long status;
    std::string bytes;
};

Result convert(const char* from, const char* to, const std::string& text) {
    unsigned char out[1024];
    unsigned written = 0;
    long status = NLS_ConvertBuffer(from, to, reinterpret_cast<const unsigned char*>(text.data()),
                                    static_cast<unsigned>(text.size()), out, sizeof out, &written);
    return {status, std::string(reinterpret_cast<char*>(out), written)};
}

class OnePassUtf8 : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        static TempDataDir* dir = new TempDataDir;
        dir->write("encreg.txt", "/ no library lines: every set is registered statically\n");
        NLS_EncInitialize(nullptr, dir->root().c_str());
        NLS_RegisterStaticLibrary(_STATICLINK_VQJPN_);
        NLS_RegisterStaticLibrary(_STATICLINK_VQCCK_);
        NLS_RegisterStaticLibrary(_STATICLINK_VQSB_);
    }
    static void TearDownTestSuite() { NLS_EncTerminate(); }

    // One call from `from` to `to` against a call into UCS-2 and one out of it.
    static void expectTwoStages(const char* from, const char* to, const std::string& text) {
        const Result first = convert(from, kUCS2, text);
        const Result second = convert(kUCS2, to, first.bytes);
        const Result whole = convert(from, to, text);
        const std::string what =
            std::string(from) + ">" + to + " of " + ::testing::PrintToString(text);
        EXPECT_EQ(whole.bytes, second.bytes) << what;
        EXPECT_EQ(whole.status, first.status != 1 ? first.status : second.status) << what;
    }
};

TEST_F(OnePassUtf8, FromTheSetsGivesWhatTheTwoStagesGive) {
    const struct {
        const char* set;
        std::string text;
    } cases[] = {
        {"GBK", "A\xC4\xE3\xBA\xC3 z \x80"},            // common text, the one-byte euro sign
        {"GBK", "ab\xC4\xE3\xC4"},                      // a lead byte ends the text
        {"GBK", "a\xC4 b\xFF\xFF\x81\x7F"},             // pairs that map to nothing
        {"GBK", std::string("a\0\xC4\xE3", 4)},         // a zero byte
        {"Big5", "x\xA4\xA4\xA4\xE5\xA1\x40"},          // common text
        {"Big5", "x\x80\xA4"},                          // unmapped, then a lead byte at the end
        {"KS_C_5601-1987", "\xC7\xD1\xB1\xB9 k \xA1"},  // common text, a lead byte at the end
        {"Shift_JIS", "\x82\xA0\xB1\x81\x40\x82"},      // kana of both widths, lead at the end
        {"Extended_UNIX_Code_Packed_Format_for_Japanese", "\xA4\xA2 \x8E\xB1\x8F\xB0\xA1"},
        {"Extended_UNIX_Code_Packed_Format_for_Japanese", "\xA4\xA2\xA1\x20\x8F\xA1\xA1\x80"},
        {"Extended_UNIX_Code_Packed_Format_for_Japanese", "a\xA4\xA2\x8F\xB0"},  // cut by the end
        {"windows-1251", "\xE0\xE1 \xC0\x98\xFF"},       // Cyrillic and the unmapped 0x98
        {"windows-1251", std::string("\xE0\0\xE1", 3)},  // a zero byte ends the text
        {"KOI8-R", "\xC1\xC2 abc"},
    };
    for (const auto& c : cases) expectTwoStages(c.set, "UTF-8", c.text);
}

TEST_F(OnePassUtf8, IntoTheSetsGivesWhatTheTwoStagesGive) {
    const std::string texts[] = {
        "A\xE4\xBD\xA0\xE5\xA5\xBD z \xD0\xB0\xD0\xB1",  // common text: Han, Cyrillic
        "a\xE2\x98\x83 b\xC3\xA9",                       // characters a set may not have
        "a\xF0\x9F\x98\x80 b",                           // a four-byte form (a pair of units)
        "a\xED\xA0\x80 b",                               // a surrogate in three bytes
        "a\xE4\xBD",                                     // a character cut by the end
        "a\xC0\xAF\xE0\x80\xAF b",                       // overlong forms
        "a\xFF\x80\xC3 b",                               // bytes no character begins with
        std::string("a\0\xD0\xB0", 4),                   // a zero byte
    };
    for (const char* set : {"GBK", "Big5", "KS_C_5601-1987", "Shift_JIS", "windows-1251",
                            "Extended_UNIX_Code_Packed_Format_for_Japanese"})
        for (const std::string& text : texts) expectTwoStages("UTF-8", set, text);
}

// Texts long enough for the fast roads (ASCII a word at a time, UTF-8 eight bytes at a time in
// windows of 64, double-byte characters through their UTF-8 forms), of characters of every
// length, with an odd sequence after 0 to 60 of them: so it falls on every place of a step and
// across a window's end. Common text gives what iconv(3) gives; with the odd sequence, the text
// gives what its three pieces give one by one, the odd one by the character-by-character steps,
// and what the two stages through UCS-2 give.
TEST_F(OnePassUtf8, LongTextsAgreeWithIconvAndWithTheirPieces) {
    const std::vector<std::string> utf8Odd = {
        "\xE0\x9F\xBF", "\xC1\xBF", "\xED\xA0\x80", "\xF0\x9F\x98\x80", "\x80\xBF",
        "\xE4\xBD",     "\xFF",     "\xC3",         "\xEF\xBF\xBF",
    };
    // One case a row, its characters and odd sequences beside it.
    // clang-format off
    const struct {
        const char* from;
        const char* to;
        const char* iconvFrom;
        const char* iconvTo;
        std::vector<std::string> characters;  // of the common text, in turn
        std::vector<std::string> odd;
    } cases[] = {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        {"UTF-8", kUCS2, "UTF-8", "UCS-2LE",
         {"a", "\xD0\xB6", " ", "\xE4\xB8\xAD", "\xE3\x81\x82", "bc", "\xC3\xA9", "\xE6\x96\x87"}, utf8Odd},
#endif
        {"UTF-8", "windows-1251", "UTF-8", "CP1251",
         {"\xD0\xB6", "\xD0\xAF", " ", "\xD1\x8F", "ab", "\xD0\xB6", "."}, utf8Odd},
        {"UTF-8", "GBK", "UTF-8", "GBK", {"\xE4\xB8\xAD", "a", "\xE6\x96\x87", " ", "bcd"}, utf8Odd},
        {"GBK", "UTF-8", "GBK", "UTF-8",
         {"\xD6\xD0", "a", "\xCE\xC4", " ", "bcd"}, {"\x81\x7F", "\xA1", "\x80", "\xFF", "\xA1\xA0"}},
        {"Big5", "UTF-8", "BIG5", "UTF-8", {"\xA4\xA4", "a ", "\xA4\xE5"}, {"\x80", "\xA4", "\xF9\xFE"}},
        {"Shift_JIS", "UTF-8", "SHIFT_JIS", "UTF-8",
         {"\x82\xA0", "\xB1", "a", "\x88\x9F", " "}, {"\x81", "\xA0", "\x85\x40"}},
        {"Extended_UNIX_Code_Packed_Format_for_Japanese", "UTF-8", "EUC-JP", "UTF-8",
         {"\xA4\xA2", "\x8E\xB1", "a", "\xB0\xA1", " "}, {"\x8F\xB0\xA1", "\xA1", "\x8E", "\xA9\xA1"}},
        {"KS_C_5601-1987", "UTF-8", "EUC-KR", "UTF-8", {"\xC7\xD1", "a ", "\xB1\xB9"}, {"\xA1", "\xC9\x41"}},
        {"windows-1251", "UTF-8", "CP1251", "UTF-8",
         {"\xE0", "a", "\x85", "\xC0\xE1", " ", "\x97"}, {"\x98", "\x88", "\xFF"}},
    };
    // clang-format on
    for (const auto& c : cases) {
        std::string common;
        for (size_t i = 0; common.size() < 150; ++i)
            common += c.characters[i % c.characters.size()];
        std::string what = std::string(c.from) + ">" + c.to;
        EXPECT_EQ(convert(c.from, c.to, common).bytes, viaIconv(c.iconvFrom, c.iconvTo, common))
            << what;
        std::string tail;
        for (size_t i = 3; tail.size() < 70; ++i) tail += c.characters[i % c.characters.size()];
        tail += " ";
        for (const std::string& odd : c.odd) {
            std::string head;
            for (size_t k = 0; k <= 60; ++k) {
                const std::string text = head + odd + " " + tail;
                const Result whole = convert(c.from, c.to, text);
                const Result piece = convert(c.from, c.to, odd + " ");
                const std::string pieces = convert(c.from, c.to, head).bytes + piece.bytes +
                                           convert(c.from, c.to, tail).bytes;
                EXPECT_EQ(whole.bytes, pieces) << what << " of " << ::testing::PrintToString(text);
                EXPECT_EQ(whole.status, piece.status)
                    << what << " of " << ::testing::PrintToString(text);
                if (std::string(c.to) != kUCS2) expectTwoStages(c.from, c.to, text);
                head += c.characters[k % c.characters.size()];
            }
        }
    }
}

}  // namespace
