// The terminal screen layer: starting and leaving full-screen mode on ncurses, the page head and
// the text functions of the setup pages, and the two message functions.
// When no terminal description can be loaded, nothing is drawn: text goes to standard output.
#include "setupkit/terminal_screen.h"

#include <curses.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

// The terminal description's "rmcup", taken once curses has loaded it.
void keepLeaveAlternate() {
    const char* sequence = tigetstr("rmcup");
    if (sequence == nullptr || sequence == reinterpret_cast<const char*>(-1)) return;
    const size_t length = std::strlen(sequence);
    if (length >= sizeof gLeaveAlternate) return;
    std::memcpy(gLeaveAlternate, sequence, length);
    gLeaveAlternateLength = static_cast<sig_atomic_t>(length);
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

// Page text is never a format: it goes out as it stands.
// Curses is running when a screen exists (whoever made it); else plain standard output.
bool curses() {
    return stdscr != nullptr;
}

void put(const char* text) {
    if (curses()) {
        addstr(text);
        return;
    }
    std::fputs(text, stdout);
}

}  // namespace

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
        if (term != nullptr && *term != '\0') gScreen = newterm(term, stdout, stdin);
        if (gScreen == nullptr) gScreen = newterm("ansi", stdout, stdin);
        if (gScreen == nullptr) gScreen = newterm("vt100", stdout, stdin);
        if (gScreen == nullptr) {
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
    int width = curses() ? COLS : 80;
    if (curses()) clear();
    put("\n");
    print_centered(width, title);
    print_centered(width, header);
    put(std::string(static_cast<size_t>(width > 0 ? width : 0), '-').c_str());
    put("\n\n");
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
