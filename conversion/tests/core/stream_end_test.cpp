// Streaming into the encoders that hold state: UCS-2 text fed in random pieces (cuts inside a
// unit included) through NLS_ConvertStreamBufferContinuous and ended with
// NLS_ConverterGetOverflow gives the bytes of the one-shot conversion for UTF-7 (the pending bits
// of an open run included) and HZ; ISO-2022-JP, which returns to ASCII at the end of every call,
// gives them with a return and a new designation at some cuts, and glibc's iconv reads the text.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "converter_test_support.h"
#include "nls.h"
#include "vqcck31.h"
#include "vqjpn31.h"
#include "vqtest/hex.h"

namespace {

class StreamEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(NLS_EncInitialize(nullptr, "/nonexistent-vq-data"), 1);
        ASSERT_EQ(NLS_RegisterStaticLibrary(_STATICLINK_VQJPN_), 1);
        ASSERT_EQ(NLS_RegisterStaticLibrary(_STATICLINK_VQCCK_), 1);
    }
    void TearDown() override { NLS_EncTerminate(); }
};

const char kUcs2[] = "ISO-10646-UCS-2";

// A text of ASCII and of characters that the three encodings write in their other mode, ending
// in either; with `latin`, also one that only UTF-7 has (HZ and ISO-2022-JP write "?").
Bytes randomText(std::mt19937& rng, bool latin = true) {
    static const char16_t kUnits[] = {u'a',   u'b',   u' ',   u'~',   u'+',  u'\n',
                                      0x3042, 0x4E00, 0x4E8C, 0x6587, 0x00E9};
    std::uniform_int_distribution<size_t> length(1, 40),
        pick(0, std::size(kUnits) - (latin ? 1 : 2));
    std::u16string text;
    for (size_t n = length(rng); n > 0; --n) text += kUnits[pick(rng)];
    return Bytes(reinterpret_cast<const char*>(text.data()), text.size() * 2);
}

Bytes oneShot(const char* to, const Bytes& ucs2) {
    const auto* src = reinterpret_cast<const unsigned char*>(ucs2.data());
    const unsigned size = NLS_GetResultBufferSize(src, ucs2.size(), kUcs2, to);
    std::vector<unsigned char> out(size);
    unsigned written = 0;
    EXPECT_EQ(NLS_ConvertBuffer(kUcs2, to, src, ucs2.size(), out.data(), size, &written), 1);
    return Bytes(reinterpret_cast<const char*>(out.data()), written);
}

// The text in pieces of 1 to 9 bytes, then the end of the stream.
Bytes streamed(const char* to, const Bytes& ucs2, std::mt19937& rng) {
    EncodingConverter* converter = nullptr;
    EXPECT_EQ(NLS_NewEncodingConverter(kUcs2, to, &converter), 1);
    if (converter == nullptr) return "";
    std::uniform_int_distribution<size_t> cut(1, 9);
    Bytes out;
    unsigned char target[256];
    unsigned written = 0;
    for (size_t from = 0; from < ucs2.size();) {
        const size_t n = std::min(cut(rng), ucs2.size() - from);
        const long status = NLS_ConvertStreamBufferContinuous(
            converter, reinterpret_cast<const unsigned char*>(ucs2.data()) + from,
            static_cast<unsigned>(n), target, sizeof target, &written);
        EXPECT_TRUE(status == 1 || status == 2) << status;
        out.append(reinterpret_cast<const char*>(target), written);
        from += n;
    }
    // -1009 when nothing at all was held back.
    const long status = NLS_ConverterGetOverflow(converter, target, sizeof target, &written);
    EXPECT_TRUE(status == 1 || (status == NLS_PARAM_ERROR && written == 0)) << status;
    out.append(reinterpret_cast<const char*>(target), written);
    NLS_DeleteEncodingConverter(converter);
    return out;
}

TEST_F(StreamEnd, PiecesEndedByTheOverflowCallGiveTheOneShotBytes) {
    std::mt19937 rng(50);
    for (const char* to : {"UNICODE-1-1-UTF-7", "hz-gb-2312"}) {
        for (int round = 0; round < 300; ++round) {
            const Bytes text = randomText(rng);
            ASSERT_EQ(vqtest::hex(streamed(to, text, rng)), vqtest::hex(oneShot(to, text)))
                << to << " of UCS-2 " << vqtest::hex(text);
        }
    }
}

TEST_F(StreamEnd, Iso2022JpPiecesDifferOnlyByAReturnAndADesignationAtCuts) {
    const Bytes kReturnAndDesignation = "\x1B(B\x1B$B";
    std::mt19937 rng(51);
    for (int round = 0; round < 300; ++round) {
        const Bytes text = randomText(rng, false);
        Bytes pieces = streamed("ISO-2022-JP", text, rng);
        EXPECT_EQ(vqtest::hex(viaIconv("ISO-2022-JP", "UTF-16LE", pieces)), vqtest::hex(text));
        for (size_t at; (at = pieces.find(kReturnAndDesignation)) != Bytes::npos;)
            pieces.erase(at, kReturnAndDesignation.size());
        ASSERT_EQ(vqtest::hex(pieces), vqtest::hex(oneShot("ISO-2022-JP", text)))
            << "UCS-2 " << vqtest::hex(text);
    }
}

// The case that shows what the end call is for: the last character's bits of a UTF-7 run.
TEST_F(StreamEnd, TheLastBitsOfAUtf7RunComeWithTheEnd) {
    const char16_t units[] = {0x4E00};
    const Bytes text(reinterpret_cast<const char*>(units), sizeof units);
    std::mt19937 rng(1);
    EXPECT_EQ(oneShot("UNICODE-1-1-UTF-7", text), "+TgA");
    EXPECT_EQ(streamed("UNICODE-1-1-UTF-7", text, rng), "+TgA");
}

}  // namespace
