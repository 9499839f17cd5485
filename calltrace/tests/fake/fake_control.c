/* The answering part of the tests' libpessark: results, errno and hook as the test set them, and
 * each thread's record of its last call. */
#include <errno.h>
#include <string.h>

#include "pessark_fake.h"
#include "pessark_fake_internal.h"

static int errno_value;
static pessark_fake_hook hook;
static void* hook_context;
static _Thread_local pessark_fake_record last_call;

void pessark_fake_reset(void) {
    memset(pessark_fake_results, 0, sizeof pessark_fake_results[0] * (size_t)PESSARK_FAKE_COUNT);
    errno_value = 0;
    hook = NULL;
    hook_context = NULL;
}

int pessark_fake_set_result(const char* function, unsigned long long value) {
    for (int i = 0; i < PESSARK_FAKE_COUNT; ++i) {
        if (strcmp(PESSARK_FAKE_NAMES[i], function) == 0) {
            pessark_fake_results[i] = value;
            return 1;
        }
    }
    return 0;
}

void pessark_fake_set_errno(int value) {
    errno_value = value;
}

void pessark_fake_set_hook(pessark_fake_hook function, void* context) {
    hook = function;
    hook_context = context;
}

const pessark_fake_record* pessark_fake_last_call(void) {
    return &last_call;
}

unsigned long long pessark_fake_call(int index, const char* function, int argc,
                                     const unsigned long long* args) {
    pessark_fake_record call = {function, argc, {0}, errno};
    if (argc > 0) memcpy(call.args, args, sizeof args[0] * (size_t)argc);
    last_call = call;
    if (hook != NULL) hook(&call, hook_context); /* a nested call may overwrite last_call */
    if (errno_value != 0) errno = errno_value;
    return pessark_fake_results[index];
}
