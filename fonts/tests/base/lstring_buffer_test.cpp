// lstring (any bytes, shared, compared and indexed) and buffer (growth by a step up to a maximum).
#include <gtest/gtest.h>

#include "base/buffer.h"
#include "base/lstring.h"

using tessmer::buffer;
using tessmer::lstring;

namespace {

// Covers byte strings and growing buffers at their edges: empty and null input, offsets at or past
// the end, a source that is also the target, and growth to the limit. Copies of an lstring share
// one block of bytes, while a copied buffer gets its own. Bad indexes and full buffers are
// reported by exceptions whose fields the tests read back.
TEST(FontsLString, KeepsNulBytesAndTurnsThemInto0x02AsAString) {
    // The length is passed because a search for the terminator would stop at the first zero byte.
    lstring s(4u, "\0\0\0\0");
    EXPECT_EQ(s.length(), 4u);
    EXPECT_EQ(s[3], 0u);
    tessmer::string t = s.getstring();
    EXPECT_STREQ(t.c_str(), "\x02\x02\x02\x02");

    lstring copy(s);
    EXPECT_EQ(copy.data(), s.data()) << "copies share the bytes";
    EXPECT_EQ(lstring().data(), nullptr);
    EXPECT_EQ(lstring("").length(), 0u);
}

TEST(FontsLString, TextRangesAndAssignment) {
    // The numbers are offset, then length: 3 bytes from offset 2 give "cde"; without a length the
    // rest is taken.
    EXPECT_TRUE(lstring("abcdef", 2, 3).equals("cde"));
    EXPECT_TRUE(lstring("abcdef", 4).equals("ef"));
    EXPECT_TRUE(lstring("abcdef", 6).equals(""));
    EXPECT_TRUE(lstring(static_cast<const char*>(nullptr)).equals(""));
    EXPECT_TRUE(lstring(tessmer::string("str")).equals("str"));

    lstring s("abcdef");
    // The range must be taken before the old bytes are released, as both belong to s.
    s.assign(s, 1, 3);  // self-assignment from a range of itself
    EXPECT_TRUE(s.equals("bcd"));
    s.assign(s, 9);
    EXPECT_EQ(s.length(), 0u);
    s.assign(3u, reinterpret_cast<const unsigned char*>("x\0y"));
    EXPECT_EQ(s.length(), 3u);
    EXPECT_EQ(s[1], 0u);
    s.assign(0u, reinterpret_cast<const unsigned char*>("x"));
    EXPECT_EQ(s.length(), 0u);
}

TEST(FontsLString, ComparisonAndIndexing) {
    struct Case {
        lstring a;
        lstring b;
        unsigned pos;
        int result;
    };
    // pos is an offset into b alone: "bc" equals "abc" from 1. The result is the difference of the
    // first unequal bytes, or 1 or -1 when one side ends first.
    const Case cases[] = {
        {lstring(), lstring(), 0, 0},
        {lstring(), lstring("x"), 0, -1},
        {lstring("x"), lstring("x"), 1, 1},  // the range is empty
        {lstring("abc"), lstring("abc"), 0, 0},
        {lstring("abc"), lstring("abd"), 0, 'c' - 'd'},
        {lstring("abc"), lstring("ab"), 0, 1},
        {lstring("ab"), lstring("abc"), 0, -1},
        {lstring("bc"), lstring("abc"), 1, 0},
        {lstring(1u, "\x80"), lstring("a"), 0, -128 - 'a'},  // signed bytes
    };
    for (const Case& c : cases) EXPECT_EQ(c.a.compare(c.b, c.pos), c.result);

    lstring s("ab");
    try {
        s[2];
        ADD_FAILURE() << "no rangecheck";
    } catch (const lstring::rangecheck& e) {
        EXPECT_EQ(e.index, 2u);
    }
}

TEST(FontsBuffer, GrowsByItsStepUpToTheMaximum) {
    // Capacity starts at 2 and one step of 2 reaches the maximum 4, so the fifth byte is refused
    // and the four stored stay.
    buffer b(2, 2, 4);
    for (unsigned char c = 1; c <= 4; ++c) b.append(c);
    try {
        b.append(5);
        ADD_FAILURE() << "no maxsizereached";
    } catch (const buffer::maxsizereached& e) {
        EXPECT_EQ(e.max, 4u);
    }
    EXPECT_EQ(b.length(), 4u);
    EXPECT_EQ(b[3], 4);
    try {
        b[4];
        ADD_FAILURE() << "no rangecheck";
    } catch (const buffer::rangecheck& e) {
        EXPECT_EQ(e.index, 4u);
        EXPECT_EQ(e.length, 4u);
    }

    // A block append keeps what fits, as single appends would.
    buffer c(2, 2, 4);
    const unsigned char bytes[] = {1, 2, 3, 4, 5, 6};
    EXPECT_THROW(c.append(bytes, 6), buffer::maxsizereached);
    EXPECT_EQ(c.length(), 4u);
}

TEST(FontsBuffer, ConstructionRulesCopiesAndReset) {
    buffer zero(0, 0, 0);
    EXPECT_EQ(zero.capacity(), 1u);
    EXPECT_EQ(zero.maximum(), 1u) << "a maximum below the capacity becomes the capacity";
    buffer half(65536, 0, 65536);
    EXPECT_THROW(
        {
            std::vector<unsigned char> big(65537, 'x');
            half.append(big.data(), 65537);
        },
        buffer::maxsizereached);

    buffer b(3, 0, 100);  // step (3 + 1) / 2 = 2
    const unsigned char text[] = "abcd";
    b.append(text, 4);
    // Four bytes exceed the capacity of 3, so one step of 2 gives 5.
    EXPECT_EQ(b.capacity(), 5u);
    buffer copy(b);
    EXPECT_NE(copy.data(), b.data());
    EXPECT_EQ(copy.length(), 4u);
    EXPECT_EQ(copy.capacity(), 5u);
    EXPECT_EQ(copy[2], 'c');
    copy = copy;
    EXPECT_EQ(copy.length(), 4u);
    // reset also returns the capacity from 5 to the initial 3.
    b.reset();
    EXPECT_EQ(b.length(), 0u);
    EXPECT_EQ(b.capacity(), 3u);
    EXPECT_EQ(copy[3], 'd');

    // A step that would carry the capacity past 32 bits is refused, not wrapped around.
    buffer top(1, 0xFFFFFFFFu, 0xFFFFFFFFu);
    top.append('a');
    // 1 + 0xFFFFFFFF would wrap to 0 in 32 bits; the throw leaves the capacity at 1.
    EXPECT_THROW(top.append('b'), buffer::maxsizereached);
    EXPECT_EQ(top.capacity(), 1u);
}

}  // namespace
