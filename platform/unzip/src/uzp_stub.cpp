// The extractor entry that the uninstaller links : it never extracts or lists
// anything, and reports success, so the uninstaller needs neither libzip nor an archive.
#include "uzp_alt_main.h"

extern "C" int UzpAltMain(int, char**, const UzpHooks*) {
    return UZP_OK;
}
