// Names murvane's lists cannot hold (a newline or a tab in a name, a newline in a link target),
// planted by another user (uid 65534), and trees deeper than a path can name: every name is
// listed or named in a warning, no line is forged, and the check of an unchanged tree is silent.
#include <gtest/gtest.h>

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
    bool warns;
};

void PrintTo(const DeepTree& c, std::ostream* os) {
    *os << c.title;
}

class ArchivediffDeepTree : public ArchivediffTree, public testing::WithParamInterface<DeepTree> {};

// Every name find -P lists is listed and recorded, or lies in a folder a warning names: nothing
// is left out silently. Beyond PATH_MAX nothing is left out at all, and the unchanged tree checks
// clean.
TEST_P(ArchivediffDeepTree, EveryNameListedOrWarnedAbout) {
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
    MurvaneResult saved = runMurvane({"dir_state_save", work_ / "all", tree_}, options);
    for (const MurvaneResult* r : {&filtered, &saved}) {
        EXPECT_EQ(r->status, 0);
        EXPECT_EQ(!r->err.empty(), c.warns) << r->err;
        // The folders warned about, as names below the tree.
        std::vector<std::string> cut;
        for (const std::string& line : lines(r->err)) {
            const std::string prefix = "WARNING:Cannot open directory " + tree_;
            ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
            cut.push_back(line.substr(prefix.size(), line.size() - prefix.size() - 1) + "/");
        }
        std::multiset<std::string> expected;
        for (const std::string& name : found) {
            bool below = std::any_of(cut.begin(), cut.end(), [&](const std::string& dir) {
                return name.rfind(dir, 0) == 0;
            });
            if (!below) expected.insert(name);
        }
        if (r == &filtered) {
            std::multiset<std::string> listed;
            for (const std::string& line : lines(r->out)) listed.insert(line.substr(1));
            EXPECT_EQ(listed, expected);
        } else {
            expected.insert("/");
            EXPECT_EQ(stateNames(r->out), expected);
        }
    }
    if (c.warns) return;
    MurvaneResult checked =
        runMurvane({"dir_state_check", tree_}, RunOptions{saved.out, "", "", ""});
    EXPECT_EQ(checked.out, "");
    EXPECT_EQ(checked.err, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, ArchivediffDeepTree,
                         testing::Values(DeepTree{"18 folders of 250-character names", 18, 250, "",
                                                  false},
                                         DeepTree{"60 folders under a limit of 20 descriptors", 60,
                                                  1, "prlimit --nofile=20:20", true}));

}  // namespace
}  // namespace archivediff_test
