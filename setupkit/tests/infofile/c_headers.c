/* Compiled as C: the kit's exported C headers must be accepted by a C compiler and link. */
#include <stdlib.h>
#include <string.h>

#include "setupkit/charset_seam.h"
#include "setupkit/info_tree.h"
#include "setupkit/line_break_unescape.h"
#include "setupkit/setup_bool.h"
#include "setupkit/setup_log.h"
#include "setupkit/setup_version.h"

/* Returns 0 when every call from C behaved, else the number of the first failed check. */
int vqSetupkitFromC(void) {
    Bool ok = 1;
    ADM_piTree* tree = ADM_pi_init(NULL, 1);
    char* copy;
    ADM_pi_setValue(tree, "Name", "value");
    if (strcmp(ADM_pi_value(tree, "NAME"), "value") != 0) return 1;
    ADM_pi_setCapability(tree, "List", "item");
    if (ADM_pi_canDo(tree, "list", "ITEM") != 1) return 2;
    ADM_pi_done(tree);
    if (setupVersionCompare("4.5", "4.12") != 1) return 3;
    copy = setupRawText2String("a \\nb");
    ok = copy != NULL && strcmp(copy, "a\nb") == 0;
    free(copy);
    if (!ok) return 4;
    copy = vqCharsetToUTF8("text");
    ok = copy != NULL && strcmp(copy, "text") == 0;
    free(copy);
    if (!ok) return 5;
    if (strcmp(WARN, "Warning") != 0) return 6;
    if (setupLogMessage(INFO, "Setup", "%s", "no log yet") != 0) return 7;
    return 0;
}
