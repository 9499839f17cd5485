// The program's allocation functions: each returns the memory asked for or ends the run with
// "Out of memory." (status 2). The tables of murvane allocate through them; the line reader's
// buffer grows through getdelim and ends the run the same way.
#ifndef MURVANE_MEMORY_H
#define MURVANE_MEMORY_H

#include <stddef.h>

void* xmalloc(size_t size);
// Zero-filled; one size argument, as the rest of the program calls it.
void* xcalloc(size_t size);
void* xrealloc(void* block, size_t size);
char* xstrdup(const char* text);
// A copy of `size` bytes of `text` with a terminating NUL.
char* xstrndup(const char* text, size_t size);

// Every x* function allocates through one function with realloc's contract (a null block asks
// for new memory). Tests install one that fails; nullptr puts realloc back.
using Reallocator = void* (*)(void* block, size_t size);
void setReallocator(Reallocator reallocator);

#endif
