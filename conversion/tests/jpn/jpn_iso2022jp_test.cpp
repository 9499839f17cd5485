// The ISO-2022-JP converters: escape sequences, the shift state kept between calls, half-width
// katakana and JIS X 0212, the counts reported when the input is cut or the target fills, and
// stream use (a caller carrying unconsumed input into its next call) checked against glibc, and
// text with half-width katakana against the JVM's ISO-2022-JP writer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "converter_test_support.h"
#include "iso2022jp_converters.h"
#include "vqjpn31.h"
#include "vqtest/command.h"

namespace {

Bytes U(std::u16string s) {
    return UnitsToBytes(s);
}

ConverterPtr Decoder() {
    return ConverterPtr(NEWISO2022JPTOUNICODEENCODINGCONVERTER());
}
ConverterPtr Encoder() {
    return ConverterPtr(NEWUNICODETOISO2022JPENCODINGCONVERTER());
}

uint16_t StateOf(TEncodingConverter* c) {
    if (auto* d = dynamic_cast<TISO2022JPToUnicodeEncodingConverter*>(c)) return d->ShiftState();
    return dynamic_cast<TUnicodeToISO2022JPEncodingConverter*>(c)->ShiftState();
}

struct DecodeCase {
    Bytes input;
    long status;
    unsigned used;
    std::u16string output;
    uint16_t state;  // afterwards
};

TEST(Iso2022JpDecoder, Cases) {
    const DecodeCase cases[] = {
        {"\x1B$B$\"\x1B(BA", 1, 9, u"\u3042A", 1},
        {"\x1B$@$\"", 1, 5, u"\u3042", 2},
        {"\x1B(JA~\\", 1, 6, u"A~\\", 1},
        // Escape-only input is consumed, so a caller looping on the remainder ends.
        {"\x1B$B", 1, 3, u"", 2},
        {"\x1B$B\x1B(I", 1, 6, u"", 3},
        // Half-width katakana: the byte is the Shift_JIS byte without its top bit.
        {"\x1B(I1_!\x1B(B", 1, 9, u"\uFF71\uFF9F\uFF61", 1},
        // JIS X 0212 through its own table (0x8FB0A1 and 0x8FA2C3 in EUC-JP).
        {"\x1B$(D0!\"C\x1B(B", 1, 11, u"\u4E02\u00A6", 1},
        {"\x1B$(D\x21\x21", 1, 6, u"\uFFFD", 4},  // an empty JIS X 0212 row
        // A line end returns to ASCII.
        {"\x1B$B$\"\n$\"", 1, 8, u"\u3042\n$\"", 1},
        // Cut escapes and characters wait for the next call.
        {"a\x1B$", -1304, 1, u"a", 1},
        {"\x1B$(", -1304, 0, u"", 1},
        {"\x1B$B$", -1304, 3, u"", 2},
        // A designation not listed: the ESC is consumed and the call stops.
        {"a\x1B(Zb", -1304, 2, u"a", 1},
        {"\x1B$(Xb", -1304, 1, u"", 1},
        // An ESC that designates nothing: what follows is text.
        {"\x1B$Ab", 1, 4, u"$Ab", 1},
        // 8-bit bytes are not ISO-2022-JP: a would-be Shift_JIS lead byte never swallows the next
        // character, and a JIS pair with a bad byte gives one U+FFFD for its first byte only.
        {"\x82"
         "A",
         1, 2, u"\uFFFDA", 1},
        {"\x1B$B$\x1B(BA", 1, 8, u"\uFFFDA", 1},
        {"\x1B$Bu!", 1, 5, u"\uFFFD", 2},  // JIS row 85: beyond the Shift_JIS table
        {"\x1B$B \r", 1, 5, u" \r", 2},    // controls stand for themselves
    };
    for (const DecodeCase& c : cases) {
        ConverterPtr d = Decoder();
        Conversion r = ConvertWith(d.get(), c.input);
        EXPECT_EQ(r.status, c.status) << Hex(c.input);
        EXPECT_EQ(r.used, c.used) << Hex(c.input);
        EXPECT_EQ(BytesToUnits(r.output), c.output) << Hex(c.input);
        EXPECT_EQ(StateOf(d.get()), c.state) << Hex(c.input);
        EXPECT_EQ(r.terminator.substr(0, 2), Bytes("\0\0", 2)) << Hex(c.input);
    }
}

TEST(Iso2022JpDecoder, StateCarriesOverAndResetKeepsIt) {
    ConverterPtr d = Decoder();
    EXPECT_EQ(ConvertWith(d.get(), "\x1B$B").status, 1);
    d->Reset();
    Conversion r = ConvertWith(d.get(), "$\"$$");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(BytesToUnits(r.output), u"\u3042\u3044");
}

TEST(Iso2022JpDecoder, FullTargetStopsWithStatusTwo) {
    ConverterPtr d = Decoder();
    // 10 bytes of room: stops while two source bytes of room are left.
    Conversion r = ConvertWith(d.get(), "abcdefgh", 10);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.used, 4u);
    EXPECT_EQ(BytesToUnits(r.output), u"abcd");
}

struct EncodeCase {
    std::u16string input;
    Bytes output;
    uint16_t state;
};

TEST(Iso2022JpEncoder, Cases) {
    const EncodeCase cases[] = {
        {u"\u3042A", "\x1B$B$\"\x1B(BA", 1},
        {u"\uFF71", "\x1B(I1\x1B(B", 1},
        {u"A\u3042\uFF71\u3044", "A\x1B$B$\"\x1B(I1\x1B$B$$\x1B(B", 1},
        {u"\u00A5\u203E", "\\~", 1},
        {u"\u00A6\u4E02", "??", 1},  // JIS X 0212 is not written
    };
    for (const EncodeCase& c : cases) {
        ConverterPtr e = Encoder();
        Conversion r = ConvertWith(e.get(), U(c.input));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.used, 2 * c.input.size());
        EXPECT_EQ(Hex(r.output), Hex(c.output));
        EXPECT_EQ(StateOf(e.get()), c.state);
    }
}

// When the target fills, the count reported is the units actually written, so a caller that
// resumes there loses and repeats nothing.
TEST(Iso2022JpEncoder, FullTargetReportsTheUnitsWritten) {
    const std::u16string text = u"ab\u3042\u3044\uFF71c\u3046";
    ConverterPtr whole = Encoder();
    const Bytes expected = ConvertWith(whole.get(), U(text)).output;
    for (unsigned room = 8; room < 40; ++room) {
        ConverterPtr e = Encoder();
        Bytes source = U(text);
        Bytes out;
        int calls = 0;
        while (!source.empty() && calls++ < 100) {
            Conversion r = ConvertWith(e.get(), source, room);
            ASSERT_TRUE(r.status == 1 || r.status == 2) << room;
            ASSERT_EQ(r.used % 2, 0u);
            out += r.output;
            source.erase(0, r.used);
        }
        EXPECT_TRUE(source.empty()) << room;
        EXPECT_EQ(Iconv("ISO-2022-JP", "UTF-16LE", out.substr(0, out.find("\x1B(I"))),
                  Iconv("ISO-2022-JP", "UTF-16LE", expected.substr(0, expected.find("\x1B(I"))))
            << room;
        // Decoding the pieces back gives the text.
        ConverterPtr d = Decoder();
        EXPECT_EQ(BytesToUnits(ConvertWith(d.get(), out).output), text) << room;
    }
}

// Feeding the decoder in pieces of every size, carrying the unconsumed bytes over as a caller
// does, gives what one call gives.
TEST(Iso2022JpDecoder, PiecewiseInputDecodesAsAWhole) {
    const std::u16string text = u"Mail: \u65E5\u672C\u8A9E\uFF83\uFF7D\uFF84 end\n\u3042";
    ConverterPtr e = Encoder();
    const Bytes encoded = ConvertWith(e.get(), U(text)).output;
    for (size_t piece = 1; piece <= 8; ++piece) {
        ConverterPtr d = Decoder();
        Bytes carried;
        std::u16string decoded;
        for (size_t at = 0; at < encoded.size() || !carried.empty();) {
            Bytes chunk = carried + encoded.substr(at, piece);
            at += piece;
            Conversion r = ConvertWith(d.get(), chunk);
            ASSERT_TRUE(r.status == 1 || r.status == -1304) << piece;
            decoded += BytesToUnits(r.output);
            carried = chunk.substr(r.used);
            if (at >= encoded.size() && r.used == 0) break;
        }
        EXPECT_TRUE(carried.empty()) << piece;
        EXPECT_EQ(decoded, text) << piece;
    }
}

TEST(Iso2022Jp, GlibcReadsOurOutputAndWeReadGlibcs) {
    const std::u16string text =
        u"\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8 ASCII \u3001\u300C\u5F15\u7528\u300D"
        u"\uFF01\n\u2015\u301C\u2016\u2212\uFF3C\u00A2\u00A3\u00AC\u4E9C\u7199";
    ConverterPtr e = Encoder();
    Bytes ours = ConvertWith(e.get(), U(text)).output;
    EXPECT_EQ(Iconv("ISO-2022-JP", "UTF-16LE", ours), U(text));
    Bytes glibc = Iconv("UTF-16LE", "ISO-2022-JP", U(text));
    ConverterPtr d = Decoder();
    EXPECT_EQ(BytesToUnits(ConvertWith(d.get(), glibc).output), text);
    EXPECT_EQ(ours, glibc);
}

// The JVM's ISO-2022-JP bytes for UTF-16LE text (tests/peers/Iso2022JpEncode.java).
Bytes JavaIso2022Jp(const Bytes& utf16) {
    vqtest::CommandResult r = vqtest::runCommand(
        std::string("java ") + VQ_SOURCE_DIR + "/conversion/tests/peers/Iso2022JpEncode.java",
        utf16);
    return r.status == 0 ? r.out : Bytes();
}

// With half-width katakana (which glibc's ISO-2022-JP does not have), our output is the JVM's byte
// for byte, and we read the JVM's output back to the text.
TEST(Iso2022Jp, KatakanaTextMatchesTheJvm) {
    std::u16string text =
        u"\uFF83\uFF7D\uFF84 test \u30C6\u30B9\u30C8\n\uFF8A\uFF9F\uFF7D\uFF9C"
        u"\uFF70\uFF84\uFF9E: \u65E5\u672C\uFF71A\n";
    for (char16_t k = 0xFF61; k <= 0xFF9F; ++k) text += k;
    text += u"\u3042end";
    Bytes java = JavaIso2022Jp(U(text));
    ASSERT_FALSE(java.empty()) << "java peer did not run";
    ConverterPtr e = Encoder();
    EXPECT_EQ(Hex(ConvertWith(e.get(), U(text)).output), Hex(java));
    ConverterPtr d = Decoder();
    Conversion r = ConvertWith(d.get(), java);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(BytesToUnits(r.output), text);
}

}  // namespace
