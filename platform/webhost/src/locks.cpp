// The locks the server lends its plug-ins: ReadWriteLock and LockManager (SemPool has its own
// file).
#include <atomic>
#include <new>

#include "lock_manager.h"
#include "read_write_lock.h"

// Wraps a pthread read-write lock and keeps one mutex per name for the whole process. LockManager
// makes a mutex when its name is first locked, and both lock and unlock reach it through a table
// guarded by tableMutex_. Until Initialize has succeeded once, instance returns null.
ReadWriteLock::ReadWriteLock() {
    pthread_rwlockattr_t attr;
    pthread_rwlockattr_init(&attr);
    // Waiting writers go ahead of new readers, so a thread that already reads must not call
    // acquireRead again: with a writer queued between the two calls, it would deadlock.
    pthread_rwlockattr_setkind_np(&attr, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
    pthread_rwlock_init(&lock_, &attr);
    pthread_rwlockattr_destroy(&attr);
}

ReadWriteLock::~ReadWriteLock() {
    pthread_rwlock_destroy(&lock_);
}

void ReadWriteLock::acquireRead() {
    pthread_rwlock_rdlock(&lock_);
}

void ReadWriteLock::acquireWrite() {
    pthread_rwlock_wrlock(&lock_);
}

void ReadWriteLock::release() {
    pthread_rwlock_unlock(&lock_);
}

std::mutex& LockManager::lockFor(const std::string& name) {
    std::lock_guard<std::mutex> guard(tableMutex_);
    auto& slot = locks_[name];
    if (!slot) slot = std::make_unique<std::mutex>();
    return *slot;
}

void LockManager::lock(const char* name) {
    // The table's guard ends inside lockFor, so waiting for one name does not hold up threads that
    // use others. A null name shares the mutex of the empty name.
    lockFor(name == nullptr ? "" : name).lock();
}

bool LockManager::unlock(const char* name) {
    std::mutex* m = nullptr;
    {
        std::lock_guard<std::mutex> guard(tableMutex_);
        auto it = locks_.find(name == nullptr ? "" : name);
        if (it == locks_.end()) return false;
        m = it->second.get();
    }
    m->unlock();
    return true;
}

namespace {
// Made once and kept to the end of the process: plug-in threads may hold its locks at exit.
std::atomic<LockManager*> processManager{nullptr};
std::mutex processManagerMutex;
}  // namespace

int LockManager::Initialize() {
    std::lock_guard<std::mutex> guard(processManagerMutex);
    // A repeated call keeps the first manager and still reports success.
    if (processManager.load() != nullptr) return 0;
    auto* manager = new (std::nothrow) LockManager;
    if (manager == nullptr) return -1;
    processManager.store(manager);
    return 0;
}

LockManager* LockManager::instance() {
    return processManager.load();
}
