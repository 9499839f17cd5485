// Test seam of the terminal screen layer: where the line editor and show_message take their keys.
// Null (the default) means curses' getch; tests put a scripted key source here.
#pragma once

extern "C" {
extern int (*w_keySource)(void);
}
