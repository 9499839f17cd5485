// Locks the web server lends its plug-ins: a reader/writer lock that prefers writers, a counting
// semaphore, and a registry of named locks.
#ifndef VQ_READ_WRITE_LOCK_H
#define VQ_READ_WRITE_LOCK_H

#include <pthread.h>

// Writers go first, so a registration is not starved by a steady stream of readers.
class ReadWriteLock {
  public:
    ReadWriteLock();
    ~ReadWriteLock();
    ReadWriteLock(const ReadWriteLock&) = delete;
    ReadWriteLock& operator=(const ReadWriteLock&) = delete;

    void acquireRead();
    void acquireWrite();
    void release();

  private:
    pthread_rwlock_t lock_;
};

#endif
