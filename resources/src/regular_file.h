// Opening a path for reading only when it names a regular file, without blocking: a directory,
// a FIFO or a device named like a bundle or an archive is refused instead of read or waited on.
#ifndef VQRES_REGULAR_FILE_H
#define VQRES_REGULAR_FILE_H

#include <cstdio>

// A stream for binary reading, or null with errno set (EISDIR or EINVAL for files that are
// not regular).
FILE* openRegularFile(const char* path);

#endif
