// Names murvane's lists cannot hold (a newline or a tab in a name, a newline in a link target),
// planted by another user (uid 65534), and trees deeper than a path can name, down to a chain of
// 20,000 folders: every name is listed or named in a warning, no line is forged, and the check of
// an unchanged tree is silent.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "murvane_run.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"

namespace archivediff_test {
namespace {

using vqtest::quote;

// Names below `root` as find -P prints them with -printf '/%P' (the root itself excluded),
// split at NUL so that names holding a newline stay whole.
std::set<std::string> findAll(const std::string& root) {
    std::string out =
        vqtest::capture("cd " + quote(root) + " && find -P . -mindepth 1 -printf '/%P\\0'");
    std::set<std::string> names;
    for (size_t at = 0; at < out.size();) {
        size_t end = out.find('\0', at);
        names.insert(out.substr(at, end - at));
        at = end + 1;
    }
    return names;
}

bool fits(const std::string& name) {
    return name.find_first_of("\n\t") == std::string::npos;
}

// The names of the state lines of a state list (backslash lines left out).
std::multiset<std::string> stateNames(const std::string& state) {
    std::vector<std::string> all = lines(state);
    auto at = std::find(all.begin(), all.end(), "checklist");
    std::multiset<std::string> names;
    if (at == all.end()) return names;
    for (++at; at != all.end(); ++at) {
        if ((*at)[0] != '\\') names.insert(at->substr(0, at->find('\t')));
    }
    return names;
}

class ArchivediffTree : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(vqtest::exitCode("chmod 755 " + quote(work_.path()) + " && mkdir " +
                                   quote(tree_) + " && chown 65534:65534 " + quote(tree_)),
                  0);
        ASSERT_TRUE(vqtest::writeFile(work_ / "all", "+ /\n"));
    }
    // rm walks by descriptors, so it removes trees deeper than the temporary folder's own removal
    // can name.
    void TearDown() override { vqtest::exitCode("rm -rf " + quote(tree_)); }

    vqtest::TempDir work_{"murvane-names"};
    std::string tree_ = work_ / "tree";
};

// ---- names a line cannot hold ----

struct UnlistedName {
    const char* title;
    std::string make;            // run by the other user in the tree
    std::string warned;          // the name warned about by dir_state_save and dir_state_check
    std::string warnedByFilter;  // the same for filter_dir: empty for none
};

const std::vector<UnlistedName> kUnlistedNames = {
    {"newline and a forged state line", "printf x > \"$(printf 'n\\012forged\\011MNAD@@@@')\"",
     "/n\\nforged\\tMNAD@@@@", "/n\\nforged\\tMNAD@@@@"},
    {"newline and a folder marker", "touch \"$(printf 'x\\012\\134d')\"", "/x\\n\\\\d",
     "/x\\n\\\\d"},
    {"tab", "touch \"$(printf 'tab\\011name')\"", "/tab\\tname", "/tab\\tname"},
    {"folder with a newline, and a file in it",
     "mkdir \"$(printf 'dir\\012name')\" && touch \"$(printf 'dir\\012name')/in\"", "/dir\\nname",
     "/dir\\nname"},
    {"link target with a newline", "ln -s \"$(printf 't\\012/forged\\011MNAD@@@@')\" lnk", "/lnk",
     ""}};

// One tree holds every name of the table beside an ordinary file: each is left out of the state
// list and of filter_dir's list with one warning, and the check of the unchanged tree reports
// nothing but warns about each again.
TEST_F(ArchivediffTree, NamesALineCannotHoldAreLeftOutWithAWarning) {
    std::string make = "cd " + quote(tree_) + " && printf o > ordinary";
    std::multiset<std::string> warned;
    std::multiset<std::string> warnedByFilter;
    for (const UnlistedName& c : kUnlistedNames) {
        make += " && " + c.make;
        warned.insert("WARNING:Cannot check name " + tree_ + c.warned + ".");
        if (!c.warnedByFilter.empty()) {
            warnedByFilter.insert("WARNING:Cannot check name " + tree_ + c.warnedByFilter + ".");
        }
    }
    ASSERT_EQ(
        vqtest::exitCode("setpriv --reuid=65534 --regid=65534 --clear-groups sh -c " + quote(make)),
        0);
    std::set<std::string> found = findAll(tree_);

    MurvaneResult saved = runMurvane({"dir_state_save", work_ / "all", tree_});
    EXPECT_EQ(saved.status, 0);
    EXPECT_EQ(sortedLines(saved.err), warned);
    EXPECT_EQ(saved.out.find("forged"), std::string::npos) << saved.out;
    std::multiset<std::string> recorded = {"/"};
    for (const std::string& name : found) {
        if (fits(name) && name != "/lnk") recorded.insert(name);
    }
    EXPECT_EQ(stateNames(saved.out), recorded) << saved.out;

    MurvaneResult checked =
        runMurvane({"dir_state_check", tree_}, RunOptions{saved.out, "", "", ""});
    EXPECT_EQ(checked.status, 0);
    EXPECT_EQ(checked.out, "");
    EXPECT_EQ(sortedLines(checked.err), warned);

    MurvaneResult filtered = runMurvane({"filter_dir", work_ / "all", tree_});
    EXPECT_EQ(filtered.status, 0);
    EXPECT_EQ(sortedLines(filtered.err), warnedByFilter);
    std::multiset<std::string> listed;
    for (const std::string& name : found) {
        if (fits(name)) listed.insert("." + name);
    }
    EXPECT_EQ(sortedLines(filtered.out), listed);
}

// ---- trees deeper than a path can name ----

struct DeepTree {
    const char* title;
    int depth;
    size_t nameLength;
    std::string limit;  // what murvane runs under
};

void PrintTo(const DeepTree& c, std::ostream* os) {
    *os << c.title;
}

class ArchivediffDeepTree : public ArchivediffTree, public testing::WithParamInterface<DeepTree> {};

// Every name find -P lists is listed and recorded, whether the tree's paths are longer than
// PATH_MAX or it is deeper than the descriptors murvane may hold, and the unchanged tree checks
// clean under the same limit.
TEST_P(ArchivediffDeepTree, EveryNameListed) {
    const DeepTree& c = GetParam();
    std::string script = "cd " + quote(tree_);
    for (int i = 0; i < c.depth; ++i)
        script += " && mkdir " + std::string(c.nameLength, 'd') + " && cd " +
                  std::string(c.nameLength, 'd');
    // bash, whose cd goes on below PATH_MAX where dash's stops.
    ASSERT_EQ(vqtest::exitCode("bash -c " + quote(script + " && touch bottom")), 0);
    std::set<std::string> found = findAll(tree_);
    ASSERT_EQ(found.size(), static_cast<size_t>(c.depth) + 1);
    RunOptions options{"", c.limit, "", ""};

    MurvaneResult filtered = runMurvane({"filter_dir", work_ / "all", tree_}, options);
    EXPECT_EQ(filtered.status, 0);
    EXPECT_EQ(filtered.err, "");
    std::multiset<std::string> listed;
    for (const std::string& line : lines(filtered.out)) listed.insert(line.substr(1));
    EXPECT_EQ(listed, std::multiset<std::string>(found.begin(), found.end()));

    MurvaneResult saved = runMurvane({"dir_state_save", work_ / "all", tree_}, options);
    EXPECT_EQ(saved.status, 0);
    EXPECT_EQ(saved.err, "");
    std::multiset<std::string> recorded(found.begin(), found.end());
    recorded.insert("/");
    EXPECT_EQ(stateNames(saved.out), recorded);

    options.input = saved.out;
    MurvaneResult checked = runMurvane({"dir_state_check", tree_}, options);
    EXPECT_EQ(checked.out, "");
    EXPECT_EQ(checked.err, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, ArchivediffDeepTree,
                         testing::Values(DeepTree{"18 folders of 250-character names", 18, 250, ""},
                                         DeepTree{"60 folders under a limit of 20 descriptors", 60,
                                                  1, "prlimit --nofile=20:20"}));

// ---- a chain of any depth ----

// `depth` folders "d", one in the other below `root`, with the file "bottom" in the deepest;
// made through descriptors, since no path names the deep ones. With `mode` given, the folders
// get it instead.
void makeChain(const std::string& root, int depth, mode_t mode = 0) {
    int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < depth; ++i) {
        if (mode != 0) {
            ASSERT_EQ(fchmodat(fd, "d", mode, 0), 0);
        } else {
            ASSERT_EQ(mkdirat(fd, "d", 0755), 0);
        }
        int child = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        close(fd);
        ASSERT_GE(child, 0) << "at depth " << i;
        fd = child;
    }
    if (mode == 0) close(openat(fd, "bottom", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    close(fd);
}

// The walks and the check keep their place on a stack of their own: 20,000 folders deep, each
// command gives a line for every name find -P lists, in find's order, and nothing else. The
// outputs (hundreds of megabytes, a name a line) are compared as streams.
TEST_F(ArchivediffTree, ChainOfAnyDepthIsWalkedWhole) {
    const int kDepth = 20000;
    makeChain(tree_, kDepth);
    std::string murvane = quote(VQ_PROGRAM_MURVANE);
    std::string all = quote(work_ / "all");
    std::string found = quote(work_ / "found");
    std::string state = quote(work_ / "state");
    std::string err = quote(work_ / "err");
    ASSERT_EQ(vqtest::exitCode("cd " + quote(tree_) +
                               " && find -P . -mindepth 1 -printf '/%P\\n' > " + found),
              0);
    ASSERT_EQ(vqtest::capture("wc -l < " + found), std::to_string(kDepth + 1) + "\n");
    // Each command's output against the names, and its standard error, which must be empty.
    auto run = [&](const char* title, const std::string& pipeline) {
        EXPECT_EQ(vqtest::exitCode("bash -o pipefail -c " + quote(pipeline)), 0) << title;
        EXPECT_EQ(vqtest::readFile(work_ / "err"), "") << title;
    };
    std::string tree = quote(tree_);
    run("filter_dir", murvane + " filter_dir " + all + " " + tree + " 2> " + err +
                          " | cut -c2- | cmp - " + found);
    run("dir_state_save", murvane + " dir_state_save " + all + " " + tree + " 2> " + err + " > " +
                              state + " && sed '1,/^checklist$/d' " + state +
                              " | grep -v '^\\\\' | cut -f1 | cmp - <(echo /; cat " + found + ")");
    // Every folder, the root's own included, changes its mode: the check names each.
    ASSERT_EQ(chmod(tree_.c_str(), 0700), 0);
    makeChain(tree_, kDepth, 0700);
    run("dir_state_check", murvane + " dir_state_check " + state + " " + tree + " 2> " + err +
                               " | cmp - <(echo mode /; head -n " + std::to_string(kDepth) + " " +
                               found + " | sed 's/^/mode /')");
}

}  // namespace
}  // namespace archivediff_test
