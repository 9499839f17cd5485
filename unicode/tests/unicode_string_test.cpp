// UnicodeString: construction and ownership, growth and aliasing, the bogus state, comparison,
// search, editing, trimming and padding, language case rules, hashing and output.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "unicode_test_support.h"
#include "vquni/unicode_locale.h"
#include "vquni/unicode_string.h"

namespace {

using vquni_test::ascii;
using vquni_test::u16;
using vquni_test::Units;
using vquni_test::unitsOf;

TEST(UnicodeStringBasics, ConstructionAndHash) {
    const UnicodeString empty;
    EXPECT_EQ(empty.length(), 0);
    // Both ways of making an empty string share the hash 1, not the 0 from which the running
    // formula starts.
    EXPECT_EQ(empty.hashCode(), UnicodeString::kEmptyHashCode);
    EXPECT_EQ(UnicodeString("").hashCode(), 1);
    // Short strings hash every unit: h = h * 37 + unit.
    EXPECT_EQ(UnicodeString("ab").hashCode(), 'a' * 37 + 'b');
    // From 128 units only every length/64-th unit counts.
    std::string longText(130, 'x');
    longText[1] = 'y';  // not sampled: the step is 2
    // 130 / 64 = 2, so units 0, 2, 4 and so on count. The string holds widened units of its own,
    // so later edits of longText do not reach it.
    UnicodeString sampled(longText.c_str());
    longText[1] = 'x';
    EXPECT_EQ(sampled.hashCode(), UnicodeString(longText.c_str()).hashCode());
    longText[2] = 'y';  // sampled
    EXPECT_NE(sampled.hashCode(), UnicodeString(longText.c_str()).hashCode());

    // Bytes widen through unsigned char; null texts give empty strings.
    EXPECT_EQ(unitsOf(UnicodeString("\xE9\xFF")), (Units{0xE9, 0xFF}));
    // The casts pick the overload, as a bare nullptr would fit the byte and the unit constructor
    // equally well.
    EXPECT_EQ(UnicodeString(static_cast<const char*>(nullptr)).length(), 0);
    EXPECT_EQ(UnicodeString(static_cast<const unsigned short*>(nullptr)).length(), 0);
    const unsigned short text[] = {'h', 'i', 0};
    EXPECT_EQ(UnicodeString(text).length(), 2);
    // A negative length counts as 0; a length below that of the text cuts it, with no terminator
    // needed at the cut.
    EXPECT_EQ(UnicodeString(text, -5).length(), 0);
    EXPECT_EQ(UnicodeString(text, 1).length(), 1);
}

TEST(UnicodeStringBasics, GrowthKeepsRoomBeyondTheLength) {
    UnicodeString s("abc");
    const int32_t capacity = s.capacity();
    // In whole numbers 3 * 3 / 2 is 4, so the capacity is 68.
    EXPECT_EQ(capacity, 3 * 3 / 2 + 64);
    s.resize(capacity);  // reaching the capacity reallocates
    // A length equal to the capacity is already too much: resizing to 68 moves the text into a
    // buffer of 68 * 3 / 2 + 64 = 166 units.
    EXPECT_EQ(s.capacity(), capacity * 3 / 2 + 64);
    s.resize(2);
    EXPECT_EQ(ascii(s), "ab");
    // A negative length empties the string and leaves it normal, unlike the oversized one below.
    s.resize(-4);
    EXPECT_EQ(s.length(), 0);
    EXPECT_FALSE(s.isBogus());
    // A length the growth formula cannot hold leaves the string bogus instead of overflowing.
    UnicodeString huge("x");
    huge.resize(INT32_MAX - 1);
    EXPECT_TRUE(huge.isBogus());
}

TEST(UnicodeStringBasics, AliasedBufferIsWrittenUntilItOverflows) {
    unsigned short buffer[4] = {'a', 'b', 0, 0};
    // The arguments are buffer, length and capacity: two of the four units are in use, and the
    // string works on the caller's array itself.
    UnicodeString s(buffer, 2, 4);
    EXPECT_TRUE(s.isAliased());
    s += UnicodeString("c");
    EXPECT_EQ(buffer[2], 'c');
    EXPECT_EQ(s.buffer(), buffer);
    s += UnicodeString("de");  // five units no longer fit
    EXPECT_FALSE(s.isAliased());
    EXPECT_NE(s.buffer(), buffer);
    EXPECT_EQ(ascii(s), "abcde");
    // The string now has storage of its own, so this edit must not show in the array it started
    // with.
    s.replace(0, 1, "Z");
    EXPECT_EQ(buffer[0], 'a');  // the caller's buffer keeps the text it had
    EXPECT_EQ(buffer[2], 'c');

    // A full aliased buffer grows by a unit for the terminator of getUniChars.
    unsigned short full[2] = {'x', 'y'};
    UnicodeString f(full, 2, 2);
    // Taken before the buffer moves, since the added terminator must change neither the length nor
    // the hash.
    const int32_t hash = f.hashCode();
    const unsigned short* p = f.getUniChars();
    EXPECT_NE(p, full);
    EXPECT_EQ(p[2], 0);
    EXPECT_EQ(f.length(), 2);
    EXPECT_EQ(f.hashCode(), hash);

    // Handing out an aliased buffer hands out a copy the caller may free.
    unsigned short mine[3] = {'q', 'r', 0};
    UnicodeString o(mine, 2, 3);
    // The array lives on the stack, so handing out its own address would make the delete[] below
    // undefined. The string itself is left empty and normal, with the empty hash 1.
    unsigned short* orphan = o.orphanStorage();
    ASSERT_NE(orphan, mine);
    EXPECT_EQ(orphan[0], 'q');
    delete[] orphan;
    EXPECT_EQ(o.length(), 0);
    EXPECT_EQ(o.hashCode(), 1);
}

TEST(UnicodeStringBasics, EditsThatReadTheirOwnUnits) {
    UnicodeString s("abc");
    s += s;
    EXPECT_EQ(ascii(s), "abcabc");
    // All six units replace the one at position 1: "a" + "abcabc" + "cabc". The source has to be
    // read as it was before the edit, although the tail of the same string moves.
    s.replace(1, 1, s, 0, 6);
    EXPECT_EQ(ascii(s), "aabcabccabc");
    UnicodeString t("hello");
    // The source points at "lo" inside the string's own buffer. Making room at the front shifts
    // those units, so they must be saved before anything moves.
    t.replace(0, 0, t.getUniChars() + 3, 2);
    EXPECT_EQ(ascii(t), "lohello");
    // Source and target are one string: the three units from position 2 of "lohello" become its
    // whole text.
    t.extract(2, 3, t);
    EXPECT_EQ(ascii(t), "hel");
    t.insert(1, t);
    EXPECT_EQ(ascii(t), "hhelel");
    // The pattern is the string being edited, so it must keep its value until the search is over.
    // The whole text is one hit.
    t.findAndReplace(t, UnicodeString("x"));
    EXPECT_EQ(ascii(t), "x");
}

TEST(UnicodeStringBasics, BogusState) {
    UnicodeString s("abc");
    s.setToBogus();
    EXPECT_TRUE(s.isBogus());
    EXPECT_EQ(s.getUniChars(), nullptr);
    // An empty pattern is not found in a bogus string, nor is a bogus pattern found in a normal
    // one.
    EXPECT_EQ(s.indexOf(UnicodeString("")), -1);
    EXPECT_EQ(UnicodeString("abc").indexOf(s), -1);
    EXPECT_EQ(s.lastIndexOf(UnicodeString("a")), -1);
    EXPECT_FALSE(s.startsWith(UnicodeString("")));
    EXPECT_FALSE(UnicodeString("abc").endsWith(s));
    // Resizing and appending do not revive the string: its length stays 0, and a copy made
    // afterwards is bogus as well.
    s.resize(10);
    s += UnicodeString("x");
    EXPECT_EQ(s.length(), 0);
    EXPECT_TRUE(UnicodeString(s).isBogus());
    // The value 7 marks units not written: extracting from a bogus string leaves the target array
    // alone.
    unsigned short dst[2] = {7, 7};
    s.extract(0, 2, dst);
    EXPECT_EQ(dst[0], 7);
    UnicodeString target("x");
    target = s;
    EXPECT_TRUE(target.isBogus());
    target = UnicodeString("back");  // assignment revives it
    EXPECT_FALSE(target.isBogus());
    EXPECT_EQ(ascii(target), "back");
}

TEST(UnicodeStringSearch, WindowsAndPartialMatches) {
    // indexOf searches length units from start on; lastIndexOf searches the window units that end
    // just before limit; -1 for length, limit or window means all there is. A hit must lie wholly
    // inside: "bc" in "abcabc" with limit 5 and window 3 sees just "cab", units 2 to 4, and gives
    // -1.
    struct Case {
        const char* text;
        const char* pattern;
        int32_t start, length;
        int32_t first;  // indexOf
        int32_t limit, window;
        int32_t last;  // lastIndexOf
    };
    // In "aaab" the search for "aab" matches two units at 0 and fails on the third, yet the hit
    // begins at 1, inside that partial match. An empty pattern is found at start going forward and
    // at limit going backward.
    const Case cases[] = {
        {"aaab", "aab", 0, -1, 1, -1, -1, 1},   {"abbb", "abb", 0, -1, 0, -1, -1, 0},
        {"abcabc", "bc", 2, -1, 4, 4, -1, 1},   {"abcabc", "bc", 0, 2, -1, 6, 2, 4},
        {"abcabc", "bc", 0, 3, 1, 5, 3, -1},    {"abcabc", "", 3, -1, 3, 4, -1, 4},
        {"abc", "abcd", 0, -1, -1, -1, -1, -1}, {"abcabc", "abc", -3, 99, 0, 99, 99, 3},
        {"abcabc", "c", 9, -1, -1, 3, 1, 2},
    };
    for (const Case& c : cases) {
        const UnicodeString text(c.text);
        const UnicodeString pattern(c.pattern);
        EXPECT_EQ(text.indexOf(pattern, c.start, c.length), c.first) << c.text << "/" << c.pattern;
        EXPECT_EQ(text.lastIndexOf(pattern, c.limit, c.window), c.last)
            << c.text << "/" << c.pattern;
    }
    const UnicodeString s("banana");
    EXPECT_EQ(s.indexOf(static_cast<unsigned short>('n')), 2);
    EXPECT_EQ(s.indexOf(static_cast<unsigned short>('n'), 3), 4);
    EXPECT_EQ(s.indexOf(static_cast<unsigned short>('n'), -2, 2), -1);
    EXPECT_EQ(s.lastIndexOf(static_cast<unsigned short>('a')), 5);
    // The limit is exclusive: the 'a' at 5 is left out and the one at 3 is found. With a window of
    // 1 the only unit seen is the 'n' at 4.
    EXPECT_EQ(s.lastIndexOf(static_cast<unsigned short>('a'), 5), 3);
    EXPECT_EQ(s.lastIndexOf(static_cast<unsigned short>('a'), 5, 1), -1);
    EXPECT_EQ(s.lastIndexOf(static_cast<unsigned short>('a'), -1), 5);
    EXPECT_TRUE(s.startsWith(UnicodeString("ban")));
    EXPECT_TRUE(s.endsWith(UnicodeString("ana")));
    // A pattern longer than the text must be refused before its start is worked out, which would
    // be negative.
    EXPECT_FALSE(s.endsWith(UnicodeString("xbanana")));
}

TEST(UnicodeStringCompare, OrderAndClamping) {
    const UnicodeString abc("abc");
    EXPECT_EQ(abc.compare(UnicodeString("abd")), -1);
    EXPECT_EQ(abc.compare(UnicodeString("ab")), 1);
    EXPECT_EQ(abc.compare(UnicodeString("abc")), 0);
    // As a signed 16-bit number 0xFF21 would be negative and sort before 'a'.
    EXPECT_EQ(u16({0xFF21}).compare(UnicodeString("a")), 1);  // unsigned units
    // Arguments are start and length for each side. The 9 is cut to the two units left, so "bc"
    // meets "bc".
    EXPECT_EQ(abc.compare(1, 2, UnicodeString("xbc"), 1, 9), 0);
    // A negative start becomes 0 while the length stays 1, so the first unit is still compared.
    EXPECT_EQ(abc.compare(-4, 1, UnicodeString("a"), 0, 1), 0);
    EXPECT_EQ(abc.compareBetween(1, 3, UnicodeString("bc"), 0, 2), 0);
    // Here the second number of each pair is a limit and not a length: 1 to 99 is cut to 1 to 3 on
    // both sides.
    EXPECT_EQ(abc.compareBetween(1, 99, UnicodeString("xbc"), 1, 99), 0);
    EXPECT_EQ(abc.compare("abc"), 0);
    EXPECT_EQ(UnicodeString("\xE9").compare("\xE9"), 0);
    EXPECT_EQ(abc.compare("abcd"), -1);
    const unsigned short units[] = {'a', 'b', 'c', 0};
    EXPECT_EQ(abc.compare(units), 0);
    // The count limits the units read to "ab", and the longer string is the greater.
    EXPECT_EQ(abc.compare(units, 2), 1);
    const UnicodeString upper("ABC");
    EXPECT_EQ(upper.compareIgnoreCase("abc"), 0);
    EXPECT_EQ(UnicodeString("AB").compareIgnoreCase("abc"), -1);
    EXPECT_EQ(upper.compareIgnoreCase("ab"), 1);
    EXPECT_EQ(upper.compareIgnoreCase(UnicodeString("abC")), 0);
    EXPECT_EQ(upper.compareIgnoreCase(units), 0);
    // Ignoring case reaches beyond ASCII: bytes E9 and C9 widen to the small and capital form of
    // one letter.
    EXPECT_EQ(UnicodeString("\xC9").compareIgnoreCase("\xE9"), 0);
    EXPECT_TRUE(abc == UnicodeString("abc"));
    EXPECT_TRUE(abc != UnicodeString("abd"));
}

TEST(UnicodeStringEdit, ReplaceInsertRemoveFindAndReplace) {
    UnicodeString s("hello world");
    s.replace(0, 5, UnicodeString("goodbye"));
    EXPECT_EQ(ascii(s), "goodbye world");
    // The length 4 is not shortened by the negative start: "good" goes and "bye world" stays.
    s.replace(-3, 4, "G");  // a negative start counts as 0
    EXPECT_EQ(ascii(s), "Gbye world");
    // Both pairs are start and limit: units 1 to 3, "bye", give way to units 2 to 4 of the source,
    // "ABC".
    s.replaceBetween(1, 4, UnicodeString("xxABCxx"), 2, 5);
    EXPECT_EQ(ascii(s), "GABC world");
    s.remove(4, 99);
    EXPECT_EQ(ascii(s), "GABC");
    s.removeBetween(1, 3);
    EXPECT_EQ(ascii(s), "GC");
    s.insert(1, UnicodeString("--"));
    // A position past the end counts as the end, so this appends.
    s.insert(99, UnicodeString("!"));
    EXPECT_EQ(ascii(s), "G--C!");
    s.remove();
    EXPECT_EQ(s.length(), 0);

    struct Case {
        const char* text;
        const char* oldText;
        const char* newText;
        int32_t start, length;
        const char* result;
    };
    // The search goes on behind the text just put in, so "a" to "aa" ends with six units and "aa"
    // to "a" leaves "aa", not "a". The window limits the hits: from 2 on, "x.y.z" loses its second
    // dot only, and in its first three units only the first dot changes. An empty old text changes
    // nothing.
    const Case cases[] = {
        {"a.b.c", ".", "::", 0, -1, "a::b::c"},
        {"aaaa", "aa", "a", 0, -1, "aa"},
        {"aaa", "a", "aa", 0, -1, "aaaaaa"},
        {"x.y.z", ".", "", 2, -1, "x.yz"},
        {"x.y.z", ".", "-", 0, 3, "x-y.z"},
        {"abc", "", "X", 0, -1, "abc"},
        {"ab.ab.ab", "ab", "abab", 3, 99, "ab.abab.abab"},
    };
    for (const Case& c : cases) {
        UnicodeString t(c.text);
        t.findAndReplace(UnicodeString(c.oldText), UnicodeString(c.newText), c.start, c.length);
        EXPECT_EQ(ascii(t), c.result) << c.text;
    }
}

namespace {

// Every text of at most `longest` units over the alphabet.
std::vector<Units> allTexts(const Units& alphabet, size_t longest) {
    // The list starts with the empty text, and each text short enough is extended by every unit,
    // so shorter ones come first. With three units and a longest of 6 this gives 1 + 3 + 9 + ... +
    // 729 = 1093 texts.
    std::vector<Units> texts{Units{}};
    // The loop goes by index and reads the size anew each round because the list grows underneath
    // it; a reference or iterator would not survive the push_back.
    for (size_t i = 0; i < texts.size(); ++i) {
        if (texts[i].size() == longest) continue;
        for (unsigned short unit : alphabet) {
            texts.push_back(texts[i]);
            texts.back().push_back(unit);
        }
    }
    return texts;
}

// The first place from `from` on where the needle lies, trying each place in turn.
int32_t firstPlace(const Units& text, const Units& needle, size_t from) {
    // The sum stands on the left because sizes are unsigned: subtracting a longer needle from the
    // text size would wrap to a huge number. An empty needle is found at from itself as long as
    // that is within the text.
    for (size_t at = from; at + needle.size() <= text.size(); ++at)
        if (std::equal(needle.begin(), needle.end(), text.begin() + static_cast<long>(at)))
            return static_cast<int32_t>(at);
    return -1;
}

// A surrogate unit beside ASCII ones: units must compare as unsigned numbers.
const Units kAlphabet = {'a', 'b', 0xD800};

}  // namespace

TEST(UnicodeStringSearch, AgreesWithTryingEveryPlace) {
    // 1093 texts against 121 needles gives 132253 pairs, empty ones and needles longer than the
    // text included.
    const std::vector<Units> texts = allTexts(kAlphabet, 6), needles = allTexts(kAlphabet, 4);
    for (const Units& text : texts) {
        const UnicodeString s = u16(text);
        for (const Units& needle : needles)
            ASSERT_EQ(s.indexOf(u16(needle)), firstPlace(text, needle, 0))
                << ascii(s) << " / " << ascii(u16(needle));
    }
    // Long periodic needles, found at the very end and missing by one unit.
    Units text(3000, 'a'), needle(700, 'a');
    text.push_back('b');
    needle.push_back('b');
    // The only 'b' in the text is at 3000 and the needle has its own at 700, so one place fits. A
    // second 'b' put in front of the needle rules that out too.
    EXPECT_EQ(u16(text).indexOf(u16(needle)), 3000 - 700);
    needle.insert(needle.begin(), 'b');
    EXPECT_EQ(u16(text).indexOf(u16(needle)), -1);
}

TEST(UnicodeStringEdit, FindAndReplaceIsAReplaceOfEachHitInTurn) {
    const std::vector<Units> texts = allTexts(kAlphabet, 5), olds = allTexts(kAlphabet, 2);
    // Deletion, a single unit, and a longer text with a lone surrogate, so that the text shrinks,
    // keeps its length or grows, depending on the old text.
    const Units news[] = {{}, {'x'}, {'x', 0xDC00, 'z'}};
    for (const Units& text : texts) {
        for (const Units& oldText : olds) {
            // firstPlace finds an empty needle at every position, so with an empty new text the
            // stepwise loop would never advance.
            if (oldText.empty()) continue;
            for (const Units& newText : news) {
                UnicodeString once = u16(text), stepwise = u16(text);
                once.findAndReplace(u16(oldText), u16(newText));
                for (int32_t at = 0; (at = firstPlace(unitsOf(stepwise), oldText, at)) >= 0;) {
                    stepwise.replace(at, static_cast<int32_t>(oldText.size()), u16(newText));
                    // Stepping over the new text keeps it from being searched again, the rule
                    // findAndReplace has to follow as well.
                    at += static_cast<int32_t>(newText.size());
                }
                ASSERT_EQ(unitsOf(once), unitsOf(stepwise)) << ascii(u16(text));
                // Capacities must agree too, so replacing in one call has to end with the same
                // buffer size as growing hit by hit.
                ASSERT_EQ(once.capacity(), stepwise.capacity()) << ascii(u16(text));
            }
        }
    }
    // An aliased buffer is written in place while the text fits, and left as it was once the
    // text needs a buffer of its own (an equal length too, when the buffer is full).
    unsigned short roomy[8] = {'a', 'b', 'a', 'b'};
    UnicodeString inPlace(roomy, 4, 8);
    // Two hits that each grow by one unit take the text from 4 to 6, still within the 8 units of
    // the array.
    inPlace.findAndReplace(UnicodeString("a"), UnicodeString("xy"));
    EXPECT_EQ(ascii(inPlace), "xybxyb");
    EXPECT_EQ(inPlace.buffer(), roomy);
    unsigned short full[4] = {'a', 'b', 'a', 'b'};
    UnicodeString moved(full, 4, 4);
    moved.findAndReplace(UnicodeString("a"), UnicodeString("c"));
    EXPECT_EQ(ascii(moved), "cbcb");
    EXPECT_NE(moved.buffer(), full);
    EXPECT_EQ(full[0], 'a');
}

TEST(UnicodeStringEdit, TrimPadTruncateReverse) {
    UnicodeString spaces("   \t ");
    spaces.trim();
    EXPECT_EQ(spaces.length(), 0);
    // The ideographic space U+3000 and the no-break space U+00A0 count as white space at the ends;
    // the space between the letters stays.
    UnicodeString ideographic = u16({0x3000, 'a', ' ', 'b', 0x3000, 0x00A0});
    UnicodeString trimmed;
    // With a target the result goes there and the source keeps its six units.
    ideographic.trim(trimmed);
    EXPECT_EQ(unitsOf(trimmed), (Units{'a', ' ', 'b'}));
    EXPECT_EQ(ideographic.length(), 6);
    ideographic.trim();
    EXPECT_EQ(unitsOf(ideographic), (Units{'a', ' ', 'b'}));
    UnicodeString keep("abc");
    // Target and source are the same string, which must not be emptied before it is read.
    keep.trim(keep);
    EXPECT_EQ(ascii(keep), "abc");

    UnicodeString n("42");
    // The number is the length wanted, not the count of units to add, and the result tells whether
    // the text changed. Asking for 2 when there are 5 neither pads nor cuts.
    EXPECT_TRUE(n.padLeading(5, '0'));
    EXPECT_EQ(ascii(n), "00042");
    EXPECT_FALSE(n.padLeading(2, '0'));
    EXPECT_EQ(ascii(n), "00042");
    EXPECT_TRUE(n.padTrailing(7, '.'));
    EXPECT_EQ(ascii(n), "00042..");
    EXPECT_FALSE(n.padTrailing(7, '.'));
    // True only when something was cut off; a second call with the same length finds nothing to
    // do.
    EXPECT_TRUE(n.truncate(3));
    EXPECT_EQ(ascii(n), "000");
    EXPECT_FALSE(n.truncate(3));

    UnicodeString r("abcdef");
    r.reverse();
    EXPECT_EQ(ascii(r), "fedcba");
    // The limit is exclusive: units 1 to 3, "edc", turn round and the "ba" behind them stays.
    r.reverse(1, 4);
    EXPECT_EQ(ascii(r), "fcdeba");
    r.reverse(-2, 99);
    EXPECT_EQ(ascii(r), "abedcf");
    UnicodeString none;
    none.reverse();
    EXPECT_EQ(none.length(), 0);
}

// Every "Between" form clamps start and limit into 0..length before it subtracts them, so far
// ends on either side act as the nearest ends in range (and nothing overflows).
TEST(UnicodeStringEdit, BetweenFormsClampBothEnds) {
    // One pair of start and limit is put through all the forms, so they must agree on which units
    // it selects.
    struct Case {
        int32_t start, limit;
        const char* between;   // extractBetween of "abcde"
        const char* removed;   // removeBetween
        const char* reversed;  // reverse
        const char* replaced;  // replaceBetween with "XYZ" from the same start and limit
    };
    // For {1, 3} the units are "bc": taking them out leaves "ade", and replacing them uses the
    // same range of "XYZ", "YZ", giving "aYZde". For {2, INT32_MAX} that range of "XYZ" is just
    // "Z". In {1, INT32_MIN} limit minus start does not fit 32 bits, so subtracting before
    // clamping would overflow. A start behind its limit selects nothing.
    const Case cases[] = {
        {1, 3, "bc", "ade", "acbde", "aYZde"},
        {3, 1, "", "abcde", "abcde", "abcde"},
        {1, INT32_MIN, "", "abcde", "abcde", "abcde"},
        {INT32_MIN, 2, "ab", "cde", "bacde", "XYcde"},
        {INT32_MIN, INT32_MAX, "abcde", "", "edcba", "XYZ"},
        {-10, 2147483646, "abcde", "", "edcba", "XYZ"},
        {-10, 100, "abcde", "", "edcba", "XYZ"},
        {2, INT32_MAX, "cde", "ab", "abedc", "abZ"},
        {INT32_MAX, INT32_MIN, "", "abcde", "abcde", "abcde"},
        {INT32_MAX, 2, "", "abcde", "abcde", "abcde"},
        {5, 5, "", "abcde", "abcde", "abcde"},
    };
    const UnicodeString abcde("abcde");
    for (const Case& c : cases) {
        const std::string where = std::to_string(c.start) + ".." + std::to_string(c.limit);
        UnicodeString target("old");
        EXPECT_EQ(ascii(abcde.extractBetween(c.start, c.limit, target)), c.between) << where;
        // The extracted text is compared with the same range on either side, so both argument
        // pairs of compareBetween get the extreme values.
        EXPECT_EQ(abcde.compareBetween(c.start, c.limit, UnicodeString(c.between), 0, INT32_MAX), 0)
            << where;
        EXPECT_EQ(
            UnicodeString(c.between).compareBetween(INT32_MIN, INT32_MAX, abcde, c.start, c.limit),
            0)
            << where;
        // Each form edits its string in place and so needs a fresh copy.
        UnicodeString removed(abcde), reversed(abcde), replaced(abcde);
        EXPECT_EQ(ascii(removed.removeBetween(c.start, c.limit)), c.removed) << where;
        EXPECT_EQ(ascii(reversed.reverse(c.start, c.limit)), c.reversed) << where;
        EXPECT_EQ(ascii(replaced.replaceBetween(c.start, c.limit, UnicodeString("XYZ"), c.start,
                                                c.limit)),
                  c.replaced)
            << where;
    }
}

TEST(UnicodeStringEdit, ExtractClampsToTheString) {
    const UnicodeString s("abcdef");
    UnicodeString target("old");
    s.extract(2, 3, target);
    EXPECT_EQ(ascii(target), "cde");
    s.extractBetween(4, 99, target);
    EXPECT_EQ(ascii(target), "ef");
    // The value 9 marks units not written; the third one staying 9 also shows that no terminator
    // is added.
    unsigned short units[4] = {9, 9, 9, 9};
    s.extract(4, 4, units);  // only the two units that exist are copied
    EXPECT_EQ(units[0], 'e');
    EXPECT_EQ(units[1], 'f');
    EXPECT_EQ(units[2], 9);
    char bytes[3] = {9, 9, 9};
    // Copying into bytes keeps the low 8 bits of each unit, so 0x0141 arrives as 0x41.
    u16({0x0141, 0x00E9}).extract(0, 2, bytes);
    EXPECT_EQ(bytes[0], 0x41);
    // Plain char may be signed, and then the byte would compare as a negative number without the
    // cast.
    EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xE9);
}

TEST(UnicodeStringCase, LanguageRules) {
    struct Case {
        const char* language;
        bool upper;
        Units in, out;
    };
    // The sharp s becomes "SS" for "de" and stays for "en", so upper-casing can lengthen a string.
    // For "el" the first capital sigma has a letter behind it and becomes 0x03C3; the one before
    // the space and the one at the end become 0x03C2. For "tr" i pairs with 0x0130 and 0x0131 with
    // I, while "en" maps both small forms to I.
    const Case cases[] = {
        // German: a six-unit word whose fifth unit is sharp s upper-cases to seven units.
        {"de",
         true,
         {'g', 'r', 'o', 0x00DF, 'e', 0x00DF},
         {'G', 'R', 'O', 'S', 'S', 'E', 'S', 'S'}},
        {"de", true, {'s', 't', 'r', 'a', 0x00DF, 'e'}, {'S', 'T', 'R', 'A', 'S', 'S', 'E'}},
        {"en", true, {'s', 't', 'r', 'a', 0x00DF, 'e'}, {'S', 'T', 'R', 'A', 0x00DF, 'E'}},
        // Greek: final sigma unless a letter follows.
        {"el", false, {0x03A3, 0x0391, 0x03A3, ' ', 0x03A3}, {0x03C3, 0x03B1, 0x03C2, ' ', 0x03C2}},
        {"en", false, {0x03A3, 0x0391, 0x03A3}, {0x03C3, 0x03B1, 0x03C3}},
        // Turkish dotted and dotless i.
        {"tr", true, {'i', 0x0131, 'a'}, {0x0130, 'I', 'A'}},
        {"tr", false, {'I', 0x0130, 'A'}, {0x0131, 'i', 'a'}},
        {"en", true, {'i', 0x0131}, {'I', 'I'}},
        {"en", false, {'I', 0x0130, 0x01C5}, {'i', 'i', 0x01C6}},
    };
    for (const Case& c : cases) {
        UnicodeString s = u16(c.in);
        const Locale locale(c.language);
        if (c.upper)
            s.toUpper(locale);
        else
            s.toLower(locale);
        EXPECT_EQ(unitsOf(s), c.out) << c.language << (c.upper ? " upper" : " lower");
    }
    UnicodeString hashed("abc");
    // Asked for before the change, so that a hash remembered from "abc" would show up as wrong
    // afterwards.
    const int32_t before = hashed.hashCode();
    hashed.toUpper(Locale("en"));
    EXPECT_NE(hashed.hashCode(), before);
    EXPECT_EQ(hashed.hashCode(), UnicodeString("ABC").hashCode());
}

TEST(UnicodeStringAccess, TerminatorDisplayCellsAndOutput) {
    UnicodeString s("abc");
    const unsigned short* p = s;
    // The converted pointer is terminated one unit past the length. A default-built string gives a
    // terminator too, where a bogus one gives null.
    EXPECT_EQ(p[3], 0);
    EXPECT_EQ(UnicodeString().getUniChars()[0], 0);

    // The letter takes one cell, the ideograph two, the combining accent and the control unit
    // none. 0x2010 takes two with the flag set and one without, hence 5 and 4.
    const UnicodeString wide = u16({'a', 0x4E00, 0x2010, 0x0301, 0x0007});
    EXPECT_EQ(wide.numDisplayCells(0, 99, true), 1 + 2 + 2);
    EXPECT_EQ(wide.numDisplayCells(0, 99, false), 1 + 2 + 1);
    EXPECT_EQ(wide.numDisplayCells(1, 1, false), 2);
    // The negative start becomes 0 and the length stays 2: 1 + 2 cells for the letter and the
    // ideograph.
    EXPECT_EQ(wide.numDisplayCells(-3, 2, false), 3);

    std::ostringstream out;
    // ASCII letters and the line end are written as they are; 0x00E9 and the tab come out as
    // [$hex]. The number behind them shows whether the stream's base was put back.
    out << u16({'c', 'a', 'f', 0x00E9, '\n', 0x0009}) << 255;
    EXPECT_EQ(out.str(), "caf[$e9]\n[$9]255");  // the decimal base comes back
    std::ostringstream hexOut;
    // The stream's own uppercase flag shapes the digits of the escape, and the hex base set by the
    // caller is still in force for 255.
    hexOut << std::hex << std::uppercase << u16({0xABCD}) << 255;
    EXPECT_EQ(hexOut.str(), "[$ABCD]FF");

    // Each unit keeps its low byte, and the caller frees the array with delete[].
    char* truncated = u16({0x0141, 'b'}).toCStringTruncate();
    EXPECT_STREQ(truncated, "Ab");
    delete[] truncated;

    unsigned short overlap[6] = {1, 2, 3, 4, 5, 6};
    // The order is source, target, count, and the ranges overlap. Copying upwards from the first
    // unit would overwrite 3 and 4 before they are read and give 1 2 1 2 1 2. The second call
    // overlaps the other way, so both directions are covered.
    UnicodeString::copy(overlap, overlap + 2, 4);
    EXPECT_EQ((Units(overlap, overlap + 6)), (Units{1, 2, 1, 2, 3, 4}));
    UnicodeString::copy(overlap + 2, overlap, 4);
    EXPECT_EQ((Units(overlap, overlap + 4)), (Units{1, 2, 3, 4}));
    EXPECT_EQ(UnicodeString::lengthOf(static_cast<const char*>(nullptr)), 0);
    EXPECT_EQ(UnicodeString::lengthOf(static_cast<const unsigned short*>(nullptr)), 0);
}

}  // namespace
