// The extraction directory walked by descriptors, and the removal of old files
// (setupsdk_unlink). Each directory below the destination is created with mkdirat and opened with
// O_NOFOLLOW from its parent's descriptor, so a symbolic link (from this archive or left on disk)
// is never followed out of the destination. The chain of the last directory stays open: members
// come grouped by directory, and reopening the chain for each would cost a walk per file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "unzip_internal.h"

namespace vqunzip {

DestTree::~DestTree() {
    closeFrom(0);
    if (rootFd_ >= 0) ::close(rootFd_);
}

void DestTree::closeFrom(size_t depth) {
    while (fds_.size() > depth) {
        ::close(fds_.back());
        fds_.pop_back();
        names_.pop_back();
    }
}

bool DestTree::open(const std::string& dest) {
    // The destination itself is the caller's choice and may be a link (e.g. /opt on another disk);
    // only what lies below it is walked without following links.
    std::string path;
    size_t pos = 0;
    while (pos <= dest.size()) {
        size_t end = dest.find('/', pos);
        if (end == std::string::npos) end = dest.size();
        path.assign(dest, 0, end);
        if (!path.empty()) ::mkdir(path.c_str(), 0777);
        pos = end + 1;
    }
    rootFd_ = ::open(dest.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return rootFd_ >= 0;
}

int DestTree::enter(const std::vector<std::string>& components, size_t* failedAt) {
    size_t common = 0;
    while (common < names_.size() && common < components.size() &&
           names_[common] == components[common]) {
        ++common;
    }
    closeFrom(common);
    for (size_t k = common; k < components.size(); ++k) {
        int parent = k == 0 ? rootFd_ : fds_[k - 1];
        const char* name = components[k].c_str();
        if (::mkdirat(parent, name, 0777) != 0 && errno != EEXIST) {
            *failedAt = k;
            return -1;
        }
        int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            *failedAt = k;
            return -1;
        }
        fds_.push_back(fd);
        names_.push_back(components[k]);
    }
    return components.empty() ? rootFd_ : fds_.back();
}

int unlinkOrRename(int dirFd, const char* name, int* renamed) {
    *renamed = 0;
    // Only a file or a link makes room: a directory in the way holds files of its own (maybe
    // another product's) and is never removed or moved aside.
    struct stat st;
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return -1;
    }
    int result = ::unlinkat(dirFd, name, 0);
    if (result == 0) return 0;
    int removalErrno = errno;
    std::string aside = std::string(name) + ".deleteme";
    if (::renameat(dirFd, name, dirFd, aside.c_str()) == 0) {
        *renamed = 1;
        return 0;
    }
    errno = removalErrno;
    return result;
}

}  // namespace vqunzip

extern "C" int setupsdk_unlink(const char* path, int* renamed) {
    return vqunzip::unlinkOrRename(AT_FDCWD, path, renamed);
}
