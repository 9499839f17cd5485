// Following referrals: version-3 URLs in a result or a search reference, version-2 URLs in the
// error text after "Referral:\n". Each is followed by re-encoding the top request for the referred
// server and DN and sending it there as a child request; children's outcomes are merged into
// their parents.
#include <string.h>
#include <strings.h>

#include "lber_int.h"
#include "ldap_int.h"

namespace {

const char kV2Marker[] = "Referral:\n";
constexpr size_t kV2MarkerLen = sizeof(kV2Marker) - 1;

LDAPRequest* vqldapi_top_of(LDAPRequest* lr) {
    while (lr->lr_parent != nullptr) lr = lr->lr_parent;
    return lr;
}

struct Span {
    const char* p;
    size_t n;
};

// A top request as it was written, read back for re-encoding: its operation, its DN, the search's
// fixed fields, and spans of the bytes that are copied as they are (into `in`, which holds them).
struct SentRequest {
    BerElement* in = nullptr;
    ber_tag_t tag = 0;
    char* dn = nullptr;
    ber_int_t version = 0;
    ber_int_t scope = 0, deref = 0, sizelimit = 0, timelimit = 0, attrsonly = 0;
    Span rest{}, controls{}, filter{}, attrs{};

    SentRequest() = default;
    SentRequest(const SentRequest&) = delete;
    SentRequest& operator=(const SentRequest&) = delete;
    ~SentRequest() {
        ldap_memfree(dn);
        if (in != nullptr) ber_free(in, 0);
    }
};

// Reads the operation's tag and DN (a bind's version first; a delete's DN is the whole
// operation); op_end is where the operation ends.
int vqldapi_decode_operation_start(SentRequest* req, const char** op_end) {
    BerElement* in = req->in;
    ber_int_t oldid;
    ber_len_t oplen;
    if (ber_scanf(in, "{it", &oldid, &req->tag) == LBER_ERROR ||
        ber_skip_tag(in, &oplen) == LBER_ERROR)
        return LDAP_DECODING_ERROR;
    *op_end = in->ber_ptr + oplen;
    if (req->tag == LDAP_REQ_DELETE) {
        req->dn = static_cast<char*>(ldap_x_malloc(oplen + 1));
        if (req->dn == nullptr) return LDAP_NO_MEMORY;
        memcpy(req->dn, in->ber_ptr, oplen);
        req->dn[oplen] = '\0';
        in->ber_ptr += oplen;
        return LDAP_SUCCESS;
    }
    if ((req->tag == LDAP_REQ_BIND ? ber_scanf(in, "ia", &req->version, &req->dn)
                                   : ber_scanf(in, "a", &req->dn)) == LBER_ERROR)
        return LDAP_DECODING_ERROR;
    return LDAP_SUCCESS;
}

// The decode half: reads the request the top request sent (origber) into *req.
int vqldapi_decode_sent_request(BerElement* origber, const LDAPURLDesc* lud, SentRequest* req) {
    if ((req->in = ber_dup(origber)) == nullptr) return LDAP_NO_MEMORY;
    BerElement* in = req->in;
    const char* op_end = nullptr;
    int rc = vqldapi_decode_operation_start(req, &op_end);
    if (rc != LDAP_SUCCESS) return rc;
    if (req->tag == LDAP_REQ_SEARCH) {
        // The search's fixed fields, then its filter and attribute list as they were written.
        const char* f = nullptr;
        if (ber_scanf(in, "eeiib", &req->scope, &req->deref, &req->sizelimit, &req->timelimit,
                      &req->attrsonly) == LBER_ERROR ||
            (f = in->ber_ptr, ber_scanf(in, "x") == LBER_ERROR) || in->ber_ptr > op_end)
            return LDAP_DECODING_ERROR;
        req->filter = Span{f, static_cast<size_t>(in->ber_ptr - f)};
        req->attrs = Span{in->ber_ptr, static_cast<size_t>(op_end - in->ber_ptr)};
        // Attributes in a continuation cannot be honoured: the caller asked for its own.
        if (lud->lud_attrs != nullptr) return LDAP_LOCAL_ERROR;
    }
    if (in->ber_ptr > op_end || op_end > in->ber_end) return LDAP_DECODING_ERROR;
    req->rest = Span{in->ber_ptr, static_cast<size_t>(op_end - in->ber_ptr)};
    req->controls = Span{op_end, static_cast<size_t>(in->ber_end - op_end)};
    return LDAP_SUCCESS;
}

// Writes the operation for the referred server: the new DN, and for a search the URL's scope
// and filter where it gives them. False on failure, with *rc set when the cause is not encoding.
bool vqldapi_encode_operation(BerElement* out, const SentRequest& req, int msgid,
                              const LDAPURLDesc* lud, int* rc) {
    const char* dn = lud->lud_dn != nullptr && *lud->lud_dn != '\0' ? lud->lud_dn : req.dn;
    const ber_tag_t tag = req.tag;
    if (tag == LDAP_REQ_BIND) {
        return ber_printf(out, "{it{is", msgid, tag, req.version, dn) != -1 &&
               ber_write(out, req.rest.p, req.rest.n, 0) != -1 && ber_printf(out, "}") != -1;
    }
    if (tag == LDAP_REQ_DELETE) return ber_printf(out, "{its", msgid, tag, dn) != -1;
    if (tag != LDAP_REQ_SEARCH) {
        return ber_printf(out, "{it{s", msgid, tag, dn) != -1 &&
               ber_write(out, req.rest.p, req.rest.n, 0) != -1 && ber_printf(out, "}") != -1;
    }
    const ber_int_t scope = lud->lud_scope != -1 ? lud->lud_scope : req.scope;
    if (ber_printf(out, "{it{seeiib", msgid, tag, dn, scope, req.deref, req.sizelimit,
                   req.timelimit, req.attrsonly) == -1)
        return false;
    if (lud->lud_filter != nullptr) {
        int frc = vqldapi_put_filter(out, lud->lud_filter);
        if (frc != LDAP_SUCCESS) {
            *rc = frc;
            return false;
        }
    } else if (ber_write(out, req.filter.p, req.filter.n, 0) == -1) {
        return false;
    }
    return ber_write(out, req.attrs.p, req.attrs.n, 0) != -1 && ber_printf(out, "}") != -1;
}

// The encode half: the message for the referred server under the new id, its controls after
// the closed operation; the error is set on failure.
int vqldapi_encode_referred_request(LDAP* ld, const SentRequest& req, int msgid,
                                    const LDAPURLDesc* lud, BerElement** berp) {
    BerElement* out = nullptr;
    int rc = vqldapi_alloc_ber_with_options(ld, &out);
    bool ok = rc == LDAP_SUCCESS && vqldapi_encode_operation(out, req, msgid, lud, &rc) &&
              (req.controls.n == 0 || ber_write(out, req.controls.p, req.controls.n, 0) != -1) &&
              ber_printf(out, "}") != -1;
    if (!ok) {
        if (out != nullptr) ber_free(out, 1);
        if (rc == LDAP_SUCCESS) rc = LDAP_ENCODING_ERROR;
        vqldapi_set_error(ld, rc, nullptr, nullptr);
        return rc;
    }
    *berp = out;
    return LDAP_SUCCESS;
}

// Re-encodes the top request for its referred server under a new message id. The operation is
// copied up to its own end, closed, and the message's controls follow it, so a request that
// carried controls stays well formed. A search continuation's URL may give a new scope and filter.
int re_encode_request(LDAP* ld, BerElement* origber, int msgid, LDAPURLDesc* lud,
                      BerElement** berp) {
    *berp = nullptr;
    SentRequest req;
    int rc = vqldapi_decode_sent_request(origber, lud, &req);
    if (rc != LDAP_SUCCESS) return rc;
    return vqldapi_encode_referred_request(ld, req, msgid, lud, berp);
}

// Follows one URL: LDAP_SUCCESS when sent (or when it cannot be followed: *unfollowed is then
// set), else the code of the failure.
int chase_one_referral(LDAP* ld, LDAPRequest* lr, LDAPRequest* origreq, const char* url,
                       bool* unfollowed) {
    *unfollowed = false;
    LDAPURLDesc* lud = nullptr;
    if (vqldapi_url_parse(url, &lud, 0) != 0) {
        *unfollowed = true;
        return LDAP_SUCCESS;
    }
    const bool secure = (lud->lud_options & LDAP_URL_OPT_SECURE) != 0;
    if (secure && vqldapi_option(ld, ld->ld_io).lextiof_connect == nullptr) {
        ldap_free_urldesc(lud);
        *unfollowed = true;
        return LDAP_SUCCESS;
    }
    int msgid = vqldapi_next_msgid(ld);
    BerElement* ber = nullptr;
    int rc = re_encode_request(ld, origreq->lr_ber, msgid, lud, &ber);
    if (rc != LDAP_SUCCESS) {
        ldap_free_urldesc(lud);
        return rc;
    }
    auto* srv = static_cast<LDAPServer*>(ldap_x_calloc(1, sizeof(LDAPServer)));
    const LDAPServer* sent_to =
        origreq->lr_conn != nullptr ? origreq->lr_conn->lconn_server : nullptr;
    const char* host = lud->lud_host;
    if (host == nullptr && sent_to != nullptr && vqldapi_option(ld, ld->ld_defhost) != nullptr)
        host = sent_to->lsrv_host;
    if (srv == nullptr || (host != nullptr && (srv->lsrv_host = vqldapi_strdup(host)) == nullptr)) {
        ldap_x_free(srv);
        ber_free(ber, 1);
        ldap_free_urldesc(lud);
        vqldapi_set_error(ld, LDAP_NO_MEMORY, nullptr, nullptr);
        return LDAP_NO_MEMORY;
    }
    if (lud->lud_port != 0) {
        srv->lsrv_port = lud->lud_port;
    } else if (lud->lud_host != nullptr) {
        srv->lsrv_port = secure ? LDAPS_PORT : LDAP_PORT;
    } else {
        srv->lsrv_port = sent_to != nullptr ? sent_to->lsrv_port : ld->ld_defport;
    }
    if (secure) srv->lsrv_options |= LDAP_SRV_OPT_SECURE;
    ldap_free_urldesc(lud);
    if (vqldapi_send_server_request(ld, ber, msgid, lr, srv, nullptr, nullptr, VQLDAP_BIND) < 0)
        return ldap_get_lderrno(ld, nullptr, nullptr);
    return LDAP_SUCCESS;
}

int vqldapi_chase_v3_refs(LDAP* ld, LDAPRequest* lr, char** refs, int* totalp, int* chasingp) {
    if (refs == nullptr || refs[0] == nullptr) return LDAP_SUCCESS;
    *totalp = 1;
    if (lr->lr_parentcnt >= vqldapi_option(ld, ld->ld_refhoplimit))
        return LDAP_REFERRAL_LIMIT_EXCEEDED;
    LDAPRequest* origreq = vqldapi_top_of(lr);
    int rc = LDAP_SUCCESS;
    for (char** url = refs; *url != nullptr; ++url) {
        bool unfollowed = false;
        rc = chase_one_referral(ld, lr, origreq, *url, &unfollowed);
        if (rc == LDAP_SUCCESS && !unfollowed) {
            *chasingp = 1;
            break;
        }
    }
    return rc;
}

int vqldapi_append_referral(char** textp, const char* url) {
    size_t old = *textp != nullptr ? strlen(*textp) : 0;
    size_t add = (old == 0 ? kV2MarkerLen : 1) + strlen(url);
    auto* grown = static_cast<char*>(ldap_x_realloc(*textp, old + add + 1));
    if (grown == nullptr) return LDAP_NO_MEMORY;
    strcpy(grown + old, old == 0 ? kV2Marker : "\n");
    strcat(grown + old, url);
    *textp = grown;
    return LDAP_SUCCESS;
}

int vqldapi_chase_v2_referrals(LDAP* ld, LDAPRequest* lr, char** errstrp, int* totalp,
                               int* chasingp) {
    char* text = *errstrp;
    if (text == nullptr) return LDAP_SUCCESS;
    size_t len = strlen(text);
    char* marker = nullptr;
    for (size_t i = 0; i + kV2MarkerLen <= len; ++i) {
        if (strncasecmp(text + i, kV2Marker, kV2MarkerLen) == 0) {
            marker = text + i;
            break;
        }
    }
    if (marker == nullptr) return LDAP_SUCCESS;
    *marker = '\0';
    if (lr->lr_parentcnt >= vqldapi_option(ld, ld->ld_refhoplimit))
        return LDAP_REFERRAL_LIMIT_EXCEEDED;
    LDAPRequest* origreq = vqldapi_top_of(lr);
    char* unfollowed_text = nullptr;
    int rc = LDAP_SUCCESS;
    char* saved = nullptr;
    for (char* url = strtok_r(marker + kV2MarkerLen, "\n", &saved); url != nullptr;
         url = strtok_r(nullptr, "\n", &saved)) {
        ++*totalp;
        bool unfollowed = false;
        rc = chase_one_referral(ld, lr, origreq, url, &unfollowed);
        if (rc != LDAP_SUCCESS || unfollowed) {
            int arc = vqldapi_append_referral(&unfollowed_text, url);
            if (rc == LDAP_SUCCESS) rc = arc;
        } else {
            ++*chasingp;
        }
        if (rc != LDAP_SUCCESS) break;
    }
    ldap_memfree(text);
    *errstrp = unfollowed_text;
    return rc;
}

bool vqldapi_is_name_problem(int code) {
    return code >= 0x20 && code <= 0x2f;
}

}  // namespace

int vqldapi_check_for_refs(LDAP* ld, LDAPRequest* lr, BerElement* ber, int ldapversion,
                           int* totalcountp, int* chasingcountp) {
    *totalcountp = 0;
    *chasingcountp = 0;
    if (ldapversion < LDAP_VERSION2) return LDAP_SUCCESS;
    if (lr->lr_parent == nullptr && !vqldapi_option_on(ld, LDAP_BITOPT_REFERRALS))
        return LDAP_SUCCESS;
    int code = LDAP_SUCCESS;
    char* matched = nullptr;
    char* text = nullptr;
    char** refs = nullptr;
    const bool reference = lr->lr_res_msgtype == LDAP_RES_SEARCH_REFERENCE;
    int rc = reference ? vqldapi_parse_reference(ld, ber, &refs, nullptr)
                       : vqldapi_parse_result(ld, lr->lr_res_msgtype, ber, &code, &matched, &text,
                                              &refs, nullptr);
    if (rc != LDAP_SUCCESS) return rc;
    if (reference) code = LDAP_REFERRAL;

    int chase_rc = LDAP_SUCCESS;
    bool v2 = false;
    if (code == LDAP_REFERRAL && refs != nullptr) {
        chase_rc = vqldapi_chase_v3_refs(ld, lr, refs, totalcountp, chasingcountp);
    } else if (ldapversion == LDAP_VERSION2 && code != LDAP_SUCCESS) {
        v2 = true;
        chase_rc = vqldapi_chase_v2_referrals(ld, lr, &text, totalcountp, chasingcountp);
    }
    ldap_value_free(refs);

    ldap_memfree(lr->lr_res_error);
    lr->lr_res_error = text;
    ldap_memfree(lr->lr_res_matched);
    lr->lr_res_matched = matched;
    if (chase_rc != LDAP_SUCCESS) {
        lr->lr_res_errno = chase_rc;
    } else if (*chasingcountp < *totalcountp) {
        lr->lr_res_errno = v2 ? LDAP_PARTIAL_RESULTS : LDAP_REFERRAL;
    } else if (*totalcountp > 0 && (code == LDAP_PARTIAL_RESULTS || code == LDAP_REFERRAL)) {
        lr->lr_res_errno = LDAP_SUCCESS;
    } else {
        lr->lr_res_errno = code;
    }
    return chase_rc;
}

void vqldapi_merge_error_info(LDAP*, LDAPRequest* parent, LDAPRequest* child) {
    if (child->lr_res_errno == LDAP_PARTIAL_RESULTS) {
        // The child's unfollowed referrals join the parent's.
        parent->lr_res_errno = LDAP_PARTIAL_RESULTS;
        if (child->lr_res_error != nullptr && *child->lr_res_error != '\0') {
            size_t old = parent->lr_res_error != nullptr ? strlen(parent->lr_res_error) : 0;
            size_t add = strlen(child->lr_res_error);
            auto* grown = static_cast<char*>(ldap_x_realloc(parent->lr_res_error, old + add + 2));
            if (grown != nullptr) {
                if (old > 0) grown[old++] = '\n';
                memcpy(grown + old, child->lr_res_error, add + 1);
                parent->lr_res_error = grown;
            }
        }
    } else if (child->lr_res_errno != LDAP_SUCCESS && parent->lr_res_errno == LDAP_SUCCESS) {
        parent->lr_res_errno = child->lr_res_errno;
        ldap_memfree(parent->lr_res_error);
        parent->lr_res_error = vqldapi_strdup(child->lr_res_error);
        if (vqldapi_is_name_problem(child->lr_res_errno)) {
            ldap_memfree(parent->lr_res_matched);
            parent->lr_res_matched = vqldapi_strdup(child->lr_res_matched);
        }
    }
}
