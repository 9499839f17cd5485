// The line editor of the setup pages: reads one answer key by key with the setup programs' own
// keys (Return, Ctrl-B to go back, Ctrl-U, Backspace/Delete, Tab for the default answer).
// Backspace and Delete take a whole character where the locale's encoding is UTF-8.
// Keys come as the terminal delivers them; nothing is translated (no keypad mode).
#include <curses.h>
#include <langinfo.h>
#include <locale.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "page_record.h"
#include "setupkit/terminal_screen.h"
#include "terminal_screen_seam.h"

namespace {

enum Key {
    kReadError = -1,
    kCtrlB = 2,
    kBackspace = 8,
    kTab = 9,
    kLineFeed = 10,
    kCarriageReturn = 13,
    kCtrlU = 21,
    kDelete = 127,
};

// Curses is running (getch resumes full-screen mode itself when it was left).
bool onScreen() {
    return stdscr != nullptr;
}

int readKey() {
    if (w_keySource != nullptr) return w_keySource();
    if (stdscr != nullptr) return getch();
    std::fflush(stdout);    // the prompt has no line end yet
    return std::getchar();  // no terminal could be started: plain standard input
}

// Without a screen the terminal itself echoes what is typed, a line at a time: for an answer
// that must not show, its echo is off while the line is read (the line end still shows).
class PlainEchoOff {
  public:
    explicit PlainEchoOff(bool wanted) {
        saved_ = wanted && isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &modes_) == 0;
        if (!saved_) return;
        struct termios quiet = modes_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    ~PlainEchoOff() { restore(); }
    PlainEchoOff(const PlainEchoOff&) = delete;
    PlainEchoOff& operator=(const PlainEchoOff&) = delete;
    // Also before the editor ends the program, which skips the destructor.
    void restore() {
        if (saved_) tcsetattr(STDIN_FILENO, TCSANOW, &modes_);
        saved_ = false;
    }

  private:
    struct termios modes_ {};
    bool saved_ = false;
};

// Clears every line from the cursor's back to the start line, and goes to the start.
void clearBackTo(int startY, int startX) {
    int y, x;
    getyx(stdscr, y, x);
    (void)x;
    for (int line = y; line > startY; --line) {
        move(line, 0);
        clrtoeol();
    }
    move(startY, startX);
    clrtoeol();
}

void eraseLast() {
    int y, x;
    getyx(stdscr, y, x);
    if (x > 0) {
        move(y, x - 1);
        clrtoeol();
        return;
    }
    // At column 0 the character erased is the last of the line above.
    clrtoeol();
    if (y > 0) {
        move(y - 1, COLS - 1);
        clrtoeol();
    }
}

constexpr int kLongestUtf8 = 4;  // bytes of one character

// What Backspace takes from the end of the typed bytes, and the screen columns it erases.
struct LastCharacter {
    int bytes;
    int columns;
};

// Under a locale whose encoding is UTF-8, the whole last character (its continuation bytes with
// it) and the columns the terminal gave it; in any other locale, and for bytes that form no
// character there, one byte and one column. The locale is the one the environment names, as the
// terminal's is, whatever the program set.
LastCharacter lastCharacter(const char* typed, int length) {
    LastCharacter last{1, 1};
    locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr)) return last;
    if (std::strcmp(nl_langinfo_l(CODESET, locale), "UTF-8") == 0) {
        int start = length - 1;
        while (start > 0 && length - start < kLongestUtf8 &&
               (static_cast<unsigned char>(typed[start]) & 0xC0) == 0x80)
            --start;
        const size_t bytes = static_cast<size_t>(length - start);
        const locale_t previous = uselocale(locale);
        std::mbstate_t state{};
        wchar_t character = 0;
        if (std::mbrtowc(&character, typed + start, bytes, &state) == bytes) {
            const int columns = wcwidth(character);
            last = {static_cast<int>(bytes), columns < 0 ? 1 : columns};
        }
        uselocale(previous);
    }
    freelocale(locale);
    return last;
}

void echoTyped(const char* typed, int length) {
    for (int i = 0; i < length; ++i)
        addch(static_cast<chtype>(static_cast<unsigned char>(typed[i])));
}

// Return on the screen: the cursor goes to the next line, and the answer as it shows stays part
// of the page.
void endLineOnScreen(const char* typed, int length, bool echo) {
    int y, x;
    getyx(stdscr, y, x);
    (void)x;
    if (y + 1 < LINES) {
        move(y + 1, 0);
    } else {
        addch('\n');
    }
    if (echo) vq::noteShown(typed, static_cast<size_t>(length));
    vq::noteShown("\n", 1);
    refresh();
    ::echo();
}

// Without a screen the terminal sends a whole line: what follows Ctrl-B on it belongs to no
// answer, and would otherwise answer the page gone back to.
void dropRestOfLine() {
    for (int key = readKey(); key != kLineFeed && key != kReadError;) key = readKey();
}

}  // namespace

extern "C" {

int grab_string_generic(char* buffer, int size, int echo, const char* defaultAnswer) {
    bool screen = onScreen();
    int startY = 0, startX = 0;
    if (screen) {
        noecho();
        refresh();
        getyx(stdscr, startY, startX);
    }
    PlainEchoOff quiet(!screen && !echo);
    int len = 0;
    for (;;) {
        int key = readKey();
        switch (key) {
            case kReadError:
                quiet.restore();
                exit_message("%s", "Could not read your input. Exiting.\n");
            case kLineFeed:
                buffer[len] = '\0';
                if (screen) endLineOnScreen(buffer, len, echo != 0);
                disableCtrlB = 0;
                return 1;
            case kCarriageReturn:
                continue;
            case kCtrlU:
                len = 0;
                if (screen && echo) clearBackTo(startY, startX);
                break;
            case kBackspace:
            case kDelete:
                if (len > 0) {
                    const LastCharacter last = lastCharacter(buffer, len);
                    len -= last.bytes;
                    if (screen && echo) {
                        for (int column = 0; column < last.columns; ++column) eraseLast();
                    }
                } else if (screen) {
                    move(startY, startX);
                }
                break;
            default:
                if (key == kCtrlB && !disableCtrlB) {
                    if (screen) ::echo();
                    if (!screen) dropRestOfLine();
                    return 0;
                }
                if (key == kTab && defaultAnswer != nullptr) {
                    std::snprintf(buffer, static_cast<size_t>(size), "%s", defaultAnswer);
                    len = static_cast<int>(std::strlen(buffer));
                    if (screen && echo) {
                        clearBackTo(startY, startX);
                        addstr(buffer);
                    }
                    break;
                }
                if (key == KEY_RESIZE && screen) {
                    // What a smaller window cut off is gone from curses' copy too.
                    vq::redrawPage();
                    getyx(stdscr, startY, startX);
                    if (echo) echoTyped(buffer, len);
                    break;
                }
                if (key < 0 || key > 255) continue;  // not a character
                if (len + 1 >= size) {
                    quiet.restore();
                    exit_message("%s", "That's way too long. Exiting.\n");
                }
                buffer[len++] = static_cast<char>(key);
                if (screen && echo) echoTyped(buffer + len - 1, 1);
                break;
        }
        if (screen) refresh();
    }
}

int grab_string(char* buffer, int size, const char* defaultAnswer) {
    return grab_string_generic(buffer, size, 1, defaultAnswer);
}

int grab_pw_string(char* buffer, int size, const char* defaultAnswer) {
    return grab_string_generic(buffer, size, 0, defaultAnswer);
}

int enableScreenBack(void) {
    disableCtrlB = 0;
    return 0;
}

int disableScreenBack(void) {
    disableCtrlB = 1;
    return 0;
}

int w_ask_yes_no(int defaultValue) {
    char answer[5];
    if (grab_string(answer, sizeof answer, nullptr) == 0) return defaultValue;
    if (answer[0] == '\0') return defaultValue;
    return answer[0] == 'y' || answer[0] == 'Y' ? 1 : 0;
}

}  // extern "C"
