// Formatting and quoting of the printer jobs' PostScript texts.
#include "ps_text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace tessmer {
namespace pstext {

// Builds and writes the PostScript text of the jobs. The first vsnprintf only measures and uses up
// args, so the second pass needs its own copy. An empty result and a formatting error both give an
// empty string.
std::string format(const char* templateText, ...) {
    va_list args;
    va_start(args, templateText);
    va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(nullptr, 0, templateText, args);
    va_end(args);
    std::string out;
    if (n > 0) {
        out.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(&out[0], out.size(), templateText, again);
        out.resize(static_cast<size_t>(n));
    }
    va_end(again);
    return out;
}

// Control bytes take exactly three octal digits, so a digit after them is not drawn into the
// escape: a newline before "7" becomes \0127. Bytes from 0x80 up pass unchanged.
std::string quoted(const char* text) {
    std::string out;
    for (const char* p = text; *p != '\0'; ++p) {
        auto c = static_cast<unsigned char>(*p);
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            char octal[5];
            std::snprintf(octal, sizeof octal, "\\%03o", c);
            out += octal;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

namespace {

bool delimiter(unsigned char c) {
    // strchr also finds the terminating zero, so a zero byte has to be ruled out first.
    return c != '\0' && std::strchr("()<>[]{}/%", c) != nullptr;
}

}  // namespace

bool endsName(unsigned char c) {
    return static_cast<signed char>(c) <= 32 || delimiter(c);
}

// "A B" becomes "(A B) cvn"; an empty name also takes this form, as "() cvn".
std::string literalName(const char* name) {
    bool regular = *name != '\0';
    for (const char* p = name; regular && *p != '\0'; ++p) {
        auto c = static_cast<unsigned char>(*p);
        regular = c >= 0x21 && c <= 0x7E && !delimiter(c);
    }
    if (regular) return std::string("/") + name;
    return "(" + quoted(name) + ") cvn";
}

std::string exitserver(const string& password) {
    // startjob leaves a boolean, which pop removes from the stack.
    return format("true %s startjob pop ", password.c_str());
}

void send(WODataStream* printer, const std::string& text) {
    printer->write(reinterpret_cast<const unsigned char*>(text.data()),
                   static_cast<unsigned>(text.size()));
}

}  // namespace pstext
}  // namespace tessmer
