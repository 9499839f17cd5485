// The conversion loop of nlsconvert: reads lines, converts them with the streaming NLS_* calls and
// writes the converter's counted output.
#ifndef VQ_NLSCONVERT_LINE_CONVERTER_H
#define VQ_NLSCONVERT_LINE_CONVERTER_H

#include <stdio.h>

#include "nls.h"

// Converts `in` to `out` line by line. Carriage returns and line feeds at the end of a line become
// one line feed in the target encoding, written only where the input had one; a line longer than
// the line buffer is converted in pieces without a break. Returns false after printing the error,
// except for a failed write to `out`: that stops the loop, sets *writeFailed and is left to the
// caller, who knows the output's name.
bool convertLines(EncodingConverter* converter, const char* from, const char* to, FILE* in,
                  FILE* out, bool* writeFailed);

#endif
