// The in-memory cache of search results that handles share: pending searches and completed
// results in two hash tables, the age, LRU and pending lists, the byte budget with eviction,
// expiry and flushing, and the calls through which search and result reception use it.
#include <string.h>
#include <time.h>

#include <mutex>
#include <new>
#include <string>

#include "lber_int.h"
#include "ldap_int.h"

namespace {

// Codes of the cache's own answers.
constexpr int kDnTrue = 6;

// The dispatcher's operations.
enum Op {
    kAddPending = 0,
    kAppend = 1,
    kAppendLast = 2,
    kFind = 3,
    kRemovePending = 4,
    kRemoveAllPending = 5,
    kFlushExpired = 6,
    kFlushDn = 7,
    kFlushAll = 8,
    kEvict = 9,
};

enum Charge { kFixed, kEntryCharge };

struct Entry;

// A doubly linked list through one pair of links of the entries: head newest, tail oldest.
struct List {
    Entry* head = nullptr;
    Entry* tail = nullptr;
};
struct Links {
    Entry* next = nullptr;
    Entry* prev = nullptr;
};

struct Entry {
    char* base = nullptr;
    unsigned int key = 0;
    unsigned long size = 0;  // charged for the stored messages
    time_t time = 0;         // completion
    LDAPMessage* first = nullptr;
    LDAPMessage* last = nullptr;
    LDAP* ld = nullptr;  // while pending
    int msgid = -1;
    Links age, lru, pending;
    Entry* bucket_next = nullptr;
};

Links Entry::*const kAge = &Entry::age;
Links Entry::*const kLru = &Entry::lru;
Links Entry::*const kPendingLinks = &Entry::pending;

void list_push_head(List* l, Entry* e, Links Entry::*m) {
    (e->*m).prev = nullptr;
    (e->*m).next = l->head;
    if (l->head != nullptr) (l->head->*m).prev = e;
    l->head = e;
    if (l->tail == nullptr) l->tail = e;
}

void list_remove(List* l, Entry* e, Links Entry::*m) {
    Links& k = e->*m;
    if (k.prev != nullptr)
        (k.prev->*m).next = k.next;
    else if (l->head == e)
        l->head = k.next;
    if (k.next != nullptr)
        (k.next->*m).prev = k.prev;
    else if (l->tail == e)
        l->tail = k.prev;
    k.next = k.prev = nullptr;
}

// A chained hash table of entries; the bucket count is fixed at creation.
struct Table {
    Entry** buckets = nullptr;
    unsigned int size = 0;
};

// The handle's address folded to 32 bits and rotated, so that a handle's pending searches share
// one bucket.
unsigned int handle_hash(const LDAP* ld, unsigned int buckets) {
    auto a = reinterpret_cast<uintptr_t>(ld);
    auto v = static_cast<uint32_t>(a ^ (static_cast<uint64_t>(a) >> 32));
    v = (v << 20) | (v >> 12);
    return v % buckets;
}

struct HandleNode {
    LDAP* ld;
    HandleNode* next;
};

}  // namespace

struct ldap_search_cache {
    unsigned long ttl = 0;
    unsigned long limit = 0;
    unsigned long current = 0;
    unsigned long entry_size = 0;
    char** base_dns = nullptr;
    void* app_lock = nullptr;  // from the application's mutex functions
    std::mutex own_lock;       // used without them: handles on several threads may share a cache
    HandleNode* handles = nullptr;
    Table pending_table;
    Table completed_table;
    List age_list, lru_list, pending_list;
    struct ldap_thread_fns thread {};

    void lock() {
        if (thread.ltf_mutex_alloc == nullptr || thread.ltf_mutex_lock == nullptr ||
            app_lock == nullptr) {
            own_lock.lock();
            return;
        }
        thread.ltf_mutex_lock(app_lock);
    }
    void unlock() {
        if (thread.ltf_mutex_alloc == nullptr || thread.ltf_mutex_lock == nullptr ||
            app_lock == nullptr) {
            own_lock.unlock();
            return;
        }
        if (thread.ltf_mutex_unlock != nullptr) thread.ltf_mutex_unlock(app_lock);
    }
};

namespace {

using Cache = ldap_search_cache;

class CacheLock {
  public:
    explicit CacheLock(Cache* c) : c_(c) { c_->lock(); }
    ~CacheLock() { c_->unlock(); }
    CacheLock(const CacheLock&) = delete;
    CacheLock& operator=(const CacheLock&) = delete;

  private:
    Cache* c_;
};

unsigned long base_dn_charge(char** dns) {
    if (dns == nullptr) return 0;
    unsigned long n = VQLDAP_MC_CHARGE_POINTER;
    for (char** d = dns; *d != nullptr; ++d) n += VQLDAP_MC_CHARGE_POINTER + strlen(*d) + 1;
    return n;
}

unsigned long entry_charge(const Entry* e) {
    return VQLDAP_MC_CHARGE_ENTRY + (e->base != nullptr ? strlen(e->base) : 0) + 1;
}

unsigned long message_charge(const LDAPMessage* m) {
    unsigned long n = VQLDAP_MC_CHARGE_MESSAGE + VQLDAP_MC_CHARGE_BER;
    size_t len = m->lm_ber != nullptr && m->lm_ber->ber_end > m->lm_ber->ber_buf
                     ? static_cast<size_t>(m->lm_ber->ber_end - m->lm_ber->ber_buf)
                     : 0;
    if (len > VQLDAP_MC_INLINE_BUFFER) n += len;
    return n;
}

// A copy of one message with its element (same bytes, same cursor).
LDAPMessage* copy_message(const LDAPMessage* m) {
    auto* c = static_cast<LDAPMessage*>(ldap_x_calloc(1, sizeof(LDAPMessage)));
    if (c == nullptr) return nullptr;
    c->lm_msgid = m->lm_msgid;
    c->lm_msgtype = m->lm_msgtype;
    c->lm_fromcache = m->lm_fromcache;
    if (m->lm_ber != nullptr) {
        const BerElement* b = m->lm_ber;
        size_t len = b->ber_end > b->ber_buf ? static_cast<size_t>(b->ber_end - b->ber_buf) : 0;
        berval bv{static_cast<ber_len_t>(len), b->ber_buf};
        c->lm_ber = ber_init(&bv);
        if (c->lm_ber == nullptr) {
            ldap_x_free(c);
            return nullptr;
        }
        c->lm_ber->ber_options = b->ber_options;
        c->lm_ber->ber_ptr = c->lm_ber->ber_buf + (b->ber_ptr - b->ber_buf);
    }
    return c;
}

// Copies a chain; *charge receives what the copies are charged. Null on no memory.
LDAPMessage* copy_chain(const LDAPMessage* m, unsigned long* charge, LDAPMessage** lastp) {
    LDAPMessage* first = nullptr;
    LDAPMessage* last = nullptr;
    *charge = 0;
    for (; m != nullptr; m = m->lm_chain) {
        LDAPMessage* c = copy_message(m);
        if (c == nullptr) {
            ldap_msgfree(first);
            return nullptr;
        }
        *charge += message_charge(m);
        if (last == nullptr)
            first = c;
        else
            last->lm_chain = c;
        last = c;
    }
    if (lastp != nullptr) *lastp = last;
    return first;
}

void free_entry(Entry* e) {
    ldap_memfree(e->base);
    ldap_msgfree(e->first);
    e->~Entry();
    ldap_x_free(e);
}

// ---- Hash tables ----

int table_init(Table* t, unsigned int size) {
    t->buckets = static_cast<Entry**>(ldap_x_calloc(size, sizeof(Entry*)));
    if (t->buckets == nullptr) return LDAP_NO_MEMORY;
    t->size = size;
    return LDAP_SUCCESS;
}

int pending_put(Table* t, Entry* e) {
    Entry** b = &t->buckets[handle_hash(e->ld, t->size)];
    for (Entry* p = *b; p != nullptr; p = p->bucket_next) {
        if (p->ld == e->ld && p->msgid == e->msgid) return LDAP_ALREADY_EXISTS;
    }
    e->bucket_next = *b;
    *b = e;
    return LDAP_SUCCESS;
}

Entry** pending_find(Table* t, const LDAP* ld, int msgid) {
    Entry** link = &t->buckets[handle_hash(ld, t->size)];
    while (*link != nullptr && !((*link)->ld == ld && (*link)->msgid == msgid))
        link = &(*link)->bucket_next;
    return link;
}

int completed_put(Table* t, Entry* e) {
    Entry** b = &t->buckets[e->key % t->size];
    for (Entry* p = *b; p != nullptr; p = p->bucket_next) {
        if (p->key == e->key) return LDAP_ALREADY_EXISTS;
    }
    e->bucket_next = *b;
    *b = e;
    return LDAP_SUCCESS;
}

Entry** completed_find(Table* t, unsigned int key) {
    Entry** link = &t->buckets[key % t->size];
    while (*link != nullptr && (*link)->key != key) link = &(*link)->bucket_next;
    return link;
}

void table_unlink(Entry** link) {
    Entry* e = *link;
    *link = e->bucket_next;
    e->bucket_next = nullptr;
}

// ---- Charging ----

void drop_completed(Cache* c, Entry* e);

// Adds or removes a charge. Adding beyond the budget evicts the least recently used results until
// it fits, and fails with 4 (the charge undone) when it cannot.
int adj_size(Cache* c, unsigned long bytes, Charge kind, bool add) {
    if (!add) {
        c->current -= bytes;
        if (kind == kEntryCharge) c->entry_size -= bytes;
        return LDAP_SUCCESS;
    }
    c->current += bytes;
    if (c->limit != 0 && c->current > c->limit) {
        if (c->entry_size < bytes) {
            c->current -= bytes;
            return LDAP_SIZELIMIT_EXCEEDED;
        }
        while (c->current > c->limit) {
            if (c->lru_list.tail == nullptr) {
                c->current -= bytes;
                return LDAP_SIZELIMIT_EXCEEDED;
            }
            drop_completed(c, c->lru_list.tail);
        }
    }
    if (kind == kEntryCharge) c->entry_size += bytes;
    return LDAP_SUCCESS;
}

void uncharge_entry(Cache* c, Entry* e) {
    adj_size(c, entry_charge(e) + e->size, kEntryCharge, false);
}

// A completed entry leaves its table and both lists and is freed.
void drop_completed(Cache* c, Entry* e) {
    Entry** link = completed_find(&c->completed_table, e->key);
    if (*link == e) table_unlink(link);
    list_remove(&c->age_list, e, kAge);
    list_remove(&c->lru_list, e, kLru);
    uncharge_entry(c, e);
    free_entry(e);
}

void drop_pending(Cache* c, Entry** link) {
    Entry* e = *link;
    table_unlink(link);
    list_remove(&c->pending_list, e, kPendingLinks);
    uncharge_entry(c, e);
    free_entry(e);
}

bool expired(const Cache* c, const Entry* e, time_t now) {
    return c->ttl != 0 && now - e->time >= 0 && static_cast<unsigned long>(now - e->time) >= c->ttl;
}

// Whether one of the stored search entries lies within scope of dn.
bool holds_entry_within(const Entry* e, const char* dn, int scope) {
    for (const LDAPMessage* m = e->first; m != nullptr; m = m->lm_chain) {
        if (m->lm_msgtype != LDAP_RES_SEARCH_ENTRY || m->lm_ber == nullptr) continue;
        BerElement* ber = ber_dup(m->lm_ber);
        if (ber == nullptr) continue;
        char* edn = nullptr;
        bool within = ber_scanf(ber, "{a", &edn) != LBER_ERROR &&
                      vqldapi_memcache_compare_dn(edn, dn, scope) == kDnTrue;
        ldap_memfree(edn);
        ber_free(ber, 0);
        if (within) return true;
    }
    return false;
}

bool related(const char* a, const char* b) {
    return vqldapi_memcache_compare_dn(a, b, LDAP_SCOPE_SUBTREE) == kDnTrue ||
           vqldapi_memcache_compare_dn(b, a, LDAP_SCOPE_SUBTREE) == kDnTrue;
}

void flush_dn(Cache* c, const char* dn, int scope) {
    if (c->base_dns != nullptr) {
        bool any = false;
        for (char** b = c->base_dns; *b != nullptr && !any; ++b) any = related(dn, *b);
        if (!any) return;
    }
    for (Entry* e = c->age_list.head; e != nullptr;) {
        Entry* next = e->age.next;
        if (related(e->base, dn) && holds_entry_within(e, dn, scope)) drop_completed(c, e);
        e = next;
    }
    for (Entry* e = c->pending_list.head; e != nullptr;) {
        Entry* next = e->pending.next;
        if (related(e->base, dn) && holds_entry_within(e, dn, scope))
            drop_pending(c, pending_find(&c->pending_table, e->ld, e->msgid));
        e = next;
    }
}

// Queues copies of a completed entry's messages on the handle under a new id.
int queue_copies(LDAP* ld, const Entry* e, int msgid) {
    unsigned long charge;
    LDAPMessage* last = nullptr;
    LDAPMessage* copies = copy_chain(e->first, &charge, &last);
    if (copies == nullptr) return LDAP_NO_MEMORY;
    for (LDAPMessage* m = copies; m != nullptr; m = m->lm_chain) {
        m->lm_msgid = msgid;
        m->lm_fromcache = 1;
    }
    VqldapLock responses(ld, LDAP_RESP_LOCK);
    LDAPMessage** link = &ld->ld_responses;
    while (*link != nullptr && (*link)->lm_msgid != msgid) link = &(*link)->lm_next;
    if (*link != nullptr) {
        LDAPMessage* chain = *link;
        LDAPMessage* tail = chain->lm_tail != nullptr ? chain->lm_tail : chain;
        while (tail->lm_chain != nullptr) tail = tail->lm_chain;
        tail->lm_chain = copies;
        chain->lm_tail = last;
    } else {
        copies->lm_tail = last;
        *link = copies;
    }
    return LDAP_SUCCESS;
}

// Arguments of the dispatcher's operations.
struct Access {
    LDAP* ld = nullptr;
    int msgid = -1;
    unsigned int key = 0;
    const char* base = nullptr;
    LDAPMessage* messages = nullptr;
    const char* dn = nullptr;
    int scope = 0;
};

// Every change of the cache's contents; the caller holds the cache's lock.
int memcache_access(Cache* c, int op, const Access& a) {
    switch (op) {
        case kAddPending: {
            Entry** link = pending_find(&c->pending_table, a.ld, a.msgid);
            if (*link != nullptr) return LDAP_ALREADY_EXISTS;
            void* mem = ldap_x_calloc(1, sizeof(Entry));
            if (mem == nullptr) return LDAP_NO_MEMORY;
            Entry* e = new (mem) Entry;
            e->base = vqldapi_strdup(a.base != nullptr ? a.base : "");
            if (e->base == nullptr) {
                free_entry(e);
                return LDAP_NO_MEMORY;
            }
            e->key = a.key;
            e->ld = a.ld;
            e->msgid = a.msgid;
            int rc = adj_size(c, entry_charge(e), kEntryCharge, true);
            if (rc != LDAP_SUCCESS) {
                free_entry(e);
                return rc;
            }
            pending_put(&c->pending_table, e);
            list_push_head(&c->pending_list, e, kPendingLinks);
            return LDAP_SUCCESS;
        }
        case kAppend:
        case kAppendLast: {
            Entry** link = pending_find(&c->pending_table, a.ld, a.msgid);
            if (*link == nullptr) return LDAP_NO_SUCH_OBJECT;
            Entry* e = *link;
            unsigned long charge = 0;
            LDAPMessage* last = nullptr;
            LDAPMessage* copies = copy_chain(a.messages, &charge, &last);
            int rc = copies == nullptr ? LDAP_NO_MEMORY : adj_size(c, charge, kEntryCharge, true);
            if (rc != LDAP_SUCCESS) {
                ldap_msgfree(copies);
                // Eviction may have run, but never on pending entries: the link still holds.
                drop_pending(c, pending_find(&c->pending_table, a.ld, a.msgid));
                return rc;
            }
            e->size += charge;
            if (e->last != nullptr)
                e->last->lm_chain = copies;
            else
                e->first = copies;
            e->last = last;
            if (op == kAppend) return LDAP_SUCCESS;
            table_unlink(pending_find(&c->pending_table, a.ld, a.msgid));
            list_remove(&c->pending_list, e, kPendingLinks);
            e->ld = nullptr;
            e->msgid = -1;
            e->time = time(nullptr);
            if (completed_put(&c->completed_table, e) != LDAP_SUCCESS) {
                // The same search completed first on another request: that one stays.
                uncharge_entry(c, e);
                free_entry(e);
                return LDAP_ALREADY_EXISTS;
            }
            list_push_head(&c->age_list, e, kAge);
            list_push_head(&c->lru_list, e, kLru);
            return LDAP_SUCCESS;
        }
        case kFind: {
            Entry* e = *completed_find(&c->completed_table, a.key);
            if (e == nullptr) return LDAP_NO_SUCH_OBJECT;
            if (expired(c, e, time(nullptr))) {
                drop_completed(c, e);
                return LDAP_NO_SUCH_OBJECT;
            }
            list_remove(&c->lru_list, e, kLru);
            list_push_head(&c->lru_list, e, kLru);
            return queue_copies(a.ld, e, a.msgid);
        }
        case kRemovePending: {
            Entry** link = pending_find(&c->pending_table, a.ld, a.msgid);
            if (*link == nullptr) return LDAP_NO_SUCH_OBJECT;
            drop_pending(c, link);
            return LDAP_SUCCESS;
        }
        case kRemoveAllPending:
            while (c->pending_list.head != nullptr) {
                Entry* e = c->pending_list.head;
                drop_pending(c, pending_find(&c->pending_table, e->ld, e->msgid));
            }
            return LDAP_SUCCESS;
        case kFlushExpired: {
            time_t now = time(nullptr);
            while (c->age_list.tail != nullptr && expired(c, c->age_list.tail, now))
                drop_completed(c, c->age_list.tail);
            return LDAP_SUCCESS;
        }
        case kFlushDn:
            flush_dn(c, a.dn, a.scope);
            return LDAP_SUCCESS;
        case kFlushAll:
            while (c->age_list.head != nullptr) drop_completed(c, c->age_list.head);
            return LDAP_SUCCESS;
        case kEvict:
            if (c->lru_list.tail == nullptr) return LDAP_NO_SUCH_OBJECT;
            drop_completed(c, c->lru_list.tail);
            return LDAP_SUCCESS;
        default:
            return LDAP_PARAM_ERROR;
    }
}

// Drops the pending searches of one handle (it is being detached).
void drop_handle_pending(Cache* c, LDAP* ld) {
    Entry** link = &c->pending_table.buckets[handle_hash(ld, c->pending_table.size)];
    while (*link != nullptr) {
        if ((*link)->ld == ld)
            drop_pending(c, link);
        else
            link = &(*link)->bucket_next;
    }
}

void free_cache(Cache* c) {
    if (c->pending_table.buckets != nullptr) memcache_access(c, kRemoveAllPending, Access{});
    if (c->completed_table.buckets != nullptr) memcache_access(c, kFlushAll, Access{});
    ldap_x_free(c->pending_table.buckets);
    ldap_x_free(c->completed_table.buckets);
    ldap_value_free(c->base_dns);
    if (c->app_lock != nullptr && c->thread.ltf_mutex_free != nullptr)
        c->thread.ltf_mutex_free(c->app_lock);
    c->~ldap_search_cache();
    ldap_x_free(c);
}

// The cache attached to a handle, read under the handle's cache lock.
Cache* attached(LDAP* ld) {
    VqldapLock handle(ld, LDAP_MEMCACHE_LOCK);
    return ld->ld_memcache;
}

// The calls of search, result reception and abandon: 89 for a null handle or a negative id, 82
// without a cache; otherwise the operation on the handle's cache under both locks.
int on_attached(LDAP* ld, int msgid, int op, Access a) {
    if (ld == nullptr || msgid < 0) return LDAP_PARAM_ERROR;
    VqldapLock handle(ld, LDAP_MEMCACHE_LOCK);
    Cache* c = ld->ld_memcache;
    if (c == nullptr) return LDAP_LOCAL_ERROR;
    CacheLock lock(c);
    a.ld = ld;
    a.msgid = msgid;
    return memcache_access(c, op, a);
}

}  // namespace

void vqldapi_memcache_sizes(LDAPMemCache* cache, unsigned long* current, unsigned long* entries,
                            unsigned int* buckets) {
    CacheLock lock(cache);
    *current = cache->current;
    *entries = cache->entry_size;
    *buckets = cache->completed_table.size;
}

extern "C" {

int ldap_memcache_init(unsigned long ttl, unsigned long size, char** baseDNs,
                       struct ldap_thread_fns* thread_fns, LDAPMemCache** cachep) {
    if (cachep == nullptr) return LDAP_PARAM_ERROR;
    *cachep = nullptr;
    void* mem = ldap_x_calloc(1, sizeof(Cache));
    if (mem == nullptr) return LDAP_NO_MEMORY;
    Cache* c = new (mem) Cache;
    c->ttl = ttl;
    c->limit = size;
    if (thread_fns != nullptr) c->thread = *thread_fns;
    if (c->thread.ltf_mutex_alloc != nullptr) {
        c->app_lock = c->thread.ltf_mutex_alloc();
        if (c->app_lock == nullptr) {
            free_cache(c);
            return LDAP_NO_MEMORY;
        }
    }
    if (baseDNs != nullptr) {
        c->base_dns = ldap_charray_dup(baseDNs);
        if (c->base_dns == nullptr) {
            free_cache(c);
            return LDAP_NO_MEMORY;
        }
    }
    unsigned int buckets = vqldapi_memcache_buckets(size != 0 ? size : VQLDAP_MC_DEFAULT_SIZING);
    if (table_init(&c->pending_table, buckets) != LDAP_SUCCESS ||
        table_init(&c->completed_table, buckets) != LDAP_SUCCESS) {
        free_cache(c);
        return LDAP_NO_MEMORY;
    }
    unsigned long fixed = VQLDAP_MC_CHARGE_CACHE + base_dn_charge(c->base_dns) +
                          2UL * VQLDAP_MC_CHARGE_POINTER * buckets;
    if (adj_size(c, fixed, kFixed, true) != LDAP_SUCCESS) {
        free_cache(c);
        return LDAP_SIZELIMIT_EXCEEDED;
    }
    *cachep = c;
    return LDAP_SUCCESS;
}

int ldap_memcache_set(LDAP* ld, LDAPMemCache* cache) {
    if (ld == nullptr) return LDAP_PARAM_ERROR;
    VqldapLock handle(ld, LDAP_MEMCACHE_LOCK);
    Cache* old = ld->ld_memcache;
    if (old == cache) return LDAP_SUCCESS;
    if (old != nullptr) {
        CacheLock lock(old);
        for (HandleNode** n = &old->handles; *n != nullptr; n = &(*n)->next) {
            if ((*n)->ld == ld) {
                HandleNode* gone = *n;
                *n = gone->next;
                ldap_x_free(gone);
                adj_size(old, VQLDAP_MC_CHARGE_HANDLE, kFixed, false);
                break;
            }
        }
        drop_handle_pending(old, ld);
        ld->ld_memcache = nullptr;
    }
    if (cache == nullptr) return LDAP_SUCCESS;
    CacheLock lock(cache);
    int rc = adj_size(cache, VQLDAP_MC_CHARGE_HANDLE, kFixed, true);
    if (rc != LDAP_SUCCESS) return rc;
    auto* node = static_cast<HandleNode*>(ldap_x_malloc(sizeof(HandleNode)));
    if (node == nullptr) {
        adj_size(cache, VQLDAP_MC_CHARGE_HANDLE, kFixed, false);
        return LDAP_NO_MEMORY;
    }
    node->ld = ld;
    node->next = cache->handles;
    cache->handles = node;
    ld->ld_memcache = cache;
    return LDAP_SUCCESS;
}

int ldap_memcache_get(LDAP* ld, LDAPMemCache** cachep) {
    if (ld == nullptr || cachep == nullptr) return LDAP_PARAM_ERROR;
    *cachep = attached(ld);
    return LDAP_SUCCESS;
}

void ldap_memcache_update(LDAPMemCache* cache) {
    if (cache == nullptr) return;
    CacheLock lock(cache);
    memcache_access(cache, kFlushExpired, Access{});
}

void ldap_memcache_flush(LDAPMemCache* cache, char* dn, int scope) {
    if (cache == nullptr) return;
    CacheLock lock(cache);
    if (dn == nullptr) {
        memcache_access(cache, kFlushAll, Access{});
        return;
    }
    Access a;
    a.dn = dn;
    a.scope = scope;
    memcache_access(cache, kFlushDn, a);
}

void ldap_memcache_destroy(LDAPMemCache* cache) {
    if (cache == nullptr) return;
    {
        CacheLock lock(cache);
        while (cache->handles != nullptr) {
            HandleNode* n = cache->handles;
            cache->handles = n->next;
            {
                VqldapLock handle(n->ld, LDAP_MEMCACHE_LOCK);
                n->ld->ld_memcache = nullptr;
            }
            ldap_x_free(n);
        }
    }
    free_cache(cache);
}

int ldap_memcache_createkey(LDAP* ld, const char* base, int scope, const char* filter, char** attrs,
                            int attrsonly, LDAPControl** serverctrls, LDAPControl** clientctrls,
                            unsigned int* keyp) {
    if (ld == nullptr || keyp == nullptr) return LDAP_PARAM_ERROR;
    *keyp = 0;
    if (attached(ld) == nullptr) return LDAP_LOCAL_ERROR;
    if (base == nullptr) base = "";
    // Read before the cache locks: the bound DN is kept under the connections lock, which is
    // never taken inside them.
    std::string binddn;
    std::string hosts;
    int port;
    try {
        const char* b = vqldapi_get_binddn(ld);
        binddn = b != nullptr ? b : "";
        VqldapLock options(ld, LDAP_OPTION_LOCK);
        hosts = ld->ld_defhost != nullptr ? ld->ld_defhost : "";
        port = ld->ld_defport;
    } catch (const std::bad_alloc&) {
        return LDAP_NO_MEMORY;
    }
    VqldapLock handle(ld, LDAP_MEMCACHE_LOCK);
    Cache* c = ld->ld_memcache;
    if (c == nullptr) return LDAP_LOCAL_ERROR;
    CacheLock lock(c);
    if (c->base_dns != nullptr) {
        bool within = false;
        for (char** b = c->base_dns; *b != nullptr && !within; ++b)
            within = vqldapi_memcache_compare_dn(base, *b, LDAP_SCOPE_SUBTREE) == kDnTrue;
        if (!within) return LDAP_OPERATIONS_ERROR;
    }
    std::string text;
    if (!vqldapi_memcache_key_text(binddn.c_str(), base, hosts.c_str(), port, scope, filter, attrs,
                                   attrsonly, serverctrls, clientctrls, &text))
        return LDAP_NO_MEMORY;
    // The terminating NUL takes part.
    *keyp = vqldapi_memcache_crc32(reinterpret_cast<const unsigned char*>(text.c_str()),
                                   text.size() + 1);
    return LDAP_SUCCESS;
}

int ldap_memcache_result(LDAP* ld, int msgid, unsigned int key) {
    Access a;
    a.key = key;
    return on_attached(ld, msgid, kFind, a);
}

int ldap_memcache_new(LDAP* ld, int msgid, unsigned int key, const char* basedn) {
    Access a;
    a.key = key;
    a.base = basedn;
    return on_attached(ld, msgid, kAddPending, a);
}

int ldap_memcache_append(LDAP* ld, int msgid, int last, LDAPMessage* result) {
    if (result == nullptr) return LDAP_PARAM_ERROR;
    Access a;
    a.messages = result;
    return on_attached(ld, msgid, last ? kAppendLast : kAppend, a);
}

int ldap_memcache_abandon(LDAP* ld, int msgid) {
    return on_attached(ld, msgid, kRemovePending, Access{});
}

}  // extern "C"
