// SemPool: a counting semaphore over a mutex and a condition, and the process's pool of named
// ones that plug-ins make at start-up.
#include "sem_pool.h"

#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Pool {
    std::mutex mutex;
    size_t room = 0;  // 0 until init
    std::vector<std::pair<std::string, std::unique_ptr<SemPool>>> entries;
};

// Kept to the end of the process: plug-in threads may hold its semaphores at exit.
Pool& pool() {
    static Pool* made = new Pool;
    return *made;
}

}  // namespace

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

int SemPool::init(int size) {
    if (size < 1) return -1;
    Pool& p = pool();
    std::lock_guard<std::mutex> guard(p.mutex);
    if (p.room != 0) return 0;
    try {
        p.entries.reserve(size_t(size));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    p.room = size_t(size);
    return 0;
}

int SemPool::add(const char* name, int permits) {
    if (name == nullptr || *name == '\0') return -1;
    Pool& p = pool();
    std::lock_guard<std::mutex> guard(p.mutex);
    for (size_t i = 0; i < p.entries.size(); ++i)
        if (p.entries[i].first == name) return int(i);
    if (p.entries.size() >= p.room) return -1;
    try {
        // The room was reserved by init: the entry is stored without a reallocation.
        p.entries.emplace_back(name, std::make_unique<SemPool>(permits));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return int(p.entries.size() - 1);
}

SemPool* SemPool::get(const char* name) {
    if (name == nullptr) return nullptr;
    Pool& p = pool();
    std::lock_guard<std::mutex> guard(p.mutex);
    for (auto& entry : p.entries)
        if (entry.first == name) return entry.second.get();
    return nullptr;
}

SemPool* SemPool::at(int index) {
    Pool& p = pool();
    std::lock_guard<std::mutex> guard(p.mutex);
    return index >= 0 && size_t(index) < p.entries.size() ? p.entries[size_t(index)].second.get()
                                                          : nullptr;
}
