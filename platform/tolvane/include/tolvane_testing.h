/* What tests may ask of the type printer stand-in beyond spf_prtype: watch its calls and make it
 * disturb errno. */
#ifndef TOLVANE_TESTING_H
#define TOLVANE_TESTING_H

#ifdef __cplusplus
extern "C" {
#endif

/* Called with spf_prtype's arguments at each call, before it prints; NULL stops the calls. */
typedef void (*tolvane_observer)(const char* type, int level, void* address, void* context);
void tolvane_test_observe(tolvane_observer observer, void* context);

/* From now on spf_prtype stores value in errno before it returns (0: leave it). */
void tolvane_test_set_errno(int value);

#ifdef __cplusplus
}
#endif

#endif
