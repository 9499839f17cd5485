// Sends descriptor 1 (or 2) into a file while the object lives, so a test can read what the code
// under test printed.
#ifndef VQTEST_STDOUT_CAPTURE_H
#define VQTEST_STDOUT_CAPTURE_H

#include <string>

namespace vqtest {

class OutputCapture {
  public:
    // fd is 1 for standard output, 2 for standard error; the text goes to a private temporary file.
    explicit OutputCapture(int fd = 1);
    ~OutputCapture();
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    // What has been written so far (stdio buffers flushed first).
    std::string text();
    // Puts the descriptor back; text() still answers afterwards.
    void restore();

  private:
    int fd_;
    int saved_ = -1;
    std::string path_;
};

using StdoutCapture = OutputCapture;

}  // namespace vqtest

#endif
