// dir_compare and full_dir_compare: for each name read, whether it differs between root A and
// root B by its metadata and, in the full form, by the contents of regular files.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "commands.h"
#include "file_info.h"
#include "line_reader.h"
#include "messages.h"
#include "output.h"

namespace {

constexpr size_t kChunk = 1024;

class FileDescriptor {
  public:
    explicit FileDescriptor(const std::string& path) : fd_(open(path.c_str(), O_RDONLY)) {
        if (fd_ < 0) failInput(path);
    }
    ~FileDescriptor() { close(fd_); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    // Up to kChunk bytes, fewer only at the end of the file; a read error ends the run rather
    // than passing for the end, which would make two different files look equal.
    size_t readChunk(char* buf) {
        size_t got = 0;
        while (got < kChunk) {
            ssize_t n = read(fd_, buf + got, kChunk - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) error_exit(tr(msg::kComparison));
            if (n == 0) break;
            got += static_cast<size_t>(n);
        }
        return got;
    }

  private:
    int fd_;
};

bool file_compare(const std::string& a, const std::string& b) {
    FileDescriptor fa(a);
    FileDescriptor fb(b);
    char bufA[kChunk];
    char bufB[kChunk];
    for (;;) {
        size_t na = fa.readChunk(bufA);
        size_t nb = fb.readChunk(bufB);
        if (na != nb || memcmp(bufA, bufB, na) != 0) return false;
        if (na < kChunk) return true;
    }
}

// Whether `name` differs between the roots; `full` adds the contents of regular files.
bool check_file(const std::string& rootA, const std::string& rootB, std::string_view name,
                bool full) {
    std::string pathB = rootB + "/" + std::string(name);
    std::string pathA = rootA + "/" + std::string(name);
    struct stat b;
    if (!lookUp(pathB, b)) {
        if (isMissing(errno)) return true;
        error_exit(tr(msg::kComparison));
    }
    struct stat a;
    if (!lookUp(pathA, a)) error_exit(tr(msg::kComparison));
    if (metadataDiffers(a, b, pathA, pathB)) return true;
    return full && S_ISREG(a.st_mode) && !file_compare(pathA, pathB);
}

int compareTrees(const Args& args, bool full) {
    Input input = Input::optional(args.size() == 3 ? args[0] : nullptr);
    const std::string rootA = args[args.size() - 2];
    const std::string rootB = args[args.size() - 1];
    LineReader& lines = input.lines();
    while (lines.next()) {
        if (check_file(rootA, rootB, lines.line(), full)) writeLine("", lines.line());
    }
    return kExitOk;
}

}  // namespace

int dir_compare(const Args& args) {
    return compareTrees(args, false);
}

int full_dir_compare(const Args& args) {
    return compareTrees(args, true);
}
