// Test program for the terminal screen layer under a real terminal (tmux): starts the screen,
// draws a page head and a prompt, reads one answer and writes the outcome to a file.
// Usage: screen_driver <result file> text|password|noback [default]
#include <curses.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "setupkit/terminal_screen.h"

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const char* mode = argv[2];
    const char* defaultAnswer = argc > 3 ? argv[3] : nullptr;
    if (w_initscr() != 0) return 3;
    std::string terminal = termname();
    new_page();
    addstr("Answer: ");
    if (std::strcmp(mode, "noback") == 0) disableScreenBack();
    char buffer[5];
    int result = std::strcmp(mode, "password") == 0 ? grab_pw_string(buffer, 5, defaultAnswer)
                                                    : grab_string(buffer, 5, defaultAnswer);
    addstr("Done.");
    refresh();
    FILE* f = std::fopen(argv[1], "w");
    if (f == nullptr) return 4;
    std::fprintf(f, "result=%d\nterm=%s\n", result, terminal.c_str());
    if (result == 1) std::fprintf(f, "answer=%s\n", buffer);
    std::fclose(f);
    // Stays on screen until a key, so the test can read the final page.
    getch();
    w_endwin();
    return 0;
}
