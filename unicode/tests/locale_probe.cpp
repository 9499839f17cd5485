// A child process for the default-locale tests: prints what the library finds in the
// environment it was started with.
//   locale_probe id         TPlatformUtilities::getDefaultLocaleID()
//   locale_probe ctype-id   the same after setlocale(LC_CTYPE, "")
//   locale_probe datadir    TPlatformUtilities::getDefaultDataDirectory()
//   locale_probe default    Locale::getDefault() and its country, asked twice
//   locale_probe identifiers  Locale::ITALY and the locale built from "it", "it"
#include <clocale>
#include <cstdio>
#include <cstring>

#include <string>

#include "unicode_test_support.h"
#include "vquni/platform_utilities.h"
#include "vquni/unicode_locale.h"

using vquni_test::ascii;

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const char* what = argv[1];
    const char* answer = nullptr;
    if (std::strcmp(what, "id") == 0) {
        answer = TPlatformUtilities::getDefaultLocaleID();
    } else if (std::strcmp(what, "ctype-id") == 0) {
        std::setlocale(LC_CTYPE, "");
        answer = TPlatformUtilities::getDefaultLocaleID();
    } else if (std::strcmp(what, "datadir") == 0) {
        answer = TPlatformUtilities::getDefaultDataDirectory();
    } else if (std::strcmp(what, "default") == 0) {
        UnicodeString name, country;
        for (int i = 0; i < 2; ++i)
            std::printf("[%s|%s]", ascii(Locale::getDefault().getName(name)).c_str(),
                        ascii(Locale::getDefault().getCountry(country)).c_str());
        std::printf("\n");
        return 0;
    } else if (std::strcmp(what, "identifiers") == 0) {
        UnicodeString a, b;
        Locale::getDefault();
        std::printf("[%s|%s]\n", ascii(Locale::ITALY.getName(a)).c_str(),
                    ascii(Locale(UnicodeString("it"), UnicodeString("it")).getName(b)).c_str());
        return 0;
    } else {
        return 2;
    }
    std::printf("[%s]\n", answer != nullptr ? answer : "(null)");
    return 0;
}
