// Safe replacement of nlsconvert's output file: mkstemp in the output's own directory, the mode of
// the file it replaces (or of a new file under the umask), and rename only after success.
#include "output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string directoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a name stands for: links resolved, also a link whose target does not exist yet, so
// that the link keeps pointing where it did and the new file appears there.
std::string resolve(const std::string& name) {
    if (char* real = realpath(name.c_str(), nullptr)) {
        std::string resolved(real);
        free(real);
        return resolved;
    }
    std::string path = name;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info;
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) break;
        char link[PATH_MAX];
        ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
        if (n < 0) break;
        link[n] = '\0';
        path = link[0] == '/' ? std::string(link) : directoryOf(path) + "/" + link;
    }
    return path;
}

mode_t newFileMode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

OutputFile::~OutputFile() {
    if (stream_ != nullptr) close(false);
}

bool OutputFile::open() {
    target_ = resolve(name_);
    struct stat info;
    bool exists = stat(target_.c_str(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode)) {
        stream_ = fopen(name_.c_str(), "wb");  // a device or a FIFO is written as it is
    } else {
        std::string pattern = directoryOf(target_) + "/.nlsconvert-XXXXXX";
        int fd = mkstemp(&pattern[0]);
        if (fd >= 0) {
            temporary_ = pattern;
            mode_t mode = exists ? info.st_mode & 07777 : newFileMode();
            if (fchmod(fd, mode) != 0 || (stream_ = fdopen(fd, "wb")) == nullptr) {
                close(fd);
                unlink(temporary_.c_str());
                temporary_.clear();
            }
        }
    }
    if (stream_ != nullptr) return true;
    fprintf(stderr, "ERROR: Failed to create file \"%s\"\n", name_.c_str());
    return false;
}

bool OutputFile::close(bool keep) {
    FILE* stream = stream_;
    stream_ = nullptr;
    if (stream == nullptr) return false;
    // Every step can be the first to see a full disk: the buffered write, the file system's own
    // write-back (fsync), or the close.
    bool written = !ferror(stream) && fflush(stream) == 0;
    if (written && !temporary_.empty()) written = fsync(fileno(stream)) == 0;
    if (fclose(stream) != 0) written = false;
    if (temporary_.empty()) return written;
    if (keep && written && rename(temporary_.c_str(), target_.c_str()) == 0) {
        temporary_.clear();
        return true;
    }
    unlink(temporary_.c_str());
    temporary_.clear();
    return false;
}
