/* Proves that ldap.h is a C header: compiled by the C compiler, called from the C++ test. */
#include "ldap.h"

int vqldapi_header_c_probe(void);

int vqldapi_header_c_probe(void) {
    LDAPControl c = {"1.2.3", {0, NULL}, 0};
    LDAPControl* copy = ldap_control_dup(&c);
    int ok = copy != NULL && sizeof(c.ldctl_iscritical) == 1 &&
             LDAP_X_EXTIO_FNS_SIZE == (int)sizeof(struct ldap_x_ext_io_fns) &&
             ldap_version(NULL) == 300 && ldap_err2string(LDAP_SUCCESS)[0] == 'S';
    ldap_control_free(copy);
    return ok;
}
