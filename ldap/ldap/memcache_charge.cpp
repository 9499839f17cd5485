// The search-result cache's byte budget: what each thing it holds is charged (the sizes of
// VQLDAP_MC_CHARGE_*), and the adjustment that evicts the least recently used results to make room.
#include <string.h>

#include "lber_int.h"
#include "memcache_int.h"
#include "vqcommon/vq_assert.h"

// Each charge is worked out from the data itself, then applied to two running totals: current for
// everything held, entry_size for the share of pending and completed results. Charging may evict
// completed results, while uncharging only subtracts. Nothing here takes the cache's lock, so
// callers sharing a cache must hold it.
unsigned long vqldapi_memcache_base_dn_charge(char** dns) {
    if (dns == nullptr) return 0;
    // The closing null slot is charged too: {"o=a"} costs 4 + (4 + 3 + 1) = 12.
    unsigned long n = VQLDAP_MC_CHARGE_POINTER;
    for (char** d = dns; *d != nullptr; ++d) n += VQLDAP_MC_CHARGE_POINTER + strlen(*d) + 1;
    return n;
}

unsigned long vqldapi_memcache_entry_charge(const VqldapMcEntry* e) {
    return VQLDAP_MC_CHARGE_ENTRY + (e->base != nullptr ? strlen(e->base) : 0) + 1;
}

unsigned long vqldapi_memcache_message_charge(const LDAPMessage* m) {
    unsigned long n = VQLDAP_MC_CHARGE_MESSAGE + VQLDAP_MC_CHARGE_BER;
    size_t len = m->lm_ber != nullptr && m->lm_ber->ber_end > m->lm_ber->ber_buf
                     ? static_cast<size_t>(m->lm_ber->ber_end - m->lm_ber->ber_buf)
                     : 0;
    // A 1024-byte message costs 1316, a 1025-byte one 2341.
    if (len > VQLDAP_MC_INLINE_BUFFER) n += len;
    return n;
}

int vqldapi_memcache_adj_size(LDAPMemCache* c, unsigned long bytes, VqldapMcChargeKind kind,
                              VqldapMcAdjust adjust) {
    if (adjust == VQLDAP_MC_UNCHARGE) {
        // Only what was charged is ever given back.
        VQ_ASSERT(c->current >= bytes);
        VQ_ASSERT(kind != VQLDAP_MC_ENTRY || c->entry_size >= bytes);
        c->current -= bytes;
        if (kind == VQLDAP_MC_ENTRY) c->entry_size -= bytes;
        return LDAP_SUCCESS;
    }
    c->current += bytes;
    if (c->limit != 0 && c->current > c->limit) {
        // Refuses before evicting anything when all entries together are charged less than the
        // request.
        if (c->entry_size < bytes) {
            c->current -= bytes;
            return LDAP_SIZELIMIT_EXCEEDED;
        }
        while (c->current > c->limit) {
            // Pending entries count in entry_size but are not on this list, so it can run out;
            // results already evicted stay gone.
            if (c->lru_list.tail == nullptr) {
                c->current -= bytes;
                return LDAP_SIZELIMIT_EXCEEDED;
            }
            vqldapi_memcache_drop_completed(c, c->lru_list.tail);
        }
    }
    if (kind == VQLDAP_MC_ENTRY) c->entry_size += bytes;
    return LDAP_SUCCESS;
}

void vqldapi_memcache_uncharge_entry(LDAPMemCache* c, const VqldapMcEntry* e) {
    // Recomputes the base DN's charge, so e->base must be unchanged since charging.
    vqldapi_memcache_adj_size(c, vqldapi_memcache_entry_charge(e) + e->size, VQLDAP_MC_ENTRY,
                              VQLDAP_MC_UNCHARGE);
}
