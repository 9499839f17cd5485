// InstUtil: host, user, file and program utilities of the setup programs.
// Platform facts come from the vq_sysinfo layer so tests can steer host name and resolver file.
#include "setupkit/inst_util.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <netdb.h>
#include <netinet/in.h>
#include <pwd.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "setupkit/base64.h"
#include "setupkit/nv_pair.h"
#include "vq_sysinfo.h"

namespace {

// guessPort gives up after this many draws so a machine without a free port cannot hang setup.
const int kPortDraws = 1000;

// Each call reads the file afresh into its own store, so nothing is cached between lookups; a
// store left empty gives a null string.
VqString valueOf(const std::string& file, const char* key, int format) {
    NVPair store;
    store.setFormat(format);
    store.read(file.c_str());
    if (store.isEmpty()) return VqString();
    return VqString(store.get(key));
}

std::string under(const char* root, const char* relative) {
    std::string path = root ? root : "";
    return path + "/" + relative;
}

// Stricter than strtoul, which would also take leading blanks and a sign: "-1", "+5" and the empty
// text are all refused.
bool allDigits(const char* text) {
    if (!text || !*text) return false;
    for (const char* p = text; *p; ++p)
        if (*p < '0' || *p > '9') return false;
    return true;
}

// Only an all-digit text is a number: names such as "_apt" must never turn into id 0.
bool parseId(const char* text, unsigned long* id) {
    if (!allDigits(text)) return false;
    // strtoul reports overflow through errno and does not reset it on success, so an old error has
    // to be cleared first.
    errno = 0;
    char* end = nullptr;
    unsigned long value = std::strtoul(text, &end, 10);
    // 4294967294 is the largest id accepted. The next value is (uid_t)-1, which chown takes as
    // "leave unchanged", so it must not pass as a real id.
    if (errno != 0 || *end != '\0' || value > 0xFFFFFFFEUL) return false;
    *id = value;
    return true;
}

struct UserIds {
    uid_t uid;
    gid_t gid;
};

// An all-digit text is looked up as an id and not as a name, and it still needs an account. The
// ids are copied out because getpwnam and getpwuid return storage that later calls may overwrite.
bool lookUpUser(const char* user, UserIds* ids) {
    if (!user || !*user) return false;
    unsigned long number;
    const struct passwd* pw = nullptr;
    if (allDigits(user)) {
        if (!parseId(user, &number)) return false;
        pw = getpwuid(static_cast<uid_t>(number));
    } else {
        pw = getpwnam(user);
    }
    if (!pw) return false;
    ids->uid = pw->pw_uid;
    ids->gid = pw->pw_gid;
    return true;
}

// Whether a file made here can be handed to uid:gid. The file lives in a fresh directory only
// this process can enter, under a name nobody can predict, and is gone before this returns.
// A file that cannot be made at all counts as success: there is nothing to test on.
bool chownWorks(uid_t uid, gid_t gid) {
    const char* base = std::getenv("TMPDIR");
    if (!base || !*base) base = "/tmp";
    std::string dir = std::string(base) + "/vqsetup.XXXXXX";
    if (!mkdtemp(&dir[0])) return true;
    std::string file = dir + "/trychown.XXXXXX";
    int fd = mkstemp(&file[0]);
    if (fd < 0) {
        rmdir(dir.c_str());
        return true;
    }
    bool ok = fchown(fd, uid, gid) == 0;
    close(fd);
    // The file has to go first, since rmdir removes only an empty directory.
    unlink(file.c_str());
    rmdir(dir.c_str());
    return ok;
}

// The member list usually leaves out users who have the group as their primary one, so availGroup
// compares the primary group id before calling this.
bool groupHasMember(const struct group* gr, const char* user, uid_t uid) {
    for (char** member = gr->gr_mem; member && *member; ++member) {
        unsigned long number;
        if (allDigits(*member)) {
            if (parseId(*member, &number) && static_cast<uid_t>(number) == uid) return true;
        } else if (std::strcmp(*member, user) == 0) {
            return true;
        }
    }
    return false;
}

// For "domain abc" and a start of 7 the result is "abc"; when only white space is left it is
// empty.
std::string firstWord(const std::string& text, size_t from) {
    size_t start = text.find_first_not_of(" \t\r\n", from);
    if (start == std::string::npos) return "";
    size_t end = text.find_first_of(" \t\r\n", start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The first line that begins with "domain " (any case). Lines are read whole, so the tail of a
// long line can never pass for one of its own.
std::string resolvConfDomain() {
    FILE* file = std::fopen(vq_resolv_conf_path(), "r");
    if (!file) return "";
    std::string domain;
    char* line = nullptr;
    size_t room = 0;
    ssize_t n;
    while ((n = getline(&line, &room, file)) >= 0) {
        if (n >= 7 && strncasecmp(line, "domain ", 7) == 0) {
            domain = firstWord(std::string(line, static_cast<size_t>(n)), 7);
            break;
        }
    }
    std::free(line);
    std::fclose(file);
    return domain;
}

std::string sysQuery(vq_si_item item) {
    char buf[512];
    long need = vq_sysinfo(item, buf, sizeof buf);
    if (need < 0) return "";
    return buf;
}

bool statOk(const char* path, struct stat* st) {
    return path && stat(path, st) == 0;
}

}  // namespace

VqString InstUtil::getDefaultHostName(const char* root) {
    return valueOf(under(root, "admin-serv/config/vq-admin.conf"), "ServerName", 0);
}

VqString InstUtil::getDefaultUser(const char* root) {
    return valueOf(under(root, "shared/config/frwusers.conf"), "FarrowendUser", 0);
}

VqString InstUtil::getDefaultGroup(const char* root) {
    return valueOf(under(root, "shared/config/frwusers.conf"), "FarrowendGroup", 0);
}

VqString InstUtil::getAdmPwd(const char* root) {
    return valueOf(under(root, "admin-serv/config/adm.conf"), "siepid", 2);
}

// Name and release are joined without a separator, so "Linux" and "5.4" give "Linux5.4". An
// unknown release leaves the name alone.
VqString InstUtil::getSysVersion() {
    std::string name = sysQuery(VQ_SI_SYSNAME);
    if (name.empty()) return VqString();
    return VqString((name + sysQuery(VQ_SI_RELEASE)).c_str());
}

VqString InstUtil::getHostIpAddress(const char* host) {
    // Declared outside the if because host points into its data until the lookup is done.
    VqString guessed;
    if (!host) {
        guessed = guessHostname();
        host = guessed.data();
    }
    if (!host || !*host) return VqString();
    struct addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    // Asking for IPv4 only is what makes the cast to sockaddr_in below valid; the first address
    // found is used.
    hints.ai_family = AF_INET;
    struct addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return VqString();
    char text[INET_ADDRSTRLEN];
    const auto* address = reinterpret_cast<const struct sockaddr_in*>(found->ai_addr);
    const char* dotted = inet_ntop(AF_INET, &address->sin_addr, text, sizeof text);
    VqString result(dotted);
    freeaddrinfo(found);
    return result;
}

VqString InstUtil::guessDomain() {
    std::string domain = resolvConfDomain();
    if (domain.empty()) domain = sysQuery(VQ_SI_SRPC_DOMAIN);
    // guessHostname puts its own dot before the domain, so ".lab" has to become "lab" or the name
    // would get two.
    if (!domain.empty() && domain[0] == '.') domain.erase(0, 1);
    return VqString(domain.c_str());
}

VqString InstUtil::guessHostname() {
    char host[257];
    // One byte is held back for the terminator set below, because a host name that was cut to fit
    // may come without one.
    if (vq_gethostname(host, sizeof host - 1) != 0) return VqString();
    host[sizeof host - 1] = '\0';
    if (std::strchr(host, '.')) return VqString(host);
    VqString domain = guessDomain();
    if (domain == nullptr) return VqString(host);
    return VqString(host) + "." + domain;
}

// Tests the port by binding to it on all IPv4 addresses. The socket is closed again, so nothing is
// reserved and the answer holds only for the moment of the call.
Bool InstUtil::portAvailable(int port) {
    if (port < 0 || port > 65535) return 0;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    struct sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<uint16_t>(port));
    bool bound = bind(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return bound ? 1 : 0;
}

int InstUtil::guessPort() {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    for (int draw = 0; draw < kPortDraws; ++draw) {
        // The remainder is 0 to 64510, so ports run from 1024 to 65534, above the range reserved
        // for privileged processes.
        int port = std::rand() % 64511 + 1024;
        if (portAvailable(port)) return port;
    }
    return -1;
}

int InstUtil::availUser(const char* user) {
    UserIds ids;
    if (!lookUpUser(user, &ids)) return kUserUnknown;
    // Root can normally give files away, so that is tried for real, as some file systems refuse
    // it. Anyone else can make files only as themselves, so the ids must match.
    const bool owns = geteuid() == 0 ? chownWorks(ids.uid, ids.gid) : geteuid() == ids.uid;
    return owns ? kUserUsable : kUserCannotOwnFiles;
}

// The user is checked before the group, so when both are unknown the result is kGroupUserUnknown.
// Membership comes next, and file ownership is tested last.
int InstUtil::availGroup(const char* user, const char* group) {
    UserIds ids;
    if (!lookUpUser(user, &ids)) return kGroupUserUnknown;
    if (!group || !*group) return kGroupUnknown;
    const struct group* gr = nullptr;
    unsigned long number;
    if (allDigits(group)) {
        if (!parseId(group, &number)) return kGroupUnknown;
        gr = getgrgid(static_cast<gid_t>(number));
    } else {
        gr = getgrnam(group);
    }
    if (!gr) return kGroupUnknown;
    gid_t gid = gr->gr_gid;
    if (ids.gid != gid && !groupHasMember(gr, user, ids.uid)) return kGroupUserNotMember;
    const bool owns = geteuid() == 0 ? chownWorks(ids.uid, gid) : geteuid() == ids.uid;
    return owns ? kGroupUsable : kGroupCannotOwnFiles;
}

// Goes by the real user id, while getSelfUserID and availUser use the effective one; the two
// differ in a set-user-id program.
Bool InstUtil::isSelfRootUser() {
    return getuid() == 0 ? 1 : 0;
}

VqString InstUtil::getSelfUserID() {
    const struct passwd* pw = getpwuid(geteuid());
    return VqString(pw ? pw->pw_name : nullptr);
}

VqString InstUtil::getSelfGroupID() {
    const struct group* gr = getgrgid(getgid());
    return VqString(gr ? gr->gr_name : nullptr);
}

VqString InstUtil::getCurrentDir() {
    // With a null buffer and size 0 the C library allocates as much as the path needs, and the
    // caller must free it. On failure cwd is null, which free accepts.
    char* cwd = getcwd(nullptr, 0);
    VqString result(cwd);
    std::free(cwd);
    return result;
}

Bool InstUtil::dirWritable(const char* path) {
    return path && access(path, W_OK) == 0 ? 1 : 0;
}

// stat follows symbolic links, so a link whose target is gone counts as missing.
Bool InstUtil::fileExists(const char* path) {
    struct stat st;
    return statOk(path, &st) ? 1 : 0;
}

Bool InstUtil::dirExists(const char* path) {
    struct stat st;
    return statOk(path, &st) && S_ISDIR(st.st_mode) ? 1 : 0;
}

// A directory that is missing or cannot be opened gives 0, the same answer as one with content. A
// lone lost+found is ignored, so the top of a newly made file system counts as empty.
Bool InstUtil::dirEmpty(const char* path) {
    DIR* dir = path ? opendir(path) : nullptr;
    if (!dir) return 0;
    Bool empty = 1;
    while (const struct dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 ||
            std::strcmp(name, "lost+found") == 0)
            continue;
        empty = 0;
        break;
    }
    closedir(dir);
    return empty;
}

// Returns 0 or an errno value; note that the target comes first. The source is opened before the
// target, so a missing source does not truncate an existing target.
int InstUtil::copyFile(const char* to, const char* from) {
    if (!to || !from) return EINVAL;
    int in = open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0) return errno;
    int out = open(to, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) {
        int error = errno;
        close(in);
        return error;
    }
    int error = 0;
    char block[1024];
    for (;;) {
        ssize_t got = read(in, block, sizeof block);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        ssize_t put = write(out, block, static_cast<size_t>(got));
        if (put != got) {
            // A short write sets no errno, so it is reported as a full disk.
            error = put < 0 ? errno : ENOSPC;
            break;
        }
    }
    close(in);
    // Some file systems report a failed write only on close, so its result counts too, unless an
    // earlier error is already held.
    if (close(out) != 0 && error == 0) error = errno;
    return error;
}

// One trailing slash is dropped before the cut: "/a/b/" gives "/a", "/a" gives "/", and "a" gives
// ".".
VqString InstUtil::dirName(const char* path) {
    if (!path || !*path || std::strcmp(path, ".") == 0 || std::strcmp(path, "..") == 0)
        return VqString(".");
    std::string text = path;
    if (text == "/") return VqString("/");
    if (text.back() == '/') text.pop_back();
    size_t slash = text.rfind('/');
    if (slash == std::string::npos) return VqString(".");
    if (slash == 0) return VqString("/");
    return VqString(text.c_str(), static_cast<int>(slash));
}

// Unlike dirName, this keeps a trailing slash in play: "/a/b" gives "b" but "/a/b/" gives an empty
// string.
VqString InstUtil::fileName(const char* path) {
    if (!path) return VqString();
    const char* slash = std::strrchr(path, '/');
    return VqString(slash ? slash + 1 : path);
}

int InstUtil::createDirectory(const char* path, int mode) {
    if (!path || !*path) return kDirectoryNotMade;
    std::string text = path;
    // Visits each prefix that ends before a slash, then the whole text: "/a/b" checks "/a" and
    // "/a/b". Starting at 1 avoids an empty prefix for an absolute path. Parents already made stay
    // when a later step fails.
    for (size_t i = 1; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '/') continue;
        std::string prefix = text.substr(0, i);
        struct stat st;
        if (stat(prefix.c_str(), &st) != 0) {
            if (mkdir(prefix.c_str(), static_cast<mode_t>(mode)) != 0) return kDirectoryNotMade;
        } else if (!S_ISDIR(st.st_mode)) {
            return kPrefixNotDirectory;
        }
    }
    return access(path, W_OK) == 0 ? kDirectoryReady : kDirectoryNotWritable;
}

Bool InstUtil::isServerRoot(const char* path) {
    if (!path) return 0;
    return fileExists(under(path, ".farrowend").c_str());
}

// Any one of the four directories is enough.
Bool InstUtil::isLegacyServerRoot(const char* path) {
    if (!path) return 0;
    static const char* const kLegacyDirs[] = {"admin-serv", "admserv", "setup", "userdb"};
    for (const char* dir : kLegacyDirs)
        if (dirExists(under(path, dir).c_str())) return 1;
    return 0;
}

VqString InstUtil::tempDirectory() {
    const char* dir = std::getenv("TMPDIR");
    return VqString(dir != nullptr && *dir != '\0' ? dir : "/tmp");
}

// The file is left on disk, empty and closed, so the caller has to remove it. A null dir means
// tempDirectory().
VqString InstUtil::createTempFile(const char* dir, const char* prefix) {
    std::string name = dir != nullptr ? std::string(dir) : std::string(tempDirectory().data());
    name += "/";
    name += prefix != nullptr ? prefix : "";
    name += "XXXXXX";
    // mkstemp makes the file owner-only (0600) whatever the creation mask.
    int fd = mkstemp(&name[0]);
    if (fd < 0) return VqString();
    close(fd);
    return VqString(name.c_str());
}

int InstUtil::execProgram(const char* command, const char* dir) {
    bool moving = dir && *dir;
    // A descriptor brings us back to the old directory however long its path is.
    int home = moving ? open(".", O_PATH | O_DIRECTORY | O_CLOEXEC) : -1;
    if (moving && chdir(dir) != 0) {
        if (home >= 0) close(home);
        return -1;
    }
    // Writes out this program's buffered output first, so that it appears before whatever the
    // command prints.
    std::fflush(nullptr);
    int status = std::system(command);
    if (home >= 0) {
        if (fchdir(home) != 0) {
            // Nothing better to do: the old directory went away while the command ran.
        }
        close(home);
    }
    // This is the raw status from system, not the exit code: on Linux a command that exits with 1
    // gives 256.
    return status;
}

// The output takes four characters for every started group of three bytes, plus the terminator, so
// 5 input bytes need room for 9.
int InstUtil::doUUEncode(const unsigned char* in, unsigned char* out, int len) {
    // Plain base64 on one line: the kit's encoder without folding.
    if (len <= 0) {
        out[0] = '\0';
        return 0;
    }
    return base64_encode(in, reinterpret_cast<char*>(out), static_cast<unsigned>(len), -1);
}
