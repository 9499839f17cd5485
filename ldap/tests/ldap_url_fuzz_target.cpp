// libFuzzer target for LDAP URLs: arbitrary text through the URL test and parser, and every part
// of a parsed URL read to its end.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "ldap_int.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string url(reinterpret_cast<const char*>(data), size);
    volatile size_t sum = static_cast<size_t>(ldap_is_ldap_url(url.c_str()));
    for (int dn_required = 0; dn_required < 2; ++dn_required) {
        LDAPURLDesc* lud = nullptr;
        if (vqldapi_url_parse(url.c_str(), &lud, dn_required) != 0) continue;
        if (lud->lud_host != nullptr) sum = sum + strlen(lud->lud_host);
        if (lud->lud_dn != nullptr) sum = sum + strlen(lud->lud_dn);
        if (lud->lud_filter != nullptr) sum = sum + strlen(lud->lud_filter);
        for (char** a = lud->lud_attrs; a != nullptr && *a != nullptr; ++a) sum = sum + strlen(*a);
        ldap_free_urldesc(lud);
    }
    return 0;
}
