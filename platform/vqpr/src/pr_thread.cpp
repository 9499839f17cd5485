// Threads of the portable runtime over pthreads: creation with a stack size and join state, and
// joining, which frees the handle.
#include "vqpr.h"

#include <limits.h>
#include <pthread.h>

#include <atomic>
#include <new>

#include "pr_thread_failures.h"

struct PRThread {
    pthread_t id;
    void (*start)(void*);
    void* arg;
    bool joinable;
};

namespace vqpr {
std::atomic<int> threadFailuresToGive{0};
}  // namespace vqpr

namespace {

// Takes one of the failures a test asked for, if any is left.
bool takeFailure() {
    int left = vqpr::threadFailuresToGive.load();
    while (left > 0)
        if (vqpr::threadFailuresToGive.compare_exchange_weak(left, left - 1)) return true;
    return false;
}

// What an unjoinable thread's creator gets back: the record itself belongs to the thread.
PRThread detachedHandle{pthread_t(), nullptr, nullptr, false};

void* threadMain(void* raw) {
    PRThread* thread = static_cast<PRThread*>(raw);
    void (*start)(void*) = thread->start;
    void* arg = thread->arg;
    // An unjoinable thread owns its handle: nobody else will ever free it.
    if (!thread->joinable) delete thread;
    start(arg);
    return nullptr;
}

}  // namespace

extern "C" PRThread* PR_CreateThread(PRThreadType, void (*start)(void*), void* arg,
                                     PRThreadPriority, PRThreadScope, PRThreadState state,
                                     PRUint32 stackSize) {
    if (start == nullptr || takeFailure()) return nullptr;
    PRThread* thread =
        new (std::nothrow) PRThread{pthread_t(), start, arg, state == PR_JOINABLE_THREAD};
    if (thread == nullptr) return nullptr;
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        delete thread;
        return nullptr;
    }
    if (stackSize != 0) {
        // A tiny requested stack would make pthread_create fail outright; take the minimum instead.
        size_t size = stackSize < PTHREAD_STACK_MIN ? size_t(PTHREAD_STACK_MIN) : size_t(stackSize);
        pthread_attr_setstacksize(&attr, size);
    }
    pthread_attr_setdetachstate(
        &attr, thread->joinable ? PTHREAD_CREATE_JOINABLE : PTHREAD_CREATE_DETACHED);
    const bool joinable = thread->joinable;
    pthread_t id;
    int rc = pthread_create(&id, &attr, threadMain, thread);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete thread;
        return nullptr;
    }
    if (!joinable) return &detachedHandle;
    thread->id = id;
    return thread;
}

extern "C" PRStatus PR_JoinThread(PRThread* thread) {
    if (thread == nullptr || !thread->joinable) return PR_FAILURE;
    if (pthread_join(thread->id, nullptr) != 0) return PR_FAILURE;
    delete thread;
    return PR_SUCCESS;
}
