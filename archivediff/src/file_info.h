// What murvane asks of the file system: names looked up without following a final symbolic
// link, the four kinds it tells apart, link targets, directory listings and child names.
#ifndef MURVANE_FILE_INFO_H
#define MURVANE_FILE_INFO_H

#include <stdint.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class FileKind { kDirectory, kLink, kDevice, kOther };

FileKind kindOf(mode_t mode);

// lstat of `path`; on failure errno tells why.
bool lookUp(const std::string& path, struct stat& st);

// True when a failed lookup means the name does not exist (a missing name, or a parent that is no
// longer a directory), as opposed to a name that exists but could not be examined.
bool isMissing(int error);

// The target of a symbolic link; empty when it cannot be read.
std::string readLinkTarget(const std::string& path);

// The entry names of a directory other than "." and "..", in the order the directory yields
// them; nothing when it cannot be opened. The whole listing is read before it is returned, so a
// walk holds no directory open while it descends.
std::optional<std::vector<std::string>> listDirectory(const std::string& path);

// Whether two names differ by what murvane compares of them: mode, owner and group; then the
// link target of links, the time of devices, and the time and size of every other non-directory.
// `a` and `b` are the lstat results of `pathA` and `pathB`.
bool metadataDiffers(const struct stat& a, const struct stat& b, const std::string& pathA,
                     const std::string& pathB);

// The name of `entry` inside the directory named `dir` ("/" joins without a second slash).
std::string childName(std::string_view dir, std::string_view entry);

// Times and sizes are kept in state lists by their low 32 bits.
inline uint32_t low32(int64_t value) {
    return static_cast<uint32_t>(value);
}

#endif
