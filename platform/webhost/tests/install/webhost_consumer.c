/* A C program built against the installed plug-in interface and portable runtime through
 * pkg-config only: a parameter block, the path check, the parameter parser and time formatting.
 * Exits 0 when every step gives what it should. */
#include <stdio.h>
#include <string.h>
#include <vqapi.h>
#include <vqpr.h>

static int fail(const char* what) {
    fprintf(stderr, "webhost_consumer: %s\n", what);
    return 1;
}

int main(void) {
    VqPblock* pb = INTpblock_create(5);
    if (pb == NULL) return fail("INTpblock_create");
    INTpblock_nvinsert("fn", "send-file", pb);
    pblock_nvreplace("fn", "document-root", pb);
    if (strcmp(INTpblock_findval("fn", pb), "document-root") != 0) return fail("pblock_nvreplace");
    INTparam_free(INTpblock_fr("fn", pb, 1));
    if (INTpblock_findval("fn", pb) != NULL) return fail("INTpblock_fr");
    INTpblock_free(pb);

    if (INTutil_uri_is_evil("/a/b") || !INTutil_uri_is_evil("/a/../b"))
        return fail("INTutil_uri_is_evil");
    VqParamList* list = INTutil_parse_params("a=%41+b&c", 9);
    if (list == NULL || list->count != 2 || strcmp(list->items[0].value, "A b") != 0)
        return fail("parse_params");
    INTutil_free_params(list);

    PRExplodedTime t;
    char text[64];
    PR_ExplodeTime((PRTime)86400 * PR_USEC_PER_SEC, PR_GMTParameters, &t);
    PR_FormatTimeUSEnglish(text, sizeof text, "%a %b %d %Y", &t);
    if (strcmp(text, "Fri Jan 02 1970") != 0) return fail("PR_FormatTimeUSEnglish");
    return 0;
}
