// A real curses screen whose output goes nowhere, for the setup kit's screen and page tests: keys
// come from a script through the screen layer's key seam, and what was drawn is read back with
// curses itself.
#pragma once

#include <curses.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "setupkit/terminal_screen.h"
#include "terminal_screen_seam.h"

namespace scripted {

inline std::vector<int>& pending() {
    static std::vector<int> keys;
    return keys;
}
inline size_t& nextKey() {
    static size_t next = 0;
    return next;
}
// -1 (a failed read) once the script is used up.
inline int scriptedKey() {
    return nextKey() < pending().size() ? pending()[nextKey()++] : -1;
}
// The keys the next inputs read.
inline void script(std::vector<int> keys) {
    pending() = std::move(keys);
    nextKey() = 0;
    w_keySource = scriptedKey;
}
// Each byte as the terminal delivers it (0 to 255).
inline std::vector<int> keys(const std::string& text) {
    std::vector<int> out;
    for (unsigned char c : text) out.push_back(c);
    return out;
}
inline bool scriptUsedUp() {
    return nextKey() == pending().size();
}

}  // namespace scripted

inline std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// An 80x24 screen on /dev/null for the whole test program.
class ScriptedScreen : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        out_ = std::fopen("/dev/null", "w");
        in_ = std::fopen("/dev/null", "r");
        setenv("LINES", "24", 1);
        setenv("COLUMNS", "80", 1);
        screen_ = newterm("vt100", out_, in_);
        ASSERT_NE(nullptr, screen_);
        set_term(screen_);
    }
    static void TearDownTestSuite() {
        endwin();
        delscreen(screen_);
        std::fclose(out_);
        std::fclose(in_);
    }
    // Row y of the screen without its trailing blanks.
    static std::string row(int y) {
        char text[100] = {0};
        mvinnstr(y, 0, text, 80);
        std::string s(text);
        s.erase(s.find_last_not_of(' ') + 1);
        return s;
    }
    // The whole screen, rows joined by line feeds, trailing empty rows dropped.
    static std::string drawn() {
        std::string all;
        for (int y = 0; y < LINES; ++y) all += row(y) + "\n";
        all.erase(all.find_last_not_of('\n') + 1);
        return all;
    }
    static inline SCREEN* screen_ = nullptr;
    static inline FILE* out_ = nullptr;
    static inline FILE* in_ = nullptr;
};
