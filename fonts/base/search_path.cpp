// SplitColonSeparatedPath.
#include "base/search_path.h"

#include <vector>

namespace tessmer {
namespace {

// Splits a colon-separated path into elements, where quotes protect colons and a backslash
// protects a quote. Characters gather in a vector that appendElement terminates, appends to the
// list and clears for reuse.
void appendElement(std::vector<char>& element, list<string>* out) {
    element.push_back('\0');
    out->append(string(element.data()));
    element.clear();
}

}  // namespace

void SplitColonSeparatedPath(const char* s, list<string>* out) {
    if (s == nullptr || out == nullptr) return;
    std::vector<char> element;
    bool quoted = false;
    char previous = '\0';
    for (const char* p = s; *p != '\0'; previous = *p++) {
        if (*p == '"') {
            if (previous == '\\')
                element.back() = '"';  // an escaped quote stands for itself
            else
                quoted = !quoted;
        } else if (*p == ':' && !quoted) {
            appendElement(element, out);
        } else {
            element.push_back(*p);
        }
    }
    // "a::b" gives three elements, the middle one empty, but "a:" gives just "a".
    if (!element.empty()) appendElement(element, out);
}

}  // namespace tessmer
