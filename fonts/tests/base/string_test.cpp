// string: sharing, the raw-byte rule, ranges, editing, searches with the case switch, number
// formatting, tabs, stripping and padding.
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "base/regexp.h"
#include "base/string.h"

using tessmer::kNotFound;
using tessmer::string;

namespace {

// Restores case-sensitive searching however a test ends.
struct CaseBlind {
    // The switch is static and so holds for every string in the process. The destructor sets it to
    // true rather than to its former value, so an inner CaseBlind would end the effect of an outer
    // one.
    CaseBlind() { string::caseSensitive(false); }
    ~CaseBlind() { string::caseSensitive(true); }
};

TEST(FontsString, CopiesShareUntilOneIsEdited) {
    string a("text");
    string b(a);
    EXPECT_TRUE(b.shares(a));
    // The edit has to give b a representation of its own first, or the "!" would show up in a as
    // well.
    b.append('!');
    EXPECT_STREQ(a.c_str(), "text");
    EXPECT_STREQ(b.c_str(), "text!");
    EXPECT_FALSE(b.shares(a));

    string whole(a, 0);
    EXPECT_TRUE(whole.shares(a)) << "the whole range shares";
    string part(a, 1, 2);
    EXPECT_STREQ(part.c_str(), "ex");

    // A null pointer gives the common empty representation, the one a default-constructed string
    // uses, instead of failing.
    string null(static_cast<const char*>(nullptr));
    EXPECT_TRUE(null.shares(string()));
    EXPECT_EQ(null.length(), 0u);
}

// The constructor and assign that take a count first read that many bytes without stopping at a
// NUL. Storing each NUL as 0x02 keeps length() equal to what C functions see through c_str().
TEST(FontsString, RawBytesTurnNulInto0x02) {
    string s(3u, "a\0b");
    ASSERT_EQ(s.length(), 3u);
    EXPECT_EQ(s[0], 'a');
    EXPECT_EQ(s[1], '\x02');
    EXPECT_EQ(s[2], 'b');
    string t;
    t.assign(2u, reinterpret_cast<const unsigned char*>("\0\0"));
    EXPECT_STREQ(t.c_str(), "\x02\x02");
}

TEST(FontsString, NumberFormatting) {
    struct Case {
        long v;
        int radix;
        bool upper;
        const char* text;  // null: raises conversion
    };
    // A minus sign is accepted in radix 10 only. LONG_MIN is refused even there, since its
    // negation does not fit in a long, which makes LONG_MIN + 1 the lowest value that can be
    // formatted. The decimal limits in the table assume a 64-bit long.
    const Case cases[] = {
        {255, 16, true, "FF"},
        {255, 16, false, "ff"},
        {-5, 10, false, "-5"},
        {0, 2, false, "0"},
        {5, 2, false, "101"},
        {8, 8, false, "10"},
        {LONG_MAX, 10, false, "9223372036854775807"},
        {LONG_MIN + 1, 10, false, "-9223372036854775807"},
        {LONG_MIN, 10, false, nullptr},
        {-5, 16, false, nullptr},
        {-1, 2, false, nullptr},
        {10, 7, false, nullptr},
        {10, 0, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.v << " radix " << c.radix);
        if (c.text == nullptr) {
            EXPECT_THROW(string(c.v, c.radix, c.upper), string::conversion);
        } else {
            EXPECT_STREQ(string(c.v, c.radix, c.upper).c_str(), c.text);
        }
    }
    // The table already checks that radix 7 throws; this looks at the text the exception carries.
    try {
        string(1L, 7, false);
    } catch (const string::conversion& e) {
        EXPECT_STREQ(e.text, "Unsupported radix");
    }
}

// A range may start at the length, where it is empty, but not beyond it: for "abc", s(3, 5) is a
// view of length 0 and s(4, 1) throws. An index must be below the length, so s[3] throws too.
TEST(FontsString, RangesAtAndBeyondTheEnd) {
    string s("abc");
    EXPECT_EQ(s.find('a', 3), kNotFound);
    tessmer::SubString view = s(3, 5);
    EXPECT_EQ(view.start(), 3u);
    EXPECT_EQ(view.length(), 0u);
    EXPECT_THROW(s(4, 1), string::rangecheck);
    EXPECT_THROW(s[3], string::rangecheck);
    EXPECT_THROW(string("abc", 4), string::rangecheck);
    EXPECT_STREQ(string("abc", 3).c_str(), "");
    EXPECT_STREQ(string("abcdef", 2, 0xFFFFFFF0u).c_str(), "cdef") << "a count past the end is cut";
    try {
        s.remove(9);
    } catch (const string::rangecheck& e) {
        EXPECT_STREQ(e.text, "String range check error");
    }
    EXPECT_STREQ(s.c_str(), "abc") << "a failed edit keeps the value";
}

TEST(FontsString, Editing) {
    string empty;
    string source("abcdef");
    // The target is empty, but it may take over the source's representation only when all of the
    // source is appended; a range has to be copied.
    empty.append(source, 2, 3);
    EXPECT_STREQ(empty.c_str(), "cde") << "only the range";
    string e2;
    e2.append(source);
    EXPECT_TRUE(e2.shares(source)) << "all of it is shared";

    struct Case {
        const char* start;
        std::function<void(string&)> edit;
        const char* result;
    };
    // In replace(0, 3, s, 3) and append(s) the source is the string being edited, so its text must
    // be read before it is overwritten: "abcdef" has "abc" replaced by its own "def". The number
    // in append("xyz", 1) is a start position, not a count, and leaves "yz". Assigning to s(2, 2)
    // edits s itself, and the new text may differ in length from the range.
    const Case cases[] = {
        {"abc", [](string& s) { s.append("xyz", 1); }, "abcyz"},
        {"abc", [](string& s) { s.prepend(string(">>")); }, ">>abc"},
        {"abc", [](string& s) { s.insert(1, string("XY")); }, "aXYbc"},
        {"abc", [](string& s) { s.insert(3, string("!")); }, "abc!"},
        {"abcdef", [](string& s) { s.remove(1, 2); }, "adef"},
        {"abcdef", [](string& s) { s.remove(2); }, "ab"},
        {"abcdef", [](string& s) { s.replace(1, 2, string("XYZ")); }, "aXYZdef"},
        {"abcdef", [](string& s) { s.replace(1, 2, string("")); }, "adef"},
        {"abcdef", [](string& s) { s.replace(1, 0, string("--")); }, "a--bcdef"},
        {"abcdef", [](string& s) { s(2, 2) = string("#"); }, "ab#ef"},
        {"abcdef", [](string& s) { s.replace(0, 3, s, 3); }, "defdef"},
        {"abc", [](string& s) { s.append(s); }, "abcabc"},
        {"MiXed", [](string& s) { s.upcase(); }, "MIXED"},
        {"MiXed", [](string& s) { s.lowcase(); }, "mixed"},
        {"abc", [](string& s) { s = s + "def"; }, "abcdef"},
        {"abc", [](string& s) { s.assign("xabcx", 1, 3); }, "abc"},
        {"abc", [](string& s) { s.assign(static_cast<const char*>(nullptr)); }, ""},
    };
    for (const Case& c : cases) {
        string s(c.start);
        c.edit(s);
        EXPECT_STREQ(s.c_str(), c.result) << "from " << c.start;
    }
    string s("abc");
    EXPECT_THROW(s.insert(4, string("x")), string::rangecheck);
    string up("ABC");
    string other(up);
    // The text is already in upper case, so upcase must notice that nothing changes before it
    // makes a private copy.
    up.upcase();
    EXPECT_TRUE(up.shares(other)) << "an unchanged text keeps its representation";
    EXPECT_STREQ(tessmer::upcase(string("q")).c_str(), "Q");
}

TEST(FontsString, AssignKeepsOrSharesByTheRules) {
    string a("same");
    string b("same");
    // Equal texts built separately are not merged; sharing comes from copying or assigning.
    EXPECT_FALSE(a.shares(b));
    a.assign(b);
    EXPECT_TRUE(a.shares(b)) << "equal whole text: share the source";
    string c("xsamex");
    // The range is "same", which a already holds. Keeping the representation leaves a sharing with
    // b; a fresh copy of the range would end that.
    a.assign(c, 1, 4);
    EXPECT_TRUE(a.shares(b)) << "equal range: representation kept";
    a = a;
    EXPECT_STREQ(a.c_str(), "same");
}

// In "path/a.b" the slash is at 4, the second "a" at 5, the dot at 6, and the length is 8. For
// rfind the position is an upper bound: a match must end at or before it, so rfind("a", 5) passes
// over the "a" at 5 and gives 1, while rfind("", 3) gives 3. find_last_of takes its position as a
// lower bound instead.
TEST(FontsString, SearchesForwardAndBackward) {
    string p("path/a.b");
    EXPECT_EQ(p.rfind('/'), 4u);
    EXPECT_EQ(p.rfind('/', 4), kNotFound) << "the position itself is excluded";
    EXPECT_EQ(p.rfind("/"), 4u);
    EXPECT_EQ(p.rfind("/", 4), kNotFound);
    EXPECT_EQ(p.rfind("a"), 5u);
    EXPECT_EQ(p.rfind("a", 5), 1u);
    EXPECT_EQ(p.rfind(""), 8u);
    EXPECT_EQ(p.rfind("", 3), 3u);
    // The pattern is one character longer than the text, a case where length minus pattern length
    // would wrap in unsigned arithmetic.
    EXPECT_EQ(p.rfind("path/a.b!"), kNotFound);
    EXPECT_EQ(p.rfind(static_cast<const char*>(nullptr)), kNotFound);
    EXPECT_EQ(p.find("a"), 1u);
    EXPECT_EQ(p.find("a", 2), 5u);
    EXPECT_EQ(p.find("a", 8), kNotFound);
    EXPECT_EQ(p.find('.'), 6u);
    EXPECT_EQ(p.find_first_of("/."), 4u);
    EXPECT_EQ(p.find_first_not_of("pat"), 3u);
    EXPECT_EQ(p.find_last_of("/."), 6u);
    EXPECT_EQ(p.find_last_of("/.", 7), kNotFound) << "pos is the lower bound";
    EXPECT_EQ(p.find_last_not_of("b."), 5u);
    EXPECT_EQ(p.find_first_of(nullptr), kNotFound);
    EXPECT_TRUE(p.contains("h/a"));
    EXPECT_FALSE(p.contains(nullptr));
}

TEST(FontsString, CaseSwitchChangesSearchesButNotCompare) {
    string hello("Hello");
    EXPECT_EQ(hello.find("LL"), kNotFound);
    {
        // The block ends the object's life before the last check, which then sees the switch
        // restored.
        CaseBlind blind;
        EXPECT_FALSE(string::caseSensitive());
        EXPECT_EQ(hello.find("LL"), 2u);
        EXPECT_TRUE(hello.contains("hello"));
        EXPECT_EQ(hello.find('h'), 0u);
        EXPECT_EQ(hello.rfind('L'), 3u);
        EXPECT_EQ(hello.rfind("HE"), 0u);
        EXPECT_LT(string("A").compare(string("a")), 0) << "compare stays case-sensitive";
        EXPECT_EQ(tessmer::strcasestr("", ""), nullptr) << "an empty text finds nothing";
        const char* t = "abc";
        // An empty pattern matches at the start of a text that has characters, but not in an empty
        // one as above.
        EXPECT_EQ(tessmer::strcasestr(t, ""), t);
        EXPECT_EQ(tessmer::strcasestr(t, "BC"), t + 1);
        EXPECT_EQ(tessmer::strcasestr(t, "bcd"), nullptr);
    }
    EXPECT_TRUE(string::caseSensitive());
}

TEST(FontsString, CompareWholeAndRange) {
    string a("abc");
    EXPECT_EQ(a.compare(a), 0);
    EXPECT_EQ(a.compare(string("abd")), -1);
    EXPECT_EQ(a.compare(string("ab")), 1);
    EXPECT_EQ(a.compare(string("xabcx"), 1, 3), 0);
    // The range "ab" equals the start of "abc", so the longer own text compares greater. Only the
    // argument is cut to a range, not the string itself.
    EXPECT_EQ(a.compare(string("xabx"), 1, 2), 1) << "own text goes on";
    EXPECT_EQ(a.compare(string("abcd"), 0, 4), -1);
    // After the common "a", the end of the own text counts as 0 and \xff as -1, so the shorter
    // text is the greater one.
    EXPECT_EQ(string("a").compare(string("a\xff"), 0), 1) << "bytes compare as signed chars";
}

// The expected number is the standard CRC-32 of the bytes "abc", so any change to the polynomial,
// start value or final inversion shows up here.
TEST(FontsString, HashIsTheCrc32OfTheText) {
    EXPECT_EQ(string("abc").hash(), 0x352441C2u);
    EXPECT_EQ(string().crc32(), 0u);
}

TEST(FontsString, ExpandStripFit) {
    struct Expand {
        const char* in;
        string::TabType t;
        unsigned n;
        const char* out;
    };
    // With tabstops a tab fills up to the next multiple of n, and at a stop it goes on to the
    // following one: after 8 letters it adds 8 spaces. With fixed it adds n spaces at any column.
    // A width of 0 drops the tab. A backspace removes the character before it, or only itself at
    // the start. A line end counts as a column: in "a\nb\tc" the tab stands at column 3, so one
    // space reaches 4.
    const Expand expands[] = {
        {"ab\tc", string::tabstops, 8, "ab      c"},  // six spaces to column 8
        {"\tc", string::tabstops, 8, "        c"},
        {"abcdefgh\tc", string::tabstops, 8, "abcdefgh        c"},
        {"ab\tc", string::fixed, 3, "ab   c"},
        {"ab\tc", string::tabstops, 0, "abc"},
        {"ab\bc", string::tabstops, 8, "ac"},
        {"\bx", string::tabstops, 8, "x"},
        {"a\nb\tc", string::tabstops, 4, "a\nb c"},  // the column goes on across line ends
    };
    for (const Expand& e : expands)
        EXPECT_STREQ(string(e.in).expand(e.t, e.n).c_str(), e.out) << e.in;

    string s("  ab  ");
    EXPECT_STREQ(string(s.strip(string::leading)).c_str(), "ab  ");
    EXPECT_STREQ(string(s.strip(string::trailing)).c_str(), "  ab");
    EXPECT_STREQ(string(s.strip(string::both)).c_str(), "ab");
    // Every character is stripped, so the two ends meet; the result must be empty and not a
    // negative length.
    EXPECT_STREQ(string(string("xxx").strip(string::both, 'x')).c_str(), "");

    EXPECT_STREQ(string("ab").fit(4).c_str(), "ab  ");
    EXPECT_STREQ(string("abcdef").fit(3).c_str(), "abcdef") << "a longer text is not cut";
}

TEST(FontsString, PatternSearches) {
    tessmer::Regexp digits("[0-9][0-9]*");
    string s("ab12cd345");
    unsigned len = 0;
    EXPECT_EQ(s.find(digits, &len, 0), 2u);
    EXPECT_EQ(len, 2u);
    // The result counts from the start of the string, not from the position given: the search
    // begins at 4 and "345" is at 6.
    EXPECT_EQ(s.find(digits, &len, 4), 6u);
    EXPECT_EQ(len, 3u);
    EXPECT_EQ(s.find(digits, 9), kNotFound);
    // The search starts inside "12", so the match is only the "2" at 3; characters before the
    // position are not taken in.
    tessmer::SubString v = s(digits, 3);
    EXPECT_EQ(v.start(), 3u);
    EXPECT_EQ(v.length(), 1u);
    // Position 9 is the length. find answers kNotFound there, but the call operator with a pattern
    // throws, unlike s(3, 5) on "abc".
    EXPECT_THROW(s(digits, 9), string::rangecheck);
    // No match gives an empty view at 0, not an exception, so a caller has to test the length:
    // start 0 could also be a real match.
    tessmer::SubString none = s(tessmer::Regexp("z"), 0);
    EXPECT_EQ(none.start(), 0u);
    EXPECT_EQ(none.length(), 0u);
}

}  // namespace
