/* The setup kit's plain function interface for the setup programs and product installation code:
 * files and directories, settings in text files, the server root's default configuration-
 * directory settings, directory URL and administration-domain forms, hosts and ports, running a
 * program, time, memory, name lists, and wrappers over the character-set, base64 and password
 * functions; older names forward to the current ones. The directory operations that go through
 * the kit's directory layer are declared with that layer.
 * Texts returned are heap strings owned by the caller and freed with setupFree (null allowed).
 * Not thread-safe. C header. */
#ifndef VQ_SETUP_FUNCTIONS_H
#define VQ_SETUP_FUNCTIONS_H

#ifdef __cplusplus
extern "C" {
#endif

/* The configuration root of the suite's directory tree. */
#define DEFAULT_ROOT_DN "o=QuenthalRoot"

/* ---- Files and directories ---------------------------------------------------------------- */

int setupFileExists(const char* path); /* exists and is not a directory */
int setupDirExists(const char* path);  /* exists and is a directory */
/* 1 when the directory holds nothing but "." and ".."; 0 otherwise (also when unreadable). */
int setupIsDirEmpty(const char* dir);
/* Creates every missing directory of `path` with `mode`: 0, -1 when a creation fails, -2 when a
 * part of the path exists and is not a directory, -3 when the finished path is not writable. */
int setupCreateDir(const char* path, int mode);
/* Removes `path` and everything below it without following symbolic links (a link is removed,
 * never what it points to); a path that is not a directory is unlinked. 0, or -1 when the final
 * removal fails. */
int setupDeleteDir(const char* path);
/* With `next` 0 starts a listing of `dir` (closing the previous one); each call copies the next
 * entry other than "." and ".." into `name` (room for NAME_MAX + 1 bytes) and returns 1; returns
 * 0 at the end, which closes the listing. One listing per process. */
int setupGetNextFileInDirectory(int next, const char* dir, char* name);
/* The same for the entries that are directories and, when `prefix` is not null, whose names
 * begin with `prefix`; a listing of its own. */
int setupGetNextSubDirectory(int next, const char* dir, char* name, const char* prefix);
/* Copies `from` into `to` with every '/' and '\\' made '\\' (toBackslash non-zero) or '/'.
 * 0 for a null `from`, else 1. */
int setupConvertPathSlashes(const char* from, char* to, int toBackslash);
/* Free space for unprivileged users on the file system of `path`, in KB; 0 when unknown. */
long setupGetDiskFreeSpace(const char* path);

/* ---- Settings in text files --------------------------------------------------------------- */

/* The value of the first line of `path` that begins with `key` (case-sensitive): after the key,
 * a one-character separator is skipped when present, a longer separator splits the rest into
 * tokens of which the first is taken; blanks around the value are cut. Null when no line
 * matches. */
char* setupGetFileString(const char* key, const char* separator, const char* path);
/* That value as a number; -1 when not found. */
int setupGetFileInt(const char* key, const char* separator, const char* path);
/* `keys` and `lines` are parallel and null-terminated: each line of `path` beginning with keys[i]
 * (without regard to case, the first such i) becomes lines[i]; every other line stays as it was;
 * lines whose key matched nothing are appended. 0, 1 when the file cannot be read, 2 when it
 * cannot be written, 3 when memory runs out. */
int setupFileUpdateLines(const char** keys, const char** lines, const char* path);
/* `key` of `section` in the info file `path` ("General" is the top; compared exactly here), or a
 * copy of `def` (null for null) when the file, section or key is missing. */
char* setupGetInfString(const char* section, const char* key, const char* def, const char* path);
/* The same as a number; "General" compared without regard to case. */
int setupGetInfInt(const char* section, const char* key, int def, const char* path);
/* Sets `key` in the top ("General", without regard to case) or in `section` (made when missing)
 * of the info file `path` and writes it back. Returns 1. */
int setupWriteInfString(const char* section, const char* key, const char* value, const char* path);
int setupWriteInfInt(const char* section, const char* key, int value, const char* path);

/* ---- The server root's default configuration-directory settings --------------------------- */

/* Fills each output that is not null from '<serverRoot>/shared/config/': the URL (ldap.conf's
 * "ConfigURL", else dbswitch.conf's "directory default"), the administrator (ldap.conf's
 * "admnm") and the administration domain (ldap.conf's "AdminDomain", else that of ds.conf reduced
 * to its bare name). An output with nothing found is null. */
void setupGetDefaultLdapInfo(const char* serverRoot, char** url, char** adminId,
                             char** adminDomain);
/* Writes each argument that is not null into its file (see setupGetDefaultLdapInfo). */
void setupSetDefaultLdapInfo(const char* serverRoot, const char* url, const char* adminId,
                             const char* adminDomain);

/* ---- Directory URL and administration-domain forms ---------------------------------------- */

/* 'scheme://host:port/o=QuenthalRoot' from a URL; "" without "//" after the first '/'. */
char* setupFormConfigLdapURL(const char* url);
/* The URL up to and with the '/' after host and port (appended when missing); "" without "//". */
char* setupStripConfigLdapURL(const char* url);
/* Parses an "ldap://" URL: 1 with copies of the host and base DN (null when absent) and the port;
 * 0, with null outputs and port 0, for anything else (also "ldaps://": this system has no TLS). */
int setupParseLdapUrl(const char* url, char** host, int* port, char** baseDN);
/* A copy of a text with '=' or ','; otherwise 'ou=<domain>, o=QuenthalRoot'. */
char* setupFormAdminDomainDN(const char* domain);
/* The text between the first '=' or ',' and the next ('ou=Sales, o=x' gives 'Sales'); a copy of
 * `dn` without two of them. */
char* setupStripAdminDomainDN(const char* dn);
/* 1 when a version 3 connection to host:port, bound as `bindDN` with `password` (anonymous for a
 * null DN), can read the entry `baseDN` within 10 seconds; else 0. */
int setupIsValidLdapServer(const char* host, int port, const char* baseDN, const char* bindDN,
                           const char* password);

/* ---- Hosts, domains and ports ------------------------------------------------------------- */

/* The host name, with the network domain appended when the name has no '.'. */
char* setupGetHostName(void);
/* The "domain" of the resolver configuration, else the secure-RPC domain; without a leading '.'.
 * Null when there is neither. */
char* setupGetNetworkDomain(void);
/* 1 when a TCP socket can be bound to `port` on all local addresses, else 0. */
int setupIsValidNetworkPort(int port);
/* A random port from 1024 to 65534 that can be bound; -1 when a bounded number of draws found
 * none. */
int setupGetRandomNetworkPort(void);

/* ---- Programs, time and platform ---------------------------------------------------------- */

/* Runs `command` through the shell in `dir` (the current directory when null) and returns the
 * shell's wait status; 0 for a null command, -1 when `dir` cannot be entered. Logs a null or
 * missing program to the install log. The current directory is kept. */
int setupExecProgram(const char* command, const char* dir);
/* The current UTC time as "%Y%m%d%H%M%SZ" in `buffer` and its length; 0 when it does not fit. */
int setupGetGmtime(char* buffer, int size);
int get_gmtime(char* buffer, int size);
int setupIsWindowsNT(void); /* 0 */

/* ---- Memory ------------------------------------------------------------------------------- */

void* setupMalloc(int size); /* null for a negative size */
char* setupStrdup(const char* text);
void setupFree(void* block);

/* ---- Name lists (items separated by commas and blanks, possibly 'name/version') ------------ */

/* 1 when an item, or its part before '/', equals `name` without regard to case; 0 otherwise. */
int setupFindNameInList(const char* list, const char* name);
/* A copy of `name` for a null or empty list, a copy of the list when it has the name, otherwise
 * '<list>,<name>'. */
char* setupAddNameToList(const char* list, const char* name);

/* ---- Wrappers ----------------------------------------------------------------------------- */

char* setupLocalToUtf8(const char* text);                   /* localToUTF8 */
char* setupUTF8ToLocal(const char* text);                   /* UTF8ToLocal */
int setupIsAsciiBuffer(const unsigned char* text);          /* isAsciiBuffer */
int setupBase64_decode(const char* in, unsigned char* out); /* base64_decode */
int setupBase64_Encode(const unsigned char* in, char* out, int length,
                       int flag);             /* base64_encode */
char* setupSHA1_pw_enc(const char* password); /* sha1_pw_enc */
/* 0 when `password` matches the stored form (sha1_pw_cmp, arguments in its order). */
int setupSHA1_pw_cmp(const char* stored, const char* password);

/* ---- Older names -------------------------------------------------------------------------- */

void getDefaultLdapInfo(const char* serverRoot, char** url, char** adminId, char** adminDomain);
char* formConfigLdapURL(const char* url);
char* stripConfigLdapURL(const char* url);
int IsValidLdapServer(const char* host, int port, const char* baseDN, const char* bindDN,
                      const char* password);
int ParseLdapUrl(const char* url, char** host, int* port, char** baseDN);
void vqSetupFree(void* block);
char* formAdminDomainDN(const char* domain);
char* stripAdminDomainDN(const char* dn);

#ifdef __cplusplus
}
#endif

#endif
