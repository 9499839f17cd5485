// File-system lookups shared by the walks and comparisons.
#include "file_info.h"

#include <dirent.h>
#include <errno.h>
#include <string.h>
#include <unistd.h>

namespace {

// Every entry of an open directory stream other than "." and "..", then closes it.
std::vector<std::string> readEntries(DIR* dir) {
    std::vector<std::string> names;
    while (struct dirent* entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
        // The name is copied because the next readdir may overwrite the entry.
        names.emplace_back(entry->d_name);
    }
    closedir(dir);
    return names;
}

}  // namespace

// Regular files, FIFOs and sockets all fall into kOther.
FileKind kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return FileKind::kDirectory;
    if (S_ISLNK(mode)) return FileKind::kLink;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return FileKind::kDevice;
    return FileKind::kOther;
}

bool lookUp(const std::string& path, struct stat& st) {
    return lstat(path.c_str(), &st) == 0;
}

bool lookUp(const NameAt& at, struct stat& st) {
    if (at.error != 0) {
        // Restores the error of the folder that could not be opened, so a caller testing errno,
        // through isMissing or isWalkLimit, sees the same cause as if this lookup had failed
        // itself.
        errno = at.error;
        return false;
    }
    return fstatat(at.folder, at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

int openFolder(const NameAt& at) {
    if (at.error != 0) {
        errno = at.error;
        return -1;
    }
    int fd = openat(at.folder, at.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // A link where a folder was is no folder of the tree: the names below it are missing.
    if (fd < 0 && errno == ELOOP) errno = ENOTDIR;
    return fd;
}

std::optional<std::vector<std::string>> listFolder(int folder) {
    // A listing of its own: closedir closes what it was given, and the folder's offset stays
    // untouched for a second listing.
    int own = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // An open failure gives nullopt, which is distinct from the empty vector of a folder without
    // entries.
    if (own < 0) return std::nullopt;
    // On success the stream owns `own`, and the closedir in readEntries closes it; on failure it
    // still belongs to this function and must be closed here.
    DIR* dir = fdopendir(own);
    if (dir == nullptr) {
        close(own);
        return std::nullopt;
    }
    return readEntries(dir);
}

// EACCES, for example, is not counted as missing: the name may well exist.
bool isMissing(int error) {
    return error == ENOENT || error == ENOTDIR;
}

bool isWalkLimit(int error) {
    return error == EMFILE || error == ENFILE || error == ENOMEM;
}

std::string readLinkTarget(const NameAt& at) {
    if (at.error != 0) return std::string();
    std::string target(256, '\0');
    for (;;) {
        ssize_t n = readlinkat(at.folder, at.name.c_str(), &target[0], target.size());
        if (n < 0) return std::string();
        // readlinkat cuts a long target without an error and adds no terminator, so only a result
        // shorter than the buffer is known to be whole. A target of exactly 256 bytes fills the
        // first buffer and is read again with 512.
        if (static_cast<size_t>(n) < target.size()) {
            target.resize(static_cast<size_t>(n));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

std::optional<std::vector<std::string>> listDirectory(const std::string& path) {
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) return std::nullopt;
    return readEntries(dir);
}

std::string childName(std::string_view dir, std::string_view entry) {
    std::string child(dir);
    appendEntry(child, entry);
    return child;
}

// "/usr" and "bin" give "/usr/bin", while "/" and "bin" give "/bin".
void appendEntry(std::string& dir, std::string_view entry) {
    if (dir != "/") dir += '/';
    dir += entry;
}

bool metadataDiffers(const struct stat& a, const struct stat& b, const NameAt& atA,
                     const NameAt& atB) {
    // st_mode holds the file type as well as the permissions, so past this line both names are of
    // one kind and the kind of `a` speaks for both.
    if (a.st_mode != b.st_mode || a.st_uid != b.st_uid || a.st_gid != b.st_gid) return true;
    switch (kindOf(a.st_mode)) {
        case FileKind::kDirectory:
            // A directory's time and size change as entries come and go, so they do not count as a
            // difference of the directory itself.
            return false;
        case FileKind::kLink:
            return readLinkTarget(atA) != readLinkTarget(atB);
        case FileKind::kDevice:
            return a.st_mtime != b.st_mtime;
        case FileKind::kOther:
            // Contents are not read here: a file rewritten with the same size and the same time in
            // whole seconds counts as equal.
            return a.st_mtime != b.st_mtime || a.st_size != b.st_size;
    }
    return false;
}
