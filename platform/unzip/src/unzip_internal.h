// Internal pieces of the UzpAltMain layer, shared by its sources and reached by its tests.
// Nothing here is part of the public interface in uzp_alt_main.h.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "uzp_alt_main.h"

namespace vqunzip {

// The parsed command line.
struct Options {
    bool overwrite = false;  // -o
    bool never = false;      // -n
    int quiet = 0;           // -q counts
    bool list = false;       // -l
    bool haveArchive = false;
    std::string archive;
    std::vector<std::string> patterns;
    bool haveDest = false;
    std::string dest;
    bool bad = false;  // e.g. "-d" without a directory
};

// Words of an environment option string, split at blanks.
std::vector<std::string> splitWords(const char* text);

// Parses argv[1..]; envWords (from $UNZIP or $UNZIPOPT) come first and may only set -o, -n, -q.
Options parseOptions(int argc, char** argv, const std::vector<std::string>& envWords);

// A member name made safe to join below the destination.
struct SafeName {
    std::string name;        // components joined by '/', a directory keeps its trailing '/'
    bool directory = false;  // the stored name ends in '/'
    bool strippedAbsolute = false;
    bool strippedDotDot = false;
    bool empty() const { return name.empty() || name == "/"; }
};

// Drops control characters, leading '/', empty and "." components, and ".." components, as unzip
// does. With `backslashes`, '\\' separates components too (names stored by a FAT host).
SafeName sanitizeMemberName(std::string_view stored, bool backslashes = false);

// Whether a FAT host's name uses '\\' for its separators: it has no '/' at all.
bool usesBackslashSeparators(std::uint8_t opsys, std::string_view stored);

// Whether the members' bytes in the archive overlap (kUnknown: the directory could not be read
// here; the extraction reports such damage itself).
enum class OverlapCheck { kDisjoint, kOverlap, kUnknown };
OverlapCheck checkMemberOverlap(const std::string& archive);

// What a member's external attributes mean on this system.
struct MemberMode {
    mode_t permissions = 0;  // what the file gets, setuid/setgid/sticky already dropped
    bool symlink = false;
};

// The unzip command's mapping: Unix-like hosts keep the stored mode exactly, others derive one from
// the MS-DOS read-only and directory bits and the umask.
MemberMode memberMode(std::uint8_t opsys, std::uint32_t attributes, bool directory, mode_t umask);

// The destination directory walked by descriptors: every component is opened with O_NOFOLLOW, so
// no write ever passes through a symbolic link, whoever made it.
class DestTree {
  public:
    DestTree() = default;
    ~DestTree();
    DestTree(const DestTree&) = delete;
    DestTree& operator=(const DestTree&) = delete;

    // Opens (creating it with its parents when missing) the destination itself; false on failure.
    bool open(const std::string& dest);

    // Descriptor of the directory holding `components` (created as needed, 0777 less umask), or -1
    // with errno set and *failedAt naming how many components were good.
    int enter(const std::vector<std::string>& components, size_t* failedAt);

  private:
    void closeFrom(size_t depth);
    int rootFd_ = -1;
    std::vector<std::string> names_;
    std::vector<int> fds_;
};

// Splits a sanitised name into its components (without the trailing '/').
std::vector<std::string> splitComponents(const std::string& name);

// setupsdk_unlink relative to a directory descriptor.
int unlinkOrRename(int dirFd, const char* name, int* renamed);

// Installs the hook's handler (or the layer's own) for SIGINT, SIGTERM, SIGBUS and SIGSEGV and
// puts the earlier dispositions back when it goes out of scope.
class SignalScope {
  public:
    explicit SignalScope(UzpSignalFn* handler);
    ~SignalScope();
    SignalScope(const SignalScope&) = delete;
    SignalScope& operator=(const SignalScope&) = delete;
    // True once the layer's own handler saw SIGINT or SIGTERM.
    static bool interrupted();

  private:
    struct sigaction saved_[4];
};

}  // namespace vqunzip
