// The search operation: the public calls, the common checks, message id, the in-memory cache and
// the search hook, the
// SearchRequest encoding and the synchronous wait, which abandons a search whose local time-out
// runs out.
#include <limits.h>
#include <string.h>

#include "ldap_int.h"

namespace {

// The public calls all funnel into vqldapi_search_nolock, which answers from the cache or the hook
// if it can and otherwise has the request encoded and sent. The asynchronous calls hand back the
// message id; the synchronous ones go through vqldapi_search_s, which waits on that id and turns
// the outcome into a result code. In both limits -1 stands for the handle's own setting and is
// resolved only at encoding, under the option lock.
const char kDefaultFilter[] = "(objectclass=*)";

// Null is not zero: a null time-out is legal and means none was given, so only an explicit {0, 0}
// matches.
bool vqldapi_is_zero(const struct timeval* tv) {
    return tv != nullptr && tv->tv_sec == 0 && tv->tv_usec == 0;
}

int vqldapi_param_error(LDAP* ld) {
    vqldapi_set_error(ld, LDAP_PARAM_ERROR, nullptr, nullptr);
    return LDAP_PARAM_ERROR;
}

int vqldapi_search_nolock(LDAP* ld, const char* base, int scope, const char* filter, char** attrs,
                          int attrsonly, LDAPControl** serverctrls, LDAPControl** clientctrls,
                          int timelimit, int sizelimit, int* msgidp) {
    if (ld == nullptr) return LDAP_PARAM_ERROR;
    if (base == nullptr) base = "";
    if (filter == nullptr) filter = kDefaultFilter;
    // A size limit of -1 passes because it selects the handle's default later. The check comes
    // before a message id is taken, so a refused call uses none up.
    if (msgidp == nullptr || scope < LDAP_SCOPE_BASE || scope > LDAP_SCOPE_SUBTREE ||
        sizelimit < -1)
        return vqldapi_param_error(ld);
    int msgid = vqldapi_next_msgid(ld);
    *msgidp = msgid;
    // A result in the in-memory cache is queued under the new id and nothing is sent.
    unsigned int key = 0;
    // Failing to make a key only turns caching off for this search: both the lookup here and the
    // registration after sending are skipped.
    const bool keyed = ldap_memcache_createkey(ld, base, scope, filter, attrs, attrsonly,
                                               serverctrls, clientctrls, &key) == LDAP_SUCCESS;
    if (keyed && ldap_memcache_result(ld, msgid, key) == LDAP_SUCCESS) return LDAP_SUCCESS;
    const LDAP_CF_SEARCH_CALLBACK search_hook = vqldapi_cache_hooks(ld).lcf_search;
    if (search_hook != nullptr) {
        int rc;
        {
            // The hook runs with the cache lock held; the inner block drops the lock before the
            // request is encoded and sent.
            VqldapLock cache(ld, LDAP_CACHE_LOCK);
            rc = search_hook(ld, msgid, LDAP_REQ_SEARCH, base, scope, filter, attrs, attrsonly);
        }
        // Nonzero means the hook has taken over the search, and its value replaces the message id
        // given to the caller. Zero falls through to the server.
        if (rc != 0) {
            *msgidp = rc;
            return LDAP_SUCCESS;
        }
    }
    BerElement* ber = nullptr;
    int rc = vqldapi_build_search_req(ld, base, scope, filter, attrs, attrsonly, serverctrls,
                                      clientctrls, timelimit, sizelimit, msgid, &ber);
    if (rc != LDAP_SUCCESS) return rc;
    int id = vqldapi_send_initial_request(ld, msgid, LDAP_REQ_SEARCH, const_cast<char*>(base), ber);
    *msgidp = id;
    // Registration uses the id returned by the send, so it has to follow it; a negative id
    // registers nothing.
    if (keyed && id >= 0) ldap_memcache_new(ld, id, key, base);
    return id < 0 ? ldap_get_lderrno(ld, nullptr, nullptr) : LDAP_SUCCESS;
}

// The synchronous wait: the local time-out (null: none) bounds it; when it runs out the search
// is abandoned.
int vqldapi_search_s(LDAP* ld, const char* base, int scope, const char* filter, char** attrs,
                     int attrsonly, LDAPControl** serverctrls, LDAPControl** clientctrls,
                     struct timeval* localtimeout, int timelimit, int sizelimit,
                     LDAPMessage** res) {
    if (ld == nullptr) return LDAP_PARAM_ERROR;
    if (vqldapi_is_zero(localtimeout)) {
        if (res != nullptr) *res = nullptr;
        return vqldapi_param_error(ld);
    }
    int msgid = 0;
    int rc = vqldapi_search_nolock(ld, base, scope, filter, attrs, attrsonly, serverctrls,
                                   clientctrls, timelimit, sizelimit, &msgid);
    if (rc != LDAP_SUCCESS) {
        if (res != nullptr) *res = nullptr;
        return rc;
    }
    // The 1 asks for the whole chain of entries plus the final result, not one message at a time.
    if (ldap_result(ld, msgid, 1, localtimeout, res) == -1)
        return ldap_get_lderrno(ld, nullptr, nullptr);
    if (ldap_get_lderrno(ld, nullptr, nullptr) == LDAP_TIMEOUT) {
        ldap_abandon(ld, msgid);
        // Set again after the abandon, so the handle still reports the time-out whatever that call
        // recorded.
        vqldapi_set_error(ld, LDAP_TIMEOUT, nullptr, nullptr);
        if (res != nullptr) {
            ldap_msgfree(*res);
            *res = nullptr;
        }
        return LDAP_TIMEOUT;
    }
    // The 0 leaves the result chain unfreed: it now belongs to the caller, also when the server's
    // code is an error.
    return ldap_result2error(ld, *res, 0);
}

}  // namespace

// Turns a timeval into whole seconds for the request. Fractions are cut when there are seconds, so
// {2, 900000} gives 2, but {0, 500000} gives 1, because 0 in a search request means no limit.
int vqldapi_timeval2ldaplimit(struct timeval* timeoutp, int defaultlimit) {
    if (timeoutp == nullptr) return defaultlimit;
    if (timeoutp->tv_sec > 0) return timeoutp->tv_sec > INT_MAX ? INT_MAX : (int)timeoutp->tv_sec;
    return timeoutp->tv_usec > 0 ? 1 : 0;
}

int vqldapi_build_search_req(LDAP* ld, const char* base, int scope, const char* filter,
                             char** attrs, int attrsonly, LDAPControl** serverctrls, LDAPControl**,
                             int timelimit, int sizelimit, int msgid, BerElement** berp) {
    *berp = nullptr;
    BerElement* ber = nullptr;
    int rc = vqldapi_alloc_ber_with_options(ld, &ber);
    if (rc != LDAP_SUCCESS) return rc;
    if (base == nullptr) base = "";
    if (filter == nullptr) filter = kDefaultFilter;
    int deref;
    {
        // Alias handling and both defaults are read under one lock, so a concurrent option change
        // cannot be seen half done. An explicit 0 is kept; only -1 is replaced.
        VqldapLock options(ld, LDAP_OPTION_LOCK);
        deref = ld->ld_deref;
        if (sizelimit == -1) sizelimit = ld->ld_sizelimit;
        if (timelimit == -1) timelimit = ld->ld_timelimit;
    }
    // Frees the half-built element before recording the code, so *berp stays null on failure and
    // the caller has nothing to release.
    auto fail = [&](int code) {
        ber_free(ber, 1);
        vqldapi_set_error(ld, code, nullptr, nullptr);
        return code;
    };
    // Opens two sequences, the message and, under the search tag, the request itself. The filter
    // and the attribute list must follow in this order.
    if (ber_printf(ber, "{it{seeiib", msgid, (ber_tag_t)LDAP_REQ_SEARCH, base, scope, deref,
                   sizelimit, timelimit, attrsonly) == -1)
        return fail(LDAP_ENCODING_ERROR);
    if ((rc = vqldapi_put_filter(ber, filter)) != LDAP_SUCCESS) return fail(rc);
    // Writes the attribute list and closes the request, leaving the outer message sequence open
    // for the controls step.
    if (ber_printf(ber, "{v}}", attrs) == -1) return fail(LDAP_ENCODING_ERROR);
    if ((rc = vqldapi_put_controls(ld, serverctrls, 1, ber)) != LDAP_SUCCESS) {
        ber_free(ber, 1);
        return rc;
    }
    *berp = ber;
    return LDAP_SUCCESS;
}

extern "C" {

// Both limits come from the handle, and failure shows only as -1; the reason has to be read from
// the handle's error.
int ldap_search(LDAP* ld, const char* base, int scope, const char* filter, char** attrs,
                int attrsonly) {
    int msgid = -1;
    if (vqldapi_search_nolock(ld, base, scope, filter, attrs, attrsonly, nullptr, nullptr, -1, -1,
                              &msgid) != LDAP_SUCCESS)
        return -1;
    return msgid;
}

int ldap_search_ext(LDAP* ld, const char* base, int scope, const char* filter, char** attrs,
                    int attrsonly, LDAPControl** serverctrls, LDAPControl** clientctrls,
                    struct timeval* timeoutp, int sizelimit, int* msgidp) {
    if (ld == nullptr) return LDAP_PARAM_ERROR;
    // Without this refusal {0, 0} would be converted to 0 and ask the server for an unlimited
    // search.
    if (vqldapi_is_zero(timeoutp)) return vqldapi_param_error(ld);
    return vqldapi_search_nolock(ld, base, scope, filter, attrs, attrsonly, serverctrls,
                                 clientctrls, vqldapi_timeval2ldaplimit(timeoutp, -1), sizelimit,
                                 msgidp);
}

int ldap_search_s(LDAP* ld, const char* base, int scope, const char* filter, char** attrs,
                  int attrsonly, LDAPMessage** res) {
    return vqldapi_search_s(ld, base, scope, filter, attrs, attrsonly, nullptr, nullptr, nullptr,
                            -1, -1, res);
}

// The time-out bounds only the local wait; the time limit sent to the server is still the
// handle's.
int ldap_search_st(LDAP* ld, const char* base, int scope, const char* filter, char** attrs,
                   int attrsonly, struct timeval* timeout, LDAPMessage** res) {
    return vqldapi_search_s(ld, base, scope, filter, attrs, attrsonly, nullptr, nullptr, timeout,
                            -1, -1, res);
}

// One timeval serves twice: {2, 900000} waits 2.9 seconds locally and sends the server a limit of
// 2.
int ldap_search_ext_s(LDAP* ld, const char* base, int scope, const char* filter, char** attrs,
                      int attrsonly, LDAPControl** serverctrls, LDAPControl** clientctrls,
                      struct timeval* timeoutp, int sizelimit, LDAPMessage** res) {
    return vqldapi_search_s(ld, base, scope, filter, attrs, attrsonly, serverctrls, clientctrls,
                            timeoutp, vqldapi_timeval2ldaplimit(timeoutp, -1), sizelimit, res);
}

}  // extern "C"
