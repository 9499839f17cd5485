// logUninstallInfo: one more line in a component's extraction log, its path escaped as the log's
// own entries are. The log grows by appends, so an append never leaves a cut line behind it, and
// one that finds a cut line (an append or a write that was cut off) drops it first.
#include "setupkit/uninstall_info.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "setupkit/extraction_log.h"

namespace {

constexpr size_t kBlock = 4096;

// The length of the file up to and including its last line end: 0 without one, -1 when the file
// cannot be read.
off_t wholeLinesLength(int fd, off_t size) {
    char block[kBlock];
    for (off_t end = size; end > 0;) {
        const off_t start = end > static_cast<off_t>(kBlock) ? end - static_cast<off_t>(kBlock) : 0;
        const ssize_t got = pread(fd, block, static_cast<size_t>(end - start), start);
        if (got != end - start) return -1;
        for (ssize_t i = got; i > 0; --i)
            if (block[i - 1] == '\n') return start + i;
        end = start;
    }
    return 0;
}

bool writeAll(int fd, const std::string& text) {
    for (size_t done = 0; done < text.size();) {
        const ssize_t put = write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            if (put == 0) errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(put);
    }
    return true;
}

std::string logPath(const char* serverRoot, const char* directory, const char* name) {
    return std::string(serverRoot) + "/setup/" + directory + "/" +
           (name != nullptr ? name : directory) + ".log";
}

}  // namespace

int vq::appendUninstallInfo(const char* serverRoot, const char* directory, const char* name,
                            const char* line, off_t* before) {
    if (serverRoot == nullptr || directory == nullptr || line == nullptr) return 0;
    const std::string path = logPath(serverRoot, directory, name);
    const int fd = open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    struct stat st;
    bool written = fstat(fd, &st) == 0;
    const off_t whole = written ? wholeLinesLength(fd, st.st_size) : -1;
    if (before != nullptr) *before = whole;
    written = whole >= 0 && (whole == st.st_size || ftruncate(fd, whole) == 0) &&
              writeAll(fd, ExtractionLog::escape(line) + "\n");
    int error = errno;
    // A line that did not go in whole is taken out again.
    if (!written && whole >= 0 && ftruncate(fd, whole) != 0) error = errno;
    if (close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    errno = error;
    return written ? 0 : -1;
}

int vq::cutUninstallInfo(const char* serverRoot, const char* directory, const char* name,
                         off_t length) {
    if (serverRoot == nullptr || directory == nullptr || length < 0) return 0;
    return truncate(logPath(serverRoot, directory, name).c_str(), length);
}

extern "C" void logUninstallInfo(const char* serverRoot, const char* directory, const char* name,
                                 const char* line) {
    vq::appendUninstallInfo(serverRoot, directory, name, line);
}
