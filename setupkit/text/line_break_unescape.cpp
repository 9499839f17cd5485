// Turns the " \n" escape of info-file texts (blank, backslash, 'n') into real line feeds.
// Page texts and setupRawText2String share it.
#include "setupkit/line_break_unescape.h"
#include "setupkit/kit_memory.h"

#include <cstdlib>
#include <cstring>

extern "C" char* vqUnescapeLineBreaks(const char* text) {
    if (text == nullptr) return nullptr;
    char* out = static_cast<char*>(vq::allocate(strlen(text) + 1));
    char* w = out;
    for (const char* r = text; *r != '\0';) {
        if (r[0] == ' ' && r[1] == '\\' && r[2] == 'n') {
            *w++ = '\n';
            r += 3;
        } else {
            *w++ = *r++;
        }
    }
    *w = '\0';
    return out;
}
