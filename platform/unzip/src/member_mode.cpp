// File modes from a member's external attributes, as the unzip command (the reference peer) gives
// them: hosts with Unix modes keep them exactly, other hosts get a mode derived
// from the MS-DOS bits less the umask; setuid, setgid and sticky are always dropped (no -K).
#include <sys/stat.h>

#include "unzip_internal.h"

namespace vqunzip {

namespace {

// Host numbers (the high byte of "version made by") as the unzip command reads them; from 10 on
// they differ from libzip's ZIP_OPSYS names, and unzip is the peer.
enum Host : std::uint8_t {
    kFat = 0,
    kAmiga = 1,
    kVms = 2,
    kUnix = 3,
    kAtari = 5,
    kQdos = 12,
    kAcorn = 13,
    kBeos = 16,
    kTandem = 17,
    kTheos = 18,
    kAtheos = 30,
};

bool keepsUnixMode(std::uint8_t host) {
    switch (host) {
        case kUnix:
        case kVms:
        case kAcorn:
        case kAtari:
        case kAtheos:
        case kBeos:
        case kQdos:
        case kTandem:
        case kTheos:
            return true;
        default:
            return false;
    }
}

bool symlinkHost(std::uint8_t host) {
    return host == kUnix || host == kAtari || host == kAtheos || host == kBeos || host == kVms;
}

}  // namespace

MemberMode memberMode(std::uint8_t opsys, std::uint32_t attributes, bool directory, mode_t umask) {
    MemberMode m;
    unsigned mode = 0;
    if (keepsUnixMode(opsys)) {
        mode = attributes >> 16;
        m.symlink = S_ISLNK(mode) && symlinkHost(opsys);
        m.permissions = mode & 0777;
        return m;
    }
    if (opsys == kAmiga) {
        unsigned rwe = (attributes >> 17) & 7;
        m.permissions = (rwe << 6 | rwe << 3 | rwe) & ~umask;
        return m;
    }
    if (opsys == kFat) mode = attributes >> 16;
    std::uint32_t dos = attributes;
    if (directory) dos |= 0x10;
    unsigned bits = (!(dos & 1)) << 1 | (dos & 0x10) >> 4;  // writable, searchable
    // A FAT entry whose owner bits agree with its DOS bits keeps its stored mode (PKZIP for Unix).
    if ((mode & 0700) != (0400 | bits << 6)) mode = 0444 | bits << 6 | bits << 3 | bits;
    m.permissions = mode & 0777 & ~umask;
    return m;
}

}  // namespace vqunzip
