/* The call tracer's side of the interface that its interceptor libraries (abi_pessark.so.1) use:
 * the trace stream, the string limit, the traced program's errno and the output lock. The same
 * library is the tracer itself when loaded as a glibc audit module (LD_AUDIT=wendrop.so.1). */
#ifndef WENDROP_H
#define WENDROP_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The stream trace text goes to: standard error unless WENDROP_OUTPUT names a file. */
extern FILE* __abi_outfile;

/* The most characters printed of one string value (WENDROP_STRSIZE, 32 by default). */
extern int abi_strpsz;

/* Returns the address of the traced program's errno for the calling thread. */
extern int* (*__abi_real_errno)(void);

/* Take and release the output lock. area is 16 bytes of the caller's, the same for both calls;
 * the tracer uses them between the two calls. */
void abilock(void* area);
void abiunlock(void* area);

#ifdef __cplusplus
}
#endif

#endif
