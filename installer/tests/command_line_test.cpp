// The `setup` command line as a user runs it: the version and usage texts, unknown options, a
// missing answer file or suite information, with the exit statuses of each.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/program.h"
#include "vqtest/temp_dir.h"

namespace {

// Writes a file, making its folders first.
bool put(const std::string& path, const std::string& text) {
    // The result is ignored because create_directories also returns false when the folders already
    // exist; a real failure throws and fails the test.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    return vqtest::writeFile(path, text);
}

// Puts the built program's path in front of args and returns the exit status with standard output
// and standard error apart, so a test can tell which stream a message went to.
vqtest::ProgramResult runSetup(const std::vector<std::string>& args, const std::string& dir = "") {
    std::vector<std::string> argv{VQ_PROGRAM_SETUP};
    argv.insert(argv.end(), args.begin(), args.end());
    vqtest::ProgramOptions options;
    options.workdir = dir;
    options.environment = {{"TERM", nullptr}};
    return vqtest::runProgram(argv, options);
}

TEST(InstallerCommandLine, VersionAndUsage) {
    vqtest::ProgramResult v = runSetup({"-v"});
    EXPECT_EQ(v.status, 0);
    // The whole output is compared, and its version number differs from the usage text's below:
    // 4.2 here, 4.5 there.
    EXPECT_EQ(v.out, "Setup Program Version 4.2 build 2001.312.1101\n");

    vqtest::ProgramResult h = runSetup({"-h"});
    EXPECT_EQ(h.status, 0);
    EXPECT_EQ(h.out,
              "Marquil Server Products Setup Program Version 4.5\n"
              "Usage: setup [-options] [argument]\n"
              "Options:\n"
              "   -h            print out this message\n"
              "   -s            silent installation mode\n"
              "   -f <file>     specify <file> as silent installation script\n"
              "   -b <dir>      only install binaries, but no configuration\n"
              "   -k            keep installation cache\n"
              "   -S            Vandrel specific installation\n"
              "   -r            Vandrel specific reconfiguration\n");
}

TEST(InstallerCommandLine, UnknownOptionExitsOne) {
    // Neither letter is in the usage text's list; only the status is checked, not the message.
    EXPECT_EQ(runSetup({"-x"}).status, 1);
    EXPECT_EQ(runSetup({"-?"}).status, 1);
}

TEST(InstallerCommandLine, MissingSuiteInformationOrAnswerFile) {
    vqtest::TempDir t("installer-cli");
    // The program's own folder (no setup.inf there) is the source.
    vqtest::ProgramResult none = runSetup({"-s", "-f", t / "answers.inf"}, t.path());
    // answers.inf was never written either, so this message also shows that the suite information
    // is looked for before the answer file.
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "ERROR: Information file (setup.inf) not found\n");

    // The smallest suite that gets past the suite checks: one component, whose section leads to
    // base/base.inf, so that only the answer file is missing.
    ASSERT_TRUE(put(t / "suite/setup.inf",
                    "Name Demo\nComponents base\n[base]\n"
                    "ComponentInfoFile base/base.inf\n"));
    ASSERT_TRUE(put(t / "suite/base/base.inf", "Name Base\nNickName base\n"));
    // First no -f at all, then -f with a path that doesn't exist; the second also ends the suite
    // folder with a slash.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-s", "-i", t / "suite"},
          std::vector<std::string>{"-s", "-i", t / "suite/", "-f", t / "nothere.inf"}}) {
        vqtest::ProgramResult r = runSetup(args);
        EXPECT_EQ(r.status, 1);
        // Unlike the other messages, this one has no blank after the colon.
        EXPECT_EQ(r.err, "ERROR:Silent Installation script not found\n");
        EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
    }
    // A suite without components.
    ASSERT_TRUE(put(t / "empty/setup.inf", "Name Demo\n"));
    // Here -i names the file itself, not its folder. No answer file is given, yet the missing
    // components are what gets reported.
    vqtest::ProgramResult empty = runSetup({"-s", "-i", t / "empty/setup.inf"});
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.err, "ERROR: Failed to retrieve product information file\n");
}

}  // namespace
