/* iconv(3) with one allocation failing, under the preloaded failing allocator:
 * "hesquin_alloc_client TOCODE N [again]" makes the N-th allocation from iconv_open on fail, then
 * opens TOCODE from UTF-8, converts "A" and U+4E2D and closes; with "again" the same conversion is
 * opened, used and closed once before, so that glibc sets its steps up anew. Prints one line,
 * "open errno E", "iconv errno E" or "converted HEX", then "failed 1" when the N-th allocation
 * came, "failed 0" when the conversion made fewer. */
#include <dlfcn.h>
#include <errno.h>
#include <iconv.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* One line of what the conversion gave. */
static void vqtest_convert(const char* tocode, char* line, size_t size) {
    iconv_t cd = iconv_open(tocode, "UTF-8");
    if (cd == (iconv_t)-1) {
        snprintf(line, size, "open errno %d", errno);
        return;
    }
    char input[] = "A\xE4\xB8\xAD";
    char* in = input;
    size_t inleft = strlen(input);
    unsigned char output[16];
    char* out = (char*)output;
    size_t outleft = sizeof output;
    if (iconv(cd, &in, &inleft, &out, &outleft) == (size_t)-1) {
        snprintf(line, size, "iconv errno %d", errno);
    } else {
        size_t n = (size_t)snprintf(line, size, "converted ");
        for (unsigned char* p = output; p < (unsigned char*)out && n + 3 < size; ++p)
            n += (size_t)snprintf(line + n, size - n, "%02x", *p);
    }
    iconv_close(cd);
}

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4 || (argc == 4 && strcmp(argv[3], "again") != 0)) {
        fprintf(stderr, "usage: %s TOCODE N [again]\n", argv[0]);
        return 2;
    }
    void (*fail)(long) = (void (*)(long))dlsym(RTLD_DEFAULT, "vqtest_fail_allocation");
    int (*failed)(void) = (int (*)(void))dlsym(RTLD_DEFAULT, "vqtest_allocation_failed");
    if (fail == NULL || failed == NULL) {
        fprintf(stderr, "the failing allocator is not preloaded\n");
        return 2;
    }
    char line[64];
    /* glibc reads its module list once, at the first open: read here, so that what is counted
     * is the conversion's own allocations. */
    iconv_t builtin = iconv_open("UTF-16", "UTF-8");
    if (builtin != (iconv_t)-1) iconv_close(builtin);
    if (argc == 4) vqtest_convert(argv[1], line, sizeof line);
    fail(atol(argv[2]));
    vqtest_convert(argv[1], line, sizeof line);
    const int came = failed();
    fail(0);
    printf("%s\nfailed %d\n", line, came);
    return 0;
}
