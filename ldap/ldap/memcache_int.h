// The search-result cache's records and the functions its sources share: entries threaded on the
// age, LRU and pending lists, the two hash tables, the byte budget, the stored messages, expiry
// and flushing, and the dispatcher every change of the contents goes through. Internal to
// memcache*.cpp; the library's other sources use the ldap_memcache_* calls.
#ifndef VQ_LDAP_MEMCACHE_INT_H
#define VQ_LDAP_MEMCACHE_INT_H

#include <time.h>

#include <mutex>

#include "ldap_int.h"

struct VqldapMcEntry;

struct VqldapMcLinks {
    VqldapMcEntry* next = nullptr;
    VqldapMcEntry* prev = nullptr;
};

// One cached search: pending (its handle and message id set) from the send until its final result,
// then completed (handle null, id -1) with its completion time.
struct VqldapMcEntry {
    char* base = nullptr;
    unsigned int key = 0;
    unsigned long size = 0;  // charged for the stored messages
    time_t time = 0;         // completion
    LDAPMessage* first = nullptr;
    LDAPMessage* last = nullptr;
    LDAP* ld = nullptr;  // while pending
    int msgid = -1;
    VqldapMcLinks age, lru, pending;
    VqldapMcEntry* bucket_next = nullptr;
};

// A doubly linked list through one pair of links of the entries: head newest, tail oldest.
struct VqldapMcList {
    explicit VqldapMcList(VqldapMcLinks VqldapMcEntry::*which) : links(which) {}
    VqldapMcEntry* head = nullptr;
    VqldapMcEntry* tail = nullptr;
    VqldapMcLinks VqldapMcEntry::*const links;
};

// A chained hash table of entries; the bucket count is fixed at creation (never 0).
struct VqldapMcTable {
    VqldapMcEntry** buckets = nullptr;
    unsigned int size = 0;
};

struct VqldapMcHandleNode {
    LDAP* ld;
    VqldapMcHandleNode* next;
};

struct ldap_search_cache {
    unsigned long ttl = 0;
    unsigned long limit = 0;
    unsigned long current = 0;
    unsigned long entry_size = 0;
    char** base_dns = nullptr;
    void* app_lock = nullptr;  // from the application's mutex functions
    std::mutex own_lock;       // used without them: handles on several threads may share a cache
    VqldapMcHandleNode* handles = nullptr;
    VqldapMcTable pending_table;
    VqldapMcTable completed_table;
    VqldapMcList age_list{&VqldapMcEntry::age};
    VqldapMcList lru_list{&VqldapMcEntry::lru};
    VqldapMcList pending_list{&VqldapMcEntry::pending};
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

// Holds the cache's own lock until the end of the scope.
class VqldapCacheLock {
  public:
    explicit VqldapCacheLock(LDAPMemCache* c) : c_(c) { c_->lock(); }
    ~VqldapCacheLock() { c_->unlock(); }
    VqldapCacheLock(const VqldapCacheLock&) = delete;
    VqldapCacheLock& operator=(const VqldapCacheLock&) = delete;

  private:
    LDAPMemCache* c_;
};

// ---- Lists (memcache_list.cpp) -------------------------------------------------------------

void vqldapi_memcache_push_head(VqldapMcList* l, VqldapMcEntry* e);
void vqldapi_memcache_unlist(VqldapMcList* l, VqldapMcEntry* e);

// ---- Hash tables (memcache_table.cpp) ------------------------------------------------------

/* LDAP_SUCCESS or LDAP_NO_MEMORY. */
int vqldapi_memcache_table_init(VqldapMcTable* t, unsigned int size);
/* The bucket of a handle's pending searches: all of one handle share it. */
VqldapMcEntry** vqldapi_memcache_handle_bucket(VqldapMcTable* t, const LDAP* ld);
/* LDAP_SUCCESS, or LDAP_ALREADY_EXISTS for a {handle, id} that is pending already. */
int vqldapi_memcache_pending_put(VqldapMcTable* t, VqldapMcEntry* e);
/* The link that holds the pending entry of {handle, id}, or the null link ending its bucket. */
VqldapMcEntry** vqldapi_memcache_pending_find(VqldapMcTable* t, const LDAP* ld, int msgid);
/* LDAP_SUCCESS, or LDAP_ALREADY_EXISTS for a key that is completed already. */
int vqldapi_memcache_completed_put(VqldapMcTable* t, VqldapMcEntry* e);
/* The link that holds the completed entry of a key, or the null link ending its bucket. */
VqldapMcEntry** vqldapi_memcache_completed_find(VqldapMcTable* t, unsigned int key);
/* Takes the entry at a link out of its bucket. */
void vqldapi_memcache_table_unlink(VqldapMcEntry** link);

// ---- The byte budget (memcache_charge.cpp) -------------------------------------------------

// Fixed charges (the record, handles, base DNs, tables) cannot be freed by eviction; entry charges
// (entries and their stored messages) can.
enum VqldapMcChargeKind { VQLDAP_MC_FIXED = 0, VQLDAP_MC_ENTRY = 1 };
enum VqldapMcAdjust { VQLDAP_MC_UNCHARGE = 0, VQLDAP_MC_CHARGE = 1 };

unsigned long vqldapi_memcache_base_dn_charge(char** dns);
unsigned long vqldapi_memcache_entry_charge(const VqldapMcEntry* e);
unsigned long vqldapi_memcache_message_charge(const LDAPMessage* m);
/* Adds or removes a charge. Adding beyond the budget evicts the least recently used results until
 * it fits, and fails with LDAP_SIZELIMIT_EXCEEDED (the charge undone) when it cannot; otherwise
 * LDAP_SUCCESS. */
int vqldapi_memcache_adj_size(LDAPMemCache* c, unsigned long bytes, VqldapMcChargeKind kind,
                              VqldapMcAdjust adjust);
/* Removes what an entry and its stored messages are charged. */
void vqldapi_memcache_uncharge_entry(LDAPMemCache* c, const VqldapMcEntry* e);

// ---- Entries (memcache_entry.cpp) ----------------------------------------------------------

/* A new entry with a copy of the base DN (null: ""), not yet charged or filed; null on no memory.
 */
VqldapMcEntry* vqldapi_memcache_new_entry(const char* base);
void vqldapi_memcache_free_entry(VqldapMcEntry* e);
/* A completed entry leaves its table and both lists, is uncharged and freed. */
void vqldapi_memcache_drop_completed(LDAPMemCache* c, VqldapMcEntry* e);
/* The pending entry at a link of the pending table leaves it and the pending list, is uncharged
 * and freed. */
void vqldapi_memcache_drop_pending(LDAPMemCache* c, VqldapMcEntry** link);

// ---- Stored messages (memcache_messages.cpp) -----------------------------------------------

/* Copies a chain (same bytes, same cursors); *charge receives what the copies are charged and
 * *lastp (when given) the last copy. Null on no memory. */
LDAPMessage* vqldapi_memcache_copy_chain(const LDAPMessage* m, unsigned long* charge,
                                         LDAPMessage** lastp);
/* Queues copies of a completed entry's messages on the handle under a new id: LDAP_SUCCESS or
 * LDAP_NO_MEMORY. */
int vqldapi_memcache_queue_copies(LDAP* ld, const VqldapMcEntry* e, int msgid);

// ---- Expiry and flushing (memcache_flush.cpp) ----------------------------------------------

bool vqldapi_memcache_expired(const LDAPMemCache* c, const VqldapMcEntry* e, time_t now);
/* Drops every entry, completed or pending, that holds an entry within scope of dn. */
void vqldapi_memcache_flush_dn(LDAPMemCache* c, const char* dn, int scope);
void vqldapi_memcache_flush_expired(LDAPMemCache* c);
void vqldapi_memcache_flush_all(LDAPMemCache* c);
void vqldapi_memcache_remove_all_pending(LDAPMemCache* c);
/* Drops the pending searches of one handle (it is being detached). */
void vqldapi_memcache_drop_handle_pending(LDAPMemCache* c, LDAP* ld);

// ---- The dispatcher (memcache_access.cpp) --------------------------------------------------

// Its operations, with the numbers the design gives them.
enum VqldapMcOp {
    VQLDAP_MC_ADD_PENDING = 0,
    VQLDAP_MC_APPEND = 1,
    VQLDAP_MC_APPEND_LAST = 2,
    VQLDAP_MC_FIND = 3,
    VQLDAP_MC_REMOVE_PENDING = 4,
    VQLDAP_MC_REMOVE_ALL_PENDING = 5,
    VQLDAP_MC_FLUSH_EXPIRED = 6,
    VQLDAP_MC_FLUSH_DN = 7,
    VQLDAP_MC_FLUSH_ALL = 8,
    VQLDAP_MC_EVICT = 9
};

// Arguments of the dispatcher's operations.
struct VqldapMcAccess {
    LDAP* ld = nullptr;
    int msgid = -1;
    unsigned int key = 0;
    const char* base = nullptr;
    LDAPMessage* messages = nullptr;
    const char* dn = nullptr;
    int scope = 0;
};

/* Every change of the cache's contents; the caller holds the cache's lock. LDAP_PARAM_ERROR for an
 * operation outside VqldapMcOp. */
int vqldapi_memcache_access(LDAPMemCache* c, int op, const VqldapMcAccess& a);

// ---- The cache's life (memcache.cpp) -------------------------------------------------------

/* The cache attached to a handle, read under the handle's cache lock. */
LDAPMemCache* vqldapi_memcache_attached(LDAP* ld);

#endif
