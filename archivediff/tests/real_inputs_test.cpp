// The list commands on inputs as this machine has them: package contents made from the package
// database, and the mount stream with the live mount table, checked against findmnt.
#include <gtest/gtest.h>

#include <set>

#include "murvane_run.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"

namespace archivediff_test {
namespace {

using vqtest::quote;

const std::string kPeers = std::string(VQ_SOURCE_DIR) + "/archivediff/tests/peers/";

std::multiset<std::string> bag(const std::string& text) {
    std::vector<std::string> v = lines(text);
    return std::multiset<std::string>(v.begin(), v.end());
}

// Output of the package-database peer; the test fails when it does not run.
std::string packageDatabase(const std::string& args) {
    int status = -1;
    std::string out =
        vqtest::capture(VQ_PYTHON " " + quote(kPeers + "dpkg_contents.py") + " " + args, &status);
    EXPECT_EQ(status, 0) << args;
    return out;
}

// Every configuration file may be excluded; excluding a packaged directory is refused.
TEST(ArchivediffPackageContents, IntegrityCheck) {
    vqtest::TempDir work("murvane-contents");
    std::string conffiles = packageDatabase("conffiles");
    ASSERT_FALSE(conffiles.empty()) << "no configuration files in the package database";
    ASSERT_TRUE(vqtest::writeFile(work / "contents", packageDatabase("contents")));
    std::string list;
    for (const std::string& name : lines(conffiles)) list += "- " + name + "\n";
    ASSERT_TRUE(vqtest::writeFile(work / "list", list));
    MurvaneResult r = runMurvane({"integrity_check", work / "list", work / "contents"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");

    ASSERT_TRUE(vqtest::writeFile(work / "list", list + "- /usr/share/doc\n"));
    r = runMurvane({"integrity_check", work / "list", work / "contents"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "ERROR: File /usr/share/doc registred in package database - can not be "
              "excluded.\n");
}

// With configuration files marked volatile, they are exactly the exclusions printed.
TEST(ArchivediffPackageContents, VolatileFilesBecomeExclusions) {
    std::string conffiles = packageDatabase("conffiles");
    ASSERT_FALSE(conffiles.empty());
    MurvaneResult r =
        runMurvane({"contents_to_filter"}, RunOptions{packageDatabase("contents v"), "", "", ""});
    EXPECT_EQ(r.status, 0);
    std::string expected;
    for (const std::string& name : lines(conffiles)) expected += "- " + name + "\n";
    EXPECT_EQ(bag(r.out), bag(expected));
}

// The stream the archive tools hand over: a file-system table, "mnttab", the mount table.
TEST(ArchivediffMounts, SameAsFindmntFilteredByType) {
    const std::string table = vqtest::dataFile("filesystem_table");
    for (const std::string root : {"/", "/sys", "/sys/fs", "/data"}) {
        SCOPED_TRACE(root);
        int status = -1;
        std::string expected = vqtest::capture(VQ_PYTHON " " + quote(kPeers + "mounts_peer.py") +
                                                   " " + quote(root) + " " + quote(table),
                                               &status);
        ASSERT_EQ(status, 0);
        vqtest::CommandResult r = vqtest::runCommand(
            "{ cat " + quote(table) + "; echo mnttab; cat /proc/self/mounts; } | " +
            quote(VQ_PROGRAM_MURVANE) + " mountpoints_to_filter " + quote(root));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(bag(r.out), bag(expected));
        // The three fixed lines always come last.
        const std::string fixed = ". /proc\n. /tmp\n. /var/run\n";
        ASSERT_GE(r.out.size(), fixed.size());
        EXPECT_EQ(r.out.substr(r.out.size() - fixed.size()), fixed);
    }
}

}  // namespace
}  // namespace archivediff_test
