// Small text helpers the installer's sources share: the kit's possibly null texts as strings.
#ifndef VQ_INSTALLER_TEXTS_H
#define VQ_INSTALLER_TEXTS_H

#include <string>

#include "setupkit/vq_string.h"

namespace installer_text {

inline std::string text(const char* s) {
    return s != nullptr ? s : "";
}

inline std::string text(const VqString& s) {
    return text(s.data());
}

// Not null and not empty.
inline bool present(const char* s) {
    return s != nullptr && *s != '\0';
}

}  // namespace installer_text

#endif
