// Tests of version, build, revision and security comparison, and of the line-break unescape.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "setupkit/line_break_unescape.h"
#include "setupkit/setup_version.h"

namespace {

// Either text may be null, since the comparison functions define results for null arguments.
// Whether expected is the exact return value or only its sign depends on the test that reads the
// row.
struct Case {
    const char* a;
    const char* b;
    int expected;
};

// Null is replaced before any text is joined, because building or appending a std::string from a
// null pointer is undefined behaviour. The trace therefore works for the null rows too.
std::string label(const Case& c) {
    return std::string(c.a ? c.a : "(null)") + " vs " + (c.b ? c.b : "(null)");
}

TEST(SetupVersionCompare, Table) {
    const Case cases[] = {
        {nullptr, "4.0", 0},
        {"4.0", nullptr, 0},
        {nullptr, nullptr, 0},
        {"4.5", "4.12", 1},  // ".5" is 50
        {"4.12", "4.5", -1},
        {"4.1", "4.10", 0},
        {"4.1", "4.1b", 1},  // a suffix ranks older
        {"4.1b", "4.1", -1},
        {"4.1b", "4.1B", 0},
        {"4.1a", "4.1b", -1},
        {"4.0", "6.0", -1},  // different majors: text comparison, never -2
        {"6.0", "4.0", 1},
        {"10.0", "9.0", -1},
        {"4.", "4.0", 0},  // no digit is 0
        {"4.05", "4.5", -1},
        {"4.123", "4.12", -1},  // "3" is a suffix after the two minor digits
        {"4.5 SP1", "4.5 sp1", 0},
        {"v4.5", "V4.5", 0},
        {"4.5", "4.5", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(label(c));
        // The exact value is compared, so a larger difference must still come back as 1 or -1. A
        // single minor digit counts as tens: "4.5" gives 50 against 12 for "4.12", hence 1, while
        // "4.05" gives 5 against 50, hence -1. A null on either side gives 0, so 0 alone does not
        // prove that two versions were present.
        EXPECT_EQ(setupVersionCompare(c.a, c.b), c.expected);
    }
}

TEST(SetupBuildCompare, Table) {
    const Case cases[] = {
        {nullptr, nullptr, 1},
        {nullptr, "2001.1", -1},
        {"2001.1", nullptr, 1},
        {"01.100", "99.900", 1},  // 2001 against 1999
        {"99.900", "01.100", -1},
        {"2001.312.1101", "2001.312.1100", 1},
        {"2001.312.1100", "2001.312.1101", -1},
        {"2001.312.1101", "01.312.1101", 0},
        {"2001.45.1", "2001.312.1", 1},  // builds compare as text
        {"1999.312", "99.312", 0},
        {"100", "200", 1},  // two builds without '.': the first is the newer
        {"200", "100", 1},
        {"100", "90.001.0001", 1},  // undotted a is year 90, build 001.0002
        {"90.001.0003", "100", 1},  // undotted b is year 90, build 001.0001
        {"90.001.0001", "100", 0},
        {"x.5", "2000.5", 0},  // no number is year 0, that is 2000
        {"2001.ABC", "2001.abc", 0},
        {"89.1", "90.1", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(label(c));
        // Swapping the arguments does not always flip the sign: two nulls, or two undotted builds
        // in either order, give 1. The function therefore cannot serve as a sort predicate.
        // Two-digit years turn at 90, so "89.1" is 2089 and beats "90.1", which is 1990.
        EXPECT_EQ(setupBuildCompare(c.a, c.b), c.expected);
    }
}

TEST(SetupRevisionCompare, Table) {
    const Case cases[] = {
        {nullptr, "0", 0}, {nullptr, nullptr, 0}, {"1", nullptr, 1},
        {"a", "B", -1},    {"B", "a", 1},         {"rev2", "REV2", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(label(c));
        int r = setupRevisionCompare(c.a, c.b);
        // Only the sign is part of the contract here, so any magnitude is folded to -1, 0 or 1. A
        // return of 31 becomes 1 - 0 = 1, and -31 becomes 0 - 1 = -1.
        EXPECT_EQ((r > 0) - (r < 0), c.expected);
    }
}

TEST(SetupSecurityCompare, Table) {
    const Case cases[] = {
        {nullptr, nullptr, 0},      {nullptr, "{NONE}", 0},  {"domestic", "export", 1},
        {"export", "domestic", -1}, {"Export", "EXPORT", 0}, {"{none}", "domestic", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(label(c));
        int r = setupSecurityCompare(c.a, c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.expected);
    }
}

// One blank, a backslash and an n together become one newline. In "a  \\nb" only the second blank
// belongs to the sequence, so the first one stays in the result.
TEST(SetupRawText2String, Table) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"first \\nsecond", "first\nsecond"},
        {"first\\nsecond", "first\\nsecond"},  // no blank before: kept
        {"a \\n \\nb", "a\n\nb"},
        {"a  \\nb", "a \nb"},
        {"trailing \\n", "trailing\n"},
        {"path \\\\n", "path \\\\n"},
        {" \\", " \\"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The result is a separate heap buffer that the caller releases with free, not delete.
        char* out = setupRawText2String(c.text);
        ASSERT_NE(out, nullptr);
        EXPECT_STREQ(out, c.expected);
        free(out);
        // Both functions run over the same rows, so a change to the unescape rules in one of them
        // alone fails here.
        char* shared = vqUnescapeLineBreaks(c.text);
        EXPECT_STREQ(shared, c.expected);
        free(shared);
    }
    // Null stays outside the table because the loop asserts a non-null result for its rows,
    // including the empty text.
    EXPECT_EQ(setupRawText2String(nullptr), nullptr);
}

}  // namespace
