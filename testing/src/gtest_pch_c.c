/* The C side of the tests' precompiled header: tests that mix C files with GoogleTest reuse the
   same header set, and C has nothing worth precompiling, so it is a standard header. */
#include <stddef.h>
