// The search-result cache's two hash tables: pending searches by {handle, message id}, hashed on
// the handle so that one handle's searches share a bucket, and completed results by key.
#include <stdint.h>

#include "memcache_int.h"
#include "vqcommon/vq_assert.h"

namespace {

// The handle's address folded to 32 bits and rotated, so that a handle's pending searches share
// one bucket.
unsigned int vqldapi_handle_hash(const LDAP* ld, unsigned int buckets) {
    auto a = reinterpret_cast<uintptr_t>(ld);
    auto v = static_cast<uint32_t>(a ^ (static_cast<uint64_t>(a) >> 32));
    v = (v << 20) | (v >> 12);
    return v % buckets;
}

}  // namespace

int vqldapi_memcache_table_init(VqldapMcTable* t, unsigned int size) {
    VQ_ASSERT(size > 0);
    t->buckets = static_cast<VqldapMcEntry**>(ldap_x_calloc(size, sizeof(VqldapMcEntry*)));
    if (t->buckets == nullptr) return LDAP_NO_MEMORY;
    t->size = size;
    return LDAP_SUCCESS;
}

VqldapMcEntry** vqldapi_memcache_handle_bucket(VqldapMcTable* t, const LDAP* ld) {
    VQ_ASSERT(t->buckets != nullptr && t->size > 0);
    return &t->buckets[vqldapi_handle_hash(ld, t->size)];
}

int vqldapi_memcache_pending_put(VqldapMcTable* t, VqldapMcEntry* e) {
    VqldapMcEntry** b = vqldapi_memcache_handle_bucket(t, e->ld);
    for (VqldapMcEntry* p = *b; p != nullptr; p = p->bucket_next) {
        if (p->ld == e->ld && p->msgid == e->msgid) return LDAP_ALREADY_EXISTS;
    }
    e->bucket_next = *b;
    *b = e;
    return LDAP_SUCCESS;
}

VqldapMcEntry** vqldapi_memcache_pending_find(VqldapMcTable* t, const LDAP* ld, int msgid) {
    VqldapMcEntry** link = vqldapi_memcache_handle_bucket(t, ld);
    while (*link != nullptr && !((*link)->ld == ld && (*link)->msgid == msgid))
        link = &(*link)->bucket_next;
    return link;
}

int vqldapi_memcache_completed_put(VqldapMcTable* t, VqldapMcEntry* e) {
    VQ_ASSERT(t->buckets != nullptr && t->size > 0);
    VqldapMcEntry** b = &t->buckets[e->key % t->size];
    for (VqldapMcEntry* p = *b; p != nullptr; p = p->bucket_next) {
        if (p->key == e->key) return LDAP_ALREADY_EXISTS;
    }
    e->bucket_next = *b;
    *b = e;
    return LDAP_SUCCESS;
}

VqldapMcEntry** vqldapi_memcache_completed_find(VqldapMcTable* t, unsigned int key) {
    VQ_ASSERT(t->buckets != nullptr && t->size > 0);
    VqldapMcEntry** link = &t->buckets[key % t->size];
    while (*link != nullptr && (*link)->key != key) link = &(*link)->bucket_next;
    return link;
}

void vqldapi_memcache_table_unlink(VqldapMcEntry** link) {
    VqldapMcEntry* e = *link;
    VQ_ASSERT(e != nullptr);
    *link = e->bucket_next;
    e->bucket_next = nullptr;
}
