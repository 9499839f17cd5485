// Helpers of the resource library's tests: a temporary folder that is also the working
// directory (the built-in search elements are relative), bundle trees and archives made by
// the real tools, the converters of the shared conversion library, and text conversions.
#ifndef VQRES_TEST_SUPPORT_H
#define VQRES_TEST_SUPPORT_H

#include <map>
#include <string>

#include "unicode_string.h"
#include "vqtest/temp_dir.h"

namespace vqres_test {

// A temporary folder made the working directory while the object lives.
class WorkDir {
  public:
    WorkDir();
    ~WorkDir();
    WorkDir(const WorkDir&) = delete;
    WorkDir& operator=(const WorkDir&) = delete;

    const std::string& path() const { return dir_.path(); }
    std::string operator/(const std::string& relative) const { return dir_ / relative; }

  private:
    vqtest::TempDir dir_;
    std::string previous_;
};

// Writes each file (creating its folders) under `root`.
void writeTree(const std::string& root, const std::map<std::string, std::string>& files);
// Runs a shell command in `dir` and fails the test when it fails.
void run(const std::string& dir, const std::string& command);
// Makes `archive` (relative to dir) from the listed entries of dir with `jar cf`.
void makeJar(const std::string& dir, const std::string& archive, const std::string& entries);

// Initialises the conversion library with the build's registry files and core, so that
// UTF-8 and the other built-in encodings convert. Once per process.
void useConverters();
// Resets the library's search path and bundle cache.
void resetResources();

// UTF-8 through the conversion library (set up on first use).
std::string utf8(const UnicodeString& text);
UnicodeString fromUtf8(const std::string& text);

}  // namespace vqres_test

#endif
