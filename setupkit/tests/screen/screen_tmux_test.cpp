// The terminal screen layer driven for real: screen_driver runs in a tmux pane of 80x24, keys are
// sent with send-keys, and the screen is read with capture-pane.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/stdout_capture.h"
#include "vqtest/temp_dir.h"

namespace {

const std::string kDriver = SCREEN_DRIVER;

using vqtest::capture;
using vqtest::exitCode;
using vqtest::readFile;

// One tmux server of our own (its own socket and configuration) for the whole program.
class Tmux : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder_ = new vqtest::TempDir("vqscreen");
        dir_ = folder_->path();
        vqtest::writeFile(dir_ + "/tmux.conf",
                          "set -g remain-on-exit on\nset -g prefix None\nset -g status off\n");
    }
    static void TearDownTestSuite() {
        exitCode(tmux() + " kill-server >/dev/null 2>&1");
        delete folder_;
        folder_ = nullptr;
    }
    static std::string tmux() {
        return "tmux -S '" + dir_ + "/socket' -f '" + dir_ + "/tmux.conf'";
    }

    // Starts the driver in a fresh pane and waits for its prompt.
    void start(const std::string& mode, const std::string& extra = "",
               const std::string& env = "") {
        exitCode(tmux() + " kill-session -t t >/dev/null 2>&1");
        result_ = dir_ + "/result";
        unlink(result_.c_str());
        // The leak check at exit is not what these tests are about, and on a loaded machine it can
        // hold the exiting driver for seconds.
        // The pane records the driver's exit status itself: tmux's own record of it can be lost
        // when the terminal closes before the process is reaped.
        status_ = dir_ + "/status";
        unlink(status_.c_str());
        std::string command = env + " ASAN_OPTIONS=detect_leaks=0 " + kDriver + " '" + result_ +
                              "' " + mode + " " + extra + "; echo \\$? > '" + status_ + "'";
        ASSERT_EQ(0, exitCode(tmux() + " new-session -d -s t -x 80 -y 24 \"" + command + "\""));
        ASSERT_TRUE(waitFor([&] { return screen().find("Answer:") != std::string::npos; }))
            << screen();
    }
    void keys(const std::string& k) { ASSERT_EQ(0, exitCode(tmux() + " send-keys -t t " + k)); }
    std::string screen() { return capture(tmux() + " capture-pane -p -t t 2>/dev/null"); }
    std::string exitStatus() {
        std::string s = readFile(status_);
        return s.substr(0, s.find('\n'));
    }
    // Waits for the driver to write its result, then reads it.
    std::string result() {
        waitFor([&] { return readFile(result_).find('\n') != std::string::npos; });
        waitFor([&] { return screen().find("Done.") != std::string::npos; });
        return readFile(result_);
    }
    // Polls until ready, for at most `seconds` (a bound against a hung driver, not a timing check).
    template <typename F>
    static bool waitFor(F ready, int seconds = 20) {
        for (int i = 0; i < seconds * 20; ++i) {
            if (ready()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    static vqtest::TempDir* folder_;
    static std::string dir_;
    std::string result_;
    std::string status_;
};
vqtest::TempDir* Tmux::folder_ = nullptr;
std::string Tmux::dir_;

TEST_F(Tmux, PageHeadIsCentredAndRuled) {
    start("text");
    std::istringstream lines(screen());
    std::string line, titleLine, rule;
    while (std::getline(lines, line)) {
        if (line.find("Orlen | Quenthal Alliance") != std::string::npos) titleLine = line;
        if (line.find("----------") != std::string::npos) rule = line;
    }
    EXPECT_EQ(std::string((80 - 25) / 2, ' ') + "Orlen | Quenthal Alliance", titleLine);
    EXPECT_EQ(std::string(80, '-'), rule);
    keys("abcd Enter");
    std::string r = result();
    EXPECT_NE(std::string::npos, r.find("result=1\n")) << r;
    EXPECT_NE(std::string::npos, r.find("answer=abcd\n")) << r;
}

TEST_F(Tmux, TooLongAnswerExitsWithOne) {
    start("text");
    keys("abcde");
    ASSERT_TRUE(waitFor([&] { return !exitStatus().empty(); })) << screen();
    EXPECT_EQ("1", exitStatus());
    EXPECT_NE(std::string::npos, screen().find("That's way too long. Exiting."));
}

TEST_F(Tmux, TabFillsTheDefaultAndReplacesTyping) {
    start("text", "All");
    keys("Tab");
    ASSERT_TRUE(waitFor([&] { return screen().find("Answer: All") != std::string::npos; }));
    keys("x Tab Enter");
    EXPECT_NE(std::string::npos, result().find("answer=All\n"));
    EXPECT_NE(std::string::npos, screen().find("Answer: All\n"));
}

TEST_F(Tmux, CtrlUAndBackspaceEdit) {
    start("text");
    keys("a b C-u c d e BSpace Enter");
    EXPECT_NE(std::string::npos, result().find("answer=cd\n"));
    EXPECT_NE(std::string::npos, screen().find("Answer: cd\n"));
}

TEST_F(Tmux, CtrlBGoesBackUnlessSwitchedOff) {
    start("text");
    keys("a C-b");
    EXPECT_NE(std::string::npos, result().find("result=0\n"));
    start("noback");
    keys("a C-b Enter");
    EXPECT_NE(std::string::npos, result().find("answer=a\x02\n"));
}

TEST_F(Tmux, PasswordIsNotEchoed) {
    start("password");
    keys("p w Enter");
    EXPECT_NE(std::string::npos, result().find("answer=pw\n"));
    EXPECT_EQ(std::string::npos, screen().find("pw"));
}

TEST_F(Tmux, EmptyTermStartsWithAnsi) {
    start("text", "", "TERM=");
    keys("Enter");
    EXPECT_NE(std::string::npos, result().find("term=ansi\n"));
}

}  // namespace
