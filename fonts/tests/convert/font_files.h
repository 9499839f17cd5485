// Font bytes as files for the tests (the reader opens files by name), the `sfnts` array parsed
// back into its strings, and the generated translation tables' folder.
#ifndef TESSMER_TESTS_FONT_FILES_H
#define TESSMER_TESTS_FONT_FILES_H

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "vqtest/temp_dir.h"

namespace tessmer_test {

// Writes bytes into dir as name and returns the path.
std::string writeFont(const vqtest::TempDir& dir, const std::string& name,
                      const std::string& bytes);

// What a writer printed to a FILE*.
std::string printed(const std::function<void(FILE*)>& write);

// The byte strings of a "/sfnts [ <...> ... ] def" array (or of any hex strings "<...>" from
// start), each decoded.
std::vector<std::string> hexStrings(const std::string& text, size_t start = 0);

// The folder of the generated translation tables.
std::string tableFolder();

}  // namespace tessmer_test

#endif
