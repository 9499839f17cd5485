// InstUtil: facts about the machine (host name, domain, address, ports, system version), system
// users and groups, files and directories, server-root tests and running product programs.
// Stateless static functions; an empty VqString stands for "unknown".
#ifndef VQ_INST_UTIL_H
#define VQ_INST_UTIL_H

#include "setupkit/vq_string.h"

#include "setupkit/setup_bool.h"

class InstUtil {
  public:
    // Configuration look-ups below a server root; empty when the file or key is absent.
    static VqString getDefaultHostName(const char* root);  // admin-serv/config/vq-admin.conf
    static VqString getDefaultUser(const char* root);      // shared/config/frwusers.conf
    static VqString getDefaultGroup(const char* root);     // shared/config/frwusers.conf
    // The administration password of admin-serv/config/adm.conf in clear; never logged here.
    static VqString getAdmPwd(const char* root);

    // System name directly followed by its release, e.g. "Linux6.1.0-28-amd64".
    static VqString getSysVersion();

    // Host and network.
    static VqString getHostIpAddress(const char* host);  // dotted IPv4; null: guessHostname()
    static VqString guessDomain();
    static VqString guessHostname();
    static Bool portAvailable(int port);
    // A random port in 1024..65534 that can be bound, or -1 when none was found in a bounded
    // number of draws.
    static int guessPort();

    // Users and groups: a name made only of digits is a number, anything else a name.
    // availUser gives one of UserCheck, availGroup one of GroupCheck.
    enum UserCheck : int { kUserUsable = 0, kUserUnknown = -1, kUserCannotOwnFiles = -2 };
    enum GroupCheck : int {
        kGroupUsable = 0,
        kGroupUserUnknown = -1,
        kGroupUnknown = -2,
        kGroupUserNotMember = -3,
        kGroupCannotOwnFiles = -4,  // the user and group cannot own files made here
    };
    static int availUser(const char* user);
    static int availGroup(const char* user, const char* group);
    static Bool isSelfRootUser();      // real user id is 0
    static VqString getSelfUserID();   // name of the effective user
    static VqString getSelfGroupID();  // name of the real group

    // Files and directories.
    static VqString getCurrentDir();
    static Bool dirWritable(const char* path);
    static Bool fileExists(const char* path);
    static Bool dirExists(const char* path);
    static Bool dirEmpty(const char* path);  // "lost+found" does not count
    // 0, or the system error number of the failed open, read or write.
    static int copyFile(const char* to, const char* from);
    static VqString dirName(const char* path);
    static VqString fileName(const char* path);
    // createDirectory gives one of these.
    enum CreateDirectoryResult : int {
        kDirectoryReady = 0,
        kDirectoryNotMade = -1,
        kPrefixNotDirectory = -2,
        kDirectoryNotWritable = -3,
    };
    static int createDirectory(const char* path, int mode);
    // The directory for temporary files: $TMPDIR when set and not empty, else "/tmp".
    static VqString tempDirectory();
    // Creates a new empty file '<dir>/<prefix>XXXXXX' (dir null: tempDirectory()) that only its
    // owner may read and write, and gives its name; empty when it cannot be made.
    static VqString createTempFile(const char* dir, const char* prefix);
    static Bool isServerRoot(const char* path);        // holds ".farrowend"
    static Bool isLegacyServerRoot(const char* path);  // admin-serv, admserv, setup or userdb

    // Runs command through the shell in dir (the current directory when null or empty) and
    // returns the raw wait status as system() gives it; -1 when dir cannot be entered.
    static int execProgram(const char* command, const char* dir);

    // RFC 2045 base64 of len bytes into out (room for 4 * ((len + 2) / 3) + 1 bytes),
    // NUL-terminated; returns the number of characters before the NUL.
    static int doUUEncode(const unsigned char* in, unsigned char* out, int len);
};

#endif
