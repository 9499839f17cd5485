// An entry of the search-result cache from its creation to its end: made with a copy of its base
// DN, and dropped from its table and lists, uncharged and freed, pending or completed.
#include <new>

#include "memcache_int.h"
#include "vqcommon/vq_assert.h"

VqldapMcEntry* vqldapi_memcache_new_entry(const char* base) {
    void* mem = ldap_x_calloc(1, sizeof(VqldapMcEntry));
    if (mem == nullptr) return nullptr;
    auto* e = new (mem) VqldapMcEntry;
    e->base = vqldapi_strdup(base != nullptr ? base : "");
    if (e->base == nullptr) {
        vqldapi_memcache_free_entry(e);
        return nullptr;
    }
    return e;
}

void vqldapi_memcache_free_entry(VqldapMcEntry* e) {
    ldap_memfree(e->base);
    ldap_msgfree(e->first);
    e->~VqldapMcEntry();
    ldap_x_free(e);
}

void vqldapi_memcache_drop_completed(LDAPMemCache* c, VqldapMcEntry* e) {
    VQ_ASSERT(e->ld == nullptr);  // completed entries have no handle
    VqldapMcEntry** link = vqldapi_memcache_completed_find(&c->completed_table, e->key);
    if (*link == e) vqldapi_memcache_table_unlink(link);
    vqldapi_memcache_unlist(&c->age_list, e);
    vqldapi_memcache_unlist(&c->lru_list, e);
    vqldapi_memcache_uncharge_entry(c, e);
    vqldapi_memcache_free_entry(e);
}

void vqldapi_memcache_drop_pending(LDAPMemCache* c, VqldapMcEntry** link) {
    VqldapMcEntry* e = *link;
    VQ_ASSERT(e != nullptr && e->ld != nullptr);  // pending entries keep their handle
    vqldapi_memcache_table_unlink(link);
    vqldapi_memcache_unlist(&c->pending_list, e);
    vqldapi_memcache_uncharge_entry(c, e);
    vqldapi_memcache_free_entry(e);
}
