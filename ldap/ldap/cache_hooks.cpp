// The application's cache hooks: flushing through the flush hook, and handing every received
// entry to the add hook as an attribute list stamped with the time it was received.
#include <stdio.h>
#include <time.h>

#include "ldap_int.h"

extern "C" {

// Reads the hook straight from the handle and not through vqldapi_cache_hooks, so a flush still
// works while caching is switched off.
int ldap_cache_flush(LDAP* ld, const char* dn, const char* filter) {
    if (ld == nullptr) return LDAP_PARAM_ERROR;
    if (dn == nullptr) dn = "";
    // Without a flush hook there is nothing that could be flushed.
    const LDAP_CF_FLUSH_CALLBACK flush = vqldapi_option(ld, ld->ld_cache).lcf_flush;
    if (flush == nullptr) return LDAP_PARAM_ERROR;
    VqldapLock cache(ld, LDAP_CACHE_LOCK);
    return flush(ld, dn, filter);
}

}  // extern "C"

// Returns a copy, so callers can run a hook after the options lock is released. With caching off
// the copy is all null pointers.
struct ldap_cache_fns vqldapi_cache_hooks(LDAP* ld) {
    VqldapLock options(ld, LDAP_OPTION_LOCK);
    struct ldap_cache_fns hooks {};
    if (ld->ld_cache_on) hooks = ld->ld_cache;
    return hooks;
}

void vqldapi_add_result_to_cache(LDAP* ld, LDAPMessage* m) {
    if (m->lm_msgtype != LDAP_RES_SEARCH_ENTRY) return;
    const LDAP_CF_ADD_CALLBACK add = vqldapi_cache_hooks(ld).lcf_add;
    if (add == nullptr) return;
    char* dn = ldap_get_dn(ld, m);
    size_t count = 0;
    // Counts usable elements; the null slot comes on top, hence room + 1 below.
    size_t room = 5;
    auto** mods = static_cast<LDAPMod**>(ldap_x_calloc(room + 1, sizeof(LDAPMod*)));
    bool ok = dn != nullptr && mods != nullptr;
    BerElement* cursor = nullptr;
    // After a failed allocation the loop is skipped and control falls through to the shared
    // cleanup at the end.
    for (char* a = ok ? ldap_first_attribute(ld, m, &cursor) : nullptr; a != nullptr;
         a = ldap_next_attribute(ld, m, cursor)) {
        if (count == room) {
            // With room at 5 this asks for 12 pointers and room becomes 10. On failure the old
            // array stays valid and is freed below.
            auto** grown =
                static_cast<LDAPMod**>(ldap_x_realloc(mods, (room + 5 + 2) * sizeof(LDAPMod*)));
            if (grown == nullptr) {
                ldap_memfree(a);
                ok = false;
                break;
            }
            mods = grown;
            room += 5;
        }
        auto* mod = static_cast<LDAPMod*>(ldap_x_calloc(1, sizeof(LDAPMod)));
        if (mod == nullptr) {
            ldap_memfree(a);
            ok = false;
            break;
        }
        // Also tells ldap_mods_free to release the values as bervals.
        mod->mod_op = LDAP_MOD_BVALUES;
        mod->mod_type = a;
        mod->mod_bvalues = ldap_get_values_len(ld, m, a);
        mods[count++] = mod;
        // Terminated after each append, so the array can be freed from whichever point the loop
        // stops.
        mods[count] = nullptr;
    }
    ldap_ber_free(cursor, 0);
    // A null attribute means either the end of the list or a malformed one; the recorded code
    // tells them apart, and a partly read entry is not cached.
    if (ok && ldap_get_lderrno(ld, nullptr, nullptr) == LDAP_SUCCESS) {
        // The time stamp lives only for the call: the hook copies what it keeps.
        char stamp[32];
        snprintf(stamp, sizeof stamp, "%lld", static_cast<long long>(time(nullptr)));
        char* values[] = {stamp, nullptr};
        LDAPMod cached{};
        cached.mod_type = const_cast<char*>("cachedtime");
        cached.mod_values = values;
        // True only when the array is exactly full: 5 attributes with room for 5 need 7 pointers,
        // for the time stamp and the null.
        if (count + 1 > room) {
            auto** grown =
                static_cast<LDAPMod**>(ldap_x_realloc(mods, (count + 2) * sizeof(LDAPMod*)));
            ok = grown != nullptr;
            if (ok) mods = grown;
        }
        if (ok) {
            mods[count] = &cached;
            mods[count + 1] = nullptr;
            {
                VqldapLock cache(ld, LDAP_CACHE_LOCK);
                add(ld, -1, LDAP_RES_SEARCH_ENTRY, dn, mods);
            }
            // The time stamp record is on the stack, so it must leave the array before
            // ldap_mods_free frees the elements.
            mods[count] = nullptr;
        }
    }
    ldap_mods_free(mods, 1);
    ldap_memfree(dn);
}
