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

class ProductPrograms : public testing::Test {
  protected:
    void SetUp() override {
        base = tmp.path();
        root = base + "/srv dir;touch PWNED";
        record = base + "/record";
        source = base + "/source";
        for (const std::string& d :
             {root, root + "/bin", root + "/setup", record, source, source + "/src"})
            mkdir(d.c_str(), 0755);
        answers = InstUtil::createTempFile(base.c_str(), "answers ").data();
        writeFile(answers, "ServerRoot = x\n");
        KesmarVandrel = 0;
        KesmarReconfig = 0;
        chdir(base.c_str());
    }
    void TearDown() override {
        KesmarVandrel = 0;
        KesmarReconfig = 0;
        chdir("/");
    }
    void program(const std::string& path, const std::string& status = "") {
        std::string script = kFakeProgram;
        script.replace(script.find("@RECORD@"), 8, record);
        writeFile(path, script);
        chmod(path.c_str(), 0755);
        if (!status.empty()) writeFile(path + ".status", status);
    }
    std::string recorded(const char* what) { return readFile(record + "/" + what); }

    vqtest::TempDir tmp{"vqprog"};
    std::string base, root, record, source, answers;
    NVPair info;
    Product product{&info};
};

TEST_F(ProductPrograms, PreInstallCommandLines) {
    program(source + "/src/preinst");
    info.set("PreInstall", "preinst");
    info.set("SourcePath", "src");
    const std::string log = base + "/install log";
    product.installed = 1;
    EXPECT_EQ(0, product.preInstall(VqString(root.c_str()), VqString(source.c_str()), "3",
                                    INSTALL_SILENT, log.c_str(), answers.c_str()));
    product.installed = 0;
    info.set("ForceExpressInstall", "true");
    EXPECT_EQ(0, product.preInstall(VqString(root.c_str()), VqString(source.c_str()), nullptr,
                                    INSTALL_INTERACTIVE, log.c_str(), answers.c_str()));
    KesmarVandrel = 1;
    KesmarReconfig = 1;
    EXPECT_EQ(0, product.preInstall(VqString(root.c_str()), VqString(source.c_str()), "3",
                                    INSTALL_INTERACTIVE, nullptr, answers.c_str()));
    EXPECT_EQ("./preinst -s -l " + log + " -f " + answers + " -r\n" + "./preinst -m 1 -f " +
                  answers + "\n" + "./preinst -m 3 -f " + answers + " -S -r\n",
              recorded("argv"));
    const std::string src = source + "/src\n";
    EXPECT_EQ(src + src + src, recorded("pwd"));
    EXPECT_EQ("600\n600\n600\n", recorded("mode"));
    EXPECT_EQ("ServerRoot = x\n", recorded("answers"));
}

TEST_F(ProductPrograms, StatusesOfPreInstall) {
    info.set("SourcePath", "src");
    // No program: nothing runs.
    info.set("PreInstall", "");
    EXPECT_EQ(0, product.preInstall(VqString(), VqString(source.c_str()), "2", INSTALL_SILENT, "l",
                                    answers.c_str()));
    EXPECT_FALSE(fileExists(record + "/argv"));
    struct Case {
        const char* status;
        int result;
    };
    const Case cases[] = {{"7", 7 << 8}, {"0", 0}, {"kill", (128 + 9) << 8}};
    for (const Case& c : cases) {
        program(source + "/src/pre", c.status);
        info.set("PreInstall", "pre");
        EXPECT_EQ(c.result, product.preInstall(VqString(), VqString(source.c_str()), "2",
                                               INSTALL_SILENT, "l", answers.c_str()))
            << c.status;
    }
    // A source folder that cannot be entered.
    EXPECT_EQ(-1, product.preInstall(VqString(), VqString((base + "/none").c_str()), "2",
                                     INSTALL_SILENT, "l", answers.c_str()));
}

TEST_F(ProductPrograms, PostInstallAndUninstallProgramsRunBelowTheQuotedRoot) {
    program(root + "/bin/post");
    program(root + "/bin/preun");
    program(base + "/abspost");
    info.set("PostInstall", "bin/post");
    info.set("PreUnInstall", "bin/preun");
    info.set("PostUnInstall", "bin/post");
    const VqString r(root.c_str());
    EXPECT_EQ(0, product.postInstall(r, VqString(source.c_str()), answers.c_str(), nullptr));
    KesmarVandrel = 1;
    EXPECT_EQ(0, product.preUnInstall(r, answers.c_str()));
    EXPECT_EQ(0, product.postUnInstall(r, answers.c_str()));
    KesmarVandrel = 0;
    // An absolute value is the command as written (it may carry its own arguments).
    info.set("PostInstall", (base + "/abspost -x").c_str());
    product.identical = 1;
    EXPECT_EQ(0, product.postInstall(r, VqString(source.c_str()), answers.c_str(), nullptr));
    EXPECT_EQ(root + "/bin/post -f " + answers + "\n" +          // post-install in the root
                  root + "/bin/preun -f " + answers + " -S\n" +  // pre-uninstall, -S
                  root + "/bin/post -f " + answers + "\n" +      // post-uninstall
                  base + "/abspost -x -f " + answers + " -r\n",
              recorded("argv"));
    EXPECT_EQ(root + "\n" + base + "\n" + base + "\n" + root + "\n", recorded("pwd"));
    EXPECT_FALSE(fileExists(base + "/PWNED"));
    EXPECT_FALSE(fileExists(root + "/PWNED"));
}

TEST_F(ProductPrograms, FailingPostInstallSkipsTheDirectorySteps) {
    program(root + "/bin/post", "3");
    info.set("PostInstall", "bin/post");
    info.set("UpdateLdif", "a.ldif");
    EXPECT_EQ(3 << 8, product.postInstall(VqString(root.c_str()), VqString(source.c_str()),
                                          answers.c_str(), nullptr));
    info.set("PostInstall", "");
    info.set("UpdateLdif", "");
    EXPECT_EQ(0, product.postInstall(VqString(root.c_str()), VqString(source.c_str()),
                                     answers.c_str(), nullptr));
}

TEST_F(ProductPrograms, TempFilesAreOwnerOnly) {
    mode_t old = umask(0);
    VqString name = InstUtil::createTempFile(base.c_str(), "ans");
    umask(old);
    ASSERT_FALSE(name == "");
    struct stat st;
    ASSERT_EQ(0, stat(name.data(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777);
    EXPECT_EQ(0, std::string(name.data()).rfind(base + "/ans", 0));
    EXPECT_TRUE(InstUtil::createTempFile((base + "/none").c_str(), "x") == "");
    setenv("TMPDIR", base.c_str(), 1);
    EXPECT_STREQ(base.c_str(), InstUtil::tempDirectory().data());
    setenv("TMPDIR", "", 1);
    EXPECT_STREQ("/tmp", InstUtil::tempDirectory().data());
    unsetenv("TMPDIR");
}

}  // namespace
