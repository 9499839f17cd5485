// dir_compare and full_dir_compare on a pair of trees: the names printed are those that differ
// by their lstat fields and, in the full form, by cmp, as an os.lstat peer finds them.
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

const std::string kPeer = std::string(VQ_SOURCE_DIR) + "/archivediff/tests/peers/lstat_peer.py";

class ArchivediffTreeCompare : public testing::Test {
  protected:
    // Tree B is a copy of tree A with one change of each kind; same-size, same-time edits of
    // contents are visible to the full form only. The sparse 5 GB file would only make the full
    // form read zeros for a while.
    void SetUp() override {
        ASSERT_EQ(vqtest::exitCode("mkdir " + quote(a_) + " && " + sampleTreeScript(a_) +
                                   " && rm " + quote(a_ + "/big") + " && printf 1234 > " +
                                   quote(a_ + "/same") + " && printf 1 > " + quote(a_ + "/only_a") +
                                   " && cp -a " + quote(a_) + " " + quote(b_)),
                  0);
        ASSERT_EQ(vqtest::exitCode(
                      "cd " + quote(b_) +
                      " && chmod 700 bin/tool && chown nobody past && chgrp nogroup future"
                      " && ln -sfn other bin/link && touch -d '2005-05-05' 'name with blanks'"
                      " && truncate -s 1 var/spool/lp/job && touch -r ../a/var/spool/lp/job "
                      "var/spool/lp/job && printf 4321 > same && touch -r ../a/same same"
                      " && rm only_a && touch -d '2006-06-06' dev/blk var/fifo && chmod 700 empty"),
                  0);
        std::string names;
        for (const std::string& name : findNames(a_)) names += name.substr(1) + "\n";
        names_ = names;
    }

    std::set<std::string> peer(const std::string& form) {
        vqtest::writeFile(work_ / "names", names_);
        std::string out =
            vqtest::capture(VQ_PYTHON " " + quote(kPeer) + " compare " + quote(a_) + " " +
                            quote(b_) + " " + form + " < " + quote(work_ / "names"));
        std::vector<std::string> v = lines(out);
        return std::set<std::string>(v.begin(), v.end());
    }

    vqtest::TempDir work_{"murvane-compare"};
    std::string a_ = work_ / "a";
    std::string b_ = work_ / "b";
    std::string names_;
};

TEST_F(ArchivediffTreeCompare, PrintsNamesThatDifferByLstat) {
    MurvaneResult r = runMurvane({"dir_compare", a_, b_}, RunOptions{names_, "", "", ""});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> printed = lines(r.out);
    std::set<std::string> got(printed.begin(), printed.end());
    EXPECT_EQ(got, peer(""));
    EXPECT_EQ(got.count("only_a"), 1u);
    EXPECT_EQ(got.count("same"), 0u);
    EXPECT_EQ(got.count("var/spool/lp/job"), 1u);
}

TEST_F(ArchivediffTreeCompare, FullFormAlsoComparesContents) {
    vqtest::writeFile(work_ / "names", names_);
    MurvaneResult r = runMurvane({"full_dir_compare", work_ / "names", a_, b_});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> printed = lines(r.out);
    std::set<std::string> got(printed.begin(), printed.end());
    EXPECT_EQ(got, peer("full"));
    EXPECT_EQ(got.count("same"), 1u);
}

// Names print as they were read; one missing under root A ends the run.
TEST_F(ArchivediffTreeCompare, MissingUnderEitherRoot) {
    MurvaneResult r =
        runMurvane({"dir_compare", b_, a_}, RunOptions{"past\n/bin/tool\n", "", "", ""});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "past\n/bin/tool\n");

    r = runMurvane({"full_dir_compare", b_, a_}, RunOptions{"past\nonly_a\nbig\n", "", "", ""});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "past\n");
    EXPECT_EQ(r.err, "\nmurvane: ERROR: Error during file comparsion.\n");
}

}  // namespace
}  // namespace archivediff_test
