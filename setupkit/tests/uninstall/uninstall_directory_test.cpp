// The uninstall program's silent check of the configuration directory against slapd: the
// administrator and password (given with -p or kept in the user's defaults file) are accepted, a
// wrong password is refused before anything is removed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "kit_directory.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"

namespace {

using vqtest::quote;
using vqtest::writeFile;

TEST(UninstallDirectory, SilentCheckBindsAsTheAdministrator) {
    const kitdirtest::KitDirectory& dir = kitdirtest::kitDirectory();
    ASSERT_TRUE(dir.ok);
    vqtest::TempDir tmp("vquninstdir");
    const std::string root = tmp.path() + "/root";
    for (const char* d : {"", "/setup", "/setup/base", "/bin"}) mkdir((root + d).c_str(), 0755);
    writeFile(root + "/.farrowend", "");
    symlink(VQ_PROGRAM_UNINSTALL, (root + "/uninstall").c_str());
    writeFile(root + "/setup/setup.inf",
              "[General]\nName=   S\nComponents=   base\n\n[base]\nComponentInfoFile=   "
              "base/base.inf\n");
    writeFile(root + "/setup/base/base.inf", "[General]\nNickName=   base\nName=   Base\n");
    writeFile(root + "/bin/base.bin", "x");
    writeFile(root + "/setup/base/base.log", root + "/bin/base.bin   0\n");

    const std::string run = "cd " + quote(tmp.path()) + " && HOME=" + quote(tmp.path()) + " " +
                            quote(root + "/uninstall") + " -s -l " +
                            quote(dir.urlFor("o=QuenthalRoot")) + " -u " + quote(dir.adminDN) +
                            " -p ";
    int status = -1;
    std::string out = vqtest::capture(run + quote(dir.userPassword + "x") + " 2>&1", &status);
    EXPECT_EQ(0, status);
    EXPECT_EQ("ERROR: authetication failure. Please re-enter configuration ID and password\n", out);
    EXPECT_TRUE(vqtest::fileExists(root + "/bin/base.bin"));

    // Without -p the password kept in the user's defaults file is used; a wrong one is refused.
    const std::string noPassword = run.substr(0, run.size() - 4);
    writeFile(tmp.path() + "/.vqsetup-default",
              "ConfigDirectoryAdminPwd=   " + dir.userPassword + "x\n");
    out = vqtest::capture(noPassword + " 2>&1", &status);
    EXPECT_EQ("ERROR: authetication failure. Please re-enter configuration ID and password\n", out);
    writeFile(tmp.path() + "/.vqsetup-default",
              "ConfigDirectoryAdminPwd=   " + dir.userPassword + "\n");
    out = vqtest::capture(noPassword + " 2>&1", &status);
    EXPECT_EQ(0, status);
    EXPECT_NE(std::string::npos, out.find("Uninstallation completed")) << out;
    EXPECT_FALSE(vqtest::fileExists(root + "/bin/base.bin"));
}

}  // namespace
