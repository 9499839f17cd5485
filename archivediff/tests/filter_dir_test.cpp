// filter_dir: the names an archive of a tree would hold, against find with -prune expressions
// built from the same filter list, compared as sets (a directory yields its entries in no
// particular order); and the two edge cases of "+" entries.
#include <gtest/gtest.h>

#include <set>

#include "murvane_run.h"
#include "sample_tree.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"

namespace archivediff_test {
namespace {

using vqtest::quote;

// What find prints for the filter list: "/" and every "+" entry walked, "-" entries pruned,
// "." entries printed and pruned.
std::set<std::string> findKept(const std::string& root, const std::string& list) {
    std::string excluded;
    std::string kept;
    std::vector<std::string> starts = {"."};
    for (const std::string& line : lines(list)) {
        std::string path = "." + line.substr(2);
        std::string& group = line[0] == '-' ? excluded : kept;
        if (line[0] == '+') {
            starts.push_back(path);
            continue;
        }
        group += (group.empty() ? "" : " -o") + std::string(" -path ") + quote(path);
    }
    std::string expression =
        "\\( " + excluded + " \\) -prune -o \\( " + kept + " \\) -print -prune -o -print";
    std::string command = "cd " + quote(root) + " && {";
    for (const std::string& start : starts)
        command += " find " + quote(start) + " " + expression + ";";
    command += " }";
    std::set<std::string> names;
    for (const std::string& name : lines(vqtest::capture(command))) {
        if (name != ".") names.insert(name);
    }
    return names;
}

TEST(ArchivediffFilterDir, SameNamesAsFindWithPrune) {
    vqtest::TempDir work("murvane-filterdir");
    std::string tree = work / "tree";
    // Two levels of exclusion with an inclusion between them, and a path of some 3,000 bytes.
    std::string component(250, 'p');
    std::string deep = "deep";
    for (int i = 0; i < 12; ++i) deep += "/" + component + std::to_string(i);
    ASSERT_EQ(vqtest::exitCode("mkdir " + quote(tree) + " && " + sampleTreeScript(tree) +
                               " && mkdir -p x/keep/y x/skip " + quote(deep) + " && touch " +
                               "x/keep/y/z x/skip/z x/top " + quote(deep + "/leaf")),
              0);
    const std::string list =
        "- /var/spool\n. /etc\n+ /var/spool/lp\n- /bin/link\n. /dev/blk\n- /x\n+ /x/keep\n"
        "- /x/keep/y/z\n. /empty\n";
    ASSERT_TRUE(vqtest::writeFile(work / "list", list));
    MurvaneResult r = runMurvane({"filter_dir", work / "list", tree});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    std::vector<std::string> printed = lines(r.out);
    std::set<std::string> unique(printed.begin(), printed.end());
    EXPECT_EQ(unique.size(), printed.size()) << "a name was printed twice";
    std::set<std::string> expected = findKept(tree, list);
    EXPECT_EQ(unique, expected);
    EXPECT_EQ(unique.count("./" + deep + "/leaf"), 1u);
    EXPECT_EQ(unique.count("./x/keep/y"), 1u);
    EXPECT_EQ(unique.count("./x/top"), 0u);
}

// A "+" entry is printed even when it does not exist; a "+" file inside a walked directory is
// printed by the walk and again as a root. Roots follow the walk of "/", shortest first.
TEST(ArchivediffFilterDir, PlusEntriesPrintedAsRoots) {
    vqtest::TempDir work("murvane-filterdir");
    ASSERT_EQ(vqtest::exitCode("mkdir -p " + quote(work / "tree/a") + " && touch " +
                               quote(work / "tree/a/f")),
              0);
    ASSERT_TRUE(vqtest::writeFile(work / "list", "+ /missing\n+ /a/f\n"));
    MurvaneResult r = runMurvane({"filter_dir", work / "list", work / "tree"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "./a\n./a/f\n./a/f\n./missing\n");
}

// Without a root the tree is "/": a list that excludes everything but one directory shows it.
TEST(ArchivediffFilterDir, DefaultRootIsSlash) {
    vqtest::TempDir work("murvane-filterdir");
    vqtest::TempDir lists("murvane-lists");
    ASSERT_EQ(vqtest::exitCode("touch " + quote(work / "file")), 0);
    ASSERT_TRUE(vqtest::writeFile(lists / "list", "- /\n+ " + work.path() + "\n"));
    MurvaneResult r = runMurvane({"filter_dir", lists / "list"});
    EXPECT_EQ(r.out, "." + work.path() + "\n." + work.path() + "/file\n");
}

}  // namespace
}  // namespace archivediff_test
