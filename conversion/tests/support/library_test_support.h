// Helpers for the tests of the converter libraries as programs load them: what a shared library
// exports, how many copies of one are mapped, and a conversion by encoding names through the
// facade.
#ifndef VQ_CONVERSION_TESTS_LIBRARY_TEST_SUPPORT_H
#define VQ_CONVERSION_TESTS_LIBRARY_TEST_SUPPORT_H

#include <gtest/gtest.h>
#include <link.h>

#include <cstring>
#include <set>
#include <sstream>
#include <string>

#include "nls.h"
#include "vqtest/command.h"

// The names the library defines in its dynamic symbol table, as nm lists them.
inline std::set<std::string> dynamicSymbols(const std::string& library) {
    std::istringstream lines(vqtest::capture("nm -D --defined-only " + library));
    std::set<std::string> names;
    std::string address, kind, name;
    while (lines >> address >> kind >> name) names.insert(name);
    return names;
}

// How many objects whose path holds `fileName` the process has mapped.
inline int loadedCopies(const char* fileName) {
    struct Count {
        const char* fileName;
        int copies;
    } count{fileName, 0};
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto* c = static_cast<Count*>(data);
            if (info->dlpi_name != nullptr && std::strstr(info->dlpi_name, c->fileName) != nullptr)
                ++c->copies;
            return 0;
        },
        &count);
    return count.copies;
}

// Converts a short input with NLS_ConvertBuffer, which must succeed.
inline std::string Convert(const char* from, const char* to, const std::string& input) {
    unsigned char out[512];
    unsigned written = 0;
    long status = NLS_ConvertBuffer(from, to, reinterpret_cast<const unsigned char*>(input.data()),
                                    static_cast<unsigned>(input.size()), out, sizeof out, &written);
    EXPECT_EQ(status, 1) << from << " -> " << to;
    return std::string(reinterpret_cast<char*>(out), written);
}

#endif
