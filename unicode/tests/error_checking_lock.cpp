// The error-checking process-wide lock of the locale and bundle tests, installed for the whole
// run by a global test environment.
#include "error_checking_lock.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>

#include "nls_mutex.h"

namespace {

// Routes the process-wide lock through an error-checking mutex, which answers a relock by its
// owner or an unlock by another thread with an error code that the callbacks count. The mutex must
// be initialised before the record is installed, and the static registration must run before the
// tests start for the environment to take part.
pthread_mutex_t gMutex;
// Atomic because a failed unlock is counted by a thread that may not hold the mutex.
std::atomic<int> gErrors{0};

void lockChecked(void*) {
    if (pthread_mutex_lock(&gMutex) != 0) ++gErrors;
}

void unlockChecked(void*) {
    if (pthread_mutex_unlock(&gMutex) != 0) ++gErrors;
}

const MutexImplementation kLock = {nullptr, lockChecked, unlockChecked};

class ErrorCheckingLock : public ::testing::Environment {
  public:
    void SetUp() override {
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ERRORCHECK);
        pthread_mutex_init(&gMutex, &attr);
        pthread_mutexattr_destroy(&attr);
        NLSMutex::SetImplementation(&kLock);
    }
    void TearDown() override {
        NLSMutex::ReleaseImplementation();
        EXPECT_EQ(gErrors.load(), 0) << "the process-wide lock was taken twice or released unheld";
    }
};

const ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new ErrorCheckingLock);

}  // namespace

namespace vquni_test {

const MutexImplementation& errorCheckingLock() {
    return kLock;
}

int lockErrors() {
    return gErrors.load();
}

}  // namespace vquni_test
