// The locks the server lends its plug-ins: ReadWriteLock, SemPool and LockManager.
#include "lock_manager.h"
#include "read_write_lock.h"
#include "sem_pool.h"

ReadWriteLock::ReadWriteLock() {
    pthread_rwlockattr_t attr;
    pthread_rwlockattr_init(&attr);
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

SemPool::SemPool(int permits) : available_(permits < 1 ? 1 : permits) {}

void SemPool::acquire() {
    std::unique_lock<std::mutex> guard(mutex_);
    freed_.wait(guard, [this] { return available_ > 0; });
    --available_;
}

bool SemPool::tryAcquire() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (available_ == 0) return false;
    --available_;
    return true;
}

void SemPool::release() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        ++available_;
    }
    freed_.notify_one();
}

int SemPool::available() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return available_;
}

std::mutex& LockManager::lockFor(const std::string& name) {
    std::lock_guard<std::mutex> guard(tableMutex_);
    auto& slot = locks_[name];
    if (!slot) slot = std::make_unique<std::mutex>();
    return *slot;
}

void LockManager::lock(const char* name) {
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
