// The connection handle: the process defaults it is copied from, creating one, ending one with
// its unbind requests, the library's memory functions and its version.
#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <mutex>
#include <new>

#include "lber_int.h"
#include "ldap_int.h"

// A handle starts as a copy of these process-wide defaults, which are filled once on first use,
// and then gains its own socket buffer, locks and optional I/O hooks. Later calls take locks from
// the handle for each list they touch. Ending a handle empties its requests, connections and
// responses under those locks, then calls the dispose hook, and frees settings, mutexes and the
// structure last. Memory passes through replaceable allocation functions, so blocks have to go
// back through the matching free function.
struct ldap vqldapi_ld_defaults;
struct ldap_memalloc_fns vqldapi_memalloc_fns;
pthread_key_t vqldapi_key;
// Turns true once pthread_key_create has succeeded; the key's value alone can't show whether it
// exists.
bool vqldapi_key_valid = false;

extern "C" void vqldapi_thread_error_free(void* p);
int vqldapi_set_option_inner(LDAP* ld, int option, const void* optdata);
int vqldapi_copy_defaults(LDAP* ld, const LDAP* defaults);
void vqldapi_free_settings(LDAP* ld);

namespace {
std::once_flag defaults_once;

// Runs inside call_once, so nothing called from here may call vqldapi_initialize_defaults: a
// second entry on the same flag from this thread would not return.
void vqldapi_initialize_once() {
    if (pthread_key_create(&vqldapi_key, vqldapi_thread_error_free) != 0) {
        // Without a key there is no per-thread state; the error state then stays unkept.
        perror("pthread_key_create");
    } else {
        vqldapi_key_valid = true;
    }
    // A null entry makes the matching ldap_x_ function use the C library.
    memset(&vqldapi_memalloc_fns, 0, sizeof(vqldapi_memalloc_fns));
    LDAP* d = &vqldapi_ld_defaults;
    d->ld_options = LDAP_BITOPT_REFERRALS;
    d->ld_version = LDAP_VERSION2;
    d->ld_lberoptions = LDAP_DEFAULT_BER_OPTIONS;
    d->ld_refhoplimit = LDAP_DEFAULT_REFHOPLIMIT;
    d->ld_connect_timeout = LDAP_X_IO_TIMEOUT_NO_TIMEOUT;
    // Relaxed stores are enough here because call_once orders them before the return of every
    // caller that passes through it.
    for (int i = 0; i < LDAP_MAX_LOCK; ++i) {
        d->ld_mutex_threadid[i].store(LDAP_NO_THREAD_OWNER, std::memory_order_relaxed);
    }
    // The extra thread functions are installed only if the basic set was accepted.
    if (vqldapi_set_option_inner(nullptr, LDAP_OPT_THREAD_FN_PTRS, &vqldapi_default_thread_fns) ==
        0) {
        vqldapi_set_option_inner(nullptr, LDAP_OPT_EXTRA_THREAD_FN_PTRS,
                                 &vqldapi_default_extra_thread_fns);
    }
}
}  // namespace

void vqldapi_initialize_defaults(void) {
    // Threads that arrive during the first run wait for it to finish, so they don't copy
    // half-filled defaults.
    std::call_once(defaults_once, vqldapi_initialize_once);
}

extern "C" {

// Memory from this family must be released with ldap_x_free, since an installed allocator need not
// match the C library's free.
void* ldap_x_malloc(size_t size) {
    if (vqldapi_memalloc_fns.ldapmem_malloc != nullptr)
        return vqldapi_memalloc_fns.ldapmem_malloc(size);
    return malloc(size);
}

void* ldap_x_calloc(size_t nelem, size_t elsize) {
    if (vqldapi_memalloc_fns.ldapmem_calloc != nullptr)
        return vqldapi_memalloc_fns.ldapmem_calloc(nelem, elsize);
    return calloc(nelem, elsize);
}

void* ldap_x_realloc(void* ptr, size_t size) {
    if (vqldapi_memalloc_fns.ldapmem_realloc != nullptr)
        return vqldapi_memalloc_fns.ldapmem_realloc(ptr, size);
    return realloc(ptr, size);
}

void ldap_x_free(void* ptr) {
    if (vqldapi_memalloc_fns.ldapmem_free != nullptr) {
        vqldapi_memalloc_fns.ldapmem_free(ptr);
        return;
    }
    free(ptr);
}

// Filters out null before it can reach an installed free function, which ldap_x_free itself does
// not do.
void ldap_memfree(void* p) {
    if (p != nullptr) ldap_x_free(p);
}

int ldap_version(LDAPVersion* ver) {
    if (ver != nullptr) {
        memset(ver, 0, sizeof(*ver));
        ver->sdk_version = 300;
        ver->protocol_version = 300;
        ver->SSL_version = 300;
        ver->security_level = 0;
    }
    return 300;
}

// Returns null on failure and sends nothing to a server. Port 0 passes the range check and becomes
// LDAP_PORT at the end, while 70000 gives EINVAL.
LDAP* ldap_init(const char* defhost, int defport) {
    vqldapi_initialize_defaults();
    if (defport < 0 || defport > 65535) {
        errno = EINVAL;
        return nullptr;
    }
    void* mem = ldap_x_calloc(1, sizeof(struct ldap));
    if (mem == nullptr) return nullptr;
    // Construction happens in place in memory from ldap_x_calloc, so the handle must end with an
    // explicit destructor call and ldap_x_free, not with delete.
    LDAP* ld = new (mem) ldap{};
    for (int i = 0; i < LDAP_MAX_LOCK; ++i) {
        ld->ld_mutex_threadid[i].store(LDAP_NO_THREAD_OWNER, std::memory_order_relaxed);
    }
    if (vqldapi_copy_defaults(ld, &vqldapi_ld_defaults) != 0) {
        vqldapi_free_settings(ld);
        ld->~ldap();
        ldap_x_free(ld);
        return nullptr;
    }
    // If the hook refuses the handle, the settings are freed by hand here. Going through
    // ldap_ld_free would call the dispose hook for a handle that was never accepted.
    if (ld->ld_io.lextiof_newhandle != nullptr &&
        ld->ld_io.lextiof_newhandle(ld, ld->ld_io.lextiof_session_arg) != 0) {
        vqldapi_free_settings(ld);
        ld->~ldap();
        ldap_x_free(ld);
        return nullptr;
    }
    // From here on, ok carries the result: after one failed step the later ones are skipped, and a
    // single check below tears everything down.
    bool ok = (ld->ld_sbp = ber_sockbuf_alloc()) != nullptr;
    if (ok) ld->ld_sbp->sb_sd = -1;  // not connected yet
    // A given host replaces the one copied from the defaults; null keeps the copied one.
    if (ok && defhost != nullptr) {
        ldap_memfree(ld->ld_defhost);
        ok = (ld->ld_defhost = vqldapi_strdup(defhost)) != nullptr;
    }
    if (ok) ok = vqldapi_mutex_alloc_all(ld) == 0;
    if (ok && (ld->ld_io.lextiof_read != nullptr || ld->ld_io.lextiof_write != nullptr)) {
        ok = vqldapi_install_lber_extiofns(ld, ld->ld_sbp) == 0;
    }
    if (!ok) {
        ldap_ld_free(ld, nullptr, nullptr, 0);
        return nullptr;
    }
    ld->ld_defport = defport == 0 ? LDAP_PORT : defport;
    return ld;
}

LDAP* ldap_open(const char* host, int port) {
    LDAP* ld = ldap_init(host, port);
    if (ld == nullptr) return nullptr;
    int rc;
    {
        // The lock ends with this block, because the failure path below frees the handle's
        // mutexes.
        VqldapLock connections(ld, LDAP_CONN_LOCK);
        rc = ld->ld_defconn == nullptr ? vqldapi_open_ldap_defconn(ld) : 0;
    }
    if (rc != 0) {
        ldap_ld_free(ld, nullptr, nullptr, 0);
        return nullptr;
    }
    return ld;
}

int ldap_unbind(LDAP* ld) {
    return ldap_ld_free(ld, nullptr, nullptr, 1);
}
int ldap_unbind_s(LDAP* ld) {
    return ldap_ld_free(ld, nullptr, nullptr, 1);
}
int ldap_unbind_ext(LDAP* ld, LDAPControl** serverctrls, LDAPControl** clientctrls) {
    return ldap_ld_free(ld, serverctrls, clientctrls, 1);
}

// The handle is gone when this returns LDAP_SUCCESS. A nonzero close asks for an unbind request on
// the connections, and zero drops them silently, as the failure paths of ldap_init and ldap_open
// do.
int ldap_ld_free(LDAP* ld, LDAPControl** serverctrls, LDAPControl** clientctrls, int close) {
    if (ld == nullptr) return LDAP_PARAM_ERROR;

    {
        VqldapLock requests(ld, LDAP_REQ_LOCK);
        // Requests go first but keep their connections, so the next block can still send unbind on
        // them. The loop relies on the call removing the head of the list.
        while (ld->ld_requests != nullptr)
            vqldapi_free_request(ld, ld->ld_requests, VQLDAP_KEEP_CONN);
    }
    {
        VqldapLock connections(ld, LDAP_CONN_LOCK);
        while (ld->ld_conns != nullptr) {
            vqldapi_free_connection(ld, ld->ld_conns, serverctrls, clientctrls, VQLDAP_FORCE_CLOSE,
                                    close ? VQLDAP_SEND_UNBIND : VQLDAP_NO_UNBIND);
        }
        ld->ld_defconn = nullptr;
    }
    {
        VqldapLock responses(ld, LDAP_RESP_LOCK);
        for (LDAPMessage* lm = ld->ld_responses; lm != nullptr;) {
            // The link is read before the message holding it is freed.
            LDAPMessage* next = lm->lm_next;
            ldap_msgfree(lm);
            lm = next;
        }
        ld->ld_responses = nullptr;
    }
    if (ld->ld_cache_on && ld->ld_cache.lcf_unbind != nullptr) {
        VqldapLock cache(ld, LDAP_CACHE_LOCK);
        ld->ld_cache.lcf_unbind(ld, 0, 0);
    }
    ldap_memcache_set(ld, nullptr);
    // The dispose hook runs after the connections are closed, while the handle and its session
    // argument still exist.
    if (ld->ld_io.lextiof_disposehandle != nullptr) {
        ld->ld_io.lextiof_disposehandle(ld, ld->ld_io.lextiof_session_arg);
    }

    for (LDAPPend* lp = ld->ld_pend; lp != nullptr;) {
        LDAPPend* next = lp->lp_next;
        ldap_msgfree(lp->lp_result);
        ldap_x_free(lp);
        lp = next;
    }
    ld->ld_pend = nullptr;
    ldap_memfree(ld->ld_error);
    ldap_memfree(ld->ld_matched);
    ldap_memfree(ld->ld_host);
    ldap_memfree(ld->ld_ufnprefix);
    ldap_getfilter_free(static_cast<LDAPFiltDesc*>(ld->ld_filtd));
    ldap_memfree(ld->ld_abandoned);
    ldap_memfree(ld->ld_cldapdn);
    if (ld->ld_sbp != nullptr) ber_sockbuf_free(ld->ld_sbp);
    ld->ld_sbp = nullptr;
    // This must come before the settings are freed, as it inspects the I/O functions in the handle
    // to decide who owns the session argument.
    vqldapi_iostatus_free(ld);
    vqldapi_free_settings(ld);
    // The mutexes go near the end because the steps above still lock them.
    vqldapi_mutex_free_all(ld);
    ldap_memfree(ld->ld_mutex);
    ld->~ldap();
    ldap_x_free(ld);
    return LDAP_SUCCESS;
}

}  // extern "C"

// Null comes back both for null input and for failed allocation, so a caller that must tell them
// apart checks the input first.
char* vqldapi_strdup(const char* s) {
    if (s == nullptr) return nullptr;
    size_t n = strlen(s) + 1;
    auto* p = static_cast<char*>(ldap_x_malloc(n));
    if (p != nullptr) memcpy(p, s, n);
    return p;
}

// The increment and the read happen under one lock, so two threads can't get the same number. A
// counter at 7 gives 8.
int vqldapi_next_msgid(LDAP* ld) {
    VqldapLock msgids(ld, LDAP_MSGID_LOCK);
    return ++ld->ld_msgid;
}

int vqldapi_send_unbind(LDAP* ld, Sockbuf* sb, LDAPControl** serverctrls) {
    BerElement* ber = nullptr;
    int rc = vqldapi_alloc_ber_with_options(ld, &ber);
    if (rc != LDAP_SUCCESS) return rc;
    int msgid = vqldapi_next_msgid(ld);
    // The format opens a sequence, writes the message id and then a null under the unbind tag. The
    // sequence is left open so that vqldapi_put_controls can add to it.
    if (ber_printf(ber, "{itn", msgid, (ber_tag_t)LDAP_REQ_UNBIND) == -1) {
        ber_free(ber, 1);
        vqldapi_set_error(ld, LDAP_ENCODING_ERROR, nullptr, nullptr);
        return LDAP_ENCODING_ERROR;
    }
    if ((rc = vqldapi_put_controls(ld, serverctrls, 1, ber)) != LDAP_SUCCESS) {
        ber_free(ber, 1);
        return rc;
    }
    // A flushed element is not touched again here, while any other result leaves it to be freed by
    // this function and is reported as a lost server.
    if (vqldapi_ber_flush(ld, sb, ber, 1, VQLDAP_FLUSH_WAIT) != VQLDAP_FLUSHED) {
        ber_free(ber, 1);
        vqldapi_set_error(ld, LDAP_SERVER_DOWN, nullptr, nullptr);
        return LDAP_SERVER_DOWN;
    }
    return LDAP_SUCCESS;
}
