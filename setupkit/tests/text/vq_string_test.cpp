// Tests of VqString: empty strings, clamping, sharing and concatenation.
#include "setupkit/vq_string.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct EmptyCase {
    const char* what;
    VqString value;
};

// There is one empty state, however it is reached: null data and length 0. Code that hands data()
// to a C string function has to allow for the null pointer.
TEST(VqString, EmptyFormsHandOutNullData) {
    const EmptyCase cases[] = {
        {"default", VqString()},
        {"empty literal", VqString("")},
        {"null", VqString(static_cast<const char*>(nullptr))},
        {"zero count", VqString("abc", 0)},
        {"negative count", VqString("abc", -3)},
        {"empty with count", VqString("", 5)},
        {"null with count", VqString(nullptr, 5)},
        {"four-argument empty", VqString(nullptr, 0, "", 3)},
    };
    for (const EmptyCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.value.data(), nullptr);
        EXPECT_EQ(c.value.length(), 0);
        // An empty string equals both null and "", so these operators cannot tell whether a value
        // was never set or was set to empty text.
        EXPECT_TRUE(c.value == static_cast<const char*>(nullptr));
        EXPECT_TRUE(c.value == "");
        EXPECT_TRUE(c.value != "a");
        EXPECT_FALSE(c.value != static_cast<const char*>(nullptr));
    }
}

// The count is an upper limit and the text's own end still applies: 3 of "abcdef" gives 3, but 10
// of "ab" gives 2.
TEST(VqString, CountConstructorClamps) {
    EXPECT_STREQ(VqString("abcdef", 3).data(), "abc");
    EXPECT_EQ(VqString("abcdef", 3).length(), 3);
    EXPECT_STREQ(VqString("ab", 10).data(), "ab");
    EXPECT_EQ(VqString("ab", 10).length(), 2);
}

TEST(VqString, CountConstructorNeverReadsPastN) {
    // A buffer without a NUL: ASan reports any read past its end.
    char* raw = new char[4];
    memcpy(raw, "wxyz", 4);
    // The count equals the buffer size, so the constructor has to stop on the count before it
    // looks for a terminator at raw[4].
    VqString s(raw, 4);
    EXPECT_STREQ(s.data(), "wxyz");
    // The second part ends exactly at the end of the buffer, which puts the same demand on the
    // second count: "wx" plus "yz" gives "wxyz".
    VqString t(raw, 2, raw + 2, 2);
    EXPECT_STREQ(t.data(), "wxyz");
    delete[] raw;
}

// Each count is limited by its own text before the parts are joined, so the length is 2 + 2 = 4,
// not 20. A null part with count 0 adds nothing on either side.
TEST(VqString, FourArgumentFormClampsEachPart) {
    VqString s("ab", 10, "cd", 10);
    EXPECT_STREQ(s.data(), "abcd");
    EXPECT_EQ(s.length(), 4);
    VqString t("abc", 2, nullptr, 0);
    EXPECT_STREQ(t.data(), "ab");
    VqString u(nullptr, 0, "xyz", 1);
    EXPECT_STREQ(u.data(), "x");
}

TEST(VqString, CopiesShareOneRepresentation) {
    VqString s("shared");
    VqString t;
    t = s;
    // EXPECT_EQ on two char pointers compares addresses, not characters, so this proves that the
    // copy shares the text.
    EXPECT_EQ(s.data(), t.data());
    VqString u(t);
    EXPECT_EQ(u.data(), s.data());
    // Clearing one holder drops only its own share. The text must live on for t and u.
    s.clear();
    EXPECT_EQ(s.data(), nullptr);
    EXPECT_STREQ(t.data(), "shared");
    EXPECT_STREQ(u.data(), "shared");
}

TEST(VqString, SelfAssignmentChangesNothing) {
    VqString s("self");
    const char* before = s.data();
    VqString& alias = s;
    s = alias;
    EXPECT_EQ(s.data(), before);
    // Here the string is assigned its own data pointer. The unchanged address shows that the text
    // was neither released nor copied.
    s = s.data();
    EXPECT_EQ(s.data(), before);
    EXPECT_STREQ(s.data(), "self");
}

TEST(VqString, AssignPointerIntoOwnText) {
    VqString s("path/to/file");
    // The source lies inside the text being replaced, so the new text must be copied before the
    // old one is released. Skipping 5 of 12 characters leaves 7.
    s = s.data() + 5;
    EXPECT_STREQ(s.data(), "to/file");
    EXPECT_EQ(s.length(), 7);
}

TEST(VqString, AssignEmptyOrNullGivesEmpty) {
    VqString s("x");
    s = "";
    EXPECT_EQ(s.data(), nullptr);
    s = "y";
    s = static_cast<const char*>(nullptr);
    EXPECT_EQ(s.data(), nullptr);
}

// Unlike operator= with "" or null, assign with an empty string leaves the old text in place, so
// it cannot be used to clear a string.
TEST(VqString, AssignFromEmptyKeepsOldText) {
    VqString s("kept");
    s.assign(VqString());
    EXPECT_STREQ(s.data(), "kept");
}

TEST(VqString, Comparisons) {
    VqString abc("abc");
    EXPECT_TRUE(abc == "abc");
    EXPECT_FALSE(abc == "ABC");  // byte comparison
    // A prefix is not equal in either direction: "ab" is shorter than the text and "abcd" is
    // longer.
    EXPECT_FALSE(abc == "ab");
    EXPECT_FALSE(abc == "abcd");
    EXPECT_FALSE(abc == static_cast<const char*>(nullptr));
    EXPECT_TRUE(abc != static_cast<const char*>(nullptr));
    EXPECT_TRUE(abc == VqString("abc"));
    EXPECT_TRUE(abc != VqString());
    EXPECT_TRUE(VqString() == VqString(""));
}

TEST(VqString, Concatenation) {
    VqString empty;
    VqString x("x");
    EXPECT_STREQ((empty + "x").data(), "x");
    EXPECT_STREQ(("x" + empty).data(), "x");
    EXPECT_STREQ((x + empty).data(), "x");
    // Joining two empty strings has to yield the null-data state again, not a pointer to an empty
    // text.
    EXPECT_EQ((empty + empty).data(), nullptr);
    EXPECT_EQ((empty + static_cast<const char*>(nullptr)).data(), nullptr);
    VqString path = VqString("/srv/root") + "/" + VqString("setup") + "/setup.inf";
    EXPECT_STREQ(path.data(), "/srv/root/setup/setup.inf");
    // The parts add up to 9 + 1 + 5 + 10 = 25.
    EXPECT_EQ(path.length(), 25);
}

TEST(VqString, InitOnClearedString) {
    VqString s;
    s.init("hello world", 5);
    EXPECT_STREQ(s.data(), "hello");
}

}  // namespace
