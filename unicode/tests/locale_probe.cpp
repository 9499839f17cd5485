// A child process for the default-locale tests: prints what the library finds in the
// environment it was started with.
//   locale_probe id         TPlatformUtilities::getDefaultLocaleID()
//   locale_probe ctype-id   the same after setlocale(LC_CTYPE, "")
//   locale_probe datadir    TPlatformUtilities::getDefaultDataDirectory()
#include <clocale>
#include <cstdio>
#include <cstring>

#include "vquni/platform_utilities.h"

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
    } else {
        return 2;
    }
    std::printf("[%s]\n", answer != nullptr ? answer : "(null)");
    return 0;
}
