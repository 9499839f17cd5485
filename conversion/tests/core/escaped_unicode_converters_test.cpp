// ESCAPED_UNICODE <-> UCS-2: the encoder against a Python reference on random text, the decoder
// reading it back, and the escape edge cases.
#include <gtest/gtest.h>

#include <random>

#include "builtin_factories.h"
#include "converter_cases.h"
#include "converter_test_support.h"
#include "escaped_unicode_converters.h"

namespace {

ConverterPtr newDecoder() {
    return ConverterPtr(NEWEUCSTOUNICODEENCODINGCONVERTER());
}
ConverterPtr newEncoder() {
    return ConverterPtr(NEWUNICODETOEUCSENCODINGCONVERTER());
}

TEST(EscapedUnicodeAgainstPython, RandomTextEncodesAsTheReferenceAndReadsBack) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> kind(0, 3), ascii(0, 0x7F), any(0, 0xFFFF);
    Units text;
    for (int i = 0; i < 200000; ++i) {
        char16_t unit = static_cast<char16_t>(kind(rng) == 0 ? any(rng) : ascii(rng));
        // A backslash of the text itself followed by "u" or by an escaped unit reads back
        // differently: the form cannot tell them apart, so a backslash is followed by "n" here.
        if (!text.empty() && text.back() == u'\\') unit = u'n';
        text += unit;
    }
    // The reference sees the same units, the NUL terminator aside.
    Bytes expected = runPython("escaped_unicode.py", unitsToBytes(text));
    Conversion c = convertWith(newEncoder().get(), unitsToBytes(text));
    ASSERT_EQ(c.status, kNlsOk);
    ASSERT_TRUE(c.output == expected);
    Conversion back = convertWith(newDecoder().get(), c.output);
    ASSERT_EQ(back.status, kNlsOk);
    ASSERT_TRUE(bytesToUnits(back.output) == text);
}

TEST(EscapedUnicodeEncoder, EdgeCases) {
    auto encoder = newEncoder();
    EXPECT_EQ(convertWith(encoder.get(), unitsToBytes(u"\u00E9\n")).output, "\\u00E9\n");
    EXPECT_EQ(convertWith(encoder.get(), unitsToBytes(u"~")).output, "~");
    EXPECT_EQ(convertWith(encoder.get(), unitsToBytes(u"\x7F")).output, "\\u007F");
    // Each unit needs 8 bytes of room, whatever it becomes.
    Conversion c = convertWith(encoder.get(), unitsToBytes(u"ab"), 8);
    EXPECT_EQ(c.status, kNlsPartial);
    EXPECT_EQ(c.output, "a");
    TUnicodeToEUCSConverter hex;
    EXPECT_EQ(hex.toHex(0x12AB), 'B');
}

TEST(EscapedUnicodeDecoder, EdgeCases) {
    const DecodeCase cases[] = {
        {"lower-case escape", "\\u00e9x", kNlsOk, u"\u00E9x", 7},
        {"short escape ends at a non-digit", "\\u41;", kNlsOk, u"A;", 5},
        {"other escapes stay", "\\n", kNlsOk, u"\\n", 2},
        {"escape cut by the end", "a\\u00", kNlsPartial, u"a", 1},
        {"backslash at the end", "a\\", kNlsPartial, u"a", 1},
        {"digits up to the end wait", "a\\u00E", kNlsPartial, u"a", 1},
        {"repeated u up to the end waits", "a\\uuuu", kNlsPartial, u"a", 1},
        {"four digits at the end", "\\u00E9", kNlsOk, u"\u00E9", 6},
        {"repeated u", "\\uu00e9", kNlsOk, u"\u00E9", 7},
        {"no digits", "\\uxyz", kNlsOk, Units(1, u'\0') + u"xyz", 5},
        {"eight-bit bytes", "\xE9", kNlsOk, u"\u00E9", 1},
        {"empty", "", kNlsOk, u"", 0},
    };
    for (const DecodeCase& k : cases) expectDecodes(newDecoder().get(), k);
}

}  // namespace
