/* The tracer's state that interceptor libraries read (the trace stream, the string limit, the
 * errno function) and its output lock, which writes each call's opener and survives a fork, with
 * the watch that tests read through wendrop_testing.h. */
#include <errno.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdint.h>
#include <string.h>

#include "tracer_internal.h"
#include "wendrop.h"
#include "wendrop_testing.h"

FILE* __abi_outfile;
int abi_strpsz = 32;
int* (*__abi_real_errno)(void) = __errno_location;

static pthread_mutex_t output_lock = PTHREAD_MUTEX_INITIALIZER;
static WENDROP_THREAD_STATE int lock_depth;
static atomic_long lock_count;
static atomic_long lock_faults;
static atomic_int lock_errno;

/* What abilock leaves in the caller's area, so abiunlock can tell that it releases the lock that
 * the same thread took with the same area. */
struct lock_mark {
    uintptr_t area;
    uintptr_t thread;
};
_Static_assert(sizeof(struct lock_mark) <= 16, "the caller's area holds 16 bytes");

/* The stream locked for a fork, released afterwards even if __abi_outfile changed meanwhile. */
static FILE* stream_held_for_fork;

static void wendrop_hold_for_fork(void) {
    pthread_mutex_lock(&output_lock);
    stream_held_for_fork = __abi_outfile;
    if (stream_held_for_fork != NULL) flockfile(stream_held_for_fork);
}

static void wendrop_release_after_fork(void) {
    if (stream_held_for_fork != NULL) funlockfile(stream_held_for_fork);
    stream_held_for_fork = NULL;
    pthread_mutex_unlock(&output_lock);
}

int wendrop_guard_forks(wendrop_atfork_function atfork) {
    return atfork(wendrop_hold_for_fork, wendrop_release_after_fork, wendrop_release_after_fork);
}

/* Linked into a program, the tracer lives in the program's namespace and its libc runs these
 * handlers; as an audit module it registers them with the program's libc as well. */
__attribute__((constructor)) static void wendrop_set_up_tracer_state(void) {
    if (__abi_outfile == NULL) __abi_outfile = stderr;
    wendrop_guard_forks(pthread_atfork);
}

static void wendrop_disturb_errno(void) {
    int value = atomic_load(&lock_errno);
    if (value != 0) errno = value;
}

void abilock(void* area) {
    const char* opened = wendrop_close_call();
    pthread_mutex_lock(&output_lock);
    if (opened != NULL) fprintf(__abi_outfile, "%s(", opened);
    ++lock_depth;
    atomic_fetch_add(&lock_count, 1);
    struct lock_mark mark = {(uintptr_t)area, (uintptr_t)pthread_self()};
    memcpy(area, &mark, sizeof mark);
    wendrop_disturb_errno();
}

void abiunlock(void* area) {
    struct lock_mark mark;
    memcpy(&mark, area, sizeof mark);
    if (lock_depth == 0 || mark.area != (uintptr_t)area ||
        mark.thread != (uintptr_t)pthread_self()) {
        atomic_fetch_add(&lock_faults, 1);
    }
    if (lock_depth > 0) {
        --lock_depth;
        pthread_mutex_unlock(&output_lock);
    }
    wendrop_disturb_errno();
}

void wendrop_test_set_lock_errno(int value) {
    atomic_store(&lock_errno, value);
}
int wendrop_test_lock_depth(void) {
    return lock_depth;
}
long wendrop_test_lock_count(void) {
    return atomic_load(&lock_count);
}
long wendrop_test_lock_faults(void) {
    return atomic_load(&lock_faults);
}

void wendrop_test_reset(void) {
    atomic_store(&lock_count, 0);
    atomic_store(&lock_faults, 0);
    atomic_store(&lock_errno, 0);
}
