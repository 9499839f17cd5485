// What another user can plant in a tree that root walks, checks or compares: folders replaced by
// links to root-only folders, and names swapped for links or FIFOs while murvane works (the other
// user's steps run as uid 65534, the swaps through swap_names). Nothing from behind a link may
// reach the output, and no run may hang.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "murvane_run.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"

namespace archivediff_test {
namespace {

using vqtest::quote;

const std::string kOtherUser = "setpriv --reuid=65534 --regid=65534 --clear-groups ";

// Runs a shell command as the other user.
int asOtherUser(const std::string& command) {
    return vqtest::exitCode(kOtherUser + "sh -c " + quote(command));
}

// The names swapped, as pairs: name, stand-in, name, stand-in, ...
std::string pairWords(const std::string& name, const std::string& standIn, int pairs) {
    std::string words;
    for (int i = 1; i <= pairs; ++i) {
        words += " " + name + std::to_string(i) + " " + standIn + std::to_string(i);
    }
    return words;
}

struct RaceResult {
    std::string out;
    std::string err;
    int failedRuns = -1;
};

// Runs each of the murvane `commands` `runs` times, reading `input`, while the other user swaps
// `pairs` (from pairWords) in `folder`; the swapping stops when the runs are done, or after 30
// seconds.
RaceResult raceRuns(const std::string& folder, const std::string& pairs,
                    const std::vector<std::vector<std::string>>& commands, int runs,
                    const std::string& input = "") {
    vqtest::TempDir io("murvane-race");
    std::string swapper = copyForNobody(io.path(), VQ_PROGRAM_VQTEST_SWAP_NAMES);
    vqtest::writeFile(io / "in", input);
    std::string script = "cd " + quote(io.path()) + " || exit 1; : > failed; " + kOtherUser +
                         quote(swapper) + " " + quote(folder) + " 30" + pairs +
                         " > ready & s=$!; " +
                         "while kill -0 $s 2>/dev/null && [ ! -s ready ]; do sleep 0.01; done; " +
                         "for i in $(seq " + std::to_string(runs) + "); do";
    for (const std::vector<std::string>& args : commands) {
        script += " " + quote(VQ_PROGRAM_MURVANE);
        for (const std::string& arg : args) script += " " + quote(arg);
        script += " < in >> out 2>> err || echo $? >> failed;";
    }
    script += " done; { kill $s; wait $s; } 2>/dev/null; test -s ready";
    EXPECT_EQ(vqtest::exitCode(script), 0) << "the swapping did not start";
    return RaceResult{vqtest::readFile(io / "out"), vqtest::readFile(io / "err"),
                      static_cast<int>(lines(vqtest::readFile(io / "failed")).size())};
}

// A work folder that the other user may enter, with a root-only folder whose names must never
// show: leaked-name, leaked-folder/leaked-deep, and the file secret.
class ArchivediffPlanted : public testing::Test {
  protected:
    void SetUp() override {
        chmod(work_.path().c_str(), 0755);
        ASSERT_EQ(vqtest::exitCode("cd " + quote(work_.path()) +
                                   " && mkdir -m 700 private && mkdir private/leaked-folder"
                                   " && touch private/leaked-name private/leaked-folder/leaked-deep"
                                   " && printf secret-bytes-000 > private/secret"),
                  0);
    }

    // A folder below a thousand short folders. Every lookup by path walks them all, which widens
    // the window between a check by path and a use by path from microseconds to about the time
    // of a swap, so that a walk that trusted such a check would show it in every run.
    std::string deepFolder(const std::string& name) {
        std::string deep = work_.path();
        for (int i = 0; i < 1000; ++i) deep += "/a";
        deep += "/" + name;
        EXPECT_EQ(vqtest::exitCode("mkdir -p " + quote(deep)), 0);
        return deep;
    }

    vqtest::TempDir work_{"murvane-planted"};
    std::string private_ = work_ / "private";
};

// ---- a recorded folder replaced by a link, no race needed ----

struct ReplacedFolder {
    const char* title;
    std::string list;
    std::string change;  // run by the other user inside the tree
    std::vector<std::string> expected;
};

void PrintTo(const ReplacedFolder& c, std::ostream* os) {
    *os << c.title;
}

class ArchivediffReplacedFolder : public ArchivediffPlanted,
                                  public testing::WithParamInterface<ReplacedFolder> {};

// The check reports the link itself and every recorded name below it as deleted; it neither
// lists the folder behind the link nor looks anything up there.
TEST_P(ArchivediffReplacedFolder, CheckNeverLooksBehindTheLink) {
    const ReplacedFolder& c = GetParam();
    std::string tree = work_ / "t";
    ASSERT_EQ(
        vqtest::exitCode("cd " + quote(work_.path()) +
                         " && mkdir -p t/x/sub && printf a > t/x/probe-a && printf d > t/x/sub/deep"
                         " && chown -R 65534:65534 t && mkdir -m 700 ro copy && cp -a t/x copy/x"
                         " && mkdir ro/sub && printf bb > ro/probe-a && touch ro/leak-name"
                         " ro/sub/deep ro/sub/leak-deep"),
        0);
    ASSERT_TRUE(vqtest::writeFile(work_ / "list", c.list));
    MurvaneResult saved = runMurvane({"dir_state_save", work_ / "list", tree});
    ASSERT_EQ(saved.status, 0) << saved.err;
    ASSERT_EQ(asOtherUser("cd " + quote(tree) + " && " + c.change), 0);
    MurvaneResult r = runMurvane({"dir_state_check", tree}, RunOptions{saved.out, "", "", ""});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(sortedLines(r.out), std::multiset<std::string>(c.expected.begin(), c.expected.end()));
    EXPECT_EQ(r.out.find("leak"), std::string::npos) << r.out;
}

const std::vector<std::string> kXGone = {"mode /x", "deleted /x/probe-a", "deleted /x/sub",
                                         "deleted /x/sub/deep"};

INSTANTIATE_TEST_SUITE_P(
    Cases, ArchivediffReplacedFolder,
    testing::Values(ReplacedFolder{"link to a root-only folder", "+ /\n",
                                   "rm -r x && ln -s ../ro x", kXGone},
                    ReplacedFolder{"link two levels down",
                                   "+ /\n",
                                   "rm -r x/sub && ln -s ../../ro/sub x/sub",
                                   {"mode /x/sub", "deleted /x/sub/deep"}},
                    // Behind this link every name has its recorded owner, mode, time and size.
                    ReplacedFolder{"link to a root-only copy of the folder", "+ /\n",
                                   "rm -r x && ln -s ../copy/x x", kXGone},
                    ReplacedFolder{"walk root replaced by a link",
                                   "+ /\n+ /x\n",
                                   "rm -r x && ln -s ../ro x",
                                   {"mode /x", "mode /x", "deleted /x/probe-a", "deleted /x/sub",
                                    "deleted /x/sub/deep"}}));

// An old root whose folder is a link holds nothing below it: the names there are changed ("N"),
// and no "O" line names what lies behind the link.
TEST_F(ArchivediffPlanted, OldRootFolderThatIsALinkHoldsNothing) {
    ASSERT_EQ(
        vqtest::exitCode("cd " + quote(work_.path()) +
                         " && mkdir -p new/d/leaked-folder old && touch new/d/leaked-folder/keep"
                         " && chown 65534:65534 old"),
        0);
    ASSERT_EQ(asOtherUser("cd " + quote(work_ / "old") + " && ln -s " + quote(private_) + " d"), 0);
    ASSERT_TRUE(vqtest::writeFile(work_ / "list", "+ /\n"));
    MurvaneResult r = runMurvane({"dir_state_save", work_ / "list", work_ / "new", work_ / "old"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.find("leaked-deep"), std::string::npos) << r.out;
    std::multiset<std::string> state = sortedLines(r.out);
    for (const char* name : {"/d\tN", "/d/leaked-folder\tN", "/d/leaked-folder/keep\tN"}) {
        EXPECT_EQ(state.count(name), 1u) << name << "\n" << r.out;
    }
}

// ---- folders swapped for links while a walk runs ----

constexpr int kPairs = 20;
constexpr int kRuns = 2;

// Folders d1..d20, each exchanged again and again with its link l1..l20 to the root-only
// folder, while filter_dir, dir_state_save and dir_state_save with the swaps in its old root run
// in turn: they list and record the user's own names, never those behind a link. filter_dir passes
// over a folder swapped for a link after it was looked up without a word.
TEST_F(ArchivediffPlanted, NothingFromBehindASwappedLink) {
    std::string tree = deepFolder("t");
    std::string copy = work_ / "copy";
    ASSERT_EQ(vqtest::exitCode("chown 65534:65534 " + quote(tree)), 0);
    ASSERT_EQ(asOtherUser("cd " + quote(tree) + " && for i in $(seq " + std::to_string(kPairs) +
                          "); do mkdir -p d$i/sub && touch d$i/own$i && ln -s " + quote(private_) +
                          " l$i; done"),
              0);
    ASSERT_EQ(vqtest::exitCode("cp -a " + quote(tree) + " " + quote(copy)), 0);
    const std::string list = work_ / "list";
    ASSERT_TRUE(vqtest::writeFile(list, "+ /\n"));
    RaceResult r = raceRuns(tree, pairWords("d", "l", kPairs), {{"filter_dir", list, tree}}, kRuns);
    EXPECT_EQ(r.failedRuns, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.find("leaked"), std::string::npos) << r.out;
    r = raceRuns(tree, pairWords("d", "l", kPairs),
                 {{"dir_state_save", list, tree}, {"dir_state_save", list, copy, tree}}, kRuns);
    EXPECT_EQ(r.failedRuns, 0);
    EXPECT_EQ(r.out.find("leaked"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("leaked"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("/own"), std::string::npos) << "the walks saw none of the user's names";
}

// ---- files swapped while full_dir_compare reads them ----

struct CompareRace {
    const char* title;
    std::string standIn;  // made by the other user in tree A as s$i
};

void PrintTo(const CompareRace& c, std::ostream* os) {
    *os << c.title;
}

class ArchivediffCompareRace : public ArchivediffPlanted,
                               public testing::WithParamInterface<CompareRace> {};

// Files f1..f20 holding `bytes`, all with one time, in `folder`.
std::string makeFiles(const std::string& folder, const std::string& bytes) {
    return "cd " + quote(folder) + " && for i in $(seq " + std::to_string(kPairs) +
           "); do printf " + bytes + " > f$i && touch -d 2020-01-01 f$i; done";
}

// A/f1..f20 hold other bytes than B's files, with equal lstat fields, so each differs by its
// contents only; each is exchanged again and again with its stand-in. Every name differs in
// every run: a link is not followed into the root-only file that holds B's bytes, and a FIFO is
// neither read nor waited on.
TEST_P(ArchivediffCompareRace, EveryNameDiffersAndNoRunHangs) {
    std::string a = deepFolder("a");
    std::string b = work_ / "b";
    ASSERT_EQ(vqtest::exitCode("mkdir " + quote(b) + " && " + makeFiles(b, "secret-bytes-000") +
                               " && " + makeFiles(a, "other-bytes-0000") + " && chown 65534 ."),
              0);
    std::string standIn = GetParam().standIn;
    size_t at = standIn.find("{secret}");
    if (at != std::string::npos) standIn.replace(at, 8, quote(private_ + "/secret"));
    ASSERT_EQ(asOtherUser("cd " + quote(a) + " && for i in $(seq " + std::to_string(kPairs) +
                          "); do " + standIn + "; done"),
              0);
    std::string names;
    for (int i = 1; i <= kPairs; ++i) names += "f" + std::to_string(i) + "\n";
    RaceResult r =
        raceRuns(a, pairWords("f", "s", kPairs), {{"full_dir_compare", a, b}}, kRuns, names);
    EXPECT_EQ(r.failedRuns, 0) << r.err;
    std::string expected;
    for (int i = 0; i < kRuns; ++i) expected += names;
    EXPECT_EQ(r.out, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ArchivediffCompareRace,
                         testing::Values(CompareRace{"link to a root-only file with B's bytes",
                                                     "ln -s {secret} s$i"},
                                         CompareRace{"FIFO", "mkfifo s$i"}));

}  // namespace
}  // namespace archivediff_test
