// Language tags as locales ("de-CH" is de_CH) and the checks both functions share.
#include <cstring>
#include <new>
#include <string>

#include "language_range.h"
#include "nls_locale_spec.h"
#include "unicode_locale.h"

namespace {

// Validates language tags and builds Locale objects from those that pass. isLanguageRange guards
// NLS_NewNamedLocaleFromLocaleSpec, so the conversion loop meets nothing but ASCII letters, digits
// and hyphens. The caller owns the returned locale and hands it back through NLS_DeleteLocale.
bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

bool isLanguageRange(const char* tag) {
    if (tag == nullptr) return false;
    const size_t length = std::strlen(tag);
    if (length == 0 || length >= NLS_ACCEPT_LANG_TAG_SIZE) return false;
    bool first = true;
    size_t subtag = 0;
    // The loop includes the terminating NUL so that the last subtag is checked like the others:
    // "de-" arrives there with a count of 0 and is refused.
    for (size_t i = 0; i <= length; ++i) {
        const char c = tag[i];
        if (c == '-' || c == '\0') {
            if (subtag == 0) return false;
            first = false;
            subtag = 0;
        } else if (isAsciiLetter(c) || (!first && isAsciiDigit(c))) {
            ++subtag;
        } else {
            return false;
        }
    }
    return true;
}

extern "C" Locale* NLS_NewNamedLocaleFromLocaleSpec(const char* tag) {
    if (!isLanguageRange(tag)) return nullptr;
    std::string id;
    bool language = true;
    for (const char* p = tag; *p != '\0'; ++p) {
        if (*p == '-') {
            id += '_';
            language = false;
        } else {
            // ASCII case mapping: the C library's would follow the current locale.
            const char c = *p;
            // Lowercases the first subtag and uppercases the later ones, so "zh-hant-tw" becomes
            // "zh_HANT_TW".
            if (language && c >= 'A' && c <= 'Z')
                id += static_cast<char>(c - 'A' + 'a');
            else if (!language && c >= 'a' && c <= 'z')
                id += static_cast<char>(c - 'a' + 'A');
            else
                id += c;
        }
    }
    // Null can mean a failed allocation as well as a refused tag.
    return new (std::nothrow) Locale(id.c_str());
}

extern "C" void NLS_DeleteLocale(Locale* locale) {
    delete locale;
}
