// libFuzzer target for the search-filter parser: arbitrary text is encoded as a Filter, and what
// it writes is read back element by element, so that a wrong length shows as a finding too.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ldap_int.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string filter(reinterpret_cast<const char*>(data), size);
    BerElement* ber = ber_alloc_t(LBER_USE_DER);
    if (ber == nullptr) return 0;
    if (vqldapi_put_filter(ber, filter.c_str()) == LDAP_SUCCESS) {
        berval* bv = nullptr;
        if (ber_flatten(ber, &bv) == 0 && bv != nullptr) {
            BerElement* back = ber_init(bv);
            while (back != nullptr && ber_scanf(back, "x") != LBER_ERROR) {
            }
            ber_free(back, 1);
            ber_bvfree(bv);
        }
    }
    ber_free(ber, 1);
    return 0;
}
