/* The tests' libpessark (generated with the interceptors): each of its functions records its call
 * for the calling thread, calls the test's hook, sets errno as asked and returns the value the
 * test chose for it (0 until then). */
#ifndef PESSARK_FAKE_H
#define PESSARK_FAKE_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct pessark_fake_record {
    const char* function; /* NULL before the first call */
    int argc;
    unsigned long long args[13]; /* each argument widened: pointers by address, integers by value */
    int errno_on_entry;          /* what errno held when the function was entered */
} pessark_fake_record;

typedef void (*pessark_fake_hook)(const pessark_fake_record* call, void* context);

/* Forgets every result, the errno setting and the hook. */
void pessark_fake_reset(void);

/* What the named function returns from now on, converted to its result type (a pointer from its
 * address). Returns 0 when no function has that name, else 1. */
int pessark_fake_set_result(const char* function, unsigned long long value);

/* Every function stores value in errno just before it returns (0: leaves errno alone). */
void pessark_fake_set_errno(int value);

/* Called inside every function after it recorded its call (NULL: none). */
void pessark_fake_set_hook(pessark_fake_hook hook, void* context);

/* The calling thread's last call. */
const pessark_fake_record* pessark_fake_last_call(void);

#ifdef __cplusplus
}
#endif

#endif
