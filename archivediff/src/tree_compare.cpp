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
#include "vqcommon/descriptor.h"

namespace {

constexpr size_t kChunk = 1024;

// The regular file that was checked at `path`, opened for its contents. Whatever stands at the
// name by the time it is opened is read only when it is still that file: a link or a FIFO
// swapped in since the check is neither followed nor waited on.
class CheckedFile {
  public:
    CheckedFile(const std::string& path, const struct stat& checked)
        : fd_(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)) {
        if (!fd_.valid()) {
            // Gone, or a link now: the name no longer holds the file that was checked.
            if (errno == ELOOP || isMissing(errno)) return;
            failInput(path);
        }
        struct stat st;
        same_ = fstat(fd_.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == checked.st_dev &&
                st.st_ino == checked.st_ino;
    }

    // False when something else than the checked file stands at the name.
    bool same() const { return same_; }

    // Up to kChunk bytes, fewer only at the end of the file; a read error ends the run rather
    // than passing for the end, which would make two different files look equal.
    size_t readChunk(char* buf) {
        size_t got = 0;
        while (got < kChunk) {
            ssize_t n = read(fd_.get(), buf + got, kChunk - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) error_exit(tr(msg::kComparison));
            if (n == 0) break;
            got += static_cast<size_t>(n);
        }
        return got;
    }

  private:
    vq::Descriptor fd_;
    bool same_ = false;
};

// Whether the regular files checked at `a` and `b` hold the same bytes; anything else that
// stands at either name by now differs.
bool file_compare(const std::string& a, const struct stat& checkedA, const std::string& b,
                  const struct stat& checkedB) {
    CheckedFile fa(a, checkedA);
    CheckedFile fb(b, checkedB);
    if (!fa.same() || !fb.same()) return false;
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
    if (metadataDiffers(a, b, NameAt::path(pathA), NameAt::path(pathB))) return true;
    return full && S_ISREG(a.st_mode) && !file_compare(pathA, a, pathB, b);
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
