// Small file helpers for the setup kit's tests: a private temporary folder, whole-file reads and
// writes, and capture of standard output.
#ifndef VQ_SETUPKIT_TEST_FILES_H
#define VQ_SETUPKIT_TEST_FILES_H

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace vqtest {

// A folder under the test's temporary directory, removed with its files at the end of the scope.
class TempDir {
  public:
    TempDir() {
        std::string pattern = std::string(P_tmpdir) + "/vqsetupkit.XXXXXX";
        path_ = mkdtemp(&pattern[0]) != nullptr ? pattern : std::string();
    }
    ~TempDir() {
        if (!path_.empty()) system(("rm -rf '" + path_ + "'").c_str());
    }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

inline void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::string dataFile(const std::string& name) {
    return std::string(VQ_TEST_DATA_DIR) + "/" + name;
}

// Sends descriptor 1 to a file while it lives; text() flushes stdout and returns what was written.
class StdoutCapture {
  public:
    explicit StdoutCapture(const std::string& path) : path_(path) {
        fflush(stdout);
        saved_ = dup(1);
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 1);
        close(fd);
    }
    ~StdoutCapture() { restore(); }
    std::string text() {
        fflush(stdout);
        return readFile(path_);
    }
    void restore() {
        if (saved_ < 0) return;
        fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
        saved_ = -1;
    }

  private:
    std::string path_;
    int saved_ = -1;
};

}  // namespace vqtest

#endif
