// The conversion facade: direct and two-stage converters, the remainder, nextBuffer and rem,
// and streaming that never loses text whatever the buffer sizes.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "encoding_converter.h"
#include "nls.h"
#include "vqtest/files.h"

namespace {

using Bytes = std::string;

// The pointer refers to the string's own storage, so it is good only while that string lives
// unchanged.
const unsigned char* u(const Bytes& b) {
    return reinterpret_cast<const unsigned char*>(b.data());
}

Bytes readFixture(const char* name) {
    return vqtest::readFile(vqtest::dataFile(name));
}

class EncodingConverterTest : public ::testing::Test {
  protected:
    // The directory does not exist, so no registry files are read and the tests work with the
    // built-in converters.
    void SetUp() override { NLS_EncInitialize(nullptr, "/nonexistent-vq-data"); }
    void TearDown() override { NLS_EncTerminate(); }
};

Bytes oneShot(const char* from, const char* to, const Bytes& input) {
    EncodingConverter c(from, to);
    // The target is sized by the library's own rule before converting, so one call must take the
    // whole input and leave no remainder.
    unsigned size = EncodingConverter::resultBufferSize(u(input), input.size(), from, to);
    Bytes out(size, '\0');
    unsigned n = c.convert(u(input), input.size(), reinterpret_cast<unsigned char*>(&out[0]), size);
    EXPECT_EQ(c.status(), 1) << from << " -> " << to;
    EXPECT_EQ(c.remainderSize(), 0u);
    // The size is an upper bound, so the result is cut back to the bytes actually written.
    return out.substr(0, n);
}

// Feeds `chunks` through the streaming call with a target of `room` bytes, then drains what is
// still held, and returns everything written.
Bytes stream(const char* from, const char* to, const std::vector<Bytes>& chunks, unsigned room) {
    EncodingConverter* c = nullptr;
    EXPECT_EQ(NLS_NewEncodingConverter(from, to, &c), 1);
    Bytes out;
    Bytes dst(room, '\0');
    auto* d = reinterpret_cast<unsigned char*>(&dst[0]);
    for (const Bytes& chunk : chunks) {
        unsigned written = 0;
        // The status is not examined here: with a small room a call may stop early, and the text
        // it could not deliver stays with the converter for a later call or for the drain below.
        NLS_ConvertStreamBufferContinuous(c, u(chunk), chunk.size(), d, room, &written);
        out += dst.substr(0, written);
    }
    // The bound keeps the test from hanging if the converter never reports that it is empty. The
    // output comparison in the caller would then fail instead.
    for (int guard = 0; guard < 100000; ++guard) {
        unsigned written = 0;
        long status = NLS_ConverterGetOverflow(c, d, room, &written);
        // written restarts at zero each round, so a call that delivers nothing adds nothing, and
        // the output can be appended before the status is looked at.
        out += dst.substr(0, written);
        if (status == NLS_PARAM_ERROR) break;  // nothing held any more
    }
    NLS_DeleteEncodingConverter(c);
    return out;
}

}  // namespace

TEST_F(EncodingConverterTest, DirectTwoStageAndMissingPairs) {
    EncodingConverter direct("latin1", "ISO-10646-UCS-2");
    EXPECT_EQ(direct.status(), 1);
    EXPECT_STREQ(direct.sourceName(), "ISO_8859-1:1987");
    EXPECT_EQ(EncodingConverter::resultBufferSize(nullptr, 10, "latin1", "ISO-10646-UCS-2"), 22u);

    EncodingConverter twoStage("latin1", "UTF-8");
    EXPECT_EQ(twoStage.status(), 1);
    unsigned char out[8];
    const Bytes e9 = "\x41\xE9";
    unsigned n = twoStage.convert(u(e9), 2, out, sizeof out);
    // The first stage widens 41 E9 to the units 0041 and 00E9, and the second turns those into 41
    // C3 A9.
    EXPECT_EQ(Bytes(reinterpret_cast<char*>(out), n), "\x41\xC3\xA9");
    // The second stage's rule sizes a two-stage target: 4 x 10 + 2.
    EXPECT_EQ(EncodingConverter::resultBufferSize(nullptr, 10, "latin1", "UTF-8"), 42u);
    // A size that would wrap is not given.
    EXPECT_EQ(EncodingConverter::resultBufferSize(nullptr, UINT_MAX / 2, "latin1", "UTF-8"), 0u);

    EncodingConverter none("latin1", "no-such-encoding");
    EXPECT_EQ(none.status(), NLS_ENCODING_NOT_FOUND);
    EXPECT_EQ(none.convert(u(e9), 2, out, sizeof out), 0u);
    // The failed call replaces the constructor's status. A caller who wants to know that the
    // encoding was not found has to read status() before trying to convert.
    EXPECT_EQ(none.status(), NLS_NEW_CONVERTER_FAILED);
    EXPECT_EQ(EncodingConverter::resultBufferSize(nullptr, 10, "latin1", "no-such-encoding"), 0u);

    EXPECT_TRUE(EncodingConverter::exists("latin1", "utf-8"));
    EXPECT_FALSE(EncodingConverter::exists("latin1", "no-such-encoding"));
    EXPECT_EQ(EncodingConverter::intermidiateCSIDForUnicodeConversion(515), 260);
    EXPECT_EQ(EncodingConverter::intermidiateCSIDForUnicodeConversion(525), 1292);
    EXPECT_EQ(EncodingConverter::intermidiateCSIDForUnicodeConversion(261), 0);
    const unsigned short units[] = {0x41, 0x3042, 0};
    // Counts the units before the zero: 0x41 and 0x3042 make 2.
    EXPECT_EQ(EncodingConverter::unicodeStringLength(units), 2u);
}

TEST_F(EncodingConverterTest, RemainderRemAndNextBuffer) {
    EncodingConverter c("UTF-8", "ISO-10646-UCS-2");
    unsigned char out[64];
    const Bytes cut = "A\xE2\x82";  // U+20AC cut after two of its three bytes
    // Two bytes are written, the single UCS-2 unit for A, while E2 82 stay behind as the
    // remainder.
    EXPECT_EQ(c.convert(u(cut), cut.size(), out, sizeof out), 2u);
    EXPECT_EQ(c.status(), NLS_CONVERSION_SOURCE_EXHAUSTED);
    EXPECT_EQ(c.remainderSize(), 2u);
    unsigned char one[1];
    // With room for one of the two kept bytes, rem copies E2 and reports status 2. The other byte
    // is dropped, as the remainder size of 0 below shows, so a caller should offer at least
    // remainderSize() bytes.
    EXPECT_EQ(c.rem(one, 1), 1u);
    EXPECT_EQ(c.status(), 2);
    EXPECT_EQ(one[0], 0xE2);
    EXPECT_EQ(c.remainderSize(), 0u);

    // A full target leaves the rest of the source kept; nextBuffer converts exactly that.
    const Bytes abcd = "ABCD";
    // Four bytes of room hold the units for A and B, which leaves C and D as a two-byte remainder.
    EXPECT_EQ(c.convert(u(abcd), 4, out, 4), 4u);
    EXPECT_EQ(c.remainderSize(), 2u);
    EXPECT_EQ(c.nextBuffer(out, sizeof out), 4u);
    EXPECT_EQ(c.status(), 1);
    EXPECT_EQ(out[0], 'C');
    EXPECT_EQ(out[2], 'D');
    // With nothing kept, nextBuffer writes nothing and reports a parameter error, the same status
    // as for a null target.
    EXPECT_EQ(c.nextBuffer(out, sizeof out), 0u);
    EXPECT_EQ(c.status(), NLS_PARAM_ERROR);
    EXPECT_EQ(c.nextBuffer(nullptr, 4), 0u);
    EXPECT_EQ(c.status(), NLS_PARAM_ERROR);

    EXPECT_EQ(c.convert(u(cut), cut.size(), out, sizeof out), 2u);
    // The call before left E2 82 in the converter. reset discards them, so they cannot run into
    // the next text.
    c.reset();
    EXPECT_EQ(c.status(), 1);
    EXPECT_EQ(c.remainderSize(), 0u);
    EXPECT_EQ(c.leftoverSize(), 0u);
    EXPECT_EQ(c.leftover(out, sizeof out), 0u);
}

TEST_F(EncodingConverterTest, SplitAtEveryOffsetGivesTheOneShotOutput) {
    const Bytes text = readFixture("utf8_sample.txt");
    ASSERT_FALSE(text.empty());
    // UCS-2 is reached directly, while the other two targets go through UCS-2 in two stages, so
    // input can be held back at either stage.
    for (const char* to : {"ISO-10646-UCS-2", "ESCAPED_UNICODE", "UTF-8"}) {
        const Bytes whole = oneShot("UTF-8", to, text);
        // The cut runs from 1 to size - 1, so neither piece is empty and any multi-byte character
        // in the text is divided at each of its inner boundaries.
        for (std::size_t cut = 1; cut < text.size(); ++cut) {
            ASSERT_EQ(stream("UTF-8", to, {text.substr(0, cut), text.substr(cut)}, 4096), whole)
                << to << ", split at " << cut;
        }
    }
}

TEST_F(EncodingConverterTest, SmallTargetsLoseNothingInTwoStages) {
    const Bytes text = readFixture("utf8_sample.txt");
    const Bytes whole = oneShot("UTF-8", "ESCAPED_UNICODE", text);
    std::vector<Bytes> chunks;
    // Pieces of seven bytes ignore character boundaries, so small targets and divided characters
    // are tested together.
    for (std::size_t i = 0; i < text.size(); i += 7) chunks.push_back(text.substr(i, 7));
    for (unsigned room : {9u, 13u, 64u}) {
        EXPECT_EQ(stream("UTF-8", "ESCAPED_UNICODE", chunks, room), whole) << "room " << room;
    }
    const Bytes latin = "\xE9\xE9\xE9\xE9";
    // Each E9 becomes the two bytes C3 A9. A three-byte target cannot be filled exactly by such
    // pairs, so output must be carried from call to call.
    EXPECT_EQ(stream("latin1", "UTF-8", {latin}, 3), oneShot("latin1", "UTF-8", latin));
}
