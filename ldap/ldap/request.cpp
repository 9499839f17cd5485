// Outstanding requests and the connections they travel on: choosing or opening a connection,
// writing a request, reference counts, and what happens when a connection is lost.
#include <errno.h>
#include <poll.h>
#include <string.h>
#include <strings.h>
#include <time.h>

#include "lber_int.h"
#include "ldap_int.h"

namespace {

// Two null hosts count as equal, one null host matches nothing, and real names compare without
// regard to case.
bool vqldapi_same_host(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) return a == b;
    return strcasecmp(a, b) == 0;
}

// The outer loop runs over the connections, so their order in ld_conns decides, not the order of
// srvlist: a newer connection to the second server is chosen before an older one to the first.
// Host, port and options must all agree, which keeps a secure server from sharing a plain
// connection.
LDAPConn* find_connection(LDAP* ld, LDAPServer* srvlist) {
    for (LDAPConn* lc = ld->ld_conns; lc != nullptr; lc = lc->lconn_next) {
        LDAPServer* ls = lc->lconn_server;
        if (ls == nullptr) continue;
        for (LDAPServer* srv = srvlist; srv != nullptr; srv = srv->lsrv_next) {
            if (vqldapi_same_host(ls->lsrv_host, srv->lsrv_host) &&
                ls->lsrv_port == srv->lsrv_port && ls->lsrv_options == srv->lsrv_options)
                return lc;
        }
    }
    return nullptr;
}

// Each use counted here must be given back with one vqldapi_free_connection call in
// VQLDAP_DROP_USE mode.
void use_connection(LDAPConn* lc) {
    ++lc->lconn_refcnt;
    lc->lconn_lastused = time(nullptr);
}

// The rebind function and its argument as they were when a bind began: the function is asked
// again to free what it gave, whatever another thread sets meanwhile.
struct Rebind {
    LDAP_REBINDPROC_CALLBACK* fn;
    void* arg;
};

// Both fields are copied under one lock, so the function never gets paired with an argument set
// for a different one.
Rebind vqldapi_rebind_of(LDAP* ld) {
    VqldapLock options(ld, LDAP_OPTION_LOCK);
    return Rebind{ld->ld_rebind_fn, ld->ld_rebind_arg};
}

// A socket buffer that starts over: no descriptor, nothing read ahead.
void vqldapi_reset_sockbuf(Sockbuf* sb) {
    sb->sb_sd = -1;
    sb->sb_rpos = sb->sb_rend = 0;
}

// A connection closed while requests still use it (a forced close: a dead default connection
// dropped by a reconnecting bind, a referral connection whose bind failed) leaves them without a
// connection: they can get no answer any more, and a wait for one of them reports the loss.
void vqldapi_detach_requests(LDAP* ld, LDAPConn* lc) {
    // Runs before the connection is freed. A request that kept its pointer would later drop a use
    // on freed memory, whereas vqldapi_free_request skips the release when lr_conn is null.
    VqldapLock requests(ld, LDAP_REQ_LOCK);
    for (LDAPRequest* lr = ld->ld_requests; lr != nullptr; lr = lr->lr_next) {
        if (lr->lr_conn != lc) continue;
        lr->lr_conn = nullptr;
        lr->lr_status = LDAP_REQST_CONNDEAD;
    }
}

}  // namespace

// Frees the whole chain behind the given server, so a server kept elsewhere must be cut out of the
// list first.
void vqldapi_free_servers(LDAPServer* srvlist) {
    while (srvlist != nullptr) {
        LDAPServer* next = srvlist->lsrv_next;
        ldap_memfree(srvlist->lsrv_host);
        ldap_memfree(srvlist->lsrv_dn);
        ldap_x_free(srvlist);
        srvlist = next;
    }
}

void vqldapi_set_ber_options(LDAP* ld, BerElement* ber) {
    ber->ber_options = static_cast<unsigned char>(ld->ld_lberoptions);
}

int vqldapi_connection_version(LDAP* ld) {
    VqldapLock connections(ld, LDAP_CONN_LOCK);
    // While vqldapi_new_connection binds, the new connection stands in as the default, so a
    // version lowered there is what this returns.
    return ld->ld_defconn != nullptr ? ld->ld_defconn->lconn_version
                                     : vqldapi_option(ld, ld->ld_version);
}

int vqldapi_alloc_ber_with_options(LDAP* ld, BerElement** berp) {
    {
        VqldapLock options(ld, LDAP_OPTION_LOCK);
        *berp = ber_alloc_t(0);
        if (*berp != nullptr) vqldapi_set_ber_options(ld, *berp);
    }
    if (*berp != nullptr) return LDAP_SUCCESS;
    vqldapi_set_error(ld, LDAP_NO_MEMORY, nullptr, nullptr);
    return LDAP_NO_MEMORY;
}

// Returns VQLDAP_FLUSHED, VQLDAP_FLUSH_PENDING (async mode only) or VQLDAP_FLUSH_FAILED. A failure
// has already marked the connection and its requests dead, so the caller must hold the connections
// and requests locks.
int vqldapi_ber_flush(LDAP* ld, Sockbuf* sb, BerElement* ber, int freeit, VqldapFlushMode mode) {
    const bool async = mode == VQLDAP_FLUSH_ASYNC;
    for (;;) {
        // Cleared before each attempt, because a leftover EAGAIN would make a real failure look
        // like a full socket.
        vqldapi_set_errno(ld, 0);
        if (ber_flush(sb, ber, freeit) == 0) return VQLDAP_FLUSHED;
        int e = vqldapi_get_errno(ld);
        // A failed flush with errno still 0 counts as unfinished in async mode, but as a lost
        // connection in waiting mode.
        bool not_yet = e == EAGAIN || e == EINPROGRESS || (async && e == 0);
        if (!not_yet) {
            vqldapi_connection_lost_nolock(ld, sb);
            return VQLDAP_FLUSH_FAILED;
        }
        if (async) return VQLDAP_FLUSH_PENDING;
        // Wait until the socket takes more bytes instead of retrying at once.
        int fd = vqldapi_sb_fd(sb);
        if (fd >= 0) {
            pollfd pfd{fd, POLLOUT, 0};
            // The result is not needed: whether the socket became writable, failed or the second
            // ran out, the next ber_flush finds out.
            poll(&pfd, 1, 1000);
        }
    }
}

// A null sb means every connection of the handle. Nothing is freed here: the requests stay listed
// as dead until a wait for them reports the loss. The caller holds the locks.
void vqldapi_connection_lost_nolock(LDAP* ld, Sockbuf* sb) {
    for (LDAPRequest* lr = ld->ld_requests; lr != nullptr; lr = lr->lr_next) {
        LDAPConn* lc = lr->lr_conn;
        if (lc == nullptr || (sb != nullptr && lc->lconn_sb != sb)) continue;
        lr->lr_status = LDAP_REQST_CONNDEAD;
        // Several requests may share a connection; the status test clears its poll interest only
        // once.
        if (lc->lconn_status != LDAP_CONNST_DEAD) {
            lc->lconn_status = LDAP_CONNST_DEAD;
            vqldapi_iostatus_interest_clear(ld, lc->lconn_sb);
        }
    }
    // A connection that carries no request is just as unusable.
    for (LDAPConn* lc = ld->ld_conns; lc != nullptr; lc = lc->lconn_next) {
        if ((sb == nullptr || lc->lconn_sb == sb) && lc->lconn_status != LDAP_CONNST_DEAD) {
            lc->lconn_status = LDAP_CONNST_DEAD;
            vqldapi_iostatus_interest_clear(ld, lc->lconn_sb);
        }
    }
}

// Compares the request's own id, not lr_origid, so the answer to a referred request finds that
// child and not the top request. Returns null when no request has the id.
LDAPRequest* vqldapi_find_request_by_msgid(LDAP* ld, int msgid) {
    for (LDAPRequest* lr = ld->ld_requests; lr != nullptr; lr = lr->lr_next) {
        if (lr->lr_msgid == msgid) return lr;
    }
    return nullptr;
}

// Frees the request with all its descendants. Each recursive call unlinks its child from lr_child,
// which is what ends the loop below. VQLDAP_RELEASE_CONN drops one connection use per request;
// with VQLDAP_KEEP_CONN the caller still owes that drop.
void vqldapi_free_request(LDAP* ld, LDAPRequest* lr, VqldapRequestConn conn) {
    if (LDAPRequest* parent = lr->lr_parent) {
        // The parent's result is held back while this count is above zero, so a child that goes
        // away must lower it.
        --parent->lr_outrefcnt;
        LDAPRequest** link = &parent->lr_child;
        while (*link != nullptr && *link != lr) link = &(*link)->lr_sibling;
        if (*link == lr) *link = lr->lr_sibling;
    }
    while (lr->lr_child != nullptr) vqldapi_free_request(ld, lr->lr_child, conn);
    if (conn == VQLDAP_RELEASE_CONN && lr->lr_conn != nullptr) {
        vqldapi_free_connection(ld, lr->lr_conn, nullptr, nullptr, VQLDAP_DROP_USE,
                                VQLDAP_SEND_UNBIND);
    }
    // A null lr_prev means either the head of the list or a request not in it; only the head may
    // move ld_requests.
    if (lr->lr_prev == nullptr) {
        if (ld->ld_requests == lr) ld->ld_requests = lr->lr_next;
    } else {
        lr->lr_prev->lr_next = lr->lr_next;
    }
    if (lr->lr_next != nullptr) lr->lr_next->lr_prev = lr->lr_prev;
    if (lr->lr_ber != nullptr) ber_free(lr->lr_ber, 1);
    ldap_memfree(lr->lr_res_error);
    ldap_memfree(lr->lr_res_matched);
    ldap_memfree(lr->lr_binddn);
    ldap_x_free(lr);
}

// VQLDAP_DROP_USE gives back one use and closes only when none is left; VQLDAP_FORCE_CLOSE closes
// whatever the count. With two uses, the first drop leaves 1 and only updates the time, and the
// second reaches 0 and closes. After a close lc is gone, so callers must not touch it.
void vqldapi_free_connection(LDAP* ld, LDAPConn* lc, LDAPControl** serverctrls, LDAPControl**,
                             VqldapClose close, VqldapUnbind unbind) {
    if (lc == nullptr) return;
    if (close == VQLDAP_DROP_USE && --lc->lconn_refcnt > 0) {
        lc->lconn_lastused = time(nullptr);
        return;
    }
    // A dead connection gets no unbind, and its poll interest was cleared when it was marked dead.
    if (lc->lconn_status == LDAP_CONNST_CONNECTED) {
        vqldapi_iostatus_interest_clear(ld, lc->lconn_sb);
        if (unbind == VQLDAP_SEND_UNBIND) vqldapi_send_unbind(ld, lc->lconn_sb, serverctrls);
    }
    vqldapi_detach_requests(ld, lc);
    vqldapi_close_connection(ld, lc->lconn_sb);
    for (LDAPConn** link = &ld->ld_conns; *link != nullptr; link = &(*link)->lconn_next) {
        if (*link == lc) {
            *link = lc->lconn_next;
            break;
        }
    }
    if (ld->ld_defconn == lc) ld->ld_defconn = nullptr;
    vqldapi_free_servers(lc->lconn_server);
    ldap_memfree(lc->lconn_krbinstance);
    // The handle's own buffer outlives the connection and is reset for the next default
    // connection; any other buffer belongs to the connection and goes with it.
    if (lc->lconn_sb != ld->ld_sbp) {
        ber_sockbuf_free(lc->lconn_sb);
    } else {
        vqldapi_reset_sockbuf(lc->lconn_sb);
    }
    if (lc->lconn_ber != nullptr) ber_free(lc->lconn_ber, 1);
    ldap_memfree(lc->lconn_binddn);
    ldap_x_free(lc);
}

// On success the connection is listed with a use count of 0, so the caller must add its own use.
// The server that answered moves from *srvlistp into the connection; the caller still frees the
// rest of the list. Returns null on failure.
LDAPConn* vqldapi_new_connection(LDAP* ld, LDAPServer** srvlistp, VqldapSockbuf sockbuf,
                                 VqldapConnect connect, VqldapBind bind) {
    auto* lc = static_cast<LDAPConn*>(ldap_x_calloc(1, sizeof(LDAPConn)));
    if (lc == nullptr) {
        vqldapi_set_error(ld, LDAP_NO_MEMORY, nullptr, nullptr);
        return nullptr;
    }
    if (sockbuf == VQLDAP_HANDLE_SOCKBUF) {
        lc->lconn_sb = ld->ld_sbp;
    } else {
        if ((lc->lconn_sb = ber_sockbuf_alloc()) == nullptr) {
            ldap_x_free(lc);
            vqldapi_set_error(ld, LDAP_NO_MEMORY, nullptr, nullptr);
            return nullptr;
        }
        vqldapi_reset_sockbuf(lc->lconn_sb);
        VqldapLock options(ld, LDAP_OPTION_LOCK);
        // The new buffer takes over the handle's I/O functions, so all connections read and write
        // the same way.
        lc->lconn_sb->sb_ext_io_fns = ld->ld_sbp->sb_ext_io_fns;
        lc->lconn_sb->sb_read_fn = ld->ld_sbp->sb_read_fn;
        lc->lconn_sb->sb_write_fn = ld->ld_sbp->sb_write_fn;
        if (lc->lconn_sb->sb_ext_io_fns.lbextiofn_socket_arg == ld->ld_sbp) {
            // The compatibility adapters read their functions from the buffer itself.
            lc->lconn_sb->sb_ext_io_fns.lbextiofn_socket_arg = lc->lconn_sb;
        }
    }
    lc->lconn_version = vqldapi_option(ld, ld->ld_version);

    // Only for a connection not yet in ld_conns; once it is linked, vqldapi_free_connection has to
    // undo it.
    auto discard = [&]() {
        if (lc->lconn_sb != ld->ld_sbp) ber_sockbuf_free(lc->lconn_sb);
        ldap_x_free(lc);
        return static_cast<LDAPConn*>(nullptr);
    };

    if (connect == VQLDAP_CONNECT) {
        LDAPServer* prev = nullptr;
        LDAPServer* srv = *srvlistp;
        // Servers are tried in list order until one connects, with prev trailing so that the
        // chosen one can be unlinked.
        for (; srv != nullptr; prev = srv, srv = srv->lsrv_next) {
            if (vqldapi_connect_to_host(ld, lc->lconn_sb, srv->lsrv_host, srv->lsrv_port,
                                        (srv->lsrv_options & LDAP_SRV_OPT_SECURE) != 0,
                                        &lc->lconn_krbinstance) == 0)
                break;
        }
        if (srv == nullptr) return discard();
        if (prev == nullptr) {
            *srvlistp = srv->lsrv_next;
        } else {
            prev->lsrv_next = srv->lsrv_next;
        }
        // With servers A, B, C and B answering, the caller keeps A, C and the connection owns B
        // alone. Without this cut, freeing the connection's server would free C too, and the
        // caller would free it again.
        srv->lsrv_next = nullptr;
        lc->lconn_server = srv;
        lc->lconn_sb->sb_rpos = lc->lconn_sb->sb_rend = 0;
    }
    lc->lconn_status = LDAP_CONNST_CONNECTED;
    lc->lconn_next = ld->ld_conns;
    ld->ld_conns = lc;

    if (bind == VQLDAP_NO_BIND) return lc;

    // Without a rebind function these defaults make an anonymous simple bind.
    char* dn = const_cast<char*>("");
    char* pw = const_cast<char*>("");
    int method = LDAP_AUTH_SIMPLE;
    const Rebind rebind = vqldapi_rebind_of(ld);
    bool from_rebind = rebind.fn != nullptr;
    if (from_rebind) {
        // The fifth argument is 0 to ask for the credentials and 1, after the bind, to hand them
        // back for freeing.
        int rc = rebind.fn(ld, &dn, &pw, &method, 0, rebind.arg);
        if (rc != LDAP_SUCCESS) {
            vqldapi_set_error(ld, rc, nullptr, nullptr);
            vqldapi_free_connection(ld, lc, nullptr, nullptr, VQLDAP_FORCE_CLOSE, VQLDAP_NO_UNBIND);
            return nullptr;
        }
    }
    // Requests sent without a server list travel on ld_defconn, so the new connection takes that
    // place during the bind and the old default returns afterwards.
    LDAPConn* saved_defconn = ld->ld_defconn;
    ld->ld_defconn = lc;
    // Keeps the connection open across the bind: the count goes 0 to 1 here, 2 while the bind
    // request runs and back to 1 when it is freed. Without it that last drop would reach 0 and
    // close lc under this function.
    ++lc->lconn_refcnt;
    int err;
    for (;;) {
        err = ldap_bind_s(ld, dn, pw, method);
        // A server that does not speak this version answers with a protocol error.
        if (err == LDAP_PROTOCOL_ERROR && lc->lconn_version >= LDAP_VERSION3) {
            // Version 3 falls back to 2 and binds again; a protocol error at version 2 fails the
            // test and ends the loop.
            --lc->lconn_version;
            continue;
        }
        break;
    }
    ld->ld_defconn = saved_defconn;
    --lc->lconn_refcnt;
    // The rebind function frees what it supplied, on every path.
    if (from_rebind) rebind.fn(ld, &dn, &pw, &method, 1, rebind.arg);
    if (err != LDAP_SUCCESS) {
        vqldapi_free_connection(ld, lc, nullptr, nullptr, VQLDAP_FORCE_CLOSE, VQLDAP_NO_UNBIND);
        return nullptr;
    }
    return lc;
}

int vqldapi_open_ldap_defconn(LDAP* ld) {
    auto* srv = static_cast<LDAPServer*>(ldap_x_calloc(1, sizeof(LDAPServer)));
    if (srv == nullptr || !vqldapi_default_host(ld, &srv->lsrv_host)) {
        ldap_x_free(srv);
        vqldapi_set_error(ld, LDAP_NO_MEMORY, nullptr, nullptr);
        return -1;
    }
    srv->lsrv_port = ld->ld_defport;
    if (vqldapi_option_on(ld, LDAP_BITOPT_SSL)) srv->lsrv_options |= LDAP_SRV_OPT_SECURE;
    LDAPServer* list = srv;
    LDAPConn* lc =
        vqldapi_new_connection(ld, &list, VQLDAP_HANDLE_SOCKBUF, VQLDAP_CONNECT, VQLDAP_NO_BIND);
    // After a success the list is empty, since the connection took the server; after a failure it
    // still holds it.
    vqldapi_free_servers(list);
    if (lc == nullptr) return -1;
    ld->ld_defconn = lc;
    // The handle's own use, which keeps the default connection open when its last request
    // finishes.
    ++lc->lconn_refcnt;
    return 0;
}

int vqldapi_send_initial_request(LDAP* ld, int msgid, unsigned long msgtype, char* dn,
                                 BerElement* ber) {
    VqldapLock connections(ld, LDAP_CONN_LOCK);
    // Only a bind passes its dn on, and a non-null dn is also what marks the request as a bind
    // further down.
    return vqldapi_send_server_request(ld, ber, msgid, nullptr, nullptr, nullptr,
                                       msgtype == LDAP_REQ_BIND ? dn : nullptr, VQLDAP_NO_BIND);
}

// Takes over ber in every case: the request keeps it, or it is freed on failure. When lc is null,
// srvlist is used up as well. Returns msgid, or -1.
int vqldapi_send_server_request(LDAP* ld, BerElement* ber, int msgid, LDAPRequest* parentreq,
                                LDAPServer* srvlist, LDAPConn* lc, char* bindreqdn,
                                VqldapBind bind) {
    VqldapLock connections(ld, LDAP_CONN_LOCK);
    bool parent_counted = false;
    auto fail = [&](int err) {
        // LDAP_SUCCESS here means that the callee failed and the handle's error is left as it
        // stands.
        if (err != LDAP_SUCCESS) vqldapi_set_error(ld, err, nullptr, nullptr);
        if (parent_counted) --parentreq->lr_outrefcnt;
        ber_free(ber, 1);
        return -1;
    };

    if (lc == nullptr) {
        if (srvlist == nullptr) {
            if (ld->ld_defconn == nullptr) {
                VqldapLock options(ld, LDAP_OPTION_LOCK);
                // Under the reconnect option only a bind may open a new default connection. It is
                // opened without binding, so any other request gets LDAP_SERVER_DOWN instead of
                // running unauthenticated.
                if (bindreqdn == nullptr && (ld->ld_options & LDAP_BITOPT_RECONNECT)) {
                    options.unlock();
                    return fail(LDAP_SERVER_DOWN);
                }
                int rc = vqldapi_open_ldap_defconn(ld);
                options.unlock();
                if (rc != 0) return fail(LDAP_SUCCESS);
            }
            lc = ld->ld_defconn;
        } else {
            if ((lc = find_connection(ld, srvlist)) == nullptr) {
                if (bind == VQLDAP_BIND && parentreq != nullptr) {
                    // Counted before the connection is opened, because the bind inside reads
                    // messages and the parent must not be completed and freed meanwhile.
                    // parent_counted keeps the later step from counting it twice.
                    ++parentreq->lr_outrefcnt;
                    parent_counted = true;
                }
                lc = vqldapi_new_connection(ld, &srvlist, VQLDAP_OWN_SOCKBUF, VQLDAP_CONNECT, bind);
            }
            vqldapi_free_servers(srvlist);
            if (lc == nullptr) return fail(LDAP_SUCCESS);
        }
    }
    if (lc->lconn_status != LDAP_CONNST_CONNECTED) return fail(LDAP_SERVER_DOWN);
    use_connection(lc);

    auto* lr = static_cast<LDAPRequest*>(ldap_x_calloc(1, sizeof(LDAPRequest)));
    if (lr == nullptr ||
        (bindreqdn != nullptr && (lr->lr_binddn = vqldapi_strdup(bindreqdn)) == nullptr)) {
        ldap_x_free(lr);
        vqldapi_free_connection(ld, lc, nullptr, nullptr, VQLDAP_DROP_USE, VQLDAP_NO_UNBIND);
        return fail(LDAP_NO_MEMORY);
    }
    lr->lr_msgid = msgid;
    lr->lr_status = LDAP_REQST_INPROGRESS;
    lr->lr_res_errno = LDAP_SUCCESS;
    lr->lr_ber = ber;
    lr->lr_conn = lc;
    if (parentreq != nullptr) {
        if (!parent_counted) ++parentreq->lr_outrefcnt;
        // Answers to a referred request are filed under the top request's id. If request 5 is
        // referred as 6 and that as 7, both carry lr_origid 5, with lr_parentcnt 1 and 2.
        lr->lr_origid = parentreq->lr_origid;
        lr->lr_parentcnt = parentreq->lr_parentcnt + 1;
        lr->lr_parent = parentreq;
        lr->lr_sibling = parentreq->lr_child;
        parentreq->lr_child = lr;
    } else {
        lr->lr_origid = msgid;
    }

    // Taken after the connections lock, the same order the waiting side uses; the reverse could
    // deadlock. The request is listed before it is written, so a connection lost during the flush
    // marks it too.
    VqldapLock requests(ld, LDAP_REQ_LOCK);
    lr->lr_next = ld->ld_requests;
    if (lr->lr_next != nullptr) lr->lr_next->lr_prev = lr;
    ld->ld_requests = lr;

    const bool async = vqldapi_option_on(ld, LDAP_BITOPT_ASYNC);
    int rc =
        vqldapi_ber_flush(ld, lc->lconn_sb, ber, 0, async ? VQLDAP_FLUSH_ASYNC : VQLDAP_FLUSH_WAIT);
    if (rc == VQLDAP_FLUSH_FAILED || (rc == VQLDAP_FLUSH_PENDING && !async)) {
        vqldapi_set_error(ld, LDAP_SERVER_DOWN, nullptr, nullptr);
        // The request owns ber and its place under the parent, so freeing it undoes both and fail
        // must not be used here. The connection is kept for the next line, which drops the use
        // without sending an unbind on a broken connection.
        vqldapi_free_request(ld, lr, VQLDAP_KEEP_CONN);
        vqldapi_free_connection(ld, lc, nullptr, nullptr, VQLDAP_DROP_USE, VQLDAP_NO_UNBIND);
        return -1;
    }
    // Part of the request is still unsent, so the connection is watched for writing instead of
    // reading.
    if (rc == VQLDAP_FLUSH_PENDING) {
        lr->lr_status = LDAP_REQST_WRITING;
        vqldapi_iostatus_interest_write(ld, lc->lconn_sb);
    } else {
        // Kept readable, so that a referral can re-encode the request.
        if (parentreq == nullptr) ber_reset(ber, 1);
        vqldapi_iostatus_interest_read(ld, lc->lconn_sb);
    }
    requests.unlock();
    connections.unlock();
    vqldapi_set_error(ld, LDAP_SUCCESS, nullptr, nullptr);
    return msgid;
}
