// T_FileStream_*: stdio behind the library's stream names; a handle is a FILE*.
#include "vquni/file_stream.h"

#include <cstdio>

namespace {

// Wraps stdio so that callers hold an opaque stream pointer, which is the FILE* itself, cast by
// file() and handle(). Functions that take a stream test it for null first and then do nothing or
// return a failure value, so the result of a failed open can be passed on. Position, buffering and
// the end and error flags remain those of the FILE.
FILE* file(_FileStream* stream) {
    return reinterpret_cast<FILE*>(stream);
}
_FileStream* handle(FILE* f) {
    return reinterpret_cast<_FileStream*>(f);
}

}  // namespace

extern "C" {

_FileStream* T_FileStream_open(const char* filename, const char* mode) {
    if (filename == nullptr || mode == nullptr) return nullptr;
    return handle(std::fopen(filename, mode));
}

void T_FileStream_close(_FileStream* stream) {
    if (stream != nullptr) std::fclose(file(stream));
}

// Existence is tested by opening for reading, so a file the process may not read counts as
// missing.
bool T_FileStream_file_exists(const char* filename) {
    FILE* f = filename == nullptr ? nullptr : std::fopen(filename, "r");
    if (f == nullptr) return false;
    std::fclose(f);
    return true;
}

_FileStream* T_FileStream_tmpfile(void) {
    return handle(std::tmpfile());
}

// The whole length is one item, so the result is 1 or 0, not a byte count: asking for 4 bytes with
// 2 left gives 0, as does a length of 0.
int T_FileStream_read(_FileStream* stream, void* addr, int length) {
    if (stream == nullptr || addr == nullptr || length < 0) return 0;
    return static_cast<int>(std::fread(addr, static_cast<size_t>(length), 1, file(stream)));
}

int T_FileStream_write(_FileStream* stream, const void* addr, int length) {
    if (stream == nullptr || addr == nullptr || length < 0) return 0;
    return static_cast<int>(std::fwrite(addr, static_cast<size_t>(length), 1, file(stream)));
}

void T_FileStream_rewind(_FileStream* stream) {
    if (stream != nullptr) std::rewind(file(stream));
}

int T_FileStream_putc(_FileStream* stream, int ch) {
    return stream == nullptr ? EOF : std::fputc(ch, file(stream));
}

int T_FileStream_getc(_FileStream* stream) {
    return stream == nullptr ? EOF : std::fgetc(file(stream));
}

int T_FileStream_ungetc(int ch, _FileStream* stream) {
    return stream == nullptr ? EOF : std::ungetc(ch, file(stream));
}

int T_FileStream_peek(_FileStream* stream) {
    if (stream == nullptr) return EOF;
    const int ch = std::fgetc(file(stream));
    if (ch != EOF) std::ungetc(ch, file(stream));
    return ch;
}

// As with fgets, at most length - 1 characters are stored and a newline stays in the buffer.
char* T_FileStream_readLine(_FileStream* stream, char* buffer, int length) {
    if (stream == nullptr || buffer == nullptr || length < 1) return nullptr;
    return std::fgets(buffer, length, file(stream));
}

int T_FileStream_writeLine(_FileStream* stream, const char* buffer) {
    if (stream == nullptr || buffer == nullptr) return EOF;
    return std::fputs(buffer, file(stream));
}

long T_FileStream_size(_FileStream* stream) {
    if (stream == nullptr) return -1;
    FILE* f = file(stream);
    const long position = std::ftell(f);
    if (position < 0 || std::fseek(f, 0, SEEK_END) != 0) return -1;
    const long size = std::ftell(f);
    // Restores the caller's position, so the size can be asked in the middle of reading.
    std::fseek(f, position, SEEK_SET);
    return size;
}

// The flag is set only once a read has met the end, not when the last byte has just been read.
int T_FileStream_eof(_FileStream* stream) {
    return stream == nullptr ? 1 : std::feof(file(stream));
}

int T_FileStream_error(_FileStream* stream) {
    return stream == nullptr || std::ferror(file(stream)) != 0;
}

void T_FileStream_setError(_FileStream* stream) {
    if (stream != nullptr) std::fseek(file(stream), 99999, SEEK_SET);
}

_FileStream* T_FileStream_stdin(void) {
    return handle(stdin);
}
_FileStream* T_FileStream_stdout(void) {
    return handle(stdout);
}
_FileStream* T_FileStream_stderr(void) {
    return handle(stderr);
}

}  // extern "C"
