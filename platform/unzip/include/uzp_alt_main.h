/* The archive extractor entry UzpAltMain of the setup programs: an unzip-style
 * command line run over libzip, reporting each member to the caller's hooks.
 * Not the unzip program: it prints no listing and never prompts. */
#ifndef VQ_UZP_ALT_MAIN_H
#define VQ_UZP_ALT_MAIN_H

#ifdef __cplusplus
extern "C" {
#endif

/* Hook types. The message, input, pause and password hooks keep the classic extractor's shapes;
 * only the message hook is ever called (the layer never asks questions). */
typedef int(UzpMessageFn)(void* state, const unsigned char* text, unsigned long length, int flags);
typedef int(UzpInputFn)(void* state, unsigned char* buffer, int* size, int flags);
typedef void(UzpPauseFn)(void* state, const char* prompt, int flags);
typedef int(UzpPasswordFn)(void* state, int* retries, char* buffer, int size, const char* archive,
                           const char* member);
typedef void(UzpUserFn)(void);
/* Called before a member is written, with "<-d dir>/<member>"; nonzero skips a file member. */
typedef int(UzpFileBeginFn)(const char* path, void* userData, unsigned long crc, long size);
/* Called after a member was written and closed; renamed is 1 once an old file of this run had to
 * be renamed to "<path>.deleteme". */
typedef void(UzpFileEndFn)(const char* path, void* userData, unsigned long crc, int renamed);
typedef void(UzpListingTotalFn)(unsigned long totalBytes, void* userData);
typedef void(UzpSignalFn)(int signal);

/* The hook record. The original was eleven 32-bit words (44 bytes); pointers do not fit in those on
 * LP64, so it is this struct, 88 bytes there. `length` is how much of it the caller filled: a
 * member is read only when length >= offsetof(member) + sizeof(member), and a null hook is not
 * called. Callers set length = sizeof(UzpHooks). */
typedef struct UzpHooks {
    unsigned long length;
    UzpMessageFn* message;           /* null: messages go to standard error */
    UzpInputFn* input;               /* never called */
    UzpPauseFn* pause;               /* never called */
    UzpPasswordFn* password;         /* never called: encrypted members are skipped (81) */
    UzpUserFn* userFunction;         /* called once at the start */
    UzpFileBeginFn* fileBegin;       /* per member, directories included (result ignored) */
    UzpFileEndFn* fileEnd;           /* per file written */
    UzpListingTotalFn* listingTotal; /* once after "-l" */
    UzpSignalFn* interruptHandler;   /* SIGINT, SIGTERM, SIGBUS, SIGSEGV during the call */
    void* userData;                  /* handed to fileBegin, fileEnd and listingTotal */
} UzpHooks;

/* Exit statuses, as the unzip command gives them. */
enum {
    UZP_OK = 0,
    UZP_WARN = 1,   /* success with warnings (stripped unsafe name, empty archive, ...) */
    UZP_ERR = 2,    /* error in the archive (bad CRC, bad data, member not creatable) */
    UZP_BADERR = 3, /* severe error in the archive (inconsistent directory) */
    UZP_MEM = 4,    /* out of memory */
    UZP_PARAM = 10, /* bad command line */
    UZP_NOZIP = 9,  /* archive missing, unreadable or not a zip */
    UZP_FIND = 11,  /* a member pattern matched nothing */
    UZP_BOMB = 12,  /* members overlap in the archive (a possible zip bomb): nothing extracted */
    UZP_DISK = 50,  /* disk full */
    UZP_EOF = 51,   /* unexpected end of archive */
    UZP_INTERRUPT = 80, /* interrupted (own handler) */
    UZP_UNSUP = 81      /* a member was skipped: unsupported method or encrypted */
};

/* Runs the extractor on an unzip-style argument vector:
 *   argv[0] -o|-n -q|-qq [-l] archive [member pattern ...] [-d dir]
 * Words of $UNZIP (or, when it is unset, $UNZIPOPT) go before the command-line options; only -o,
 * -n and -q are taken from there. Unknown options are ignored; none can turn off the path checks:
 * names are stripped of "/" prefixes and ".." components (warning, status 1), nothing is written
 * through a symbolic link, and setuid, setgid and sticky bits are dropped.
 * Returns one of the statuses above. */
int UzpAltMain(int argc, char** argv, const UzpHooks* hooks);

/* Removes path; when that fails, renames it to "<path>.deleteme" and sets *renamed to 1.
 * Returns 0 when the path is gone, else the failed removal's result (-1, errno set). */
int setupsdk_unlink(const char* path, int* renamed);

#ifdef __cplusplus
}
#endif

#endif
