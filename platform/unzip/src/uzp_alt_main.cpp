// UzpAltMain: the archive extractor entry of the setup programs, over libzip.
// It extracts or lists one archive as `unzip -o -qq A -d D` / `unzip -l A` would, with the exit
// statuses of unzip 6.0, and reports each member to the caller's hooks.
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "unzip_internal.h"

namespace vqunzip {

namespace {

// A hook is read only when the record's length covers the whole member.
#define UZP_COVERS(record, member) \
    ((record)->length >= offsetof(UzpHooks, member) + sizeof((record)->member))

// Turns an argument vector into one extraction or listing run. UzpAltMain, at the end, parses the
// options, reads the hooks and gives both to an Extractor, whose run opens the archive and hands
// each entry index to member. There the name is filtered and sanitized, its parent folders are
// entered through tree_, and a file or link is made relative to the resulting descriptor.
// Directory attributes wait in dirs_ until the loop is over. Failures are gathered by note, which
// keeps the highest status, while stop_ ends the loop when the disk is full.
struct Hooks {
    UzpMessageFn* message = nullptr;
    UzpUserFn* userFunction = nullptr;
    UzpFileBeginFn* fileBegin = nullptr;
    UzpFileEndFn* fileEnd = nullptr;
    UzpListingTotalFn* listingTotal = nullptr;
    UzpSignalFn* interruptHandler = nullptr;
    void* userData = nullptr;
};

// A member that the record is too short to cover keeps its null default, so a short record, like a
// null pointer, just switches those hooks off.
Hooks readHooks(const UzpHooks* record) {
    Hooks h;
    if (record == nullptr) return h;
    if (UZP_COVERS(record, message)) h.message = record->message;
    if (UZP_COVERS(record, userFunction)) h.userFunction = record->userFunction;
    if (UZP_COVERS(record, fileBegin)) h.fileBegin = record->fileBegin;
    if (UZP_COVERS(record, fileEnd)) h.fileEnd = record->fileEnd;
    if (UZP_COVERS(record, listingTotal)) h.listingTotal = record->listingTotal;
    if (UZP_COVERS(record, interruptHandler)) h.interruptHandler = record->interruptHandler;
    if (UZP_COVERS(record, userData)) h.userData = record->userData;
    return h;
}

// libzip's error while reading a member, as unzip's status for the same damage.
int statusOfReadError(int zipError) {
    switch (zipError) {
        case ZIP_ER_COMPNOTSUPP:
        case ZIP_ER_ENCRNOTSUPP:
        case ZIP_ER_NOPASSWD:
        case ZIP_ER_WRONGPASSWD:
            // readAll takes this one result as a skipped member, counted in unsupported_, and not
            // as an error to note.
            return UZP_UNSUP;
        case ZIP_ER_EOF:
        case ZIP_ER_READ:
        case ZIP_ER_SEEK:
            return UZP_EOF;
        case ZIP_ER_MEMORY:
            return UZP_MEM;
        case ZIP_ER_INCONS:
            return UZP_BADERR;
        default:  // ZIP_ER_CRC, ZIP_ER_ZLIB, ZIP_ER_COMPRESSED_DATA, ...
            return UZP_ERR;
    }
}

// A quota or file-size limit counts as a full disk. The callers set stop_ on it, since later
// members would most likely fail the same way.
bool diskFull(int err) {
    return err == ENOSPC || err == EDQUOT || err == EFBIG;
}

constexpr size_t kBufferSize = 256 * 1024;

// One object serves one run: the status, counters and flags build up and are not reset. It holds
// the options by reference, so they must outlive it.
class Extractor {
  public:
    Extractor(const Options& options, const Hooks& hooks) : o_(options), h_(hooks) {
        // The mask can be read only by setting it, so it is cleared for a moment and put back on
        // the next line.
        umask_ = ::umask(0);
        ::umask(umask_);
        // The prefix serves only the paths shown in hooks and messages: with -d out, member a/b is
        // reported as out/a/b. The files themselves are opened relative to directory descriptors.
        if (o_.haveDest) prefix_ = o_.dest + "/";
    }
    ~Extractor() {
        // Discarding closes the archive without writing anything back, whichever return run took.
        // The pointer is still null when opening failed.
        if (za_ != nullptr) zip_discard(za_);
    }

    int run();

  private:
    // What restoreDirectories needs later; name is the sanitized member name, without the prefix.
    struct DirAttr {
        std::string name;
        mode_t mode;
        struct timespec mtime;
    };

    int openArchive();
    void member(zip_uint64_t index);
    bool wanted(const char* stored);
    int enterParents(const std::vector<std::string>& comps, size_t count, const char* stored);
    bool unsupported(const zip_stat_t& st, const char* stored);
    int openOutfile(int dirFd, const char* leaf, mode_t mode, const char* stored,
                    const std::string& path);
    bool makeRoom(int dirFd, const char* leaf, const std::string& path);
    void writeFile(zip_uint64_t index, const zip_stat_t& st, int dirFd, const std::string& leaf,
                   const MemberMode& mm, const std::string& path, const char* stored);
    void writeSymlink(zip_uint64_t index, const zip_stat_t& st, int dirFd, const std::string& leaf,
                      const std::string& path, const char* stored);
    bool readAll(zip_uint64_t index, const char* stored, int fd, std::string* into);
    struct timespec mtimeOf(zip_uint64_t index, const zip_stat_t& st);
    void restoreDirectories();
    // Relies on the status values growing with severity: a later warning cannot lower an earlier
    // error.
    void note(int status) { status_ = std::max(status_, status); }
    // The implicit this is argument 1, so the format is argument 2 and its values start at 3.
    void say(const char* format, ...) __attribute__((format(printf, 2, 3)));

    const Options& o_;
    Hooks h_;
    mode_t umask_ = 022;
    std::string prefix_;
    zip_t* za_ = nullptr;
    DestTree tree_;
    int status_ = UZP_OK;
    // Kept apart from status_, because skipped members decide the result only at the end of run,
    // and only when nothing worse than a warning happened.
    long unsupported_ = 0;
    bool stop_ = false;
    bool warnedBackslashes_ = false;
    // Sticky: once an old file has been renamed aside, each later fileEnd in the run reports 1.
    int renamed_ = 0;
    unsigned long total_ = 0;
    // One flag for each entry of o_.patterns, at the same index.
    std::vector<bool> matched_;
    // Holds only directories that are entries of their own; parents implied by a file's name get
    // no stored mode or time.
    std::vector<DirAttr> dirs_;
    // Shared by all calls of readAll, and sized by run only when extracting.
    std::vector<char> buffer_;
};

void Extractor::say(const char* format, ...) {
    char small[512];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(small, sizeof small, format, ap);
    va_end(ap);
    if (n < 0) return;
    std::string text;
    // The returned length leaves out the terminator, so 511 characters fit in the 512 bytes and
    // 512 do not.
    if (static_cast<size_t>(n) < sizeof small) {
        text.assign(small, n);
    } else {
        // The extra byte is for the terminator that vsnprintf writes; the last resize drops it
        // again.
        text.resize(n + 1);
        // The first call used up the argument list, so it has to be started afresh.
        va_start(ap, format);
        std::vsnprintf(&text[0], text.size(), format, ap);
        va_end(ap);
        text.resize(n);
    }
    // The hook replaces standard error, it does not add to it. It gets the length and should go by
    // that.
    if (h_.message != nullptr) {
        h_.message(this, reinterpret_cast<const unsigned char*>(text.data()), text.size(), 0);
        return;
    }
    ssize_t ignored = ::write(STDERR_FILENO, text.data(), text.size());
    (void)ignored;
}

int Extractor::openArchive() {
    // Only a regular file is an archive (a directory or a pipe is "not found", as with unzip).
    struct stat st;
    // When stat itself fails, the code goes on and lets zip_open report the reason.
    if (::stat(o_.archive.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        say("unzip:  cannot find or open %s.\n", o_.archive.c_str());
        return UZP_NOZIP;
    }
    int err = 0;
    za_ = zip_open(o_.archive.c_str(), ZIP_RDONLY, &err);
    if (za_ != nullptr) return UZP_OK;
    const char* archive = o_.archive.c_str();
    switch (err) {
        case ZIP_ER_NOENT:
        case ZIP_ER_OPEN:
            say("unzip:  cannot find or open %s.\n", archive);
            return UZP_NOZIP;
        case ZIP_ER_NOZIP:
        // While opening, a failed read or seek means that no archive was recognized; the same
        // codes give UZP_EOF once a member is being read.
        case ZIP_ER_READ:
        case ZIP_ER_SEEK:
        case ZIP_ER_MULTIDISK:
            say("[%s]\n  End-of-central-directory signature not found: not a zip archive, or "
                "only part of one.\n",
                archive);
            return UZP_NOZIP;
        case ZIP_ER_MEMORY:
            say("error:  out of memory reading %s\n", archive);
            return UZP_MEM;
        default:  // ZIP_ER_INCONS and anything else wrong inside the archive
            say("error [%s]:  the central directory is inconsistent\n", archive);
            return UZP_BADERR;
    }
}

bool Extractor::wanted(const char* stored) {
    if (o_.patterns.empty()) return true;
    bool any = false;
    // The loop goes on after a match so that each matching pattern gets its flag. With patterns x
    // and x*, stopping at the first would make run report x* as not matched.
    for (size_t k = 0; k < o_.patterns.size(); ++k) {
        // With flags 0 a star also matches slashes, so *.txt takes a/b.txt. The name compared is
        // the stored one, before any sanitizing.
        if (fnmatch(o_.patterns[k].c_str(), stored, 0) != 0) continue;
        matched_[k] = true;
        any = true;
    }
    return any;
}

int Extractor::run() {
    if (o_.bad) {
        say("error:  must specify directory to which to extract with -d option\n");
        return UZP_PARAM;
    }
    if (!o_.haveArchive) {
        say("usage: unzip [-o|-n] [-q|-qq] [-l] archive [member ...] [-d dir]\n");
        return UZP_PARAM;
    }
    int opened = openArchive();
    // The destination comes later, so an archive that cannot be opened or is empty never reaches
    // tree_.open.
    if (opened != UZP_OK) return opened;
    zip_int64_t count = zip_get_num_entries(za_, 0);
    if (count <= 0) {
        say("warning [%s]:  zipfile is empty\n", o_.archive.c_str());
        return UZP_WARN;
    }
    if (!o_.list) {
        if (!tree_.open(o_.haveDest ? o_.dest : std::string("."))) {
            say("checkdir:  cannot create extraction directory: %s\n           %s\n",
                o_.dest.c_str(), std::strerror(errno));
            return UZP_ERR;
        }
        buffer_.resize(kBufferSize);
        // Checked before the first member, so a refused archive has had none of its members
        // written. A listing skips the check, as it unpacks nothing.
        if (checkMemberOverlap(o_.archive) == OverlapCheck::kOverlap) {
            say("error: invalid zip file with overlapped components (possible zip bomb)\n");
            return UZP_BOMB;
        }
    }
    // Must come before the loop, because wanted writes to matched_ by pattern index.
    matched_.assign(o_.patterns.size(), false);
    for (zip_int64_t i = 0; i < count && !stop_; ++i) {
        if (SignalScope::interrupted()) break;
        member(static_cast<zip_uint64_t>(i));
    }
    // Asked again after the loop, because the signal may have come during the last member. The
    // queued directory attributes are then not applied.
    if (SignalScope::interrupted()) {
        say("\nerror:  extraction interrupted\n");
        return UZP_INTERRUPT;
    }
    // After an early stop, a pattern without a match may belong to a member that was never
    // reached, so none is reported.
    if (stop_) return status_;
    if (o_.list && h_.listingTotal != nullptr) h_.listingTotal(total_, h_.userData);
    if (!o_.list) restoreDirectories();
    for (size_t k = 0; k < o_.patterns.size(); ++k) {
        if (matched_[k]) continue;
        say("caution: filename not matched:  %s\n", o_.patterns[k].c_str());
        // Only success or a warning gives way to UZP_FIND; a worse status from a member stays.
        if (status_ <= UZP_WARN) status_ = UZP_FIND;
    }
    // Runs after the pattern check, so an unmatched pattern wins over skipped members.
    if (unsupported_ > 0 && status_ <= UZP_WARN) status_ = UZP_UNSUP;
    return status_;
}

// Makes and enters the first `count` components; on failure reports like unzip's checkdir.
int Extractor::enterParents(const std::vector<std::string>& comps, size_t count,
                            const char* stored) {
    // For a/b/c.txt the caller passes count 2 and the list is a, b; a top-level file passes 0 and
    // the list is empty. A directory member passes all its components.
    std::vector<std::string> parents(comps.begin(), comps.begin() + count);
    size_t failedAt = 0;
    int fd = tree_.enter(parents, &failedAt);
    if (fd >= 0) return fd;
    // Saved at once, because building the message below may change errno.
    int err = errno;
    std::string where = prefix_;
    // Rebuilds the path up to the component that failed: with parents a, b, c and failedAt 1 the
    // message names a/b.
    for (size_t k = 0; k <= failedAt && k < parents.size(); ++k) {
        where += parents[k];
        if (k < failedAt) where += '/';
    }
    // These errors mean that something other than a directory stands in the way; ELOOP is what
    // opening a symbolic link with O_NOFOLLOW gives.
    if (err == ENOTDIR || err == ELOOP || err == EEXIST) {
        say("checkdir error:  %s exists but is not directory\n                 unable to process "
            "%s.\n",
            where.c_str(), stored);
    } else {
        say("checkdir error:  cannot create %s\n                 %s\n                 unable to "
            "process %s.\n",
            where.c_str(), std::strerror(err), stored);
    }
    note(diskFull(err) ? UZP_DISK : UZP_ERR);
    if (diskFull(err)) stop_ = true;
    return -1;
}

// Trusts a field of st only when libzip marks it valid. It reports and counts the member itself,
// so the caller just returns. It is asked before the parents are made, so a skipped member leaves
// no empty folders.
bool Extractor::unsupported(const zip_stat_t& st, const char* stored) {
    // Never asks for a password: an encrypted member is skipped like an unknown method.
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
        say("   skipping: %-22s  encrypted (no password is asked for)\n", stored);
    } else if ((st.valid & ZIP_STAT_COMP_METHOD) &&
               !zip_compression_method_supported(st.comp_method, 0)) {
        say("   skipping: %-22s  unsupported compression method %d\n", stored,
            static_cast<int>(st.comp_method));
    } else {
        return false;
    }
    ++unsupported_;
    return true;
}

void Extractor::member(zip_uint64_t index) {
    zip_stat_t st;
    zip_stat_init(&st);
    // The raw flag gives the name bytes as stored, with no character set conversion by libzip.
    if (zip_stat_index(za_, index, ZIP_FL_ENC_RAW, &st) != 0 || st.name == nullptr) {
        note(statusOfReadError(zip_error_code_zip(zip_get_error(za_))));
        return;
    }
    const char* stored = st.name;
    if (!wanted(stored)) return;
    if (o_.list) {
        // A listing ends here: the entry adds its uncompressed size to the total and nothing is
        // written.
        total_ += static_cast<unsigned long>(st.size);
        return;
    }
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(za_, index, 0, &opsys, &attributes) != 0) attributes = 0;
    const bool backslashes = usesBackslashSeparators(opsys, stored);
    // The warning comes once for the archive, but the separators are judged anew for each member.
    if (backslashes && !warnedBackslashes_) {
        say("warning:  %s appears to use backslashes as path separators\n", o_.archive.c_str());
        warnedBackslashes_ = true;
        note(UZP_WARN);
    }
    SafeName safe = sanitizeMemberName(stored, backslashes);
    if (safe.strippedAbsolute) {
        say("warning:  stripped absolute path spec from %s\n", stored);
        note(UZP_WARN);
    }
    if (safe.strippedDotDot) {
        // Quiet hides only the text; the warning status is noted either way.
        if (o_.quiet == 0) say("warning:  skipped \"../\" path component(s) in %s\n", stored);
        note(UZP_WARN);
    }
    // Names such as / or .. have nothing left to create. This follows the warnings, so they still
    // count in the status.
    if (safe.empty()) return;
    MemberMode mm = memberMode(opsys, attributes, safe.directory, umask_);
    std::vector<std::string> comps = splitComponents(safe.name);
    std::string path = prefix_ + safe.name;
    unsigned long crc = (st.valid & ZIP_STAT_CRC) ? st.crc : 0;
    if (safe.directory) {
        if (enterParents(comps, comps.size(), stored) < 0) return;
        // The folder exists by now, so the hook's answer is not looked at, unlike for files below.
        if (h_.fileBegin != nullptr) h_.fileBegin(path.c_str(), h_.userData, 0, 0);
        dirs_.push_back({safe.name, mm.permissions, mtimeOf(index, st)});
        return;
    }
    if (unsupported(st, stored)) return;
    // All components but the last are parents. The return on an empty name above keeps size() - 1
    // from wrapping around.
    int dirFd = enterParents(comps, comps.size() - 1, stored);
    if (dirFd < 0) return;
    // A nonzero answer skips the member without touching the status. Its parent folders have been
    // made already.
    if (h_.fileBegin != nullptr &&
        h_.fileBegin(path.c_str(), h_.userData, crc, static_cast<long>(st.size)) != 0) {
        return;
    }
    if (mm.symlink) {
        writeSymlink(index, st, dirFd, comps.back(), path, stored);
    } else {
        writeFile(index, st, dirFd, comps.back(), mm, path, stored);
    }
}

// Removes (or renames aside) what stands at leaf; a directory stays, and the member is not written.
bool Extractor::makeRoom(int dirFd, const char* leaf, const std::string& path) {
    int renamedNow = 0;
    if (unlinkOrRename(dirFd, leaf, &renamedNow) != 0) {
        int err = errno;
        say("error:  cannot delete old %s\n        %s\n", path.c_str(), std::strerror(err));
        note(err == EISDIR ? UZP_DISK : UZP_ERR);  // unzip's status for a directory in the way
        return false;
    }
    if (renamedNow) renamed_ = 1;
    return true;
}

// open_outfile: a new file, never through a link; an old one is removed (or renamed aside) first.
// Returns the descriptor, -1 on failure (reported), -2 when an existing file is kept.
int Extractor::openOutfile(int dirFd, const char* leaf, mode_t mode, const char* stored,
                           const std::string& path) {
    // O_EXCL makes the call fail when anything stands at leaf, even a dangling link, so data never
    // goes into an existing file or through a link.
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(dirFd, leaf, flags, mode);
    if (fd >= 0) return fd;
    if (errno == EEXIST) {
        if (!o_.overwrite) {
            if (!o_.never) note(UZP_WARN);  // unzip without -o or -n answers "None" at EOF
            return -2;
        }
        if (!makeRoom(dirFd, leaf, path)) return -1;
        // The flags are unchanged, so a name that has come back since makeRoom fails here and is
        // not overwritten.
        fd = ::openat(dirFd, leaf, flags, mode);
        if (fd >= 0) return fd;
    }
    // errno comes from whichever openat failed last: the first with something other than EEXIST,
    // or the second.
    if (diskFull(errno)) {
        say("error:  can't create %s: disk full\n", stored);
        note(UZP_DISK);
        stop_ = true;
        return -1;
    }
    say("error:  can't create %s\n", stored);
    note(UZP_ERR);
    return -1;
}

// Copies a member's data to fd, or into a string when fd is -1; false on failure (reported).
bool Extractor::readAll(zip_uint64_t index, const char* stored, int fd, std::string* into) {
    zip_file_t* zf = zip_fopen_index(za_, index, 0);
    if (zf == nullptr) {
        int status = statusOfReadError(zip_error_code_zip(zip_get_error(za_)));
        if (status == UZP_UNSUP) {
            ++unsupported_;
            say("   skipping: %-22s  unsupported compression or encryption\n", stored);
        } else {
            say("error:  cannot read %s in %s\n", stored, o_.archive.c_str());
            note(status);
        }
        return false;
    }
    bool ok = true;
    for (;;) {
        // Reading must go on until 0, since libzip compares the checksum when it reaches the end
        // of the data; a mismatch arrives as a negative count.
        zip_int64_t n = zip_fread(zf, buffer_.data(), buffer_.size());
        if (n == 0) break;
        if (n < 0) {
            int status = statusOfReadError(zip_error_code_zip(zip_file_get_error(zf)));
            say("error:  %s:  %s\n", stored, zip_file_strerror(zf));
            note(status);
            ok = false;
            break;
        }
        if (fd < 0) {
            into->append(buffer_.data(), static_cast<size_t>(n));
        } else {
            // write may take less than asked: if 100000 of 262144 bytes go out, the next call
            // sends the remaining 162144 from offset 100000.
            for (zip_int64_t done = 0; done < n;) {
                ssize_t w = ::write(fd, buffer_.data() + done, static_cast<size_t>(n - done));
                if (w < 0 && errno == EINTR) continue;
                if (w < 0) {
                    bool full = diskFull(errno);
                    say("error:  writing %s:  %s\n", stored, std::strerror(errno));
                    note(full ? UZP_DISK : UZP_ERR);
                    if (full) stop_ = true;
                    ok = false;
                    // Leaves only the inner loop; the test of ok below leaves the outer one.
                    break;
                }
                done += w;
            }
        }
        // An interrupt counts as failure without a message here, so that writeFile removes the
        // partial file; run reports the interrupt itself.
        if (!ok || SignalScope::interrupted()) {
            ok = false;
            break;
        }
    }
    zip_fclose(zf);
    return ok;
}

// The member's time: the UTC "UT" extra field when present (as unzip prefers it), else DOS time.
struct timespec Extractor::mtimeOf(zip_uint64_t index, const zip_stat_t& st) {
    struct timespec t = {st.mtime, 0};
    zip_uint16_t len = 0;
    const zip_uint8_t* ut =
        zip_file_extra_field_get_by_id(za_, index, 0x5455, 0, &len, ZIP_FL_CENTRAL);
    // Bit 0 of the first byte says that a modification time follows, in four bytes with the lowest
    // first, hence at least 5 bytes. The bytes 80 51 01 00 (hex) give 0x15180, or 86400: one day
    // after the epoch.
    if (ut != nullptr && len >= 5 && (ut[0] & 1)) {
        std::uint32_t v =
            ut[1] | ut[2] << 8 | ut[3] << 16 | static_cast<std::uint32_t>(ut[4]) << 24;
        // Going through a signed 32-bit value keeps times before 1970: 0xFFFFFFFF becomes -1.
        t.tv_sec = static_cast<std::int32_t>(v);
    }
    return t;
}

void Extractor::writeFile(zip_uint64_t index, const zip_stat_t& st, int dirFd,
                          const std::string& leaf, const MemberMode& mm, const std::string& path,
                          const char* stored) {
    int fd = openOutfile(dirFd, leaf.c_str(), mm.permissions, stored, path);
    // Both negative results end here, because openOutfile has already reported or noted what was
    // needed.
    if (fd < 0) return;
    bool ok = readAll(index, stored, fd, nullptr);
    // openat has cut the mode by the umask, so it is set again only if bits were lost: with umask
    // 022, 0755 loses none, while 0777 was created as 0755.
    if (ok && (mm.permissions & umask_) != 0) ::fchmod(fd, mm.permissions);
    if (ok) {
        // Set after the last write, which would otherwise move the modification time. The access
        // time is left alone.
        struct timespec times[2] = {{0, UTIME_OMIT}, mtimeOf(index, st)};
        ::futimens(fd, times);
    }
    // close can deliver a delayed write error. With ok already false the failure has been
    // reported, so it is not reported twice.
    if (::close(fd) != 0 && ok) {
        bool full = diskFull(errno);
        say("error:  closing %s:  %s\n", stored, std::strerror(errno));
        note(full ? UZP_DISK : UZP_ERR);
        if (full) stop_ = true;
        ok = false;
    }
    // A member whose data failed its check is not left behind half written or corrupt.
    if (!ok) {
        ::unlinkat(dirFd, leaf.c_str(), 0);
        return;
    }
    if (h_.fileEnd != nullptr) h_.fileEnd(path.c_str(), h_.userData, st.crc, renamed_);
}

// A link is made as a link; nothing later in this run (or any run) is written through it, since
// every directory is opened with O_NOFOLLOW.
void Extractor::writeSymlink(zip_uint64_t index, const zip_stat_t& st, int dirFd,
                             const std::string& leaf, const std::string& path, const char* stored) {
    std::string target;
    // The member's data is the link target. It is read in full before leaf is touched, so a
    // damaged member leaves the old file in place.
    if (!readAll(index, stored, -1, &target)) return;
    // symlinkat takes a C string, so a null byte inside would silently cut the target short.
    if (target.empty() || target.find('\0') != std::string::npos) {
        say("error:  %s:  bad symbolic link target\n", stored);
        note(UZP_ERR);
        return;
    }
    if (::symlinkat(target.c_str(), dirFd, leaf.c_str()) != 0) {
        // symlinkat never replaces anything, so an old entry shows up as EEXIST and is treated as
        // in openOutfile: kept without -o, else cleared for one more try.
        if (errno != EEXIST || !o_.overwrite) {
            if (errno == EEXIST) {
                if (!o_.never) note(UZP_WARN);
                return;
            }
            say("error:  can't create %s\n", stored);
            note(UZP_ERR);
            return;
        }
        if (!makeRoom(dirFd, leaf.c_str(), path)) return;
        if (::symlinkat(target.c_str(), dirFd, leaf.c_str()) != 0) {
            say("error:  can't create %s\n", stored);
            note(UZP_ERR);
            return;
        }
    }
    if (h_.fileEnd != nullptr) h_.fileEnd(path.c_str(), h_.userData, st.crc, renamed_);
}

// Directory modes and times go on last, deepest first, so a read-only directory does not stop
// its own members from being written (as unzip does).
void Extractor::restoreDirectories() {
    // A parent's name is a prefix of its children's, so descending order puts a/b/ before a/. The
    // other way round, a parent mode without search permission would block the way to the child.
    std::sort(dirs_.begin(), dirs_.end(),
              [](const DirAttr& a, const DirAttr& b) { return a.name > b.name; });
    for (const DirAttr& d : dirs_) {
        std::vector<std::string> comps = splitComponents(d.name);
        size_t failedAt = 0;
        int fd = tree_.enter(comps, &failedAt);
        if (fd < 0) continue;
        ::fchmod(fd, d.mode);
        // Creating entries changes a directory's modification time, another reason to wait until
        // all members are written.
        struct timespec times[2] = {{0, UTIME_OMIT}, d.mtime};
        ::futimens(fd, times);
    }
}

}  // namespace

}  // namespace vqunzip

extern "C" int UzpAltMain(int argc, char** argv, const UzpHooks* hooks) {
    using namespace vqunzip;
    const char* env = std::getenv("UNZIP");
    // Asked only when UNZIP is not set at all; an empty UNZIP still hides UNZIPOPT.
    if (env == nullptr) env = std::getenv("UNZIPOPT");
    try {
        Options options = parseOptions(argc, argv, splitWords(env));
        Hooks h = readHooks(hooks);
        // Called once for each run, before the archive is opened and even when the options turn
        // out to be bad.
        if (h.userFunction != nullptr) h.userFunction();
        // Declared before the extractor and so destroyed after it: the handlers stay in force
        // until the archive is closed.
        SignalScope signals(h.interruptHandler);
        Extractor extractor(options, h);
        return extractor.run();
    } catch (const std::bad_alloc&) {
        return UZP_MEM;
    }
}
