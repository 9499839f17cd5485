// The ISO-2022-JP converters: escape sequences, the shift state kept between calls, half-width
// katakana and JIS X 0212, the counts reported when the input is cut or the target fills, and
// stream use (a caller carrying unconsumed input into its next call) checked against glibc, and
// text with half-width katakana against the JVM's ISO-2022-JP writer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "converter_cases.h"
#include "converter_test_support.h"
#include "iso2022jp_converters.h"
#include "vqjpn31.h"
#include "vqtest/command.h"

namespace {

Bytes ucs2Bytes(std::u16string s) {
    return unitsToBytes(s);
}

ConverterPtr newDecoder() {
    return ConverterPtr(NEWISO2022JPTOUNICODEENCODINGCONVERTER());
}
ConverterPtr newEncoder() {
    return ConverterPtr(NEWUNICODETOISO2022JPENCODINGCONVERTER());
}

// Each case on a fresh decoder, with the state it leaves and the terminator after the output.
TEST(Iso2022JpDecoder, Cases) {
    const DecodeStep cases[] = {
        {{"JIS X 0208 and back", "\x1B$B$\"\x1B(BA", 1, u"\u3042A"}, 1},
        {{"the 1978 designation", "\x1B$@$\"", 1, u"\u3042"}, 2},
        {{"JIS X 0201 Roman", "\x1B(JA~\\", 1, u"A~\\"}, 1},
        // Escape-only input is consumed, so a caller looping on the remainder ends.
        {{"an escape alone", "\x1B$B", 1, u""}, 2},
        {{"two escapes alone", "\x1B$B\x1B(I", 1, u""}, 3},
        // Half-width katakana: the byte is the Shift_JIS byte without its top bit.
        {{"half-width katakana", "\x1B(I1_!\x1B(B", 1, u"\uFF71\uFF9F\uFF61"}, 1},
        // JIS X 0212 through its own table (0x8FB0A1 and 0x8FA2C3 in EUC-JP).
        {{"JIS X 0212", "\x1B$(D0!\"C\x1B(B", 1, u"\u4E02\u00A6"}, 1},
        {{"an empty JIS X 0212 row", "\x1B$(D\x21\x21", 1, u"\uFFFD"}, 4},
        // A line end returns to ASCII.
        {{"a line end returns to ASCII", "\x1B$B$\"\n$\"", 1, u"\u3042\n$\""}, 1},
        // Cut escapes and characters wait for the next call.
        {{"cut escape", "a\x1B$", NLS_CONVERSION_SOURCE_EXHAUSTED, u"a", 1}, 1},
        {{"cut four-byte escape", "\x1B$(", NLS_CONVERSION_SOURCE_EXHAUSTED, u"", 0}, 1},
        {{"cut character", "\x1B$B$", NLS_CONVERSION_SOURCE_EXHAUSTED, u"", 3}, 2},
        // A designation not listed: the ESC is consumed and the call stops.
        {{"unlisted designation", "a\x1B(Zb", NLS_CONVERSION_SOURCE_EXHAUSTED, u"a", 2}, 1},
        {{"unlisted four-byte designation", "\x1B$(Xb", NLS_CONVERSION_SOURCE_EXHAUSTED, u"", 1},
         1},
        // An ESC that designates nothing: what follows is text.
        {{"an escape designating nothing", "\x1B$Ab", 1, u"$Ab"}, 1},
        // 8-bit bytes are not ISO-2022-JP: a would-be Shift_JIS lead byte never swallows the next
        // character, and a JIS pair with a bad byte gives one U+FFFD for its first byte only.
        {{"an 8-bit byte",
          "\x82"
          "A",
          1, u"\uFFFDA"},
         1},
        {{"a JIS pair with a bad byte", "\x1B$B$\x1B(BA", 1, u"\uFFFDA"}, 1},
        {{"JIS row 85, beyond the Shift_JIS table", "\x1B$Bu!", 1, u"\uFFFD"}, 2},
        {{"controls stand for themselves", "\x1B$B \r", 1, u" \r"}, 2},
    };
    for (const DecodeStep& k : cases) {
        TISO2022JPToUnicodeEncodingConverter decoder;
        Conversion r = expectDecodes(&decoder, k.call);
        EXPECT_EQ(decoder.shiftState(), k.state) << k.call.what;
        EXPECT_EQ(r.terminator.substr(0, 2), Bytes("\0\0", 2)) << k.call.what;
    }
}

TEST(Iso2022JpDecoder, StateCarriesOverAndResetKeepsIt) {
    ConverterPtr d = newDecoder();
    EXPECT_EQ(convertWith(d.get(), "\x1B$B").status, 1);
    d->Reset();
    Conversion r = convertWith(d.get(), "$\"$$");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(bytesToUnits(r.output), u"\u3042\u3044");
}

TEST(Iso2022JpDecoder, FullTargetStopsWithStatusTwo) {
    ConverterPtr d = newDecoder();
    // 10 bytes of room: stops while two source bytes of room are left.
    Conversion r = convertWith(d.get(), "abcdefgh", 10);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.used, 4u);
    EXPECT_EQ(bytesToUnits(r.output), u"abcd");
}

TEST(Iso2022JpEncoder, Cases) {
    const EncodeStep cases[] = {
        {{"JIS X 0208 and back", u"\u3042A", "\x1B$B$\"\x1B(BA"}, 1},
        {{"half-width katakana", u"\uFF71", "\x1B(I1\x1B(B"}, 1},
        {{"every set in turn", u"A\u3042\uFF71\u3044", "A\x1B$B$\"\x1B(I1\x1B$B$$\x1B(B"}, 1},
        {{"yen and overline", u"\u00A5\u203E", "\\~"}, 1},
        {{"JIS X 0212 is not written", u"\u00A6\u4E02", "??"}, 1},
    };
    for (const EncodeStep& k : cases) {
        TUnicodeToISO2022JPEncodingConverter encoder;
        expectEncodes(&encoder, k.call);
        EXPECT_EQ(encoder.shiftState(), k.state) << k.call.what;
    }
}

// When the target fills, the count reported is the units actually written, so a caller that
// resumes there loses and repeats nothing.
TEST(Iso2022JpEncoder, FullTargetReportsTheUnitsWritten) {
    const std::u16string text = u"ab\u3042\u3044\uFF71c\u3046";
    ConverterPtr whole = newEncoder();
    const Bytes expected = convertWith(whole.get(), ucs2Bytes(text)).output;
    for (unsigned room = 8; room < 40; ++room) {
        ConverterPtr e = newEncoder();
        Bytes source = ucs2Bytes(text);
        Bytes out;
        int calls = 0;
        while (!source.empty() && calls++ < 100) {
            Conversion r = convertWith(e.get(), source, room);
            ASSERT_TRUE(r.status == 1 || r.status == 2) << room;
            ASSERT_EQ(r.used % 2, 0u);
            out += r.output;
            source.erase(0, r.used);
        }
        EXPECT_TRUE(source.empty()) << room;
        EXPECT_EQ(viaIconv("ISO-2022-JP", "UTF-16LE", out.substr(0, out.find("\x1B(I"))),
                  viaIconv("ISO-2022-JP", "UTF-16LE", expected.substr(0, expected.find("\x1B(I"))))
            << room;
        // Decoding the pieces back gives the text.
        ConverterPtr d = newDecoder();
        EXPECT_EQ(bytesToUnits(convertWith(d.get(), out).output), text) << room;
    }
}

// Feeding the decoder in pieces of every size, carrying the unconsumed bytes over as a caller
// does, gives what one call gives.
TEST(Iso2022JpDecoder, PiecewiseInputDecodesAsAWhole) {
    const std::u16string text = u"Mail: \u65E5\u672C\u8A9E\uFF83\uFF7D\uFF84 end\n\u3042";
    ConverterPtr e = newEncoder();
    const Bytes encoded = convertWith(e.get(), ucs2Bytes(text)).output;
    for (size_t piece = 1; piece <= 8; ++piece) {
        ConverterPtr d = newDecoder();
        Bytes carried;
        std::u16string decoded;
        for (size_t at = 0; at < encoded.size() || !carried.empty();) {
            Bytes chunk = carried + encoded.substr(at, piece);
            at += piece;
            Conversion r = convertWith(d.get(), chunk);
            ASSERT_TRUE(r.status == 1 || r.status == -1304) << piece;
            decoded += bytesToUnits(r.output);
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
    ConverterPtr e = newEncoder();
    Bytes ours = convertWith(e.get(), ucs2Bytes(text)).output;
    EXPECT_EQ(viaIconv("ISO-2022-JP", "UTF-16LE", ours), ucs2Bytes(text));
    Bytes glibc = viaIconv("UTF-16LE", "ISO-2022-JP", ucs2Bytes(text));
    ConverterPtr d = newDecoder();
    EXPECT_EQ(bytesToUnits(convertWith(d.get(), glibc).output), text);
    EXPECT_EQ(ours, glibc);
}

// The JVM's ISO-2022-JP bytes for UTF-16LE text (tests/peers/Iso2022JpEncode.java).
Bytes javaIso2022Jp(const Bytes& utf16) {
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
    Bytes java = javaIso2022Jp(ucs2Bytes(text));
    ASSERT_FALSE(java.empty()) << "java peer did not run";
    ConverterPtr e = newEncoder();
    EXPECT_EQ(spacedHex(convertWith(e.get(), ucs2Bytes(text)).output), spacedHex(java));
    ConverterPtr d = newDecoder();
    Conversion r = convertWith(d.get(), java);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(bytesToUnits(r.output), text);
}

}  // namespace
