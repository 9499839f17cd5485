// The terminal screen layer: starting and leaving full-screen mode on ncurses, the page head and
// the text functions of the setup pages, and the two message functions.
// When no terminal description can be loaded, or the one loaded cannot address the cursor,
// nothing is drawn: text goes to standard output.
#include "setupkit/terminal_screen.h"

#include <curses.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "page_record.h"
#include "terminal_screen_seam.h"

extern "C" {
char title[80] = "Orlen | Quenthal Alliance";
char header[80] = "Marquil Server Family Installation/Uninstallation";
int _w_isendwin = 1;
int disableCtrlB = 0;
int (*w_keySource)(void) = nullptr;
}

namespace {

SCREEN* gScreen = nullptr;

// What a signal handler needs to give the terminal back, kept where it can read it without
// calling into curses: the modes at start and the sequence that leaves the alternate screen.
struct termios gSavedModes;
volatile sig_atomic_t gModesSaved = 0;
char gLeaveAlternate[64];
volatile sig_atomic_t gLeaveAlternateLength = 0;

// A string capability the loaded description has.
bool present(const char* capability) {
    return capability != nullptr && capability != reinterpret_cast<const char*>(-1);
}

// The terminal description's "rmcup", taken once curses has loaded it.
void keepLeaveAlternate() {
    const char* sequence = tigetstr("rmcup");
    if (!present(sequence)) return;
    const size_t length = std::strlen(sequence);
    if (length >= sizeof gLeaveAlternate) return;
    std::memcpy(gLeaveAlternate, sequence, length);
    gLeaveAlternateLength = static_cast<sig_atomic_t>(length);
}

enum class Start { kStarted, kMissing, kCannotDraw };

// Whether the description `name`, when there is one, has cursor addressing ("cup" and "clear";
// "dumb" has neither). It is read on its own first: starting curses already changes the
// terminal's modes, which a screen that is never used would not give back.
bool canAddressCursor(const char* name) {
    int error = 0;
    if (setupterm(name, STDOUT_FILENO, &error) != OK) return true;  // missing: newterm says so
    const bool addressing = present(tigetstr("cup")) && present(tigetstr("clear"));
    del_curterm(cur_term);
    return addressing;
}

// Starts curses with the description `name`. One that cannot address the cursor cannot draw a
// page, so it counts as not loaded.
Start startScreen(const char* name) {
    if (!canAddressCursor(name)) return Start::kCannotDraw;
    gScreen = newterm(name, stdout, stdin);
    return gScreen != nullptr ? Start::kStarted : Start::kMissing;
}

void writeAll(int fd, const char* text, size_t length) {
    while (length > 0) {
        ssize_t n = write(fd, text, length);
        if (n <= 0) return;
        text += n;
        length -= static_cast<size_t>(n);
    }
}

void setLine(char* line, const std::string& text) {
    std::snprintf(line, 80, "%s", text.c_str());
}

std::string vformat(const char* format, va_list ap) {
    va_list copy;
    va_copy(copy, ap);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n <= 0) return std::string();
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(&text[0], text.size(), format, ap);
    text.resize(static_cast<size_t>(n));
    return text;
}

// What the screen shows below the page head since the page began, to draw it again when the
// window changes size (curses keeps only what still fits a smaller window): text as it was
// printed, and text printed in place, which the next text overwrites.
struct Shown {
    std::string text;
    bool inPlace;
};
std::vector<Shown> gShown;
bool gHeadShown = false;

void record(const char* text, size_t length, bool inPlace) {
    if (!inPlace && !gShown.empty() && !gShown.back().inPlace) {
        gShown.back().text.append(text, length);
        return;
    }
    gShown.push_back(Shown{std::string(text, length), inPlace});
}

// Page text is never a format: it goes out as it stands.
// Curses is running when a screen exists (whoever made it); else plain standard output.
bool curses() {
    return stdscr != nullptr;
}

void put(const char* text) {
    if (curses()) {
        addstr(text);
        record(text, std::strlen(text), false);
        return;
    }
    std::fputs(text, stdout);
}

void drawHead() {
    int width = curses() ? COLS : 80;
    put("\n");
    print_centered(width, title);
    print_centered(width, header);
    put(std::string(static_cast<size_t>(width > 0 ? width : 0), '-').c_str());
    put("\n\n");
}

}  // namespace

namespace vq {

void redrawPage() {
    if (!curses()) return;
    std::vector<Shown> shown;
    shown.swap(gShown);
    clear();
    if (gHeadShown) drawHead();
    gShown.clear();
    for (const Shown& s : shown) {
        if (s.inPlace) {
            print_oneplace(s.text.c_str());
        } else {
            put(s.text.c_str());
        }
    }
}

void noteShown(const char* text, size_t length) {
    if (curses()) record(text, length, false);
}

}  // namespace vq

extern "C" {

int init_screen(const char* product, const char* newTitle, const char* extra) {
    if (product != nullptr) {
        setLine(header, extra != nullptr ? std::string(product) + " " + extra
                                         : std::string(product) + " Installation/Uninstallation");
    }
    if (newTitle != nullptr) setLine(title, newTitle);
    return 0;
}

int w_initscr(void) {
    if (gScreen == nullptr) {
        const char* term = std::getenv("TERM");
        Start start = term != nullptr && *term != '\0' ? startScreen(term) : Start::kMissing;
        // The fallbacks stand in for a description that is missing; a terminal that named one
        // without cursor addressing gets plain text, never another terminal's codes.
        if (start == Start::kMissing) start = startScreen("ansi");
        if (start == Start::kMissing) start = startScreen("vt100");
        if (start != Start::kStarted) {
            std::fputs(
                "Can't initialize curses screen.Possible cause: your TERM is not set "
                "correctly\n",
                stdout);
            std::fflush(stdout);
            return -1;
        }
        set_term(gScreen);
        keepLeaveAlternate();
        // Keys one at a time whatever the inherited tty mode; ISIG stays, so Ctrl-C still
        // interrupts. No raw mode and no keypad: the editor takes keys as the terminal sends them.
        cbreak();
    } else {
        refresh();
    }
    _w_isendwin = 0;
    return 0;
}

int w_endwin(void) {
    if (curses() && !isendwin()) endwin();
    _w_isendwin = 1;
    return 1;
}

int w_refresh(void) {
    if (!curses()) return 0;
    refresh();
    _w_isendwin = 0;
    return 0;
}

int w_isendwin(void) {
    return _w_isendwin;
}

void w_save_terminal(void) {
    gModesSaved = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &gSavedModes) == 0;
}

void w_restore_terminal(void) {
    if (!_w_isendwin && gLeaveAlternateLength > 0)
        writeAll(STDOUT_FILENO, gLeaveAlternate, static_cast<size_t>(gLeaveAlternateLength));
    if (gModesSaved) tcsetattr(STDIN_FILENO, TCSANOW, &gSavedModes);
}

void print_centered(int width, const char* text) {
    int len = static_cast<int>(std::strlen(text));
    if (width > len) put(std::string(static_cast<size_t>((width - len) / 2), ' ').c_str());
    put(text);
    put("\n");
}

int new_page(void) {
    if (curses()) clear();
    drawHead();
    gShown.clear();
    gHeadShown = curses();
    if (curses()) _w_isendwin = 0;
    return 0;
}

int print_oneplace(const char* text) {
    if (!curses()) {
        put(text);
        return 0;
    }
    int y, x;
    getyx(stdscr, y, x);
    addstr(text);
    move(y, x);
    record(text, std::strlen(text), true);
    return 0;
}

int w_print_text(const char* text) {
    if (text != nullptr) put(text);
    return 0;
}

int show_message(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::string text = vformat(format, ap);
    va_end(ap);
    put(text.c_str());
    put("Press any key to continue.\n");
    int key;
    if (curses()) {
        refresh();
        _w_isendwin = 0;
    } else {
        std::fflush(stdout);
    }
    key = w_keySource != nullptr ? w_keySource() : (curses() ? getch() : std::getchar());
    return key;
}

void exit_message(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::string text = vformat(format, ap);
    va_end(ap);
    w_endwin();
    std::fprintf(stderr, "\n%s\n", text.c_str());
    std::exit(1);
}

}  // extern "C"
