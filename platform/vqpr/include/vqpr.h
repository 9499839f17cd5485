/* The portable-runtime subset the web-server plug-ins use (libvqpr4): threads, atomic counters,
 * file access and information, exploded and formatted time, and the version description record.
 * It is this project's own layer over pthreads, C++ atomics, stat/mkdir and gmtime_r. */
#ifndef VQPR_H
#define VQPR_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t PRInt32;
typedef uint32_t PRUint32;
typedef int64_t PRInt64;
typedef uint8_t PRUint8;
typedef int16_t PRInt16;
typedef int8_t PRInt8;
typedef int PRIntn;
typedef int PRBool;
#define PR_TRUE 1
#define PR_FALSE 0

/* Microseconds since 1970-01-01 00:00:00 UTC. */
typedef PRInt64 PRTime;
#define PR_USEC_PER_SEC 1000000

typedef enum PRStatus { PR_FAILURE = -1, PR_SUCCESS = 0 } PRStatus;

/* ---- threads ---- */
typedef struct PRThread PRThread;
typedef enum PRThreadType { PR_USER_THREAD, PR_SYSTEM_THREAD } PRThreadType;
typedef enum PRThreadPriority {
    PR_PRIORITY_LOW,
    PR_PRIORITY_NORMAL,
    PR_PRIORITY_HIGH,
    PR_PRIORITY_URGENT
} PRThreadPriority;
typedef enum PRThreadScope {
    PR_LOCAL_THREAD,
    PR_GLOBAL_THREAD,
    PR_GLOBAL_BOUND_THREAD
} PRThreadScope;
typedef enum PRThreadState { PR_JOINABLE_THREAD, PR_UNJOINABLE_THREAD } PRThreadState;

/* Starts start(arg) on a new thread. A stack size of 0 takes the system default; a size below the
 * system minimum is raised to it. An unjoinable thread is detached and frees its own handle; a
 * joinable one is freed by PR_JoinThread. Null when the thread could not be made. */
PRThread* PR_CreateThread(PRThreadType type, void (*start)(void* arg), void* arg,
                          PRThreadPriority priority, PRThreadScope scope, PRThreadState state,
                          PRUint32 stackSize);
/* Waits for a joinable thread and frees its handle; PR_FAILURE for a null or unjoinable handle. */
PRStatus PR_JoinThread(PRThread* thread);

/* ---- atomic counters: each returns the new value ---- */
PRInt32 PR_AtomicIncrement(PRInt32* value);
PRInt32 PR_AtomicDecrement(PRInt32* value);

/* ---- files ---- */
typedef enum PRAccessHow {
    PR_ACCESS_EXISTS = 1,
    PR_ACCESS_WRITE_OK = 2,
    PR_ACCESS_READ_OK = 3
} PRAccessHow;
typedef enum PRFileType { PR_FILE_FILE = 1, PR_FILE_DIRECTORY = 2, PR_FILE_OTHER = 3 } PRFileType;

typedef struct PRFileInfo {
    PRFileType type;
    PRInt32 size; /* -1 when the size does not fit */
    PRTime creationTime;
    PRTime modifyTime;
} PRFileInfo;

typedef struct PRFileInfo64 {
    PRFileType type;
    PRInt64 size;
    PRTime creationTime;
    PRTime modifyTime;
} PRFileInfo64;

PRStatus PR_Access(const char* name, PRAccessHow how);
PRStatus PR_MkDir(const char* name, PRIntn mode);
PRStatus PR_GetFileInfo(const char* name, PRFileInfo* info);
PRStatus PR_GetFileInfo64(const char* name, PRFileInfo64* info);

/* ---- time ---- */
typedef struct PRTimeParameters {
    PRInt32 tp_gmt_offset; /* seconds east of UTC */
    PRInt32 tp_dst_offset; /* daylight saving offset added to it */
} PRTimeParameters;

typedef struct PRExplodedTime {
    PRInt32 tm_usec;  /* 0..999999 */
    PRInt32 tm_sec;   /* 0..60 */
    PRInt32 tm_min;   /* 0..59 */
    PRInt32 tm_hour;  /* 0..23 */
    PRInt32 tm_mday;  /* 1..31 */
    PRInt32 tm_month; /* 0..11 */
    PRInt16 tm_year;  /* full year, e.g. 2024 */
    PRInt8 tm_wday;   /* 0..6, Sunday is 0 */
    PRInt16 tm_yday;  /* 0..365 */
    PRTimeParameters tm_params;
} PRExplodedTime;

/* Gives the offsets in force at the given (UTC-based) time. */
typedef PRTimeParameters (*PRTimeParamFn)(const PRExplodedTime* gmt);

/* Offsets of UTC: both zero. */
PRTimeParameters PR_GMTParameters(const PRExplodedTime* gmt);

/* Splits a time into its fields in the zone that params gives. */
void PR_ExplodeTime(PRTime usecs, PRTimeParamFn params, PRExplodedTime* exploded);

/* Formats like strftime in the C locale (English day and month names whatever the process
 * locale). Returns the length written, 0 when the buffer is too small (then buf holds ""). */
PRUint32 PR_FormatTimeUSEnglish(char* buf, PRUint32 bufSize, const char* format,
                                const PRExplodedTime* time);

/* ---- version description of a loaded component ---- */
#define PR_VERSION_DESCRIPTION_VERSION 1

typedef struct PRVersionDescription {
    PRInt32 version;   /* layout version of this record; 1 is the one described here */
    PRInt64 buildTime; /* microseconds since the epoch */
    const char* buildTimeString;
    PRUint8 vMajor;
    PRUint8 vMinor;
    PRUint8 vPatch;
    PRBool beta;
    PRBool debug;
    PRBool special;
    const char* filename; /* may be null */
    const char* description;
    const char* security;
    const char* copyright;
    const char* comment;
    const char* specialString;
} PRVersionDescription;

#ifdef __cplusplus
}
#endif

#endif
