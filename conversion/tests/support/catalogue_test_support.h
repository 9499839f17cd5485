// Real text for the converter tests: the translated messages of the gettext catalogues installed on
// this machine, read straight from the compiled files so no gettext runtime is involved.
#ifndef VQ_CONVERSION_TESTS_CATALOGUE_TEST_SUPPORT_H
#define VQ_CONVERSION_TESTS_CATALOGUE_TEST_SUPPORT_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "vqtest/files.h"

// The compiled catalogues of one language, sorted so every run reads the same text.
inline std::vector<std::string> catalogueFiles(const std::string& language) {
    std::vector<std::string> files;
    std::error_code ec;
    const std::filesystem::path dir = "/usr/share/locale/" + language + "/LC_MESSAGES";
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        if (entry.path().extension() == ".mo") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The translated strings of one compiled catalogue in file order, in either byte order; entry 0
// is the catalogue's header. Nothing for a file that is not a catalogue; entries that point
// outside the file are left out.
inline std::vector<std::string> catalogueTranslations(const std::string& path) {
    const std::string mo = vqtest::readFile(path);
    auto word = [&mo](size_t at, bool swap) -> uint32_t {
        uint32_t w = 0;
        if (at + 4 <= mo.size()) std::memcpy(&w, mo.data() + at, 4);
        return swap ? __builtin_bswap32(w) : w;
    };
    std::vector<std::string> out;
    const uint32_t magic = word(0, false);
    if (magic != 0x950412DE && magic != 0xDE120495) return out;
    const bool swap = magic == 0xDE120495;
    const size_t count = word(8, swap), table = word(16, swap);
    for (size_t i = 0; i < count && table + 8 * i + 8 <= mo.size(); ++i) {
        const size_t length = word(table + 8 * i, swap), offset = word(table + 8 * i + 4, swap);
        if (offset <= mo.size() && length <= mo.size() - offset)
            out.push_back(mo.substr(offset, length));
    }
    return out;
}

#endif
