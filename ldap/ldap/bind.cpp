// Simple bind, asynchronous and waited for, the reconnecting bind that skips a repeat of the
// current identity, and the rebind function for connections the library opens itself.
#include <string.h>

#include "ldap_int.h"

namespace {

// Builds and sends the request without waiting for the response. It takes no result lock itself,
// so a caller that must be sure of receiving the response, as simple_bindifnot_s must, holds that
// lock around both steps.
int simple_bind_nolock(LDAP* ld, const char* dn, const char* passwd, int) {
    int msgid = vqldapi_next_msgid(ld);
    if (dn == nullptr) dn = "";
    if (passwd == nullptr) passwd = "";
    // Null while caching is switched off, so testing the pointer is enough.
    const LDAP_CF_BIND_CALLBACK bind_hook = vqldapi_cache_hooks(ld).lcf_bind;
    if (bind_hook != nullptr) {
        struct berval creds;
        creds.bv_val = const_cast<char*>(passwd);
        creds.bv_len = static_cast<ber_len_t>(strlen(passwd));
        int rc;
        {
            // Held for the hook alone and released before anything is encoded or sent.
            VqldapLock cache(ld, LDAP_CACHE_LOCK);
            rc = bind_hook(ld, msgid, LDAP_REQ_BIND, dn, &creds, LDAP_AUTH_SIMPLE);
        }
        // A nonzero hook result ends the bind here and is returned in place of the message id;
        // zero lets the request go on to the server.
        if (rc != 0) return rc;
    }
    BerElement* ber = nullptr;
    if (vqldapi_alloc_ber_with_options(ld, &ber) != LDAP_SUCCESS) return -1;
    int version = vqldapi_connection_version(ld);
    // The outer sequence is left open on purpose: vqldapi_put_controls closes it, because controls
    // come after the bind request inside the same message. Each "t" sets the tag of the item that
    // follows it.
    if (ber_printf(ber, "{it{ists}", msgid, (ber_tag_t)LDAP_REQ_BIND, version, dn,
                   (ber_tag_t)LDAP_AUTH_SIMPLE, passwd) == -1) {
        vqldapi_set_error(ld, LDAP_ENCODING_ERROR, nullptr, nullptr);
        ber_free(ber, 1);
        return -1;
    }
    if (vqldapi_put_controls(ld, nullptr, 1, ber) != LDAP_SUCCESS) {
        ber_free(ber, 1);
        return -1;
    }
    return vqldapi_send_initial_request(ld, msgid, LDAP_REQ_BIND, const_cast<char*>(dn), ber);
}

// Turns a message id into a result code. Pass nolock as true when the calling thread already holds
// the result lock.
int vqldapi_wait_bind_result(LDAP* ld, int msgid, bool nolock) {
    // Sending failed, so the code recorded in the handle is the answer and there is no response to
    // wait for.
    if (msgid == -1) return ldap_get_lderrno(ld, nullptr, nullptr);
    LDAPMessage* res = nullptr;
    int rc = nolock ? vqldapi_result_nolock(ld, msgid, 1, 0, nullptr, &res)
                    : ldap_result(ld, msgid, 1, nullptr, &res);
    if (rc == -1 || res == nullptr) {
        ldap_msgfree(res);
        return ldap_get_lderrno(ld, nullptr, nullptr);
    }
    // The final 1 makes the call free the message.
    return ldap_result2error(ld, res, 1);
}

// Skips the bind when the default connection is connected, bound and has the same DN. The
// comparison is by exact bytes, so "cn=a" and "CN=a" count as different identities.
int simple_bindifnot_s(LDAP* ld, const char* dn, const char* passwd) {
    if (ld == nullptr) return LDAP_PARAM_ERROR;
    if (dn == nullptr) dn = "";
    VqldapLock connections(ld, LDAP_CONN_LOCK);
    LDAPConn* lc = ld->ld_defconn;
    if (lc != nullptr && lc->lconn_status == LDAP_CONNST_CONNECTED && lc->lconn_bound &&
        lc->lconn_binddn != nullptr && strcmp(lc->lconn_binddn, dn) == 0) {
        connections.unlock();
        vqldapi_set_error(ld, LDAP_SUCCESS, nullptr, nullptr);
        return LDAP_SUCCESS;
    }
    if (lc != nullptr) {
        if (lc->lconn_status == LDAP_CONNST_DEAD) {
            // Drop it, so that the bind below opens a fresh default connection.
            vqldapi_free_connection(ld, lc, nullptr, nullptr, VQLDAP_FORCE_CLOSE, VQLDAP_NO_UNBIND);
            ld->ld_defconn = nullptr;
        } else {
            // The connection is still usable, so only its identity is cleared. This happens before
            // the new bind is sent, so a failed bind does not leave the old DN recorded as
            // current.
            ldap_memfree(lc->lconn_binddn);
            lc->lconn_binddn = nullptr;
            lc->lconn_bound = 0;
        }
    }
    connections.unlock();

    // The result lock from sending to receiving: no other thread can take this response.
    VqldapLock results(ld, LDAP_RESULT_LOCK);
    int msgid = simple_bind_nolock(ld, dn, passwd, 0);
    return vqldapi_wait_bind_result(ld, msgid, true);
}

}  // namespace

extern "C" {

int ldap_simple_bind(LDAP* ld, const char* who, const char* passwd) {
    if (ld == nullptr) return -1;
    return simple_bind_nolock(ld, who, passwd, 1);
}

int ldap_simple_bind_s(LDAP* ld, const char* who, const char* passwd) {
    if (ld == nullptr) return LDAP_PARAM_ERROR;
    if (vqldapi_option_on(ld, LDAP_BITOPT_RECONNECT)) return simple_bindifnot_s(ld, who, passwd);
    // A failed send passes -1 on, which the wait turns into the recorded error code.
    return vqldapi_wait_bind_result(ld, ldap_simple_bind(ld, who, passwd), false);
}

int ldap_bind(LDAP* ld, const char* who, const char* passwd, int authmethod) {
    if (ld == nullptr) return -1;
    if (authmethod == LDAP_AUTH_SIMPLE) return ldap_simple_bind(ld, who, passwd);
    vqldapi_set_error(ld, LDAP_AUTH_UNKNOWN, nullptr, nullptr);
    return -1;
}

int ldap_bind_s(LDAP* ld, const char* who, const char* cred, int method) {
    // Comes before the null check because ldap_simple_bind_s makes that check itself.
    if (method == LDAP_AUTH_SIMPLE) return ldap_simple_bind_s(ld, who, cred);
    if (ld == nullptr) return LDAP_PARAM_ERROR;
    vqldapi_set_error(ld, LDAP_AUTH_UNKNOWN, nullptr, nullptr);
    return LDAP_AUTH_UNKNOWN;
}

void ldap_set_rebind_proc(LDAP* ld, LDAP_REBINDPROC_CALLBACK* rebindproc, void* arg) {
    vqldapi_initialize_defaults();
    if (ld == nullptr) ld = &vqldapi_ld_defaults;
    // The shared defaults are not a live handle, so null is passed for them instead of a handle to
    // lock.
    VqldapLock options(ld != &vqldapi_ld_defaults ? ld : nullptr, LDAP_OPTION_LOCK);
    // The function and its argument belong together and are replaced under one lock.
    ld->ld_rebind_fn = rebindproc;
    ld->ld_rebind_arg = arg;
}

}  // extern "C"

// Null means no bound default connection; a bind without a recorded DN gives an empty string
// instead. The result is not a copy, so the caller must not free it.
char* vqldapi_get_binddn(LDAP* ld) {
    VqldapLock connections(ld, LDAP_CONN_LOCK);
    LDAPConn* lc = ld->ld_defconn;
    if (lc == nullptr || lc->lconn_status != LDAP_CONNST_CONNECTED || !lc->lconn_bound)
        return nullptr;
    return lc->lconn_binddn != nullptr ? lc->lconn_binddn : const_cast<char*>("");
}
