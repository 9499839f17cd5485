/* Proves that lber.h is a C header: this file is compiled by the C compiler, and its function
 * is called from the C++ test beside it. */
#include "lber.h"

int vqlberi_header_c_probe(void);

int vqlberi_header_c_probe(void) {
    BerElement* ber = ber_alloc_t(LBER_USE_DER);
    struct berval* bv = NULL;
    int ok = ber != NULL && ber_printf(ber, "{is}", 7, "c") > 0 && ber_flatten(ber, &bv) == 0 &&
             bv->bv_len == 8 && sizeof(ber_tag_t) == 4 && LBER_ERROR == 0xffffffffU;
    ber_bvfree(bv);
    ber_free(ber, 1);
    return ok;
}
