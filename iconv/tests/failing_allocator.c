/* An allocator preloaded (LD_PRELOAD) into a test program to fail one allocation: once the program
 * calls vqtest_fail_allocation(n), the n-th call of malloc, calloc or realloc from then on returns
 * null with errno ENOMEM; vqtest_allocation_failed() tells whether it came. Every other call goes
 * to glibc's own allocator. For single-threaded programs built without sanitizers, whose runtimes
 * own the allocator. */
#include <errno.h>
#include <stddef.h>

#define VQTEST_EXPORT __attribute__((visibility("default")))

/* glibc's own allocator, under the names it exports beside the ones replaced here. */
extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* block, size_t size);

static long vqtest_allocations_left = 0; /* 0: no failure armed */
static int vqtest_failed = 0;

VQTEST_EXPORT void vqtest_fail_allocation(long n) {
    vqtest_allocations_left = n > 0 ? n : 0;
    vqtest_failed = 0;
}

VQTEST_EXPORT int vqtest_allocation_failed(void) {
    return vqtest_failed;
}

static int vqtest_this_one_fails(void) {
    if (vqtest_allocations_left == 0 || --vqtest_allocations_left > 0) return 0;
    vqtest_failed = 1;
    errno = ENOMEM;
    return 1;
}

VQTEST_EXPORT void* malloc(size_t size) {
    return vqtest_this_one_fails() ? NULL : __libc_malloc(size);
}

VQTEST_EXPORT void* calloc(size_t count, size_t size) {
    return vqtest_this_one_fails() ? NULL : __libc_calloc(count, size);
}

VQTEST_EXPORT void* realloc(void* block, size_t size) {
    return vqtest_this_one_fails() ? NULL : __libc_realloc(block, size);
}
