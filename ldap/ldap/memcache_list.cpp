// The search-result cache's lists (age, LRU, pending): doubly linked through one pair of links of
// each entry, newest at the head, so that expiry and eviction take entries from the tails.
#include "memcache_int.h"
#include "vqcommon/vq_assert.h"

void vqldapi_memcache_push_head(VqldapMcList* l, VqldapMcEntry* e) {
    VqldapMcLinks& k = e->*l->links;
    k.prev = nullptr;
    k.next = l->head;
    if (l->head != nullptr) (l->head->*l->links).prev = e;
    l->head = e;
    if (l->tail == nullptr) l->tail = e;
}

void vqldapi_memcache_unlist(VqldapMcList* l, VqldapMcEntry* e) {
    VqldapMcLinks& k = e->*l->links;
    if (k.prev != nullptr)
        (k.prev->*l->links).next = k.next;
    else if (l->head == e)
        l->head = k.next;
    if (k.next != nullptr)
        (k.next->*l->links).prev = k.prev;
    else if (l->tail == e)
        l->tail = k.prev;
    k.next = k.prev = nullptr;
    // An empty list has neither end.
    VQ_ASSERT((l->head == nullptr) == (l->tail == nullptr));
}
