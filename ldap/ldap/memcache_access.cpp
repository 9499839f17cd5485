// The search-result cache's dispatcher: every change of its contents is one of its operations
// (VqldapMcOp), run under the cache's lock. A pending entry is registered when a search is sent,
// filled as its results arrive and completed by its final result; a lookup serves completed ones.
#include "memcache_int.h"
#include "vqcommon/vq_assert.h"

namespace {

// VQLDAP_MC_ADD_PENDING: a new pending entry for {handle, id} with the key and the base DN.
int vqldapi_add_pending(LDAPMemCache* c, const VqldapMcAccess& a) {
    VqldapMcEntry** link = vqldapi_memcache_pending_find(&c->pending_table, a.ld, a.msgid);
    if (*link != nullptr) return LDAP_ALREADY_EXISTS;
    VqldapMcEntry* e = vqldapi_memcache_new_entry(a.base);
    if (e == nullptr) return LDAP_NO_MEMORY;
    e->key = a.key;
    e->ld = a.ld;
    e->msgid = a.msgid;
    int rc = vqldapi_memcache_adj_size(c, vqldapi_memcache_entry_charge(e), VQLDAP_MC_ENTRY,
                                       VQLDAP_MC_CHARGE);
    if (rc != LDAP_SUCCESS) {
        vqldapi_memcache_free_entry(e);
        return rc;
    }
    // Eviction frees completed entries only, so {handle, id} is still not pending; the put's result
    // is kept all the same.
    rc = vqldapi_memcache_pending_put(&c->pending_table, e);
    if (rc != LDAP_SUCCESS) {
        vqldapi_memcache_uncharge_entry(c, e);
        vqldapi_memcache_free_entry(e);
        return rc;
    }
    vqldapi_memcache_push_head(&c->pending_list, e);
    return LDAP_SUCCESS;
}

// The pending entry leaves the pending table and list and becomes a completed one, filed under its
// key; when the key is completed already (the same search finished first on another request), that
// one stays and this one is dropped with LDAP_ALREADY_EXISTS.
int complete(LDAPMemCache* c, VqldapMcEntry* e) {
    vqldapi_memcache_table_unlink(
        vqldapi_memcache_pending_find(&c->pending_table, e->ld, e->msgid));
    vqldapi_memcache_unlist(&c->pending_list, e);
    e->ld = nullptr;
    e->msgid = -1;
    e->time = time(nullptr);
    if (vqldapi_memcache_completed_put(&c->completed_table, e) != LDAP_SUCCESS) {
        vqldapi_memcache_uncharge_entry(c, e);
        vqldapi_memcache_free_entry(e);
        return LDAP_ALREADY_EXISTS;
    }
    vqldapi_memcache_push_head(&c->age_list, e);
    vqldapi_memcache_push_head(&c->lru_list, e);
    return LDAP_SUCCESS;
}

// VQLDAP_MC_APPEND and VQLDAP_MC_APPEND_LAST: copies of the messages are charged and stored in the
// pending entry, which the last append completes. When copying or charging fails the whole pending
// entry is dropped.
int append(LDAPMemCache* c, int op, const VqldapMcAccess& a) {
    VqldapMcEntry** link = vqldapi_memcache_pending_find(&c->pending_table, a.ld, a.msgid);
    if (*link == nullptr) return LDAP_NO_SUCH_OBJECT;
    VqldapMcEntry* e = *link;
    unsigned long charge = 0;
    LDAPMessage* last = nullptr;
    LDAPMessage* copies = vqldapi_memcache_copy_chain(a.messages, &charge, &last);
    int rc = copies == nullptr
                 ? LDAP_NO_MEMORY
                 : vqldapi_memcache_adj_size(c, charge, VQLDAP_MC_ENTRY, VQLDAP_MC_CHARGE);
    if (rc != LDAP_SUCCESS) {
        ldap_msgfree(copies);
        // Eviction may have run, but never on pending entries: the link still holds.
        link = vqldapi_memcache_pending_find(&c->pending_table, a.ld, a.msgid);
        VQ_ASSERT(*link == e);
        vqldapi_memcache_drop_pending(c, link);
        return rc;
    }
    e->size += charge;
    if (e->last != nullptr)
        e->last->lm_chain = copies;
    else
        e->first = copies;
    e->last = last;
    return op == VQLDAP_MC_APPEND_LAST ? complete(c, e) : LDAP_SUCCESS;
}

// VQLDAP_MC_FIND: a completed entry of the key, not expired, moves to the head of the LRU list and
// its messages are queued again on the handle under the new id.
int find(LDAPMemCache* c, const VqldapMcAccess& a) {
    VqldapMcEntry* e = *vqldapi_memcache_completed_find(&c->completed_table, a.key);
    if (e == nullptr) return LDAP_NO_SUCH_OBJECT;
    if (vqldapi_memcache_expired(c, e, time(nullptr))) {
        vqldapi_memcache_drop_completed(c, e);
        return LDAP_NO_SUCH_OBJECT;
    }
    vqldapi_memcache_unlist(&c->lru_list, e);
    vqldapi_memcache_push_head(&c->lru_list, e);
    return vqldapi_memcache_queue_copies(a.ld, e, a.msgid);
}

// VQLDAP_MC_REMOVE_PENDING: the pending entry of {handle, id} is dropped.
int vqldapi_remove_pending(LDAPMemCache* c, const VqldapMcAccess& a) {
    VqldapMcEntry** link = vqldapi_memcache_pending_find(&c->pending_table, a.ld, a.msgid);
    if (*link == nullptr) return LDAP_NO_SUCH_OBJECT;
    vqldapi_memcache_drop_pending(c, link);
    return LDAP_SUCCESS;
}

// VQLDAP_MC_EVICT: the least recently used completed entry is dropped.
int evict(LDAPMemCache* c) {
    if (c->lru_list.tail == nullptr) return LDAP_NO_SUCH_OBJECT;
    vqldapi_memcache_drop_completed(c, c->lru_list.tail);
    return LDAP_SUCCESS;
}

}  // namespace

int vqldapi_memcache_access(LDAPMemCache* c, int op, const VqldapMcAccess& a) {
    // Every operation runs on a cache whose tables were made (ldap_memcache_init).
    VQ_ASSERT(c->pending_table.buckets != nullptr && c->completed_table.buckets != nullptr);
    switch (op) {
        case VQLDAP_MC_ADD_PENDING:
            return vqldapi_add_pending(c, a);
        case VQLDAP_MC_APPEND:
        case VQLDAP_MC_APPEND_LAST:
            return append(c, op, a);
        case VQLDAP_MC_FIND:
            return find(c, a);
        case VQLDAP_MC_REMOVE_PENDING:
            return vqldapi_remove_pending(c, a);
        case VQLDAP_MC_REMOVE_ALL_PENDING:
            vqldapi_memcache_remove_all_pending(c);
            return LDAP_SUCCESS;
        case VQLDAP_MC_FLUSH_EXPIRED:
            vqldapi_memcache_flush_expired(c);
            return LDAP_SUCCESS;
        case VQLDAP_MC_FLUSH_DN:
            vqldapi_memcache_flush_dn(c, a.dn, a.scope);
            return LDAP_SUCCESS;
        case VQLDAP_MC_FLUSH_ALL:
            vqldapi_memcache_flush_all(c);
            return LDAP_SUCCESS;
        case VQLDAP_MC_EVICT:
            return evict(c);
        default:
            return LDAP_PARAM_ERROR;
    }
}
