// Freeing and copying decoded values: bervals, arrays of them and arrays of texts. All of them
// go through the BER memory functions, the same ones that allocated the values.
#include <cstring>

#include "lber_int.h"

extern "C" {

void ber_bvfree(struct berval* bv) {
    if (!bv) return;
    if (bv->bv_val) vqlberi_free(bv->bv_val);
    vqlberi_free(bv);
}

void ber_bvecfree(struct berval** bv) {
    if (!bv) return;
    for (size_t i = 0; bv[i]; ++i) ber_bvfree(bv[i]);
    vqlberi_free(bv);
}

void ber_svecfree(char** vals) {
    if (!vals) return;
    for (size_t i = 0; vals[i]; ++i) vqlberi_free(vals[i]);
    vqlberi_free(vals);
}

struct berval* ber_bvdup(const struct berval* bv) {
    if (!bv) return nullptr;
    auto* copy = static_cast<berval*>(vqlberi_malloc(sizeof(berval)));
    if (!copy) return nullptr;
    copy->bv_len = 0;
    copy->bv_val = nullptr;
    if (!bv->bv_val) return copy;
    copy->bv_val = static_cast<char*>(vqlberi_malloc(size_t{bv->bv_len} + 1));
    if (!copy->bv_val) {
        vqlberi_free(copy);
        return nullptr;
    }
    if (bv->bv_len) std::memcpy(copy->bv_val, bv->bv_val, bv->bv_len);
    copy->bv_val[bv->bv_len] = '\0';
    copy->bv_len = bv->bv_len;
    return copy;
}

}  // extern "C"
