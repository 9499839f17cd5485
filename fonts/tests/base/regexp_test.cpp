// Regexp start and length against GNU grep -bo on basic expressions, errors, copies, and the
// token scanner built on it.
#include <gtest/gtest.h>

#include <string>

#include "base/regexp.h"
#include "base/scanner.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"

using tessmer::Regexp;
using tessmer::scanner;

namespace {

// Takes grep as the reference: each text goes through both, and the "offset:match" line grep
// prints supplies the expected start and length. For "a.c" on "zzabcazc" that line is "2:abc", so
// start must be 2 and length 3.
TEST(FontsRegexp, FirstMatchEqualsGrep) {
    struct Case {
        const char* pattern;
        const char* text;
    };
    const Case cases[] = {
        {"abc", "xxabcxxabc"},
        {"[0-9][0-9]*", "ab12cd345"},
        {"a.c", "zzabcazc"},
        {"^ab", "abab"},
        {"b$", "abab"},
        {"x*y", "aaxxxyb"},
        {"\\(ab\\)*c", "ababcab"},
        {"[[:upper:]][[:lower:]]*", "hello World again"},
        {"a\\{2,3\\}", "baaaaab"},
        {"\\(a\\)b\\1", "xabaab aba"},
        {"[^ ]* ", "one two"},
        {"\\.", "file.name"},
        {"/[A-Za-z]*", "1 /CIDInit /ProcSet"},
        {"nothing", "here"},
    };
    vqtest::TempDir dir("fonts-regexp");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        // The text is the only line of the file, so grep's offset, counted from the start of the
        // file, is also the offset in c.text.
        ASSERT_TRUE(vqtest::writeFile(dir / "text", std::string(c.text) + "\n"));
        int status = -1;
        // -m1 stops after the first matching line, not the first match, and -o prints each match
        // on its own row: "abc" in "xxabcxxabc" gives 2:abc and 7:abc. head keeps the first.
        std::string grep = vqtest::captureLine("grep -bo -m1 -- " + vqtest::quote(c.pattern) + " " +
                                                   vqtest::quote(dir / "text") + " | head -n1",
                                               &status);
        unsigned start = 0, len = 0;
        bool found = Regexp(c.pattern).find(c.text, start, len);
        // grep -o prints no empty matches, so a pattern such as "x*" that matches emptily would be
        // taken for "not found" here; keep such patterns out of the table.
        if (grep.empty()) {
            EXPECT_FALSE(found);
            continue;
        }
        ASSERT_TRUE(found);
        size_t colon = grep.find(':');
        EXPECT_EQ(start, std::stoul(grep.substr(0, colon)));
        // What follows the colon is the match, blanks included: "0:one " is 6 characters, less the
        // colon's index 1 and the colon itself, which leaves 4.
        EXPECT_EQ(len, grep.size() - colon - 1);
    }
}

TEST(FontsRegexp, EmptyExpressionsTextsAndCopies) {
    unsigned start = 9, len = 9;
    EXPECT_FALSE(Regexp().find("abc", start, len));
    EXPECT_FALSE(Regexp(nullptr).find("abc", start, len));
    EXPECT_FALSE(Regexp("a").find("", start, len));
    EXPECT_FALSE(Regexp("a").find(nullptr, start, len));

    Regexp original("b\\(c\\)*");
    Regexp copy(original);
    // The copy must keep its own expression when the original gets another: "b\(c\)*" still
    // matches "bcc" at 1, where "z" would find nothing.
    original.assign("z");
    EXPECT_TRUE(copy.find("abccd", start, len));
    EXPECT_EQ(start, 1u);
    EXPECT_EQ(len, 3u);
    // Self-assignment must not release the expression before taking it over; the search after it
    // shows that it still works.
    copy = copy;
    EXPECT_TRUE(copy.find("abccd", start, len));
    copy = Regexp();
    EXPECT_TRUE(copy.empty());
}

TEST(FontsRegexp, UnbalancedPatternRaisesCode1QuotingIt) {
    // The last pattern is balanced, but its bounds run backwards (2 to 1); it is reported with the
    // same code and text as the others.
    const char* bad[] = {"\\(ab", "a\\)", "[abc", "a\\{1", "a\\{2,1\\}"};
    for (const char* p : bad) {
        try {
            Regexp r(p);
            ADD_FAILURE() << "compiled " << p;
        } catch (const Regexp::regexperror& e) {
            EXPECT_EQ(e.code(), 1);
            EXPECT_EQ(std::string(e.message()),
                      std::string("invalid regular expression: '") + p + "'");
        }
    }
    Regexp keep("a");
    EXPECT_THROW(keep.assign("\\("), Regexp::regexperror);
    unsigned start = 0, len = 0;
    EXPECT_TRUE(keep.find("ba", start, len)) << "a failed assign keeps the expression";
    // Code 2 gives "no error", and the pattern passed along does not appear in the message.
    EXPECT_STREQ(Regexp::regexperror(2, "x").message(), "no error");
}

// addtoken numbers the patterns from 1 in the order they are added, and token returns the number
// of the one that matched, or 0 at the end of the text.
TEST(FontsScanner, TokensByPattern) {
    scanner s;
    EXPECT_EQ(s.addtoken(Regexp("[0-9][0-9]*")), 1u);
    EXPECT_EQ(s.addtoken(Regexp("[a-z][a-z]*")), 2u);
    s.assign("12ab");
    tessmer::string out;
    EXPECT_EQ(s.token(out), 1);
    EXPECT_STREQ(out.c_str(), "12");
    EXPECT_EQ(s.token(out), 2);
    EXPECT_STREQ(out.c_str(), "ab");
    EXPECT_EQ(s.token(out), 0);
    EXPECT_STREQ(out.c_str(), "ab") << "the end leaves out unchanged";
}

TEST(FontsScanner, IgnoreSetAndCaseFlags) {
    for (unsigned short flags : {0, 1}) {
        scanner s(flags);
        s.addtoken(Regexp("[a-z][a-z]*"));
        s.setignore(" \t");
        s.assign(" \tab cd");
        // The preset "x" shows that a failed match empties out, unlike the end of the text, which
        // leaves it alone.
        tessmer::string out("x");
        if (flags == 0) {
            EXPECT_EQ(s.token(out), -1) << "blanks are not skipped without flag 0x1";
            EXPECT_STREQ(out.c_str(), "");
            EXPECT_EQ(s.position(), 0u);
            continue;
        }
        EXPECT_EQ(s.token(out), 1);
        EXPECT_STREQ(out.c_str(), "ab");
        EXPECT_EQ(s.token(out), 1);
        EXPECT_STREQ(out.c_str(), "cd");
        EXPECT_EQ(s.token(out), 0);
    }
    scanner upper(scanner::kToUpper);
    upper.addtoken(Regexp("[A-Z]*"));
    // Matching sees the folded text: against "abc" as written, "[A-Z]*" would match emptily and
    // out would be "".
    upper.assign("abc");
    tessmer::string out;
    EXPECT_EQ(upper.token(out), 1);
    EXPECT_STREQ(out.c_str(), "ABC");
    scanner none;
    none.assign("abc");
    EXPECT_EQ(none.token(out), -1) << "no patterns";
}

TEST(FontsScanner, SearchSkipToAndSkipPast) {
    scanner s;
    s.addtoken(Regexp("end"));
    s.addtoken(Regexp("x*"));
    s.assign("begin middle end tail");
    EXPECT_EQ(s.search(1), 13);
    EXPECT_EQ(s.position(), 0u) << "search does not move";
    EXPECT_TRUE(s.skipto(1));
    EXPECT_EQ(s.position(), 13u);
    EXPECT_TRUE(s.skippast(1));
    EXPECT_EQ(s.position(), 16u);
    // The only "end" lies behind position 16, and a search looks forward from the current
    // position.
    EXPECT_EQ(s.search(1), -1);
    EXPECT_FALSE(s.skipto(1));
    // Two patterns were added, so 3 names none; neither does 0 below, as the numbers start at 1.
    // Both count as not found.
    EXPECT_FALSE(s.skipto(3));
    EXPECT_EQ(s.search(0), -1);
    tessmer::string out;
    // "end" does not match at " tail", but "x*" matches nothing there and wins. A loop that reads
    // tokens until 0 would never finish on such a pattern.
    EXPECT_EQ(s.token(out), 2) << "an empty match is a token that does not move";
    EXPECT_STREQ(out.c_str(), "");
    EXPECT_EQ(s.position(), 16u);
    s.reset();
    EXPECT_EQ(s.token(out), 0) << "after reset the scanner needs a text";
}

}  // namespace
