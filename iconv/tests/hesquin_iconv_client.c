/* A C program converting standard input from UTF-8, as a user's program would: through glibc's
 * iconv(3) ("iconv TOCODE") or through the platform's module loader ("loader TOCODE"). Writes the
 * converted bytes to standard output and one line to standard error: "result N" (iconv's result)
 * or "errno E at OFFSET". Being C, it also shows the module's headers are C headers. */
#include <errno.h>
#include <iconv.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "hesquin.h"
#include "icv_loader.h"

static char* vqtest_read_all(size_t* size) {
    size_t cap = 1 << 16, n = 0, got;
    char* buf = malloc(cap);
    while (buf != NULL && (got = fread(buf + n, 1, cap - n, stdin)) > 0) {
        n += got;
        if (n == cap) {
            char* bigger = realloc(buf, cap *= 2);
            if (bigger == NULL) free(buf);
            buf = bigger;
        }
    }
    *size = n;
    return buf;
}

int main(int argc, char** argv) {
    /* The table's row type is two 32-bit values, whatever the compiler. */
    if (argc != 3 || sizeof(utf_hkscs_pair) != 8) {
        fprintf(stderr, "usage: %s iconv|loader TOCODE < utf-8\n", argv[0]);
        return 2;
    }
    const int loader = strcmp(argv[1], "loader") == 0;
    size_t inleft = 0;
    char* input = vqtest_read_all(&inleft);
    size_t room = 4 * inleft + 16;
    char* output = malloc(room);
    if (input == NULL || output == NULL) return 2;

    iconv_t cd = (iconv_t)-1;
    icv_t icv = (icv_t)-1;
    if (loader) {
        icv = icv_open(argv[2], "UTF-8");
    } else {
        cd = iconv_open(argv[2], "UTF-8");
    }
    if (cd == (iconv_t)-1 && icv == (icv_t)-1) {
        fprintf(stderr, "cannot open %s: errno %d\n", argv[2], errno);
        return 2;
    }
    char* in = input;
    char* out = output;
    size_t outleft = room;
    const char* cin = input;
    size_t result = loader ? icv_conv(icv, &cin, &inleft, &out, &outleft)
                           : iconv(cd, &in, &inleft, &out, &outleft);
    const int error = errno;
    const size_t consumed = loader ? (size_t)(cin - input) : (size_t)(in - input);
    fwrite(output, 1, (size_t)(out - output), stdout);
    if (result == (size_t)-1) {
        fprintf(stderr, "errno %d at %zu\n", error, consumed);
    } else {
        fprintf(stderr, "result %zu\n", result);
    }
    if (loader) {
        icv_close(icv);
    } else {
        iconv_close(cd);
    }
    free(input);
    free(output);
    return result == (size_t)-1 ? 1 : 0;
}
