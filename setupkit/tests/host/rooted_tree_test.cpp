// RootedTree on a tree with links, a pipe and a file where folders are wanted: what each copy and
// removal does, which name stopped it, and that nothing outside the root is read, written or
// removed (cmp and stat as the peers of the copies).
#include "setupkit/rooted_tree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"

namespace {

using vqtest::captureLine;
using vqtest::quote;
using vqtest::readFile;
using vqtest::writeFile;

// root/etc/p.conf (0640), root/etc/old, root/etc/sub/, root/file, root/etc/pipe (a FIFO), and
// links root/etc/plink to a file outside and root/etc/linkdir to a folder outside that holds a
// p.conf of its own.
class RootedTreeTest : public testing::Test {
  protected:
    void SetUp() override {
        for (const char* dir : {"/root", "/root/etc", "/root/etc/sub", "/outdir"})
            ASSERT_EQ(mkdir((s_.path() + dir).c_str(), 0755), 0);
        ASSERT_TRUE(writeFile(root_ + "/etc/p.conf", "settings\n", 0640));
        ASSERT_EQ(chmod((root_ + "/etc/p.conf").c_str(), 0640), 0);
        ASSERT_TRUE(writeFile(root_ + "/etc/old", "older settings, longer\n"));
        ASSERT_TRUE(writeFile(root_ + "/file", "a file\n"));
        ASSERT_EQ(mkfifo((root_ + "/etc/pipe").c_str(), 0644), 0);
        ASSERT_TRUE(writeFile(s_ / "outside", "outside\n", 0600));
        ASSERT_TRUE(writeFile(s_ / "outdir/p.conf", "outside\n"));
        ASSERT_EQ(symlink((s_ / "outside").c_str(), (root_ + "/etc/plink").c_str()), 0);
        ASSERT_EQ(symlink((s_ / "outdir").c_str(), (root_ + "/etc/linkdir").c_str()), 0);
    }
    // Names, types and modes below a folder, for "nothing else changed".
    std::string listing(const std::string& dir) {
        return vqtest::capture("cd " + quote(dir) +
                               " && find . -printf '%y %m %p\\n' | LC_ALL=C sort");
    }
    void expectOutsideUntouched() {
        EXPECT_EQ(readFile(s_ / "outside"), "outside\n");
        EXPECT_EQ(readFile(s_ / "outdir/p.conf"), "outside\n");
        EXPECT_EQ(listing(s_ / "outdir"), "d 755 .\nf 644 ./p.conf\n");
    }

    vqtest::TempDir s_{"vqrooted"};
    std::string root_ = s_ / "root";
};

struct CopyCase {
    const char* name;
    const char* from;
    const char* to;
    RootedTree::Outcome outcome;
    const char* where;  // the name that stopped it
};

TEST_F(RootedTreeTest, CopiesStopAtLinksAndAtWhatIsNoFile) {
    const CopyCase cases[] = {
        {"source a link to a file outside", "etc/plink", "etc/x", RootedTree::kLink, "etc/plink"},
        {"source a pipe (never opened)", "etc/pipe", "etc/x", RootedTree::kNotRegular, "etc/pipe"},
        {"source missing", "etc/missing", "etc/x", RootedTree::kMissing, ""},
        {"folder of the source a link", "etc/linkdir/p.conf", "etc/x", RootedTree::kLink,
         "etc/linkdir"},
        {"a file where a folder is wanted", "file/p.conf", "etc/x", RootedTree::kNotFolder, "file"},
        {"a name climbing out", "etc/../../outside", "etc/x", RootedTree::kOutside, "etc/.."},
        {"an empty name", "etc//p.conf", "etc/x", RootedTree::kOutside, "etc/"},
        {"target a link to a file outside", "etc/p.conf", "etc/plink", RootedTree::kLink,
         "etc/plink"},
        {"folder of the target a link", "etc/p.conf", "etc/linkdir/p.conf", RootedTree::kLink,
         "etc/linkdir"},
        {"target a folder", "etc/p.conf", "etc/sub", RootedTree::kNotRegular, "etc/sub"},
    };
    const RootedTree tree(root_);
    ASSERT_TRUE(tree.isOpen());
    const std::string before = listing(root_);
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string where;
        EXPECT_EQ(tree.copy(c.from, c.to, &where), c.outcome);
        if (*c.where != '\0') {
            EXPECT_EQ(where, c.where);
        }
    }
    // Nothing made, nothing left half-written, nothing outside read or changed.
    EXPECT_EQ(listing(root_), before);
    expectOutsideUntouched();
}

TEST_F(RootedTreeTest, ACopyIsTheSourcesBytesModeAndOwner) {
    // A root reached through a link is the caller's choice and is taken.
    const std::string linkedRoot = s_ / "linked root";
    ASSERT_EQ(symlink(root_.c_str(), linkedRoot.c_str()), 0);
    if (getuid() == 0) {
        ASSERT_EQ(chown((root_ + "/etc/p.conf").c_str(), 65534, 65534), 0);
    }
    const RootedTree tree(linkedRoot);
    for (const char* to : {"etc/p.conf.new", "etc/old"}) {
        SCOPED_TRACE(to);
        EXPECT_EQ(tree.copy("etc/p.conf", to), RootedTree::kDone);
        int status = -1;
        captureLine("cmp " + quote(root_ + "/etc/p.conf") + " " + quote(root_ + "/" + to), &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(captureLine("stat -c '%a %u:%g' " + quote(root_ + "/" + to)),
                  captureLine("stat -c '%a %u:%g' " + quote(root_ + "/etc/p.conf")));
    }
    // No temporary name stays beside the copies.
    EXPECT_EQ(vqtest::capture("ls -A " + quote(root_ + "/etc") + " | grep '^\\.'"), "");
}

TEST_F(RootedTreeTest, RemovalsTakeTheLinkNeverWhatItNames) {
    const RootedTree tree(root_);
    std::string where;
    EXPECT_EQ(tree.removeFile("etc/linkdir/p.conf", &where), RootedTree::kLink);
    EXPECT_EQ(where, "etc/linkdir");
    EXPECT_EQ(tree.removeFile("etc/../../outside", &where), RootedTree::kOutside);
    EXPECT_EQ(tree.removeFile("etc/sub"), RootedTree::kIsFolder);
    EXPECT_EQ(tree.removeFile("etc/missing"), RootedTree::kMissing);
    EXPECT_EQ(tree.removeFolder("etc/linkdir"), RootedTree::kFailed);
    EXPECT_EQ(errno, ENOTDIR);
    EXPECT_EQ(tree.removeFolder("etc"), RootedTree::kFailed);
    EXPECT_EQ(errno, ENOTEMPTY);
    // The links themselves, the pipe and an empty folder go.
    for (const char* name : {"etc/plink", "etc/linkdir", "etc/pipe"})
        EXPECT_EQ(tree.removeFile(name), RootedTree::kDone) << name;
    EXPECT_EQ(tree.removeFolder("etc/sub"), RootedTree::kDone);
    EXPECT_EQ(listing(root_ + "/etc"), "d 755 .\nf 640 ./p.conf\nf 644 ./old\n");
    expectOutsideUntouched();
}

}  // namespace
