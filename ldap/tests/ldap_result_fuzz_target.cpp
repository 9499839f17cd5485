// libFuzzer target for received results: arbitrary bytes are cut into LDAPMessages as the reader
// cuts a server's stream, chained like a search response, and read through every call that
// decodes results, entries, values, references and controls; the chain also goes through the
// search-result cache (stored, flushed by DN, served again).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ldap_int.h"

namespace {

// The next whole LDAPMessage of the bytes, read up to its operation as the reader leaves it.
LDAPMessage* nextMessage(const uint8_t** data, size_t* size) {
    BerElement* ber = ber_alloc_t(0);
    if (ber == nullptr) return nullptr;
    ber_len_t len = 0;
    ber_uint_t used = 0;
    ber_tag_t tag = ber_get_next_buffer(const_cast<uint8_t*>(*data), *size, &len, ber, &used);
    *data += used <= *size ? used : *size;
    *size -= used <= *size ? used : *size;
    ber_int_t id = 0;
    if (tag == LBER_ERROR || used == 0 || ber_scanf(ber, "i", &id) == LBER_ERROR ||
        (tag = ber_peek_tag(ber, &len)) == LBER_ERROR) {
        ber_free(ber, 1);
        return nullptr;
    }
    auto* lm = static_cast<LDAPMessage*>(ldap_x_calloc(1, sizeof(LDAPMessage)));
    if (lm == nullptr) {
        ber_free(ber, 1);
        return nullptr;
    }
    lm->lm_msgid = id;
    lm->lm_msgtype = static_cast<int>(tag);
    lm->lm_ber = ber;
    return lm;
}

void readEntry(LDAP* ld, LDAPMessage* e) {
    ldap_memfree(ldap_get_dn(ld, e));
    BerElement* cursor = nullptr;
    for (char* a = ldap_first_attribute(ld, e, &cursor); a != nullptr;
         a = ldap_next_attribute(ld, e, cursor)) {
        ldap_value_free(ldap_get_values(ld, e, a));
        ldap_value_free_len(ldap_get_values_len(ld, e, a));
        char* type = nullptr;
        ldap_value_free(ldap_get_lang_values(ld, e, a, &type));
        ldap_memfree(type);
        ldap_memfree(a);
    }
    ldap_ber_free(cursor, 0);
    LDAPControl** ctrls = nullptr;
    if (ldap_get_entry_controls(ld, e, &ctrls) == LDAP_SUCCESS) ldap_controls_free(ctrls);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LDAP* ld = ldap_init("127.0.0.1", 389);
    if (ld == nullptr) return 0;
    LDAPMessage* chain = nullptr;
    LDAPMessage* last = nullptr;
    for (int i = 0; i < 16 && size > 0; ++i) {
        LDAPMessage* m = nextMessage(&data, &size);
        if (m == nullptr) break;
        m->lm_msgid = 1;
        if (last == nullptr)
            chain = m;
        else
            last->lm_chain = m;
        last = m;
    }
    if (chain != nullptr) {
        int code = 0;
        char *matched = nullptr, *text = nullptr, **refs = nullptr;
        LDAPControl** ctrls = nullptr;
        // Also with 95 (more than one result) the parts are handed out.
        ldap_parse_result(ld, chain, &code, &matched, &text, &refs, &ctrls, 0);
        ldap_memfree(matched);
        ldap_memfree(text);
        ldap_value_free(refs);
        ldap_controls_free(ctrls);
        ldap_result2error(ld, chain, 0);
        ldap_count_entries(ld, chain);
        for (LDAPMessage* e = ldap_first_entry(ld, chain); e != nullptr; e = ldap_next_entry(ld, e))
            readEntry(ld, e);
        for (LDAPMessage* r = ldap_first_reference(ld, chain); r != nullptr;
             r = ldap_next_reference(ld, r)) {
            refs = nullptr;
            ctrls = nullptr;
            ldap_parse_reference(ld, r, &refs, &ctrls, 0);
            ldap_value_free(refs);
            ldap_controls_free(ctrls);
        }

        // Stored in the cache, flushed for a DN, and served again from what survived.
        LDAPMemCache* cache = nullptr;
        if (ldap_memcache_init(0, 0, nullptr, nullptr, &cache) == LDAP_SUCCESS &&
            ldap_memcache_set(ld, cache) == LDAP_SUCCESS &&
            ldap_memcache_new(ld, 1, 42, "o=x") == LDAP_SUCCESS &&
            ldap_memcache_append(ld, 1, 1, chain) == LDAP_SUCCESS) {
            ldap_memcache_flush(cache, const_cast<char*>("cn=a,o=x"), LDAP_SCOPE_SUBTREE);
            if (ldap_memcache_result(ld, 2, 42) == LDAP_SUCCESS) {
                for (LDAPMessage* e = ldap_first_entry(ld, ld->ld_responses); e != nullptr;
                     e = ldap_next_entry(ld, e))
                    readEntry(ld, e);
            }
        }
        ldap_memcache_destroy(cache);
        ldap_msgfree(chain);
    }
    ldap_unbind(ld);
    return 0;
}
