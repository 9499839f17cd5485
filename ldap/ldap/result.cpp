// Receiving responses: the wait with its time-out, reading one message and matching it to its
// request, the queue of received chains, abandoned ids, and freeing messages.
#include <errno.h>
#include <string.h>
#include <sys/time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "lber_int.h"
#include "ldap_int.h"
#include "vqcommon/vq_assert.h"

namespace {

// The operations a server may send (the protocol's response types, the intermediate response
// included). Any other tag is no message a caller can be given: it would go out as its type, or,
// with tag 0, read as a time-out.
bool vqldapi_is_response_type(ber_tag_t tag) {
    switch (tag) {
        case LDAP_RES_BIND:
        case LDAP_RES_SEARCH_ENTRY:
        case LDAP_RES_SEARCH_RESULT:
        case LDAP_RES_MODIFY:
        case LDAP_RES_ADD:
        case LDAP_RES_DELETE:
        case LDAP_RES_MODRDN:
        case LDAP_RES_COMPARE:
        case LDAP_RES_SEARCH_REFERENCE:
        case LDAP_RES_EXTENDED:
        case LDAP_RES_INTERMEDIATE:
            return true;
        default:
            return false;
    }
}

// A result is never followed by an entry, reference or intermediate response in a queued chain,
// so a chain holds one exactly when its last message is one.
bool vqldapi_chain_has_result(const LDAPMessage* lm) {
    return lm->lm_tail != nullptr && !vqldapi_is_interim_response(lm->lm_tail->lm_msgtype);
}

// Takes a chain out of the queue at *link: all of it, or only its first message (the rest
// stays queued in its place).
LDAPMessage* vqldapi_unlink_chain(LDAPMessage** link, int all) {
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
    VqldapLock requests(ld, LDAP_REQ_LOCK);
    VqldapLock responses(ld, LDAP_RESP_LOCK);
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
            bool take = !all || vqldapi_chain_has_result(lm);
            LDAPRequest* lr = vqldapi_find_request_by_msgid(ld, lm->lm_msgid);
            if (lr != nullptr && lr->lr_outrefcnt > 0) take = false;
            if (take) *result = vqldapi_unlink_chain(link, all);
            break;
        }
        link = &lm->lm_next;
    }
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
void vqldapi_note_bind_result(LDAP* ld, LDAPRequest* lr, BerElement* ber, int tag) {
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

// Reading one message from a connection goes in three steps: the read (the element, its id and
// request), the referral step (referrals followed, finished children folded into their parents)
// and the queue step (the message handed out or filed with the responses of its request). Each
// step gives kReadGoOn to let the next one run, or what the whole read gives: nothing for the
// caller yet, a failure (error state set), or the type of the message handed out.
enum ReadResult : int { kReadNothingYet = -2, kReadFailed = -1, kReadGoOn = 0 };

// A message taken off a connection: its element, id and type, and its request (none for an
// unsolicited notice, id 0).
struct Incoming {
    BerElement* ber = nullptr;
    ber_int_t id = 0;
    ber_tag_t tag = 0;
    LDAPRequest* lr = nullptr;
};

// What the referral step leaves for the queue step: whether the caller may be given the message
// now, and whether it is a result built for a request whose referrals are done (it takes the place
// of one filed earlier).
struct Delivery {
    bool may_return = true;
    bool built = false;
};

// An incomplete message stays on the connection for the next read; one for no live request is
// dropped.
int vqldapi_read_step(LDAP* ld, Sockbuf* sb, LDAPConn* lc, Incoming* in) {
    BerElement* ber = lc->lconn_ber;
    if (ber == nullptr && vqldapi_alloc_ber_with_options(ld, &ber) != LDAP_SUCCESS)
        return kReadFailed;
    lc->lconn_ber = nullptr;
    vqldapi_set_errno(ld, 0);
    ber_len_t len;
    ber_tag_t tag = ber_get_next(sb, &len, ber);
    if (tag != LBER_SEQUENCE) {
        int e = vqldapi_get_errno(ld);
        if (tag == LBER_ERROR && e == EAGAIN) {
            lc->lconn_ber = ber;  // resumed by the next read
            return kReadNothingYet;
        }
        ber_free(ber, 1);
        if (tag == LBER_ERROR) {
            vqldapi_set_error(ld, LDAP_SERVER_DOWN, nullptr, nullptr);
            vqldapi_connection_lost_nolock(ld, sb);
        } else {
            vqldapi_set_error(ld, LDAP_LOCAL_ERROR, nullptr, nullptr);
        }
        return kReadFailed;
    }

    ber_int_t id;
    if (ber_scanf(ber, "i", &id) == LBER_ERROR) {
        ber_free(ber, 1);
        vqldapi_set_error(ld, LDAP_DECODING_ERROR, nullptr, nullptr);
        return kReadFailed;
    }
    LDAPRequest* lr = nullptr;
    if (ldap_abandoned(ld, id) ||
        (id != 0 && (lr = vqldapi_find_request_by_msgid(ld, id)) == nullptr)) {
        ber_free(ber, 1);
        return kReadNothingYet;
    }
    tag = ber_peek_tag(ber, &len);
    if (tag == LBER_ERROR || !vqldapi_is_response_type(tag)) {
        ber_free(ber, 1);
        vqldapi_set_error(ld, LDAP_DECODING_ERROR, nullptr, nullptr);
        return kReadFailed;
    }
    if (lr != nullptr) {
        id = lr->lr_origid;
        lr->lr_res_msgtype = static_cast<int>(tag);
    }
    *in = Incoming{ber, id, tag, lr};
    return kReadGoOn;
}

// Follows the referrals a result or reference brings. A message whose request still waits for
// referred requests is dropped (in->ber null); a finished child request is folded into its parents,
// and when the top request is done its result is delivered, rebuilt from the merged outcome unless
// the top request's own result arrived without referrals.
int vqldapi_referral_step(LDAP* ld, LDAPConn* lc, Incoming* in, Delivery* d) {
    LDAPRequest* lr = in->lr;
    // An entry or an intermediate response brings no referral and leaves its request outstanding.
    if (lr == nullptr || in->tag == LDAP_RES_SEARCH_ENTRY || in->tag == LDAP_RES_INTERMEDIATE)
        return kReadGoOn;
    int refcnt = 0;
    int chased = 0;
    vqldapi_check_for_refs(ld, lr, in->ber, lc->lconn_version, &refcnt, &chased);
    if (chased > 0 || lr->lr_outrefcnt > 0) {
        ber_free(in->ber, 1);
        in->ber = nullptr;
        lr->lr_status = LDAP_REQST_CHASINGREFS;
        d->may_return = false;
        return kReadGoOn;
    }
    if (in->tag == LDAP_RES_SEARCH_REFERENCE) return kReadGoOn;

    // "Simple": a top request whose result brought no referral is handed out as read.
    const bool simple = lr->lr_parent == nullptr && refcnt == 0;
    if (lr->lr_parent == nullptr && in->tag == LDAP_RES_BIND)
        vqldapi_note_bind_result(ld, lr, in->ber, in->tag);
    if (lr->lr_parent != nullptr) {
        ber_free(in->ber, 1);
        in->ber = nullptr;
    }
    // Climb while each finished child completes its parent.
    while (lr->lr_parent != nullptr) {
        LDAPRequest* parent = lr->lr_parent;
        vqldapi_merge_error_info(ld, parent, lr);
        vqldapi_free_request(ld, lr, VQLDAP_RELEASE_CONN);
        lr = parent;
        if (lr->lr_outrefcnt > 0) break;
    }
    if (lr->lr_parent != nullptr || lr->lr_outrefcnt > 0 ||
        vqldapi_is_interim_response(lr->lr_res_msgtype)) {
        d->may_return = in->ber != nullptr;
        return kReadGoOn;
    }
    in->id = lr->lr_msgid;
    in->tag = static_cast<ber_tag_t>(lr->lr_res_msgtype);
    if (!simple || in->ber == nullptr) {
        if (in->ber != nullptr) ber_free(in->ber, 1);
        in->ber = nullptr;
        if (build_result_ber(ld, &in->ber, lr) != LDAP_SUCCESS) {
            in->ber = nullptr;
            vqldapi_free_request(ld, lr, VQLDAP_RELEASE_CONN);
            return kReadFailed;
        }
        d->built = true;
    }
    vqldapi_free_request(ld, lr, VQLDAP_RELEASE_CONN);
    return kReadGoOn;
}

// Hands the message to the caller when it is the one asked for (for "all", when it completes its
// chain), else files it at the end of its request's chain of entries, references and intermediate
// responses.
int vqldapi_queue_step(LDAP* ld, int msgid, int all, const Incoming& in, const Delivery& d,
                       LDAPMessage** result) {
    if (in.ber == nullptr) return kReadNothingYet;
    // The read step let through response types only, and a built result takes its request's.
    VQ_ASSERT(vqldapi_is_response_type(in.tag));
    auto* msg = static_cast<LDAPMessage*>(ldap_x_calloc(1, sizeof(LDAPMessage)));
    if (msg == nullptr) {
        ber_free(in.ber, 1);
        vqldapi_set_error(ld, LDAP_NO_MEMORY, nullptr, nullptr);
        return kReadFailed;
    }
    msg->lm_msgid = in.id;
    msg->lm_msgtype = static_cast<int>(in.tag);
    msg->lm_ber = in.ber;
    vqldapi_add_result_to_cache(ld, msg);

    bool found = false;
    if (d.may_return && (msgid == LDAP_RES_ANY || in.id == msgid)) {
        // A result goes out after what its request received before it.
        if (!vqldapi_is_interim_response(static_cast<int>(in.tag))) {
            found = true;
        } else if (!all) {
            *result = msg;
            vqldapi_set_error(ld, LDAP_SUCCESS, nullptr, nullptr);
            return static_cast<int>(in.tag);
        }
    }

    VqldapLock responses(ld, LDAP_RESP_LOCK);
    LDAPMessage** link = &ld->ld_responses;
    while (*link != nullptr && (*link)->lm_msgid != in.id) link = &(*link)->lm_next;
    if (*link == nullptr) {
        if (found) {
            responses.unlock();
            *result = msg;
            vqldapi_set_error(ld, LDAP_SUCCESS, nullptr, nullptr);
            return static_cast<int>(in.tag);
        }
        msg->lm_tail = msg;
        msg->lm_next = ld->ld_responses;
        ld->ld_responses = msg;
        return kReadNothingYet;
    }
    LDAPMessage* chain = *link;
    // The last entry, reference or intermediate response: the tail, unless a result already ends
    // the chain.
    LDAPMessage* last = chain;
    if (chain->lm_tail != nullptr && vqldapi_is_interim_response(chain->lm_tail->lm_msgtype)) {
        last = chain->lm_tail;
    } else {
        while (last->lm_chain != nullptr &&
               vqldapi_is_interim_response(last->lm_chain->lm_msgtype)) {
            last = last->lm_chain;
        }
    }
    if (d.built && last->lm_chain != nullptr) {
        ldap_msgfree(last->lm_chain);
        last->lm_chain = msg;
    } else {
        msg->lm_chain = last->lm_chain;
        last->lm_chain = msg;
    }
    if (msg->lm_chain == nullptr) chain->lm_tail = msg;
    if (!found) return kReadNothingYet;
    *result = vqldapi_unlink_chain(link, all);
    responses.unlock();
    vqldapi_set_error(ld, LDAP_SUCCESS, nullptr, nullptr);
    return (*result)->lm_msgtype;
}

int read1msg(LDAP* ld, int msgid, int all, Sockbuf* sb, LDAPConn* lc, LDAPMessage** result) {
    Incoming in;
    int rc = vqldapi_read_step(ld, sb, lc, &in);
    if (rc != kReadGoOn) return rc;
    Delivery d;
    rc = vqldapi_referral_step(ld, lc, &in, &d);
    if (rc != kReadGoOn) return rc;
    return vqldapi_queue_step(ld, msgid, all, in, d, result);
}

bool vqldapi_has_buffered_bytes(LDAPConn* lc) {
    return lc->lconn_status == LDAP_CONNST_CONNECTED &&
           lc->lconn_sb->sb_rpos < lc->lconn_sb->sb_rend;
}

// read1msg with the socket buffer's reads limited to `wait_until_us` (0: no limit).
int vqldapi_read_with_limit(LDAP* ld, int msgid, int all, LDAPConn* lc, std::int64_t wait_until_us,
                            LDAPMessage** result) {
    // Set before every read (the value may outlive this wait: every read comes through here).
    Sockbuf* sb = lc->lconn_sb;
    sb->sb_wait_until_us = wait_until_us == 0 ? 0 : std::max<std::int64_t>(wait_until_us, 1);
    return read1msg(ld, msgid, all, sb, lc, result);
}

// What the wait gives besides the type of a message handed out (ldap_result's published answers).
enum WaitResult : int { kWaitTimedOut = 0, kWaitFailed = -1 };

// The application's result hook answers first when the cache is enabled: true with its answer in
// *rc (non-zero as it gave it; kWaitTimedOut, error set, under the local-only strategy), false
// when the wait goes on to the server.
bool vqldapi_answered_by_cache_hook(LDAP* ld, int msgid, int all, struct timeval* timeout,
                                    LDAPMessage** result, int* rc) {
    const LDAP_CF_RESULT_CALLBACK hook = vqldapi_cache_hooks(ld).lcf_result;
    if (hook == nullptr) return false;
    {
        VqldapLock cache(ld, LDAP_CACHE_LOCK);
        *rc = hook(ld, msgid, all, timeout, result);
    }
    if (*rc != 0) return true;
    if (vqldapi_option(ld, ld->ld_cache_strategy) == VQLDAP_CACHE_LOCAL_ONLY) {
        vqldapi_set_error(ld, LDAP_TIMEOUT, nullptr, nullptr);
        *rc = kWaitTimedOut;
        return true;
    }
    return false;
}

// A wait for one id needs its request: LDAP_SUCCESS, LDAP_PARAM_ERROR for an unknown id, or
// LDAP_SERVER_DOWN for a request whose connection died (the request is freed).
int vqldapi_request_state(LDAP* ld, int msgid) {
    if (msgid == LDAP_RES_ANY || msgid == 0) return LDAP_SUCCESS;
    // Connections before requests, the order every other path takes them in.
    VqldapLock connections(ld, LDAP_CONN_LOCK);
    VqldapLock requests(ld, LDAP_REQ_LOCK);
    LDAPRequest* lr = vqldapi_find_request_by_msgid(ld, msgid);
    if (lr == nullptr) return LDAP_PARAM_ERROR;
    if (lr->lr_status == LDAP_REQST_CONNDEAD) {
        vqldapi_free_request(ld, lr, VQLDAP_RELEASE_CONN);
        return LDAP_SERVER_DOWN;
    }
    return LDAP_SUCCESS;
}

// Whether the id waited for is still outstanding; when not, the error is set as for a wait that
// began on that id.
bool vqldapi_still_outstanding(LDAP* ld, int msgid) {
    int err = vqldapi_request_state(ld, msgid);
    if (err == LDAP_SUCCESS) return true;
    vqldapi_set_error(ld, err, nullptr, err == LDAP_PARAM_ERROR ? "unknown message id" : nullptr);
    return false;
}

// The end of the wait. The time-out counts down on the monotonic clock, which wall-clock changes do
// not move; reading an element waits for its bytes only as long as the time-out leaves (read_until
// on the socket buffers' clock, 0 for no limit): a reply that stops halfway stays buffered on its
// connection and the call times out.
class Deadline {
  public:
    using Clock = std::chrono::steady_clock;
    explicit Deadline(const struct timeval* timeout) : limited_(timeout != nullptr) {
        if (!limited_) return;
        long long usec = static_cast<long long>(timeout->tv_sec) * 1000000 + timeout->tv_usec;
        if (usec < 0) usec = 0;
        at_ = Clock::now() + std::chrono::microseconds(usec);
        readUntil_ = vqlberi_monotonic_us() + leftUs();
    }
    bool limited() const { return limited_; }
    bool passed() const { return limited_ && Clock::now() >= at_; }
    std::int64_t readUntil() const { return readUntil_; }
    // What is left of the time-out (nothing once it passed).
    struct timeval left() const {
        std::int64_t us = std::max<std::int64_t>(leftUs(), 0);
        struct timeval tv {};
        tv.tv_sec = static_cast<time_t>(us / 1000000);
        tv.tv_usec = static_cast<suseconds_t>(us % 1000000);
        VQ_ASSERT(tv.tv_sec >= 0 && tv.tv_usec >= 0 && tv.tv_usec < 1000000);
        return tv;
    }

  private:
    std::int64_t leftUs() const {
        return std::chrono::duration_cast<std::chrono::microseconds>(at_ - Clock::now()).count();
    }
    bool limited_;
    Clock::time_point at_{};
    std::int64_t readUntil_ = 0;
};

// Reads from the first connection that has bytes buffered already, under the connections and
// requests locks: what read1msg gives, or kReadNothingYet with *read false when none has.
int vqldapi_read_buffered(LDAP* ld, int msgid, int all, const Deadline& deadline,
                          LDAPMessage** result, bool* read) {
    *read = false;
    VqldapLock connections(ld, LDAP_CONN_LOCK);
    VqldapLock requests(ld, LDAP_REQ_LOCK);
    for (LDAPConn* lc = ld->ld_conns; lc != nullptr; lc = lc->lconn_next) {
        if (vqldapi_has_buffered_bytes(lc)) {
            *read = true;
            return vqldapi_read_with_limit(ld, msgid, all, lc, deadline.readUntil(), result);
        }
    }
    return kReadNothingYet;
}

// A wait for one id polls at most this long at a time: another thread may abandon the id meanwhile,
// after which nothing more comes for it (what still comes is dropped), and the wait must end soon
// after instead of sleeping on a silent connection.
constexpr suseconds_t kOneIdPollSliceUs = 100 * 1000;

bool vqldapi_waits_for_one_id(int msgid) {
    return msgid != LDAP_RES_ANY && msgid != 0;
}

// Waits for a connection to become readable within what is left of the time-out (for one id, at
// most a slice of it) and reads from each ready one until a read gives something: what read1msg
// gives, kReadNothingYet (nothing for the caller yet, a slice over, or a poll interrupted under
// the restart option), or the end of the wait: kWaitTimedOut or kWaitFailed, with the error set.
int vqldapi_poll_and_read(LDAP* ld, int msgid, int all, const Deadline& deadline,
                          LDAPMessage** result) {
    struct timeval left = deadline.left();
    struct timeval* limit = deadline.limited() ? &left : nullptr;
    struct timeval slice {
        0, kOneIdPollSliceUs
    };
    const bool sliced =
        vqldapi_waits_for_one_id(msgid) && (limit == nullptr || timercmp(&slice, limit, <));
    if (sliced) limit = &slice;
    int prc = vqldapi_iostatus_poll(ld, limit);
    if (prc == 0) {
        // The poll counts whole milliseconds, rounded down: the wait goes on to its very end.
        if (sliced || !deadline.passed()) return kReadNothingYet;
        vqldapi_set_error(ld, LDAP_TIMEOUT, nullptr, nullptr);
        return kWaitTimedOut;
    }
    if (prc < 0) {
        if (vqldapi_get_errno(ld) == ENOMEM) {
            // No memory to wait with: the connections are not at fault.
            vqldapi_set_error(ld, LDAP_NO_MEMORY, nullptr, nullptr);
            return kWaitFailed;
        }
        if (vqldapi_option_on(ld, LDAP_BITOPT_RESTART) && vqldapi_get_errno(ld) == EINTR)
            return kReadNothingYet;
        vqldapi_set_error(ld, LDAP_SERVER_DOWN, nullptr, nullptr);
        VqldapLock requests(ld, LDAP_REQ_LOCK);
        vqldapi_connection_lost_nolock(ld, nullptr);
        return kWaitFailed;
    }
    int rc = kReadNothingYet;
    VqldapLock connections(ld, LDAP_CONN_LOCK);
    VqldapLock requests(ld, LDAP_REQ_LOCK);
    for (LDAPConn* lc = ld->ld_conns; lc != nullptr && rc == kReadNothingYet;) {
        // Reading may free the connection; take its successor first.
        LDAPConn* next = lc->lconn_next;
        if (lc->lconn_status == LDAP_CONNST_CONNECTED &&
            vqldapi_iostatus_is_read_ready(ld, lc->lconn_sb)) {
            rc = vqldapi_read_with_limit(ld, msgid, all, lc, deadline.readUntil(), result);
        }
        lc = next;
    }
    return rc;
}

// The type of the message handed out, kWaitTimedOut or kWaitFailed (error set).
int wait4msg(LDAP* ld, int msgid, int all, int, struct timeval* timeout, LDAPMessage** result) {
    int rc = kWaitFailed;
    if (vqldapi_answered_by_cache_hook(ld, msgid, all, timeout, result, &rc)) return rc;
    if (!vqldapi_still_outstanding(ld, msgid)) return kWaitFailed;
    const Deadline deadline(timeout);
    for (;;) {
        bool read = false;
        rc = vqldapi_read_buffered(ld, msgid, all, deadline, result, &read);
        if (rc == kReadNothingYet && !read)
            rc = vqldapi_poll_and_read(ld, msgid, all, deadline, result);
        if (rc == kReadNothingYet && check_response_queue(ld, msgid, all, false, result)) {
            vqldapi_set_error(ld, LDAP_SUCCESS, nullptr, nullptr);
            rc = (*result)->lm_msgtype;
        }
        // Abandoned by another thread meanwhile (or its connection lost): nothing will come.
        if (rc == kReadNothingYet && !vqldapi_still_outstanding(ld, msgid)) return kWaitFailed;
        if (rc == kReadNothingYet && deadline.passed()) {
            vqldapi_set_error(ld, LDAP_TIMEOUT, nullptr, nullptr);
            return kWaitTimedOut;
        }
        if (rc != kReadNothingYet) {
            // A type goes out only with its message.
            VQ_ASSERT(rc <= 0 || *result != nullptr);
            return rc;
        }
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
    int rc;
    if (check_response_queue(ld, msgid, all, true, result)) {
        vqldapi_set_error(ld, LDAP_SUCCESS, nullptr, nullptr);
        rc = (*result)->lm_msgtype;
    } else {
        rc = wait4msg(ld, msgid, all, unlock_permitted, timeout, result);
    }
    // What the server sent for a search goes into the in-memory cache; references and intermediate
    // responses too, so that a result served from the cache is the whole of what the server gave.
    LDAPMessage* lm = rc > 0 ? *result : nullptr;
    if (lm != nullptr && !lm->lm_fromcache &&
        (vqldapi_is_interim_response(lm->lm_msgtype) || lm->lm_msgtype == LDAP_RES_SEARCH_RESULT))
        ldap_memcache_append(ld, lm->lm_msgid, all || lm->lm_msgtype == LDAP_RES_SEARCH_RESULT, lm);
    return rc;
}

extern "C" {

int ldap_result(LDAP* ld, int msgid, int all, struct timeval* timeout, LDAPMessage** result) {
    if (ld == nullptr) return -1;
    VqldapLock results(ld, LDAP_RESULT_LOCK);
    return vqldapi_result_nolock(ld, msgid, all, 1, timeout, result);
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
    LDAPMessage* lm = nullptr;
    {
        VqldapLock responses(ld, LDAP_RESP_LOCK);
        LDAPMessage** link = &ld->ld_responses;
        while (*link != nullptr && (*link)->lm_msgid != msgid) link = &(*link)->lm_next;
        lm = *link;
        if (lm != nullptr) {
            *link = lm->lm_next;
            lm->lm_next = nullptr;
        }
    }
    if (lm == nullptr) return -1;
    const int last = ldap_msgfree(lm);
    return last == LDAP_RES_SEARCH_ENTRY || last == LDAP_RES_SEARCH_REFERENCE ? -1 : 0;
}

}  // extern "C"

int vqldapi_post_result(LDAP* ld, int msgid, LDAPMessage* result) {
    VqldapLock pending(ld, LDAP_PEND_LOCK);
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
            pending.unlock();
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
    return 0;
}

int ldap_abandoned(LDAP* ld, int msgid) {
    VqldapLock abandoned(ld, LDAP_ABANDON_LOCK);
    for (int* p = ld->ld_abandoned; p != nullptr && *p != -1; ++p) {
        if (*p == msgid) return 1;
    }
    return 0;
}

int ldap_mark_abandoned(LDAP* ld, int msgid) {
    VqldapLock abandoned(ld, LDAP_ABANDON_LOCK);
    int* p = ld->ld_abandoned;
    while (p != nullptr && *p != -1 && *p != msgid) ++p;
    if (p == nullptr || *p != msgid) return -1;
    for (; *p != -1; ++p) p[0] = p[1];
    return 0;
}
