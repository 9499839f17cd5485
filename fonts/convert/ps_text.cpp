// Escaping and replacing bytes of outside text for PostScript names, strings and comments.
#include "ps_text.h"

#include <cstdio>
#include <cstring>

namespace tessmer {
namespace {

// Fits outside text to three places in PostScript output, each with its own function: a name, a
// literal string and a comment. Each builds a new string byte by byte and leaves its input alone.
bool isControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

}  // namespace

std::string psName(std::string_view s) {
    std::string out(s);
    for (char& ch : out) {
        unsigned char c = static_cast<unsigned char>(ch);
        // The range test must come first, since strchr would match its own terminator for byte 0.
        bool regular = c >= 0x21 && c <= 0x7E && std::strchr("()<>[]{}/%", c) == nullptr;
        if (!regular) ch = '_';
    }
    return out;
}

std::string psLiteral(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char ch : s) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (isControl(c)) {
            char octal[5];
            // Three digits are written even for small values, so that a digit following in the
            // text is not read as part of the escape.
            std::snprintf(octal, sizeof octal, "\\%03o", c);
            out += octal;
        } else {
            out += ch;
        }
    }
    return out;
}

std::string psComment(std::string_view s) {
    std::string out(s);
    for (char& ch : out)
        if (isControl(static_cast<unsigned char>(ch))) ch = '?';
    return out;
}

}  // namespace tessmer
