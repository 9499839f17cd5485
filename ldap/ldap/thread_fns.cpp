// The handle's locks (recursive per thread through owner and count), the default thread
// functions over POSIX threads, and the per-thread LDAP error state they keep.
#include <errno.h>
#include <pthread.h>
#include <stdlib.h>

#include "ldap_int.h"

// Two kinds of state are kept here. Each handle has an array of mutexes with an owner id and a
// count beside each, which lets a thread enter a lock it already holds; this works only when the
// handle has a thread id function. Error codes and texts live in a record per thread under a
// pthread key, created on the first write and released by the key's destructor. The default tables
// at the end of the helpers tie these functions to a handle's function pointers.
extern pthread_key_t vqldapi_key;
extern bool vqldapi_key_valid;

namespace {

// Owns both texts: they are freed when replaced, or with the record by vqldapi_thread_error_free.
struct ThreadError {
    int le_errno;
    char* le_matched;
    char* le_errmsg;
};

void* vqldapi_default_mutex_alloc() {
    auto* m = static_cast<pthread_mutex_t*>(ldap_x_malloc(sizeof(pthread_mutex_t)));
    if (m == nullptr) return nullptr;
    // Null attributes give a default mutex, which a thread may not portably lock twice; the owner
    // and count in vqldapi_mutex_lock cover nested use.
    pthread_mutex_init(m, nullptr);
    return m;
}

void vqldapi_default_mutex_free(void* m) {
    if (m == nullptr) return;
    pthread_mutex_destroy(static_cast<pthread_mutex_t*>(m));
    ldap_x_free(m);
}

int vqldapi_default_mutex_lock(void* m) {
    return pthread_mutex_lock(static_cast<pthread_mutex_t*>(m));
}
int vqldapi_default_mutex_unlock(void* m) {
    return pthread_mutex_unlock(static_cast<pthread_mutex_t*>(m));
}
int vqldapi_default_get_errno() {
    return errno;
}
void vqldapi_default_set_errno(int e) {
    errno = e;
}

// Readers pass false, so asking for an error allocates nothing. Null means no valid key, no record
// yet, or a record that could not be made.
ThreadError* vqldapi_thread_error(bool create) {
    if (!vqldapi_key_valid) return nullptr;
    auto* le = static_cast<ThreadError*>(pthread_getspecific(vqldapi_key));
    if (le != nullptr || !create) return le;
    // Zeroed memory is a valid empty record: success as the code and no texts to free.
    le = static_cast<ThreadError*>(ldap_x_calloc(1, sizeof(ThreadError)));
    if (le == nullptr) return nullptr;
    if (pthread_setspecific(vqldapi_key, le) != 0) {
        ldap_x_free(le);
        return nullptr;
    }
    return le;
}

// The texts are lent, not copied: they stay with the record and last until the same thread sets
// another error that replaces them.
int get_ld_error(char** matched, char** errmsg, void*) {
    ThreadError* le = vqldapi_thread_error(false);
    if (matched != nullptr) *matched = le ? le->le_matched : nullptr;
    if (errmsg != nullptr) *errmsg = le ? le->le_errmsg : nullptr;
    return le ? le->le_errno : LDAP_SUCCESS;
}

void set_ld_error(int err, char* matched, char* errmsg, void*) {
    ThreadError* le = vqldapi_thread_error(true);
    if (le == nullptr) {
        // Nowhere to keep them: the texts were handed over, so they must not leak.
        ldap_memfree(matched);
        ldap_memfree(errmsg);
        return;
    }
    le->le_errno = err;
    // A caller may hand back the pointer it got from get_ld_error; freeing it then would leave the
    // record holding dead memory. The error text below needs the same test.
    if (le->le_matched != matched) ldap_memfree(le->le_matched);
    le->le_matched = matched;
    if (le->le_errmsg != errmsg) ldap_memfree(le->le_errmsg);
    le->le_errmsg = errmsg;
}

void* vqldapi_default_thread_id() {
    return reinterpret_cast<void*>(pthread_self());
}

}  // namespace

// The key's destructor: the texts as well as the record, with the allocator that made them.
extern "C" void vqldapi_thread_error_free(void* p) {
    auto* le = static_cast<ThreadError*>(p);
    if (le == nullptr) return;
    ldap_memfree(le->le_matched);
    ldap_memfree(le->le_errmsg);
    ldap_x_free(le);
}

struct ldap_thread_fns vqldapi_default_thread_fns = {vqldapi_default_mutex_alloc,
                                                     vqldapi_default_mutex_free,
                                                     vqldapi_default_mutex_lock,
                                                     vqldapi_default_mutex_unlock,
                                                     vqldapi_default_get_errno,
                                                     vqldapi_default_set_errno,
                                                     get_ld_error,
                                                     set_ld_error,
                                                     nullptr};

// Supplying a thread id function is what switches vqldapi_mutex_lock and vqldapi_mutex_unlock to
// owner counting.
struct ldap_extra_thread_fns vqldapi_default_extra_thread_fns = {
    nullptr, nullptr, nullptr, nullptr, nullptr, vqldapi_default_thread_id};

void vqldapi_mutex_lock(LDAP* ld, int lock) {
    if (ld == nullptr || ld->ld_mutex == nullptr || ld->ld_thread.ltf_mutex_lock == nullptr ||
        ld->ld_mutex[lock] == nullptr)
        return;
    // With no thread id there is no owner to compare, so every call goes straight to the lock
    // function and nesting depends on what that function allows.
    if (ld->ld_thread2.ltf_threadid_fn == nullptr) {
        ld->ld_thread.ltf_mutex_lock(ld->ld_mutex[lock]);
        return;
    }
    auto me = reinterpret_cast<uintptr_t>(ld->ld_thread2.ltf_threadid_fn());
    // Only this thread can have stored its own id, so a relaxed read decides ownership.
    if (ld->ld_mutex_threadid[lock].load(std::memory_order_relaxed) == me) {
        ld->ld_mutex_refcnt[lock].fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // Owner and count are written only once the mutex is held, so two threads cannot both claim
    // the lock. A first entry sets the count to 1, and a nested one raises it to 2 without
    // touching the mutex.
    ld->ld_thread.ltf_mutex_lock(ld->ld_mutex[lock]);
    ld->ld_mutex_threadid[lock].store(me, std::memory_order_relaxed);
    ld->ld_mutex_refcnt[lock].store(1, std::memory_order_relaxed);
}

void vqldapi_mutex_unlock(LDAP* ld, int lock) {
    if (ld == nullptr || ld->ld_mutex == nullptr || ld->ld_thread.ltf_mutex_lock == nullptr ||
        ld->ld_mutex[lock] == nullptr)
        return;
    if (ld->ld_thread2.ltf_threadid_fn == nullptr) {
        if (ld->ld_thread.ltf_mutex_unlock != nullptr)
            ld->ld_thread.ltf_mutex_unlock(ld->ld_mutex[lock]);
        return;
    }
    auto me = reinterpret_cast<uintptr_t>(ld->ld_thread2.ltf_threadid_fn());
    // An unlock from a thread that is not the owner is ignored, leaving the holder's count intact.
    if (ld->ld_mutex_threadid[lock].load(std::memory_order_relaxed) != me) return;
    // fetch_sub returns the value before the subtraction: with a count of 2 it yields 2 and the
    // lock stays held, with 1 it goes on to the release.
    if (ld->ld_mutex_refcnt[lock].fetch_sub(1, std::memory_order_relaxed) > 1) return;
    // The owner must be cleared before the mutex is released; done afterwards, it could wipe the
    // id just stored by the next holder.
    ld->ld_mutex_threadid[lock].store(LDAP_NO_THREAD_OWNER, std::memory_order_relaxed);
    ld->ld_mutex_refcnt[lock].store(0, std::memory_order_relaxed);
    if (ld->ld_thread.ltf_mutex_unlock != nullptr)
        ld->ld_thread.ltf_mutex_unlock(ld->ld_mutex[lock]);
}

// Reuses an existing array but overwrites its slots, so mutexes already in it must go through
// vqldapi_mutex_free_all first. A slot left null is skipped by lock and unlock.
int vqldapi_mutex_alloc_all(LDAP* ld) {
    if (ld->ld_mutex == nullptr) {
        ld->ld_mutex = static_cast<void**>(ldap_x_calloc(LDAP_MAX_LOCK, sizeof(void*)));
        if (ld->ld_mutex == nullptr) return -1;
    }
    for (int i = 0; i < LDAP_MAX_LOCK; ++i) {
        ld->ld_mutex[i] =
            ld->ld_thread.ltf_mutex_alloc != nullptr ? ld->ld_thread.ltf_mutex_alloc() : nullptr;
        ld->ld_mutex_threadid[i].store(LDAP_NO_THREAD_OWNER, std::memory_order_relaxed);
        ld->ld_mutex_refcnt[i].store(0, std::memory_order_relaxed);
    }
    return 0;
}

// Keeps the array and nulls the slots, so vqldapi_mutex_alloc_all can fill it again. It uses the
// handle's current free function, which must therefore match the one that allocated the mutexes,
// and no lock may be held.
void vqldapi_mutex_free_all(LDAP* ld) {
    if (ld->ld_mutex == nullptr) return;
    for (int i = 0; i < LDAP_MAX_LOCK; ++i) {
        if (ld->ld_mutex[i] != nullptr && ld->ld_thread.ltf_mutex_free != nullptr)
            ld->ld_thread.ltf_mutex_free(ld->ld_mutex[i]);
        ld->ld_mutex[i] = nullptr;
    }
}

int vqldapi_get_errno(LDAP* ld) {
    if (ld != nullptr && ld->ld_thread.ltf_get_errno != nullptr)
        return ld->ld_thread.ltf_get_errno();
    return errno;
}

void vqldapi_set_errno(LDAP* ld, int e) {
    if (ld != nullptr && ld->ld_thread.ltf_set_errno != nullptr) {
        ld->ld_thread.ltf_set_errno(e);
        return;
    }
    errno = e;
}

// Works on copies, so callers may pass literals or buffers of their own. Once ldap_set_lderrno
// succeeds the copies are no longer ours; only on failure are they freed here.
void vqldapi_set_error(LDAP* ld, int e, const char* matched, const char* text) {
    char* m = matched != nullptr ? vqldapi_strdup(matched) : nullptr;
    char* s = text != nullptr ? vqldapi_strdup(text) : nullptr;
    if (ldap_set_lderrno(ld, e, m, s) != LDAP_SUCCESS) {
        ldap_memfree(m);
        ldap_memfree(s);
    }
}
