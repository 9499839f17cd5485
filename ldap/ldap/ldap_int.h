// Internal records and functions of the LDAP library, shared by its sources and reached by its
// tests. Not installed and not part of the C interface in ldap.h.
#ifndef VQ_LDAP_INT_H
#define VQ_LDAP_INT_H

#include <ldap.h>
#include <poll.h>
#include <stdint.h>
#include <time.h>

#include <atomic>
#include <string>

// ---- Locks -------------------------------------------------------------------------------

enum {
    LDAP_CACHE_LOCK = 0,
    LDAP_MEMCACHE_LOCK = 1,
    LDAP_MSGID_LOCK = 2,
    LDAP_REQ_LOCK = 3,
    LDAP_RESP_LOCK = 4,
    LDAP_ABANDON_LOCK = 5,
    LDAP_CTRL_LOCK = 6,
    LDAP_OPTION_LOCK = 7,
    LDAP_ERR_LOCK = 8,
    LDAP_CONN_LOCK = 9,
    LDAP_IOSTATUS_LOCK = 10,
    LDAP_RESULT_LOCK = 11,
    LDAP_PEND_LOCK = 12,
    LDAP_THREADID_LOCK = 13,
    LDAP_MAX_LOCK = 14
};

// Option bits of the handle.
#define LDAP_BITOPT_REFERRALS 0x80000000UL
#define LDAP_BITOPT_SSL 0x40000000UL
#define LDAP_BITOPT_RESTART 0x10000000UL
#define LDAP_BITOPT_RECONNECT 0x08000000UL
#define LDAP_BITOPT_ASYNC 0x04000000UL

#define LDAP_DEFAULT_REFHOPLIMIT 5
// The value of LDAP_OPT_CACHE_STRATEGY under which results come from the cache hooks alone: the
// wait for a result the hook did not give times out at once.
enum { VQLDAP_CACHE_LOCAL_ONLY = 2 };
#define LDAP_DEFAULT_BER_OPTIONS 4 /* minimal lengths */

// ---- Records ----------------------------------------------------------------------------

struct ldap_x_hostlist_status {
    char* lhs_hostlist;
    char* lhs_nexthost;
    int lhs_defport;
};

struct LDAPServer {
    char* lsrv_host; /* null: the default host */
    char* lsrv_dn;
    int lsrv_port;
    unsigned long lsrv_options;
#define LDAP_SRV_OPT_SECURE 0x01
    LDAPServer* lsrv_next;
};

struct LDAPConn {
    Sockbuf* lconn_sb;
    BerElement* lconn_ber; /* partly received response */
    int lconn_version;
    int lconn_refcnt;
    time_t lconn_lastused;
    int lconn_status;
#define LDAP_CONNST_CONNECTED 3
#define LDAP_CONNST_DEAD 4
    LDAPServer* lconn_server;
    char* lconn_binddn;
    int lconn_bound;
    char* lconn_krbinstance;
    LDAPConn* lconn_next;
};

struct LDAPRequest {
    int lr_msgid;
    int lr_status;
#define LDAP_REQST_INPROGRESS 1
#define LDAP_REQST_CHASINGREFS 2
#define LDAP_REQST_WRITING 4
#define LDAP_REQST_CONNDEAD 5
    int lr_outrefcnt;
    int lr_origid;
    int lr_parentcnt;
    int lr_res_msgtype;
    int lr_res_errno;
    char* lr_res_error;
    char* lr_res_matched;
    BerElement* lr_ber;
    LDAPConn* lr_conn;
    char* lr_binddn;
    LDAPRequest* lr_parent;
    LDAPRequest* lr_child;
    LDAPRequest* lr_sibling;
    LDAPRequest* lr_prev;
    LDAPRequest* lr_next;
};

struct ldapmsg {
    int lm_msgid;
    int lm_msgtype;
    BerElement* lm_ber;
    ldapmsg* lm_chain;
    ldapmsg* lm_next;
    int lm_fromcache;
    // On the head of a queued chain: its last message, so that filing a response and asking
    // whether the result is in do not walk the chain (a search may bring many entries).
    ldapmsg* lm_tail;
};

struct LDAPPend {
    void* lp_sema;
    int lp_msgid;
    LDAPMessage* lp_result;
    LDAPPend* lp_prev;
    LDAPPend* lp_next;
};

// I/O status: which sockets the result wait watches.
#define LDAP_X_IOSTATUS_KIND_OS 1
#define LDAP_X_IOSTATUS_KIND_CALLBACK 2
#define LDAP_IOSTATUS_GROWTH 5

struct LDAPIOStatus {
    int ios_type;
    int ios_read_count;
    int ios_write_count;
    int ios_table_size;
    struct pollfd* ios_osinfo; /* kind 1 */
    LDAP_X_PollFD* ios_cbinfo; /* kind 2 */
};

// Session and socket records of the classic I/O layer.
struct LDAPCompatSession {
    int lcs_fd;
    LDAP* lcs_ld;
};
struct LDAPCompatSocket {
    int lcs_fd;
    LDAP* lcs_ld;
};

struct ldap {
    Sockbuf* ld_sbp;
    char* ld_host;
    int ld_version;
    char ld_lberoptions;
    int ld_deref;
    int ld_timelimit;
    int ld_sizelimit;
    void* ld_filtd;
    char* ld_ufnprefix;
    int ld_errno;
    char* ld_error;
    char* ld_matched;
    int ld_msgid;
    LDAPRequest* ld_requests;
    LDAPMessage* ld_responses;
    int* ld_abandoned;
    char* ld_cldapdn;
    int ld_cldaptries;
    int ld_cldaptimeout;
    int ld_refhoplimit;
    unsigned long ld_options;
    char* ld_defhost;
    int ld_defport;
    void* ld_lber_encode_translate_proc;
    void* ld_lber_decode_translate_proc;
    LDAPConn* ld_defconn;
    LDAPConn* ld_conns;
    LDAPIOStatus* ld_iostatus;
    LDAP_REBINDPROC_CALLBACK* ld_rebind_fn;
    void* ld_rebind_arg;
    struct ldap_x_ext_io_fns ld_io;
    struct ldap_io_fns* ld_io_fns_ptr;
    struct ldap_dns_fns ld_dnsfn;
    struct ldap_thread_fns ld_thread;
    void** ld_mutex;
    int ld_cache_on;
    int ld_cache_strategy;
    struct ldap_cache_fns ld_cache;
    LDAPControl** ld_servercontrols;
    LDAPControl** ld_clientcontrols;
    char* ld_preferred_language;
    LDAPMemCache* ld_memcache;
    LDAPPend* ld_pend;
    struct ldap_extra_thread_fns ld_thread2;
    std::atomic<uintptr_t> ld_mutex_threadid[LDAP_MAX_LOCK];
    std::atomic<unsigned> ld_mutex_refcnt[LDAP_MAX_LOCK];
    int ld_connect_timeout;
};

// The filter-description record that ldap_getfilter_free releases: filter sets, each with its
// tag, pattern and delimiters and a list of filters with their descriptions.
struct LDAPFiltInfo {
    char* lfi_filter;
    char* lfi_desc;
    LDAPFiltInfo* lfi_next;
};
struct LDAPFiltList {
    char* lfl_tag;
    char* lfl_pattern;
    char* lfl_delims;
    LDAPFiltInfo* lfl_ilist;
    LDAPFiltList* lfl_next;
};
struct ldap_filt_desc {
    LDAPFiltList* lfd_filtlist;
    char* lfd_curval;
    char* lfd_curvalcopy;
    char* lfd_filtprefix;
    char* lfd_filtsuffix;
};

#define LDAP_NO_THREAD_OWNER ((uintptr_t)-1)
#define NULLMSG ((LDAPMessage*)0)

// ---- Process-wide state ------------------------------------------------------------------

extern struct ldap vqldapi_ld_defaults;
extern struct ldap_memalloc_fns vqldapi_memalloc_fns;
extern struct ldap_thread_fns vqldapi_default_thread_fns;
extern struct ldap_extra_thread_fns vqldapi_default_extra_thread_fns;

void vqldapi_initialize_defaults(void);

// ---- Locks, system error number and error state -----------------------------------------

void vqldapi_mutex_lock(LDAP* ld, int lock);
void vqldapi_mutex_unlock(LDAP* ld, int lock);

// Holds one of the handle's locks until the end of the scope, on every way out of it; unlock()
// gives it up earlier. A null handle takes no lock (the process defaults have none).
class VqldapLock {
  public:
    VqldapLock(LDAP* ld, int lock) : ld_(ld), lock_(lock) {
        if (ld_ != nullptr) vqldapi_mutex_lock(ld_, lock_);
    }
    ~VqldapLock() { unlock(); }
    VqldapLock(const VqldapLock&) = delete;
    VqldapLock& operator=(const VqldapLock&) = delete;
    void unlock() {
        if (ld_ == nullptr) return;
        vqldapi_mutex_unlock(ld_, lock_);
        ld_ = nullptr;
    }

  private:
    LDAP* ld_;
    int lock_;
};

// ---- Options as the operations read them ------------------------------------------------

// Another thread may set an option at any moment (ldap_set_option holds the options lock for
// the change), so every read of an option field outside ldap_get_option goes through these:
// each copies under the options lock, and the caller works on the copy, never calling an
// application function with the lock held.
template <typename T>
T vqldapi_option(LDAP* ld, const T& field) {
    VqldapLock options(ld, LDAP_OPTION_LOCK);
    return field;
}
inline bool vqldapi_option_on(LDAP* ld, unsigned long bit) {
    return (vqldapi_option(ld, ld->ld_options) & bit) != 0;
}
/* The cache hooks while the cache is enabled, all of them null while it is not. */
struct ldap_cache_fns vqldapi_cache_hooks(LDAP* ld);
/* A copy of the default host list in *host (null when there is none); false on no memory. */
bool vqldapi_default_host(LDAP* ld, char** host);

/* Allocates the 14 locks of a handle with its current lock functions (none without them). */
int vqldapi_mutex_alloc_all(LDAP* ld);
void vqldapi_mutex_free_all(LDAP* ld);
int vqldapi_get_errno(LDAP* ld);
void vqldapi_set_errno(LDAP* ld, int e);
/* Sets the error state with copies of the two texts (null clears them). */
void vqldapi_set_error(LDAP* ld, int e, const char* matched, const char* text);

// ---- Handles, memory, host lists --------------------------------------------------------

char* vqldapi_strdup(const char* s);
int vqldapi_send_unbind(LDAP* ld, Sockbuf* sb, LDAPControl** serverctrls);
int vqldapi_next_msgid(LDAP* ld);

// ---- Controls -----------------------------------------------------------------------------

int vqldapi_put_controls(LDAP* ld, LDAPControl** ctrls, int closeseq, BerElement* ber);
int vqldapi_get_controls(BerElement* ber, LDAPControl*** controlsp);
int vqldapi_dup_controls(LDAP* ld, LDAPControl*** ldctrls, LDAPControl** newctrls);
int vqldapi_build_control(const char* oid, BerElement* ber, int freeber, char iscritical,
                          LDAPControl** ctrlp);

// ---- Errors and results -------------------------------------------------------------------

/* Whether a response of this type leaves its request outstanding (a search entry or reference,
 * or an intermediate response); every other response completes its request. */
inline bool vqldapi_is_interim_response(int type) {
    return type == LDAP_RES_SEARCH_ENTRY || type == LDAP_RES_SEARCH_REFERENCE ||
           type == LDAP_RES_INTERMEDIATE;
}
int vqldapi_parse_result(LDAP* ld, int msgtype, BerElement* rber, int* errcodep, char** matchednp,
                         char** errmsgp, char*** referralsp, LDAPControl*** serverctrlsp);
const char* vqldapi_safe_strerror(int e);

// ---- Requests and connections ------------------------------------------------------------

// The arguments that say how a connection is opened and given up, and how requests go out.
enum VqldapSockbuf { VQLDAP_OWN_SOCKBUF = 0, VQLDAP_HANDLE_SOCKBUF = 1 }; /* whose socket buffer */
enum VqldapConnect { VQLDAP_NO_CONNECT = 0, VQLDAP_CONNECT = 1 };
enum VqldapBind { VQLDAP_NO_BIND = 0, VQLDAP_BIND = 1 }; /* bind a new referral connection */
enum VqldapClose { VQLDAP_DROP_USE = 0, VQLDAP_FORCE_CLOSE = 1 }; /* one use less, or close now */
enum VqldapUnbind { VQLDAP_NO_UNBIND = 0, VQLDAP_SEND_UNBIND = 1 };
enum VqldapRequestConn { VQLDAP_KEEP_CONN = 0, VQLDAP_RELEASE_CONN = 1 }; /* with the request */
enum VqldapFlushMode { VQLDAP_FLUSH_WAIT = 0, VQLDAP_FLUSH_ASYNC = 1 };
// Results of vqldapi_ber_flush.
enum { VQLDAP_FLUSHED = 0, VQLDAP_FLUSH_FAILED = -1, VQLDAP_FLUSH_PENDING = -2 };

// The protocol version of the default connection, else the handle's.
int vqldapi_connection_version(LDAP* ld);
int vqldapi_alloc_ber_with_options(LDAP* ld, BerElement** berp);
void vqldapi_set_ber_options(LDAP* ld, BerElement* ber);
int vqldapi_send_initial_request(LDAP* ld, int msgid, unsigned long msgtype, char* dn,
                                 BerElement* ber);
int vqldapi_send_server_request(LDAP* ld, BerElement* ber, int msgid, LDAPRequest* parentreq,
                                LDAPServer* srvlist, LDAPConn* lc, char* bindreqdn,
                                VqldapBind bind);
/* VQLDAP_FLUSHED, VQLDAP_FLUSH_PENDING (asynchronous, not all written yet) or
 * VQLDAP_FLUSH_FAILED (the connection is marked lost). */
int vqldapi_ber_flush(LDAP* ld, Sockbuf* sb, BerElement* ber, int freeit, VqldapFlushMode mode);
LDAPConn* vqldapi_new_connection(LDAP* ld, LDAPServer** srvlistp, VqldapSockbuf sockbuf,
                                 VqldapConnect connect, VqldapBind bind);
int vqldapi_open_ldap_defconn(LDAP* ld);
void vqldapi_free_connection(LDAP* ld, LDAPConn* lc, LDAPControl** serverctrls,
                             LDAPControl** clientctrls, VqldapClose close, VqldapUnbind unbind);
void vqldapi_free_request(LDAP* ld, LDAPRequest* lr, VqldapRequestConn conn);
LDAPRequest* vqldapi_find_request_by_msgid(LDAP* ld, int msgid);
void vqldapi_connection_lost_nolock(LDAP* ld, Sockbuf* sb);
void vqldapi_free_servers(LDAPServer* srvlist);

// ---- Results --------------------------------------------------------------------------------

int vqldapi_result_nolock(LDAP* ld, int msgid, int all, int unlock_permitted,
                          struct timeval* timeout, LDAPMessage** result);
int vqldapi_post_result(LDAP* ld, int msgid, LDAPMessage* result);
int ldap_abandoned(LDAP* ld, int msgid);
int ldap_mark_abandoned(LDAP* ld, int msgid);
/* Looks at a received result or reference for referrals and follows them. */
int vqldapi_check_for_refs(LDAP* ld, LDAPRequest* lr, BerElement* ber, int ldapversion,
                           int* totalcountp, int* chasingcountp);

// ---- Search, URLs, referrals, abandon ---------------------------------------------------

/* Writes the filter text as a Filter: 0, LDAP_FILTER_ERROR or LDAP_NO_MEMORY. */
int vqldapi_put_filter(BerElement* ber, const char* filter);
/* The server time limit a time-out gives: defaultlimit for none, else whole seconds (at least 1
 * for a fraction, 0 for none at all), at most INT_MAX. */
int vqldapi_timeval2ldaplimit(struct timeval* timeoutp, int defaultlimit);
/* Encodes a whole SearchRequest message into *berp; 0 or the code (set on the handle). A size or
 * time limit of -1 means the handle's. */
int vqldapi_build_search_req(LDAP* ld, const char* base, int scope, const char* filter,
                             char** attrs, int attrsonly, LDAPControl** serverctrls,
                             LDAPControl** clientctrls, int timelimit, int sizelimit, int msgid,
                             BerElement** berp);
/* The URL parser: dn_required refuses a URL without a DN; the LDAP_URL_ERR_* codes. */
int vqldapi_url_parse(const char* url, LDAPURLDesc** ludpp, int dn_required);
void vqldapi_hex_unescape(char* s);
/* Reads "{v" and, when asked, the controls of a search reference. */
int vqldapi_parse_reference(LDAP* ld, BerElement* rber, char*** referralsp,
                            LDAPControl*** serverctrlsp);
/* Folds a finished referred request's outcome into its parent. */
void vqldapi_merge_error_info(LDAP* ld, LDAPRequest* parent, LDAPRequest* child);
/* Stores a received entry through the add hook when hook caching is on. */
void vqldapi_add_result_to_cache(LDAP* ld, LDAPMessage* m);

// ---- In-memory search-result cache ------------------------------------------------------

// What the cache charges against its byte budget for each thing it holds: the record sizes of
// the original 32-bit platform, kept so that a given budget holds as much as it always has.
enum : unsigned long {
    VQLDAP_MC_CHARGE_CACHE = 104,       // the cache record
    VQLDAP_MC_CHARGE_HANDLE = 8,        // one attached handle
    VQLDAP_MC_CHARGE_POINTER = 4,       // one slot of the base-DN array or of a hash table
    VQLDAP_MC_CHARGE_ENTRY = 60,        // one cached result, besides its base DN
    VQLDAP_MC_CHARGE_MESSAGE = 24,      // one stored message
    VQLDAP_MC_CHARGE_BER = 1292,        // its BER element
    VQLDAP_MC_INLINE_BUFFER = 1024,     // messages longer than this are charged their length too
    VQLDAP_MC_DEFAULT_SIZING = 0x20000  // the budget the tables are sized for when it is 0
};

/* CRC-32 with polynomial 0x04C11DB7, most significant bit first, initial value all ones and the
 * final complement, without reflection (the check value of "123456789" is 0xFC891918). */
unsigned int vqldapi_memcache_crc32(const unsigned char* p, size_t n);
/* The number of hash buckets for a byte budget (never 0). */
unsigned int vqldapi_memcache_buckets(unsigned long size);
/* Whether dn lies within scope of base (LDAP_COMPARE_TRUE) or not (LDAP_COMPARE_FALSE); DNs that
 * cannot be split count as true. */
int vqldapi_memcache_compare_dn(const char* dn, const char* base, int scope);
/* The text the key of a search is the CRC of (without its terminating NUL); false on no memory. */
bool vqldapi_memcache_key_text(const char* binddn, const char* base, const char* hosts, int port,
                               int scope, const char* filter, char** attrs, int attrsonly,
                               LDAPControl** serverctrls, LDAPControl** clientctrls,
                               std::string* text);
/* The cache's fixed and entry charges and its bucket count, for the tests. */
void vqldapi_memcache_sizes(LDAPMemCache* cache, unsigned long* current, unsigned long* entries,
                            unsigned int* buckets);

// ---- Bind ---------------------------------------------------------------------------------

char* vqldapi_get_binddn(LDAP* ld);

// ---- Sockets and I/O status --------------------------------------------------------------

typedef int (*VQLDAP_SOCKET_FN)(LDAP* ld, int secure, int domain, int type, int protocol);
typedef int (*VQLDAP_IOCTL_FN)(int s, int request, void* arg);
typedef int (*VQLDAP_CONNECT_TO_FN)(int s, struct sockaddr* name, int namelen, int msec_timeout);
typedef int (*VQLDAP_CONNECT_FN)(int s, struct sockaddr* name, int namelen);
typedef int (*VQLDAP_CLOSE_FN)(int s);

int vqldapi_connect_to_host(LDAP* ld, Sockbuf* sb, const char* hostlist, int defport, int secure,
                            char** krbinstancep);
int vqldapi_try_each_host(LDAP* ld, const char* hostlist, int defport, int secure,
                          VQLDAP_SOCKET_FN socketfn, VQLDAP_IOCTL_FN ioctlfn,
                          VQLDAP_CONNECT_TO_FN connectwithtofn, VQLDAP_CONNECT_FN connectfn,
                          VQLDAP_CLOSE_FN closefn);
void vqldapi_close_connection(LDAP* ld, Sockbuf* sb);
int vqldapi_os_socket(LDAP* ld, int secure, int domain, int type, int protocol);
int vqldapi_os_ioctl(int s, int request, void* arg);
int vqldapi_os_connect_with_to(int s, struct sockaddr* name, int namelen, int msec_timeout);
int vqldapi_os_closesocket(int s);

int vqldapi_iostatus_interest_write(LDAP* ld, Sockbuf* sb);
int vqldapi_iostatus_interest_read(LDAP* ld, Sockbuf* sb);
int vqldapi_iostatus_interest_clear(LDAP* ld, Sockbuf* sb);
int vqldapi_iostatus_is_write_ready(LDAP* ld, Sockbuf* sb);
int vqldapi_iostatus_is_read_ready(LDAP* ld, Sockbuf* sb);
int vqldapi_iostatus_poll(LDAP* ld, struct timeval* timeout);
void vqldapi_iostatus_free(LDAP* ld);
int vqldapi_install_lber_extiofns(LDAP* ld, Sockbuf* sb);
int vqldapi_install_compat_io_fns(LDAP* ld, struct ldap_io_fns* iofns);

// ---- Small helpers --------------------------------------------------------------------------

/* The descriptor and the socket argument of a socket buffer. */
int vqldapi_sb_fd(Sockbuf* sb);
void* vqldapi_sb_socketarg(Sockbuf* sb);

#endif
