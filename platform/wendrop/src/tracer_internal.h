/* Between the tracer's audit side and its output lock: the calls each thread has entered and not
 * yet written, and the handlers that keep the output lock and the trace stream usable across a
 * fork. Not exported: interceptor libraries see only wendrop.h. */
#ifndef WENDROP_TRACER_INTERNAL_H
#define WENDROP_TRACER_INTERNAL_H

#include <stdio.h>

#define WENDROP_INTERNAL __attribute__((visibility("hidden")))

/* The tracer's per-thread state lives in the static TLS block, which every thread has from its
 * start: a thread's first touch of a dynamic one allocates, and a child forked while another
 * thread held the program's allocator lock (a sanitizer's allocator does not guard fork) would
 * hang at its first traced call. */
#define WENDROP_THREAD_STATE _Thread_local __attribute__((tls_model("initial-exec")))

/* Notes that the calling thread entered the traced function name (a string that outlives the
 * call). */
WENDROP_INTERNAL void wendrop_open_call(const char* name);

/* Forgets the calling thread's innermost open call and returns its name; NULL when the thread
 * noted none (a call bound at start-up) or when it was nested too deeply to be kept. */
WENDROP_INTERNAL const char* wendrop_close_call(void);

/* The form of pthread_atfork. */
typedef int (*wendrop_atfork_function)(void (*prepare)(void), void (*parent)(void),
                                       void (*child)(void));

/* Registers, through atfork, handlers that take the output lock and the trace stream's lock
 * before a fork and release them in the parent and the child, so no thread's trace writing is
 * cut off in the child with a lock held. Returns what atfork returns. */
WENDROP_INTERNAL int wendrop_guard_forks(wendrop_atfork_function atfork);

#endif
