// Whole-file reads and writes for tests, the path of a fixture under a folder's tests/data, and
// the values of a "name=value" report that a test driver or plug-in writes.
#ifndef VQTEST_FILES_H
#define VQTEST_FILES_H

#include <map>
#include <string>

namespace vqtest {

// The file's bytes; empty when it cannot be read (use fileExists to tell the two apart).
std::string readFile(const std::string& path);
// Writes the bytes, replacing the file; false when any step failed.
bool writeFile(const std::string& path, const std::string& content, int mode = 0644);
bool fileExists(const std::string& path);

// The values of a report of "name=value" lines (text after the first '='; later lines win).
std::map<std::string, std::string> reportOf(const std::string& text);

// A fixture of the test's own folder (VQ_TEST_DATA_DIR, set by vq_add_test).
#ifdef VQ_TEST_DATA_DIR
inline std::string dataFile(const std::string& name) {
    return std::string(VQ_TEST_DATA_DIR) + "/" + name;
}
#endif

}  // namespace vqtest

#endif
