// The version marker of a cache folder: a cache written by another version of the server is
// emptied before use. Removal works on directory descriptors and never follows a symbolic link,
// so a link inside the cache cannot lead it to remove anything outside.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "vq_java_util.h"

namespace {

const char kMarker[] = ".cache-version";

// Removes everything inside the open folder dirFd (which it closes). false on the first failure.
bool emptyFolder(int dirFd) {
    DIR* dir = fdopendir(dirFd);
    if (dir == nullptr) {
        close(dirFd);
        return false;
    }
    bool ok = true;
    while (struct dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        struct stat st;
        if (fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
            break;
        }
        if (S_ISDIR(st.st_mode)) {
            int child = openat(dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0 || !emptyFolder(child) || unlinkat(dirfd(dir), name, AT_REMOVEDIR) != 0) {
                ok = false;
                break;
            }
        } else if (unlinkat(dirfd(dir), name, 0) != 0) {
            ok = false;
            break;
        }
    }
    closedir(dir);
    return ok;
}

// The folder and its parents, as mkdir -p makes them.
bool makeFolders(const std::string& path) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string part = path.substr(0, slash);
        if (!part.empty() && mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string readMarker(int dirFd) {
    int fd = openat(dirFd, kMarker, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return "";
    char buf[32];
    ssize_t n = read(fd, buf, sizeof buf);
    close(fd);
    return n > 0 ? std::string(buf, size_t(n)) : "";
}

// Written under a temporary name and renamed, so a reader sees the old marker or the new one.
bool writeMarker(int dirFd, const std::string& text) {
    const std::string temp = std::string(kMarker) + ".new";
    unlinkat(dirFd, temp.c_str(), 0);
    int fd =
        openat(dirFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = write(fd, text.data(), text.size()) == ssize_t(text.size());
    ok = close(fd) == 0 && ok;
    return ok && renameat(dirFd, temp.c_str(), dirFd, kMarker) == 0;
}

}  // namespace

int VqJavaUtil::fixCacheVersion(const char* dir, int version) {
    if (dir == nullptr || *dir == '\0' || !makeFolders(dir)) return 0;
    int dirFd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return 0;
    const std::string text = std::to_string(version) + "\n";
    bool ok = true;
    if (readMarker(dirFd) != text) {
        int contents = dup(dirFd);
        ok = contents >= 0 && emptyFolder(contents) && writeMarker(dirFd, text);
    } else {
        ok = faccessat(dirFd, ".", W_OK, AT_EACCESS) == 0;
    }
    close(dirFd);
    return ok ? 1 : 0;
}
