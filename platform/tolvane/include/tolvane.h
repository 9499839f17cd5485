/* The type printer that interceptor libraries call for their verbose lines. */
#ifndef TOLVANE_H
#define TOLVANE_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Prints one value of the named type on stream and ends the line. At level 0 address is where
 * the value lies; at level n >= 1 it is the pointer itself, to the type behind n levels.
 * Integers it knows by name print as numbers, "char" at level 1 as quoted text, anything else
 * as its type name, level and address. The result means nothing yet; callers ignore it. */
int spf_prtype(FILE* stream, const char* type, int level, void* address);

#ifdef __cplusplus
}
#endif

#endif
