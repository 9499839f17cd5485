// Product programs run by real /bin/sh scripts that record how they were called (their command
// line, working directory and the mode and text of the answer file) in a folder outside the
// server root, under a server root whose name holds a blank and a ';'.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "setupkit/inst_util.h"
#include "setupkit/nv_pair.h"
#include "setupkit/product.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"

namespace {

using vqtest::fileExists;
using vqtest::readFile;
using vqtest::writeFile;

// Records "$0 $*", the working directory, and the answer file's mode and text; exits with the
// status in '<script>.status' (0 without it). "kill" there kills the script itself.
const char kFakeProgram[] = R"(#!/bin/sh
rec='@RECORD@'
echo "$0 $*" >> "$rec/argv"
pwd >> "$rec/pwd"
while [ $# -gt 0 ]; do
  if [ "$1" = -f ]; then stat -c %a "$2" >> "$rec/mode"; cat "$2" > "$rec/answers"; fi
  shift
done
status=0
[ -f "$0.status" ] && status=$(cat "$0.status")
[ "$status" = kill ] && kill -9 $$
exit $status
)";

// Fixture that the tests drive in one pattern: SetUp lays out the folders, program() installs a
// script, the test sets keys in info_ and calls product_, and recorded() reads back what ran. The
// scripts append to argv, pwd and mode, so the calls of one test add up there in order, one line
// per run.
class ProductPrograms : public testing::Test {
  protected:
    void SetUp() override {
        base_ = tmp_.path();
        // Put unquoted into a shell command, this name would split at the blank and run "touch
        // PWNED" as a second command.
        root_ = base_ + "/srv dir;touch PWNED";
        record_ = base_ + "/record";
        source_ = base_ + "/source";
        for (const std::string& d :
             {root_, root_ + "/bin", root_ + "/setup", record_, source_, source_ + "/src"})
            mkdir(d.c_str(), 0755);
        // The blank in the prefix gives the answer file a path that also has to reach the program
        // as one argument.
        answers_ = InstUtil::createTempFile(base_.c_str(), "answers ").data();
        writeFile(answers_, "ServerRoot = x\n");
        // These two are globals that change the command lines, so both ends of a test clear them.
        KesmarVandrel = 0;
        KesmarReconfig = 0;
        chdir(base_.c_str());
    }
    void TearDown() override {
        KesmarVandrel = 0;
        KesmarReconfig = 0;
        chdir("/");
    }
    // An empty status writes no status file but removes none either: one left by an earlier call
    // for the same path stays in force.
    void program(const std::string& path, const std::string& status = "") {
        std::string script = kFakeProgram;
        // 8 is the length of "@RECORD@".
        script.replace(script.find("@RECORD@"), 8, record_);
        writeFile(path, script);
        chmod(path.c_str(), 0755);
        if (!status.empty()) writeFile(path + ".status", status);
    }
    std::string recorded(const char* what) { return readFile(record_ + "/" + what); }

    vqtest::TempDir tmp_{"vqprog"};
    std::string base_, root_, record_, source_, answers_;
    NVPair info_;
    // Keeps using info_ by address, so keys set later in a test take effect, and info_ has to be
    // declared first to outlive it.
    Product product_{&info_};
};

TEST_F(ProductPrograms, PreInstallCommandLines) {
    program(source_ + "/src/preinst");
    info_.set("PreInstall", "preinst");
    info_.set("SourcePath", "src");
    const std::string log = base_ + "/install log";
    product_.installed = 1;
    EXPECT_EQ(0, product_.preInstall(VqString(root_.c_str()), VqString(source_.c_str()), "3",
                                     kInstallSilent, log.c_str(), answers_.c_str()));
    product_.installed = 0;
    info_.set("ForceExpressInstall", "true");
    EXPECT_EQ(0, product_.preInstall(VqString(root_.c_str()), VqString(source_.c_str()), nullptr,
                                     kInstallInteractive, log.c_str(), answers_.c_str()));
    KesmarVandrel = 1;
    KesmarReconfig = 1;
    EXPECT_EQ(0, product_.preInstall(VqString(root_.c_str()), VqString(source_.c_str()), "3",
                                     kInstallInteractive, nullptr, answers_.c_str()));
    // The first run gets -r from installed and, being silent, -s but no -m for the "3". The second
    // has no mode argument, and ForceExpressInstall yields -m 1. In the third the passed "3" gives
    // -m 3 though that key is still set, and the globals add -S and -r.
    EXPECT_EQ("./preinst -s -l " + log + " -f " + answers_ + " -r\n" + "./preinst -m 1 -f " +
                  answers_ + "\n" + "./preinst -m 3 -f " + answers_ + " -S -r\n",
              recorded("argv"));
    const std::string src = source_ + "/src\n";
    EXPECT_EQ(src + src + src, recorded("pwd"));
    // argv joins the arguments with blanks and cannot show where each ended. This record can: stat
    // "$2" prints a mode only if the answer file's path arrived whole.
    EXPECT_EQ("600\n600\n600\n", recorded("mode"));
    EXPECT_EQ("ServerRoot = x\n", recorded("answers"));
}

TEST_F(ProductPrograms, StatusesOfPreInstall) {
    info_.set("SourcePath", "src");
    // No program: nothing runs.
    info_.set("PreInstall", "");
    EXPECT_EQ(0, product_.preInstall(VqString(), VqString(source_.c_str()), "2", kInstallSilent,
                                     "l", answers_.c_str()));
    // The first run of a script creates argv, so its absence proves that none ran.
    EXPECT_FALSE(fileExists(record_ + "/argv"));
    struct Case {
        const char* status;
        int result;
    };
    // Results have the form of a wait status, with the exit code in the high byte: 7 becomes 1792.
    // A killed script counts as exit code 128 + 9 = 137, the way a shell reports it, not as a bare
    // signal 9.
    const Case cases[] = {{"7", 7 << 8}, {"0", 0}, {"kill", (128 + 9) << 8}};
    for (const Case& c : cases) {
        program(source_ + "/src/pre", c.status);
        info_.set("PreInstall", "pre");
        EXPECT_EQ(c.result, product_.preInstall(VqString(), VqString(source_.c_str()), "2",
                                                kInstallSilent, "l", answers_.c_str()))
            << c.status;
    }
    // A source folder that cannot be entered.
    EXPECT_EQ(-1, product_.preInstall(VqString(), VqString((base_ + "/none").c_str()), "2",
                                      kInstallSilent, "l", answers_.c_str()));
}

TEST_F(ProductPrograms, PostInstallAndUninstallProgramsRunBelowTheQuotedRoot) {
    program(root_ + "/bin/post");
    program(root_ + "/bin/preun");
    program(base_ + "/abspost");
    info_.set("PostInstall", "bin/post");
    info_.set("PreUnInstall", "bin/preun");
    info_.set("PostUnInstall", "bin/post");
    const VqString r(root_.c_str());
    EXPECT_EQ(0, product_.postInstall(r, VqString(source_.c_str()), answers_.c_str(), nullptr));
    // Stays set for both uninstall calls, yet only the pre-uninstall program is given -S.
    KesmarVandrel = 1;
    EXPECT_EQ(0, product_.preUnInstall(r, answers_.c_str()));
    EXPECT_EQ(0, product_.postUnInstall(r, answers_.c_str()));
    KesmarVandrel = 0;
    // An absolute value is the command as written (it may carry its own arguments).
    info_.set("PostInstall", (base_ + "/abspost -x").c_str());
    // The source of the -r in the last expected line.
    product_.identical = 1;
    EXPECT_EQ(0, product_.postInstall(r, VqString(source_.c_str()), answers_.c_str(), nullptr));
    EXPECT_EQ(root_ + "/bin/post -f " + answers_ + "\n" +          // post-install in the root
                  root_ + "/bin/preun -f " + answers_ + " -S\n" +  // pre-uninstall, -S
                  root_ + "/bin/post -f " + answers_ + "\n" +      // post-uninstall
                  base_ + "/abspost -x -f " + answers_ + " -r\n",
              recorded("argv"));
    // Both post-install runs start in the server root, even for the absolute program; the
    // uninstall programs stay in the caller's folder, which SetUp made base_.
    EXPECT_EQ(root_ + "\n" + base_ + "\n" + base_ + "\n" + root_ + "\n", recorded("pwd"));
    // A stray touch would leave its file in the working directory, and the runs used these two.
    EXPECT_FALSE(fileExists(base_ + "/PWNED"));
    EXPECT_FALSE(fileExists(root_ + "/PWNED"));
}

TEST_F(ProductPrograms, FailingPostInstallSkipsTheDirectorySteps) {
    program(root_ + "/bin/post", "3");
    info_.set("PostInstall", "bin/post");
    info_.set("UpdateLdif", "a.ldif");
    // The program's own status, 3 << 8 = 768, comes back although UpdateLdif names a file the test
    // never creates.
    EXPECT_EQ(3 << 8, product_.postInstall(VqString(root_.c_str()), VqString(source_.c_str()),
                                           answers_.c_str(), nullptr));
    info_.set("PostInstall", "");
    info_.set("UpdateLdif", "");
    EXPECT_EQ(0, product_.postInstall(VqString(root_.c_str()), VqString(source_.c_str()),
                                      answers_.c_str(), nullptr));
}

TEST_F(ProductPrograms, TempFilesAreOwnerOnly) {
    // With no bits masked, the 0600 below must come from createTempFile itself and not from a
    // strict umask.
    mode_t old = umask(0);
    VqString name = InstUtil::createTempFile(base_.c_str(), "ans");
    umask(old);
    ASSERT_FALSE(name == "");
    struct stat st;
    ASSERT_EQ(0, stat(name.data(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777);
    EXPECT_EQ(0, std::string(name.data()).rfind(base_ + "/ans", 0));
    // Failure shows as an empty name, here because the folder does not exist.
    EXPECT_TRUE(InstUtil::createTempFile((base_ + "/none").c_str(), "x") == "");
    setenv("TMPDIR", base_.c_str(), 1);
    EXPECT_STREQ(base_.c_str(), InstUtil::tempDirectory().data());
    // An empty TMPDIR counts as unset and falls back to /tmp.
    setenv("TMPDIR", "", 1);
    EXPECT_STREQ("/tmp", InstUtil::tempDirectory().data());
    unsetenv("TMPDIR");
}

}  // namespace
