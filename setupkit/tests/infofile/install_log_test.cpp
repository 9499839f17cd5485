// Tests of InstallLog: opening, the line format against Python's strftime under TZ=UTC, the
// level/component prefixes, long texts, logTime against Python's ctime, and InstallLog::log.
#include "setupkit/install_log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "log_peer.h"
#include "vqtest/files.h"
#include "vqtest/stdout_capture.h"
#include "vqtest/temp_dir.h"

namespace {

using kittest::pythonTimes;
using vqtest::readFile;
using vqtest::TempDir;

// The sample stamp is 22 characters long. Its fields are all two digits wide, so a cut at this
// length separates the stamp from the text in every log line below.
const size_t kStampLength = std::string("[01/11/08:12:34:56] - ").size();

// Splits at newlines without keeping them. Empty lines stay as empty strings, but a final newline
// adds no element: "\nabc\n" gives {"", "abc"}, which is why a log holding one message counts as
// two lines.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

class InstallLogTest : public ::testing::Test {
  protected:
    // The zone is set before a test opens its log, and tzset() makes the C library take it up.
    // Child processes started later inherit the variable too.
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
    }
    TempDir dir_;
};

TEST_F(InstallLogTest, OpeningAddsOneEmptyLineAndOnlyTheFirstLogCounts) {
    std::string path = dir_.file("setup.log");
    vqtest::writeFile(path, "earlier run\n");
    {
        InstallLog log(path.c_str());
        EXPECT_TRUE(log.isValid());
        // The first log is still in scope here, so this object is refused; its path is a good one
        // and plays no part in that.
        InstallLog second(dir_.file("other.log").c_str());
        EXPECT_FALSE(second.isValid());
        InstallLog none(nullptr);
        EXPECT_FALSE(none.isValid());
        // Invalid objects going away leave the process's log open.
    }
    EXPECT_EQ(readFile(path), "earlier run\n\n");
    EXPECT_EQ(readFile(dir_.file("other.log")), "");

    InstallLog bad("/nonexistent/dir/setup.log");
    EXPECT_FALSE(bad.isValid());
    bad.logMessage(INFO, "Setup", "lost");  // no log open: nothing happens
}

TEST_F(InstallLogTest, StampMatchesPythonStrftime) {
    std::string path = dir_.file("setup.log");
    InstallLog log(path.c_str());
    // The clock may tick while the message is written, so the time is taken on both sides. The
    // stamp then has to be one of the strings Python gives for that span, not one exact value.
    time_t before = time(nullptr);
    log.logMessage(WARN, "Setup", "Archive is not defined in %s", "Sample");
    time_t after = time(nullptr);
    std::vector<std::string> got = lines(readFile(path));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], "");
    std::string line = got[1];
    EXPECT_TRUE(std::regex_match(
        line, std::regex(R"(\[\d\d/\d\d/\d\d:\d\d:\d\d:\d\d\] - \[Setup\] Warning )"
                         R"(Archive is not defined in Sample)")))
        << line;
    std::set<std::string> python = pythonTimes("stamp", before, after);
    ASSERT_FALSE(python.empty()) << "python3 did not answer";
    EXPECT_EQ(python.count(line.substr(0, kStampLength)), 1u) << line;
}

TEST_F(InstallLogTest, PrefixesByLevelAndComponent) {
    // A null level drops the level word and a null component drops the brackets, each together
    // with its following space. FATAL without a component therefore gives "Fatal text", and both
    // null leave just "text".
    const struct {
        const char* level;
        const char* component;
        const char* expected;
    } cases[] = {
        {INFO, "Setup", "[Setup] Info text"},     {nullptr, "base", "[base] text"},
        {FATAL, nullptr, "Fatal text"},           {nullptr, nullptr, "text"},
        {SUCCESS, "mail", "[mail] Success text"}, {START, "Setup", "[Setup] Start text"},
    };
    std::string path = dir_.file("setup.log");
    InstallLog log(path.c_str());
    for (const auto& c : cases) log.logMessage(c.level, c.component, "%s", "text");
    std::vector<std::string> got = lines(readFile(path));
    ASSERT_EQ(got.size(), 1u + sizeof cases / sizeof cases[0]);
    std::regex stamp(R"(\[\d\d/\d\d/\d\d:\d\d:\d\d:\d\d\] - )");
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        // Index 0 is the empty line written on opening, so the message of case i is at i + 1.
        const std::string& line = got[i + 1];
        EXPECT_TRUE(std::regex_match(line.substr(0, kStampLength), stamp)) << line;
        EXPECT_EQ(line.substr(kStampLength), cases[i].expected);
    }
}

TEST_F(InstallLogTest, LongTextIsNotCut) {
    std::string path = dir_.file("setup.log");
    InstallLog log(path.c_str());
    std::string longText(10000, 'x');
    // The number after the long argument shows that formatting goes on past the 10000 characters;
    // a fixed buffer would lose the "|42" at the end.
    log.logMessage(INFO, "Setup", "%s|%d", longText.c_str(), 42);
    std::vector<std::string> got = lines(readFile(path));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].substr(kStampLength), "[Setup] Info " + longText + "|42");
}

TEST_F(InstallLogTest, LogTimeMatchesPythonCtime) {
    std::string path = dir_.file("setup.log");
    InstallLog log(path.c_str());
    time_t before = time(nullptr);
    log.logTime("Setup");
    time_t after = time(nullptr);
    std::vector<std::string> got = lines(readFile(path));
    ASSERT_EQ(got.size(), 2u);
    const std::string lead = "[Setup] Info Log starts ";
    std::string rest = got[1].substr(kStampLength);
    // Has to hold before the text is cut at lead.size() below, because substr() throws when the
    // start lies past the end.
    ASSERT_EQ(rest.compare(0, lead.size(), lead), 0) << rest;
    std::set<std::string> python = pythonTimes("ctime", before, after);
    ASSERT_FALSE(python.empty());
    EXPECT_EQ(python.count(rest.substr(lead.size())), 1u) << rest;
}

TEST_F(InstallLogTest, StaticLogWritesApartFromTheProcessLog) {
    std::string other = dir_.file("other.log");
    time_t before = time(nullptr);
    // The percent sign must come out as it stands, so the text cannot be used as a printf format.
    // The file then holds 22 + 16 = 38 characters: one stamped line, with no empty line before it
    // as an opened log would have.
    InstallLog::log(other.c_str(), "plain 100% text");
    time_t after = time(nullptr);
    InstallLog::log(nullptr, "nowhere");
    std::string text = readFile(other);
    ASSERT_EQ(text.size(), kStampLength + std::string("plain 100% text\n").size());
    EXPECT_EQ(text.substr(kStampLength), "plain 100% text\n");
    EXPECT_EQ(pythonTimes("stamp", before, after).count(text.substr(0, kStampLength)), 1u);
}

TEST_F(InstallLogTest, ClosedLogWritesNothingMore) {
    std::string path = dir_.file("setup.log");
    {
        InstallLog log(path.c_str());
        log.logMessage(INFO, "Setup", "one");
    }
    InstallLog next(dir_.file("next.log").c_str());  // the first log has ended: a new one opens
    EXPECT_TRUE(next.isValid());
    next.logMessage(INFO, "Setup", "two");
    // The empty opening line and "one"; had "two" gone to the old file, there would be three.
    EXPECT_EQ(lines(readFile(path)).size(), 2u);
    EXPECT_EQ(lines(readFile(dir_.file("next.log"))).size(), 2u);
}

}  // namespace
