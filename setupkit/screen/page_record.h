// The screen layer's record of what the page shows, for the line editor: a page waiting for its
// answer is drawn again, with what was typed so far, when the window changes size.
#pragma once

#include <cstddef>

namespace vq {

// Clears the screen and draws the page head and everything shown below it since the page began,
// at the window's present size. The cursor ends where the text ends. Nothing without curses.
void redrawPage();
// Counts text already on the screen (an answer the editor echoed) as part of the page.
void noteShown(const char* text, size_t length);

}  // namespace vq
