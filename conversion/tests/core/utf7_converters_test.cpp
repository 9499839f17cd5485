// UTF-7 <-> UCS-2: Python's UTF-7 on real multilingual text (the gettext catalogues), where the one
// allowed difference is the "-" Python writes after a run at the end of the input; then the
// format's edge cases.
#include <gtest/gtest.h>

#include <vector>

#include "builtin_factories.h"
#include "converter_cases.h"
#include "converter_test_support.h"

namespace {

ConverterPtr Decoder() {
    return ConverterPtr(NEWUTF7TOUNICODEENCODINGCONVERTER());
}
ConverterPtr Encoder() {
    return ConverterPtr(NEWUNICODETOUTF7ENCODINGCONVERTER());
}

struct Sample {
    Units text;
    Bytes python;
};

std::vector<Sample> CatalogueSamples() {
    Bytes stream = RunPython("utf7_catalogue.py");
    std::vector<Sample> samples;
    size_t pos = 0;
    while (pos < stream.size()) {
        Sample s;
        s.text = BytesToUnits(ReadRecord(stream, &pos));
        s.python = ReadRecord(stream, &pos);
        samples.push_back(s);
    }
    return samples;
}

TEST(Utf7AgainstPython, CatalogueTextEncodesAsPythonExceptTheFinalDash) {
    std::vector<Sample> samples = CatalogueSamples();
    ASSERT_GT(samples.size(), 5000u);
    auto encoder = Encoder();
    size_t withRunAtEnd = 0, nonAscii = 0;
    for (const Sample& s : samples) {
        Conversion c = ConvertWith(encoder.get(), UnitsToBytes(s.text));
        ASSERT_EQ(c.status, kNlsOk);
        Bytes expected = s.python;
        // Python closes a run at the end of the input with "-"; this encoder closes it by padding.
        bool runAtEnd = !s.text.empty() && c.output != expected && expected.back() == '-' &&
                        c.output + "-" == expected;
        if (runAtEnd) ++withRunAtEnd;
        if (expected.find('+') != Bytes::npos) ++nonAscii;
        if (!runAtEnd) {
            ASSERT_EQ(c.output, expected) << Hex(UnitsToBytes(s.text));
        }
    }
    // The sample must exercise runs in the middle and at the end of strings.
    EXPECT_GT(nonAscii, 1000u);
    EXPECT_GT(withRunAtEnd, 100u);
}

TEST(Utf7AgainstPython, PythonsFormAndOursDecodeToTheText) {
    std::vector<Sample> samples = CatalogueSamples();
    auto decoder = Decoder();
    auto encoder = Encoder();
    for (const Sample& s : samples) {
        Conversion fromPython = ConvertWith(decoder.get(), s.python);
        ASSERT_EQ(fromPython.status, kNlsOk) << s.python;
        ASSERT_TRUE(BytesToUnits(fromPython.output) == s.text) << s.python;
        Bytes ours = ConvertWith(encoder.get(), UnitsToBytes(s.text)).output;
        Conversion back = ConvertWith(decoder.get(), ours);
        ASSERT_EQ(back.status, kNlsOk) << ours;
        ASSERT_TRUE(BytesToUnits(back.output) == s.text) << ours;
    }
}

TEST(Utf7Encoder, EdgeCases) {
    const EncodeCase cases[] = {
        {"mixed", u"A\u2262\u0391.", "A+ImIDkQ."},
        {"plus", u"+", "+-"},
        {"plus after a run is inside it", u"\u00E9+", "+AOkAKw"},
        {"run at the end closed by padding", u"\u00E9", "+AOk"},
        {"dash after a run before base64", u"\u00E9a", "+AOk-a"},
        {"dash after a run before dash", u"\u00E9-", "+AOk--"},
        {"no dash before other direct", u"\u00E9 x", "+AOk x"},
        {"optional characters direct", u"!\"#$%&*;<=>@[]^_`{|}", "!\"#$%&*;<=>@[]^_`{|}"},
        {"backslash and tilde shift", u"\\~", "+AFwAfg"},
        {"backspace and space set direct", u"\b\t\r\n ", "\b\t\r\n "},
        {"NUL shifts", Units(1, u'\0'), "+AAA"},
        {"pair", u"\xD83D\xDE00", "+2D3eAA"},
        {"empty", u"", ""},
    };
    auto encoder = Encoder();
    for (const EncodeCase& k : cases) {
        Conversion c = ExpectEncodes(encoder.get(), k);
        EXPECT_EQ(c.terminator.substr(0, 1), Bytes(1, '\0')) << k.what;
    }
}

TEST(Utf7Encoder, FullTargetClosesTheRunAndKeepsUnwrittenUnits) {
    auto encoder = Encoder();
    Units text = u"ab\u00E9\u00E9\u00E9\u00E9cd";
    // Every prefix of the room gives output that, followed by the rest converted with room to
    // spare, decodes to the text.
    for (unsigned room = 1; room < 20; ++room) {
        Conversion first = ConvertWith(encoder.get(), UnitsToBytes(text), room);
        ASSERT_LE(first.written, room);
        ASSERT_EQ(first.used % 2, 0u);
        Units rest = text.substr(first.used / 2);
        Bytes whole = first.output + ConvertWith(encoder.get(), UnitsToBytes(rest)).output;
        Conversion decoded = ConvertWith(Decoder().get(), whole);
        ASSERT_TRUE(BytesToUnits(decoded.output) == text) << room << ": " << whole;
        if (first.used < 2 * text.size()) {
            EXPECT_EQ(first.status, kNlsPartial) << room;
        }
    }
}

TEST(Utf7Decoder, EdgeCases) {
    const DecodeCase cases[] = {
        {"mixed", "A+ImIDkQ.", kNlsOk, u"A\u2262\u0391."},
        {"plus dash", "+-", kNlsOk, u"+"},
        {"run at the end", "+AGE", kNlsOk, u"a"},
        {"dash absorbed", "+AOk-a", kNlsOk, u"\u00E9a"},
        {"only one dash absorbed", "+AOk--", kNlsOk, u"\u00E9-"},
        {"empty run", "+!", NLS_BAD_CONVERSION_SOURCE, u"!"},
        {"run too short for a unit", "+AA-x", NLS_BAD_CONVERSION_SOURCE, u"x"},
        {"non-zero padding", "+AOl-", NLS_BAD_CONVERSION_SOURCE, u"\u00E9"},
        {"eight-bit byte", "a\xE9z", NLS_BAD_CONVERSION_SOURCE, u"a\u00E9z"},
        {"pair", "+2D3eAA-", kNlsOk, u"\xD83D\xDE00"},
        {"empty", "", kNlsOk, u""},
    };
    auto decoder = Decoder();
    // Each case takes all of its input.
    for (const DecodeCase& k : cases) ExpectDecodes(decoder.get(), k);
}

TEST(Utf7Decoder, FullTargetDecodesARunWholeOrNotAtAll) {
    auto decoder = Decoder();
    Conversion c = ConvertWith(decoder.get(), "ab+ImIDkQ.", 7);
    EXPECT_EQ(c.status, kNlsPartial);
    EXPECT_EQ(c.used, 2u);  // stops before the run
    EXPECT_TRUE(BytesToUnits(c.output) == u"ab");
    c = ConvertWith(decoder.get(), "ab+ImIDkQ.", 9);
    EXPECT_EQ(c.used, 9u);
    EXPECT_TRUE(BytesToUnits(c.output) == u"ab\u2262\u0391");
}

}  // namespace
