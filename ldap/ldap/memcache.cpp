// The in-memory cache of search results that handles share, its life: made with its budget,
// tables and lock, attached to and detached from handles, expired and flushed on request, and
// destroyed. The records are in memcache_int.h; search and result reception use it through the
// calls of memcache_search.cpp.
#include <new>

#include "memcache_int.h"

namespace {

void vqldapi_free_cache(LDAPMemCache* c) {
    vqldapi_memcache_remove_all_pending(c);
    vqldapi_memcache_flush_all(c);
    ldap_x_free(c->pending_table.buckets);
    ldap_x_free(c->completed_table.buckets);
    ldap_value_free(c->base_dns);
    if (c->app_lock != nullptr && c->thread.ltf_mutex_free != nullptr)
        c->thread.ltf_mutex_free(c->app_lock);
    c->~ldap_search_cache();
    ldap_x_free(c);
}

// The record, its lock and base DNs, and both tables; LDAP_SUCCESS or LDAP_NO_MEMORY (the out
// pointer then holds what was made, for vqldapi_free_cache).
int vqldapi_make_cache(unsigned long ttl, unsigned long size, char** baseDNs,
                       struct ldap_thread_fns* thread_fns, LDAPMemCache** made) {
    *made = nullptr;
    void* mem = ldap_x_calloc(1, sizeof(LDAPMemCache));
    if (mem == nullptr) return LDAP_NO_MEMORY;
    LDAPMemCache* c = new (mem) LDAPMemCache;
    *made = c;
    c->ttl = ttl;
    c->limit = size;
    if (thread_fns != nullptr) c->thread = *thread_fns;
    if (c->thread.ltf_mutex_alloc != nullptr) {
        c->app_lock = c->thread.ltf_mutex_alloc();
        if (c->app_lock == nullptr) return LDAP_NO_MEMORY;
    }
    if (baseDNs != nullptr) {
        c->base_dns = ldap_charray_dup(baseDNs);
        if (c->base_dns == nullptr) return LDAP_NO_MEMORY;
    }
    unsigned int buckets = vqldapi_memcache_buckets(size != 0 ? size : VQLDAP_MC_DEFAULT_SIZING);
    if (vqldapi_memcache_table_init(&c->pending_table, buckets) != LDAP_SUCCESS ||
        vqldapi_memcache_table_init(&c->completed_table, buckets) != LDAP_SUCCESS)
        return LDAP_NO_MEMORY;
    return LDAP_SUCCESS;
}

// Unlinks a handle's node from its old cache (uncharged) and drops its pending searches; the
// caller holds the handle's cache lock.
void detach(LDAP* ld, LDAPMemCache* old) {
    VqldapCacheLock lock(old);
    for (VqldapMcHandleNode** n = &old->handles; *n != nullptr; n = &(*n)->next) {
        if ((*n)->ld == ld) {
            VqldapMcHandleNode* gone = *n;
            *n = gone->next;
            ldap_x_free(gone);
            vqldapi_memcache_adj_size(old, VQLDAP_MC_CHARGE_HANDLE, VQLDAP_MC_FIXED,
                                      VQLDAP_MC_UNCHARGE);
            break;
        }
    }
    vqldapi_memcache_drop_handle_pending(old, ld);
    ld->ld_memcache = nullptr;
}

// Charges a handle's node and pushes it on the cache's list; the caller holds the handle's cache
// lock. LDAP_SUCCESS, the charge's failure, or LDAP_NO_MEMORY (the charge undone).
int attach(LDAP* ld, LDAPMemCache* cache) {
    VqldapCacheLock lock(cache);
    int rc = vqldapi_memcache_adj_size(cache, VQLDAP_MC_CHARGE_HANDLE, VQLDAP_MC_FIXED,
                                       VQLDAP_MC_CHARGE);
    if (rc != LDAP_SUCCESS) return rc;
    auto* node = static_cast<VqldapMcHandleNode*>(ldap_x_malloc(sizeof(VqldapMcHandleNode)));
    if (node == nullptr) {
        vqldapi_memcache_adj_size(cache, VQLDAP_MC_CHARGE_HANDLE, VQLDAP_MC_FIXED,
                                  VQLDAP_MC_UNCHARGE);
        return LDAP_NO_MEMORY;
    }
    node->ld = ld;
    node->next = cache->handles;
    cache->handles = node;
    ld->ld_memcache = cache;
    return LDAP_SUCCESS;
}

}  // namespace

LDAPMemCache* vqldapi_memcache_attached(LDAP* ld) {
    VqldapLock handle(ld, LDAP_MEMCACHE_LOCK);
    return ld->ld_memcache;
}

void vqldapi_memcache_sizes(LDAPMemCache* cache, unsigned long* current, unsigned long* entries,
                            unsigned int* buckets) {
    VqldapCacheLock lock(cache);
    *current = cache->current;
    *entries = cache->entry_size;
    *buckets = cache->completed_table.size;
}

extern "C" {

int ldap_memcache_init(unsigned long ttl, unsigned long size, char** baseDNs,
                       struct ldap_thread_fns* thread_fns, LDAPMemCache** cachep) {
    if (cachep == nullptr) return LDAP_PARAM_ERROR;
    *cachep = nullptr;
    LDAPMemCache* c = nullptr;
    if (vqldapi_make_cache(ttl, size, baseDNs, thread_fns, &c) != LDAP_SUCCESS) {
        if (c != nullptr) vqldapi_free_cache(c);
        return LDAP_NO_MEMORY;
    }
    unsigned long fixed = VQLDAP_MC_CHARGE_CACHE + vqldapi_memcache_base_dn_charge(c->base_dns) +
                          2UL * VQLDAP_MC_CHARGE_POINTER * c->completed_table.size;
    if (vqldapi_memcache_adj_size(c, fixed, VQLDAP_MC_FIXED, VQLDAP_MC_CHARGE) != LDAP_SUCCESS) {
        vqldapi_free_cache(c);
        return LDAP_SIZELIMIT_EXCEEDED;
    }
    *cachep = c;
    return LDAP_SUCCESS;
}

int ldap_memcache_set(LDAP* ld, LDAPMemCache* cache) {
    if (ld == nullptr) return LDAP_PARAM_ERROR;
    VqldapLock handle(ld, LDAP_MEMCACHE_LOCK);
    LDAPMemCache* old = ld->ld_memcache;
    if (old == cache) return LDAP_SUCCESS;
    if (old != nullptr) detach(ld, old);
    if (cache == nullptr) return LDAP_SUCCESS;
    return attach(ld, cache);
}

int ldap_memcache_get(LDAP* ld, LDAPMemCache** cachep) {
    if (ld == nullptr || cachep == nullptr) return LDAP_PARAM_ERROR;
    *cachep = vqldapi_memcache_attached(ld);
    return LDAP_SUCCESS;
}

void ldap_memcache_update(LDAPMemCache* cache) {
    if (cache == nullptr) return;
    VqldapCacheLock lock(cache);
    vqldapi_memcache_access(cache, VQLDAP_MC_FLUSH_EXPIRED, VqldapMcAccess{});
}

void ldap_memcache_flush(LDAPMemCache* cache, char* dn, int scope) {
    if (cache == nullptr) return;
    VqldapCacheLock lock(cache);
    if (dn == nullptr) {
        vqldapi_memcache_access(cache, VQLDAP_MC_FLUSH_ALL, VqldapMcAccess{});
        return;
    }
    VqldapMcAccess a;
    a.dn = dn;
    a.scope = scope;
    vqldapi_memcache_access(cache, VQLDAP_MC_FLUSH_DN, a);
}

void ldap_memcache_destroy(LDAPMemCache* cache) {
    if (cache == nullptr) return;
    {
        VqldapCacheLock lock(cache);
        while (cache->handles != nullptr) {
            VqldapMcHandleNode* n = cache->handles;
            cache->handles = n->next;
            {
                VqldapLock handle(n->ld, LDAP_MEMCACHE_LOCK);
                n->ld->ld_memcache = nullptr;
            }
            ldap_x_free(n);
        }
    }
    vqldapi_free_cache(cache);
}

}  // extern "C"
