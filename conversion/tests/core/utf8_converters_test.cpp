// UTF-8 <-> UCS-2: every BMP unit both ways against Python, and the edge cases of the format
// (lenient where nothing is forged, U+FFFD where a character could be smuggled in).
#include <gtest/gtest.h>

#include <random>

#include "builtin_factories.h"
#include "converter_cases.h"
#include "converter_test_support.h"

namespace {

// Checks the UTF-8 converters against a table of Python's encodings, then with random text, then
// with hand-made malformed, truncated and tightly sized input. The fixture loads the table once
// and its three tests share it, while the other tests stand alone. Each conversion goes through
// convertWith or the case helpers, apart from the null-argument and sizing checks, which call the
// converter directly. Several tests reuse one converter for many inputs, so they also rely on one
// conversion leaving nothing behind that alters the next.
ConverterPtr newDecoder() {
    return ConverterPtr(NEWUTF8TOUNICODEENCODINGCONVERTER());
}
ConverterPtr newEncoder() {
    return ConverterPtr(NEWUNICODETOUTF8ENCODINGCONVERTER());
}

// Holds the peer encodings, indexed by UCS-2 unit. The table is static because gtest builds a new
// fixture object for each test, and running the script each time would be wasteful.
class Utf8AgainstPython : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        Bytes stream = runPython("utf8_bmp.py");
        size_t pos = 0;
        // The stream has no unit numbers: records come in ascending order, each a length byte
        // followed by that many bytes. A record of 03 E2 82 AC would advance pos by 4. A short
        // stream makes at() throw instead of filling the table with wrong entries.
        for (unsigned unit = 0; unit < 0x10000; ++unit) {
            unsigned char length = static_cast<unsigned char>(stream.at(pos));
            peer_[unit] = stream.substr(pos + 1, length);
            pos += 1 + length;
        }
        // Bytes left over would mean the script and this loop disagree on the record count or
        // layout.
        ASSERT_EQ(pos, stream.size());
    }
    static Bytes peer_[0x10000];
};
Bytes Utf8AgainstPython::peer_[0x10000];

TEST_F(Utf8AgainstPython, EveryBmpUnitEncodesAsPythonDoes) {
    auto encoder = newEncoder();
    for (unsigned unit = 0; unit < 0x10000; ++unit) {
        // Each unit travels alone, so a surrogate has no neighbour to pair with and must come out
        // as its own three-byte form.
        Conversion c =
            convertWith(encoder.get(), unitsToBytes(Units(1, static_cast<char16_t>(unit))));
        ASSERT_EQ(c.status, kNlsOk) << std::hex << unit;
        ASSERT_EQ(c.output, peer_[unit]) << std::hex << unit;
        ASSERT_EQ(c.used, 2u);
    }
}

TEST_F(Utf8AgainstPython, EveryBmpUnitDecodesFromPythonsForm) {
    auto decoder = newDecoder();
    for (unsigned unit = 0; unit < 0x10000; ++unit) {
        Conversion c = convertWith(decoder.get(), peer_[unit]);
        // Python's empty-string case aside, U+0000 is the one byte 00.
        ASSERT_EQ(c.status, kNlsOk) << std::hex << unit;
        ASSERT_EQ(bytesToUnits(c.output), Units(1, static_cast<char16_t>(unit)))
            << std::hex << unit;
        ASSERT_EQ(c.used, peer_[unit].size());
    }
}

TEST_F(Utf8AgainstPython, WholeBmpInOneCallBothWays) {
    // One long call runs the vector paths over mixed text.
    Units all;
    Bytes expected;
    for (unsigned unit = 0; unit < 0x10000; ++unit) {
        // Keep surrogates apart so that neighbours do not pair up into one character.
        if (unit >= 0xD800 && unit <= 0xDFFF) continue;
        all += static_cast<char16_t>(unit);
        expected += peer_[unit];
    }
    Conversion encoded = convertWith(newEncoder().get(), unitsToBytes(all));
    ASSERT_EQ(encoded.status, kNlsOk);
    ASSERT_TRUE(encoded.output == expected);
    Conversion decoded = convertWith(newDecoder().get(), expected);
    ASSERT_EQ(decoded.status, kNlsOk);
    ASSERT_TRUE(bytesToUnits(decoded.output) == all);
}

// Random text of ASCII runs, two-, three- and four-byte characters, surrogates and stray bytes.
Units randomText(std::mt19937& rng) {
    // The three-byte range includes the surrogates, so that branch can also yield one. With up to
    // 40 pieces of up to 40 units, a text reaches at most 1600 units and is never empty.
    std::uniform_int_distribution<int> kind(0, 9), run(1, 40), ascii(0, 0x7F), two(0x80, 0x7FF),
        three(0x800, 0xFFFF), low(0xDC00, 0xDFFF), high(0xD800, 0xDBFF);
    Units text;
    for (int pieces = run(rng); pieces > 0; --pieces) {
        switch (kind(rng)) {
            case 0:
            case 1:
            case 2:
                for (int n = run(rng); n > 0; --n) text += static_cast<char16_t>(ascii(rng));
                break;
            case 3:
            case 4:
                text += static_cast<char16_t>(two(rng));
                break;
            case 5:
            case 6:
                text += static_cast<char16_t>(three(rng));
                break;
            case 7:
                text += static_cast<char16_t>(high(rng));
                text += static_cast<char16_t>(low(rng));
                break;
            case 8:
                // A lone high surrogate may still be followed by a piece that starts with a low
                // one. The two then form a real pair, which the round trip must also preserve.
                text += static_cast<char16_t>(high(rng));
                break;
            default:
                text += static_cast<char16_t>(low(rng));
                break;
        }
    }
    return text;
}

TEST(Utf8Converters, RoomyAndTightTargetsAgree) {
    // With room for the worst case the converters take a path without room checks; a target one
    // byte smaller takes the careful one. Both must give the same bytes.
    std::mt19937 rng(42);
    auto encoder = newEncoder();
    auto decoder = newDecoder();
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < 3000; ++i) {
        Bytes units = unitsToBytes(randomText(rng));
        // Three bytes is the most one unit can need, since a pair takes four bytes for two units;
        // the extra 2 leave space beyond the one-byte terminator.
        Conversion roomy = convertWith(encoder.get(), units, 3 * (units.size() / 2) + 2);
        // Exactly the output plus its terminator byte, so the status must still be complete.
        Conversion tight = convertWith(encoder.get(), units, roomy.written + 1);
        ASSERT_EQ(roomy.status, kNlsOk);
        ASSERT_EQ(tight.status, kNlsOk);
        ASSERT_EQ(roomy.output, tight.output) << spacedHex(units);
        Bytes utf8 = roomy.output;
        // Even rounds overwrite one byte, giving the decoder malformed input; odd rounds stay
        // intact so that the round trip can be checked below.
        if (i % 2 == 0 && !utf8.empty())
            utf8[byte(rng) % utf8.size()] = static_cast<char>(byte(rng));
        // Allows one two-byte unit for each input byte, plus a two-byte terminator.
        Conversion wide = convertWith(decoder.get(), utf8, 2 * utf8.size() + 2);
        Conversion narrow = convertWith(decoder.get(), utf8, wide.written + 2);
        // Only agreement is required, not success, because the overwritten byte may turn the end
        // of the text into a cut character.
        ASSERT_EQ(wide.status, narrow.status) << spacedHex(utf8);
        ASSERT_EQ(wide.used, narrow.used) << spacedHex(utf8);
        ASSERT_EQ(wide.output, narrow.output) << spacedHex(utf8);
        if (i % 2 == 1) {
            ASSERT_TRUE(wide.output == units) << spacedHex(utf8);
        }
    }
}

TEST(Utf8Decoder, EdgeCases) {
    // An overlong form or a missing continuation costs only the lead byte: C0 AF gives U+FFFD for
    // C0, then AF stands for itself. A complete sequence beyond U+10FFFF, or a five-byte form, is
    // consumed whole for a single U+FFFD. The last number is the bytes consumed, so a cut
    // character at the end counts for nothing and can be supplied again with its remaining bytes.
    const DecodeCase cases[] = {
        {"two-byte", "\xC3\xA9", kNlsOk, u"\u00E9", 2},
        {"four-byte gives a pair", "\xF0\x9F\x98\x80", kNlsOk, u"\xD83D\xDE00", 4},
        {"cut lead at the end", "a\xC3", NLS_CONVERSION_SOURCE_EXHAUSTED, u"a", 1},
        {"cut three-byte at the end", "\xE2\x82", NLS_CONVERSION_SOURCE_EXHAUSTED, u"", 0},
        {"lone continuation stands for itself", "\x80", kNlsOk, u"\u0080", 1},
        {"encoded surrogate passes", "\xED\xA0\x80", kNlsOk, u"\xD800", 3},
        {"overlong slash", "\xC0\xAF", kNlsOk, u"\uFFFD\u00AF", 2},
        {"overlong NUL", "\xC0\x80x", kNlsOk, u"\uFFFD\u0080x", 3},
        {"overlong three-byte", "\xE0\x80\xBC", kNlsOk, u"\uFFFD\u0080\u00BC", 3},
        {"overlong four-byte", "\xF0\x80\x80\xBC", kNlsOk, u"\uFFFD\u0080\u0080\u00BC", 4},
        {"missing continuation", "\xC3\x3C", kNlsOk, u"\uFFFD<", 2},
        {"missing continuation cut short", "\xE2\x3C", kNlsOk, u"\uFFFD<", 2},
        {"second continuation missing", "\xE2\x82\x3C", kNlsOk, u"\uFFFD\u0082<", 3},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", kNlsOk, u"\uFFFD", 4},
        {"five-byte form", "\xF8\x88\x80\x80\x80", kNlsOk, u"\uFFFD", 5},
        {"last plane", "\xF4\x8F\xBF\xBF", kNlsOk, u"\xDBFF\xDFFF", 4},
        {"empty", "", kNlsOk, u"", 0},
    };
    auto decoder = newDecoder();
    for (const DecodeCase& k : cases) {
        Conversion c = expectDecodes(decoder.get(), k);
        EXPECT_EQ(c.terminator.substr(0, 2), Bytes(2, '\0')) << k.what;
    }
}

TEST(Utf8Decoder, NeverForgesAscii) {
    // Whatever the bytes, an ASCII unit comes out only where the input had that ASCII byte.
    auto decoder = newDecoder();
    for (unsigned lead = 0x80; lead < 0x100; ++lead) {
        for (unsigned second = 0; second < 0x100; ++second) {
            // Only the second byte can be ASCII here. The two trailing continuations let three-
            // and four-byte leads run to full length, so overlong forms are exercised as well.
            Bytes input{static_cast<char>(lead), static_cast<char>(second), '\x80', '\x80'};
            Conversion c = convertWith(decoder.get(), input);
            Units units = bytesToUnits(c.output);
            for (size_t i = 0; i < units.size(); ++i) {
                if (units[i] >= 0x80) continue;
                ASSERT_EQ(second, units[i]) << std::hex << lead << " " << second;
            }
        }
    }
}

TEST(Utf8Decoder, FullTargetLeavesTheCharacter) {
    auto decoder = newDecoder();
    // "a" takes 2 of the 4 bytes, and the pair needs 4 more, so neither half is written and its
    // four source bytes stay unconsumed.
    Conversion c = convertWith(decoder.get(), "a\xF0\x9F\x98\x80", 4);
    EXPECT_EQ(c.status, NLS_CONVERSION_BUFFER_OVERFLOW);
    EXPECT_EQ(c.used, 1u);
    EXPECT_TRUE(bytesToUnits(c.output) == u"a");
    // Everything fits but the terminator: complete, yet reported as partial.
    c = convertWith(decoder.get(), "ab", 4);
    EXPECT_EQ(c.status, kNlsPartial);
    EXPECT_EQ(c.used, 2u);
}

TEST(Utf8Decoder, NullArgumentsAreRefused) {
    auto decoder = newDecoder();
    // Starting from 9 shows that the refused call itself sets both counts to zero.
    unsigned written = 9, used = 9;
    unsigned char dst[8];
    EXPECT_EQ(decoder->Convert(dst, &written, 8, nullptr, 1, &used), NLS_PARAM_ERROR);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(used, 0u);
}

TEST(Utf8Encoder, EdgeCases) {
    // The last two numbers are the source bytes consumed and the target room. With room 4, "abc"
    // takes 3 bytes and U+00E9 needs 2, so the call stops after 6 source bytes. Unlike the
    // decoder's full target, this one reports the source-exhausted status.
    const EncodeCase cases[] = {
        {"pair", u"\xD83D\xDE00", "\xF0\x9F\x98\x80", kNlsOk, 4, -1},
        {"lone high surrogate", u"\xD800", "\xED\xA0\x80", kNlsOk, 2, -1},
        {"reversed pair stays two", u"\xDE00\xD83D", "\xED\xB8\x80\xED\xA0\xBD", kNlsOk, 4, -1},
        {"euro without room", u"\u20AC", "", NLS_CONVERSION_SOURCE_EXHAUSTED, 0, 2},
        {"room for all but the terminator", u"ab", "ab", kNlsPartial, 4, 2},
        {"ascii then no room", u"abc\u00E9", "abc", NLS_CONVERSION_SOURCE_EXHAUSTED, 6, 4},
    };
    auto encoder = newEncoder();
    for (const EncodeCase& k : cases) expectEncodes(encoder.get(), k);
}

TEST(Utf8Encoder, OddLengthLeavesTheLastByte) {
    Conversion c = convertWith(newEncoder().get(), Bytes("a\0b", 3));
    EXPECT_EQ(c.status, kNlsPartial);
    EXPECT_EQ(c.used, 2u);
    EXPECT_EQ(c.output, "a");
    // The terminator is written even though the conversion is partial.
    EXPECT_EQ(c.terminator.substr(0, 1), Bytes(1, '\0'));
}

TEST(Utf8Encoder, TargetBufferSizeFitsTheWorstCase) {
    auto encoder = newEncoder();
    unsigned size = 0;
    encoder->TargetBufferSize(nullptr, 10, &size);
    // For 10 source bytes, five units of three bytes need 15 plus a terminator byte, well within
    // the reported size.
    EXPECT_EQ(size, 42u);
    Conversion c = convertWith(encoder.get(), unitsToBytes(u"\uFFFF\uFFFF\uFFFF\uFFFF\uFFFF"));
    EXPECT_EQ(c.status, kNlsOk);
    EXPECT_EQ(c.written, 15u);
}

}  // namespace
