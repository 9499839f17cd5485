// Where received results meet referral handling. Following referrals is not built yet: a result
// or reference that names other servers is handed to the caller as it was received.
#include "ldap_int.h"

int vqldapi_check_for_refs(LDAP*, LDAPRequest*, BerElement*, int, int* totalcountp,
                           int* chasingcountp) {
    *totalcountp = 0;
    *chasingcountp = 0;
    return LDAP_SUCCESS;
}
