/* Between the generated functions of the fake libpessark and the part that answers them. */
#ifndef PESSARK_FAKE_INTERNAL_H
#define PESSARK_FAKE_INTERNAL_H

extern const char* const PESSARK_FAKE_NAMES[];
extern const int PESSARK_FAKE_COUNT;
extern unsigned long long pessark_fake_results[];

/* Records the call of function number index, runs the hook, sets errno and returns the chosen
 * result's bits. */
unsigned long long pessark_fake_call(int index, const char* function, int argc,
                                     const unsigned long long* args);

#endif
