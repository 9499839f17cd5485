// The function interface's file and directory helpers: tests, creation, removal that never
// follows a symbolic link, the two process-wide listings, path slashes and free space.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "setupkit/inst_util.h"
#include "setupkit/setup_functions.h"

namespace {

// One process-wide listing: the open directory and the path its entries are relative to.
struct Listing {
    // Null means no listing is open; start, stop and next all rely on this, so a finished or
    // failed listing just ends.
    DIR* dir = nullptr;
    std::string path;

    // Drops any listing still open before opening the new one, so restarting midway leaks no
    // handle. After a null `from` or a failed opendir, dir stays null and next() reports the end
    // at once.
    void start(const char* from) {
        stop();
        if (from == nullptr) return;
        dir = opendir(from);
        path = from;
    }
    // Clearing dir after closedir makes a second stop() harmless and keeps next() off a closed
    // handle.
    void stop() {
        if (dir != nullptr) closedir(dir);
        dir = nullptr;
    }
    // The next entry other than "." and ".."; null at the end, which closes the listing.
    const struct dirent* next() {
        if (dir == nullptr) return nullptr;
        while (const struct dirent* entry = readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                return entry;
        }
        stop();
        return nullptr;
    }
};

Listing fileListing;
Listing subDirectoryListing;

// Empties the directory open at `fd` (which it closes) without following symbolic links;
// false when something could not be removed.
bool emptyDirectory(int fd) {
    // From here the DIR owns `fd`: closedir releases it, while the *at calls below keep using the
    // same number. Only when fdopendir fails must it be closed by hand.
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return false;
    }
    bool removedAll = true;
    while (const struct dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        struct stat st;
        if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // One failure does not stop the sweep; the remaining entries are still removed and
            // only the result records it.
            removedAll = false;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            // O_NOFOLLOW: a directory swapped for a link since fstatat is not entered.
            int child = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0 || !emptyDirectory(child)) removedAll = false;
            // Tried even when the child could not be fully emptied; the removal then fails and the
            // result stays false. Each nested level keeps its own descriptor open until its
            // recursion returns.
            if (unlinkat(fd, name, AT_REMOVEDIR) != 0) removedAll = false;
        } else if (unlinkat(fd, name, 0) != 0) {
            removedAll = false;
        }
    }
    closedir(dir);
    return removedAll;
}

// Uses stat, so a symbolic link to a directory counts as one, unlike in emptyDirectory.
bool isDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// Follows symbolic links: a dangling link gives 0, and whatever exists without being a directory
// gives 1, devices and sockets included.
extern "C" int setupFileExists(const char* path) {
    struct stat st;
    return path != nullptr && stat(path, &st) == 0 && !S_ISDIR(st.st_mode) ? 1 : 0;
}

extern "C" int setupDirExists(const char* path) {
    return InstUtil::dirExists(path) ? 1 : 0;
}

// A null path or a directory that cannot be opened gives 0, so 0 does not prove there are entries.
extern "C" int setupIsDirEmpty(const char* dir) {
    if (dir == nullptr) return 0;
    DIR* handle = opendir(dir);
    if (handle == nullptr) return 0;
    int empty = 1;
    while (const struct dirent* entry = readdir(handle)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            empty = 0;
            break;
        }
    }
    closedir(handle);
    return empty;
}

extern "C" int setupCreateDir(const char* path, int mode) {
    return InstUtil::createDirectory(path, mode);
}

// Returns 0 once the path itself is gone, otherwise -1. A symbolic link, even one to a directory,
// or a plain file is just unlinked, because lstat looks at the link and not its target.
extern "C" int setupDeleteDir(const char* path) {
    if (path == nullptr) return -1;
    struct stat st;
    if (lstat(path, &st) != 0) return -1;
    if (!S_ISDIR(st.st_mode)) return unlink(path) == 0 ? 0 : -1;
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // The result is not needed: rmdir below fails if anything was left behind, and that decides
    // the return value.
    if (fd >= 0) emptyDirectory(fd);
    return rmdir(path) == 0 ? 0 : -1;
}

// Pass `next` as 0 to open `dir` and get its first entry, then nonzero to continue; `dir` is
// ignored on later calls. Subdirectories are returned too. The caller's `name` must have room for
// a whole entry name and its null.
extern "C" int setupGetNextFileInDirectory(int next, const char* dir, char* name) {
    if (next == 0) fileListing.start(dir);
    const struct dirent* entry = fileListing.next();
    if (entry == nullptr) return 0;
    std::strcpy(name, entry->d_name);
    return 1;
}

// Works like setupGetNextFileInDirectory but on its own listing, so the two can be interleaved.
// Entries that fail the case-sensitive prefix or are not directories are skipped; a null prefix
// accepts all names.
extern "C" int setupGetNextSubDirectory(int next, const char* dir, char* name, const char* prefix) {
    if (next == 0) subDirectoryListing.start(dir);
    while (const struct dirent* entry = subDirectoryListing.next()) {
        if (prefix != nullptr && std::strncmp(entry->d_name, prefix, std::strlen(prefix)) != 0)
            continue;
        // d_name is only a bare name, so the path saved by start() is put in front; otherwise stat
        // would look in the current directory.
        if (!isDirectory(subDirectoryListing.path + "/" + entry->d_name)) continue;
        std::strcpy(name, entry->d_name);
        return 1;
    }
    return 0;
}

// Turns both kinds of slash into the chosen one: "a\b/c" with toBackslash 0 becomes "a/b/c". The
// length is unchanged, so `from` and `to` may be the same buffer. With a null `from`, `to` is not
// written.
extern "C" int setupConvertPathSlashes(const char* from, char* to, int toBackslash) {
    if (from == nullptr) return 0;
    const char slash = toBackslash ? '\\' : '/';
    for (; *from != '\0'; ++from, ++to) *to = (*from == '/' || *from == '\\') ? slash : *from;
    *to = '\0';
    return 1;
}

extern "C" long setupGetDiskFreeSpace(const char* path) {
    struct statvfs fs;
    if (path == nullptr || statvfs(path, &fs) != 0) return 0;
    // Block counts are in units of f_frsize; f_bsize stands in when that is zero.
    const unsigned long long unit = fs.f_frsize != 0 ? fs.f_frsize : fs.f_bsize;
    // Gives kilobytes available to unprivileged users: 1000 blocks of 4096 bytes give 4000. The
    // product is taken in unsigned long long before the division so that no fraction of a block is
    // lost early.
    return static_cast<long>(static_cast<unsigned long long>(fs.f_bavail) * unit / 1024);
}
