// UCS-4 <-> UCS-2 against glibc iconv (UCS-4LE, UCS-2LE, UTF-16LE), and the sizing edge cases.
#include <gtest/gtest.h>

#include <cstdint>

#include "builtin_factories.h"
#include "converter_cases.h"
#include "converter_test_support.h"

namespace {

// Checks the UCS-4 converters in two ways: by comparing bulk output with iconv, and by pinning
// status, consumed bytes and terminator for hand-made inputs. Each test obtains a converter from
// one of the two factories, passes bytes through convertWith and inspects the Conversion it
// returns. The bulk tests start at code 1 and skip the surrogate range, so the peer sees only
// assigned positions of the code space other than U+0000.
ConverterPtr newDecoder() {
    return ConverterPtr(NEWUCS4TOUNICODEENCODINGCONVERTER());
}
ConverterPtr newEncoder() {
    return ConverterPtr(NEWUNICODETOUCS4ENCODINGCONVERTER());
}

// Copies each word in the host's byte order, so it matches UCS-4LE on a little-endian machine:
// 0x41 becomes 41 00 00 00.
Bytes wordBytes(std::initializer_list<uint32_t> words) {
    Bytes bytes;
    for (uint32_t w : words) bytes.append(reinterpret_cast<const char*>(&w), 4);
    return bytes;
}

TEST(Ucs4AgainstIconv, EveryBmpUnitOutOfUcs2) {
    Units all;
    for (unsigned unit = 1; unit < 0x10000; ++unit) {
        if (unit < 0xD800 || unit > 0xDFFF) all += static_cast<char16_t>(unit);
    }
    Conversion c = convertWith(newEncoder().get(), unitsToBytes(all));
    ASSERT_EQ(c.status, kNlsOk);
    ASSERT_TRUE(c.output == viaIconv("UCS-2LE", "UCS-4LE", unitsToBytes(all)));
    ASSERT_EQ(c.terminator.substr(0, 4), Bytes(4, '\0'));
}

TEST(Ucs4AgainstIconv, EveryCodePointIntoUcs2) {
    // Planes 1 to 16 come out as surrogate pairs, as in UTF-16.
    Bytes all;
    for (uint32_t code = 1; code <= 0x10FFFF; ++code) {
        if (code < 0xD800 || code > 0xDFFF) all += wordBytes({code});
    }
    Conversion c = convertWith(newDecoder().get(), all);
    ASSERT_EQ(c.status, kNlsOk);
    ASSERT_EQ(c.used, all.size());
    ASSERT_TRUE(c.output == viaIconv("UCS-4LE", "UTF-16LE", all));
    // Codes were appended in ascending order, so this prefix ends at U+FFFF: 65535 codes less 2048
    // surrogates, four bytes each. UCS-2LE cannot hold the later planes, hence the cut.
    Bytes bmp = all.substr(0, 4 * (0xFFFF - 0x800));
    ASSERT_TRUE(convertWith(newDecoder().get(), bmp).output == viaIconv("UCS-4LE", "UCS-2LE", bmp));
}

TEST(Ucs4Decoder, EdgeCases) {
    // In the last sized case the room is 5: "A" takes 2 bytes, and the pair needs 4 where 3
    // remain, so its whole source word stays unconsumed.
    const DecodeCase cases[] = {
        {"beyond U+10FFFF", wordBytes({0x110000, 0x1003C, 0xFFFFFFFF}), kNlsOk,
         u"\uFFFD\xD800\xDC3C\uFFFD", 12},
        {"trailing part word", wordBytes({0x41}) + "\x42\0", kNlsPartial, u"A", 4},
        {"pair needs room for both units", wordBytes({0x41, 0x1F600}), kNlsPartial, u"A", 4, 5},
        {"empty", "", kNlsOk, u"", 0},
    };
    for (const DecodeCase& k : cases) expectDecodes(newDecoder().get(), k);
}

TEST(Ucs4Encoder, TenByteSourceGivesTwentyBytesAndATerminator) {
    auto encoder = newEncoder();
    Bytes source = unitsToBytes(u"abcde");
    unsigned size = 0;
    encoder->TargetBufferSize(nullptr, 10, &size);
    EXPECT_EQ(size, 42u);
    Conversion c = convertWith(encoder.get(), source);
    EXPECT_EQ(c.status, kNlsOk);
    EXPECT_EQ(c.written, 20u);
    EXPECT_EQ(c.terminator.substr(0, 4), Bytes(4, '\0'));
}

TEST(Ucs4Encoder, LastWordWrittenWhenOnlyTheTerminatorDoesNotFit) {
    auto encoder = newEncoder();
    // Two words fill the 8 bytes exactly, leaving nothing for the four-byte terminator, yet the
    // status is still complete.
    Conversion c = convertWith(encoder.get(), unitsToBytes(u"ab"), 8);
    EXPECT_EQ(c.status, kNlsOk);
    EXPECT_EQ(c.output, wordBytes({'a', 'b'}));
    // Not the last word: it waits for room for the terminator too.
    c = convertWith(encoder.get(), unitsToBytes(u"abc"), 8);
    EXPECT_EQ(c.status, kNlsPartial);
    EXPECT_EQ(c.used, 2u);
    EXPECT_EQ(c.output, wordBytes({'a'}));
}

TEST(Ucs4Encoder, OddSourceLeavesItsLastByte) {
    // The explicit length keeps the embedded NUL: 61 00 is one unit and 62 is left over.
    Conversion c = convertWith(newEncoder().get(), Bytes("a\0b", 3));
    EXPECT_EQ(c.status, kNlsPartial);
    EXPECT_EQ(c.used, 2u);
    EXPECT_EQ(c.output, wordBytes({'a'}));
}

}  // namespace
