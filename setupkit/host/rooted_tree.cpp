// RootedTree: copies and removals below a root through descriptors only, for folders that users
// other than the one running setup may change while it works.
#include "setupkit/rooted_tree.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "vqcommon/descriptor.h"

namespace {

using vq::Descriptor;

constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// Names tried for the copy before giving up (each is new and random, so only a full folder or a
// user creating the same names on purpose makes one fail).
constexpr int kTemporaryNameTries = 16;
constexpr size_t kCopyBlock = 8192;
// The copy's temporary name keeps this much of the target's name, so it stays a legal name.
constexpr size_t kKeptNameLength = 200;

bool leavesRoot(const std::string& name) {
    return name.empty() || name == "." || name == "..";
}

// What a failed open of a folder on the way means: a link there is reported as a link.
RootedTree::Outcome folderFailure(int parent, const std::string& name) {
    const int error = errno;
    if (error == ENOENT) return RootedTree::kMissing;
    if (error == ELOOP || error == ENOTDIR) {
        struct stat st;
        if (fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            return RootedTree::kLink;
        return RootedTree::kNotFolder;
    }
    errno = error;
    return RootedTree::kFailed;
}

// Twelve hexadecimal digits from the kernel's random bytes; without them, the process id and a
// count (O_EXCL keeps a guessed name from replacing anything either way).
std::string randomSuffix() {
    unsigned char bytes[6];
    char text[sizeof bytes * 2 + 1];
    if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        static unsigned count = 0;
        std::snprintf(text, sizeof text, "%06x%06x", static_cast<unsigned>(getpid()) & 0xFFFFFFu,
                      ++count & 0xFFFFFFu);
        return text;
    }
    for (size_t i = 0; i < sizeof bytes; ++i) std::snprintf(text + 2 * i, 3, "%02x", bytes[i]);
    return text;
}

// A new file beside `name` in `folder`, owner-only; its name in *temporary.
int createBeside(int folder, const std::string& name, std::string* temporary) {
    for (int i = 0; i < kTemporaryNameTries; ++i) {
        *temporary = "." + name.substr(0, kKeptNameLength) + "." + randomSuffix();
        int fd = openat(folder, temporary->c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool copyBytes(int in, int out) {
    char block[kCopyBlock];
    for (;;) {
        ssize_t got = read(in, block, sizeof block);
        if (got == 0) return true;
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        for (ssize_t done = 0; done < got;) {
            ssize_t put = write(out, block + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) {
                if (put == 0) errno = ENOSPC;
                return false;
            }
            done += put;
        }
    }
}

void setWhere(std::string* where, const std::string& path) {
    if (where != nullptr) *where = path;
}

}  // namespace

RootedTree::RootedTree(const std::string& root)
    : rootFd_(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {}

RootedTree::~RootedTree() {
    if (rootFd_ >= 0) ::close(rootFd_);
}

RootedTree::Outcome RootedTree::parentOf(const std::string& path, int* folder, std::string* name,
                                         std::string* where) const {
    if (rootFd_ < 0) return kMissing;
    Descriptor current(fcntl(rootFd_, F_DUPFD_CLOEXEC, 0));
    if (current.get() < 0) return kFailed;
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find('/', start);
        const std::string component =
            path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        const std::string walked = path.substr(0, slash);
        if (leavesRoot(component)) {
            setWhere(where, walked);
            return kOutside;
        }
        if (slash == std::string::npos) {
            *name = component;
            *folder = current.release();
            return kDone;
        }
        int next = openat(current.get(), component.c_str(), kFolderFlags);
        if (next < 0) {
            setWhere(where, walked);
            return folderFailure(current.get(), component);
        }
        current.reset(next);
        start = slash + 1;
    }
}

RootedTree::Outcome RootedTree::copy(const std::string& from, const std::string& to,
                                     std::string* where) const {
    int fd;
    std::string fromName, toName;
    Outcome reached = parentOf(from, &fd, &fromName, where);
    if (reached != kDone) return reached;
    Descriptor fromFolder(fd);
    reached = parentOf(to, &fd, &toName, where);
    if (reached != kDone) return reached;
    Descriptor toFolder(fd);

    struct stat st;
    if (fstatat(fromFolder.get(), fromName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? kMissing : kFailed;
    setWhere(where, from);
    if (S_ISLNK(st.st_mode)) return kLink;
    // A pipe or a device is never opened: reading one could wait for ever or change it.
    if (!S_ISREG(st.st_mode)) return kNotRegular;
    Descriptor in(openat(fromFolder.get(), fromName.c_str(),
                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (in.get() < 0) return errno == ELOOP ? kLink : errno == ENOENT ? kMissing : kFailed;
    if (fstat(in.get(), &st) != 0) return kFailed;
    if (!S_ISREG(st.st_mode)) return kNotRegular;

    struct stat target;
    if (fstatat(toFolder.get(), toName.c_str(), &target, AT_SYMLINK_NOFOLLOW) == 0) {
        setWhere(where, to);
        if (S_ISLNK(target.st_mode)) return kLink;
        if (S_ISDIR(target.st_mode)) return kNotRegular;
    }
    std::string temporary;
    Descriptor out(createBeside(toFolder.get(), toName, &temporary));
    if (out.get() < 0) return kFailed;
    bool finished = copyBytes(in.get(), out.get());
    if (finished) {
        // Owner and group first: giving a file away may clear permission bits. Only root can give
        // a file away; anyone else keeps the copy as their own.
        int ignored = fchown(out.get(), st.st_uid, st.st_gid);
        (void)ignored;
        finished = fchmod(out.get(), st.st_mode & 0777) == 0;
    }
    if (::close(out.release()) != 0) finished = false;
    if (finished &&
        renameat(toFolder.get(), temporary.c_str(), toFolder.get(), toName.c_str()) == 0)
        return kDone;
    const int error = errno;
    unlinkat(toFolder.get(), temporary.c_str(), 0);
    errno = error;
    return kFailed;
}

RootedTree::Outcome RootedTree::removeFile(const std::string& path, std::string* where) const {
    int fd;
    std::string name;
    Outcome reached = parentOf(path, &fd, &name, where);
    if (reached != kDone) return reached;
    Descriptor folder(fd);
    struct stat st;
    if (fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? kMissing : kFailed;
    if (S_ISDIR(st.st_mode)) return kIsFolder;
    if (unlinkat(folder.get(), name.c_str(), 0) == 0) return kDone;
    if (errno == ENOENT) return kMissing;
    return errno == EISDIR ? kIsFolder : kFailed;
}

RootedTree::Outcome RootedTree::removeFolder(const std::string& path, std::string* where) const {
    int fd;
    std::string name;
    Outcome reached = parentOf(path, &fd, &name, where);
    if (reached != kDone) return reached;
    Descriptor folder(fd);
    if (unlinkat(folder.get(), name.c_str(), AT_REMOVEDIR) == 0) return kDone;
    return errno == ENOENT ? kMissing : kFailed;
}
