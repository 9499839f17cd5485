// File-system lookups shared by the walks and comparisons.
#include "file_info.h"

#include <dirent.h>
#include <errno.h>
#include <string.h>
#include <unistd.h>

FileKind kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return FileKind::kDirectory;
    if (S_ISLNK(mode)) return FileKind::kLink;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return FileKind::kDevice;
    return FileKind::kOther;
}

bool lookUp(const std::string& path, struct stat& st) {
    return lstat(path.c_str(), &st) == 0;
}

bool isMissing(int error) {
    return error == ENOENT || error == ENOTDIR;
}

std::string readLinkTarget(const std::string& path) {
    std::string target(256, '\0');
    for (;;) {
        ssize_t n = readlink(path.c_str(), &target[0], target.size());
        if (n < 0) return std::string();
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
    std::vector<std::string> names;
    while (struct dirent* entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
        names.emplace_back(entry->d_name);
    }
    closedir(dir);
    return names;
}

std::string childName(std::string_view dir, std::string_view entry) {
    std::string child(dir == "/" ? "" : dir);
    child += '/';
    child += entry;
    return child;
}

bool metadataDiffers(const struct stat& a, const struct stat& b, const std::string& pathA,
                     const std::string& pathB) {
    if (a.st_mode != b.st_mode || a.st_uid != b.st_uid || a.st_gid != b.st_gid) return true;
    switch (kindOf(a.st_mode)) {
        case FileKind::kDirectory:
            return false;
        case FileKind::kLink:
            return readLinkTarget(pathA) != readLinkTarget(pathB);
        case FileKind::kDevice:
            return a.st_mtime != b.st_mtime;
        case FileKind::kOther:
            return a.st_mtime != b.st_mtime || a.st_size != b.st_size;
    }
    return false;
}
