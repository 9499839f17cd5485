/* A program that uses the installed libraries without naming any data: no NLS_EncInitialize, no
 * VQ_NLS_DATADIRECTORY. It writes a bundle of non-Latin values and reads them as UTF-8, which the
 * installation's own converter data must serve. Then it runs itself again with the variable set
 * to a data directory of its own, whose one extra alias the installation lacks: the variable must
 * win. Exits 0 when every answer is the expected one.
 *   no_setup <installed converter data directory> */
#define _POSIX_C_SOURCE 200809L

#include <nls_resource.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

static const char kOverrideAlias[] = "vq-override-test";

static int failures = 0;

static void check(int ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "no_setup: %s\n", what);
        ++failures;
    }
}

static int writeText(const char* path, const char* text) {
    FILE* file = fopen(path, "w");
    if (file == NULL) return 0;
    fputs(text, file);
    return fclose(file) == 0;
}

/* The value of `key` in `encoding` is exactly `expected`. */
static int valueIs(PropertyResourceBundle* bundle, const char* key, const char* encoding,
                   const char* expected) {
    char* text = NLS_PropertyResourceBundleGetChar(bundle, key, encoding);
    const int same = text != NULL && strcmp(text, expected) == 0;
    NLS_PropertyResourceBundleDeleteChar(text);
    return same;
}

/* A data directory in `work` whose conv31/ holds the installed files (by link) and the installed
 * aliases with one more. */
static int makeOverride(const char* installed, const char* work) {
    char command[4096];
    snprintf(command, sizeof command,
             "mkdir -p '%s/data/conv31' && for f in '%s'/conv31/*; do "
             "[ \"${f##*/}\" = aliasreg.txt ] || ln -s \"$f\" '%s/data/conv31/'; done && "
             "{ cat '%s/conv31/aliasreg.txt'; echo '%s UTF-8'; } > '%s/data/conv31/aliasreg.txt'",
             work, installed, work, installed, kOverrideAlias, work);
    return system(command) == 0;
}

int main(int argc, char** argv) {
    char work[] = "/tmp/vqres_no_setup_XXXXXX";
    const int override = argc > 2 && strcmp(argv[2], "override") == 0;
    PropertyResourceBundle* bundle = NULL;
    char command[4096];

    if (argc < 2 || mkdtemp(work) == NULL || chdir(work) != 0) return 2;
    if (!writeText("Texts.properties",
                   "euro=\\u20ac\ngreeting=Gr\\u00fcezi\nsmile=\\ud83d\\ude00\n"))
        return 2;
    check(NLS_ResInitialize(NULL, work) == 1, "NLS_ResInitialize");
    check(NLS_NewPropertyResourceBundle(&bundle, "Texts", NULL) >= 1 && bundle != NULL,
          "the bundle opens");
    if (bundle != NULL && !override) {
        check(valueIs(bundle, "euro", "UTF-8", "\xE2\x82\xAC"), "the euro in UTF-8");
        check(valueIs(bundle, "greeting", "UTF-8",
                      "Gr\xC3\xBC"
                      "ezi"),
              "Grüezi in UTF-8");
        check(valueIs(bundle, "smile", "UTF-8", "\xF0\x9F\x98\x80"), "U+1F600 in UTF-8");
        check(!valueIs(bundle, "euro", kOverrideAlias, "\xE2\x82\xAC"),
              "the installation knows no override alias");
    }
    if (bundle != NULL && override)
        check(valueIs(bundle, "euro", kOverrideAlias, "\xE2\x82\xAC"),
              "the variable's data directory serves the converters");
    NLS_DeletePropertyResourceBundle(bundle);
    NLS_ResTerminate();

    if (!override) {
        /* The same program again, with the variable naming a data directory of its own. */
        check(makeOverride(argv[1], work), "the override data directory");
        snprintf(command, sizeof command,
                 "VQ_NLS_DATADIRECTORY='%s/data' /proc/%ld/exe '%s' override", work, (long)getpid(),
                 argv[1]);
        check(system(command) == 0, "the run with VQ_NLS_DATADIRECTORY");
    }
    snprintf(command, sizeof command, "rm -r '%s'", work);
    if (chdir("/") != 0 || system(command) != 0) return 2;
    return failures == 0 ? 0 : 1;
}
