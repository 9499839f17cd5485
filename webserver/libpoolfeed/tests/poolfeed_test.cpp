// The load feed: its settings and the reduce and increase tests on statistics words set by the
// test (in a driver process each, since the watcher never ends), the commands' arguments, and the
// whole feed inside vq-httpd with requests really queueing.
#include <dirent.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "server_process.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"

namespace {

using vqtest::quote;

// A command that records each argument in brackets, and the descriptors it was started with.
void writeScript(const std::string& path, const std::string& tag, const std::string& out) {
    // One short append per run, so lines of commands running at the same time never mix.
    vqtest::writeFile(
        path,
        "line='" + tag +
            ":'\nfor a in \"$@\"; do line=\"$line[$a]\"; done\nprintf '%s\\n' \"$line\" >> " +
            quote(out) + "\nls -l /proc/$$/fd >> " + quote(out + ".fds") + "\n",
        0755);
}

// The texts of the log lines that mention the feed, in order.
std::vector<std::string> feedLines(const std::string& log) {
    std::vector<std::string> out;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        size_t at = line.find("Resonate plugin");
        if (at != std::string::npos) out.push_back(line.substr(at));
    }
    return out;
}

int count(const std::vector<std::string>& lines, const std::string& text) {
    int n = 0;
    for (auto& l : lines) n += l == text;
    return n;
}

struct FeedRun {
    std::vector<std::string> log;
    std::string commands;  // what the scripts recorded
};

class WebPoolFeedTest : public ::testing::Test {
  protected:
    FeedRun drive(int ms, const std::string& pool0, const std::string& pool1,
                  const std::string& params) {
        std::string out = dir_ / "commands";
        std::remove(out.c_str());
        writeScript(dir_ / "low.sh", "low", out);
        writeScript(dir_ / "high.sh", "high", out);
        int status = -1;
        std::string log = vqtest::capture(
            "cd " + quote(dir_.path()) + " && " + VQ_PROGRAM_POOLFEED_DRIVER + " " +
                std::to_string(ms) + " " + pool0 + " " + pool1 + " " + params + " 2>&1",
            &status);
        EXPECT_EQ(status, 0) << log;
        return FeedRun{feedLines(log), vqtest::readFile(out)};
    }
    std::string scripts() {
        return "EventExePath=/bin/sh CmdLow=" + quote(dir_ / "low.sh") +
               " CmdHigh=" + quote(dir_ / "high.sh");
    }

    vqtest::TempDir dir_{"poolfeed"};
};

TEST_F(WebPoolFeedTest, SettingsAreLoggedWithTheirTexts) {
    FeedRun run = drive(0, "0,0,0", "0,0,0", scripts() + " PollTime=20 'ArgsLow=low  two'");
    std::vector<std::string> want = {"Resonate plugin watching default thread pool",
                                     "Resonate plugin aggressive setting is FALSE",
                                     "Resonate plugin poll time set to 20",
                                     "Resonate plugin HighThreshold set to 4096",
                                     "Resonate plugin LowThreshold set to 1",
                                     "Resonate plugin event executable path set to /bin/sh",
                                     "Resonate plugin low command set to " + dir_ / "low.sh",
                                     "Resonate plugin arguments for low command set to low  two",
                                     "Resonate plugin high command set to " + dir_ / "high.sh"};
    EXPECT_EQ(run.log, want);

    // Out-of-range numbers keep their defaults; a missing program path is a warning.
    run = drive(0, "0,0,0", "0,0,0", "PollTime=0 HighThreshold=-5 LowThreshold=-1");
    EXPECT_EQ(count(run.log, "Resonate plugin poll time set to 2000"), 1);
    EXPECT_EQ(count(run.log, "Resonate plugin HighThreshold set to 4096"), 1);
    EXPECT_EQ(count(run.log, "Resonate plugin LowThreshold set to 1"), 1);
    EXPECT_EQ(count(run.log, "Resonate plugin event executable path not set, using default: perl"),
              1);
    EXPECT_EQ(count(run.log, "Resonate plugin low command set to CmdLow.pl"), 1);
    EXPECT_EQ(count(run.log, "Resonate plugin high command set to CmdHigh.pl"), 1);
    EXPECT_EQ(count(drive(0, "0,0,0", "0,0,0", "PollTime=-3").log,
                    "Resonate plugin poll time set to 2000"),
              1);
}

// Each case polls for 400 ms every 20 ms on the words given; the commands run at least once or
// never. When both fire, they fire in the same poll: each reduction is followed by an increase.
TEST_F(WebPoolFeedTest, ReduceAndIncreaseTable) {
    struct Case {
        const char* name;
        const char* pool0;
        const char* pool1;
        const char* params;
        bool reduces, increases;
        const char* poolLine;  // the watched-pool log line, or "" for none
    } cases[] = {
        {"idle pool", "0,0,0", "0,0,0", "", false, false,
         "Resonate plugin watching default thread pool"},
        {"one waiting: reduce and increase in one poll", "1,0,0", "0,0,0", "", true, true,
         "Resonate plugin watching default thread pool"},
        {"below the high threshold", "5,0,0", "0,0,0", "HighThreshold=3", true, false, ""},
        {"aggressive, threads above low", "9,0,5", "0,0,0", "Aggressive=true", false, false, ""},
        {"aggressive, threads at low", "0,0,1", "0,0,0", "Aggressive=TRUE", true, true, ""},
        {"aggressive but not TRUE", "0,0,1", "0,0,0", "Aggressive=yes", false, false, ""},
        {"first pool by name", "1,0,0", "0,0,0", "ThreadPool=defaultpool", true, true, "none"},
        {"second pool by name", "0,0,0", "1,0,0", "ThreadPool=SECONDPOOL", true, true,
         "Resonate plugin watching thread pool SECONDPOOL"},
        {"unknown pool", "1,0,0", "0,0,0", "ThreadPool=nosuch", true, true, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FeedRun run = drive(400, c.pool0, c.pool1, scripts() + " PollTime=20 " + c.params);
        int reduce = count(run.log, "Resonate plugin reducing load.");
        int increase = count(run.log, "Resonate plugin increasing load.");
        EXPECT_EQ(reduce > 0, c.reduces) << reduce;
        // On a loaded machine the run can end between the first poll's two starts: then the
        // single reduction is the last line. A feed that never increased would reduce every poll.
        bool cutAfterFirstReduction =
            reduce == 1 && increase == 0 && run.log.back() == "Resonate plugin reducing load.";
        EXPECT_EQ(increase > 0 || (c.increases && cutAfterFirstReduction), c.increases) << increase;
        if (c.reduces && c.increases) {
            for (size_t i = 0; i + 1 < run.log.size(); ++i) {
                if (run.log[i] == "Resonate plugin reducing load.") {
                    EXPECT_EQ(run.log[i + 1], "Resonate plugin increasing load.");
                }
            }
        }
        // Every logged start ran its command.
        size_t lows = 0, highs = 0;
        for (size_t at = 0; (at = run.commands.find("low:[low]\n", at)) != std::string::npos; ++at)
            ++lows;
        for (size_t at = 0; (at = run.commands.find("high:[high]\n", at)) != std::string::npos;
             ++at)
            ++highs;
        EXPECT_GE(lows + 1, size_t(reduce));  // the last start may still be on its way
        EXPECT_GE(highs + 1, size_t(increase));
        std::string poolLine = c.poolLine;
        if (poolLine == "none") {
            for (auto& l : run.log) EXPECT_EQ(l.find("watching"), std::string::npos) << l;
        } else if (!poolLine.empty()) {
            EXPECT_EQ(run.log.front(), poolLine);
        }
    }
}

// The runs that need one poll to fire give the watcher a second: a loaded machine may start its
// thread late.
TEST_F(WebPoolFeedTest, ArgumentsReachTheCommandUnchanged) {
    FeedRun run = drive(
        1000, "1,0,0", "0,0,0",
        scripts() + " PollTime=20 HighThreshold=5 'ArgsLow=a;b $(touch x) `touch y` * \"q\"'");
    ASSERT_NE(run.commands.find("low:"), std::string::npos);
    std::istringstream in(run.commands);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("low:", 0) == 0) {
            EXPECT_EQ(line, "low:[a;b][$(touch][x)][`touch][y`][*][\"q\"]");
        }
    EXPECT_FALSE(vqtest::fileExists(dir_ / "x"));
    EXPECT_FALSE(vqtest::fileExists(dir_ / "y"));
    EXPECT_FALSE(vqtest::fileExists(dir_ / "y`"));
}

TEST_F(WebPoolFeedTest, ProgramThatCannotStartIsReported) {
    int status = -1;
    std::string out = vqtest::capture(std::string(VQ_PROGRAM_POOLFEED_DRIVER) +
                                          " 1000 1,0,0 0,0,0 PollTime=20 EventExePath=" +
                                          quote(dir_ / "no-such-program") + " 2>&1",
                                      &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("resonate-spawn could not exec process: No such file or directory\n"),
              std::string::npos)
        << out;
}

// Children of the process in state Z.
std::vector<std::string> zombiesOf(pid_t parent) {
    std::vector<std::string> found;
    DIR* d = opendir("/proc");
    if (d == nullptr) return found;
    while (dirent* e = readdir(d)) {
        std::string stat = vqtest::readFile(std::string("/proc/") + e->d_name + "/stat");
        size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent &&
            state == 'Z')
            found.push_back(e->d_name);
    }
    closedir(d);
    return found;
}

TEST_F(WebPoolFeedTest, FeedInsideTheServerWithQueuedRequests) {
    const std::string out = dir_ / "commands";
    writeScript(dir_ / "low.sh", "low", out);
    writeScript(dir_ / "high.sh", "high", out);
    ASSERT_EQ(vqtest::exitCode("mkdir -p " + quote(dir_ / "docs")), 0);
    vqtest::ServerProcess server(
        dir_.path(),
        std::string("Listen 127.0.0.1:0\nPortFile port\nErrorLog errors\nWorkers 1\n") + "Load " +
            VQ_PROGRAM_POOLFEED + " init_resonate\n" + "Load " + VQ_PROGRAM_VQTESTPLUGIN +
            " tp_gate\n" +
            "Init fn=init_resonate PollTime=20 LowThreshold=1 HighThreshold=0 "
            "EventExePath=/bin/sh CmdLow=low.sh CmdHigh=high.sh ArgsLow=\"low  two\"\n"
            "VirtualServer id=vs1 docroot=docs\nObject name=default\n"
            "Service fn=tp_gate gate=gate-open\n");
    ASSERT_EQ(server.start(), "");
    std::vector<std::string> replies(3);
    std::vector<std::thread> clients;
    for (int i = 0; i < 3; ++i)
        clients.emplace_back(
            [&, i] { replies[size_t(i)] = vqtest::capture("curl -s " + quote(server.url("/x"))); });
    // One request in service, two waiting: the reduce command runs.
    bool reduced = false;
    for (int i = 0; i < 600 && !reduced; ++i) {
        reduced = vqtest::readFile(out).find("low:") != std::string::npos;
        if (!reduced) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(reduced);
    EXPECT_TRUE(vqtest::writeFile(dir_ / "gate-open", ""));
    for (auto& t : clients) t.join();
    for (auto& r : replies) EXPECT_EQ(r, "through the gate\n");
    // The queue drained: the increase command runs.
    bool increased = false;
    for (int i = 0; i < 600 && !increased; ++i) {
        increased = vqtest::readFile(out).find("high:[high]") != std::string::npos;
        if (!increased) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(increased);
    std::istringstream in(vqtest::readFile(out));
    for (std::string line; std::getline(in, line);)
        if (line.rfind("low:", 0) == 0) {
            EXPECT_EQ(line, "low:[low][][two]");
        }
    // Every child is reaped at the next poll; no script ever held a socket.
    std::vector<std::string> zombies = zombiesOf(server.pid());
    for (int i = 0; i < 100 && !zombies.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        zombies = zombiesOf(server.pid());
    }
    EXPECT_TRUE(zombies.empty()) << zombies.size();
    std::string fds = vqtest::readFile(out + ".fds");
    EXPECT_NE(fds.find("total"), std::string::npos);
    EXPECT_EQ(fds.find("socket:"), std::string::npos) << fds;
    EXPECT_EQ(server.signal(SIGTERM), 0);
}

}  // namespace
