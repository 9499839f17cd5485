// A private temporary folder for one test, removed with everything in it when the object goes.
// Not for anything the program under test must keep.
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

}  // namespace vqtest

#endif
