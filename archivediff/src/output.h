// Lines on standard output. Names are written as bytes, never through a format.
#ifndef MURVANE_OUTPUT_H
#define MURVANE_OUTPUT_H

#include <stdio.h>

#include <string_view>

inline void writeText(std::string_view text) {
    fwrite(text.data(), 1, text.size(), stdout);
}

// `prefix`, `text` and a newline.
inline void writeLine(std::string_view prefix, std::string_view text) {
    writeText(prefix);
    writeText(text);
    putchar('\n');
}

#endif
