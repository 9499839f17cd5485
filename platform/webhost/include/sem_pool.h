// A counting semaphore of the web server: at most a given number of holders at once.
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

  private:
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    int available_;
};

#endif
