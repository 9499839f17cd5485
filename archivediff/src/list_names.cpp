// Names left out of murvane's line-based lists, and how a warning shows them.
#include "list_names.h"

#include "messages.h"

bool fitsOnLine(std::string_view name) {
    return name.find_first_of("\n\t") == std::string_view::npos;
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
