/* The LDAP v2/v3 client library: connection handles and their options, requests and result
 * reception, bind, controls and result codes, search, updates, entries and DNs, URLs, UTF-8
 * characters, abandon and references, and the in-memory cache of search results. A C header; every
 * function has C linkage. Memory handed to the caller comes from the library's memory functions
 * (option LDAP_OPT_MEMALLOC_FN_PTRS) and is freed with the library's own free functions named at
 * each declaration. */
#ifndef VQ_LDAP_H
#define VQ_LDAP_H

#include <stddef.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <lber.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Protocol constants ------------------------------------------------------------------ */

#define LDAP_PORT 389
#define LDAPS_PORT 636
#define LDAP_VERSION1 1
#define LDAP_VERSION2 2
#define LDAP_VERSION3 3
#define LDAP_VERSION LDAP_VERSION2
#define LDAP_VERSION_MAX LDAP_VERSION3

#define LDAP_SCOPE_BASE 0
#define LDAP_SCOPE_ONELEVEL 1
#define LDAP_SCOPE_SUBTREE 2

#define LDAP_MOD_ADD 0x00
#define LDAP_MOD_DELETE 0x01
#define LDAP_MOD_REPLACE 0x02
#define LDAP_MOD_BVALUES 0x80

#define LDAP_AUTH_SIMPLE 0x80

/* Request tags. */
#define LDAP_REQ_BIND 0x60
#define LDAP_REQ_UNBIND 0x42
#define LDAP_REQ_SEARCH 0x63
#define LDAP_REQ_MODIFY 0x66
#define LDAP_REQ_ADD 0x68
#define LDAP_REQ_DELETE 0x4a
#define LDAP_REQ_MODRDN 0x6c
#define LDAP_REQ_ABANDON 0x50

/* Response tags; LDAP_RES_ANY asks ldap_result for any outstanding request. */
#define LDAP_RES_BIND 0x61
#define LDAP_RES_SEARCH_ENTRY 0x64
#define LDAP_RES_SEARCH_RESULT 0x65
#define LDAP_RES_MODIFY 0x67
#define LDAP_RES_ADD 0x69
#define LDAP_RES_DELETE 0x6b
#define LDAP_RES_MODRDN 0x6d
#define LDAP_RES_COMPARE 0x6f
#define LDAP_RES_SEARCH_REFERENCE 0x73
#define LDAP_RES_EXTENDED 0x78
/* An IntermediateResponse: its request stays outstanding. */
#define LDAP_RES_INTERMEDIATE 0x79
#define LDAP_RES_ANY (-1)

/* Tags inside messages. */
#define LDAP_TAG_CONTROLS 0xa0
#define LDAP_TAG_REFERRAL 0xa3
#define LDAP_TAG_SASL_RES_CREDS 0x87
#define LDAP_TAG_EXOP_RES_OID 0x8a
#define LDAP_TAG_EXOP_RES_VALUE 0x8b

/* ---- Result codes ------------------------------------------------------------------------ */

#define LDAP_SUCCESS 0x00
#define LDAP_OPERATIONS_ERROR 0x01
#define LDAP_PROTOCOL_ERROR 0x02
#define LDAP_TIMELIMIT_EXCEEDED 0x03
#define LDAP_SIZELIMIT_EXCEEDED 0x04
#define LDAP_COMPARE_FALSE 0x05
#define LDAP_COMPARE_TRUE 0x06
#define LDAP_STRONG_AUTH_NOT_SUPPORTED 0x07
#define LDAP_STRONG_AUTH_REQUIRED 0x08
#define LDAP_PARTIAL_RESULTS 0x09
#define LDAP_REFERRAL 0x0a
#define LDAP_ADMINLIMIT_EXCEEDED 0x0b
#define LDAP_UNAVAILABLE_CRITICAL_EXTENSION 0x0c
#define LDAP_CONFIDENTIALITY_REQUIRED 0x0d
#define LDAP_SASL_BIND_IN_PROGRESS 0x0e
#define LDAP_NO_SUCH_ATTRIBUTE 0x10
#define LDAP_UNDEFINED_TYPE 0x11
#define LDAP_INAPPROPRIATE_MATCHING 0x12
#define LDAP_CONSTRAINT_VIOLATION 0x13
#define LDAP_TYPE_OR_VALUE_EXISTS 0x14
#define LDAP_INVALID_SYNTAX 0x15
#define LDAP_NO_SUCH_OBJECT 0x20
#define LDAP_ALIAS_PROBLEM 0x21
#define LDAP_INVALID_DN_SYNTAX 0x22
#define LDAP_IS_LEAF 0x23
#define LDAP_ALIAS_DEREF_PROBLEM 0x24
#define LDAP_INAPPROPRIATE_AUTH 0x30
#define LDAP_INVALID_CREDENTIALS 0x31
#define LDAP_INSUFFICIENT_ACCESS 0x32
#define LDAP_BUSY 0x33
#define LDAP_UNAVAILABLE 0x34
#define LDAP_UNWILLING_TO_PERFORM 0x35
#define LDAP_LOOP_DETECT 0x36
#define LDAP_SORT_CONTROL_MISSING 0x3c
#define LDAP_INDEX_RANGE_ERROR 0x3d
#define LDAP_NAMING_VIOLATION 0x40
#define LDAP_OBJECT_CLASS_VIOLATION 0x41
#define LDAP_NOT_ALLOWED_ON_NONLEAF 0x42
#define LDAP_NOT_ALLOWED_ON_RDN 0x43
#define LDAP_ALREADY_EXISTS 0x44
#define LDAP_NO_OBJECT_CLASS_MODS 0x45
#define LDAP_RESULTS_TOO_LARGE 0x46
#define LDAP_AFFECTS_MULTIPLE_DSAS 0x47
#define LDAP_OTHER 0x50
#define LDAP_SERVER_DOWN 0x51
#define LDAP_LOCAL_ERROR 0x52
#define LDAP_ENCODING_ERROR 0x53
#define LDAP_DECODING_ERROR 0x54
#define LDAP_TIMEOUT 0x55
#define LDAP_AUTH_UNKNOWN 0x56
#define LDAP_FILTER_ERROR 0x57
#define LDAP_USER_CANCELLED 0x58
#define LDAP_PARAM_ERROR 0x59
#define LDAP_NO_MEMORY 0x5a
#define LDAP_CONNECT_ERROR 0x5b
#define LDAP_NOT_SUPPORTED 0x5c
#define LDAP_CONTROL_NOT_FOUND 0x5d
#define LDAP_NO_RESULTS_RETURNED 0x5e
#define LDAP_MORE_RESULTS_TO_RETURN 0x5f
#define LDAP_CLIENT_LOOP 0x60
#define LDAP_REFERRAL_LIMIT_EXCEEDED 0x61

/* Errors of the URL parser. */
#define LDAP_URL_ERR_NOTLDAP 1
#define LDAP_URL_ERR_NODN 2
#define LDAP_URL_ERR_BADSCOPE 3
#define LDAP_URL_ERR_MEM 4
#define LDAP_URL_ERR_PARAM 5
#define LDAP_URL_UNRECOGNIZED_CRITICAL_EXTENSION 6

/* ---- Options of ldap_set_option / ldap_get_option ---------------------------------------- */

#define LDAP_OPT_DEREF 0x02                /* int* */
#define LDAP_OPT_SIZELIMIT 0x03            /* int* */
#define LDAP_OPT_TIMELIMIT 0x04            /* int* */
#define LDAP_OPT_THREAD_FN_PTRS 0x05       /* struct ldap_thread_fns* */
#define LDAP_OPT_REBIND_FN 0x06            /* LDAP_REBINDPROC_CALLBACK* itself */
#define LDAP_OPT_REBIND_ARG 0x07           /* void* itself */
#define LDAP_OPT_REFERRALS 0x08            /* flag: LDAP_OPT_ON / LDAP_OPT_OFF */
#define LDAP_OPT_RESTART 0x09              /* flag */
#define LDAP_OPT_SSL 0x0a                  /* flag */
#define LDAP_OPT_IO_FN_PTRS 0x0b           /* struct ldap_io_fns* */
#define LDAP_OPT_CACHE_FN_PTRS 0x0d        /* struct ldap_cache_fns* */
#define LDAP_OPT_CACHE_STRATEGY 0x0e       /* int* */
#define LDAP_OPT_CACHE_ENABLE 0x0f         /* int* */
#define LDAP_OPT_REFERRAL_HOP_LIMIT 0x10   /* int* */
#define LDAP_OPT_PROTOCOL_VERSION 0x11     /* int* */
#define LDAP_OPT_SERVER_CONTROLS 0x12      /* LDAPControl** */
#define LDAP_OPT_CLIENT_CONTROLS 0x13      /* LDAPControl** */
#define LDAP_OPT_PREFERRED_LANGUAGE 0x14   /* char* */
#define LDAP_OPT_HOST_NAME 0x30            /* char* */
#define LDAP_OPT_ERROR_NUMBER 0x31         /* int* */
#define LDAP_OPT_ERROR_STRING 0x32         /* char* */
#define LDAP_OPT_MATCHED_DN 0x33           /* char* */
#define LDAP_OPT_DNS_FN_PTRS 0x60          /* struct ldap_dns_fns* */
#define LDAP_OPT_MEMALLOC_FN_PTRS 0x61     /* struct ldap_memalloc_fns*, process-wide */
#define LDAP_OPT_RECONNECT 0x62            /* flag */
#define LDAP_OPT_ASYNC_CONNECT 0x63        /* flag */
#define LDAP_OPT_EXTRA_THREAD_FN_PTRS 0x65 /* struct ldap_extra_thread_fns* */
#define LDAP_OPT_DEBUG_LEVEL 0x6e          /* accepted and ignored */
#define LDAP_X_OPT_EXTIO_FN_PTRS 0x4f00    /* struct ldap_x_ext_io_fns* */
#define LDAP_X_OPT_CONNECT_TIMEOUT 0x4f01  /* int*: milliseconds, -1 for none */

/* Flag options are on when the value pointer is non-null. */
#define LDAP_OPT_ON ((void*)1)
#define LDAP_OPT_OFF ((void*)0)

#define LDAP_DEREF_NEVER 0
#define LDAP_DEREF_SEARCHING 1
#define LDAP_DEREF_FINDING 2
#define LDAP_DEREF_ALWAYS 3
#define LDAP_NO_LIMIT 0
#define LDAP_X_IO_TIMEOUT_NO_TIMEOUT (-1)

/* ---- Types ------------------------------------------------------------------------------- */

typedef struct ldap LDAP;                         /* opaque connection handle */
typedef struct ldapmsg LDAPMessage;               /* opaque received message */
typedef struct ldap_search_cache LDAPSearchCache; /* opaque in-memory search-result cache */
typedef LDAPSearchCache LDAPMemCache;

/* A control: OID, value, criticality. Controls travel in null-terminated arrays. */
typedef struct ldapcontrol {
    char* ldctl_oid;
    struct berval ldctl_value;
    char ldctl_iscritical;
} LDAPControl;

/* One modification or one attribute to add. */
typedef struct ldapmod {
    int mod_op;
    char* mod_type;
    union {
        char** modv_strvals;
        struct berval** modv_bvals;
    } mod_vals;
} LDAPMod;
#define mod_values mod_vals.modv_strvals
#define mod_bvalues mod_vals.modv_bvals

/* A parsed LDAP URL; every text points into lud_string, owned by the record. */
typedef struct ldap_url_desc {
    char* lud_host;
    int lud_port;
    char* lud_dn;
    char** lud_attrs;
    int lud_scope;
    char* lud_filter;
    unsigned long lud_options;
#define LDAP_URL_OPT_SECURE 0x01
    char* lud_string;
} LDAPURLDesc;

/* Thread functions (option LDAP_OPT_THREAD_FN_PTRS). */
typedef void* (*LDAP_TF_MUTEX_ALLOC_CALLBACK)(void);
typedef void (*LDAP_TF_MUTEX_FREE_CALLBACK)(void* m);
typedef int (*LDAP_TF_MUTEX_LOCK_CALLBACK)(void* m);
typedef int (*LDAP_TF_MUTEX_UNLOCK_CALLBACK)(void* m);
typedef int (*LDAP_TF_GET_ERRNO_CALLBACK)(void);
typedef void (*LDAP_TF_SET_ERRNO_CALLBACK)(int e);
typedef int (*LDAP_TF_GET_LDERRNO_CALLBACK)(char** matchedp, char** errmsgp, void* arg);
typedef void (*LDAP_TF_SET_LDERRNO_CALLBACK)(int err, char* matched, char* errmsg, void* arg);

struct ldap_thread_fns {
    LDAP_TF_MUTEX_ALLOC_CALLBACK ltf_mutex_alloc;
    LDAP_TF_MUTEX_FREE_CALLBACK ltf_mutex_free;
    LDAP_TF_MUTEX_LOCK_CALLBACK ltf_mutex_lock;
    LDAP_TF_MUTEX_UNLOCK_CALLBACK ltf_mutex_unlock;
    LDAP_TF_GET_ERRNO_CALLBACK ltf_get_errno;
    LDAP_TF_SET_ERRNO_CALLBACK ltf_set_errno;
    LDAP_TF_GET_LDERRNO_CALLBACK ltf_get_lderrno;
    LDAP_TF_SET_LDERRNO_CALLBACK ltf_set_lderrno;
    void* ltf_lderrno_arg;
};

/* Extra thread functions (option LDAP_OPT_EXTRA_THREAD_FN_PTRS); only the thread id is kept. */
typedef int (*LDAP_TF_MUTEX_TRYLOCK_CALLBACK)(void* m);
typedef void* (*LDAP_TF_SEMA_ALLOC_CALLBACK)(void);
typedef void (*LDAP_TF_SEMA_FREE_CALLBACK)(void* s);
typedef int (*LDAP_TF_SEMA_WAIT_CALLBACK)(void* s);
typedef int (*LDAP_TF_SEMA_POST_CALLBACK)(void* s);
typedef void* (*LDAP_TF_THREADID_CALLBACK)(void);

struct ldap_extra_thread_fns {
    LDAP_TF_MUTEX_TRYLOCK_CALLBACK ltf_mutex_trylock;
    LDAP_TF_SEMA_ALLOC_CALLBACK ltf_sema_alloc;
    LDAP_TF_SEMA_FREE_CALLBACK ltf_sema_free;
    LDAP_TF_SEMA_WAIT_CALLBACK ltf_sema_wait;
    LDAP_TF_SEMA_POST_CALLBACK ltf_sema_post;
    LDAP_TF_THREADID_CALLBACK ltf_threadid_fn;
};

/* One entry of the extended poll function's table. */
typedef struct ldap_x_pollfd {
    int lpoll_fd;
    void* lpoll_socketarg;
    short lpoll_events;
    short lpoll_revents;
} LDAP_X_PollFD;
#define LDAP_X_POLLIN 0x01
#define LDAP_X_POLLOUT 0x04

/* Extended I/O functions (option LDAP_X_OPT_EXTIO_FN_PTRS). The connect function returns a
 * descriptor or a negative value; its options carry LDAP_X_EXTIOF_OPT_*. */
#define LDAP_X_EXTIOF_OPT_NONBLOCKING 0x01
#define LDAP_X_EXTIOF_OPT_SECURE 0x02
typedef int (*LDAP_X_EXTIOF_CLOSE_CALLBACK)(int s, void* socketarg);
typedef int (*LDAP_X_EXTIOF_CONNECT_CALLBACK)(const char* hostlist, int port, int timeout,
                                              unsigned long options, void* sessionarg,
                                              void** socketargp);
typedef int (*LDAP_X_EXTIOF_POLL_CALLBACK)(LDAP_X_PollFD fds[], int nfds, int timeout,
                                           void* sessionarg);
typedef int (*LDAP_X_EXTIOF_NEWHANDLE_CALLBACK)(LDAP* ld, void* sessionarg);
typedef void (*LDAP_X_EXTIOF_DISPOSEHANDLE_CALLBACK)(LDAP* ld, void* sessionarg);

struct ldap_x_ext_io_fns {
    int lextiof_size; /* LDAP_X_EXTIO_FNS_SIZE or LDAP_X_EXTIO_FNS_SIZE_REV0 */
    LDAP_X_EXTIOF_CLOSE_CALLBACK lextiof_close;
    LDAP_X_EXTIOF_CONNECT_CALLBACK lextiof_connect;
    BER_X_EXTIOF_READ_CALLBACK lextiof_read;
    BER_X_EXTIOF_WRITE_CALLBACK lextiof_write;
    LDAP_X_EXTIOF_POLL_CALLBACK lextiof_poll;
    LDAP_X_EXTIOF_NEWHANDLE_CALLBACK lextiof_newhandle;
    LDAP_X_EXTIOF_DISPOSEHANDLE_CALLBACK lextiof_disposehandle;
    void* lextiof_session_arg;
    BER_X_EXTIOF_WRITEV_CALLBACK lextiof_writev;
};
/* The full record, and the older record that ends before the gather-write function. */
#define LDAP_X_EXTIO_FNS_SIZE ((int)sizeof(struct ldap_x_ext_io_fns))
#define LDAP_X_EXTIO_FNS_SIZE_REV0 ((int)offsetof(struct ldap_x_ext_io_fns, lextiof_writev))

/* Classic I/O functions (option LDAP_OPT_IO_FN_PTRS), adapted to the extended form. */
typedef int (*LDAP_IOF_READ_CALLBACK)(int s, void* buf, int len);
typedef int (*LDAP_IOF_WRITE_CALLBACK)(int s, const void* buf, int len);
typedef int (*LDAP_IOF_SELECT_CALLBACK)(int nfds, fd_set* readfds, fd_set* writefds,
                                        fd_set* errorfds, struct timeval* timeout);
typedef int (*LDAP_IOF_SOCKET_CALLBACK)(int domain, int type, int protocol);
typedef int (*LDAP_IOF_IOCTL_CALLBACK)(int s, int request, ...);
typedef int (*LDAP_IOF_CONNECT_CALLBACK)(int s, struct sockaddr* name, int namelen);
typedef int (*LDAP_IOF_CLOSE_CALLBACK)(int s);
typedef int (*LDAP_IOF_SSL_ENABLE_CALLBACK)(int s);

struct ldap_io_fns {
    LDAP_IOF_READ_CALLBACK liof_read;
    LDAP_IOF_WRITE_CALLBACK liof_write;
    LDAP_IOF_SELECT_CALLBACK liof_select;
    LDAP_IOF_SOCKET_CALLBACK liof_socket;
    LDAP_IOF_IOCTL_CALLBACK liof_ioctl;
    LDAP_IOF_CONNECT_CALLBACK liof_connect;
    LDAP_IOF_CLOSE_CALLBACK liof_close;
    LDAP_IOF_SSL_ENABLE_CALLBACK liof_ssl_enable;
};

/* DNS functions (option LDAP_OPT_DNS_FN_PTRS). The host-by-name function fills the caller's
 * hostent from its buffer of lddns_bufsize bytes and returns it, or null when the name does not
 * resolve. */
struct hostent;
typedef struct hostent* (*LDAP_DNSFN_GETHOSTBYNAME)(const char* name, struct hostent* result,
                                                    char* buffer, int buflen, int* statusp,
                                                    void* extradata);
typedef struct hostent* (*LDAP_DNSFN_GETHOSTBYADDR)(const char* addr, int length, int type,
                                                    struct hostent* result, char* buffer,
                                                    int buflen, int* statusp, void* extradata);
struct ldap_dns_fns {
    void* lddnsfn_extradata;
    int lddnsfn_bufsize;
    LDAP_DNSFN_GETHOSTBYNAME lddnsfn_gethostbyname;
    LDAP_DNSFN_GETHOSTBYADDR lddnsfn_gethostbyaddr;
};

/* Cache hooks (option LDAP_OPT_CACHE_FN_PTRS), each called under the handle's cache lock. */
typedef int (*LDAP_CF_BIND_CALLBACK)(LDAP* ld, int msgid, unsigned long tag, const char* dn,
                                     const struct berval* creds, int method);
typedef int (*LDAP_CF_UNBIND_CALLBACK)(LDAP* ld, int msgid, unsigned long tag);
typedef int (*LDAP_CF_SEARCH_CALLBACK)(LDAP* ld, int msgid, unsigned long tag, const char* base,
                                       int scope, const char* filter, char** attrs, int attrsonly);
typedef int (*LDAP_CF_COMPARE_CALLBACK)(LDAP* ld, int msgid, unsigned long tag, const char* dn,
                                        const char* attr, const struct berval* value);
typedef int (*LDAP_CF_ADD_CALLBACK)(LDAP* ld, int msgid, unsigned long tag, const char* dn,
                                    LDAPMod** attrs);
typedef int (*LDAP_CF_DELETE_CALLBACK)(LDAP* ld, int msgid, unsigned long tag, const char* dn);
typedef int (*LDAP_CF_MODIFY_CALLBACK)(LDAP* ld, int msgid, unsigned long tag, const char* dn,
                                       LDAPMod** mods);
typedef int (*LDAP_CF_MODRDN_CALLBACK)(LDAP* ld, int msgid, unsigned long tag, const char* dn,
                                       const char* newrdn, int deleteoldrdn);
typedef int (*LDAP_CF_RESULT_CALLBACK)(LDAP* ld, int msgid, int all, struct timeval* timeout,
                                       LDAPMessage** result);
typedef int (*LDAP_CF_FLUSH_CALLBACK)(LDAP* ld, const char* dn, const char* filter);

struct ldap_cache_fns {
    void* lcf_private;
    LDAP_CF_BIND_CALLBACK lcf_bind;
    LDAP_CF_UNBIND_CALLBACK lcf_unbind;
    LDAP_CF_SEARCH_CALLBACK lcf_search;
    LDAP_CF_COMPARE_CALLBACK lcf_compare;
    LDAP_CF_ADD_CALLBACK lcf_add;
    LDAP_CF_DELETE_CALLBACK lcf_delete;
    LDAP_CF_MODIFY_CALLBACK lcf_modify;
    LDAP_CF_MODRDN_CALLBACK lcf_modrdn;
    LDAP_CF_RESULT_CALLBACK lcf_result;
    LDAP_CF_FLUSH_CALLBACK lcf_flush;
};

/* Memory functions (option LDAP_OPT_MEMALLOC_FN_PTRS); all null means the C library's. */
typedef void* (*LDAP_MALLOC_CALLBACK)(size_t size);
typedef void* (*LDAP_CALLOC_CALLBACK)(size_t nelem, size_t elsize);
typedef void* (*LDAP_REALLOC_CALLBACK)(void* ptr, size_t size);
typedef void (*LDAP_FREE_CALLBACK)(void* ptr);
struct ldap_memalloc_fns {
    LDAP_MALLOC_CALLBACK ldapmem_malloc;
    LDAP_CALLOC_CALLBACK ldapmem_calloc;
    LDAP_REALLOC_CALLBACK ldapmem_realloc;
    LDAP_FREE_CALLBACK ldapmem_free;
};

/* Filled by ldap_version. */
typedef struct _LDAPVersion {
    int sdk_version;      /* library version x 100 */
    int protocol_version; /* highest protocol version x 100 */
    int SSL_version;      /* secure-layer version x 100 */
    int security_level;   /* 0: no secure layer */
    int reserved[4];
} LDAPVersion;

/* Supplies credentials for connections the library opens itself. Called with freeit 0 to obtain
 * DN, password and method (0 or an LDAP result code), then with freeit 1 and the same values so
 * that it can release them. */
typedef int(LDAP_REBINDPROC_CALLBACK)(LDAP* ld, char** dnp, char** passwdp, int* authmethodp,
                                      int freeit, void* arg);

/* ---- Handles, options and memory --------------------------------------------------------- */

/* New unconnected handle for a blank-separated host list ("a b:1000 [::1]:636"; null means the
 * local host) and a default port (0 means 389). Null with errno EINVAL for a port outside
 * 0..65535, or on no memory. End it with ldap_unbind. */
LDAP* ldap_init(const char* defhost, int defport);
/* ldap_init plus the default connection; null when it cannot be opened. */
LDAP* ldap_open(const char* host, int port);
/* Sets an option (LDAP_OPT_*); a null handle sets the process defaults for later handles.
 * 0, or -1 with the error number set (89 for an unknown option). */
int ldap_set_option(LDAP* ld, int option, const void* optdata);
/* Reads an option into *optdata (the type set_option takes: int for numbers and flags, a new
 * copy for texts and control arrays, which the caller frees with ldap_memfree /
 * ldap_controls_free, a copy of the record for function records). 0, or -1. */
int ldap_get_option(LDAP* ld, int option, void* optdata);
/* End the handle: an unbind request on every open connection, then everything is freed.
 * 0, or 89 for a null handle. */
int ldap_unbind(LDAP* ld);
int ldap_unbind_s(LDAP* ld);
int ldap_unbind_ext(LDAP* ld, LDAPControl** serverctrls, LDAPControl** clientctrls);
int ldap_ld_free(LDAP* ld, LDAPControl** serverctrls, LDAPControl** clientctrls, int close);
/* Fills a non-null record and returns the library version x 100 (300). */
int ldap_version(LDAPVersion* ver);

/* The library's memory functions (the installed ones, else the C library's). */
void* ldap_x_malloc(size_t size);
void* ldap_x_calloc(size_t nelem, size_t elsize);
void* ldap_x_realloc(void* ptr, size_t size);
void ldap_x_free(void* ptr);
/* Frees memory handed out by the library (texts, DNs); null is ignored. */
void ldap_memfree(void* p);

/* Walks a host list: each call gives a new host text (free with ldap_memfree) and its port; at
 * the end *hostp is null. 0, 89 for a null out pointer, 90 on no memory. */
struct ldap_x_hostlist_status;
int ldap_x_hostlist_first(const char* hostlist, int defport, char** hostp, int* portp,
                          struct ldap_x_hostlist_status** statusp);
int ldap_x_hostlist_next(char** hostp, int* portp, struct ldap_x_hostlist_status* status);
void ldap_x_hostlist_statusfree(struct ldap_x_hostlist_status* status);

/* ---- Result codes and errors ------------------------------------------------------------- */

/* Text of a result code ("Unknown error" for codes not in the table); never null, not freed. */
char* ldap_err2string(int err);
/* The error number of the calling thread's last call (or of the handle, see the thread
 * functions); the texts stay owned by the error state. 89 for a null handle. */
int ldap_get_lderrno(LDAP* ld, char** m, char** s);
/* Sets the error state, taking ownership of the two texts (from ldap_x_malloc). 0, or 89. */
int ldap_set_lderrno(LDAP* ld, int e, char* m, char* s);
/* Result code of a result message, or the code of the failure to read it. */
int ldap_result2error(LDAP* ld, LDAPMessage* r, int freeit);
/* Reads the result of a chain: code, matched DN and error text (free with ldap_memfree),
 * referrals (free with ldap_value_free), server controls (ldap_controls_free). 0, 94 when the
 * chain has no result, 95 when it has more than one, or the failure code. */
int ldap_parse_result(LDAP* ld, LDAPMessage* res, int* errcodep, char** matcheddnp, char** errmsgp,
                      char*** referralsp, LDAPControl*** serverctrlsp, int freeit);
/* Prints the error state to stderr, each line prefixed "s: " (nothing for a null prefix). */
void ldap_perror(LDAP* ld, const char* s);

/* ---- Results ----------------------------------------------------------------------------- */

/* Waits for a response to msgid (LDAP_RES_ANY for any) for at most the time-out (null: no
 * limit). all 0 hands out search entries, references and intermediate responses one by one;
 * non-zero the whole chain of an operation once its result is in. Returns the message type, 0 on
 * time-out (error 85), -1 on failure. The message is freed with ldap_msgfree. */
int ldap_result(LDAP* ld, int msgid, int all, struct timeval* timeout, LDAPMessage** result);
/* Frees a chain; returns the type of the last message freed (0 for none). */
int ldap_msgfree(LDAPMessage* lm);
/* Drops a queued response; 0, or -1 when none is queued for msgid. */
int ldap_msgdelete(LDAP* ld, int msgid);

/* ---- Bind -------------------------------------------------------------------------------- */

/* Asynchronous bind: message id or -1. Only LDAP_AUTH_SIMPLE is accepted (else error 86). */
int ldap_bind(LDAP* ld, const char* who, const char* passwd, int authmethod);
/* Synchronous bind: the result code. */
int ldap_bind_s(LDAP* ld, const char* who, const char* cred, int method);
int ldap_simple_bind(LDAP* ld, const char* who, const char* passwd);
int ldap_simple_bind_s(LDAP* ld, const char* who, const char* passwd);
/* Installs the rebind function and its argument; a null handle sets the process defaults. */
void ldap_set_rebind_proc(LDAP* ld, LDAP_REBINDPROC_CALLBACK* rebindproc, void* arg);

/* ---- Controls ---------------------------------------------------------------------------- */

void ldap_control_free(LDAPControl* ctrl);
void ldap_controls_free(LDAPControl** ctrls);
/* New copy of a control (free with ldap_control_free), or null on no memory. */
LDAPControl* ldap_control_dup(LDAPControl* ctrl);
/* Copies src into ctrl_dst: 0, 89 for a null argument, 90 on no memory. */
int ldap_control_copy_contents(LDAPControl* ctrl_dst, LDAPControl* ctrl_src);

/* ---- Search ------------------------------------------------------------------------------ */

/* Starts a search; the message id, or -1 (the code is on the handle). A null base means "", a
 * null filter "(objectclass=*)"; attrs is null-terminated (null asks for all). */
int ldap_search(LDAP* ld, const char* base, int scope, const char* filter, char** attrs,
                int attrsonly);
/* 0 once sent, with the id in *msgidp. A timeout of {0,0} is refused (89); otherwise it gives
 * the server time limit (null: the handle's). sizelimit -1 means the handle's. */
int ldap_search_ext(LDAP* ld, const char* base, int scope, const char* filter, char** attrs,
                    int attrsonly, LDAPControl** serverctrls, LDAPControl** clientctrls,
                    struct timeval* timeoutp, int sizelimit, int* msgidp);
/* Synchronous forms: the code of the search's result; *res receives the chain (free with
 * ldap_msgfree), null on failure. ldap_search_st bounds the local wait only; ldap_search_ext_s
 * bounds the wait and gives the server time limit. A local time-out abandons the search (85). */
int ldap_search_s(LDAP* ld, const char* base, int scope, const char* filter, char** attrs,
                  int attrsonly, LDAPMessage** res);
int ldap_search_st(LDAP* ld, const char* base, int scope, const char* filter, char** attrs,
                   int attrsonly, struct timeval* timeout, LDAPMessage** res);
int ldap_search_ext_s(LDAP* ld, const char* base, int scope, const char* filter, char** attrs,
                      int attrsonly, LDAPControl** serverctrls, LDAPControl** clientctrls,
                      struct timeval* timeoutp, int sizelimit, LDAPMessage** res);

/* ---- Add, modify, delete, rename --------------------------------------------------------- */

/* The plain forms return the message id or -1; the _ext forms a code and the id in *msgidp;
 * the _s forms the code of the result. Client controls are accepted and not used. */
int ldap_add(LDAP* ld, const char* dn, LDAPMod** attrs);
int ldap_add_ext(LDAP* ld, const char* dn, LDAPMod** attrs, LDAPControl** serverctrls,
                 LDAPControl** clientctrls, int* msgidp);
int ldap_add_s(LDAP* ld, const char* dn, LDAPMod** attrs);
int ldap_add_ext_s(LDAP* ld, const char* dn, LDAPMod** attrs, LDAPControl** serverctrls,
                   LDAPControl** clientctrls);
int ldap_modify(LDAP* ld, const char* dn, LDAPMod** mods);
int ldap_modify_ext(LDAP* ld, const char* dn, LDAPMod** mods, LDAPControl** serverctrls,
                    LDAPControl** clientctrls, int* msgidp);
int ldap_modify_s(LDAP* ld, const char* dn, LDAPMod** mods);
int ldap_modify_ext_s(LDAP* ld, const char* dn, LDAPMod** mods, LDAPControl** serverctrls,
                      LDAPControl** clientctrls);
int ldap_delete(LDAP* ld, const char* dn);
int ldap_delete_ext(LDAP* ld, const char* dn, LDAPControl** serverctrls, LDAPControl** clientctrls,
                    int* msgidp);
int ldap_delete_s(LDAP* ld, const char* dn);
int ldap_delete_ext_s(LDAP* ld, const char* dn, LDAPControl** serverctrls,
                      LDAPControl** clientctrls);
/* Rename; a new parent or controls need protocol version 3 (else 92). */
int ldap_modrdn(LDAP* ld, const char* dn, const char* newrdn);
int ldap_modrdn2(LDAP* ld, const char* dn, const char* newrdn, int deleteoldrdn);
int ldap_rename(LDAP* ld, const char* dn, const char* newrdn, const char* newparent,
                int deleteoldrdn, LDAPControl** serverctrls, LDAPControl** clientctrls,
                int* msgidp);
int ldap_modrdn_s(LDAP* ld, const char* dn, const char* newrdn);
int ldap_modrdn2_s(LDAP* ld, const char* dn, const char* newrdn, int deleteoldrdn);
int ldap_rename_s(LDAP* ld, const char* dn, const char* newrdn, const char* newparent,
                  int deleteoldrdn, LDAPControl** serverctrls, LDAPControl** clientctrls);

/* ---- Abandon, cache hooks, references ---------------------------------------------------- */

/* Abandons an outstanding request (an already received answer is dropped instead). */
int ldap_abandon(LDAP* ld, int msgid); /* 0 or -1 */
int ldap_abandon_ext(LDAP* ld, int msgid, LDAPControl** serverctrls, LDAPControl** clientctrls);
/* The flush hook's result; 89 for a null handle or when no flush hook is installed. */
int ldap_cache_flush(LDAP* ld, const char* dn, const char* filter);
/* Search references (type 0x73) of a chain. */
LDAPMessage* ldap_first_reference(LDAP* ld, LDAPMessage* res);
LDAPMessage* ldap_next_reference(LDAP* ld, LDAPMessage* ref);
int ldap_count_references(LDAP* ld, LDAPMessage* res);
/* The URLs (free with ldap_value_free) and controls of a reference; freeit frees the message. */
int ldap_parse_reference(LDAP* ld, LDAPMessage* ref, char*** referralsp,
                         LDAPControl*** serverctrlsp, int freeit);

/* ---- In-memory search-result cache ------------------------------------------------------ */

/* A cache of whole search results that handles share (ldap_memcache_set). Results expire after
 * ttl seconds (0: never); size is a byte budget (0: none) kept by dropping the least recently
 * used results; with baseDNs only searches within one of them are cached. thread_fns supplies
 * the cache's mutex (null: a lock of the library's own). 0, 89 (null out pointer), 90 (no
 * memory) or 4 (the budget cannot hold the cache itself); *cachep is null on failure. */
int ldap_memcache_init(unsigned long ttl, unsigned long size, char** baseDNs,
                       struct ldap_thread_fns* thread_fns, LDAPMemCache** cachep);
/* Attaches the handle to the cache (null only detaches it from the one it has). 0, 89, 4, 90. */
int ldap_memcache_set(LDAP* ld, LDAPMemCache* cache);
/* The cache attached to the handle, or null. 0, or 89 for a null argument. */
int ldap_memcache_get(LDAP* ld, LDAPMemCache** cachep);
/* Drops the expired results. */
void ldap_memcache_update(LDAPMemCache* cache);
/* A null dn drops every completed result; else the results (and searches under way) holding an
 * entry within scope of dn. */
void ldap_memcache_flush(LDAPMemCache* cache, char* dn, int scope);
/* Detaches every handle and frees the cache; no other thread may be using it. */
void ldap_memcache_destroy(LDAPMemCache* cache);
/* The key of a search on this handle: 0; 89, 82 (no cache attached), 1 (base outside the cache's
 * base DNs) or 90. The caller's attribute array is left as it is. */
int ldap_memcache_createkey(LDAP* ld, const char* base, int scope, const char* filter, char** attrs,
                            int attrsonly, LDAPControl** serverctrls, LDAPControl** clientctrls,
                            unsigned int* keyp);
/* Queues copies of the cached result for key under msgid: 0; 89, 82, 32 (not cached or expired). */
int ldap_memcache_result(LDAP* ld, int msgid, unsigned int key);
/* The search msgid is under way: 0; 89, 82, 68 (already registered), 90, 4. */
int ldap_memcache_new(LDAP* ld, int msgid, unsigned int key, const char* basedn);
/* Stores copies of received messages of search msgid; last completes the result. 0; 89, 82,
 * 32 (no such search under way), 90, 4. */
int ldap_memcache_append(LDAP* ld, int msgid, int last, LDAPMessage* result);
/* Forgets the search msgid under way: 0; 89, 82, 32. */
int ldap_memcache_abandon(LDAP* ld, int msgid);

/* ---- Entries, attributes, values --------------------------------------------------------- */

LDAPMessage* ldap_first_entry(LDAP* ld, LDAPMessage* chain);
LDAPMessage* ldap_next_entry(LDAP* ld, LDAPMessage* entry);
int ldap_count_entries(LDAP* ld, LDAPMessage* chain);
/* Attribute types one by one (free each with ldap_memfree); the cursor is freed with
 * ldap_ber_free(cursor, 0). */
char* ldap_first_attribute(LDAP* ld, LDAPMessage* entry, BerElement** ber);
char* ldap_next_attribute(LDAP* ld, LDAPMessage* entry, BerElement* ber);
/* Values of the attribute whose whole type matches without regard to case (free with
 * ldap_value_free / ldap_value_free_len). */
char** ldap_get_values(LDAP* ld, LDAPMessage* entry, const char* target);
struct berval** ldap_get_values_len(LDAP* ld, LDAPMessage* entry, const char* target);
/* Values of the best match of a language subtype; *type receives the attribute chosen. */
char** ldap_get_lang_values(LDAP* ld, LDAPMessage* entry, const char* target, char** type);
struct berval** ldap_get_lang_values_len(LDAP* ld, LDAPMessage* entry, const char* target,
                                         char** type);
int ldap_count_values(char** vals);
int ldap_count_values_len(struct berval** vals);
void ldap_value_free(char** vals);
void ldap_value_free_len(struct berval** vals);
char* ldap_get_dn(LDAP* ld, LDAPMessage* entry); /* free with ldap_memfree */
int ldap_get_entry_controls(LDAP* ld, LDAPMessage* entry, LDAPControl*** serverctrlsp);
void ldap_ber_free(BerElement* ber, int freebuf);
void ldap_mods_free(LDAPMod** mods, int freemods);
/* Filter-description record; the library frees one a handle holds. */
typedef struct ldap_filt_desc LDAPFiltDesc;
void ldap_getfilter_free(LDAPFiltDesc* lfdp);

/* ---- DNs and string arrays --------------------------------------------------------------- */

char* ldap_dn2ufn(const char* dn); /* free with ldap_memfree */
/* Arrays freed with ldap_value_free; null when the text breaks the separator rules. */
char** ldap_explode_dn(const char* dn, int notypes);
char** ldap_explode_rdn(const char* rdn, int notypes);
char** ldap_explode_dns(const char* dn);
int ldap_is_dns_dn(const char* dn);
int ldap_charray_add(char*** a, char* s);
int ldap_charray_merge(char*** a, char** s);
void ldap_charray_free(char** array);
int ldap_charray_inlist(char** a, const char* s);
char** ldap_charray_dup(char** a);
char** ldap_str2charray(char* str, const char* brkstr);
int ldap_charray_position(char** a, const char* s);

/* ---- LDAP URLs --------------------------------------------------------------------------- */

int ldap_is_ldap_url(const char* url);
/* 0 or an LDAP_URL_ERR_* code; free the record with ldap_free_urldesc. */
int ldap_url_parse(const char* url, LDAPURLDesc** ludpp);
void ldap_free_urldesc(LDAPURLDesc* ludp);
int ldap_url_search(LDAP* ld, const char* url, int attrsonly);
int ldap_url_search_s(LDAP* ld, const char* url, int attrsonly, LDAPMessage** res);
int ldap_url_search_st(LDAP* ld, const char* url, int attrsonly, struct timeval* timeout,
                       LDAPMessage** res);

/* ---- UTF-8 characters -------------------------------------------------------------------- */

char* ldap_utf8next(char* s);
char* ldap_utf8prev(char* s); /* the caller keeps it inside the string */
int ldap_utf8len(const char* s);
int ldap_utf8copy(char* dst, const char* src);
size_t ldap_utf8characters(const char* s);
unsigned long ldap_utf8getcc(const char** src);
char* ldap_utf8strtok_r(char* sp, const char* brk, char** next);
int ldap_utf8isalnum(char* s);
int ldap_utf8isalpha(char* s);
int ldap_utf8isdigit(char* s);
int ldap_utf8isxdigit(char* s);
int ldap_utf8isspace(char* s);

#ifdef __cplusplus
}
#endif

#endif /* VQ_LDAP_H */
