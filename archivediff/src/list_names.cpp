// Names left out of murvane's line-based lists, and how a warning shows them.
#include "list_names.h"

#include <string.h>

#include "messages.h"

bool fitsOnLine(std::string_view name) {
    // Two scans of memchr's speed: a state list's names can be as long as the tree is deep.
    if (name.empty()) return true;
    return memchr(name.data(), '\n', name.size()) == nullptr &&
           memchr(name.data(), '\t', name.size()) == nullptr;
}

bool linkTargetFits(const NameAt& at) {
    return readLinkTarget(at).find('\n') == std::string::npos;
}

std::string escapedName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\\') {
            out += "\\\\";
        } else {
            out += c;
        }
    }
    return out;
}

void warnUnlisted(std::string_view path) {
    warn(msg::kCannotCheckName, escapedName(path));
}
