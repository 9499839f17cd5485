// Emptying the search-result cache: expired results from the tail of the age list, everything
// completed or pending, one handle's pending searches, and the entries that hold an entry within a
// scope of a DN.
#include "lber_int.h"
#include "memcache_int.h"

namespace {

// Whether one of the stored search entries lies within scope of dn.
bool vqldapi_holds_entry_within(const VqldapMcEntry* e, const char* dn, int scope) {
    // The messages of one search hang together by lm_chain. The references and the final result
    // carry no entry DN and are passed over.
    for (const LDAPMessage* m = e->first; m != nullptr; m = m->lm_chain) {
        if (m->lm_msgtype != LDAP_RES_SEARCH_ENTRY || m->lm_ber == nullptr) continue;
        // Scanning moves an element's cursor, so a duplicate is read and the stored message keeps
        // its position for later copies.
        BerElement* ber = ber_dup(m->lm_ber);
        if (ber == nullptr) continue;
        char* edn = nullptr;
        bool within = ber_scanf(ber, "{a", &edn) != LBER_ERROR &&
                      vqldapi_memcache_compare_dn(edn, dn, scope) == LDAP_COMPARE_TRUE;
        ldap_memfree(edn);
        ber_free(ber, 0);
        if (within) return true;
    }
    return false;
}

// Whether either DN lies in the subtree of the other.
bool related(const char* a, const char* b) {
    // Both directions are needed: for a "o=x" and b "ou=y,o=x" the first call is false, as a has
    // fewer parts than b, and the second is true.
    return vqldapi_memcache_compare_dn(a, b, LDAP_SCOPE_SUBTREE) == LDAP_COMPARE_TRUE ||
           vqldapi_memcache_compare_dn(b, a, LDAP_SCOPE_SUBTREE) == LDAP_COMPARE_TRUE;
}

}  // namespace

bool vqldapi_memcache_expired(const LDAPMemCache* c, const VqldapMcEntry* e, time_t now) {
    // A ttl of 0 means no expiry. A clock set back makes the age negative, which counts as fresh
    // and must be ruled out before the unsigned cast. With ttl 30 and completion at 100, the entry
    // expires at 130, not at 129.
    return c->ttl != 0 && now - e->time >= 0 && static_cast<unsigned long>(now - e->time) >= c->ttl;
}

void vqldapi_memcache_flush_dn(LDAPMemCache* c, const char* dn, int scope) {
    // A dn that is related to none of the configured base DNs ends the flush before any list is
    // walked.
    if (c->base_dns != nullptr) {
        bool any = false;
        for (char** b = c->base_dns; *b != nullptr && !any; ++b) any = related(dn, *b);
        if (!any) return;
    }
    for (VqldapMcEntry* e = c->age_list.head; e != nullptr;) {
        // Read before the drop, which frees e and its links.
        VqldapMcEntry* next = e->age.next;
        // Comparing the search base is cheap and comes first; only then are the stored messages
        // decoded.
        if (related(e->base, dn) && vqldapi_holds_entry_within(e, dn, scope))
            vqldapi_memcache_drop_completed(c, e);
        e = next;
    }
    for (VqldapMcEntry* e = c->pending_list.head; e != nullptr;) {
        VqldapMcEntry* next = e->pending.next;
        // A pending entry is dropped through the table link that points to it, so its handle and
        // id are looked up again to find that link.
        if (related(e->base, dn) && vqldapi_holds_entry_within(e, dn, scope))
            vqldapi_memcache_drop_pending(
                c, vqldapi_memcache_pending_find(&c->pending_table, e->ld, e->msgid));
        e = next;
    }
}

void vqldapi_memcache_flush_expired(LDAPMemCache* c) {
    time_t now = time(nullptr);
    // The tail is the oldest completion, so the loop can stop at the first entry that is still
    // fresh.
    while (c->age_list.tail != nullptr && vqldapi_memcache_expired(c, c->age_list.tail, now))
        vqldapi_memcache_drop_completed(c, c->age_list.tail);
}

void vqldapi_memcache_flush_all(LDAPMemCache* c) {
    while (c->age_list.head != nullptr) vqldapi_memcache_drop_completed(c, c->age_list.head);
}

void vqldapi_memcache_remove_all_pending(LDAPMemCache* c) {
    while (c->pending_list.head != nullptr) {
        VqldapMcEntry* e = c->pending_list.head;
        vqldapi_memcache_drop_pending(
            c, vqldapi_memcache_pending_find(&c->pending_table, e->ld, e->msgid));
    }
}

void vqldapi_memcache_drop_handle_pending(LDAPMemCache* c, LDAP* ld) {
    // One handle's searches share a bucket, but other handles can hash to it too, so each entry's
    // handle is compared. After a drop the link already holds the following entry and must not be
    // advanced.
    VqldapMcEntry** link = vqldapi_memcache_handle_bucket(&c->pending_table, ld);
    while (*link != nullptr) {
        if ((*link)->ld == ld)
            vqldapi_memcache_drop_pending(c, link);
        else
            link = &(*link)->bucket_next;
    }
}
