// ISO 8859-1 <-> UCS-2 against glibc iconv on the whole set, and "?" for every unit beyond it.
#include <gtest/gtest.h>

#include "builtin_factories.h"
#include "converter_test_support.h"

namespace {

ConverterPtr newDecoder() {
    return ConverterPtr(NEWLATIN1TOUNICODEENCODINGCONVERTER());
}
ConverterPtr newEncoder() {
    return ConverterPtr(NEWUNICODETOLATIN1ENCODINGCONVERTER());
}

TEST(Latin1AgainstIconv, EveryByteBothWays) {
    Bytes all;
    // Counting starts at 1, so the text is 255 bytes long and holds no zero byte.
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    Conversion decoded = convertWith(newDecoder().get(), all);
    ASSERT_EQ(decoded.status, kNlsOk);
    EXPECT_EQ(decoded.output, viaIconv("ISO-8859-1", "UCS-2LE", all));
    // The encoder is fed the decoder's output, which was compared with iconv just above, so
    // getting the 255 bytes back ties both directions to that reference.
    Conversion encoded = convertWith(newEncoder().get(), decoded.output);
    ASSERT_EQ(encoded.status, kNlsOk);
    EXPECT_EQ(encoded.output, all);
}

TEST(Latin1Encoder, EveryUnitBeyondTheSetBecomesAQuestionMark) {
    auto encoder = newEncoder();
    Units beyond;
    // The counter is wider than 16 bits; a char16_t would wrap to 0 after 0xFFFF and the loop
    // would not end. Surrogates are included, one "?" per unit.
    for (unsigned unit = 0x100; unit < 0x10000; ++unit) beyond += static_cast<char16_t>(unit);
    Conversion c = convertWith(encoder.get(), unitsToBytes(beyond));
    ASSERT_EQ(c.status, kNlsOk);
    EXPECT_EQ(c.output, Bytes(beyond.size(), '?'));
    // U+00E9 is in the set and keeps its value, while U+0141 must not be cut down to its low byte,
    // 0x41 or "A".
    EXPECT_EQ(convertWith(encoder.get(), unitsToBytes(u"\u00E9\u0141")).output, "\xE9?");
}

TEST(Latin1Decoder, ZeroLengthIsRefused) {
    unsigned char dst[4];
    // Both counts start at 7 so that the zeros expected below must have been written by Convert.
    unsigned written = 7, used = 7;
    EXPECT_EQ(newDecoder()->Convert(dst, &written, 4, dst, 0, &used), NLS_PARAM_ERROR);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(used, 0u);
}

TEST(Latin1Decoder, StopsWhenAUnitAndTheTerminatorCannotFit) {
    // Five bytes hold two units of two bytes; a third would need six.
    Conversion c = convertWith(newDecoder().get(), "abc", 5);
    EXPECT_EQ(c.status, kNlsPartial);
    EXPECT_EQ(c.used, 2u);
    EXPECT_TRUE(bytesToUnits(c.output) == u"ab");
}

}  // namespace
