// Small helpers for the installer's texts: the kit's nullable strings as std::string, and the test
// for a value that is set and not empty.
#ifndef VQ_INSTALLER_TEXT_HELPERS_H
#define VQ_INSTALLER_TEXT_HELPERS_H

#include <string>

#include "setupkit/vq_string.h"

namespace installtext {

inline std::string text(const char* s) {
    return s != nullptr ? s : "";
}

inline std::string text(const VqString& s) {
    return text(s.data());
}

inline bool present(const char* s) {
    return s != nullptr && *s != '\0';
}

}  // namespace installtext

#endif
