// The update operations: add, modify, delete and rename, each asynchronous, extended (with
// controls) and synchronous. They share the checks, the message id, the cache hook and the
// encode-and-send steps.
#include "ldap_int.h"

namespace {

// Builds the update requests and sends them. The extended asynchronous calls check their
// arguments, reserve a message id, offer the operation to a cache hook and, when the hook returns
// 0, encode it and hand the BerElement to vqldapi_finish_and_send. The plain asynchronous calls
// wrap these and turn the result code into an id or -1, while the synchronous ones wait for the
// result of that id. The encoders leave the outermost sequence open, because the controls still
// have to go into it. Argument errors are also recorded on the handle when there is one.
int vqldapi_param_error(LDAP* ld) {
    vqldapi_set_error(ld, LDAP_PARAM_ERROR, nullptr, nullptr);
    return LDAP_PARAM_ERROR;
}

// A null array and an array whose first slot is already the null terminator both count as empty.
bool vqldapi_empty_list(LDAPMod** mods) {
    return mods == nullptr || mods[0] == nullptr;
}

// Runs a hook under the cache lock when hook caching is on and the hook is installed; a
// non-zero result is the message id under which the hook answered.
template <typename Hook, typename... Args>
int vqldapi_call_hook(LDAP* ld, Hook ldap_cache_fns::*slot, Args... args) {
    // The slot is a pointer to member, so one template serves hooks with different signatures; the
    // arguments after ld must suit the hook chosen. A hook that is absent takes no lock and yields
    // 0, which sends the caller on to the server.
    const Hook hook = vqldapi_cache_hooks(ld).*slot;
    if (hook == nullptr) return 0;
    VqldapLock cache(ld, LDAP_CACHE_LOCK);
    return hook(ld, args...);
}

// Writes the encoded operation's controls and sends it; the id goes to *msgidp.
int vqldapi_finish_and_send(LDAP* ld, BerElement* ber, bool encoded, LDAPControl** serverctrls,
                            int msgid, unsigned long tag, const char* dn, int* msgidp) {
    // encoded is the caller's verdict on its own ber_printf calls, so the operations share one
    // clean-up. Both early returns free ber, and callers must not touch it after this call.
    if (!encoded) {
        ber_free(ber, 1);
        vqldapi_set_error(ld, LDAP_ENCODING_ERROR, nullptr, nullptr);
        return LDAP_ENCODING_ERROR;
    }
    // This has to follow the operation body, because the controls come after the operation inside
    // the outer sequence that the encoders left open.
    int rc = vqldapi_put_controls(ld, serverctrls, 1, ber);
    if (rc != LDAP_SUCCESS) {
        ber_free(ber, 1);
        return rc;
    }
    // ber is handed over here and is no longer freed by this function, whether or not the send
    // works.
    int id = vqldapi_send_initial_request(ld, msgid, tag, const_cast<char*>(dn), ber);
    *msgidp = id;
    // A negative id means that the send failed; the reason is read from the handle, and *msgidp
    // then holds the negative value.
    return id < 0 ? ldap_get_lderrno(ld, nullptr, nullptr) : LDAP_SUCCESS;
}

// The attribute or modification list: "{s[v]}" per attribute (add) or "{e{s[v]}}" per
// modification, with byte-string values when bit 0x80 is set.
bool vqldapi_put_mods(BerElement* ber, LDAPMod** mods, bool modify) {
    // The array ends at a null pointer, and mods itself is not tested here, so callers must have
    // ruled out null first.
    for (LDAPMod** m = mods; *m != nullptr; ++m) {
        // Decided per entry, so one list may mix text values with byte-string values.
        const bool bvalues = ((*m)->mod_op & LDAP_MOD_BVALUES) != 0;
        int rc;
        if (modify) {
            // The flag bit must not reach the server: a replace with byte strings arrives as 0x82
            // and is encoded as 2. The inner sequence groups type and values behind that operation
            // code.
            rc = ber_printf(ber, bvalues ? "{e{s[V]}}" : "{e{s[v]}}",
                            (*m)->mod_op & ~LDAP_MOD_BVALUES, (*m)->mod_type,
                            bvalues ? static_cast<void*>((*m)->mod_bvalues)
                                    : static_cast<void*>((*m)->mod_values));
        } else {
            // For an add the operation bits of mod_op are ignored, and only the type and the
            // values are written.
            rc = ber_printf(ber, bvalues ? "{s[V]}" : "{s[v]}", (*m)->mod_type,
                            bvalues ? static_cast<void*>((*m)->mod_bvalues)
                                    : static_cast<void*>((*m)->mod_values));
        }
        // The first failure ends the list; the half-built ber is freed later by
        // vqldapi_finish_and_send.
        if (rc == -1) return false;
    }
    return true;
}

// Add and modify differ in tag, hook and the shape of each list entry. *msgidp is written before
// anything is sent, so after a failure it can hold an id that was never used; go by the return
// code.
int vqldapi_add_or_modify(LDAP* ld, const char* dn, LDAPMod** mods, LDAPControl** serverctrls,
                          int* msgidp, bool modify) {
    // Without a handle there is nowhere to record the error, so the code is just returned.
    if (ld == nullptr) return LDAP_PARAM_ERROR;
    if (msgidp == nullptr || vqldapi_empty_list(mods)) return vqldapi_param_error(ld);
    // The hook and the encoder below both receive a real string, never null.
    if (dn == nullptr) dn = "";
    const unsigned long tag = modify ? LDAP_REQ_MODIFY : LDAP_REQ_ADD;
    int msgid = vqldapi_next_msgid(ld);
    *msgidp = msgid;
    // The hook is given the id just reserved but may answer under another. A non-zero answer ends
    // the operation with success before any ber is allocated.
    int hooked = modify ? vqldapi_call_hook(ld, &ldap_cache_fns::lcf_modify, msgid, tag, dn, mods)
                        : vqldapi_call_hook(ld, &ldap_cache_fns::lcf_add, msgid, tag, dn, mods);
    if (hooked != 0) {
        *msgidp = hooked;
        return LDAP_SUCCESS;
    }
    BerElement* ber = nullptr;
    int rc = vqldapi_alloc_ber_with_options(ld, &ber);
    if (rc != LDAP_SUCCESS) return rc;
    // Three levels are opened: message, operation and list. The final "}}" closes the list and the
    // operation, which leaves the message open for the controls. The && chain stops at the first
    // failing step.
    bool ok = ber_printf(ber, "{it{s{", msgid, (ber_tag_t)tag, dn) != -1 &&
              vqldapi_put_mods(ber, mods, modify) && ber_printf(ber, "}}") != -1;
    return vqldapi_finish_and_send(ld, ber, ok, serverctrls, msgid, tag, dn, msgidp);
}

// The wait of the synchronous forms: the code of the result, which is freed.
int vqldapi_wait_result(LDAP* ld, int rc, int msgid) {
    // A failed start is passed straight through, because msgid may then belong to no request.
    if (rc != LDAP_SUCCESS) return rc;
    LDAPMessage* res = nullptr;
    // The 1 asks for the complete result, and the null timeout waits without limit.
    if (ldap_result(ld, msgid, 1, nullptr, &res) == -1) {
        ldap_msgfree(res);
        return ldap_get_lderrno(ld, nullptr, nullptr);
    }
    // The 1 makes ldap_result2error free res once it has taken the code from it.
    return ldap_result2error(ld, res, 1);
}

// The plain asynchronous forms: the message id, or -1 with the code on the handle.
template <typename Start>
int vqldapi_msgid_or_minus_one(Start start) {
    // The return code decides, not the id: a start can fail after storing a positive id, for
    // instance when encoding fails, and the caller must still get -1.
    int msgid = -1;
    return start(&msgid) == LDAP_SUCCESS ? msgid : -1;
}

}  // namespace

extern "C" {

// The unnamed parameter holds the client controls, which have no effect on the request.
int ldap_add_ext(LDAP* ld, const char* dn, LDAPMod** attrs, LDAPControl** serverctrls,
                 LDAPControl**, int* msgidp) {
    return vqldapi_add_or_modify(ld, dn, attrs, serverctrls, msgidp, false);
}

int ldap_add(LDAP* ld, const char* dn, LDAPMod** attrs) {
    return vqldapi_msgid_or_minus_one(
        [&](int* msgid) { return ldap_add_ext(ld, dn, attrs, nullptr, nullptr, msgid); });
}

int ldap_add_ext_s(LDAP* ld, const char* dn, LDAPMod** attrs, LDAPControl** serverctrls,
                   LDAPControl** clientctrls) {
    int msgid = -1;
    int rc = ldap_add_ext(ld, dn, attrs, serverctrls, clientctrls, &msgid);
    return vqldapi_wait_result(ld, rc, msgid);
}

int ldap_add_s(LDAP* ld, const char* dn, LDAPMod** attrs) {
    return ldap_add_ext_s(ld, dn, attrs, nullptr, nullptr);
}

// Passing true selects the modify tag, the modify hook and the operation code in front of each
// entry.
int ldap_modify_ext(LDAP* ld, const char* dn, LDAPMod** mods, LDAPControl** serverctrls,
                    LDAPControl**, int* msgidp) {
    return vqldapi_add_or_modify(ld, dn, mods, serverctrls, msgidp, true);
}

int ldap_modify(LDAP* ld, const char* dn, LDAPMod** mods) {
    return vqldapi_msgid_or_minus_one(
        [&](int* msgid) { return ldap_modify_ext(ld, dn, mods, nullptr, nullptr, msgid); });
}

int ldap_modify_ext_s(LDAP* ld, const char* dn, LDAPMod** mods, LDAPControl** serverctrls,
                      LDAPControl** clientctrls) {
    int msgid = -1;
    int rc = ldap_modify_ext(ld, dn, mods, serverctrls, clientctrls, &msgid);
    return vqldapi_wait_result(ld, rc, msgid);
}

int ldap_modify_s(LDAP* ld, const char* dn, LDAPMod** mods) {
    return ldap_modify_ext_s(ld, dn, mods, nullptr, nullptr);
}

int ldap_delete_ext(LDAP* ld, const char* dn, LDAPControl** serverctrls, LDAPControl**,
                    int* msgidp) {
    if (ld == nullptr) return LDAP_PARAM_ERROR;
    if (msgidp == nullptr) return vqldapi_param_error(ld);
    if (dn == nullptr) dn = "";
    int msgid = vqldapi_next_msgid(ld);
    *msgidp = msgid;
    int hooked = vqldapi_call_hook(ld, &ldap_cache_fns::lcf_delete, msgid,
                                   (unsigned long)LDAP_REQ_DELETE, dn);
    if (hooked != 0) {
        *msgidp = hooked;
        return LDAP_SUCCESS;
    }
    BerElement* ber = nullptr;
    int rc = vqldapi_alloc_ber_with_options(ld, &ber);
    if (rc != LDAP_SUCCESS) return rc;
    // A delete has no inner sequence: its body is the dn itself, so the tag given to "t" applies
    // to the string that "s" writes. Only the message level is left open.
    bool ok = ber_printf(ber, "{its", msgid, (ber_tag_t)LDAP_REQ_DELETE, dn) != -1;
    return vqldapi_finish_and_send(ld, ber, ok, serverctrls, msgid, LDAP_REQ_DELETE, dn, msgidp);
}

int ldap_delete(LDAP* ld, const char* dn) {
    return vqldapi_msgid_or_minus_one(
        [&](int* msgid) { return ldap_delete_ext(ld, dn, nullptr, nullptr, msgid); });
}

int ldap_delete_ext_s(LDAP* ld, const char* dn, LDAPControl** serverctrls,
                      LDAPControl** clientctrls) {
    int msgid = -1;
    int rc = ldap_delete_ext(ld, dn, serverctrls, clientctrls, &msgid);
    return vqldapi_wait_result(ld, rc, msgid);
}

int ldap_delete_s(LDAP* ld, const char* dn) {
    return ldap_delete_ext_s(ld, dn, nullptr, nullptr);
}

int ldap_rename(LDAP* ld, const char* dn, const char* newrdn, const char* newparent,
                int deleteoldrdn, LDAPControl** serverctrls, LDAPControl** clientctrls,
                int* msgidp) {
    if (ld == nullptr) return LDAP_PARAM_ERROR;
    // Unlike dn, a missing newrdn has no default and is refused.
    if (msgidp == nullptr || newrdn == nullptr) return vqldapi_param_error(ld);
    // Version 2 has neither a new parent nor controls.
    if (vqldapi_connection_version(ld) < LDAP_VERSION3 &&
        (newparent != nullptr || serverctrls != nullptr || clientctrls != nullptr)) {
        // Tested before an id is reserved, so a refused call uses none up and leaves *msgidp
        // untouched.
        vqldapi_set_error(ld, LDAP_NOT_SUPPORTED, nullptr, nullptr);
        return LDAP_NOT_SUPPORTED;
    }
    if (dn == nullptr) dn = "";
    int msgid = vqldapi_next_msgid(ld);
    *msgidp = msgid;
    // The hook's arguments have no place for a new parent, so a rename that names one bypasses the
    // cache and goes to the server.
    if (newparent == nullptr) {
        int hooked = vqldapi_call_hook(ld, &ldap_cache_fns::lcf_modrdn, msgid,
                                       (unsigned long)LDAP_REQ_MODRDN, dn, newrdn, deleteoldrdn);
        if (hooked != 0) {
            *msgidp = hooked;
            return LDAP_SUCCESS;
        }
    }
    BerElement* ber = nullptr;
    int rc = vqldapi_alloc_ber_with_options(ld, &ber);
    if (rc != LDAP_SUCCESS) return rc;
    // The operation is closed in the second step because the new parent is optional and comes
    // last. When present it carries tag 0x80 in place of the usual string tag, which identifies
    // the field; when absent nothing is written for it.
    bool ok = ber_printf(ber, "{it{ssb", msgid, (ber_tag_t)LDAP_REQ_MODRDN, dn, newrdn,
                         deleteoldrdn) != -1 &&
              (newparent != nullptr ? ber_printf(ber, "ts}", (ber_tag_t)0x80, newparent)
                                    : ber_printf(ber, "}")) != -1;
    return vqldapi_finish_and_send(ld, ber, ok, serverctrls, msgid, LDAP_REQ_MODRDN, dn, msgidp);
}

// With no new parent and no controls this passes the version test in ldap_rename on any protocol
// version.
int ldap_modrdn2(LDAP* ld, const char* dn, const char* newrdn, int deleteoldrdn) {
    return vqldapi_msgid_or_minus_one([&](int* msgid) {
        return ldap_rename(ld, dn, newrdn, nullptr, deleteoldrdn, nullptr, nullptr, msgid);
    });
}

// The 1 asks for the old name's value to be removed from the entry.
int ldap_modrdn(LDAP* ld, const char* dn, const char* newrdn) {
    return ldap_modrdn2(ld, dn, newrdn, 1);
}

int ldap_rename_s(LDAP* ld, const char* dn, const char* newrdn, const char* newparent,
                  int deleteoldrdn, LDAPControl** serverctrls, LDAPControl** clientctrls) {
    int msgid = -1;
    int rc = ldap_rename(ld, dn, newrdn, newparent, deleteoldrdn, serverctrls, clientctrls, &msgid);
    // Success with id -1 arises when the cache hook itself answered -1; there is then no request
    // to wait for, and the code comes from the handle.
    if (rc == LDAP_SUCCESS && msgid == -1) return ldap_get_lderrno(ld, nullptr, nullptr);
    return vqldapi_wait_result(ld, rc, msgid);
}

int ldap_modrdn2_s(LDAP* ld, const char* dn, const char* newrdn, int deleteoldrdn) {
    // Needed ahead of the call: a null handle would also come back as -1, and the next step would
    // then ask that null handle for its code.
    if (ld == nullptr) return LDAP_PARAM_ERROR;
    int msgid = ldap_modrdn2(ld, dn, newrdn, deleteoldrdn);
    if (msgid == -1) return ldap_get_lderrno(ld, nullptr, nullptr);
    // A failed start has already returned above, so the wait is told that the start succeeded.
    return vqldapi_wait_result(ld, LDAP_SUCCESS, msgid);
}

int ldap_modrdn_s(LDAP* ld, const char* dn, const char* newrdn) {
    return ldap_modrdn2_s(ld, dn, newrdn, 1);
}

}  // extern "C"
