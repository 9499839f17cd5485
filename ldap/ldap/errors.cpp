// Result codes and their texts, the error state of a handle or thread, reading the result of a
// received message, and printing the error state.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <initializer_list>

#include "ldap_int.h"

namespace {

// Prints the parts as one text through the BER library's error printer, in memory from the
// handle allocator; part by part when there is none to be had.
void vqldapi_print_line(std::initializer_list<const char*> parts) {
    // The size starts at 1 for the closing NUL. The parts "bind", ": ", "Success" and "\n" need 1
    // + 4 + 2 + 7 + 1 = 15 bytes. No part may be null, because strlen reads each one; callers pass
    // "" for a piece they want left out.
    size_t size = 1;
    for (const char* part : parts) size += strlen(part);
    auto* line = static_cast<char*>(ldap_x_malloc(size));
    if (line == nullptr) {
        for (const char* part : parts) ber_err_print(part);
        return;
    }
    // strcat looks for the end of what is already there, so the fresh memory must first hold an
    // empty string.
    line[0] = '\0';
    for (const char* part : parts) strcat(line, part);
    ber_err_print(line);
    ldap_x_free(line);
}

struct ErrEntry {
    int e_code;
    const char* e_reason;
};

// Searched from the top by vqldapi_find_text, so order does not affect the result, but new entries
// must stand before the closing -1 entry or they are never reached.
const ErrEntry ldap_errlist[] = {
    {LDAP_SUCCESS, "Success"},
    {LDAP_OPERATIONS_ERROR, "Operations error"},
    {LDAP_PROTOCOL_ERROR, "Protocol error"},
    {LDAP_TIMELIMIT_EXCEEDED, "Timelimit exceeded"},
    {LDAP_SIZELIMIT_EXCEEDED, "Sizelimit exceeded"},
    {LDAP_COMPARE_FALSE, "Compare false"},
    {LDAP_COMPARE_TRUE, "Compare true"},
    {LDAP_STRONG_AUTH_NOT_SUPPORTED, "Authentication method not supported"},
    {LDAP_STRONG_AUTH_REQUIRED, "Strong authentication required"},
    {LDAP_PARTIAL_RESULTS, "Partial results and referral received"},
    {LDAP_REFERRAL, "Referral received"},
    {LDAP_ADMINLIMIT_EXCEEDED, "Administrative limit exceeded"},
    {LDAP_UNAVAILABLE_CRITICAL_EXTENSION, "Unavailable critical extension"},
    {LDAP_CONFIDENTIALITY_REQUIRED, "Confidentiality required"},
    {LDAP_SASL_BIND_IN_PROGRESS, "SASL bind in progress"},
    {LDAP_NO_SUCH_ATTRIBUTE, "No such attribute"},
    {LDAP_UNDEFINED_TYPE, "Undefined attribute type"},
    {LDAP_INAPPROPRIATE_MATCHING, "Inappropriate matching"},
    {LDAP_CONSTRAINT_VIOLATION, "Constraint violation"},
    {LDAP_TYPE_OR_VALUE_EXISTS, "Type or value exists"},
    {LDAP_INVALID_SYNTAX, "Invalid syntax"},
    {LDAP_NO_SUCH_OBJECT, "No such object"},
    {LDAP_ALIAS_PROBLEM, "Alias problem"},
    {LDAP_INVALID_DN_SYNTAX, "Invalid DN syntax"},
    {LDAP_IS_LEAF, "Object is a leaf"},
    {LDAP_ALIAS_DEREF_PROBLEM, "Alias dereferencing problem"},
    {LDAP_INAPPROPRIATE_AUTH, "Inappropriate authentication"},
    {LDAP_INVALID_CREDENTIALS, "Invalid credentials"},
    {LDAP_INSUFFICIENT_ACCESS, "Insufficient access"},
    {LDAP_BUSY, "DSA is busy"},
    {LDAP_UNAVAILABLE, "DSA is unavailable"},
    {LDAP_UNWILLING_TO_PERFORM, "DSA is unwilling to perform"},
    {LDAP_LOOP_DETECT, "Loop detected"},
    {LDAP_SORT_CONTROL_MISSING, "Sort Control is missing"},
    {LDAP_INDEX_RANGE_ERROR, "Search results exceed the range specified by the offsets"},
    {LDAP_NAMING_VIOLATION, "Naming violation"},
    {LDAP_OBJECT_CLASS_VIOLATION, "Object class violation"},
    {LDAP_NOT_ALLOWED_ON_NONLEAF, "Operation not allowed on nonleaf"},
    {LDAP_NOT_ALLOWED_ON_RDN, "Operation not allowed on RDN"},
    {LDAP_ALREADY_EXISTS, "Already exists"},
    {LDAP_NO_OBJECT_CLASS_MODS, "Cannot modify object class"},
    {LDAP_RESULTS_TOO_LARGE, "Results too large"},
    {LDAP_AFFECTS_MULTIPLE_DSAS, "Affects multiple servers"},
    {LDAP_OTHER, "Unknown error"},
    {LDAP_SERVER_DOWN, "Can't contact LDAP server"},
    {LDAP_LOCAL_ERROR, "Local error"},
    {LDAP_ENCODING_ERROR, "Encoding error"},
    {LDAP_DECODING_ERROR, "Decoding error"},
    {LDAP_TIMEOUT, "Timed out"},
    {LDAP_AUTH_UNKNOWN, "Unknown authentication method"},
    {LDAP_FILTER_ERROR, "Bad search filter"},
    {LDAP_USER_CANCELLED, "User cancelled operation"},
    {LDAP_PARAM_ERROR, "Bad parameter to an ldap routine"},
    {LDAP_NO_MEMORY, "Out of memory"},
    {LDAP_CONNECT_ERROR, "Can't connect to the LDAP server"},
    {LDAP_NOT_SUPPORTED, "Not supported by this version of the LDAP protocol"},
    {LDAP_CONTROL_NOT_FOUND, "Requested LDAP control not found"},
    {LDAP_NO_RESULTS_RETURNED, "No results returned"},
    {LDAP_MORE_RESULTS_TO_RETURN, "More results to return"},
    {LDAP_CLIENT_LOOP, "Client detected loop"},
    {LDAP_REFERRAL_LIMIT_EXCEEDED, "Referral hop limit exceeded"},
    {-1, nullptr},
};

// Returns a string literal, or null for a code the table lacks. Null lets callers choose their own
// fallback: ldap_err2string gives a fixed text, ldap_perror prints the number. Code -1 counts as
// unknown because it ends the search.
const char* vqldapi_find_text(int code) {
    for (const ErrEntry* e = ldap_errlist; e->e_code != -1; ++e) {
        if (e->e_code == code) return e->e_reason;
    }
    return nullptr;
}

}  // namespace

// The text may lie in a buffer owned by the calling thread, so it lasts only until that thread's
// next call and must not be freed. The returned pointer is used rather than buf, since the GNU
// function may answer with a constant string and leave buf untouched.
const char* vqldapi_safe_strerror(int e) {
    thread_local char buf[256];
    const char* s = strerror_r(e, buf, sizeof(buf));  // the GNU form: returns the text
    return s != nullptr && *s != '\0' ? s : "unknown error";
}

extern "C" {

// The cast only fits the public signature: the text is constant, so callers must neither change
// nor free it. LDAP_OTHER and codes outside the table give the same words.
char* ldap_err2string(int err) {
    const char* text = vqldapi_find_text(err);
    return const_cast<char*>(text != nullptr ? text : "Unknown error");
}

// Hands out the stored pointers, not copies. Without a callback they still belong to the handle,
// and a later ldap_set_lderrno with other strings frees them. A callback installed in ld_thread
// replaces the handle's own state entirely.
int ldap_get_lderrno(LDAP* ld, char** m, char** s) {
    if (ld == nullptr) return LDAP_PARAM_ERROR;
    if (ld->ld_thread.ltf_get_lderrno != nullptr) {
        return ld->ld_thread.ltf_get_lderrno(m, s, ld->ld_thread.ltf_lderrno_arg);
    }
    VqldapLock errors(ld, LDAP_ERR_LOCK);
    if (m != nullptr) *m = ld->ld_matched;
    if (s != nullptr) *s = ld->ld_error;
    return ld->ld_errno;
}

// Takes over m and s: the handle keeps the pointers and releases them with ldap_memfree when they
// are replaced, so they must come from the matching allocator. With a callback installed, they are
// passed to it instead and the handle's fields stay as they were.
int ldap_set_lderrno(LDAP* ld, int e, char* m, char* s) {
    if (ld == nullptr) return LDAP_PARAM_ERROR;
    if (ld->ld_thread.ltf_set_lderrno != nullptr) {
        ld->ld_thread.ltf_set_lderrno(e, m, s, ld->ld_thread.ltf_lderrno_arg);
        return LDAP_SUCCESS;
    }
    VqldapLock errors(ld, LDAP_ERR_LOCK);
    ld->ld_errno = e;
    // Storing the very pointer that is already held must not free it, or the field would be left
    // dangling. This lets a caller read the state with ldap_get_lderrno and set a new code with
    // the same strings.
    if (ld->ld_matched != m) ldap_memfree(ld->ld_matched);
    ld->ld_matched = m;
    if (ld->ld_error != s) ldap_memfree(ld->ld_error);
    ld->ld_error = s;
    return LDAP_SUCCESS;
}

int ldap_parse_result(LDAP* ld, LDAPMessage* res, int* errcodep, char** matcheddnp, char** errmsgp,
                      char*** referralsp, LDAPControl*** serverctrlsp, int freeit) {
    // This return comes before any use of freeit, so res still belongs to the caller.
    if (ld == nullptr || res == nullptr) return LDAP_PARAM_ERROR;
    if (matcheddnp != nullptr) *matcheddnp = nullptr;
    if (errmsgp != nullptr) *errmsgp = nullptr;
    LDAPMessage* lm = res;
    while (lm != nullptr && vqldapi_is_interim_response(lm->lm_msgtype)) lm = lm->lm_chain;
    // The chain held nothing but interim responses, so there is no final result to decode.
    if (lm == nullptr) {
        vqldapi_set_error(ld, LDAP_NO_RESULTS_RETURNED, nullptr, nullptr);
        if (freeit) ldap_msgfree(res);
        return LDAP_NO_RESULTS_RETURNED;
    }
    int errcode = LDAP_SUCCESS;
    char* matched = nullptr;
    char* text = nullptr;
    // The texts go into locals first because both the caller and the error state need them.
    // Referrals and controls go straight to the caller's pointers.
    int err = vqldapi_parse_result(ld, lm->lm_msgtype, lm->lm_ber, &errcode, &matched, &text,
                                   referralsp, serverctrlsp);
    if (err == LDAP_SUCCESS) {
        // The code is written only after a successful parse, so a caller must check the return
        // value before relying on it.
        if (errcodep != nullptr) *errcodep = errcode;
        // The caller gets copies to free on its own, while the originals go to the error state
        // below. Sharing one string would have it freed twice.
        if (matcheddnp != nullptr) *matcheddnp = vqldapi_strdup(matched);
        if (errmsgp != nullptr) *errmsgp = vqldapi_strdup(text);
        // Looks for a second final response behind the one just parsed. Finding one changes only
        // the return value: the outputs and the error state still describe the first.
        for (LDAPMessage* more = lm->lm_chain; more != nullptr; more = more->lm_chain) {
            if (!vqldapi_is_interim_response(more->lm_msgtype)) {
                err = LDAP_MORE_RESULTS_TO_RETURN;
                break;
            }
        }
    } else {
        ldap_memfree(matched);
        ldap_memfree(text);
        matched = text = nullptr;
    }
    // Freeing the message here is possible because the decoded texts are separate allocations, not
    // pointers into its buffer.
    if (freeit) ldap_msgfree(res);
    // The state keeps the parsed texts themselves.
    if (err != LDAP_SUCCESS && err != LDAP_MORE_RESULTS_TO_RETURN) {
        // A failed parse is recorded under its own code without texts; otherwise the code sent by
        // the server is recorded, even when this function returns LDAP_MORE_RESULTS_TO_RETURN.
        ldap_set_lderrno(ld, err, nullptr, nullptr);
    } else if (ldap_set_lderrno(ld, errcode, matched, text) != LDAP_SUCCESS) {
        ldap_memfree(matched);
        ldap_memfree(text);
    }
    return err;
}

int ldap_result2error(LDAP* ld, LDAPMessage* r, int freeit) {
    int code = LDAP_SUCCESS;
    int rc = ldap_parse_result(ld, r, &code, nullptr, nullptr, nullptr, nullptr, freeit);
    // A parse status other than success wins over the server's code. For one final response with
    // code 32, rc is 0 and 32 is returned; with a second final response in the chain,
    // LDAP_MORE_RESULTS_TO_RETURN is returned instead.
    return rc != LDAP_SUCCESS ? rc : code;
}

void ldap_perror(LDAP* ld, const char* s) {
    // Saved before anything else, since the locking and library calls below may change errno.
    int saved_errno = errno;
    const char* prefix = s != nullptr ? s : "";
    const char* sep = s != nullptr ? ": " : "";
    if (ld == nullptr) {
        vqldapi_print_line({prefix, sep, vqldapi_safe_strerror(saved_errno)});
        return;
    }
    // Held through the printing because matched and text can point at the handle's own strings,
    // which a concurrent ldap_set_lderrno would free.
    VqldapLock errors(ld, LDAP_ERR_LOCK);
    char* matched = nullptr;
    char* text = nullptr;
    int err = ldap_get_lderrno(ld, &matched, &text);
    const char* reason = vqldapi_find_text(err);
    if (reason == nullptr) {
        // An int of 32 bits needs at most 11 characters and a NUL, so 24 bytes are enough.
        char number[24];
        snprintf(number, sizeof number, "%d", err);
        vqldapi_print_line({prefix, sep, "Not an LDAP errno ", number, "\n"});
        return;
    }
    // Only a failed connection has a system error worth adding. It comes from the thread callback
    // when one is installed, otherwise from the value saved on entry.
    if (err == LDAP_CONNECT_ERROR) {
        int e =
            ld->ld_thread.ltf_get_errno != nullptr ? ld->ld_thread.ltf_get_errno() : saved_errno;
        vqldapi_print_line({prefix, sep, reason, " - ", vqldapi_safe_strerror(e), "\n"});
    } else {
        vqldapi_print_line({prefix, sep, reason, "\n"});
    }
    if (matched != nullptr && *matched != '\0')
        vqldapi_print_line({prefix, sep, "matched: ", matched, "\n"});
    if (text != nullptr && *text != '\0') {
        vqldapi_print_line({prefix, sep, "additional info: ", text, "\n"});
    }
}

}  // extern "C"

int vqldapi_parse_result(LDAP* ld, int msgtype, BerElement* rber, int* errcodep, char** matchednp,
                         char** errmsgp, char*** referralsp, LDAPControl*** serverctrlsp) {
    // Every output but errcodep may be null. Clearing them first means that an early failure
    // leaves no stale pointers behind.
    if (matchednp != nullptr) *matchednp = nullptr;
    if (errmsgp != nullptr) *errmsgp = nullptr;
    if (referralsp != nullptr) *referralsp = nullptr;
    if (serverctrlsp != nullptr) *serverctrlsp = nullptr;
    *errcodep = LDAP_SUCCESS;

    // A copy of the element, so that the message can be read again.
    BerElement* ber = ber_dup(rber);
    if (ber == nullptr) return LDAP_NO_MEMORY;
    int version = vqldapi_connection_version(ld);

    ber_int_t code = 0;
    char* matched = nullptr;
    char* text = nullptr;
    int rc = LDAP_SUCCESS;
    // Below version 2 the result holds just a code and a text, with no matched DN. The later
    // format leaves its sequence open, because optional fields may follow.
    if (version < LDAP_VERSION2) {
        if (ber_scanf(ber, "{ia}", &code, &text) == LBER_ERROR) rc = LDAP_DECODING_ERROR;
    } else if (ber_scanf(ber, "{iaa", &code, &matched, &text) == LBER_ERROR) {
        rc = LDAP_DECODING_ERROR;
    } else {
        ber_len_t len;
        // The optional fields come in a fixed order, so each is recognised by its tag and must be
        // consumed, even when unwanted, to reach what follows. The format "x" skips one element.
        if (ber_peek_tag(ber, &len) == LDAP_TAG_REFERRAL) {
            if (referralsp != nullptr) {
                if (ber_scanf(ber, "v", referralsp) == LBER_ERROR) rc = LDAP_DECODING_ERROR;
            } else if (ber_scanf(ber, "x") == LBER_ERROR) {
                rc = LDAP_DECODING_ERROR;
            }
        }
        // The scan runs only if the tag matches, so an absent credentials field leaves the
        // position unchanged and is no error.
        if (rc == LDAP_SUCCESS && msgtype == LDAP_RES_BIND &&
            ber_peek_tag(ber, &len) == LDAP_TAG_SASL_RES_CREDS && ber_scanf(ber, "x") == LBER_ERROR)
            rc = LDAP_DECODING_ERROR;
        if (rc == LDAP_SUCCESS && msgtype == LDAP_RES_EXTENDED) {
            // The OID precedes the value and either may be missing, so they are tested separately
            // in that order.
            if (ber_peek_tag(ber, &len) == LDAP_TAG_EXOP_RES_OID &&
                ber_scanf(ber, "x") == LBER_ERROR)
                rc = LDAP_DECODING_ERROR;
            if (rc == LDAP_SUCCESS && ber_peek_tag(ber, &len) == LDAP_TAG_EXOP_RES_VALUE &&
                ber_scanf(ber, "x") == LBER_ERROR)
                rc = LDAP_DECODING_ERROR;
        }
        // Controls come last, so when the caller does not want them the rest of the element can
        // stay unread.
        if (rc == LDAP_SUCCESS && serverctrlsp != nullptr) {
            rc = vqldapi_get_controls(ber, serverctrlsp);
        }
    }
    // The 0 releases the duplicate element but not the data buffer, which the message still needs.
    ber_free(ber, 0);
    *errcodep = code;
    // Referrals may have been decoded before a later field failed; they are dropped so that an
    // error does not hand the caller a partial result.
    if (rc != LDAP_SUCCESS && referralsp != nullptr && *referralsp != nullptr) {
        ber_svecfree(*referralsp);
        *referralsp = nullptr;
    }
    // On success the caller becomes the owner of the string. If it did not ask for it, or decoding
    // failed, it is freed here; the same holds for the text below.
    if (matchednp != nullptr && rc == LDAP_SUCCESS) {
        *matchednp = matched;
    } else {
        ldap_memfree(matched);
    }
    if (errmsgp != nullptr && rc == LDAP_SUCCESS) {
        *errmsgp = text;
    } else {
        ldap_memfree(text);
    }
    return rc;
}
