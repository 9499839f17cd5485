// Prints where the shared conversion and Unicode libraries take their data from when the program
// names none: the converter directory after NLS_EncInitialize(NULL, NULL) and the locale bundle
// directory, one a line. Run by installation_test.cpp with the libraries laid out as installed.
#include <cstdio>

#include "encoding_converter.h"
#include "nls.h"
#include "vquni/unicode_locale.h"

int main() {
    NLS_EncInitialize(nullptr, nullptr);
    std::printf("%s\n%s\n", EncodingConverter::getDataDirectory(), Locale::getDataDirectory());
    NLS_EncTerminate();
    return 0;
}
