// What murvane asks of the file system: names looked up without following a final symbolic
// link, the four kinds it tells apart, link targets, directory listings and child names.
#ifndef MURVANE_FILE_INFO_H
#define MURVANE_FILE_INFO_H

#include <fcntl.h>
#include <stdint.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class FileKind { kDirectory, kLink, kDevice, kOther };

FileKind kindOf(mode_t mode);

// Where a name is looked up: an entry of a folder the walk holds open, so that no link and no
// name swapped for one on the way can lead outside the tree, or a path (`folder` AT_FDCWD) for
// the roots and walk roots the administrator names, whose middle links are followed as given.
// `error` set means the folder holding the name could not be opened, and every lookup of the
// name fails with that error.
struct NameAt {
    int folder = AT_FDCWD;
    std::string name;
    int error = 0;

    static NameAt path(std::string path) { return NameAt{AT_FDCWD, std::move(path), 0}; }
};

// lstat of `path`; on failure errno tells why.
bool lookUp(const std::string& path, struct stat& st);
// The same for a name in a folder (fstatat without following a final link).
bool lookUp(const NameAt& at, struct stat& st);

// Opens the folder `at` names for listing and for the lookups of its entries, never through a
// final link: a name that is a link, or has been swapped for one, fails with ENOTDIR, so that
// isMissing counts the names below it as missing. -1 with errno on failure.
int openFolder(const NameAt& at);

// The entry names of an open folder other than "." and "..", in the order it yields them,
// read through a descriptor of its own so that `folder` stays usable for lookups.
std::optional<std::vector<std::string>> listFolder(int folder);

// True when a failed lookup means the name does not exist (a missing name, or a parent that is no
// longer a directory), as opposed to a name that exists but could not be examined.
bool isMissing(int error);

// True when a failed open or lookup is a limit of the walking process (its descriptors, or the
// system's memory) rather than anything of the name: a deep walk meets it with the tree intact.
bool isWalkLimit(int error);

// The target of a symbolic link; empty when it cannot be read.
std::string readLinkTarget(const NameAt& at);

// The entry names of a directory other than "." and "..", in the order the directory yields
// them; nothing when it cannot be opened. The whole listing is read before it is returned, so a
// walk holds no directory open while it descends.
std::optional<std::vector<std::string>> listDirectory(const std::string& path);

// Whether two names differ by what murvane compares of them: mode, owner and group; then the
// link target of links, the time of devices, and the time and size of every other non-directory.
// `a` and `b` are the lstat results of the names `atA` and `atB`.
bool metadataDiffers(const struct stat& a, const struct stat& b, const NameAt& atA,
                     const NameAt& atB);

// The name of `entry` inside the directory named `dir` ("/" joins without a second slash).
std::string childName(std::string_view dir, std::string_view entry);
// The same made in place: `dir` becomes the name of `entry` inside it.
void appendEntry(std::string& dir, std::string_view entry);

// Times and sizes are kept in state lists by their low 32 bits.
inline uint32_t low32(int64_t value) {
    return static_cast<uint32_t>(value);
}

#endif
