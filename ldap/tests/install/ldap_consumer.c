/* A C program built against the installed LDAP and BER libraries through pkg-config only: a
 * handle with its options, an error text, and a BER element written and read back. Exits 0 when
 * every step gives what it should. */
#include <lber.h>
#include <ldap.h>
#include <stdio.h>
#include <string.h>

static int fail(const char* what) {
    fprintf(stderr, "ldap_consumer: %s\n", what);
    return 1;
}

int main(void) {
    LDAP* ld = ldap_init("127.0.0.1", 389);
    if (ld == NULL) return fail("ldap_init");
    int version = LDAP_VERSION3;
    if (ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version) != LDAP_SUCCESS)
        return fail("ldap_set_option");
    version = 0;
    if (ldap_get_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version) != LDAP_SUCCESS || version != 3)
        return fail("ldap_get_option");
    ldap_unbind(ld);

    const char* text = ldap_err2string(LDAP_NO_SUCH_OBJECT);
    if (text == NULL || text[0] == '\0') return fail("ldap_err2string");

    BerElement* out = ber_alloc_t(LBER_USE_DER);
    if (out == NULL || ber_printf(out, "{is}", 7, "cn=consumer") == -1) return fail("ber_printf");
    struct berval* flat = NULL;
    if (ber_flatten(out, &flat) != 0) return fail("ber_flatten");
    ber_free(out, 1);

    BerElement* in = ber_init(flat);
    ber_int_t number = 0;
    char* dn = NULL;
    if (in == NULL || ber_scanf(in, "{ia}", &number, &dn) == LBER_ERROR) return fail("ber_scanf");
    if (number != 7 || strcmp(dn, "cn=consumer") != 0) return fail("read back other values");
    ldap_memfree(dn);
    ber_free(in, 1);
    ber_bvfree(flat);
    printf("ldap consumer: ok\n");
    return 0;
}
