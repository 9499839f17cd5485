/* Compiled as C: the function interface's headers and those of the character-set and digest
 * functions must be accepted by a C compiler and link. */
#include <stdlib.h>
#include <string.h>

#include "setupkit/base64.h"
#include "setupkit/local_charset.h"
#include "setupkit/password_hash.h"
#include "setupkit/setup_functions.h"
#include "setupkit/sha1.h"

/* Returns 0 when every call from C behaved, else the number of the first failed check. */
int vqSetupApiFromC(void) {
    SHA1Context ctx;
    unsigned char digest[SHA1_LENGTH];
    unsigned int length = 0;
    char text[16];
    char* copy;
    int ok;
    SHA1_Begin(&ctx);
    SHA1_Update(&ctx, (const unsigned char*)"abc", 3);
    SHA1_End(&ctx, digest, &length, sizeof digest);
    if (length != 20 || digest[0] != 0xa9) return 1;
    if (base64_encode(digest, text, 3, -1) != 4 || strcmp(text, "qZk+") != 0) return 2;
    copy = sha1_pw_enc("secret");
    ok = copy != NULL && setupSHA1_pw_cmp(copy, "secret") == 0;
    free(copy);
    if (!ok) return 3;
    if (isAsciiBuffer(NULL) != 1) return 4;
    copy = setupFormAdminDomainDN("sales");
    ok = copy != NULL && strcmp(copy, "ou=sales, " DEFAULT_ROOT_DN) == 0;
    setupFree(copy);
    if (!ok) return 5;
    return 0;
}
