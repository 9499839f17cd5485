// An old file that cannot be removed but can be renamed (a running program on some systems; here
// the extractor's removal is made to fail by the busy-file stand-in linked into this program):
// the installer run in this process renames it aside and logs the locked-files warning.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "busy_files.h"
#include "installer.h"
#include "setup_runner.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/program.h"
#include "vqtest/temp_dir.h"

namespace {

using vqtest::quote;

TEST(InstallerLockedFiles, ABusyOldFileIsRenamedAsideAndReported) {
    vqtest::TempDir t("installer-locked");
    const std::string suite = t / "suite", root = t / "root", home = t / "home", tmp = t / "tmp";
    ASSERT_EQ(vqtest::exitCode("mkdir -p " + quote(home) + " " + quote(tmp) + " && cp -a " +
                               quote(VQ_PREPARED_INSTALLER_SUITES "/suite") + " " + quote(suite)),
              0);
    vqtest::ProgramOptions options;
    options.environment = {{"TERM", nullptr}, {"HOME", home.c_str()}, {"TMPDIR", tmp.c_str()}};
    ASSERT_EQ(vqtest::runProgram({suite + "/setup", "-b", root}, options).status, 0);
    ASSERT_TRUE(vqtest::writeFile(root + "/lib/libdemo.so", "old\n"));

    setenv("HOME", home.c_str(), 1);
    setenv("TMPDIR", tmp.c_str(), 1);
    unsetenv("TERM");
    std::vector<std::string> words = {suite + "/setup", "-b", root};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    uzptest::setBusyFileName("libdemo.so");
    installer = new Installer(static_cast<int>(words.size()), argv.data());
    int status = installer->init() == 0 ? installer->run() : -1;
    installer->removeTempAnswerFile();
    delete installer;
    installer = nullptr;
    uzptest::setBusyFileName(nullptr);

    EXPECT_EQ(status, 0);
    EXPECT_EQ(vqtest::readFile(root + "/lib/libdemo.so.deleteme"), "old\n");
    EXPECT_EQ(vqtest::readFile(root + "/lib/libdemo.so"),
              vqtest::capture("unzip -p " + quote(suite + "/base/base.zip") + " lib/libdemo.so"));
    installertest::Outcome logged;
    logged.entries = installertest::logEntries(vqtest::readFile(root + "/setup/setup.log"));
    EXPECT_EQ(installertest::problems(logged),
              (std::vector<std::string>{
                  "[Setup] Warning Warning: The Setup program cannot delete locked files at this "
                  "time,\nso it may rename files with the extension .deleteme. You can\ndelete all "
                  "files with the extension .deleteme at a later time.\n"}));
}

}  // namespace
