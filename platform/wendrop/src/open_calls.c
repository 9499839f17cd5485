/* The traced calls each thread has entered and whose lines are not yet written, innermost last.
 * A call's opener ("name(") waits here until its interceptor takes the output lock to write the
 * rest, so each line goes out whole under the lock and an inner call's line before its outer's. */
#include "tracer_internal.h"

/* Deeper nesting than this among traced calls is not expected. Calls nested deeper are still
 * counted, so the calls around them keep their names, but their own lines lack the opener. */
enum { WENDROP_MAX_OPEN_CALLS = 64 };

static WENDROP_THREAD_STATE const char* open_calls[WENDROP_MAX_OPEN_CALLS];
static WENDROP_THREAD_STATE unsigned open_depth;

void wendrop_open_call(const char* name) {
    if (open_depth < WENDROP_MAX_OPEN_CALLS) open_calls[open_depth] = name;
    ++open_depth;
}

const char* wendrop_close_call(void) {
    if (open_depth == 0) return NULL;
    --open_depth;
    return open_depth < WENDROP_MAX_OPEN_CALLS ? open_calls[open_depth] : NULL;
}
