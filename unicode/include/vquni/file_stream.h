/* T_FileStream_*: a thin C layer over stdio. A _FileStream handle is the stdio stream itself, so
 * handles pass between these functions and stdio in both directions. C header. */
#ifndef VQUNI_FILE_STREAM_H
#define VQUNI_FILE_STREAM_H

#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Never defined: a pointer to it is a FILE*. */
typedef struct _FileStream _FileStream;

_FileStream* T_FileStream_open(const char* filename, const char* mode);
void T_FileStream_close(_FileStream* stream);
/* Whether the file opens for reading. */
bool T_FileStream_file_exists(const char* filename);
_FileStream* T_FileStream_tmpfile(void);
/* One block of `length` bytes: 1 when all of it was read or written, else 0. */
int T_FileStream_read(_FileStream* stream, void* addr, int length);
int T_FileStream_write(_FileStream* stream, const void* addr, int length);
void T_FileStream_rewind(_FileStream* stream);
int T_FileStream_putc(_FileStream* stream, int ch);
int T_FileStream_getc(_FileStream* stream);
int T_FileStream_ungetc(int ch, _FileStream* stream);
/* The next character without taking it; EOF when there is none. */
int T_FileStream_peek(_FileStream* stream);
char* T_FileStream_readLine(_FileStream* stream, char* buffer, int length);
int T_FileStream_writeLine(_FileStream* stream, const char* buffer);
/* The size in bytes (the position is kept); -1 when the stream cannot seek. */
long T_FileStream_size(_FileStream* stream);
int T_FileStream_eof(_FileStream* stream);
/* True for a null stream or when the stream's error indicator is set. */
int T_FileStream_error(_FileStream* stream);
/* Seeks to offset 99999. With stdio this succeeds past the end and so sets no error: kept for
 * callers of the original interface, it does nothing observable. */
void T_FileStream_setError(_FileStream* stream);
_FileStream* T_FileStream_stdin(void);
_FileStream* T_FileStream_stdout(void);
_FileStream* T_FileStream_stderr(void);

#ifdef __cplusplus
}
#endif

#endif
