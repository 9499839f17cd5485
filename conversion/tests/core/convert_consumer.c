/* A C program built against the installed conversion library through pkg-config only. It
 * converts through the shared core's own converters and through converter plug-ins that the core
 * opens from the installed converter directory (argv[1], the data directory). Exits 0 when every
 * conversion gives the expected bytes. */
#include <nls.h>
#include <stdio.h>
#include <string.h>

static int convert(const char* from, const char* to, const char* in, const char* expected) {
    unsigned char out[64];
    unsigned written = 0;
    long status = NLS_ConvertBuffer(from, to, (const unsigned char*)in, (unsigned)strlen(in), out,
                                    sizeof out, &written);
    if (status != 1 || written != strlen(expected) || memcmp(out, expected, written) != 0) {
        fprintf(stderr, "convert_consumer: %s -> %s: status %ld, %u bytes\n", from, to, status,
                written);
        return 1;
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: convert_consumer DATA_DIRECTORY\n");
        return 2;
    }
    NLS_EncInitialize(NULL, argv[1]);
    int failures = 0;
    /* in the core */
    failures += convert("UTF-8", "ISO_8859-1:1987", "caf\xC3\xA9", "caf\xE9");
    /* Japanese, Chinese and single-byte plug-ins */
    failures += convert("Shift_JIS", "UTF-8", "\x93\xFA\x96\x7B\x8C\xEA",
                        "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E");
    failures += convert("Big5", "UTF-8", "\xA4\xA4\xA4\xE5", "\xE4\xB8\xAD\xE6\x96\x87");
    failures += convert("UTF-8", "windows-1251", "\xD0\x96", "\xC6");
    NLS_EncTerminate();
    if (failures == 0) printf("conversion consumer: ok\n");
    return failures == 0 ? 0 : 1;
}
