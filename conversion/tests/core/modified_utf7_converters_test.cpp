// IMAP modified UTF-7 <-> UCS-2: byte for byte against glibc's UTF-7-IMAP on random BMP strings,
// then the format's edge cases and the shift state kept between calls.
#include <gtest/gtest.h>

#include <random>

#include "builtin_factories.h"
#include "converter_cases.h"
#include "converter_test_support.h"
#include "modified_utf7_converters.h"

namespace {

ConverterPtr newDecoder() {
    return ConverterPtr(NEWMODIFIEDUTF7TOUNICODEENCODINGCONVERTER());
}
ConverterPtr newEncoder() {
    return ConverterPtr(NEWUNICODETOMODIFIEDUTF7ENCODINGCONVERTER());
}

// Random BMP text without surrogates, weighted towards the cases that matter: ASCII next to runs,
// "&" and "-" in and around runs, controls, and long runs.
Units randomBmpText(std::mt19937& rng) {
    // Kinds 0 to 3 give "&", "-", a control and DEL, one draw in ten each; 4 to 6 give printable
    // ASCII and 7 to 9 a unit from 0x80 up. A length of 0 makes the empty string part of the test.
    std::uniform_int_distribution<int> length(0, 40), kind(0, 9), ascii(0x20, 0x7E),
        control(0, 0x1F), bmp(0x80, 0xFFFF);
    Units text;
    for (int n = length(rng); n > 0; --n) {
        char16_t unit;
        switch (kind(rng)) {
            case 0:
                unit = u'&';
                break;
            case 1:
                unit = u'-';
                break;
            case 2:
                unit = static_cast<char16_t>(control(rng));
                break;
            case 3:
                unit = 0x7F;
                break;
            case 4:
            case 5:
            case 6:
                unit = static_cast<char16_t>(ascii(rng));
                break;
            default:
                // Surrogates are drawn again, because a lone one is not valid UTF-16 and iconv
                // would have no reference answer for it.
                do unit = static_cast<char16_t>(bmp(rng));
                while (unit >= 0xD800 && unit <= 0xDFFF);
        }
        text += unit;
    }
    return text;
}

TEST(ModifiedUtf7AgainstIconv, RandomBmpStringsMatchByteForByte) {
    std::mt19937 rng(20261216);
    // One encoder and one decoder serve all 20000 strings, so a run left open by one string would
    // spoil the next.
    auto encoder = newEncoder();
    auto decoder = newDecoder();
    for (int i = 0; i < 20000; ++i) {
        Units text = randomBmpText(rng);
        Bytes expected = viaIconv("UTF-16LE", "UTF-7-IMAP", unitsToBytes(text));
        Conversion c = convertWith(encoder.get(), unitsToBytes(text));
        ASSERT_EQ(c.status, kNlsOk);
        ASSERT_EQ(c.output, expected) << spacedHex(unitsToBytes(text));
        Conversion back = convertWith(decoder.get(), expected);
        ASSERT_EQ(back.status, kNlsOk) << expected;
        ASSERT_TRUE(bytesToUnits(back.output) == text) << expected;
    }
}

TEST(ModifiedUtf7Encoder, EdgeCases) {
    // U+00E9 is 0000000011101001: split into sixes with two zero bits of padding, it gives 0, 14
    // and 36, or "AOk". Three U+00FF fill 48 bits, hence eight characters without padding, and the
    // value 63 is written as a comma.
    const EncodeCase cases[] = {
        {"ampersand", u"&", "&-"},
        {"e acute", u"\u00E9", "&AOk-"},
        {"ampersand between", u"a&\u00E9", "a&-&AOk-"},
        {"ampersand inside a run closes it", u"\u00E9&\u00E9", "&AOk-&-&AOk-"},
        {"slash uses the comma alphabet", u"\u00FF\u00FF\u00FF", "&AP8A,wD,-"},
        {"DEL shifts", u"\x7F", "&AH8-"},
        {"tilde and backslash direct", u"~\\", "~\\"},
        {"empty", u"", ""},
    };
    auto encoder = newEncoder();
    for (const EncodeCase& k : cases) {
        Conversion c = expectEncodes(encoder.get(), k);
        EXPECT_EQ(c.terminator.substr(0, 1), Bytes(1, '\0')) << k.what;
    }
}

TEST(ModifiedUtf7Encoder, FullTargetClosesTheRun) {
    auto encoder = newEncoder();
    Units text = u"ab\u00E9\u00E9\u00E9\u00E9cd";
    // The whole text encodes to 17 bytes: "ab", a run of 13 with its "&" and "-", then "cd". The
    // rooms therefore end before, inside and after the run.
    for (unsigned room = 1; room < 20; ++room) {
        Conversion first = convertWith(encoder.get(), unitsToBytes(text), room);
        ASSERT_LE(first.written, room);
        // The used count is in source bytes, two to a unit, so half of it is the index of the
        // first unit still to encode. If the first call left its run open, the second output would
        // be read as part of that run.
        Bytes whole = first.output +
                      convertWith(encoder.get(), unitsToBytes(text.substr(first.used / 2))).output;
        Conversion decoded = convertWith(newDecoder().get(), whole);
        // The joined output is decoded rather than compared with a one-call encoding, since
        // closing a run early and opening another changes the bytes but not the text.
        ASSERT_EQ(decoded.status, kNlsOk) << room << ": " << whole;
        ASSERT_TRUE(bytesToUnits(decoded.output) == text) << room << ": " << whole;
    }
}

TEST(ModifiedUtf7Decoder, EdgeCases) {
    // The last number is the count of source bytes used. A malformed run is reported but its text
    // still comes out: in "&AOl-" the "l" is 37, 100101, whose last two bits should be zero
    // padding, yet U+00E9 is delivered. A run cut short is given back from its "&", so "x&AOk"
    // uses one byte.
    const DecodeCase cases[] = {
        {"ampersand", "&-", kNlsOk, u"&", 2},
        {"run", "&AOk-", kNlsOk, u"\u00E9", 5},
        {"both", "a&-&AOk-", kNlsOk, u"a&\u00E9", 8},
        {"ampersand ends a run and starts the next", "&AOk&AOk-", kNlsOk, u"\u00E9\u00E9", 9},
        {"empty run", "&!", NLS_BAD_CONVERSION_SOURCE, u"!", 2},
        {"non-zero padding", "&AOl-", NLS_BAD_CONVERSION_SOURCE, u"\u00E9", 5},
        {"eight-bit byte", "a\xE9", NLS_BAD_CONVERSION_SOURCE, u"a\u00E9", 2},
        // A run that the input cuts with bits pending waits for the rest in the next call.
        {"run cut with bits pending", "x&AOk", kNlsPartial, u"x", 1},
        {"shift alone at the end", "x&", kNlsPartial, u"x", 1},
        {"empty", "", kNlsOk, u"", 0},
    };
    // Every case gets a new decoder, because the shift state outlives a call and one case could
    // otherwise start inside the run of another.
    for (const DecodeCase& k : cases) expectDecodes(newDecoder().get(), k);
}

TEST(ModifiedUtf7Decoder, RunGoesOnInTheNextCall) {
    // Eight base64 characters are three whole units: a clean place to split a run.
    ConverterPtr decoder = newDecoder();
    Conversion first = convertWith(decoder.get(), "&AOkA6QDp");
    // The missing "-" is no error here: 48 bits make exactly three units, so no bits are pending
    // when the input ends.
    EXPECT_EQ(first.status, kNlsOk);
    EXPECT_TRUE(bytesToUnits(first.output) == u"\u00E9\u00E9\u00E9");
    EXPECT_EQ(static_cast<TModifiedUTF7ToUnicodeConverter*>(decoder.get())->shiftState(), 1);
    decoder->Reset();  // the shift state survives a reset
    // This input has no "&" of its own. A decoder that had lost the shift state would return
    // "AOk-a" as plain text.
    Conversion second = convertWith(decoder.get(), "AOk-a");
    EXPECT_EQ(second.status, kNlsOk);
    EXPECT_TRUE(bytesToUnits(second.output) == u"\u00E9a");
    EXPECT_EQ(static_cast<TModifiedUTF7ToUnicodeConverter*>(decoder.get())->shiftState(), 0);
}

TEST(ModifiedUtf7Decoder, FullTargetStopsWhereTheRunCanResume) {
    ConverterPtr decoder = newDecoder();
    // Room for four units only: the first three of the run are taken, the rest waits.
    Conversion first = convertWith(decoder.get(), "a&AOkA6QDpAOk-b", 8);
    EXPECT_EQ(first.status, kNlsPartial);
    // Ten bytes are "a", "&" and the eight characters of three units. Stopping there leaves no
    // partly used character, so the rest can start cleanly at "AOk-b".
    EXPECT_EQ(first.used, 10u);
    EXPECT_TRUE(bytesToUnits(first.output) == u"a\u00E9\u00E9\u00E9");
    // The rest must go to the same decoder, since its place inside the run is held in the shift
    // state and not in the remaining bytes.
    Conversion second = convertWith(decoder.get(), Bytes("a&AOkA6QDpAOk-b").substr(first.used));
    EXPECT_EQ(second.status, kNlsOk);
    EXPECT_TRUE(bytesToUnits(second.output) == u"\u00E9b");
}

}  // namespace
