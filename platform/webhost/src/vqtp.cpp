// The server's thread pools: a fixed set of workers per pool taking jobs from a queue, the pool
// table, and the statistics words the load feed reads.
#include <strings.h>
#include <condition_variable>

#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vqtp.h"

// Submitted jobs join the back of a pool's queue, and its workers take them from the front and run
// them with the pool's mutex released. That mutex guards the queue and the stopping flag, while
// the statistics words are relaxed atomics that can be read without it. Creation and shutdown both
// hold tableMutex; a pool enters the table only once its threads have started.
VQTP_TableEntry poolTable[VQTP_MAX_POOLS];

struct VQTP_Pool {
    std::string name;
    VQTP_PoolStats stats = {};
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::pair<void (*)(void*), void*>> queue;
    std::vector<std::thread> workers;
    bool stopping = false;

    void store(int word, long value) {
        __atomic_store_n(&stats.words[word], value, __ATOMIC_RELAXED);
    }
    void add(int word, long delta) {
        __atomic_fetch_add(&stats.words[word], delta, __ATOMIC_RELAXED);
    }

    void work() {
        std::unique_lock<std::mutex> guard(mutex);
        for (;;) {
            add(VQTP_STAT_IDLE, 1);
            // The predicate is tested before sleeping, so a job queued while every worker was busy
            // is not missed.
            ready.wait(guard, [this] { return stopping || !queue.empty(); });
            add(VQTP_STAT_IDLE, -1);
            if (queue.empty()) return;  // stopping, and nothing left to do
            auto job = queue.front();
            queue.pop_front();
            store(VQTP_STAT_QUEUED, long(queue.size()));
            // Unlocked so that other workers can go on and the job itself may submit to this pool.
            guard.unlock();
            job.first(job.second);
            guard.lock();
            add(VQTP_STAT_SERVED, 1);
        }
    }
};

namespace {
// Taken before a pool's own mutex, never after it.
std::mutex tableMutex;
}

extern "C" VQTP_PoolStats* VQTP_GetPoolStats(VQTP_Pool* pool) {
    return pool == nullptr ? nullptr : &pool->stats;
}

extern "C" int VQTP_CreatePool(const char* name, int threads) {
    if (name == nullptr || *name == '\0' || threads < 1) return -1;
    std::lock_guard<std::mutex> guard(tableMutex);
    int free = -1;
    for (int i = 0; i < VQTP_MAX_POOLS; ++i) {
        if (poolTable[i].name == nullptr) {
            // The scan goes on past the first free slot, since a later entry may hold the same
            // name in another case.
            if (free < 0) free = i;
        } else if (strcasecmp(poolTable[i].name, name) == 0) {
            return -1;
        }
    }
    if (free < 0) return -1;
    auto* pool = new VQTP_Pool;
    pool->name = name;
    pool->store(VQTP_STAT_THREADS, threads);
    try {
        for (int i = 0; i < threads; ++i) pool->workers.emplace_back([pool] { pool->work(); });
    } catch (...) {
        {
            // Workers already started must be joined before the delete: they use the pool, and
            // destroying a joinable thread ends the process.
            std::lock_guard<std::mutex> stop(pool->mutex);
            pool->stopping = true;
        }
        pool->ready.notify_all();
        for (auto& t : pool->workers) t.join();
        delete pool;
        return -1;
    }
    // The entry borrows the pool's own string, so the pool must outlive it.
    poolTable[free] = VQTP_TableEntry{pool->name.c_str(), pool, nullptr, threads, threads};
    return free;
}

extern "C" int VQTP_Submit(VQTP_Pool* pool, void (*job)(void*), void* arg) {
    if (pool == nullptr || job == nullptr) return -1;
    {
        std::lock_guard<std::mutex> guard(pool->mutex);
        if (pool->stopping) return -1;
        pool->queue.emplace_back(job, arg);
        long depth = long(pool->queue.size());
        pool->store(VQTP_STAT_QUEUED, depth);
        // The mutex keeps submitters apart, so test and store can be separate: with a peak of 3,
        // depth 4 raises it and depth 2 leaves it.
        if (depth > __atomic_load_n(&pool->stats.words[VQTP_STAT_PEAK], __ATOMIC_RELAXED))
            pool->store(VQTP_STAT_PEAK, depth);
    }
    pool->ready.notify_one();
    return 0;
}

extern "C" void VQTP_ShutdownAll(void) {
    std::lock_guard<std::mutex> guard(tableMutex);
    // The pools themselves stay: a plug-in thread may still read their statistics words.
    for (auto& entry : poolTable) {
        VQTP_Pool* pool = entry.pool;
        if (pool == nullptr) continue;
        {
            std::lock_guard<std::mutex> stop(pool->mutex);
            // Set under the mutex, or a worker about to sleep could miss the wake-up. Jobs already
            // queued still run before the joins return.
            pool->stopping = true;
        }
        pool->ready.notify_all();
        for (auto& t : pool->workers) t.join();
        pool->workers.clear();
    }
}
