/* A C caller of the directory layer's older names: the header compiles as C and the names link
 * with C linkage. Writes what it saw into `out`; returns 0 when every call answered as expected. */
#include <stdio.h>
#include <string.h>

#include "setupkit/setup_directory.h"

int vqSetupDirectoryFromC(const char* url, const char* password, char* out, size_t size) {
    Ldap* ld = NULL;
    LdapEntry* entry;
    char** values;
    int failures = 0;
    if (createLdap(&ld, url, "admin", password, NULL, NULL) != 0 || ld == NULL) return -1;
    entry = createLdapEntry(ld);
    if (retrieveLdapEntry(entry, "ou=example.test,o=QuenthalRoot") != 0) ++failures;
    values = getLdapAttributes(entry, "ou");
    snprintf(out, size, "%s|%s|%s|%s", userDN(ld), ldapServerVersion(ld), entryDN(entry),
             values != NULL && values[0] != NULL ? values[0] : "(none)");
    freeLdapAttributes(entry, values);
    if (checkAdminDomain(ld, "example.test") != 0) ++failures;
    if (entryExists(entry, "o=NoSuchRoot") != 0) ++failures;
    if (retrieveLdapEntries(entry, NULL, 2, "o=QuenthalRoot") != 144) ++failures;
    if (strcmp(OBJECT_CLASS_FILTER, "(objectclass=*)") != 0) ++failures;
    destroyLdapEntry(entry);
    destroyLdap(ld);
    return failures;
}
