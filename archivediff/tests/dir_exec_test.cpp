// dir_exec: customisation scripts run in byte order of their names, never a subdirectory, and
// the run stops at the first failure; every name runs as itself, whatever a shell would make of
// it.
#include <gtest/gtest.h>

#include "murvane_run.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"

namespace archivediff_test {
namespace {

using vqtest::quote;

const std::string kScriptFailure = "\nmurvane: ERROR: Customization script failure.\n";

class ArchivediffDirExec : public testing::Test {
  protected:
    // A script that appends its own name ($0) and then exits with `status`.
    void script(const std::string& name, int status = 0, bool shebang = true) {
        std::string text = shebang ? "#!/bin/sh\n" : "";
        text +=
            "printf '%s|' \"$0\" >> \"$MURVANE_TEST_LOG\"\nexit " + std::to_string(status) + "\n";
        ASSERT_TRUE(vqtest::writeFile(scripts_ / name, text, 0755));
    }

    MurvaneResult run() {
        return runMurvane(
            {"dir_exec", scripts_.path()},
            RunOptions{"", "MURVANE_TEST_LOG=" + quote(work_ / "log"), work_.path(), ""});
    }

    std::string log() { return vqtest::readFile(work_ / "log"); }

    vqtest::TempDir scripts_{"murvane-scripts"};
    vqtest::TempDir work_{"murvane-exec"};
};

// The order is LC_ALL=C sort's; a non-executable file and an executable subdirectory never run.
TEST_F(ArchivediffDirExec, RunsInByteOrderSkippingDirectories) {
    for (const char* name : {"b", "a", "B", "10", "9", "\xc3\xa9t\xc3\xa9", "a.sh", "_x"}) {
        script(name);
    }
    ASSERT_TRUE(vqtest::writeFile(scripts_ / "plain", "exit 1\n", 0644));
    ASSERT_EQ(vqtest::exitCode("mkdir -m 755 " + quote(scripts_ / "c")), 0);
    script("c/inner", 1);
    MurvaneResult r = run();
    EXPECT_EQ(r.status, 0) << r.err;
    std::string expected;
    for (const std::string& name :
         lines(vqtest::capture("cd " + quote(scripts_.path()) +
                               " && find . -maxdepth 1 -type f -perm -u+x -printf '%P\\n' | "
                               "LC_ALL=C sort"))) {
        expected += "./" + name + "|";
    }
    EXPECT_EQ(log(), expected);
    EXPECT_EQ(log().find("inner"), std::string::npos);
}

TEST_F(ArchivediffDirExec, StopsAtFirstFailure) {
    script("a");
    script("b", 3);
    script("c");
    MurvaneResult r = run();
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, kScriptFailure);
    EXPECT_EQ(log(), "./a|./b|");
}

TEST_F(ArchivediffDirExec, DeathBySignalIsFailure) {
    ASSERT_TRUE(vqtest::writeFile(scripts_ / "a", "#!/bin/sh\nkill -9 $$\n", 0755));
    script("b");
    MurvaneResult r = run();
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, kScriptFailure);
    EXPECT_FALSE(vqtest::fileExists(work_ / "log"));
}

// Names that a shell command line would split, redirect or read as an option run as themselves;
// none of them creates PWNED anywhere. A script without "#!" runs through /bin/sh.
TEST_F(ArchivediffDirExec, HostileNamesRunAsThemselves) {
    const std::vector<std::string> names = {"a;touch PWNED", "b c",       "-x",
                                            "it's",          "new\nline", "$(touch PWNED)"};
    for (const std::string& name : names) script(name);
    script("no-shebang", 0, false);
    MurvaneResult r = run();
    EXPECT_EQ(r.status, 0) << r.err;
    std::string expected;
    std::vector<std::string> sortedNames = names;
    sortedNames.push_back("no-shebang");
    std::sort(sortedNames.begin(), sortedNames.end());
    for (const std::string& name : sortedNames) expected += "./" + name + "|";
    EXPECT_EQ(log(), expected);
    for (const std::string& dir : {scripts_.path(), work_.path(), std::string(".")}) {
        EXPECT_FALSE(vqtest::fileExists(dir + "/PWNED")) << dir;
    }
}

TEST_F(ArchivediffDirExec, MissingDirectoryRunsNothing) {
    MurvaneResult r = runMurvane({"dir_exec", work_ / "none"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

// A directory whose name a shell would take apart.
TEST_F(ArchivediffDirExec, DirectoryNameIsNotACommand) {
    std::string dir = work_ / "d;touch PWNED";
    ASSERT_EQ(vqtest::exitCode("mkdir " + quote(dir)), 0);
    ASSERT_TRUE(vqtest::writeFile(dir + "/s", "#!/bin/sh\npwd > \"$MURVANE_TEST_LOG\"\n", 0755));
    MurvaneResult r =
        runMurvane({"dir_exec", dir},
                   RunOptions{"", "MURVANE_TEST_LOG=" + quote(work_ / "log"), work_.path(), ""});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(log(), dir + "\n");
    EXPECT_FALSE(vqtest::fileExists(work_ / "PWNED"));
}

}  // namespace
}  // namespace archivediff_test
