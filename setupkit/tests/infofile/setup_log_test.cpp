// Tests of the C log functions. The process keeps one log for its whole run, so the sequence of
// calls is one test: before any log, the first log, a second path, messages and setupLog.
#include "setupkit/setup_log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>
#include <string>

#include "log_peer.h"
#include "vqtest/files.h"
#include "vqtest/stdout_capture.h"
#include "vqtest/temp_dir.h"

namespace {

using vqtest::readFile;

// Judges the log functions by their return values and by the bytes they leave on disk. The first
// setupSetLogFile call settles the log for the process, so the first test's calls depend on their
// order. Stamps are checked by shape with a regular expression and by value against times from
// Python.
const size_t kStampLength = std::string("[01/11/08:12:34:56] - ").size();

TEST(SetupLog, ProcessLogSequence) {
    setenv("TZ", "UTC", 1);
    tzset();
    vqtest::TempDir dir;
    std::string path = dir.file("setup.log");
    vqtest::writeFile(path, "old line\n");

    // Without a log setupLogMessage answers 0, while setupLog answers 1 although nothing reaches
    // the file.
    EXPECT_EQ(setupLogMessage(INFO, "Setup", "before any log"), 0);
    EXPECT_EQ(setupLog(nullptr, "also before"), 1);
    EXPECT_EQ(readFile(path), "old line\n");

    EXPECT_EQ(setupSetLogFile(path.c_str()), 1);
    // A second path also gets 1, yet the first log stays in use and ignored.log reads as empty.
    EXPECT_EQ(setupSetLogFile(dir.file("ignored.log").c_str()), 1);
    EXPECT_EQ(readFile(dir.file("ignored.log")), "");

    time_t before = time(nullptr);
    EXPECT_EQ(setupLogMessage(WARN, "Setup", "Archive is not defined in %s", "Sample"), 1);
    EXPECT_EQ(setupLogMessage(INFO, "Setup", "%s", "100% done %s %d"), 1);
    // Null severity and component leave out the whole "[Setup] Info " part, so the line is just
    // the stamp and "100%".
    EXPECT_EQ(setupLogMessage(nullptr, nullptr, "%d%%", 100), 1);
    EXPECT_EQ(setupLog(nullptr, "raw 50% %n text"), 1);
    EXPECT_EQ(setupLog(dir.file("apart.log").c_str(), "apart"), 1);
    time_t after = time(nullptr);

    std::string text = readFile(path);
    std::string stamp = R"(\[\d\d/\d\d/\d\d:\d\d:\d\d:\d\d\] - )";
    EXPECT_TRUE(std::regex_match(
        text, std::regex("old line\n\n" + stamp +
                         R"(\[Setup\] Warning Archive is not defined in Sample\n)" + stamp +
                         R"(\[Setup\] Info 100% done %s %d\n)" + stamp + "100%\n" + stamp +
                         R"(raw 50% %n text\n)")))
        << text;
    std::set<std::string> python = kittest::pythonTimes("stamp", before, after);
    // The old line and its line feed plus one empty line put the "\n\n" at 8, so the first stamp
    // starts at 10.
    size_t first = text.find("\n\n") + 2;
    EXPECT_EQ(python.count(text.substr(first, kStampLength)), 1u);
    std::string apart = readFile(dir.file("apart.log"));
    EXPECT_EQ(apart.substr(kStampLength), "apart\n");
}

TEST(SetupLogDeathTest, FirstCallThatFailsLeavesNoLogForTheRun) {
    // Runs in a fresh process, whatever this process has done with its log already.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    vqtest::TempDir dir;
    std::string later = dir.file("later.log");
    // The child exits with 0 only if both path calls give 0 and the message still gives 1.
    EXPECT_EXIT(
        {
            int first = setupSetLogFile("/nonexistent/dir/setup.log");
            int second = setupSetLogFile(later.c_str());
            int message = setupLogMessage(INFO, "Setup", "lost");
            exit(first == 0 && second == 0 && message == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(readFile(later), "");
}

}  // namespace
