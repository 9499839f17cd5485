// Counting semaphores of the web server: at most a given number of holders at once. The server
// keeps a pool of named ones for its plug-ins: made once by init, filled by add at start-up, found
// again by name.
#ifndef VQ_SEM_POOL_H
#define VQ_SEM_POOL_H

#include <condition_variable>
#include <mutex>

class SemPool {
  public:
    // permits below 1 are taken as 1.
    explicit SemPool(int permits);
    SemPool(const SemPool&) = delete;
    SemPool& operator=(const SemPool&) = delete;

    // Waits for a permit.
    void acquire();
    // Takes a permit if one is free; true when taken.
    bool tryAcquire();
    void release();
    int available() const;

    // Makes the process's pool with room for size semaphores. 0; -1 when size is below 1 or the
    // room cannot be had. A pool made earlier stays as it is (0): its semaphores may be in use.
    static int init(int size);
    // Adds a semaphore of that name with permits: its index in the pool. A name already there
    // gives its index again. -1 without a pool, for a null or empty name, when the pool is full or
    // the semaphore cannot be made.
    static int add(const char* name, int permits);
    // The semaphore of that name or index; null when there is none.
    static SemPool* get(const char* name);
    static SemPool* at(int index);

  private:
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    int available_;
};

#endif
