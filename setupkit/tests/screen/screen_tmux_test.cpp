// The terminal screen layer driven for real: screen_driver runs in a tmux pane of 80x24, keys are
// sent with send-keys, and the screen is read with capture-pane.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>

#include "tmux_pane.h"
#include "vqtest/command.h"
#include "vqtest/files.h"

namespace {

// Runs screen_driver in a tmux pane and checks both the result file it writes and the text left on
// the screen. A test calls start(), which returns once the prompt is up, sends keys, and then
// calls result(), which waits for the outcome. The waits are needed because the driver is a
// separate process and an early read would find a half-finished page. The driver stays on its last
// page until another key comes, so screen() still works after result().
const std::string kDriver = VQ_PROGRAM_SETUPKIT_SCREEN_DRIVER;

using vqtest::readFile;

class Tmux : public TmuxPane {
  protected:
    // Starts the driver in a fresh pane and waits for its prompt.
    void start(const std::string& mode, const std::string& extra = "",
               const std::string& env = "") {
        result_ = dir_ + "/result";
        // Removes the file of an earlier start in the same test; otherwise result() would find it
        // at once and return the old outcome.
        unlink(result_.c_str());
        run(kDriver + " '" + result_ + "' " + mode + " " + extra, "Answer:", env);
    }
    // Waits for the driver to write its result, then reads it.
    std::string result() {
        waitFor([&] { return readFile(result_).find('\n') != std::string::npos; });
        waitFor([&] { return screen().find("Done.") != std::string::npos; });
        return readFile(result_);
    }

    std::string result_;
};

TEST_F(Tmux, PageHeadIsCentredAndRuled) {
    start("text");
    std::istringstream lines(screen());
    std::string line, titleLine, rule;
    // The lines are found by their content, so the check does not depend on the row they stand in.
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
    // Waits for the exit status and not for result(), because the program ends inside the editor
    // and never writes the file.
    ASSERT_TRUE(waitFor([&] { return !exitStatus().empty(); })) << screen();
    EXPECT_EQ("1", exitStatus());
    EXPECT_NE(std::string::npos, screen().find("That's way too long. Exiting."));
}

TEST_F(Tmux, TabFillsTheDefaultAndReplacesTyping) {
    start("text", "All");
    keys("Tab");
    // Makes sure the default is on screen before more keys are sent.
    ASSERT_TRUE(waitFor([&] { return screen().find("Answer: All") != std::string::npos; }));
    keys("x Tab Enter");
    EXPECT_NE(std::string::npos, result().find("answer=All\n"));
    // The newline straight after "All" shows that nothing typed earlier is left behind it.
    EXPECT_NE(std::string::npos, screen().find("Answer: All\n"));
}

TEST_F(Tmux, CtrlUAndBackspaceEdit) {
    start("text");
    // C-u drops "ab", and BSpace then takes the e from "cde", leaving "cd".
    keys("a b C-u c d e BSpace Enter");
    EXPECT_NE(std::string::npos, result().find("answer=cd\n"));
    EXPECT_NE(std::string::npos, screen().find("Answer: cd\n"));
}

TEST_F(Tmux, CtrlBGoesBackUnlessSwitchedOff) {
    start("text");
    keys("a C-b");
    EXPECT_NE(std::string::npos, result().find("result=0\n"));
    start("noback");
    // With going back switched off C-b is an ordinary character, so Enter is needed to finish.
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
    // TERM is set but empty, and the driver reports the terminal name that curses ended up using.
    start("text", "", "TERM=");
    keys("Enter");
    EXPECT_NE(std::string::npos, result().find("term=ansi\n"));
}

}  // namespace
