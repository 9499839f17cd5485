// State lists: every field of every line against an encoder of its own over Python's os.lstat,
// with and without an old root; the shape that filter entries give the walk; the check of a
// saved state after the tree changed; an unreadable directory met by an unprivileged run.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <set>

#include "murvane_run.h"
#include "sample_tree.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"

namespace archivediff_test {
namespace {

using vqtest::quote;

const std::string kPeer = std::string(VQ_SOURCE_DIR) + "/archivediff/tests/peers/lstat_peer.py";

// The peer's verdict on a state list: its tagged names ("- /x", "N /y", "O /z") and status.
vqtest::CommandResult peerCheck(const std::string& state, const std::string& root,
                                const std::string& oldRoot = "") {
    vqtest::TempDir dir("murvane-peer");
    vqtest::writeFile(dir / "state", state);
    std::string command = VQ_PYTHON " " + quote(kPeer) + " state " + quote(root);
    if (!oldRoot.empty()) command += " " + quote(oldRoot);
    return vqtest::runCommand(command + " < " + quote(dir / "state"));
}

// The state part of a list: the lines after "checklist".
std::vector<std::string> stateLines(const std::string& state) {
    std::vector<std::string> all = lines(state);
    auto at = std::find(all.begin(), all.end(), "checklist");
    return at == all.end() ? std::vector<std::string>()
                           : std::vector<std::string>(at + 1, all.end());
}

std::multiset<std::string> sorted(const std::vector<std::string>& v) {
    return std::multiset<std::string>(v.begin(), v.end());
}

class ArchivediffStateList : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(vqtest::exitCode("mkdir " + quote(tree_) + " && " + sampleTreeScript(tree_)), 0);
        ASSERT_TRUE(vqtest::writeFile(work_ / "all", "# whole tree\n+ /\n"));
    }

    MurvaneResult save(const std::string& list, const std::string& oldRoot = "") {
        std::vector<std::string> args = {"dir_state_save", list, tree_};
        if (!oldRoot.empty()) args.push_back(oldRoot);
        return runMurvane(args);
    }

    vqtest::TempDir work_{"murvane-state"};
    std::string tree_ = work_ / "tree";
};

TEST_F(ArchivediffStateList, EveryFieldMatchesLstat) {
    MurvaneResult r = save(work_ / "all");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.substr(0, 27), "# whole tree\n+ /\nchecklist\n");
    vqtest::CommandResult peer = peerCheck(r.out, tree_);
    EXPECT_EQ(peer.status, 0) << r.out;

    // One line per name of the tree, and one for the walk root itself.
    std::vector<std::string> expected = {"- /"};
    for (const std::string& name : findNames(tree_)) expected.push_back("- " + name);
    EXPECT_EQ(sorted(lines(peer.out)), sorted(expected));
    // "+ /" walks the tree once.
    std::vector<std::string> state = stateLines(r.out);
    EXPECT_EQ(std::count(state.begin(), state.end(), "\\d/"), 1);
}

TEST_F(ArchivediffStateList, OldRootGivesChangedAndOldOnlyLines) {
    std::string old = work_ / "old";
    ASSERT_EQ(
        vqtest::exitCode("cp -a " + quote(tree_) + " " + quote(old) + " && cd " + quote(tree_) +
                         " && chmod 600 etc/conf && printf more >> bin/tool"
                         " && rm var/spool/lp/job && printf n > new && ln -sfn past bin/link"
                         " && rm -r empty"),
        0);
    MurvaneResult r = save(work_ / "all", old);
    ASSERT_EQ(r.status, 0) << r.err;
    vqtest::CommandResult peer = peerCheck(r.out, tree_, old);
    EXPECT_EQ(peer.status, 0) << r.out;

    std::set<std::string> changed;
    std::set<std::string> oldOnly;
    for (const std::string& line : lines(peer.out)) {
        if (line[0] == 'N') changed.insert(line.substr(2));
        if (line[0] == 'O') oldOnly.insert(line.substr(2));
    }
    EXPECT_EQ(changed, (std::set<std::string>{"/etc/conf", "/bin/tool", "/new", "/bin/link"}));
    EXPECT_EQ(oldOnly, (std::set<std::string>{"/var/spool/lp/job", "/empty"}));
}

// "-" drops a subtree, "." keeps a directory's name but neither its line nor its contents, a "+"
// below an excluded directory is walked as a root of its own, and a "+" file inside a walked
// directory is written twice, the second time closed by a backslash line.
TEST_F(ArchivediffStateList, FilterEntriesShapeTheWalk) {
    ASSERT_TRUE(vqtest::writeFile(work_ / "list",
                                  "- /var\n. /etc\n+ /var/spool/lp\n+ /bin/tool\n+ /absent\n"));
    MurvaneResult r = save(work_ / "list");
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "WARNING:Cannot check name " + tree_ + "/absent.\n");
    EXPECT_EQ(peerCheck(r.out, tree_).status, 0) << r.out;

    std::vector<std::string> state = stateLines(r.out);
    std::vector<std::string> names;
    for (const std::string& line : state) names.push_back(line.substr(0, line.find('\t')));
    auto count = [&](const std::string& name) {
        return std::count(names.begin(), names.end(), name);
    };
    EXPECT_EQ(count("/var"), 0);
    EXPECT_EQ(count("/var/fifo"), 0);
    EXPECT_EQ(count("/etc"), 0);
    EXPECT_EQ(count("/etc/conf"), 0);
    EXPECT_EQ(count("\\d/etc"), 0);
    EXPECT_EQ(count("/var/spool/lp"), 1);
    EXPECT_EQ(count("/var/spool/lp/job"), 1);
    EXPECT_EQ(count("\\d/var/spool/lp"), 1);
    EXPECT_EQ(count("/bin/tool"), 2);
    auto last = std::find(names.rbegin(), names.rend(), "/bin/tool");
    ASSERT_NE(last, names.rbegin());
    EXPECT_EQ(*(last - 1), "\\");
    // Walk roots come after the walk of "/", shortest first.
    auto position = [&](const std::string& name) {
        return std::find(names.begin(), names.end(), name) - names.begin();
    };
    EXPECT_LT(position("\\d/"), position("\\d/var/spool/lp"));
}

// Save, change the tree with the ordinary tools, check: one line per changed name.
TEST_F(ArchivediffStateList, CheckReportsEachChangeOnce) {
    MurvaneResult saved = save(work_ / "all");
    ASSERT_EQ(saved.status, 0);
    ASSERT_EQ(vqtest::exitCode(
                  "cd " + quote(tree_) +
                  " && chmod 700 bin/tool && chown nobody past && chgrp nogroup future"
                  " && touch -d '2002-01-01' 'name with blanks'"
                  " && truncate -s 1 etc/conf && touch -d '2001-02-03 04:05:06' etc/conf"
                  " && ln -sfn elsewhere bin/link && rm var/spool/lp/job && printf n > var/new"
                  " && chmod 600 dev/blk && touch -d '2003-01-01' dev/chr"),
              0);
    vqtest::writeFile(work_ / "state", saved.out);
    MurvaneResult r = runMurvane({"dir_state_check", work_ / "state", tree_});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(sorted(lines(r.out)),
              sorted({"mode /bin/tool", "user /past", "group /future", "mtime /name with blanks",
                      "size /etc/conf", "link /bin/link", "deleted /var/spool/lp/job",
                      "new /var/new", "mode /dev/blk", "mtime /dev/chr"}));

    // A mode field beginning with "s" skips its line; a size field beginning with "s" skips only
    // the size. Standard input carries the list this time.
    std::string edited;
    for (const std::string& line : lines(saved.out)) {
        std::string l = line;
        if (l.rfind("/bin/tool\t", 0) == 0) l[l.find('\t') + 1] = 's';
        if (l.rfind("/etc/conf\t", 0) == 0) l[l.rfind('\t') + 1] = 's';
        edited += l + "\n";
    }
    r = runMurvane({"dir_state_check", tree_}, RunOptions{edited, "", "", ""});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(
        sorted(lines(r.out)),
        sorted({"user /past", "group /future", "mtime /name with blanks", "link /bin/link",
                "deleted /var/spool/lp/job", "new /var/new", "mode /dev/blk", "mtime /dev/chr"}));
}

// A "." directory is never new, nor is anything below a "." or "-" entry (their directories are
// not walked); "N" and "O" lines go to the ordinary check and report "mode" or "deleted".
TEST_F(ArchivediffStateList, CheckOfFilteredAndOldRootLists) {
    std::string old = work_ / "old";
    ASSERT_EQ(
        vqtest::exitCode("cp -a " + quote(tree_) + " " + quote(old) + " && rm " +
                         quote(tree_ + "/past") + " && chmod 600 " + quote(tree_ + "/bin/tool")),
        0);
    MurvaneResult saved = save(work_ / "all", old);
    ASSERT_EQ(saved.status, 0);
    MurvaneResult r = runMurvane({"dir_state_check", tree_}, RunOptions{saved.out, "", "", ""});
    EXPECT_EQ(sorted(lines(r.out)), sorted({"mode /bin/tool", "deleted /past"}));

    ASSERT_TRUE(vqtest::writeFile(work_ / "list", "+ /\n. /empty\n- /var\n"));
    saved = save(work_ / "list");
    ASSERT_EQ(
        vqtest::exitCode("cd " + quote(tree_) + " && touch empty/inside var/inside && mkdir var2"),
        0);
    r = runMurvane({"dir_state_check", tree_}, RunOptions{saved.out, "", "", ""});
    EXPECT_EQ(r.out, "new /var2\n");
}

// Root may read every directory; an unprivileged run meets one it cannot open. dir_state_save
// says so and goes on with the rest of the tree; filter_dir passes over the folder, and a walk root
// below it that cannot be looked up, without a word.
TEST_F(ArchivediffStateList, UnreadableDirectoryWarnedBySaveNotByFilterDir) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run murvane as another user (uid 65534)";
    vqtest::TempDir bin("murvane-nobody");
    std::string copy = copyForNobody(bin.path());
    ASSERT_EQ(vqtest::exitCode("chmod 755 " + quote(work_.path()) + " && cd " + quote(tree_) +
                               " && mkdir secret && touch secret/hidden && chmod 700 secret"),
              0);
    MurvaneResult r =
        runMurvane({"dir_state_save", work_ / "all", tree_}, RunOptions{"", "", "", copy});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "WARNING:Cannot open directory " + tree_ + "/secret.\n");
    std::vector<std::string> state = stateLines(r.out);
    std::set<std::string> names;
    for (const std::string& line : state) names.insert(line.substr(0, line.find('\t')));
    for (const std::string& name : findNames(tree_)) {
        if (name == "/secret/hidden") {
            EXPECT_EQ(names.count(name), 0u);
        } else {
            EXPECT_EQ(names.count(name), 1u) << name;
        }
    }
    // The unopened directory is closed by a backslash line instead of a directory marker.
    EXPECT_EQ(names.count("\\d/secret"), 0u);
    EXPECT_EQ(peerCheck(r.out, tree_).status, 0);

    // The walk root /secret/hidden is printed as every "+" entry is, though it cannot be looked
    // up; the walk of "/" does not reach it.
    ASSERT_TRUE(vqtest::writeFile(work_ / "list", "+ /\n+ /secret/hidden\n"));
    r = runMurvane({"filter_dir", work_ / "list", tree_}, RunOptions{"", "", "", copy});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    std::vector<std::string> expected;
    for (const std::string& name : findNames(tree_)) expected.push_back("." + name);
    EXPECT_EQ(sorted(lines(r.out)), sorted(expected));
}

// The first thing a user tries: record a tree, change it, see the changes, and list what an
// archive of it would hold.
TEST_F(ArchivediffStateList, UsersFirstTry) {
    std::string list = work_ / "all";
    vqtest::CommandResult saved = vqtest::runCommand(
        "cd " + quote(work_.path()) + " && " + quote(VQ_PROGRAM_MURVANE) + " dir_state_save " +
        quote(list) + " " + quote(tree_) + " > state && echo saved");
    ASSERT_EQ(saved.out, "saved\n");
    ASSERT_EQ(vqtest::exitCode("cd " + quote(tree_) +
                               " && chmod 640 etc/conf && rm past"
                               " && printf x > added"),
              0);
    MurvaneResult r = runMurvane({"dir_state_check", work_ / "state", tree_});
    EXPECT_EQ(sorted(lines(r.out)), sorted({"mode /etc/conf", "deleted /past", "new /added"}));

    r = runMurvane({"filter_dir", list, tree_});
    EXPECT_EQ(r.status, 0);
    std::vector<std::string> expected;
    for (const std::string& name : findNames(tree_)) expected.push_back("." + name);
    EXPECT_EQ(sorted(lines(r.out)), sorted(expected));
}

}  // namespace
}  // namespace archivediff_test
