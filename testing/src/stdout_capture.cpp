// Capture of standard output or standard error into a private temporary file.
#include "vqtest/stdout_capture.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "vqtest/files.h"

namespace vqtest {

// Points a descriptor at a temporary file until restore puts the saved copy back. The file
// outlives restore, so text works before and after it; the destructor restores first and then
// deletes the file.
OutputCapture::OutputCapture(int fd) : fd_(fd) {
    const char* dir = getenv("TMPDIR");
    std::string pattern =
        std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/vqcapture.XXXXXX";
    int file = mkstemp(&pattern[0]);
    if (file < 0) return;
    path_ = pattern;
    // Output buffered earlier still goes to the old target.
    fflush(nullptr);
    saved_ = dup(fd_);
    dup2(file, fd_);
    close(file);
}

OutputCapture::~OutputCapture() {
    restore();
    if (!path_.empty()) unlink(path_.c_str());
}

std::string OutputCapture::text() {
    fflush(nullptr);
    return path_.empty() ? std::string() : readFile(path_);
}

void OutputCapture::restore() {
    // Lets the destructor follow an explicit restore without effect.
    if (saved_ < 0) return;
    fflush(nullptr);
    dup2(saved_, fd_);
    close(saved_);
    saved_ = -1;
}

}  // namespace vqtest
