// The descriptors of a walk's path. A folder closed on the way down is opened again from its
// child's ".." or, when that leads elsewhere, from the base by the names the walk took, and is
// kept only when its device and inode are those it had: a folder swapped or moved since is never
// walked in its place.
#include "folder_path.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace {

// Descriptors left to the rest of a run: the standard streams, the listing of a folder, a folder
// opened before the one above it is closed.
constexpr rlim_t kReserved = 16;
// More open folders would only spare reopenings that cost one open each.
constexpr size_t kMostKept = 64;

size_t keptFolders() {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return kMostKept;
    }
    if (limit.rlim_cur < kReserved + 2) return 1;
    return std::min<size_t>(kMostKept, (limit.rlim_cur - kReserved) / 2);
}

void closeKeepingErrno(int fd) {
    if (fd < 0) return;
    int saved = errno;
    close(fd);
    errno = saved;
}

}  // namespace

FolderPath::FolderPath() : keep_(keptFolders()) {}

FolderPath::~FolderPath() {
    clear();
}

void FolderPath::clear() {
    for (Level& level : levels_) closeKeepingErrno(level.fd);
    levels_.clear();
    firstOpen_ = 1;
}

bool FolderPath::record(Level& level, int fd) {
    struct stat st;
    if (fd >= 0 && fstat(fd, &st) != 0) {
        closeKeepingErrno(fd);
        fd = -1;
    }
    if (fd < 0) {
        level.error = errno;
        return false;
    }
    level.fd = fd;
    level.dev = st.st_dev;
    level.ino = st.st_ino;
    return true;
}

int FolderPath::push(const NameAt& at) {
    Level level;
    level.name = at.name;
    bool open = record(level, ::openFolder(at));
    levels_.push_back(std::move(level));
    if (!open) {
        errno = levels_.back().error;
        return -1;
    }
    // The shallowest open levels below the base close first: the walk needs them last.
    while (levels_.size() - firstOpen_ > keep_ && levels_[firstOpen_].fd >= 0) {
        closeKeepingErrno(levels_[firstOpen_].fd);
        levels_[firstOpen_].fd = -1;
        ++firstOpen_;
    }
    return levels_.back().fd;
}

int FolderPath::adopt(int fd) {
    Level level;
    bool open = record(level, fd);
    levels_.push_back(std::move(level));
    if (!open) errno = levels_.back().error;
    return levels_.back().fd;
}

void FolderPath::pop() {
    int saved = errno;
    int child = levels_.back().fd;
    levels_.pop_back();
    size_t top = levels_.size() - 1;
    if (!levels_.empty() && top >= 1 && top < firstOpen_) {
        reopenTop(child);
        firstOpen_ = top;
    }
    firstOpen_ = std::max<size_t>(1, std::min(firstOpen_, levels_.size()));
    closeKeepingErrno(child);
    errno = saved;
}

void FolderPath::popTo(size_t depth) {
    while (levels_.size() > depth) pop();
}

namespace {

bool sameFolder(int fd, dev_t dev, ino_t ino) {
    struct stat st;
    return fstat(fd, &st) == 0 && st.st_dev == dev && st.st_ino == ino;
}

}  // namespace

void FolderPath::reopenTop(int child) {
    Level& top = levels_.back();
    if (child >= 0) {
        int fd = openat(child, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0 && sameFolder(fd, top.dev, top.ino)) {
            top.fd = fd;
            return;
        }
        closeKeepingErrno(fd);
    }
    int fd = reopenFromBase(levels_.size() - 1);
    if (fd < 0) {
        top.error = errno;
    } else {
        top.fd = fd;
    }
}

int FolderPath::reopenFromBase(size_t index) {
    // Every level between the base and `index` is closed.
    int parent = levels_[0].fd;
    if (parent < 0) {
        errno = levels_[0].error;
        return -1;
    }
    for (size_t i = 1; i <= index; ++i) {
        int fd = ::openFolder(NameAt{parent, levels_[i].name, 0});
        if (i > 1) closeKeepingErrno(parent);
        if (fd < 0) return -1;
        if (!sameFolder(fd, levels_[i].dev, levels_[i].ino)) {
            close(fd);
            // Another folder stands under the name now: the one walked is gone from it.
            errno = ENOENT;
            return -1;
        }
        parent = fd;
    }
    return parent;
}
