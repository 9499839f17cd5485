// Modes from external attributes. The archive-level comparison with the unzip command is in
// uzp_peer_test (modes.zip); this table pins the rules for hosts that fixture does not cover.
#include <gtest/gtest.h>

#include "unzip_internal.h"

namespace {

// Checks memberMode against a table, one row for each host rule. A row holds the host number, the
// external attributes, the directory flag and the umask, followed by the expected permissions and
// link flag. The single test walks the rows and prints what to name a failing one.
struct ModeCase {
    const char* what;
    unsigned host;
    unsigned attributes;
    bool directory;
    unsigned umask;
    unsigned mode;
    bool symlink;
};

// A Unix mode sits in the upper 16 bits, hence the shifts, and DOS flags in the low byte. With
// umask 022 a plain DOS file gets 0666 less 022, or 0644, and the read-only flag takes the write
// bit too, giving 0444.
const ModeCase kModes[] = {
    {"unix executable kept exactly", 3, 0100755u << 16, false, 022, 0755, false},
    {"unix mode ignores umask", 3, 0100777u << 16, false, 022, 0777, false},
    {"setuid and setgid dropped", 3, 0106755u << 16, false, 022, 0755, false},
    {"sticky directory", 3, 041777u << 16, true, 022, 0777, false},
    {"unix zero stays zero", 3, 0, false, 022, 0, false},
    {"unix symlink", 3, 0120777u << 16, false, 022, 0777, true},
    {"symlink bits from a DOS host are no link", 0, 0120777u << 16, false, 022, 0644, false},
    {"dos plain file", 0, 0x20, false, 022, 0644, false},
    {"dos read-only", 0, 0x21, false, 022, 0444, false},
    {"dos directory bit", 0, 0x10, true, 022, 0755, false},
    {"dos name ends in slash", 0, 0, true, 027, 0750, false},
    {"fat with agreeing unix bits", 0, (0100600u << 16) | 0x20, false, 022, 0600, false},
    {"ntfs ignores stored unix bits", 11, (0100700u << 16) | 0x20, false, 002, 0664, false},
    {"amiga rwe bits", 1, 0x5u << 17, false, 022, 0555, false},
};

TEST(MemberMode, FollowsTheHostRules) {
    for (const ModeCase& c : kModes) {
        vqunzip::MemberMode m = vqunzip::memberMode(static_cast<std::uint8_t>(c.host), c.attributes,
                                                    c.directory, c.umask);
        EXPECT_EQ(c.mode, static_cast<unsigned>(m.permissions)) << c.what;
        EXPECT_EQ(c.symlink, m.symlink) << c.what;
    }
}

}  // namespace
