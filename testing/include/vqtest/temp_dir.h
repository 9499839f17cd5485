// A private temporary folder for one test, removed with everything in it when the object goes, and
// one for the rest of the process (a fuzz target's working folder). Not for anything the program
// under test must keep. Built without GoogleTest (vqtesting_folder), so fuzz targets link it too.
#ifndef VQTEST_TEMP_DIR_H
#define VQTEST_TEMP_DIR_H

#include <string>

namespace vqtest {

class TempDir {
  public:
    // Makes <TMPDIR or /tmp>/<prefix>.XXXXXX; path() is empty when that failed.
    explicit TempDir(const std::string& prefix = "vqtest");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // The path of a file or folder inside this folder (it need not exist).
    std::string file(const std::string& relative) const { return path_ + "/" + relative; }
    std::string operator/(const std::string& relative) const { return file(relative); }

  private:
    std::string path_;
};

// A private folder <TMPDIR or /tmp>/<prefix>.XXXXXX made on the first call with that prefix and
// removed with everything in it when the process exits; the same path on every later call. Ends
// the process when the folder cannot be made (a fuzz target has no test to fail).
const std::string& processTempDir(const std::string& prefix);

}  // namespace vqtest

#endif
