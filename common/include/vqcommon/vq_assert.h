/* VQ_ASSERT(condition): an invariant of the code itself (a cursor inside its buffer, a lock depth
 * that cannot go below zero, a state a function may only be entered in). In the test build it ends
 * the program with the file, the line and the condition on standard error; in the release build
 * (NDEBUG) it is nothing and the condition is not evaluated. Never for input, results of calls or
 * anything a caller can get wrong: those are reported as the library's errors. C and C++. */
#ifndef VQCOMMON_VQ_ASSERT_H
#define VQCOMMON_VQ_ASSERT_H

#ifdef NDEBUG

/* sizeof keeps the names in the condition used without evaluating it. */
#define VQ_ASSERT(condition) ((void)sizeof((condition) ? 1 : 0))

#else

#include <stdio.h>
#include <stdlib.h>

static inline void vq_assert_failed(const char* condition, const char* file, int line) {
    fprintf(stderr, "%s:%d: invariant failed: %s\n", file, line, condition);
    fflush(stderr);
    abort();
}

#define VQ_ASSERT(condition) \
    ((condition) ? (void)0 : vq_assert_failed(#condition, __FILE__, __LINE__))

#endif

#endif
