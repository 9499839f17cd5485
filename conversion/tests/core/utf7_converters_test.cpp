// UTF-7 <-> UCS-2: Python's UTF-7 on real multilingual text (the gettext catalogues), where the one
// allowed difference is the "-" Python writes after a run at the end of the input; then the
// format's edge cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "builtin_factories.h"
#include "converter_cases.h"
#include "converter_test_support.h"
#include "nls.h"

namespace {

ConverterPtr newDecoder() {
    return ConverterPtr(NEWUTF7TOUNICODEENCODINGCONVERTER());
}
ConverterPtr newEncoder() {
    return ConverterPtr(NEWUNICODETOUTF7ENCODINGCONVERTER());
}

// NLS_ConvertBuffer: one converter, the whole text in one call.
Bytes oneShot(const char* from, const char* to, const Bytes& input) {
    std::vector<unsigned char> target(8 * input.size() + 16);
    unsigned written = 0;
    long status = NLS_ConvertBuffer(from, to, reinterpret_cast<const unsigned char*>(input.data()),
                                    static_cast<unsigned>(input.size()), target.data(),
                                    static_cast<unsigned>(target.size()), &written);
    EXPECT_TRUE(status == 1 || input.empty()) << status;
    return Bytes(reinterpret_cast<const char*>(target.data()), written);
}

struct Sample {
    Units text;
    Bytes python;
};

std::vector<Sample> catalogueSamples() {
    Bytes stream = runPython("utf7_catalogue.py");
    std::vector<Sample> samples;
    size_t pos = 0;
    while (pos < stream.size()) {
        Sample s;
        s.text = bytesToUnits(readRecord(stream, &pos));
        s.python = readRecord(stream, &pos);
        samples.push_back(s);
    }
    return samples;
}

TEST(Utf7AgainstPython, CatalogueTextEncodesAsPythonExceptTheFinalDash) {
    std::vector<Sample> samples = catalogueSamples();
    ASSERT_GT(samples.size(), 5000u);
    auto encoder = newEncoder();
    size_t withRunAtEnd = 0, nonAscii = 0;
    for (const Sample& s : samples) {
        Conversion c = convertWith(encoder.get(), unitsToBytes(s.text));
        ASSERT_EQ(c.status, kNlsOk);
        Bytes expected = s.python;
        // Python closes a run at the end of the input with "-"; this encoder closes it by padding.
        bool runAtEnd = !s.text.empty() && c.output != expected && expected.back() == '-' &&
                        c.output + "-" == expected;
        if (runAtEnd) ++withRunAtEnd;
        if (expected.find('+') != Bytes::npos) ++nonAscii;
        if (!runAtEnd) {
            ASSERT_EQ(c.output, expected) << spacedHex(unitsToBytes(s.text));
        }
    }
    // The sample must exercise runs in the middle and at the end of strings.
    EXPECT_GT(nonAscii, 1000u);
    EXPECT_GT(withRunAtEnd, 100u);
}

TEST(Utf7AgainstPython, PythonsFormAndOursDecodeToTheText) {
    std::vector<Sample> samples = catalogueSamples();
    auto decoder = newDecoder();
    auto encoder = newEncoder();
    for (const Sample& s : samples) {
        Conversion fromPython = convertWith(decoder.get(), s.python);
        ASSERT_EQ(fromPython.status, kNlsOk) << s.python;
        ASSERT_TRUE(bytesToUnits(fromPython.output) == s.text) << s.python;
        Bytes ours = convertWith(encoder.get(), unitsToBytes(s.text)).output;
        Conversion back = convertWith(decoder.get(), ours);
        ASSERT_EQ(back.status, kNlsOk) << ours;
        ASSERT_TRUE(bytesToUnits(back.output) == s.text) << ours;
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
    auto encoder = newEncoder();
    for (const EncodeCase& k : cases) {
        Conversion c = expectEncodes(encoder.get(), k);
        EXPECT_EQ(c.terminator.substr(0, 1), Bytes(1, '\0')) << k.what;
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
    auto decoder = newDecoder();
    // Each case takes all of its input.
    for (const DecodeCase& k : cases) expectDecodes(decoder.get(), k);
}

// Random texts of runs and direct characters; every cut of the input, and every target room,
// must give exactly the bytes of the whole text in one piece, in both directions.
Units randomText(std::mt19937& rng) {
    static const char16_t kPool[] = u"ab +-.\n~!\u00E9\u00E9\u4E00\u2262\uFF01\xD83D\xDE00";
    std::uniform_int_distribution<size_t> pick(0, sizeof kPool / 2 - 2), length(0, 40);
    Units text;
    for (size_t n = length(rng); n > 0; --n) text += kPool[pick(rng)];
    return text;
}

// Converts `input` through one converter in the pieces that `cuts` (sorted offsets) mark, the
// unconsumed bytes of each call going in front of the next, then ends the text.
Bytes inPieces(TEncodingConverter* converter, const Bytes& input, const std::vector<size_t>& cuts,
               unsigned room) {
    Bytes out, carried;
    size_t from = 0;
    for (size_t k = 0; k <= cuts.size(); ++k) {
        size_t to = k < cuts.size() ? cuts[k] : input.size();
        Bytes piece = carried + input.substr(from, to - from);
        from = to;
        std::vector<unsigned char> target(room + 1);
        unsigned written = 0, used = 0;
        if (!piece.empty()) {
            converter->Convert(target.data(), &written, room,
                               reinterpret_cast<const unsigned char*>(piece.data()),
                               static_cast<unsigned>(piece.size()), &used);
        }
        out.append(reinterpret_cast<const char*>(target.data()), written);
        carried = piece.substr(used);
        // A full target: the rest goes again before the next piece, as a caller's loop does.
        while (k == cuts.size() && !carried.empty()) {
            converter->Convert(target.data(), &written, room,
                               reinterpret_cast<const unsigned char*>(carried.data()),
                               static_cast<unsigned>(carried.size()), &used);
            out.append(reinterpret_cast<const char*>(target.data()), written);
            if (used == 0) break;  // an odd last byte of UCS-2 stays
            carried = carried.substr(used);
        }
    }
    std::vector<unsigned char> tail(16);
    unsigned written = 0;
    EXPECT_EQ(converter->finish(tail.data(), &written, 16), kNlsOk);
    out.append(reinterpret_cast<const char*>(tail.data()), written);
    return out;
}

TEST(Utf7Pieces, EveryCutAndEveryRoomGivesTheOneShotBytes) {
    std::mt19937 rng(15);
    for (int round = 0; round < 400; ++round) {
        const Units text = randomText(rng);
        const Bytes ucs2 = unitsToBytes(text);
        const Bytes utf7 = convertWith(newEncoder().get(), ucs2).output;
        ASSERT_TRUE(bytesToUnits(convertWith(newDecoder().get(), utf7).output) == text) << utf7;
        for (const Bytes* input : {&ucs2, &utf7}) {
            const bool encoding = input == &ucs2;
            const Bytes& expected = encoding ? utf7 : ucs2;
            std::vector<size_t> cuts;
            std::uniform_int_distribution<size_t> at(0, input->size());
            for (int n = round % 4; n > 0; --n) cuts.push_back(at(rng));
            std::sort(cuts.begin(), cuts.end());
            // A room of 8 fits any one step of either direction; smaller ones stop mid-run.
            for (unsigned room : {4096u, 8u, 9u, 13u}) {
                ConverterPtr c = encoding ? newEncoder() : newDecoder();
                ASSERT_EQ(inPieces(c.get(), *input, cuts, room), expected)
                    << (encoding ? "encoding " : "decoding ") << utf7 << " room " << room;
            }
        }
    }
}

// Through the library interface, as a streaming caller uses it: the same text in pieces with the
// library keeping what a call left over, ended by asking for the overflow. (Characters beyond
// U+FFFF are left out: the UTF-8 writer of the second stage takes a surrogate pair only when both
// halves arrive in one call.)
TEST(Utf7Pieces, StreamCallsGiveWhatOneCallGives) {
    ASSERT_EQ(NLS_EncInitialize(nullptr, "/nonexistent-vq-data"), 1);
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        Units text = randomText(rng);
        text.erase(std::remove_if(text.begin(), text.end(),
                                  [](char16_t u) { return u >= 0xD800 && u <= 0xDFFF; }),
                   text.end());
        const Bytes utf8 =
            convertWith(ConverterPtr(NEWUNICODETOUTF8ENCODINGCONVERTER()).get(), unitsToBytes(text))
                .output;
        for (const auto& pair : {std::make_pair("UTF-8", "UNICODE-1-1-UTF-7"),
                                 std::make_pair("UNICODE-1-1-UTF-7", "UTF-8")}) {
            Bytes input = utf8;
            if (pair.first != std::string("UTF-8")) {
                input = oneShot("UTF-8", "UNICODE-1-1-UTF-7", utf8);
            }
            const Bytes whole = oneShot(pair.first, pair.second, input);
            EncodingConverter* c = nullptr;
            ASSERT_EQ(NLS_NewEncodingConverter(pair.first, pair.second, &c), 1);
            Bytes out;
            std::uniform_int_distribution<size_t> step(1, 7);
            for (size_t from = 0; from < input.size();) {
                size_t n = std::min(step(rng), input.size() - from);
                unsigned char target[256];
                unsigned written = 0;
                long status = NLS_ConvertStreamBufferContinuous(
                    c, reinterpret_cast<const unsigned char*>(input.data()) + from,
                    static_cast<unsigned>(n), target, sizeof target, &written);
                ASSERT_TRUE(status == 1 || status == NLS_CONVERSION_SOURCE_EXHAUSTED) << status;
                out.append(reinterpret_cast<const char*>(target), written);
                from += n;
            }
            unsigned char tail[16];
            unsigned written = 0;
            long status = NLS_ConverterGetOverflow(c, tail, sizeof tail, &written);
            EXPECT_TRUE(status == 1 || (status == NLS_PARAM_ERROR && written == 0)) << status;
            out.append(reinterpret_cast<const char*>(tail), written);
            NLS_DeleteEncodingConverter(c);
            ASSERT_EQ(out, whole) << pair.first << " -> " << pair.second << ": " << input;
        }
    }
    NLS_EncTerminate();
}

}  // namespace
