// libFuzzer target for DNs: arbitrary text split into RDNs and attribute values (with and without
// types), as a DNS-style name, and turned into its user-friendly form; every piece is read.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "ldap_int.h"

namespace {

size_t readAll(char** parts) {
    size_t n = 0;
    for (char** p = parts; p != nullptr && *p != nullptr; ++p) n += strlen(*p);
    ldap_value_free(parts);
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string dn(reinterpret_cast<const char*>(data), size);
    volatile size_t sum = 0;
    for (int notypes = 0; notypes < 2; ++notypes) {
        char** rdns = ldap_explode_dn(dn.c_str(), notypes);
        for (char** r = rdns; r != nullptr && *r != nullptr; ++r)
            sum = sum + readAll(ldap_explode_rdn(*r, notypes));
        sum = sum + readAll(rdns);
        sum = sum + readAll(ldap_explode_rdn(dn.c_str(), notypes));
    }
    sum = sum + readAll(ldap_explode_dns(dn.c_str()));
    sum = sum + static_cast<size_t>(ldap_is_dns_dn(dn.c_str()));
    char* ufn = ldap_dn2ufn(dn.c_str());
    if (ufn != nullptr) sum = sum + strlen(ufn);
    ldap_memfree(ufn);
    // The cache's DN comparison splits both sides the same way.
    const size_t half = dn.size() / 2;
    sum = sum + static_cast<size_t>(vqldapi_memcache_compare_dn(
                    dn.substr(0, half).c_str(), dn.substr(half).c_str(), dn.size() % 3));
    return 0;
}
