/* The web server's plug-in interface (libvq-httpd40): what a plug-in loaded by vq-httpd calls and
 * what the server hands to it. Parameter blocks, sessions and requests, input and output, virtual
 * servers with their objects and directives, configuration, logging and the message catalogue.
 * Server functions answer VQ_REQ_PROCEED (0), VQ_REQ_ABORTED (-1) or VQ_REQ_NOACTION (-2). */
#ifndef VQAPI_H
#define VQAPI_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- results of server functions and of input/output ---- */
#define VQ_REQ_PROCEED 0
#define VQ_REQ_ABORTED (-1)
#define VQ_REQ_NOACTION (-2)
#define VQ_IO_ERROR (-1)
#define VQ_IO_EOF (-2)

/* ---- parameter blocks ----
 * A block is a small hash table of name/value pairs, readable bucket by bucket:
 *   for (int i = 0; i < pb->hsize; ++i)
 *       for (VqPbEntry* e = pb->ht[i]; e; e = e->next) use(e->param->name, e->param->value);
 * Names compare exactly (request header names are stored in lower case). Values are copies owned
 * by the block. */
typedef struct VqParam {
    char* name;
    char* value;
} VqParam;

typedef struct VqPbEntry {
    VqParam* param;
    struct VqPbEntry* next;
} VqPbEntry;

typedef struct VqPblock {
    int hsize;      /* bucket count */
    VqPbEntry** ht; /* buckets */
} VqPblock;

/* An empty block of the given number of buckets (at least 1); freed by INTpblock_free. */
VqPblock* INTpblock_create(int buckets);
void INTpblock_free(VqPblock* pb);
/* The value of the first pair of that name, or null. */
char* INTpblock_findval(const char* name, const VqPblock* pb);
/* Adds a pair holding copies of name and value (a second pair of the same name is allowed). */
VqParam* INTpblock_nvinsert(const char* name, const char* value, VqPblock* pb);
/* Replaces the value of the first pair of that name, or adds the pair. */
VqParam* pblock_nvreplace(const char* name, const char* value, VqPblock* pb);
/* Finds the first pair of that name; with remove non-zero it is taken out of the block and the
 * caller frees it with INTparam_free. Null when absent. */
VqParam* INTpblock_fr(const char* name, VqPblock* pb, int remove);
/* A pair outside any block, with copies of name and value; freed by INTparam_free. */
VqParam* INTparam_create(const char* name, const char* value);
void INTparam_free(VqParam* param);
/* Puts a pair made by INTparam_create into the block, which takes it over. */
void INTpblock_pinsert(VqParam* param, VqPblock* pb);
/* A copy of every pair of src added to dst. */
void INTpblock_copy(const VqPblock* src, VqPblock* dst);

/* ---- memory ----
 * The permanent heap lives until freed; a request's pool is released when the request ends. */
typedef struct VqPool VqPool;
void* INTsystem_malloc(size_t size);
void* INTsystem_calloc(size_t size);
char* INTsystem_strdup(const char* text);
void INTsystem_free(void* ptr);
void* INTpool_malloc(VqPool* pool, size_t size);
char* INTpool_strdup(VqPool* pool, const char* text);
/* Releases a block of the pool early; every block still held goes when the request ends. */
void INTpool_free(VqPool* pool, void* ptr);

/* ---- sessions and requests ---- */
typedef struct VqSocket VqSocket;

/* The request body as the server read it. INTnetbuf_grab hands over the next bytes in inbuf;
 * INTnetbuf_getbytes copies bytes out. */
typedef struct VqNetbuf {
    unsigned char* inbuf;
    int pos;
    int cursize;
    int maxsize;
    int rdtimeout; /* read time-out in seconds; the body is already in memory here */
    void* source;  /* the server's */
} VqNetbuf;

typedef struct VqSession {
    VqPblock* client; /* "ip", "dns" when known; "keysize", "secret-keysize" on a secure listener */
    VqNetbuf* inbuf;
    VqSocket* csd;    /* the response connection, for INTnet_write */
    VqPool* pool;     /* per-request heap */
    void* clientCert; /* the peer's certificate (see ldapu_*); null without one */
    unsigned short localPort;
    uint32_t localAddr; /* IPv4 address the request came in on, network byte order */
    void* host;         /* the server's */
} VqSession;

/* Attribute bits of a request. */
#define VQ_RQ_ATTR_INTERNAL (1u << 4) /* made by internalRedirect or INTservact_translate_uri */
#define VQ_RQ_ATTR_ENGINE                                                                     \
    (1u << 8)                         /* the servlet engine's own mark; the server carries it \
                                         into child requests and otherwise ignores it */
#define VQ_RQ_ATTR_REQLOCK (1u << 10) /* the plug-in's request lock is held */
#define VQ_RQ_ATTR_WEBAPP (1u << 12)  /* served through a web application */

/* Translation marks: 0 at the start of every request; document-root sets VQ_MARK_DOCROOT.
 * Values from VQ_MARK_PLUGIN up belong to the plug-in that claimed the request. */
#define VQ_MARK_NONE 0
#define VQ_MARK_DOCROOT 1
#define VQ_MARK_PLUGIN 2

/* Method numbers. */
enum {
    VQ_METHOD_OTHER = 0,
    VQ_METHOD_GET = 1,
    VQ_METHOD_HEAD = 2,
    VQ_METHOD_POST = 3,
    VQ_METHOD_PUT = 4,
    VQ_METHOD_DELETE = 5,
    VQ_METHOD_OPTIONS = 6,
    VQ_METHOD_TRACE = 7
};

typedef struct VqRequest {
    VqPblock* vars;  /* "ppath", "name", ... */
    VqPblock* reqpb; /* "method", "uri" (decoded path), "protocol", "query" (raw), "clf-request" */
    VqPblock* headers;         /* request headers, names in lower case */
    VqPblock* srvhdrs;         /* response headers; "content-type", "content-length", ... */
    struct VqRequest* orig_rq; /* the outermost request; itself for a request off the wire */
    int16_t status;
    int method_num;
    unsigned int attributes; /* VQ_RQ_ATTR_* */
    int mark;                /* VQ_MARK_* */
    /* Words kept for the servlet engine; the server only clears them. */
    void* entity; /* a servlet's entity or a web application */
    void* patternEntity;
    void* javaSession;
    void* ssiBlock; /* server-side include block, and the block it was started with */
    void* ssiInitBlock;
    void* paramList; /* VqParamList of the request's parameters, once parsed */
    VqPblock* extraParams;
    int64_t generation;
    void* host; /* the server's */
} VqRequest;

typedef int (*VqFunc)(VqPblock* pb, VqSession* sn, VqRequest* rq);

/* Bytes of the request body: a count, VQ_IO_ERROR or VQ_IO_EOF. */
int INTnetbuf_getbytes(VqNetbuf* buf, char* buffer, int size);
/* Hands the caller up to size further bytes in buf->inbuf[0..count); they count as read
 * (pos = cursize = count). Same results. */
int INTnetbuf_grab(VqNetbuf* buf, int size);
/* Writes response body bytes; len, or VQ_IO_ERROR when the client is gone. A write before
 * INThttp_start_response starts the response with the request's current status. */
int INTnet_write(VqSocket* csd, const void* buf, int len);
/* Sets the status (and a reason text, or null for the usual one). */
void INThttp_status(VqSession* sn, VqRequest* rq, int status, const char* reason);
/* Starts the response with the status and srvhdrs; VQ_REQ_PROCEED, or VQ_REQ_ABORTED when the
 * client is gone. A request whose response was already started (by it or by the outer request)
 * gets VQ_REQ_PROCEED and changes nothing. For HEAD the server drops the body. */
int INThttp_start_response(VqSession* sn, VqRequest* rq);
/* 1 when the response of this session has been started. */
int INThttp_response_started(VqSession* sn);

/* Runs the whole request road for uri (a path with an optional "?query") as a child of rq: same
 * session and response, original request rq->orig_rq, attribute VQ_RQ_ATTR_INTERNAL, its own
 * variables. reserved must be 0. With VQ_REDIRECT_FORWARD the child's status becomes rq's.
 * Returns the child's result; VQ_REQ_ABORTED for an unusable uri or too deep a nesting. */
#define VQ_REDIRECT_INCLUDE 0
#define VQ_REDIRECT_FORWARD 1
int internalRedirect(VqSession* sn, VqRequest* rq, const char* uri, void* reserved, int flag);

/* Buffered output: while pushed, body bytes collect in a buffer; the response is started (its
 * status and headers fixed) only when the buffer is flushed or the request ends. */
int INTbuffered_stream_push(VqSession* sn, VqRequest* rq, int size);
/* Flushes and stops buffering; with nothing written the response is not started. */
int INTbuffered_stream_pop(VqSession* sn, VqRequest* rq);
enum {
    VQ_STREAM_FLUSH = 1,        /* sends what is buffered (starting the response) */
    VQ_STREAM_RESET = 2,        /* drops what is buffered; -1 once the response was started */
    VQ_STREAM_GET_SIZE = 3,     /* *(int*)arg = buffer size */
    VQ_STREAM_SET_SIZE = 4,     /* buffer size = *(int*)arg; -1 while bytes are buffered */
    VQ_STREAM_IS_COMMITTED = 5, /* returns 1 when the response was started, else 0 */
    VQ_STREAM_GET_PENDING = 6,  /* *(int*)arg = bytes buffered */
    VQ_STREAM_GET_WRITTEN = 7   /* *(int64_t*)arg = body bytes written so far */
};
/* 0 or the answer described above; -1 when not pushed or refused. */
int INTbuffered_stream_control(VqSession* sn, VqRequest* rq, int control, void* arg);

/* "http://" ("https://" on a secure listener), the request's Host header (else "<server
 * name>:<port>"), prefix and suffix (either may be null); on the permanent heap. */
char* INThttp_uri2url_dynamic(const char* prefix, const char* suffix, VqSession* sn, VqRequest* rq);
/* The path the virtual server's NameTrans directives give uri; permanent heap; null when the uri
 * is unusable or no path results. */
char* INTservact_translate_uri(const char* uri, VqSession* sn);
/* Prepares a thread the server did not make to call this interface; 0. */
int INTprepare_vqapi_thread(void);

typedef struct VqContentInfo {
    const char* type;
    const char* encoding; /* null */
    const char* language; /* null */
} VqContentInfo;
/* Content type by the file name's extension (case ignored); null when unknown. */
const VqContentInfo* INTcinfo_find(const char* uri);

/* ---- path and parameter texts ---- */
/* Percent-decodes in place ("%41" -> 'A'; a '%' not followed by two hex digits stays); returns
 * the new length. '+' stays as it is. The result may hold NUL bytes. */
size_t INTutil_uri_unescape(char* text, size_t len);
/* 1 when a decoded path is unsafe to join to a folder: not starting with '/', holding "//",
 * "/./", "/../" or a NUL byte, or ending in "/." or "/..". */
int INTutil_uri_is_evil(const char* path);

/* Parameters of an "application/x-www-form-urlencoded" text, in order. */
typedef struct VqParamItem {
    char*
        name; /* decoded and NUL-terminated; the length excludes the NUL (the text may hold NULs) */
    size_t nameLength;
    char* value;
    size_t valueLength;
} VqParamItem;

typedef struct VqParamList {
    int count;
    VqParamItem* items;
} VqParamList;
/* Splits at '&' (empty pieces skipped), name and value at the first '=' (no '=': empty value),
 * '+' becomes a space, then percent-decoding. Permanent heap; freed by INTutil_free_params. */
VqParamList* INTutil_parse_params(const char* text, size_t len);
void INTutil_free_params(VqParamList* list);

/* ---- configuration and start-up ---- */
/* Names a server function for directives and Init lines; replaces an earlier one of that name. */
int INTfunc_insert(const char* name, VqFunc fn);
/* Marks a named function as needing a thread that can run the JVM (recorded). -1 if unknown. */
int INTfunc_set_native_thread_flag(const char* name, int flag);
/* 1 during the late Init phase: Init functions that inserted "LateInit" = "yes" into their block
 * are called again then. */
int conf_is_late_init(VqPblock* pb);
/* A server-wide "Setting" of the configuration as a boolean ("yes", "on", "true", "1" and
 * "no", "off", "false", "0", case ignored); defaultValue when unset or not a boolean. */
int INTconf_getboolean(const char* name, int defaultValue);
/* A server-wide "Setting" as text, or null. */
const char* INTconf_getstring(const char* name);
/* fn(arg) runs when the server shuts down, in registration order. */
int INTdaemon_atrestart(void (*fn)(void* arg), void* arg);
void INTsysthread_sleep(int milliseconds);

/* ---- the server ---- */
const char* INTconf_server_name(void);
int INTconf_server_port(void);
int INTconf_security_active(void); /* 1 when the server listens with TLS */
const char* INTconf_server_version(void);
int INTconf_single_process(void); /* 1: this server is one process */
/* The largest request body the server accepts ("MaxRequestBody"); larger ones get 413. */
size_t INTconf_max_request_body(void);
/* The client's DNS name; null, since the server does not look names up. */
const char* INTsession_dns(VqSession* sn);
/* The text of the calling thread's last system error (errno). */
const char* INTsystem_errmsg(void);

/* Trace points: recorded per request, in order, as name and key. */
void INTrequest_trace_point(VqRequest* rq, const char* name, const char* key);

/* ---- logging and the message catalogue ---- */
enum {
    VQ_LOG_WARN = 0,
    VQ_LOG_MISCONFIG = 1,
    VQ_LOG_SECURITY = 2,
    VQ_LOG_FAILURE = 3,
    VQ_LOG_CATASTROPHE = 4, /* start-up failure */
    VQ_LOG_INFORM = 5,
    VQ_LOG_VERBOSE = 6
};
/* Writes one line to the error log: "[time] <degree> (<pid>): <text>". 0, or -1 for a bad degree.
 */
int INTereport_v(int degree, const char* format, va_list args);
int INTlog_ereport(int degree, const char* format, ...)
#ifdef __GNUC__
    __attribute__((format(printf, 2, 3)))
#endif
    ;
/* Loads a catalogue of "key=value" lines; the server does this for its "Catalogue" setting. 0,
 * or -1 when the file cannot be read. Later files override earlier keys. */
int rb_init(const char* path);
/* The catalogue's text for key, else a copy of defaultText (null stays null); the caller frees it
 * with INTsystem_free. */
char* rb_getProp(const char* key, const char* defaultText);

/* ---- virtual servers, objects and directives ---- */
typedef struct VqVirtualServer VqVirtualServer;
typedef struct VqObject VqObject;
typedef struct VqObjset VqObjset;

/* Called for each virtual server at start-up (current null) and on reconfiguration (the new one
 * and the one it replaces); VQ_REQ_ABORTED from an init callback at start-up stops the server. */
typedef int (*VqVsInitFn)(VqVirtualServer* incoming, const VqVirtualServer* current);
typedef int (*VqVsDestroyFn)(VqVirtualServer* outgoing);
/* Registers the pair; returns a non-negative handle, -1 on error. */
int INTvs_register_cb(VqVsInitFn init, VqVsDestroyFn destroy);
/* A slot for data in every virtual server; slots start null. */
int INTvs_alloc_slot(void);
void* INTvs_get_data(const VqVirtualServer* vs, int slot);
/* Stores data in the slot; returns it, or null for an unknown slot. */
void* INTvs_set_data(VqVirtualServer* vs, int slot, void* data);
const char* INTvs_get_id(const VqVirtualServer* vs);
/* A variable of the virtual server's configuration line, or null. */
const char* INTvs_lookup_config_var(const VqVirtualServer* vs, const char* name);
VqVirtualServer* INTrequest_get_vs(VqRequest* rq);
/* The index-th virtual server of the configuration in force (from 0); null past the last. */
VqVirtualServer* conf_get_vs(int index);
int INTvs_is_default_vs(const VqVirtualServer* vs);
/* The document root (an absolute folder without a trailing '/'), or null. */
const char* INTvs_get_doc_root(const VqVirtualServer* vs);
const char* GetDocroot(VqRequest* rq);
/* Document root joined with a checked path; permanent heap; null for an evil path or no root. */
char* INTvs_translate_uri(const VqVirtualServer* vs, const char* uri);
/* Content type by extension, or null. */
const char* INTvs_get_mime_type(const VqVirtualServer* vs, const char* uri);
/* Access-control list of the virtual server (see ACL_* below); the built-in PathCheck "check-acl"
 * enforces it. Setting a list takes a reference of it and drops the one of the list it replaces;
 * the virtual server drops its reference when it goes. */
void* INTvs_get_acllist(const VqVirtualServer* vs);
void INTvs_set_acllist(VqVirtualServer* vs, void* acllist);

VqObjset* INTvs_get_httpd_objset(VqVirtualServer* vs);
VqObject* INTvs_get_default_httpd_object(VqVirtualServer* vs);
/* A named object with no directives; add it to an object set to use it. */
VqObject* INTobject_create(const char* name);
/* The object of that name in the set, or null. */
VqObject* INTobjset_find_object(VqObjset* os, const char* name);
/* Adds obj (which the set then owns); -1 when the set already has an object of that name. */
int INTobjset_add_object(VqObjset* os, VqObject* obj);
/* Frees an object that no set took over. */
void INTobject_free(VqObject* obj);
/* Directive classes. */
enum {
    VQ_DIR_NAMETRANS = 1,
    VQ_DIR_PATHCHECK = 2,
    VQ_DIR_OBJECTTYPE = 3,
    VQ_DIR_SERVICE = 4,
    VQ_DIR_ERROR = 5
};
/* Appends a directive whose block (copied) holds "fn" and its parameters. -1 for an unknown
 * class or a function that cannot be resolved. */
int INTobject_add_directive(VqObject* obj, int directiveClass, VqPblock* params);

/* ---- access control ----
 * An access-control list is a reference-counted list of rules. A rule protects a URL pattern under
 * a web application's context path, for some HTTP methods, and admits the users of one user
 * database who hold one of its roles. A user database is named per virtual server: the virtual
 * server's configuration variable "userdb-<name>" names a text file of "name:hash:role,role"
 * lines, the hash a crypt(3) hash (for example from "openssl passwd -6"). errp arguments are
 * unused and may be null. */
typedef struct ACLListHandle ACLListHandle;

/* A list of one rule for a web application:
 *   contextPath  the web application's context path ("" for the default one);
 *   urlPattern   the protected URLs inside it: a path ending in a slash and a star (that folder
 *                and below), a star, a dot and an extension (files of that extension), "/" or a
 *                slash and a star (everything), else an exact path;
 *   method       the authentication method: "basic" asks for an HTTP Basic login, null or
 *                "none" means the rule needs no login (every request it covers is let through);
 *                any other method ("client-cert", "ssl", ...) cannot be checked by this server,
 *                so the rule refuses every request it covers (403), and the server logs that
 *                at its error level;
 *   realm        the realm shown in the login challenge (null: the context path);
 *   database     the user database's name;
 *   methods      comma-separated HTTP methods the rule covers; null or "" for all of them;
 *   roles        comma-separated roles, one of which the user must hold; null or "" admits any
 *                user of the database, "*" likewise;
 *   transport, reserved1, reserved2  accepted and not interpreted.
 * Null when the pattern is missing. */
ACLListHandle* ACL_GenerateWebAppACL(void* errp, const char* contextPath, const char* urlPattern,
                                     const char* method, const char* realm, const char* database,
                                     const char* methods, const char* roles, const char* transport,
                                     const char* reserved1, const char* reserved2);
/* Appends the rules of src to dst (src unchanged); the number of rules dst then holds, or -1 when
 * either list is missing. flags must be 0. */
int ACL_ListConcat(void* errp, ACLListHandle* dst, ACLListHandle* src, int flags);
/* Drops one reference; the list goes with the last. */
void ACL_ListDecrement(void* errp, ACLListHandle* list);
/* Takes one more reference (INTvs_set_acllist does so for the virtual server). */
void ACL_ListIncrement(ACLListHandle* list);
/* The answers of ACL_Authenticate. */
enum {
    VQ_ACL_PASSWORD_OK = 1,    /* the password is the user's */
    VQ_ACL_PASSWORD_WRONG = 0, /* it is not, or the user is not in the database */
    VQ_ACL_DB_UNREADABLE = -1  /* the database cannot be read */
};
/* VQ_ACL_PASSWORD_OK when password is the user's in the named database of the virtual server,
 * VQ_ACL_PASSWORD_WRONG when it is not, VQ_ACL_DB_UNREADABLE when the database cannot be read.
 * flags is unused. */
int ACL_Authenticate(const char* user, const char* password, const VqVirtualServer* vs,
                     const char* database, int flags);
/* The answers of ACL_UserDBLookup. */
enum {
    VQ_ACL_DB_FOUND = -1,  /* the virtual server has a user database of that name */
    VQ_ACL_DB_MISSING = -2 /* it has none */
};
/* VQ_ACL_DB_FOUND when the virtual server has a user database of that name, VQ_ACL_DB_MISSING
 * when it has none. *handle, when given, receives an opaque non-null value for a found database. */
int ACL_UserDBLookup(void* errp, const VqVirtualServer* vs, const char* database, void** handle);
/* 1 when the user of the named database holds the role, else 0. */
int ACL_IsUserInRole(const VqVirtualServer* vs, const char* database, const char* user,
                     const char* role);
/* 1 when a rule of the list that asks for a login, or refuses everyone, covers the URI and method,
 * else 0. */
int ACL_IsAuthRequired(ACLListHandle* list, const char* uri, const char* method);
/* The verdicts of ACL_Authorize. */
typedef enum VqAclVerdict {
    VQ_ACL_ALLOWED = 0,      /* the user (null for none) may make the request */
    VQ_ACL_REFUSED = 1,      /* a rule covering the request refuses the user */
    VQ_ACL_NOT_EVALUATED = 2 /* the list cannot be evaluated: a user database cannot be read */
} VqAclVerdict;
/* The verdict on the user (null for none) making the request: VQ_ACL_ALLOWED, VQ_ACL_REFUSED or
 * VQ_ACL_NOT_EVALUATED. */
int ACL_Authorize(ACLListHandle* list, const VqVirtualServer* vs, const char* uri,
                  const char* method, const char* user);

/* ---- certificates ----
 * A session's clientCert is the peer's X.509 certificate on a secure listener (checked against
 * the listener's client CA), or null. */
#define LDAPU_SUCCESS 0
#define LDAPU_FAILED (-1)
/* The subject's or the issuer's distinguished name in RFC 4514 form (last RDN first), as a heap
 * text the caller frees with INTsystem_free. LDAPU_SUCCESS, or LDAPU_FAILED with *dn null. */
int ldapu_get_cert_subject_dn(void* cert, char** dn);
int ldapu_get_cert_issuer_dn(void* cert, char** dn);
/* The values of one attribute of the subject (which 0) or the issuer (which 1), by short name:
 * "CN", "OU", "O", "C", "L", "ST", "E" (emailAddress) or "UID", case ignored. *values is a
 * null-ended array freed with ldapu_free_cert_ava_val. LDAPU_FAILED (and null) when the
 * certificate has none or the name is unknown. */
int ldapu_get_cert_ava_val(void* cert, int which, const char* attr, char*** values);
void ldapu_free_cert_ava_val(char** values);

#ifdef __cplusplus
}
#endif

#endif
