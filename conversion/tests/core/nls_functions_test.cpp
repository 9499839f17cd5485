// The NLS_* functions: argument checks, one-shot and streaming conversion, names, detection and
// the process-wide lock.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "nls.h"
#include "nls_mutex.h"

namespace {

using Bytes = std::string;
// The pointer looks into b's own storage, so a literal passed here lives just until the end of the
// call's full expression: use it as an argument, never keep it. A literal is also cut at its first
// zero byte.
const unsigned char* u(const Bytes& b) {
    return reinterpret_cast<const unsigned char*>(b.data());
}

class NlsFunctionsTest : public ::testing::Test {
  protected:
    // No registry file can be read from a directory that does not exist, so the conversions below
    // must work without one.
    void SetUp() override { NLS_EncInitialize(nullptr, "/nonexistent-vq-data"); }
    void TearDown() override { NLS_EncTerminate(); }
};

}  // namespace

TEST_F(NlsFunctionsTest, ConvertBuffer) {
    // The first five bytes start as 0xFF, so a zero found later at index 3 was put there by the
    // call.
    unsigned char out[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    unsigned written = 99;
    EXPECT_EQ(
        NLS_ConvertBuffer("ISO_8859-1:1987", "UTF-8", u("\x41\xE9"), 2, out, sizeof out, &written),
        1);
    // 0x41 stays one byte and 0xE9 becomes C3 A9, which makes three. The zero behind them is
    // written but not counted.
    EXPECT_EQ(written, 3u);
    EXPECT_EQ(Bytes(reinterpret_cast<char*>(out), 4), Bytes("\x41\xC3\xA9\0", 4));

    // Each row spoils exactly one argument of a call that is otherwise good, so a failure points
    // at the check for that argument.
    struct {
        const char* from;
        const char* to;
        const unsigned char* src;
        unsigned char* dst;
        unsigned room;
        unsigned* written;
    } bad[] = {
        {nullptr, "UTF-8", u("A"), out, 8, &written},
        {"latin1", nullptr, u("A"), out, 8, &written},
        {"latin1", "UTF-8", nullptr, out, 8, &written},
        {"latin1", "UTF-8", u("A"), nullptr, 8, &written},
        {"latin1", "UTF-8", u("A"), out, 0, &written},
        {"latin1", "UTF-8", u("A"), out, 8, nullptr},
    };
    for (auto& b : bad) {
        // Set again for each row, because the zero expected below must come from this refused call
        // and not from the one before.
        written = 99;
        EXPECT_EQ(NLS_ConvertBuffer(b.from, b.to, b.src, 1, b.dst, b.room, b.written),
                  NLS_PARAM_ERROR);
        if (b.written != nullptr) {
            EXPECT_EQ(written, 0u);
        }
    }
    // An unknown name is no argument error: it passes the checks and fails when the converter is
    // made, with a status of its own.
    EXPECT_EQ(NLS_ConvertBuffer("latin1", "no-such", u("A"), 1, out, 8, &written),
              NLS_NEW_CONVERTER_FAILED);
}

TEST_F(NlsFunctionsTest, ConverterHandles) {
    // A non-null value that is never dereferenced; finding null afterwards shows that a refused
    // call clears the caller's handle.
    EncodingConverter* c = reinterpret_cast<EncodingConverter*>(1);
    EXPECT_EQ(NLS_NewEncodingConverter(nullptr, "UTF-8", &c), NLS_PARAM_ERROR);
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(NLS_NewEncodingConverter("latin1", "no-such", &c), NLS_ENCODING_NOT_FOUND);
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(NLS_NewEncodingConverter("latin1", "UTF-8", nullptr), NLS_PARAM_ERROR);

    unsigned char out[16];
    unsigned n = 0;
    EXPECT_EQ(NLS_DeleteEncodingConverter(nullptr), NLS_PARAM_ERROR);
    EXPECT_EQ(NLS_ConvertStreamBuffer(nullptr, u("A"), 1, out, 16, &n), NLS_PARAM_ERROR);
    EXPECT_EQ(NLS_ConvertStreamBufferContinuous(nullptr, u("A"), 1, out, 16, &n), NLS_PARAM_ERROR);
    EXPECT_EQ(NLS_GetConversionOverflowSize(nullptr, &n), NLS_PARAM_ERROR);
    EXPECT_EQ(NLS_ConverterGetOverflow(nullptr, out, 16, &n), NLS_PARAM_ERROR);
    EXPECT_EQ(NLS_ResetEncodingConverter(nullptr), NLS_PARAM_ERROR);
    EXPECT_EQ(NLS_GetConversionRemSize(nullptr, &n), NLS_PARAM_ERROR);
    EXPECT_EQ(NLS_GetConversionRem(nullptr, out, 16, &n), NLS_PARAM_ERROR);

    ASSERT_EQ(NLS_NewEncodingConverter("UTF-8", "ISO-10646-UCS-2", &c), 1);
    // The continuous call refuses a length of zero even with a good handle and good buffers.
    EXPECT_EQ(NLS_ConvertStreamBufferContinuous(c, u("A"), 0, out, 16, &n), NLS_PARAM_ERROR);
    // A two-byte character split between two calls arrives whole in the second.
    EXPECT_EQ(NLS_ConvertStreamBufferContinuous(c, u("\xC3"), 1, out, 16, &n),
              NLS_CONVERSION_SOURCE_EXHAUSTED);
    EXPECT_EQ(n, 0u);
    unsigned size = 0;
    // The lone lead byte gave no output and is held in the converter, where its size can be asked
    // for without taking it out.
    EXPECT_EQ(NLS_GetConversionRemSize(c, &size), 1);
    EXPECT_EQ(size, 1u);
    EXPECT_EQ(NLS_GetConversionOverflowSize(c, &size), 1);
    EXPECT_EQ(size, 7u);
    // The kept C3 joins A9 to make U+00E9, and Z follows: two UCS-2 units, so four bytes.
    EXPECT_EQ(NLS_ConvertStreamBufferContinuous(c, u("\xA9Z"), 2, out, 16, &n), 1);
    ASSERT_EQ(n, 4u);
    unsigned short units[2];
    // Copied rather than cast, since out is a byte array with no promise of alignment for short;
    // the units are read in the machine's own byte order.
    std::memcpy(units, out, 4);
    EXPECT_EQ(units[0], 0x00E9);
    EXPECT_EQ(units[1], u'Z');

    // The plain stream call keeps the tail but does not prepend it.
    EXPECT_EQ(NLS_ConvertStreamBuffer(c, u("\xC3"), 1, out, 16, &n),
              NLS_CONVERSION_SOURCE_EXHAUSTED);
    EXPECT_EQ(NLS_ConvertStreamBuffer(c, u("Z"), 1, out, 16, &n), 1);
    // One unit, for Z alone: the C3 left by the call before had no part in it.
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(NLS_ConvertStreamBuffer(c, u("\xC3"), 1, out, 16, &n),
              NLS_CONVERSION_SOURCE_EXHAUSTED);
    unsigned copied = 0;
    EXPECT_EQ(NLS_GetConversionRem(c, out, 16, &copied), 1);
    EXPECT_EQ(copied, 1u);
    EXPECT_EQ(out[0], 0xC3);
    EXPECT_EQ(NLS_ResetEncodingConverter(c), 1);
    EXPECT_EQ(NLS_DeleteEncodingConverter(c), 1);

    EXPECT_EQ(NLS_GetResultBufferSize(u("abc"), 3, "latin1", "UTF-8"), 14u);
    // An unknown name gives the size 0, so a caller must not take the answer for a usable buffer
    // size without looking at it.
    EXPECT_EQ(NLS_GetResultBufferSize(u("abc"), 3, "latin1", "no-such"), 0u);
    EXPECT_NE(NLS_EncodingConverterExists("latin1", "UTF-8"), 0);
    EXPECT_EQ(NLS_EncodingConverterExists("latin1", "no-such"), 0);
    EXPECT_STREQ(NLS_GetNormalizedEncodingName(nullptr), "*");
    EXPECT_STREQ(NLS_GetNormalizedEncodingName("UTF_8"), "UTF-8");
}

TEST_F(NlsFunctionsTest, Detection) {
    // The 77 is a marker: it must still be there after a successful detection.
    _NLS_AUTO_DETECT_RESULT r{nullptr, 0, 77, 0};
    unsigned count = 9;
    // Plain ASCII fits many encodings and names none, so the call fails and sets the count to 0.
    EXPECT_EQ(NLS_DetectEncodingForBuffer(u("abc"), 3, &r, 1, &count), -1016);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(NLS_DetectEncodingForBuffer(u("a\xC3\xA9"), 3, &r, 1, &count), 1);
    EXPECT_STREQ(r.name, "UTF-8");
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(r.reserved, 77);  // the third word is the caller's
    EXPECT_EQ(count, 1u);
    // The first two rows spell the same two kana in different encodings. The third is told by its
    // escape sequences, which switch to two-byte characters and back to ASCII.
    struct {
        Bytes text;
        const char* name;
    } japanese[] = {
        {"\x82\xA0\x82\xA2", "Shift_JIS"},
        {"\xA4\xA2\xA4\xA4", "Extended_UNIX_Code_Packed_Format_for_Japanese"},
        {"ab\x1B$B$\"\x1B(B", "ISO-2022-JP"},
    };
    for (const auto& j : japanese) {
        EXPECT_EQ(NLS_DetectEncodingForBuffer(u(j.text), j.text.size(), &r, 1, &count), 1);
        EXPECT_STREQ(r.name, j.name);
        EXPECT_EQ(r.count, 1);
    }
    EXPECT_EQ(NLS_DetectEncodingForBuffer(u("abc"), 3, nullptr, 1, &count), NLS_PARAM_ERROR);
    EXPECT_EQ(NLS_DetectEncodingForBuffer(u("abc"), 3, &r, 0, &count), NLS_PARAM_ERROR);

    const unsigned short ucs2[] = {0x3042};
    // The length counts 16-bit units, not bytes.
    EXPECT_EQ(NLS_DetectEncodingForUCS2(ucs2, 1, &r, 1, &count), 1);
    EXPECT_STREQ(r.name, "ISO_8859-1:1987");
    EXPECT_EQ(count, 1u);
}

namespace {

// It only counts and never blocks, so a nested lock call shows as a depth of 2 instead of hanging
// the test. Plain ints are enough because one thread makes all the calls.
struct CountingLock {
    int locks = 0;
    int unlocks = 0;
    int depth = 0;
    int deepest = 0;
};

void countLock(void* context) {
    auto* c = static_cast<CountingLock*>(context);
    ++c->locks;
    if (++c->depth > c->deepest) c->deepest = c->depth;
}

void countUnlock(void* context) {
    auto* c = static_cast<CountingLock*>(context);
    ++c->unlocks;
    --c->depth;
}

}  // namespace

TEST(NLSMutex, CountingLockSeesBalancedNeverNestedCalls) {
    // This test has no fixture, so it first clears whatever setup an earlier test may have left.
    NLS_EncTerminate();
    EXPECT_EQ(NLSMutex::fgImplementation, nullptr);
    { NLSMutex idle; }  // nothing installed: nothing happens

    CountingLock counter;
    MutexImplementation impl{&counter, countLock, countUnlock};
    NLS_EncInitialize(&impl, "/nonexistent-vq-data");
    // Had the library kept a pointer to impl, the next callback would get a null context and crash
    // in countLock.
    impl.context = nullptr;  // the library keeps its own copy
    EXPECT_GT(counter.locks, 0);
    NLS_GetNormalizedEncodingName("Learnt-Name-1");
    NLS_GetNormalizedEncodingName("Learnt-Name-2");
    unsigned char out[16];
    unsigned n = 0;
    NLS_ConvertBuffer("latin1", "UTF-8", u("A"), 1, out, sizeof out, &n);
    NLS_EncInitialize(nullptr, "/nonexistent-vq-data");
    NLS_EncTerminate();
    EXPECT_EQ(NLSMutex::fgImplementation, nullptr);
    // A lower bound, as the exact number depends on how the library divides its work; the balance
    // and the depth below are exact.
    EXPECT_GE(counter.locks, 4);
    EXPECT_EQ(counter.locks, counter.unlocks);
    EXPECT_EQ(counter.deepest, 1);
}
