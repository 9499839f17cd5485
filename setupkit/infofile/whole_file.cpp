// Replacing a file whole: the pending name beside it, the checked writes, the old file's owner
// and mode, and the rename that makes the new text the file's only once all of it is down.
#include "setupkit/whole_file.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// The pending name keeps this much of the file's name, so it stays a legal name.
constexpr size_t kKeptNameLength = 200;

// A new file under the pending name: owner-only while an old file's text (a password, perhaps)
// goes in, else at the umask's mode as a plain create would make it. A pending file that a killed
// run left is taken over; O_EXCL and O_NOFOLLOW keep anything put there from being written
// through.
int createPending(const std::string& pending, bool replacing) {
    const mode_t mode = replacing ? 0600 : 0666;
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = open(pending.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
        if (unlink(pending.c_str()) != 0 && errno != ENOENT) return -1;
    }
    return -1;
}

bool writeAndFlush(FILE* out, const std::function<bool(FILE*)>& write) {
    return write(out) && fflush(out) == 0 && !ferror(out);
}

// A device or a pipe in the file's place: written where it is, there being nothing to rename.
int writeInPlace(const std::string& path, const std::function<bool(FILE*)>& write) {
    FILE* out = fopen(path.c_str(), "we");
    if (out == nullptr) return -1;
    const bool written = writeAndFlush(out, write);
    return fclose(out) == 0 && written ? 0 : -1;
}

// The file a link names (the link stays what it is), or the path itself.
bool resolveLink(const std::string& path, std::string* target) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
        *target = path;
        return true;
    }
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr) return false;
    *target = resolved;
    return true;
}

// How a file is replaced: whether a link in its place is followed, and the permission bits the
// new file gets (-1: an old file's own, or the umask's for a new one).
struct Rules {
    bool followLink;
    int mode;
};

int replaceBy(const std::string& path, const std::function<bool(FILE*)>& write,
              const Rules& rules) {
    struct stat old;
    if (!rules.followLink && lstat(path.c_str(), &old) == 0 && S_ISLNK(old.st_mode)) {
        errno = ELOOP;
        return -1;
    }
    const bool exists = stat(path.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode)) {
        errno = EISDIR;
        return -1;
    }
    if (exists && !S_ISREG(old.st_mode)) return writeInPlace(path, write);
    std::string target;
    if (exists && !resolveLink(path, &target)) return -1;
    if (!exists) target = path;
    const std::string pending = vq::pendingName(target);
    const bool fixedMode = rules.mode >= 0;
    const int fd = createPending(pending, exists || fixedMode);
    if (fd < 0) return -1;
    FILE* out = fdopen(fd, "w");
    bool done = out != nullptr && writeAndFlush(out, write);
    // A file system that cannot sync (EINVAL) keeps what it was given; any other failure may
    // have lost text.
    if (done && fsync(fd) != 0 && errno != EINVAL) done = false;
    if (done && exists) {
        // The owner first: giving a file away may clear permission bits. Only root can give a
        // file away; anyone else keeps the new file as their own.
        const int ignored = fchown(fd, old.st_uid, old.st_gid);
        (void)ignored;
    }
    if (done && (exists || fixedMode))
        done = fchmod(fd, fixedMode ? static_cast<mode_t>(rules.mode) : old.st_mode & 07777) == 0;
    if ((out != nullptr ? fclose(out) : close(fd)) != 0) done = false;
    if (done && rename(pending.c_str(), target.c_str()) == 0) return 0;
    const int error = errno;
    unlink(pending.c_str());
    errno = error;
    return -1;
}

}  // namespace

std::string vq::pendingName(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return folder + "." + name.substr(0, kKeptNameLength) + ".new";
}

int vq::replaceFile(const std::string& path, const std::function<bool(FILE*)>& write) {
    return replaceBy(path, write, Rules{true, -1});
}

int vq::replacePrivateFile(const std::string& path, mode_t mode,
                           const std::function<bool(FILE*)>& write) {
    return replaceBy(path, write, Rules{false, static_cast<int>(mode)});
}

int vq::removeWithPending(const std::string& path) {
    const int removed = unlink(path.c_str());
    const int error = errno;
    unlink(pendingName(path).c_str());
    errno = error;
    return removed;
}
