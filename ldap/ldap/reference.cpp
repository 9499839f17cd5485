// Search references (type 0x73) of a result chain: finding and counting them and reading their
// URLs and controls.
#include "ldap_int.h"

namespace {

// Search references are picked out of a message chain by type, following lm_chain, and decoded on
// request. The first, next and count functions share this test and leave the messages unchanged.
// ldap_parse_reference checks its arguments, hands the decoding to vqldapi_parse_reference and
// records the result on the handle.
bool vqldapi_is_reference(const LDAPMessage* lm) {
    return lm->lm_msgtype == LDAP_RES_SEARCH_REFERENCE;
}

}  // namespace

int vqldapi_parse_reference(LDAP*, BerElement* rber, char*** referralsp,
                            LDAPControl*** serverctrlsp) {
    // Decoding works on a duplicate so the message's own read position does not move and it can be
    // parsed again.
    BerElement* ber = ber_dup(rber);
    if (ber == nullptr) return LDAP_NO_MEMORY;
    char** refs = nullptr;
    int rc = LDAP_SUCCESS;
    if (ber_scanf(ber, "{v", &refs) == LBER_ERROR) {
        rc = LDAP_DECODING_ERROR;
    } else if (serverctrlsp != nullptr) {
        // The closing brace moves past the reference to the controls that follow it, which are
        // decoded only if the caller asked for them.
        rc = ber_scanf(ber, "}") == LBER_ERROR ? LDAP_DECODING_ERROR
                                               : vqldapi_get_controls(ber, serverctrlsp);
    }
    // The 0 keeps the underlying buffer, which still belongs to the message.
    ber_free(ber, 0);
    if (referralsp != nullptr && rc == LDAP_SUCCESS) {
        *referralsp = refs;
    } else {
        // The URLs are freed when decoding failed or nobody wants them; otherwise they now belong
        // to the caller.
        ldap_value_free(refs);
    }
    return rc;
}

extern "C" {

LDAPMessage* ldap_first_reference(LDAP* ld, LDAPMessage* res) {
    if (ld == nullptr || res == nullptr) return nullptr;
    return vqldapi_is_reference(res) ? res : ldap_next_reference(ld, res);
}

LDAPMessage* ldap_next_reference(LDAP* ld, LDAPMessage* ref) {
    if (ld == nullptr || ref == nullptr) return nullptr;
    // Starts after ref, so passing each result back in walks the chain without repeats.
    for (LDAPMessage* lm = ref->lm_chain; lm != nullptr; lm = lm->lm_chain) {
        if (vqldapi_is_reference(lm)) return lm;
    }
    return nullptr;
}

int ldap_count_references(LDAP* ld, LDAPMessage* res) {
    if (ld == nullptr) return -1;
    int n = 0;
    // A null res counts as 0, while -1 is kept for a null handle.
    for (LDAPMessage* lm = res; lm != nullptr; lm = lm->lm_chain) n += vqldapi_is_reference(lm);
    return n;
}

int ldap_parse_reference(LDAP* ld, LDAPMessage* ref, char*** referralsp,
                         LDAPControl*** serverctrlsp, int freeit) {
    if (ld == nullptr || ref == nullptr || !vqldapi_is_reference(ref)) return LDAP_PARAM_ERROR;
    // Cleared before decoding, so after a decoding failure the caller does not find stale pointers
    // here.
    if (referralsp != nullptr) *referralsp = nullptr;
    if (serverctrlsp != nullptr) *serverctrlsp = nullptr;
    int rc = vqldapi_parse_reference(ld, ref->lm_ber, referralsp, serverctrlsp);
    vqldapi_set_error(ld, rc, nullptr, nullptr);
    // Happens even when decoding failed, but not on the parameter error above, where ref is still
    // the caller's to free.
    if (freeit) ldap_msgfree(ref);
    return rc;
}

}  // extern "C"
