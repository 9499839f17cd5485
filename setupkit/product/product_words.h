// Small text helpers of the product code: list values split into items, VqString to std::string,
// words quoted for the shell, and path prefixes.
#ifndef VQ_SETUPKIT_PRODUCT_WORDS_H
#define VQ_SETUPKIT_PRODUCT_WORDS_H

#include <limits.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "setupkit/vq_string.h"

namespace vq::words {

// Items of a list text split at commas and blanks.
inline std::vector<std::string> splitList(const char* text) {
    std::vector<std::string> items;
    std::string item;
    for (const char* p = text ? text : "";; ++p) {
        if (*p == '\0' || *p == ',' || *p == ' ' || *p == '\t') {
            if (!item.empty()) items.push_back(item);
            item.clear();
            if (*p == '\0') break;
            continue;
        }
        item += *p;
    }
    return items;
}

inline std::string text(const VqString& s) {
    return s.data() ? s.data() : "";
}

// One word for the shell in single quotes, whatever it holds.
inline std::string shellWord(const char* word) {
    std::string quoted = "'";
    for (const char* p = word ? word : ""; *p; ++p)
        quoted += *p == '\'' ? std::string("'\\''") : std::string(1, *p);
    return quoted + "'";
}

inline bool startsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// The path with every link resolved, or empty when it does not exist.
inline std::string realPath(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

}  // namespace vq::words

#endif
