// Shared by the Unicode library's tests: strings as unit vectors and as ASCII text, and the child
// process that reports what the library finds in a controlled environment.
#ifndef VQUNI_TESTS_UNICODE_TEST_SUPPORT_H
#define VQUNI_TESTS_UNICODE_TEST_SUPPORT_H

#include <string>
#include <vector>

#include "vquni/unicode_locale.h"
#include "vquni/unicode_string.h"

namespace vquni_test {

using Units = std::vector<unsigned short>;

inline Units unitsOf(const UnicodeString& s) {
    Units u;
    for (int32_t i = 0; i < s.length(); ++i) u.push_back(s[i]);
    return u;
}

inline UnicodeString u16(const Units& units) {
    return UnicodeString(units.data(), static_cast<int32_t>(units.size()));
}

// Units below 0x80 as characters, others as '?'.
inline std::string ascii(const UnicodeString& s) {
    std::string out;
    for (int32_t i = 0; i < s.length(); ++i) out += s[i] < 0x80 ? static_cast<char>(s[i]) : '?';
    return out;
}

inline std::string nameOf(const Locale& locale) {
    UnicodeString name;
    return ascii(locale.getName(name));
}

}  // namespace vquni_test

#ifdef VQ_PROGRAM_UNICODE_LOCALE_PROBE
#include "vqtest/command.h"

namespace vquni_test {

// The probe's one line of output when started by `env -i <environment>`.
inline std::string probe(const std::string& environment, const std::string& what) {
    return vqtest::captureLine("env -i " + environment + " " + VQ_PROGRAM_UNICODE_LOCALE_PROBE + " " + what);
}

}  // namespace vquni_test
#endif

#endif
