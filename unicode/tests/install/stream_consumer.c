/* A C program built against the installed Unicode text library through pkg-config only: it
 * writes and reads a file through the library's C stream layer, and checks that the installed
 * locale bundles are where the shared data directory (argv[1]) says. Exits 0 when all agree. */
#include <file_stream.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
    char path[4096];
    char line[64];
    _FileStream* out;
    _FileStream* in;
    if (argc != 2) return 2;
    snprintf(path, sizeof path, "%s/locale31/index.txt", argv[1]);
    if (!T_FileStream_file_exists(path)) {
        fprintf(stderr, "stream_consumer: no %s\n", path);
        return 1;
    }
    out = T_FileStream_tmpfile();
    if (out == NULL || T_FileStream_write(out, "line one\n", 9) != 1) return 1;
    T_FileStream_rewind(out);
    in = out;
    if (T_FileStream_size(in) != 9 || T_FileStream_peek(in) != 'l') return 1;
    if (T_FileStream_readLine(in, line, sizeof line) == NULL || strcmp(line, "line one\n") != 0)
        return 1;
    T_FileStream_close(in);
    return 0;
}
