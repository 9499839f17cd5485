// Locale identifiers: construction from parts or from an identifier text, and taking the parts
// apart again.
#include "vquni/unicode_locale.h"

#include <cctype>
#include <cstring>

#include "vquni/unicode.h"

namespace {

// Keeps a locale as one string of up to three parts joined by '_', such as "fr_CA_X", and splits
// it again on request. The constructors normalise the case of the parts while joining them, and
// the getters all go through parsePOSIXID, which counts separators. No part is stored on its own,
// so the separator is the only thing that tells them apart.
const unsigned short kSeparator = 0x005F;  // '_'

// Language-neutral case mapping of identifier parts: a Turkish default locale must not turn
// "it_IT" into a dotted capital I.
UnicodeString lowered(const UnicodeString& text) {
    UnicodeString result(text);
    return result.toLower(Locale());
}

// Works on a copy, so the caller's text stays as it was.
UnicodeString uppered(const UnicodeString& text) {
    UnicodeString result(text);
    return result.toUpper(Locale());
}

}  // namespace

// The text is taken as the language alone and lowercased whole, without being split at separators.
Locale::Locale(const UnicodeString& language) : fullName_(lowered(language)) {}

Locale::Locale(const UnicodeString& language, const UnicodeString& country) {
    build(language, country, UnicodeString());
}

Locale::Locale(const UnicodeString& language, const UnicodeString& country,
               const UnicodeString& variant) {
    build(language, country, variant);
}

// Joins the parts in order, so "EN", "us" and "posix" become "en_US_POSIX". An empty country or
// variant adds neither text nor a separator.
void Locale::build(const UnicodeString& language, const UnicodeString& country,
                   const UnicodeString& variant) {
    fullName_ = lowered(language);
    const UnicodeString separator(&kSeparator, 1);
    if (country.length() > 0) {
        fullName_ += separator;
        fullName_ += uppered(country);
    }
    if (variant.length() > 0) {
        fullName_ += separator;
        fullName_ += uppered(variant);
    }
}

// Accepts '_' and white space alike as separators, so "en_us" and "en us" both become "en_US". The
// first word keeps its case. Null or blank text leaves the name empty.
Locale::Locale(const char* id) {
    if (id == nullptr) return;
    char text[101];
    size_t n = 0;
    // Reads at most 100 characters, which leaves the last of the 101 bytes for the terminator.
    // Underscores become spaces so that one splitting loop serves both separators.
    for (; n < 100 && id[n] != '\0'; ++n) text[n] = id[n] == '_' ? ' ' : id[n];
    text[n] = '\0';
    // At most three words, split at runs of white space.
    UnicodeString words[3];
    int count = 0;
    size_t i = 0;
    while (count < 3) {
        while (i < n && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        if (i == n) break;
        const size_t start = i;
        while (i < n && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        const char saved = text[i];
        // Ends the word in place for the conversion. When the word reaches the end, i equals n and
        // the terminator is replaced by itself.
        text[i] = '\0';
        words[count++] = UnicodeString(text + start);
        text[i] = saved;
    }
    if (count == 0) return;
    fullName_ = words[0];
    const UnicodeString separator(&kSeparator, 1);
    for (int w = 1; w < count; ++w) {
        fullName_ += separator;
        fullName_ += uppered(words[w]);
    }
}

Locale::Locale(const Locale& other) : fullName_(other.fullName_) {}

Locale& Locale::operator=(const Locale& other) {
    if (this != &other) fullName_ = other.fullName_;
    return *this;
}

Locale::~Locale() {}

UnicodeString& Locale::getLanguage(UnicodeString& out) const {
    return parsePOSIXID(fullName_, out, kLanguage);
}

UnicodeString& Locale::getCountry(UnicodeString& out) const {
    return parsePOSIXID(fullName_, out, kCountry);
}

UnicodeString& Locale::getVariant(UnicodeString& out) const {
    return parsePOSIXID(fullName_, out, kVariant);
}

UnicodeString& Locale::getName(UnicodeString& out) const {
    out = fullName_;
    return out;
}

// Skips as many separators as portion says and returns the text up to the next one. With portion
// 1, "fr_CA_X" has its first separator at 2, so start is 3, limit is 5 and the result is "CA".
UnicodeString& Locale::parsePOSIXID(const UnicodeString& id, UnicodeString& out,
                                    EPOSIXPortion portion) {
    // Through a copy, so that id and out may be the same string.
    const UnicodeString source(id);
    out = UnicodeString();
    int32_t start = 0;
    for (int p = 0; p < portion; ++p) {
        const int32_t at = source.indexOf(kSeparator, start);
        // Too few separators means that the part is absent, and out is already empty.
        if (at < 0) return out;
        start = at + 1;
    }
    int32_t limit = source.indexOf(kSeparator, start);
    if (limit < 0) limit = source.length();
    source.extractBetween(start, limit, out);
    return out;
}
