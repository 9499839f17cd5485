// Abandoning an outstanding request: its referred children first, then either dropping an answer
// already received or telling the server with an AbandonRequest, and listing the id so that
// later answers to it are dropped.
#include "ldap_int.h"

namespace {

int vqldapi_append_abandoned(LDAP* ld, int msgid) {
    VqldapLock abandoned(ld, LDAP_ABANDON_LOCK);
    int n = 0;
    while (ld->ld_abandoned != nullptr && ld->ld_abandoned[n] != -1) ++n;
    auto* grown = static_cast<int*>(ldap_x_realloc(ld->ld_abandoned, (n + 2) * sizeof(int)));
    if (grown == nullptr) return LDAP_NO_MEMORY;
    grown[n] = msgid;
    grown[n + 1] = -1;
    ld->ld_abandoned = grown;
    return LDAP_SUCCESS;
}

int vqldapi_send_abandon_request(LDAP* ld, int msgid, LDAPConn* lc, LDAPControl** serverctrls) {
    // A handle that never connected has nowhere to send it: the id is only listed.
    if (lc == nullptr) return LDAP_SUCCESS;
    BerElement* ber = nullptr;
    int rc = vqldapi_alloc_ber_with_options(ld, &ber);
    if (rc != LDAP_SUCCESS) return rc;
    int id = vqldapi_next_msgid(ld);
    if (ber_printf(ber, "{iti", id, (ber_tag_t)LDAP_REQ_ABANDON, msgid) == -1 ||
        vqldapi_put_controls(ld, serverctrls, 1, ber) != LDAP_SUCCESS) {
        ber_free(ber, 1);
        return LDAP_ENCODING_ERROR;
    }
    // No answer comes: the protocol defines none.
    if (vqldapi_ber_flush(ld, lc->lconn_sb, ber, 1, VQLDAP_FLUSH_WAIT) != VQLDAP_FLUSHED) {
        ber_free(ber, 1);
        return LDAP_SERVER_DOWN;
    }
    return LDAP_SUCCESS;
}

int do_abandon(LDAP* ld, int origid, int msgid, LDAPControl** serverctrls) {
    // Referred children of this request go first. The recursive calls free no request, so the
    // walk stays valid.
    LDAPRequest* lr = ld->ld_requests;
    for (; lr != nullptr; lr = lr->lr_next) {
        if (lr->lr_msgid == msgid) break;
        if (lr->lr_origid == msgid) do_abandon(ld, msgid, lr->lr_msgid, serverctrls);
    }
    if (lr != nullptr && origid == msgid && lr->lr_parent != nullptr) {
        vqldapi_set_error(ld, LDAP_PARAM_ERROR, nullptr, nullptr);
        return LDAP_PARAM_ERROR;
    }
    bool send;
    if (vqldapi_option_on(ld, LDAP_BITOPT_ASYNC)) {
        send = lr != nullptr && lr->lr_status == LDAP_REQST_INPROGRESS;
    } else {
        send = lr == nullptr || lr->lr_status == LDAP_REQST_INPROGRESS;
    }
    if (ldap_msgdelete(ld, msgid) == 0) {
        vqldapi_set_error(ld, LDAP_SUCCESS, nullptr, nullptr);
        return LDAP_SUCCESS;
    }
    int err = LDAP_SUCCESS;
    if (send)
        err = vqldapi_send_abandon_request(ld, msgid, lr != nullptr ? lr->lr_conn : ld->ld_defconn,
                                           serverctrls);
    if (lr != nullptr) {
        if (send && lr->lr_conn != nullptr) {
            vqldapi_free_connection(ld, lr->lr_conn, nullptr, nullptr, VQLDAP_DROP_USE,
                                    VQLDAP_SEND_UNBIND);
            lr->lr_conn = nullptr;
        }
        if (origid == msgid) vqldapi_free_request(ld, lr, VQLDAP_RELEASE_CONN);
    }
    int listed = vqldapi_append_abandoned(ld, msgid);
    if (err == LDAP_SUCCESS) err = listed;
    vqldapi_set_error(ld, err, nullptr, nullptr);
    return err;
}

}  // namespace

extern "C" {

int ldap_abandon_ext(LDAP* ld, int msgid, LDAPControl** serverctrls, LDAPControl**) {
    if (ld == nullptr) return LDAP_PARAM_ERROR;
    VqldapLock connections(ld, LDAP_CONN_LOCK);
    VqldapLock requests(ld, LDAP_REQ_LOCK);
    int rc = do_abandon(ld, msgid, msgid, serverctrls);
    ldap_memcache_abandon(ld, msgid);
    return rc;
}

int ldap_abandon(LDAP* ld, int msgid) {
    return ldap_abandon_ext(ld, msgid, nullptr, nullptr) == LDAP_SUCCESS ? 0 : -1;
}

}  // extern "C"
