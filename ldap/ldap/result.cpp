// Receiving responses: the wait with its time-out, reading one message and matching it to its
// request, the queue of received chains, abandoned ids, and freeing messages.
#include <errno.h>
#include <string.h>

#include <chrono>

#include "lber_int.h"
#include "ldap_int.h"

namespace {

bool is_entry_or_ref(int type) {
    return type == LDAP_RES_SEARCH_ENTRY || type == LDAP_RES_SEARCH_REFERENCE;
}

// A result is never followed by an entry or reference in a queued chain, so a chain holds one
// exactly when its last message is one.
bool chain_has_result(const LDAPMessage* lm) {
    return lm->lm_tail != nullptr && lm->lm_tail->lm_msgtype == LDAP_RES_SEARCH_RESULT;
}

// Takes a chain out of the queue at *link: all of it, or only its first message (the rest
// stays queued in its place).
LDAPMessage* unlink_chain(LDAPMessage** link, int all) {
    LDAPMessage* lm = *link;
    if (!all && lm->lm_chain != nullptr) {
        LDAPMessage* rest = lm->lm_chain;
        rest->lm_next = lm->lm_next;
        rest->lm_tail = lm->lm_tail;
        *link = rest;
        lm->lm_chain = nullptr;
        lm->lm_tail = lm;
    } else {
        *link = lm->lm_next;
    }
    lm->lm_next = nullptr;
    return lm;
}

bool check_response_queue(LDAP* ld, int msgid, int all, bool do_abandon_check,
                          LDAPMessage** result) {
    *result = nullptr;
    // Requests before responses, the order the reader takes them in.
    vqldapi_mutex_lock(ld, LDAP_REQ_LOCK);
    vqldapi_mutex_lock(ld, LDAP_RESP_LOCK);
    LDAPMessage** link = &ld->ld_responses;
    while (*link != nullptr) {
        LDAPMessage* lm = *link;
        if (do_abandon_check && ldap_abandoned(ld, lm->lm_msgid)) {
            ldap_mark_abandoned(ld, lm->lm_msgid);
            *link = lm->lm_next;
            ldap_msgfree(lm);
            continue;
        }
        if (msgid == LDAP_RES_ANY || lm->lm_msgid == msgid) {
            bool take = true;
            if (all &&
                (is_entry_or_ref(lm->lm_msgtype) || lm->lm_msgtype == LDAP_RES_SEARCH_RESULT) &&
                !chain_has_result(lm))
                take = false;
            LDAPRequest* lr = vqldapi_find_request_by_msgid(ld, lm->lm_msgid);
            if (lr != nullptr && lr->lr_outrefcnt > 0) take = false;
            if (take) *result = unlink_chain(link, all);
            break;
        }
        link = &lm->lm_next;
    }
    vqldapi_mutex_unlock(ld, LDAP_RESP_LOCK);
    vqldapi_mutex_unlock(ld, LDAP_REQ_LOCK);
    return *result != nullptr;
}

int build_result_ber(LDAP* ld, BerElement** berp, LDAPRequest* lr) {
    BerElement* ber = nullptr;
    if (vqldapi_alloc_ber_with_options(ld, &ber) != LDAP_SUCCESS) return LDAP_NO_MEMORY;
    if (ber_printf(ber, "{it{ess}}", lr->lr_msgid, (ber_tag_t)lr->lr_res_msgtype, lr->lr_res_errno,
                   lr->lr_res_matched ? lr->lr_res_matched : "",
                   lr->lr_res_error ? lr->lr_res_error : "") == -1) {
        ber_free(ber, 1);
        return LDAP_ENCODING_ERROR;
    }
    ber_reset(ber, 1);
    ber_int_t along;
    ber_len_t len;
    if (ber_scanf(ber, "{i", &along) == LBER_ERROR || ber_peek_tag(ber, &len) == LBER_ERROR) {
        ber_free(ber, 1);
        return LDAP_DECODING_ERROR;
    }
    *berp = ber;
    return LDAP_SUCCESS;
}

// Records on the connection whom a completed bind authenticated.
void note_bind_result(LDAP* ld, LDAPRequest* lr, BerElement* ber, int tag) {
    LDAPConn* lc = lr->lr_conn;
    if (lc == nullptr) return;
    int code = -1;
    bool ok = vqldapi_parse_result(ld, tag, ber, &code, nullptr, nullptr, nullptr, nullptr) ==
                  LDAP_SUCCESS &&
              code == LDAP_SUCCESS;
    ldap_memfree(lc->lconn_binddn);
    lc->lconn_binddn = nullptr;
    lc->lconn_bound = 0;
    if (ok) {
        lc->lconn_binddn = vqldapi_strdup(lr->lr_binddn != nullptr ? lr->lr_binddn : "");
        lc->lconn_bound = 1;
    }
}

void merge_into_parent(LDAPRequest* parent, LDAPRequest* child) {
    if (child->lr_res_errno == LDAP_PARTIAL_RESULTS) {
        parent->lr_res_errno = LDAP_PARTIAL_RESULTS;
    } else if (child->lr_res_errno != LDAP_SUCCESS && parent->lr_res_errno == LDAP_SUCCESS) {
        parent->lr_res_errno = child->lr_res_errno;
    }
}

// -2: nothing for the caller yet; -1: failure (error set); otherwise the type handed out.
int read1msg(LDAP* ld, int msgid, int all, Sockbuf* sb, LDAPConn* lc, LDAPMessage** result) {
    BerElement* ber = lc->lconn_ber;
    if (ber == nullptr && vqldapi_alloc_ber_with_options(ld, &ber) != LDAP_SUCCESS) return -1;
    lc->lconn_ber = nullptr;
    vqldapi_set_errno(ld, 0);
    ber_len_t len;
    ber_tag_t tag = ber_get_next(sb, &len, ber);
    if (tag != LBER_SEQUENCE) {
        int e = vqldapi_get_errno(ld);
        if (tag == LBER_ERROR && e == EAGAIN) {
            lc->lconn_ber = ber;  // resumed by the next read
            return -2;
        }
        ber_free(ber, 1);
        if (tag == LBER_ERROR) {
            vqldapi_set_error(ld, LDAP_SERVER_DOWN, nullptr, nullptr);
            vqldapi_connection_lost_nolock(ld, sb);
        } else {
            vqldapi_set_error(ld, LDAP_LOCAL_ERROR, nullptr, nullptr);
        }
        return -1;
    }

    ber_int_t id;
    if (ber_scanf(ber, "i", &id) == LBER_ERROR) {
        ber_free(ber, 1);
        vqldapi_set_error(ld, LDAP_DECODING_ERROR, nullptr, nullptr);
        return -1;
    }
    LDAPRequest* lr = nullptr;
    if (ldap_abandoned(ld, id) ||
        (id != 0 && (lr = vqldapi_find_request_by_msgid(ld, id)) == nullptr)) {
        ber_free(ber, 1);
        return -2;
    }
    tag = ber_peek_tag(ber, &len);
    if (tag == LBER_ERROR) {
        ber_free(ber, 1);
        vqldapi_set_error(ld, LDAP_DECODING_ERROR, nullptr, nullptr);
        return -1;
    }
    if (lr != nullptr) {
        id = lr->lr_origid;
        lr->lr_res_msgtype = static_cast<int>(tag);
    }

    bool may_return = true;
    bool built = false;
    if (lr != nullptr && (tag == LDAP_RES_SEARCH_REFERENCE || tag != LDAP_RES_SEARCH_ENTRY)) {
        int refcnt = 0;
        int chased = 0;
        vqldapi_check_for_refs(ld, lr, ber, lc->lconn_version, &refcnt, &chased);
        if (chased > 0 || lr->lr_outrefcnt > 0) {
            ber_free(ber, 1);
            ber = nullptr;
            lr->lr_status = LDAP_REQST_CHASINGREFS;
            may_return = false;
        } else if (tag != LDAP_RES_SEARCH_REFERENCE) {
            // "Simple": a top request whose result brought no referral is handed out as read.
            bool simple = lr->lr_parent == nullptr && refcnt == 0;
            if (lr->lr_parent == nullptr && tag == LDAP_RES_BIND)
                note_bind_result(ld, lr, ber, tag);
            if (lr->lr_parent != nullptr) {
                ber_free(ber, 1);
                ber = nullptr;
            }
            // Climb while each finished child completes its parent.
            while (lr->lr_parent != nullptr) {
                LDAPRequest* parent = lr->lr_parent;
                merge_into_parent(parent, lr);
                vqldapi_free_request(ld, lr, 1);
                lr = parent;
                if (lr->lr_outrefcnt > 0) break;
            }
            if (lr->lr_parent == nullptr && lr->lr_outrefcnt <= 0 &&
                !is_entry_or_ref(lr->lr_res_msgtype)) {
                id = lr->lr_msgid;
                tag = static_cast<ber_tag_t>(lr->lr_res_msgtype);
                if (!simple || ber == nullptr) {
                    if (ber != nullptr) ber_free(ber, 1);
                    ber = nullptr;
                    if (build_result_ber(ld, &ber, lr) != LDAP_SUCCESS) {
                        ber = nullptr;
                        vqldapi_free_request(ld, lr, 1);
                        return -1;
                    }
                    built = true;
                }
                vqldapi_free_request(ld, lr, 1);
            } else {
                may_return = ber != nullptr;
            }
        }
    }
    if (ber == nullptr) return -2;

    auto* msg = static_cast<LDAPMessage*>(ldap_x_calloc(1, sizeof(LDAPMessage)));
    if (msg == nullptr) {
        ber_free(ber, 1);
        vqldapi_set_error(ld, LDAP_NO_MEMORY, nullptr, nullptr);
        return -1;
    }
    msg->lm_msgid = id;
    msg->lm_msgtype = static_cast<int>(tag);
    msg->lm_ber = ber;

    bool found = false;
    if (may_return && (msgid == LDAP_RES_ANY || id == msgid)) {
        if (tag == LDAP_RES_SEARCH_RESULT) {
            found = true;
        } else if (!all || !is_entry_or_ref(static_cast<int>(tag))) {
            *result = msg;
            vqldapi_set_error(ld, LDAP_SUCCESS, nullptr, nullptr);
            return static_cast<int>(tag);
        }
    }

    vqldapi_mutex_lock(ld, LDAP_RESP_LOCK);
    LDAPMessage** link = &ld->ld_responses;
    while (*link != nullptr && (*link)->lm_msgid != id) link = &(*link)->lm_next;
    if (*link == nullptr) {
        if (found) {
            vqldapi_mutex_unlock(ld, LDAP_RESP_LOCK);
            *result = msg;
            vqldapi_set_error(ld, LDAP_SUCCESS, nullptr, nullptr);
            return static_cast<int>(tag);
        }
        msg->lm_tail = msg;
        msg->lm_next = ld->ld_responses;
        ld->ld_responses = msg;
        vqldapi_mutex_unlock(ld, LDAP_RESP_LOCK);
        return -2;
    }
    LDAPMessage* chain = *link;
    // The last entry or reference: the tail, unless a result already ends the chain.
    LDAPMessage* last = chain;
    if (chain->lm_tail != nullptr && is_entry_or_ref(chain->lm_tail->lm_msgtype)) {
        last = chain->lm_tail;
    } else {
        while (last->lm_chain != nullptr && is_entry_or_ref(last->lm_chain->lm_msgtype)) {
            last = last->lm_chain;
        }
    }
    if (built && last->lm_chain != nullptr) {
        ldap_msgfree(last->lm_chain);
        last->lm_chain = msg;
    } else {
        msg->lm_chain = last->lm_chain;
        last->lm_chain = msg;
    }
    if (msg->lm_chain == nullptr) chain->lm_tail = msg;
    if (!found) {
        vqldapi_mutex_unlock(ld, LDAP_RESP_LOCK);
        return -2;
    }
    *result = unlink_chain(link, all);
    vqldapi_mutex_unlock(ld, LDAP_RESP_LOCK);
    vqldapi_set_error(ld, LDAP_SUCCESS, nullptr, nullptr);
    return (*result)->lm_msgtype;
}

bool has_buffered_bytes(LDAPConn* lc) {
    return lc->lconn_status == LDAP_CONNST_CONNECTED &&
           lc->lconn_sb->sb_rpos < lc->lconn_sb->sb_rend;
}

int wait4msg(LDAP* ld, int msgid, int all, int, struct timeval* timeout, LDAPMessage** result) {
    if (ld->ld_cache_on && ld->ld_cache.lcf_result != nullptr) {
        vqldapi_mutex_lock(ld, LDAP_CACHE_LOCK);
        int rc = ld->ld_cache.lcf_result(ld, msgid, all, timeout, result);
        vqldapi_mutex_unlock(ld, LDAP_CACHE_LOCK);
        if (rc != 0) return rc;
        if (ld->ld_cache_strategy == 2) {
            vqldapi_set_error(ld, LDAP_TIMEOUT, nullptr, nullptr);
            return 0;
        }
    }
    if (msgid != LDAP_RES_ANY && msgid != 0) {
        // Connections before requests, the order every other path takes them in.
        vqldapi_mutex_lock(ld, LDAP_CONN_LOCK);
        vqldapi_mutex_lock(ld, LDAP_REQ_LOCK);
        LDAPRequest* lr = vqldapi_find_request_by_msgid(ld, msgid);
        int err = LDAP_SUCCESS;
        if (lr == nullptr) {
            err = LDAP_PARAM_ERROR;
        } else if (lr->lr_status == LDAP_REQST_CONNDEAD) {
            vqldapi_free_request(ld, lr, 1);
            err = LDAP_SERVER_DOWN;
        }
        vqldapi_mutex_unlock(ld, LDAP_REQ_LOCK);
        vqldapi_mutex_unlock(ld, LDAP_CONN_LOCK);
        if (err != LDAP_SUCCESS) {
            vqldapi_set_error(ld, err, nullptr,
                              err == LDAP_PARAM_ERROR ? "unknown message id" : nullptr);
            return -1;
        }
    }

    // The time-out counts down on the monotonic clock, which wall-clock changes do not move.
    using Clock = std::chrono::steady_clock;
    Clock::time_point deadline{};
    if (timeout != nullptr) {
        long long usec = static_cast<long long>(timeout->tv_sec) * 1000000 + timeout->tv_usec;
        if (usec < 0) usec = 0;
        deadline = Clock::now() + std::chrono::microseconds(usec);
    }
    for (;;) {
        int rc = -2;
        bool read_buffered = false;
        vqldapi_mutex_lock(ld, LDAP_CONN_LOCK);
        vqldapi_mutex_lock(ld, LDAP_REQ_LOCK);
        for (LDAPConn* lc = ld->ld_conns; lc != nullptr; lc = lc->lconn_next) {
            if (has_buffered_bytes(lc)) {
                rc = read1msg(ld, msgid, all, lc->lconn_sb, lc, result);
                read_buffered = true;
                break;
            }
        }
        vqldapi_mutex_unlock(ld, LDAP_REQ_LOCK);
        vqldapi_mutex_unlock(ld, LDAP_CONN_LOCK);

        if (rc == -2 && !read_buffered) {
            struct timeval left {};
            if (timeout != nullptr) {
                auto us =
                    std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now())
                        .count();
                if (us < 0) us = 0;
                left.tv_sec = static_cast<time_t>(us / 1000000);
                left.tv_usec = static_cast<suseconds_t>(us % 1000000);
            }
            int prc = vqldapi_iostatus_poll(ld, timeout != nullptr ? &left : nullptr);
            if (prc == 0) {
                vqldapi_set_error(ld, LDAP_TIMEOUT, nullptr, nullptr);
                return 0;
            }
            if (prc < 0) {
                if (!((ld->ld_options & LDAP_BITOPT_RESTART) && vqldapi_get_errno(ld) == EINTR)) {
                    vqldapi_set_error(ld, LDAP_SERVER_DOWN, nullptr, nullptr);
                    vqldapi_mutex_lock(ld, LDAP_REQ_LOCK);
                    vqldapi_connection_lost_nolock(ld, nullptr);
                    vqldapi_mutex_unlock(ld, LDAP_REQ_LOCK);
                    return -1;
                }
            } else {
                vqldapi_mutex_lock(ld, LDAP_CONN_LOCK);
                vqldapi_mutex_lock(ld, LDAP_REQ_LOCK);
                for (LDAPConn* lc = ld->ld_conns; lc != nullptr && rc == -2;) {
                    // Reading may free the connection; take its successor first.
                    LDAPConn* next = lc->lconn_next;
                    if (lc->lconn_status == LDAP_CONNST_CONNECTED &&
                        vqldapi_iostatus_is_read_ready(ld, lc->lconn_sb)) {
                        rc = read1msg(ld, msgid, all, lc->lconn_sb, lc, result);
                    }
                    lc = next;
                }
                vqldapi_mutex_unlock(ld, LDAP_REQ_LOCK);
                vqldapi_mutex_unlock(ld, LDAP_CONN_LOCK);
            }
        }
        if (rc == -2 && check_response_queue(ld, msgid, all, false, result)) {
            vqldapi_set_error(ld, LDAP_SUCCESS, nullptr, nullptr);
            rc = (*result)->lm_msgtype;
        }
        if (rc == -2 && timeout != nullptr && Clock::now() >= deadline) {
            vqldapi_set_error(ld, LDAP_TIMEOUT, nullptr, nullptr);
            return 0;
        }
        if (rc != -2) return rc;
    }
}

}  // namespace

int vqldapi_result_nolock(LDAP* ld, int msgid, int all, int unlock_permitted,
                          struct timeval* timeout, LDAPMessage** result) {
    if (result == nullptr) {
        vqldapi_set_error(ld, LDAP_PARAM_ERROR, nullptr, nullptr);
        return -1;
    }
    *result = nullptr;
    if (check_response_queue(ld, msgid, all, true, result)) {
        vqldapi_set_error(ld, LDAP_SUCCESS, nullptr, nullptr);
        return (*result)->lm_msgtype;
    }
    return wait4msg(ld, msgid, all, unlock_permitted, timeout, result);
}

extern "C" {

int ldap_result(LDAP* ld, int msgid, int all, struct timeval* timeout, LDAPMessage** result) {
    if (ld == nullptr) return -1;
    vqldapi_mutex_lock(ld, LDAP_RESULT_LOCK);
    int rc = vqldapi_result_nolock(ld, msgid, all, 1, timeout, result);
    vqldapi_mutex_unlock(ld, LDAP_RESULT_LOCK);
    return rc;
}

int ldap_msgfree(LDAPMessage* lm) {
    int type = 0;
    while (lm != nullptr) {
        LDAPMessage* next = lm->lm_chain;
        type = lm->lm_msgtype;
        if (lm->lm_ber != nullptr) ber_free(lm->lm_ber, 1);
        ldap_x_free(lm);
        lm = next;
    }
    return type;
}

int ldap_msgdelete(LDAP* ld, int msgid) {
    if (ld == nullptr) return -1;
    vqldapi_mutex_lock(ld, LDAP_RESP_LOCK);
    LDAPMessage** link = &ld->ld_responses;
    while (*link != nullptr && (*link)->lm_msgid != msgid) link = &(*link)->lm_next;
    LDAPMessage* lm = *link;
    if (lm != nullptr) {
        *link = lm->lm_next;
        lm->lm_next = nullptr;
    }
    vqldapi_mutex_unlock(ld, LDAP_RESP_LOCK);
    if (lm == nullptr) return -1;
    return is_entry_or_ref(ldap_msgfree(lm)) ? -1 : 0;
}

}  // extern "C"

int vqldapi_post_result(LDAP* ld, int msgid, LDAPMessage* result) {
    vqldapi_mutex_lock(ld, LDAP_PEND_LOCK);
    LDAPPend* lp = nullptr;
    if (msgid == LDAP_RES_ANY) {
        for (lp = ld->ld_pend; lp != nullptr && lp->lp_sema == nullptr; lp = lp->lp_next) {
        }
    } else {
        for (lp = ld->ld_pend; lp != nullptr && lp->lp_msgid != msgid; lp = lp->lp_next) {
        }
    }
    if (lp == nullptr) {
        lp = static_cast<LDAPPend*>(ldap_x_calloc(1, sizeof(LDAPPend)));
        if (lp == nullptr) {
            vqldapi_mutex_unlock(ld, LDAP_PEND_LOCK);
            vqldapi_set_error(ld, LDAP_NO_MEMORY, nullptr, nullptr);
            return -1;
        }
        lp->lp_msgid = msgid;
        lp->lp_result = result;
        lp->lp_next = ld->ld_pend;
        if (lp->lp_next != nullptr) lp->lp_next->lp_prev = lp;
        ld->ld_pend = lp;
    } else {
        lp->lp_msgid = msgid;
        lp->lp_result = result;
        if (lp->lp_sema != nullptr && ld->ld_thread2.ltf_sema_post != nullptr)
            ld->ld_thread2.ltf_sema_post(lp->lp_sema);
    }
    vqldapi_mutex_unlock(ld, LDAP_PEND_LOCK);
    return 0;
}

int ldap_abandoned(LDAP* ld, int msgid) {
    vqldapi_mutex_lock(ld, LDAP_ABANDON_LOCK);
    bool found = false;
    for (int* p = ld->ld_abandoned; p != nullptr && *p != -1; ++p) {
        if (*p == msgid) {
            found = true;
            break;
        }
    }
    vqldapi_mutex_unlock(ld, LDAP_ABANDON_LOCK);
    return found;
}

int ldap_mark_abandoned(LDAP* ld, int msgid) {
    vqldapi_mutex_lock(ld, LDAP_ABANDON_LOCK);
    int rc = -1;
    int* p = ld->ld_abandoned;
    while (p != nullptr && *p != -1 && *p != msgid) ++p;
    if (p != nullptr && *p == msgid) {
        for (; *p != -1; ++p) p[0] = p[1];
        rc = 0;
    }
    vqldapi_mutex_unlock(ld, LDAP_ABANDON_LOCK);
    return rc;
}
