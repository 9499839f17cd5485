// Member names made safe: the table follows what the unzip command does with the same names.
#include <gtest/gtest.h>

#include "unzip_internal.h"

namespace {

// Runs sanitizeMemberName over a table of stored names, comparing the cleaned name and its three
// flags, then checks splitComponents on its own.
struct NameCase {
    const char* stored;
    const char* safe;
    bool directory, absolute, dotdot;
};

// A .. component is dropped, not resolved: ../../x/../y keeps x and gives x/y. Only whole
// components count, so ... and ..hidden stay as they are.
const NameCase kNames[] = {
    {"a/b/c.txt", "a/b/c.txt", false, false, false},
    {"dir/", "dir/", true, false, false},
    {"../evil", "evil", false, false, true},
    {"../../x/../y", "x/y", false, false, true},
    {"/abs/evil", "abs/evil", false, true, false},
    {"//twice//slashed", "twice/slashed", false, true, false},
    {"./c/./d", "c/d", false, false, false},
    {"a/../../b", "a/b", false, false, true},
    {"..", "", false, false, true},
    {"../", "", true, false, true},
    {"/", "", true, true, false},
    {"...", "...", false, false, false},
    {"..hidden/x..", "..hidden/x..", false, false, false},
};

TEST(MemberName, StripsWhatWouldLeaveTheDestination) {
    for (const NameCase& c : kNames) {
        vqunzip::SafeName s = vqunzip::sanitizeMemberName(c.stored);
        EXPECT_EQ(c.safe, s.name) << c.stored;
        EXPECT_EQ(c.directory, s.directory) << c.stored;
        EXPECT_EQ(c.absolute, s.strippedAbsolute) << c.stored;
        EXPECT_EQ(c.dotdot, s.strippedDotDot) << c.stored;
        // empty() has to agree with the name, because the extractor relies on it before taking the
        // last component.
        EXPECT_EQ(std::string(c.safe).empty(), s.empty()) << c.stored;
    }
}

TEST(MemberName, SplitsComponents) {
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), vqunzip::splitComponents("a/b/c"));
    // The trailing slash must not add an empty component.
    EXPECT_EQ((std::vector<std::string>{"dir"}), vqunzip::splitComponents("dir/"));
}

}  // namespace
