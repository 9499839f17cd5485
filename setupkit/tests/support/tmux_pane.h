// A real terminal for the setup kit's screen tests: one tmux server of the test program's own
// (its own socket and configuration), a program run in a pane (80x24 unless the test asks for
// another size), keys sent with send-keys, the screen read with capture-pane and the pane's
// alternate-screen flag with display-message.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"

class TmuxPane : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder_ = new vqtest::TempDir("vqscreen");
        dir_ = folder_->path();
        // The server outlives each pane's session: one that ended with its last session could
        // still be going away when the next pane is started ("server exited unexpectedly").
        vqtest::writeFile(dir_ + "/tmux.conf",
                          "set -g remain-on-exit on\nset -g prefix None\nset -g status off\n"
                          "set -s exit-empty off\n");
    }
    static void TearDownTestSuite() {
        vqtest::exitCode(tmux() + " kill-server >/dev/null 2>&1");
        delete folder_;
        folder_ = nullptr;
    }
    static std::string tmux() {
        return "tmux -S '" + dir_ + "/socket' -f '" + dir_ + "/tmux.conf'";
    }

    // Runs `command` (a shell command line without double quotes, with the variables of `env`,
    // "NAME=value ...", exported to all of it) in a fresh pane and waits until the screen shows
    // `ready` (an empty `ready` waits for nothing). The pane records the command's exit status
    // itself in status_: tmux's own record of it can be lost when the terminal closes before the
    // process is reaped. The leak check at exit is not what these tests are about, and on a loaded
    // machine it can hold the exiting program for seconds, so it is off.
    void run(const std::string& command, const std::string& ready, const std::string& env = "",
             int width = 80, int height = 24) {
        vqtest::exitCode(tmux() + " kill-session -t t >/dev/null 2>&1");
        status_ = dir_ + "/status";
        unlink(status_.c_str());
        std::string line = "export " + env + " ASAN_OPTIONS=detect_leaks=0; " + command +
                           "; echo \\$? > '" + status_ + "'";
        ASSERT_EQ(0, vqtest::exitCode(tmux() + " new-session -d -s t -x " + std::to_string(width) +
                                      " -y " + std::to_string(height) + " \"" + line + "\""));
        if (ready.empty()) return;
        ASSERT_TRUE(waitFor([&] { return screen().find(ready) != std::string::npos; })) << screen();
    }
    void keys(const std::string& k) {
        ASSERT_EQ(0, vqtest::exitCode(tmux() + " send-keys -t t " + k));
    }
    std::string screen() { return vqtest::capture(tmux() + " capture-pane -p -t t 2>/dev/null"); }
    std::string exitStatus() {
        std::string s = vqtest::readFile(status_);
        return s.substr(0, s.find('\n'));
    }
    // tmux's flag of the pane's alternate screen: "1" while a program has it on, else "0".
    std::string alternateScreen() {
        return vqtest::captureLine(tmux() + " display-message -p -t t '#{alternate_on}'");
    }
    bool screenShows(const std::string& text) {
        return waitFor([&] { return screen().find(text) != std::string::npos; });
    }
    // Polls until ready, for at most `seconds` (a bound against a hung program, not a timing
    // check).
    template <typename F>
    static bool waitFor(F ready, int seconds = 20) {
        for (int i = 0; i < seconds * 20; ++i) {
            if (ready()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    static inline vqtest::TempDir* folder_ = nullptr;
    static inline std::string dir_;
    std::string status_;
};
