// Controls: appended to requests (and closing the request message), read from responses,
// copied and freed.
#include <stddef.h>
#include <string.h>

#include <type_traits>

#include "ldap_int.h"

// C callers build controls field by field and in initialisers, and free them with
// ldap_control_free: the published order holds.
static_assert(std::is_standard_layout<LDAPControl>::value &&
                  offsetof(LDAPControl, ldctl_oid) == 0 &&
                  offsetof(LDAPControl, ldctl_value) > offsetof(LDAPControl, ldctl_oid) &&
                  offsetof(LDAPControl, ldctl_iscritical) > offsetof(LDAPControl, ldctl_value),
              "LDAPControl is {oid, value, criticality}");

namespace {

// A null list counts as empty.
int vqldapi_control_count(LDAPControl** ctrls) {
    int n = 0;
    if (ctrls != nullptr) {
        while (ctrls[n] != nullptr) ++n;
    }
    return n;
}

// Writes one control as a sequence of OID, optional criticality and optional value. Criticality is
// written only when true, since an absent one means false.
int vqldapi_put_one_control(BerElement* ber, const LDAPControl* c) {
    if (ber_printf(ber, "{s", c->ldctl_oid != nullptr ? c->ldctl_oid : "") == -1) return -1;
    if (c->ldctl_iscritical && ber_printf(ber, "b", 1) == -1) return -1;
    // The pointer decides, not the length: a value of zero bytes is still written and so stays
    // distinct from no value.
    if (c->ldctl_value.bv_val != nullptr &&
        ber_printf(ber, "o", c->ldctl_value.bv_val, (ber_len_t)c->ldctl_value.bv_len) == -1)
        return -1;
    return ber_printf(ber, "}");
}

}  // namespace

// Appends the controls to a request under construction and, with closeseq, ends the message. A
// failure is recorded in the handle, but ber is left for the caller to free, as simple_bind_nolock
// does.
int vqldapi_put_controls(LDAP* ld, LDAPControl** ctrls, int closeseq, BerElement* ber) {
    // The version first: the connections lock is never taken inside the controls lock.
    int version = vqldapi_connection_version(ld);
    // The handle's controls are replaced under the options lock: held while they are encoded.
    VqldapLock options(ld, LDAP_OPTION_LOCK);
    VqldapLock controls(ld, LDAP_CTRL_LOCK);
    // Only a null list falls back to the handle's controls. A list that holds nothing but its null
    // slot sends none, which lets a caller override the handle's for one request.
    if (ctrls == nullptr) ctrls = ld->ld_servercontrols;
    int rc = LDAP_SUCCESS;
    if (vqldapi_control_count(ctrls) > 0) {
        if (version <= LDAP_VERSION2) {
            // Version 2 has no controls: only a critical one makes the request impossible.
            for (int i = 0; ctrls[i] != nullptr; ++i) {
                if (ctrls[i]->ldctl_iscritical) {
                    rc = LDAP_NOT_SUPPORTED;
                    break;
                }
            }
        } else {
            // The tag applies to the sequence opened right after it, which marks the list as the
            // message's controls.
            if (ber_printf(ber, "t{", (ber_tag_t)LDAP_TAG_CONTROLS) == -1) rc = LDAP_ENCODING_ERROR;
            for (int i = 0; rc == LDAP_SUCCESS && ctrls[i] != nullptr; ++i) {
                if (vqldapi_put_one_control(ber, ctrls[i]) == -1) rc = LDAP_ENCODING_ERROR;
            }
            if (rc == LDAP_SUCCESS && ber_printf(ber, "}") == -1) rc = LDAP_ENCODING_ERROR;
        }
    }
    controls.unlock();
    // Closes the sequence that the caller opened, whether or not there were any controls to write.
    if (rc == LDAP_SUCCESS && closeseq && ber_printf(ber, "}") == -1) rc = LDAP_ENCODING_ERROR;
    if (rc != LDAP_SUCCESS) vqldapi_set_error(ld, rc, nullptr, nullptr);
    return rc;
}

// Reads the optional controls at the current position of ber. Their absence is a success with a
// null list, so callers must look at the list as well as the code. After an error the list is null
// too.
int vqldapi_get_controls(BerElement* ber, LDAPControl*** controlsp) {
    *controlsp = nullptr;
    ber_len_t remaining = 0;
    if (ber_get_option(ber, LBER_OPT_REMAINING_BYTES, &remaining) != 0 || remaining == 0) {
        return LDAP_SUCCESS;
    }
    ber_len_t len;
    ber_tag_t tag = ber_peek_tag(ber, &len);
    if (tag == LBER_ERROR) return LDAP_DECODING_ERROR;
    // Some other element follows; it was only peeked at and stays unread.
    if (tag != LDAP_TAG_CONTROLS) return LDAP_SUCCESS;

    LDAPControl** ctrls = nullptr;
    int size = 0;
    int count = 0;
    int rc = LDAP_SUCCESS;
    char* last = nullptr;
    for (tag = ber_first_element(ber, &len, &last);
         tag != LBER_ERROR && tag != LBER_END_OF_SEQORSET;
         tag = ber_next_element(ber, &len, last)) {
        // One slot is kept for the null. The first pass has size 0, so 0 >= -1 allocates 5 slots;
        // these hold four controls, and the fifth makes the array grow to 10.
        if (count >= size - 1) {
            auto** grown = static_cast<LDAPControl**>(
                ldap_x_realloc(ctrls, (size + 5) * sizeof(LDAPControl*)));
            if (grown == nullptr) {
                rc = LDAP_NO_MEMORY;
                break;
            }
            ctrls = grown;
            size += 5;
        }
        auto* c = static_cast<LDAPControl*>(ldap_x_calloc(1, sizeof(LDAPControl)));
        if (c == nullptr) {
            rc = LDAP_NO_MEMORY;
            break;
        }
        // Stored and terminated before it is decoded, so that on an error ldap_controls_free also
        // releases a half-read control.
        ctrls[count++] = c;
        ctrls[count] = nullptr;
        if (ber_scanf(ber, "{a", &c->ldctl_oid) == LBER_ERROR) {
            rc = LDAP_DECODING_ERROR;
            break;
        }
        // Criticality and value are both optional, so the next tag decides what is read. The
        // zeroed record already says not critical and no value.
        tag = ber_peek_tag(ber, &len);
        if (tag == LBER_BOOLEAN) {
            ber_int_t crit = 0;
            if (ber_scanf(ber, "b", &crit) == LBER_ERROR) {
                rc = LDAP_DECODING_ERROR;
                break;
            }
            c->ldctl_iscritical = crit != 0;
            tag = ber_peek_tag(ber, &len);
        }
        if (tag == LBER_OCTETSTRING) {
            if (ber_scanf(ber, "o", &c->ldctl_value) == LBER_ERROR) {
                rc = LDAP_DECODING_ERROR;
                break;
            }
        }
    }
    // The loop ends either at the proper end of the sequence or on a bad element; only the tag
    // shows which. A failure inside the loop has already set rc.
    if (rc == LDAP_SUCCESS && tag == LBER_ERROR) rc = LDAP_DECODING_ERROR;
    if (rc != LDAP_SUCCESS) {
        ldap_controls_free(ctrls);
        return rc;
    }
    *controlsp = ctrls;
    return LDAP_SUCCESS;
}

extern "C" {

// Frees the OID, the value bytes and the record, so all three must come from the library's memory
// functions.
void ldap_control_free(LDAPControl* ctrl) {
    if (ctrl == nullptr) return;
    ldap_memfree(ctrl->ldctl_oid);
    ldap_memfree(ctrl->ldctl_value.bv_val);
    ldap_x_free(ctrl);
}

void ldap_controls_free(LDAPControl** ctrls) {
    if (ctrls == nullptr) return;
    // Stops at the first null, which is what makes partly filled arrays safe to pass from the
    // error paths.
    for (int i = 0; ctrls[i] != nullptr; ++i) ldap_control_free(ctrls[i]);
    ldap_x_free(ctrls);
}

// Makes a deep copy into an existing record. The old contents of ctrl_dst are overwritten without
// being freed, so it must not own anything on entry.
int ldap_control_copy_contents(LDAPControl* ctrl_dst, LDAPControl* ctrl_src) {
    if (ctrl_dst == nullptr || ctrl_src == nullptr) return LDAP_PARAM_ERROR;
    ctrl_dst->ldctl_iscritical = ctrl_src->ldctl_iscritical;
    ctrl_dst->ldctl_oid = nullptr;
    ctrl_dst->ldctl_value.bv_len = 0;
    ctrl_dst->ldctl_value.bv_val = nullptr;
    if (ctrl_src->ldctl_oid != nullptr &&
        (ctrl_dst->ldctl_oid = vqldapi_strdup(ctrl_src->ldctl_oid)) == nullptr)
        return LDAP_NO_MEMORY;
    ber_len_t len = ctrl_src->ldctl_value.bv_len;
    if (ctrl_src->ldctl_value.bv_val != nullptr && len > 0) {
        auto* bytes = static_cast<char*>(ldap_x_malloc(len));
        if (bytes == nullptr) {
            ldap_memfree(ctrl_dst->ldctl_oid);
            // Leaves the destination owning nothing, so freeing it later does not free the OID
            // twice.
            ctrl_dst->ldctl_oid = nullptr;
            return LDAP_NO_MEMORY;
        }
        memcpy(bytes, ctrl_src->ldctl_value.bv_val, len);
        ctrl_dst->ldctl_value.bv_val = bytes;
        ctrl_dst->ldctl_value.bv_len = len;
    }
    return LDAP_SUCCESS;
}

LDAPControl* ldap_control_dup(LDAPControl* ctrl) {
    if (ctrl == nullptr) return nullptr;
    auto* c = static_cast<LDAPControl*>(ldap_x_calloc(1, sizeof(LDAPControl)));
    if (c == nullptr) return nullptr;
    if (ldap_control_copy_contents(c, ctrl) != LDAP_SUCCESS) {
        // The failed copy has already released its own pieces, so only the record is left to free.
        ldap_x_free(c);
        return nullptr;
    }
    return c;
}

}  // extern "C"

// Replaces the list in *ldctrls with a deep copy of newctrls; a null or empty newctrls just clears
// it. The old list is freed first, so newctrls must not be that same list, and after a failure
// *ldctrls is null rather than unchanged.
int vqldapi_dup_controls(LDAP* ld, LDAPControl*** ldctrls, LDAPControl** newctrls) {
    if (*ldctrls != nullptr) {
        ldap_controls_free(*ldctrls);
        *ldctrls = nullptr;
    }
    int count = vqldapi_control_count(newctrls);
    if (count == 0) return 0;
    // Zeroed memory keeps the array terminated at each stage, so a failed copy below can be
    // cleaned up with ldap_controls_free.
    auto** copy = static_cast<LDAPControl**>(ldap_x_calloc(count + 1, sizeof(LDAPControl*)));
    if (copy == nullptr) {
        vqldapi_set_error(ld, LDAP_NO_MEMORY, nullptr, nullptr);
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        if ((copy[i] = ldap_control_dup(newctrls[i])) == nullptr) {
            ldap_controls_free(copy);
            vqldapi_set_error(ld, LDAP_NO_MEMORY, nullptr, nullptr);
            return -1;
        }
    }
    *ldctrls = copy;
    return 0;
}

// Builds a control whose value is the encoded content of ber; a null ber gives a control without a
// value. With freeber set, ber is consumed even when the call fails.
int vqldapi_build_control(const char* oid, BerElement* ber, int freeber, char iscritical,
                          LDAPControl** ctrlp) {
    *ctrlp = nullptr;
    struct berval* bv = nullptr;
    if (ber != nullptr) {
        // The flattened value is a copy of its own, so it outlives ber.
        int rc = ber_flatten(ber, &bv);
        if (freeber) ber_free(ber, 1);
        if (rc == -1) return LDAP_NO_MEMORY;
    }
    auto* c = static_cast<LDAPControl*>(ldap_x_calloc(1, sizeof(LDAPControl)));
    if (c == nullptr || (c->ldctl_oid = vqldapi_strdup(oid)) == nullptr) {
        ldap_x_free(c);
        ber_bvfree(bv);
        return LDAP_NO_MEMORY;
    }
    c->ldctl_iscritical = iscritical;
    if (bv != nullptr) {
        // Takes over the pointer and the length without copying the bytes.
        c->ldctl_value = *bv;
        ldap_x_free(bv);  // the record only: its bytes now belong to the control
    }
    *ctrlp = c;
    return LDAP_SUCCESS;
}
