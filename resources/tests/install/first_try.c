/* A first program on the resource library's C interface, compiled as C: it writes the bundles
 * of com.acme.Messages, packs them into msgs.jar with `jar cf`, adds the jar to the search path,
 * opens the bundle for "de-CH,fr;q=0.5", reads values as UTF-8 and as UTF-16 units, builds a
 * message with a long and a double argument and prints its export text. Exits 0 when every
 * answer is the expected one.
 *   first_try [converter data directory [work folder]]
 * Without a work folder it works in a temporary one and removes it. */
#define _POSIX_C_SOURCE 200809L

#include <nls_resource.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int failures = 0;

static void check(int ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "first_try: %s\n", what);
        ++failures;
    }
}

static int writeText(const char* path, const char* text) {
    FILE* file = fopen(path, "w");
    if (file == NULL) return 0;
    fputs(text, file);
    return fclose(file) == 0;
}

int main(int argc, char** argv) {
    char work[] = "/tmp/vqres_first_try_XXXXXX";
    const char* folder = argc > 2 ? argv[2] : mkdtemp(work);
    PropertyResourceBundle* bundle = NULL;
    MessageString* message = NULL;
    uint16_t units[16];
    unsigned int length = 0;
    char* text;
    long status;

    if (folder == NULL || chdir(folder) != 0) return 2;
    if (argc > 1) NLS_EncInitialize(NULL, argv[1]);
    mkdir("com", 0755);
    mkdir("com/acme", 0755);
    mkdir("empty", 0755);
    if (!writeText("com/acme/Messages.properties", "greeting=Hello\nfiles={0} files, {1} MB\n") ||
        !writeText("com/acme/Messages_de.properties",
                   "greeting=Gr\\u00fc\\u00dfe\nfiles={0} Dateien, {1} MB\n") ||
        !writeText("com/acme/Messages_fr.properties", "greeting=Bonjour\n") ||
        system("jar cf msgs.jar com && rm -r com") != 0)
        return 2;

    check(NLS_ResInitialize(NULL, "empty") == 1, "NLS_ResInitialize");
    check(NLS_ResAddSearchPath("msgs.jar") == 1, "NLS_ResAddSearchPath");
    check(strcmp(NLS_ResGetSearchPath(), "empty:msgs.jar") == 0, "search path text");

    status = NLS_NewPropertyResourceBundleFromAcceptLanguage(&bundle, "com.acme.Messages",
                                                             "de-CH,fr;q=0.5");
    check(status == 4 && bundle != NULL, "de-CH opens through de");
    text = NLS_PropertyResourceBundleGetChar(bundle, "greeting", "UTF-8");
    check(text != NULL && strcmp(text,
                                 "Gr\xC3\xBC\xC3\x9F"
                                 "e") == 0,
          "greeting in UTF-8");
    NLS_PropertyResourceBundleDeleteChar(text);
    status = NLS_PropertyResourceBundleGetStringUniChar(bundle, "greeting", units, 16, &length);
    check(status == 1 && length == 5 && units[2] == 0xFC && units[3] == 0xDF && units[5] == 0,
          "greeting in UTF-16 units");
    check(NLS_DeletePropertyResourceBundle(bundle) == 1, "delete bundle");

    status = NLS_NewMessageString(&message, "com.acme.Messages", "files", NLS_MSG_LONG,
                                  (int32_t)1234, NLS_MSG_DOUBLE, 2.5, NLS_MSG_END);
    check(status == 1 && message != NULL, "NLS_NewMessageString");
    if (message != NULL) printf("%s\n", NLS_MessageStringGetExportFormat(message));
    NLS_DeleteMessageString(message);
    check(NLS_ResTerminate() == 1, "NLS_ResTerminate");

    if (argc <= 2) {
        char command[64];
        snprintf(command, sizeof command, "rm -r '%s'", work);
        if (chdir("/") != 0 || system(command) != 0) return 2;
    }
    return failures == 0 ? 0 : 1;
}
