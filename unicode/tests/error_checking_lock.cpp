// Linked into the tests of the locale and bundle code: installs an error-checking mutex as the
// process-wide lock for the whole run, so that taking it twice on one thread (or releasing it
// unheld) is counted instead of deadlocking, and fails the run.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>

#include "nls_mutex.h"

namespace {

pthread_mutex_t gMutex;
std::atomic<int> gErrors{0};

void lockChecked(void*) {
    if (pthread_mutex_lock(&gMutex) != 0) ++gErrors;
}

void unlockChecked(void*) {
    if (pthread_mutex_unlock(&gMutex) != 0) ++gErrors;
}

class ErrorCheckingLock : public ::testing::Environment {
  public:
    void SetUp() override {
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ERRORCHECK);
        pthread_mutex_init(&gMutex, &attr);
        pthread_mutexattr_destroy(&attr);
        const MutexImplementation lock = {nullptr, lockChecked, unlockChecked};
        NLSMutex::SetImplementation(&lock);
    }
    void TearDown() override {
        NLSMutex::ReleaseImplementation();
        EXPECT_EQ(gErrors.load(), 0) << "the process-wide lock was taken twice or released unheld";
    }
};

const ::testing::Environment* const gLock =
    ::testing::AddGlobalTestEnvironment(new ErrorCheckingLock);

}  // namespace
