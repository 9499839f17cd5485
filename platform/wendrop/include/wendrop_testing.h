/* What tests may ask of the tracer stand-in beyond the tracer's interface: make the lock
 * functions disturb errno, and watch how the lock is taken. */
#ifndef WENDROP_TESTING_H
#define WENDROP_TESTING_H

#ifdef __cplusplus
extern "C" {
#endif

/* From now on abilock and abiunlock store value in errno before they return (0: leave it). */
void wendrop_test_set_lock_errno(int value);

/* How many times the calling thread holds the output lock at this moment (0 or 1). */
int wendrop_test_lock_depth(void);

/* abilock calls since the last reset. */
long wendrop_test_lock_count(void);

/* abiunlock calls since the last reset that did not release a lock taken by the same thread
 * with the same area. */
long wendrop_test_lock_faults(void);

/* Zeroes the counts and the errno setting. */
void wendrop_test_reset(void);

#ifdef __cplusplus
}
#endif

#endif
