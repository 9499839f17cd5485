// The module's calls at their edges, through the loader: conversions, substitutes, each error with
// where it leaves the input, the output room, the reset by a null input and the null descriptor.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "hesquin_test_support.h"
#include "icv_loader.h"

namespace {

using hesquintest::Module;
using hesquintest::Outcome;

constexpr size_t kFailed = static_cast<size_t>(-1);

// One row: the input and output room given to a call, then all that must come back from it. A
// failed row still states consumed and output, because what was converted before the error stays
// written and counted.
struct Case {
    const char* what;
    // A std::string, so that a row can hold a zero byte. A plain literal would end at that byte,
    // which is why the NUL row builds its strings by count.
    std::string input;
    size_t room;
    size_t result;
    int error;
    // Net of what the call gives back: for "A\xE3\x80" the reader takes all three bytes, then
    // returns the two of the unfinished sequence, leaving 1.
    size_t consumed;
    std::string output;
};

// One descriptor serves every case in turn: each call, failed or not, must leave it ready for
// the next.
TEST(HesquinEdges, CallsConvertSubstituteAndStopWhereTheySay) {
    // Some literals are split because a hex escape takes every hex digit after it: "\x80A" would
    // be read as one escape, not as byte 80 and the letter A.
    const Case cases[] = {
        {"ASCII", "A", 8, 0, 0, 1, "A"},
        {"U+3000", "\xE3\x80\x80", 8, 0, 0, 3, "\xA1\x40"},
        {"first row U+00A2", "\xC2\xA2", 8, 0, 0, 2, "\xA2\x46"},
        {"U+4E00", "\xE4\xB8\x80", 8, 0, 0, 3, "\xA4\x40"},
        {"U+FE30", "\xEF\xB8\xB0", 8, 0, 0, 3, "\xA1\x4A"},
        {"last row U+FFED", "\xEF\xBF\xAD", 8, 0, 0, 3, "\xF9\xFE"},
        {"U+007F", "\x7F", 8, 0, 0, 1, "\x7F"},
        {"NUL", std::string(1, '\0'), 8, 0, 0, 1, std::string(1, '\0')},
        {"empty input", "", 8, 0, 0, 0, ""},
        {"Euro sign", "\xE2\x82\xAC", 8, 1, 0, 3, "??"},
        {"U+0080, absent", "\xC2\x80", 8, 1, 0, 2, "??"},
        {"U+20000 beyond the BMP", "\xF0\xA0\x80\x80", 8, 1, 0, 4, "??"},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF", 8, 1, 0, 4, "??"},
        {"substitutes counted",
         "\xE2\x82\xAC"
         "x\xE2\x82\xAC\xE3\x80\x80",
         16, 2, 0, 10, "??x??\xA1\x40"},
        // Ill-formed input stops at the first byte of the offending sequence, after what came
        // before it was written.
        {"overlong C0 80", "A\xC0\x80", 8, kFailed, EILSEQ, 1, "A"},
        {"overlong C1", "\xC1\xBF", 8, kFailed, EILSEQ, 0, ""},
        {"overlong E0 80 80", "\xE0\x80\x80", 8, kFailed, EILSEQ, 0, ""},
        {"overlong F0 8F BF BF", "\xF0\x8F\xBF\xBF", 8, kFailed, EILSEQ, 0, ""},
        {"surrogate ED A0 80", "\xE3\x80\x80\xED\xA0\x80", 8, kFailed, EILSEQ, 3, "\xA1\x40"},
        {"F5", "\xF5\x80\x80\x80", 8, kFailed, EILSEQ, 0, ""},
        {"above U+10FFFF", "\xF4\x90\x80\x80", 8, kFailed, EILSEQ, 0, ""},
        {"lone continuation", "\x80", 8, kFailed, EILSEQ, 0, ""},
        {"FF", "\xFF", 8, kFailed, EILSEQ, 0, ""},
        {"bad second of two", "\xC2\x41", 8, kFailed, EILSEQ, 0, ""},
        {"bad third of three", "ab\xE3\x80\x41", 8, kFailed, EILSEQ, 2, "ab"},
        {"bad fourth of four", "\xF0\xA0\x80\xC0", 8, kFailed, EILSEQ, 0, ""},
        {"U+FFFE", "\xEF\xBF\xBE", 8, kFailed, EILSEQ, 0, ""},
        {"U+FFFF", "A\xEF\xBF\xBF", 8, kFailed, EILSEQ, 1, "A"},
        // Input ending inside a sequence: back to its first byte.
        {"E3 80 at the end", "\xE3\x80", 8, kFailed, EINVAL, 0, ""},
        {"after a character", "A\xE3\x80", 8, kFailed, EINVAL, 1, "A"},
        {"lead only", "\xC2", 8, kFailed, EINVAL, 0, ""},
        {"three of four", "\xE3\x80\x80\xF0\xA0\x80", 8, kFailed, EINVAL, 3, "\xA1\x40"},
        // Output room: an ASCII byte needs one byte, any other character two.
        {"one byte left, Chinese next", "\xE4\xB8\x80", 1, kFailed, E2BIG, 0, ""},
        {"one byte left, ASCII fits", "A", 1, 0, 0, 1, "A"},
        {"room runs out after ASCII", "A\xE4\xB8\x80", 1, kFailed, E2BIG, 1, "A"},
        {"room for one of two", "\xE4\xB8\x80\xE4\xB8\x80", 3, kFailed, E2BIG, 3, "\xA4\x40"},
        {"substitute needs two", "\xE2\x82\xAC", 1, kFailed, E2BIG, 0, ""},
        {"no room at all", "A", 0, kFailed, E2BIG, 0, ""},
        {"exactly enough",
         "\xE4\xB8\x80"
         "A",
         3, 0, 0, 4,
         "\xA4\x40"
         "A"},
    };
    Module module;
    ASSERT_TRUE(module.ok());
    for (const Case& c : cases) {
        // The rows share the expectations below, so a failure can be told apart only by this
        // label.
        SCOPED_TRACE(c.what);
        const Outcome o = module.convert(c.input, c.room);
        EXPECT_EQ(o.result, c.result);
        EXPECT_EQ(o.error, c.error);  // a successful call clears errno
        EXPECT_EQ(o.consumed, c.consumed);
        EXPECT_EQ(o.output, c.output);
        // Shows that no half character is written: with room 3 and two characters of two bytes
        // each, the first is written, the second is refused with E2BIG and one byte stays free.
        EXPECT_EQ(o.roomLeft, c.room - c.output.size());
    }
}

TEST(HesquinEdges, NullInputResetsAndWritesNothing) {
    Module module;
    ASSERT_TRUE(module.ok());
    EXPECT_EQ(module.convert("\xE3\x80", 8).error, EINVAL);
    char buf[4];
    // Both forms of null input: no pointer at all, and a pointer to a null pointer. The entry
    // tests them in that order, so the first is never dereferenced.
    for (bool nullPointer : {true, false}) {
        const char* in = nullptr;
        // Not zero, so that a reset which cleared or consumed the count would show below.
        size_t inleft = 5;
        char* out = buf;
        size_t outleft = sizeof buf;
        EXPECT_EQ(icv_conv(module.handle(), nullPointer ? nullptr : &in, &inleft, &out, &outleft),
                  0u);
        EXPECT_EQ(out, buf);
        EXPECT_EQ(outleft, sizeof buf);
        EXPECT_EQ(inleft, 5u);
    }
    // Starts again from a lead byte. A reader still waiting for the third byte would refuse E3
    // with EILSEQ, as it is no continuation byte.
    const Outcome o = module.convert("\xE3\x80\x80", 8);
    EXPECT_EQ(o.result, 0u);
    EXPECT_EQ(o.output, "\xA1\x40");
}

TEST(HesquinEdges, NullDescriptorGivesEbadf) {
    icv_module m{};
    ASSERT_EQ(icv_module_load(nullptr, "BIG5-HKSCS", "UTF-8", &m), 0);
    // These variables serve the valid call at the end too, which converts "A" only if the refused
    // call left them untouched.
    const char* in = "A";
    size_t inleft = 1;
    char buf[2];
    char* out = buf;
    size_t outleft = sizeof buf;
    errno = 0;
    EXPECT_EQ(m.iconv(nullptr, &in, &inleft, &out, &outleft), kFailed);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(inleft, 1u);
    EXPECT_EQ(outleft, sizeof buf);
    // Cleared again, since close returns nothing and the EBADF left by the call before would
    // otherwise pass for its own.
    errno = 0;
    m.close(nullptr);
    EXPECT_EQ(errno, EBADF);

    void* cd = m.open();
    // A failed open gives -1 cast to a pointer, so a check against null would miss it.
    ASSERT_NE(cd, reinterpret_cast<void*>(-1));
    EXPECT_EQ(m.iconv(cd, &in, &inleft, &out, &outleft), 0u);
    EXPECT_EQ(buf[0], 'A');
    m.close(cd);
    icv_module_unload(&m);
}

}  // namespace
