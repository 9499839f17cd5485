// Catalogue binding and the error and warning frames of murvane.
#include "messages.h"

#include <errno.h>
#include <libintl.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifndef MURVANE_LOCALEDIR
#define MURVANE_LOCALEDIR "/usr/share/locale"
#endif

namespace {

constexpr const char kTextDomain[] = "KVTR_INSTALL_TREVASK";

void put(const std::string& text) {
    fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace

void initCatalogue() {
    // Without this call the process stays in the "C" locale, where gettext returns every key
    // untranslated.
    setlocale(LC_ALL, "");
    const char* dir = getenv("MURVANE_LOCALEDIR");
    bindtextdomain(kTextDomain, dir != nullptr && *dir != '\0' ? dir : MURVANE_LOCALEDIR);
    textdomain(kTextDomain);
}

const char* tr(const char* key) {
    return gettext(key);
}

std::string fill(const char* text, const std::string& value) {
    std::string out(text);
    size_t at = out.find("%s");
    // Only one replacement is made: a value that itself holds "%s" goes in as it is, and a text
    // without the placeholder comes back unchanged.
    if (at != std::string::npos) out.replace(at, 2, value);
    return out;
}

void error_exit(const std::string& message) {
    // Lines already produced go out first, ahead of the error where both streams share a
    // destination.
    fflush(stdout);
    put("\nmurvane: " + std::string(tr(msg::kError)) + message + ".\n");
    exit(kExitError);
}

void failInput(const std::string& name) {
    fflush(stdout);
    put(std::string(tr(msg::kError)) + " murvane: " + fill(tr(msg::kCannotOpenInput), name) + ": " +
        name + "\n");
    exit(kExitError);
}

void usageExit() {
    put(tr(msg::kUsage));
    exit(kExitUsage);
}

void unknownCommandExit(const char* word) {
    put(fill(tr(msg::kUnknownCommand), word));
    exit(kExitUsage);
}

void warn(const char* key, const std::string& value) {
    fflush(stdout);
    put(fill(tr(key), value));
}

void finishOutput() {
    // ferror also catches a write that failed earlier, after which this flush may have nothing
    // left to write and succeed.
    if (fflush(stdout) == 0 && !ferror(stdout)) return;
    int err = errno;
    // With errno at 0, strerror would describe success, so EIO supplies the text.
    error_exit(strerror(err != 0 ? err : EIO));
}
