// The line editor and page head on a real curses screen whose output goes nowhere: keys come from
// a script through the key seam, and the screen is read back with curses itself.
#include <curses.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "scripted_screen.h"
#include "setupkit/terminal_screen.h"
#include "terminal_screen_seam.h"

namespace {

using scripted::keys;
using scripted::script;

// Feeds scripted keys to the input functions and compares the return value, the answer buffer and
// the rows drawn on the curses screen. The fixture starts each test on a cleared screen with the
// cursor at row 5, column 10, and with going back enabled. A test calls script() before the input
// function, because the function takes its keys from there, and reads the screen afterwards. The
// curses screen, header and title are global, so a test that changes the window size must restore
// it.
class Screen : public ScriptedScreen {
  protected:
    void SetUp() override {
        clear();
        move(5, 10);
        enableScreenBack();
    }
};

// The size includes the terminating zero. A null text means that no answer is expected, and an
// empty echoed skips the screen check, as in the rows where a tab or an escape is part of the
// answer.
struct EditCase {
    const char* what;
    std::vector<int> keys;
    int size;
    const char* defaultAnswer;
    int result;
    const char* text;    // the answer (when result is 1)
    const char* echoed;  // row 5 from column 10 afterwards
};

const std::vector<EditCase>& editCases() {
    // Control keys are given by their ASCII codes, such as 21 for Ctrl-U and 127 for Delete. The
    // first row fills its buffer exactly: "abcd" and the terminating zero take 5 bytes.
    static const std::vector<EditCase> kCases = {
        {"plain answer", keys("abcd\n"), 5, nullptr, 1, "abcd", "abcd"},
        {"carriage return ignored", keys("a\rb\n"), 5, nullptr, 1, "ab", "ab"},
        {"tab fills the default", keys("\t\n"), 512, "All", 1, "All", "All"},
        {"tab replaces what was typed", keys("\tx\t\n"), 512, "All", 1, "All", "All"},
        {"tab without default is a character", keys("a\tb\n"), 512, nullptr, 1, "a\tb", ""},
        {"ctrl-u discards", keys("abc") + std::vector<int>{21} + keys("de\n"), 512, nullptr, 1,
         "de", "de"},
        {"backspace", keys("abc") + std::vector<int>{8} + keys("\n"), 512, nullptr, 1, "ab", "ab"},
        {"delete", keys("abc") + std::vector<int>{127, 127} + keys("z\n"), 512, nullptr, 1, "az",
         "az"},
        {"backspace on nothing", std::vector<int>{127} + keys("q\n"), 512, nullptr, 1, "q", "q"},
        {"ctrl-b goes back", keys("ab") + std::vector<int>{2}, 512, nullptr, 0, nullptr, "ab"},
        {"escape sequences are characters", std::vector<int>{27} + keys("[A\n"), 512, nullptr, 1,
         "\x1b[A", ""},
    };
    return kCases;
}

TEST_F(Screen, EditsByTheKeyTable) {
    for (const EditCase& c : editCases()) {
        // All cases share one fixture object, and each Return moves the cursor down, so the start
        // position is set again for every case.
        clear();
        move(5, 10);
        script(c.keys);
        // Filled beforehand, so an editor that returns 1 without writing an answer fails the
        // comparison.
        char buffer[512] = "unset";
        EXPECT_EQ(c.result, grab_string(buffer, c.size, c.defaultAnswer)) << c.what;
        if (c.text != nullptr) {
            EXPECT_EQ(std::string(c.text), buffer) << c.what;
        }
        if (*c.echoed != '\0') {
            EXPECT_EQ(std::string(10, ' ') + c.echoed, row(5)) << c.what;
        }
    }
}

TEST_F(Screen, ReturnMovesToTheNextLine) {
    script(keys("ok\n"));
    char buffer[8];
    ASSERT_EQ(1, grab_string(buffer, sizeof buffer, nullptr));
    int y, x;
    // getyx is a macro that assigns to its arguments, so plain variables are passed and not their
    // addresses.
    getyx(stdscr, y, x);
    EXPECT_EQ(6, y);
    EXPECT_EQ(0, x);
}

TEST_F(Screen, PasswordsAreNotEchoed) {
    script(keys("secret\n"));
    char buffer[16];
    ASSERT_EQ(1, grab_pw_string(buffer, sizeof buffer, nullptr));
    EXPECT_STREQ("secret", buffer);
    // The row stays wholly blank: there are not even placeholder characters to show the length.
    EXPECT_EQ("", row(5));
}

TEST_F(Screen, CtrlBSwitchedOffForOneInput) {
    // Holds for a single input: the first grab takes code 2 as a character and the flag is 0 again
    // afterwards, so in the second the same key goes back. That script needs no newline, since
    // Ctrl-B ends the input itself.
    disableScreenBack();
    script(std::vector<int>{'a', 2, '\n'});
    char buffer[8];
    ASSERT_EQ(1, grab_string(buffer, sizeof buffer, nullptr));
    EXPECT_STREQ("a\x02", buffer);
    EXPECT_EQ(0, disableCtrlB);
    script(std::vector<int>{'a', 2});
    EXPECT_EQ(0, grab_string(buffer, sizeof buffer, nullptr));
}

TEST_F(Screen, BackspaceAtColumnZeroGoesToTheLineAbove) {
    // On 80 columns a and b fill columns 78 and 79, and c wraps to row 6. The first delete removes
    // c, and the second has to climb back to row 5 to remove b.
    move(5, 78);
    script(keys("abc") + std::vector<int>{127, 127} + keys("\n"));
    char buffer[16];
    ASSERT_EQ(1, grab_string(buffer, sizeof buffer, nullptr));
    EXPECT_STREQ("a", buffer);
    EXPECT_EQ(std::string(78, ' ') + "a", row(5));
    EXPECT_EQ("", row(6));
}

TEST_F(Screen, CtrlUClearsWrappedLines) {
    // Columns 75 to 79 hold 01234 and the other five digits wrap to row 6, so Ctrl-U has two rows
    // to clear.
    move(5, 75);
    script(keys("0123456789") + std::vector<int>{21} + keys("x\n"));
    char buffer[32];
    ASSERT_EQ(1, grab_string(buffer, sizeof buffer, nullptr));
    EXPECT_STREQ("x", buffer);
    EXPECT_EQ(std::string(75, ' ') + "x", row(5));
    EXPECT_EQ("", row(6));
}

TEST_F(Screen, YesNo) {
    // Return alone gives the default, whichever it is. Any other word that is not a yes counts as
    // no: "sure" gives 0 although the default is 1.
    struct {
        const char* typed;
        int defaultValue;
        int result;
    } cases[] = {{"\n", 1, 1},   {"\n", 0, 0},     {"yes\n", 0, 1}, {"Y\n", 0, 1},
                 {"no\n", 1, 0}, {"sure\n", 1, 0}, {"\x02", 1, 1}};
    for (const auto& c : cases) {
        script(keys(c.typed));
        EXPECT_EQ(c.result, w_ask_yes_no(c.defaultValue)) << c.typed;
    }
}

TEST_F(Screen, PageHeadIsCentredWithARule) {
    init_screen("Product", nullptr, "Configuration");
    EXPECT_STREQ("Product Configuration", header);
    EXPECT_STREQ("Orlen | Quenthal Alliance", title);
    // Null arguments leave the earlier header as it was.
    init_screen(nullptr, nullptr, nullptr);
    EXPECT_STREQ("Product Configuration", header);
    init_screen("Marquil Server Family", nullptr, nullptr);
    EXPECT_STREQ("Marquil Server Family Installation/Uninstallation", header);
    // A title of 100 characters is cut to 79.
    init_screen(nullptr, std::string(100, 't').c_str(), nullptr);
    EXPECT_EQ(79u, std::string(title).size());
    // Replaces the long title before the page is drawn. The title has 25 characters, so it starts
    // at column (80 - 25) / 2 = 27; the header has 49 and starts at column 15.
    init_screen(nullptr, "Orlen | Quenthal Alliance", nullptr);
    new_page();
    EXPECT_EQ("", row(0));
    EXPECT_EQ(std::string((80 - 25) / 2, ' ') + "Orlen | Quenthal Alliance", row(1));
    std::string h = "Marquil Server Family Installation/Uninstallation";
    EXPECT_EQ(std::string((80 - h.size()) / 2, ' ') + h, row(2));
    EXPECT_EQ(std::string(80, '-'), row(3));
    EXPECT_EQ(0, w_isendwin());
}

TEST_F(Screen, PrintOneplaceLeavesTheCursor) {
    move(7, 3);
    print_oneplace("50%");
    int y, x;
    getyx(stdscr, y, x);
    EXPECT_EQ(7, y);
    EXPECT_EQ(3, x);
    // Lands on the same cells because the cursor was put back, so it replaces "50%" instead of
    // following it.
    print_oneplace("75%");
    EXPECT_EQ("   75%", row(7));
}

TEST_F(Screen, ShowMessageWaitsForAKey) {
    script(keys("k"));
    // The message goes in as an argument to "%s", so its own percent sign is not read as a format.
    EXPECT_EQ('k', show_message("%s", "100% done\n"));
    EXPECT_EQ("          100% done", row(5));
    EXPECT_EQ("Press any key to continue.", row(6));
}

// Scripted keys where kShrink and kGrow stand for the window changing size: curses takes the new
// size and the editor reads KEY_RESIZE.
constexpr int kShrink = -2;
// The markers are negative, so they cannot be mistaken for characters or for curses key codes.
constexpr int kGrow = -3;
// resizeterm makes curses adopt the new size without a real window changing, and KEY_RESIZE is
// then returned as getch would do. Other keys pass through untouched.
int resizingKey() {
    const int key = scripted::scriptedKey();
    if (key != kShrink && key != kGrow) return key;
    if (key == kShrink) resizeterm(5, 20);
    if (key == kGrow) resizeterm(30, 100);
    return KEY_RESIZE;
}

TEST_F(Screen, ResizeDrawsThePageAgainWithWhatWasTyped) {
    new_page();
    w_print_text("Text of the page\n\nPassword: ");
    script(keys("secret\n"));
    char buffer[32];
    ASSERT_EQ(1, grab_pw_string(buffer, sizeof buffer, nullptr));
    w_print_text("System Group [g]: ");
    print_oneplace("(busy)");
    // The resizes fall in the middle of the word, after "gr" and after "o", so "group" comes out
    // whole only if the typed part survives both redraws.
    script(keys("gr") + std::vector<int>{kShrink, 'o', kGrow} + keys("up\n"));
    w_keySource = resizingKey;
    ASSERT_EQ(1, grab_string(buffer, sizeof buffer, nullptr));
    EXPECT_STREQ("group", buffer);
    EXPECT_EQ(100, COLS);
    // The rule keeps its 80 dashes on the wider screen, while the title is centred anew: (100 -
    // 25) / 2 gives column 37.
    EXPECT_EQ(std::string(80, '-'), row(3)) << drawn();
    EXPECT_EQ(std::string((100 - 25) / 2, ' ') + "Orlen | Quenthal Alliance", row(1));
    EXPECT_EQ("Text of the page", row(6)) << drawn();
    EXPECT_EQ("Password:", row(8)) << drawn();
    // The typing overwrites what was printed in place, as it did before the resize.
    EXPECT_EQ("System Group [g]: group)", row(9)) << drawn();
    // Later tests count on 80 columns, and the curses screen is shared.
    resizeterm(24, 80);
}

TEST_F(Screen, TooLongAndUnreadableInputEndTheProgram) {
    // EXPECT_EXIT runs the block in a child process, so the exit does not end the test run. The
    // fifth character leaves no room for the terminating zero, and the program ends without
    // waiting for Return.
    EXPECT_EXIT(
        {
            script(keys("abcde"));
            char buffer[5];
            grab_string(buffer, sizeof buffer, nullptr);
        },
        testing::ExitedWithCode(1), "That's way too long. Exiting.");
    EXPECT_EXIT(
        {
            script({});
            char buffer[5];
            grab_string(buffer, sizeof buffer, nullptr);
        },
        testing::ExitedWithCode(1), "Could not read your input. Exiting.");
    EXPECT_EXIT(exit_message("%s", "50% of 'x'"), testing::ExitedWithCode(1), "\n50% of 'x'\n");
}

}  // namespace
