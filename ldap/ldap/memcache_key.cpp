// The search cache's key (a CRC-32 over a text made of everything that decides a search's
// answer), its bucket count, and the DN comparison that base DNs and flushing use.
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <new>
#include <vector>

#include "ldap_int.h"

namespace {

struct CrcTable {
    unsigned int v[256];
    CrcTable() {
        for (unsigned int i = 0; i < 256; ++i) {
            unsigned int c = i << 24;
            for (int b = 0; b < 8; ++b) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
            v[i] = c;
        }
    }
};

bool vqldapi_is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

// The base without the blanks at its start and right after each comma, so that "o=a, c=b" and
// "o=a,c=b" share a key.
void vqldapi_append_base(std::string* text, const char* base) {
    bool skip = true;
    for (const char* p = base; *p != '\0'; ++p) {
        if (skip && vqldapi_is_blank(*p)) continue;
        skip = *p == ',';
        text->push_back(*p);
    }
}

void vqldapi_append_controls(std::string* text, LDAPControl** ctrls) {
    for (LDAPControl** c = ctrls; c != nullptr && *c != nullptr; ++c) {
        if ((*c)->ldctl_oid != nullptr) text->append((*c)->ldctl_oid);
        text->push_back('\n');
        if ((*c)->ldctl_value.bv_val != nullptr)
            text->append((*c)->ldctl_value.bv_val, (*c)->ldctl_value.bv_len);
        text->push_back('\n');
        text->append((*c)->ldctl_iscritical ? "1\n" : "0\n");
    }
}

}  // namespace

unsigned int vqldapi_memcache_crc32(const unsigned char* p, size_t n) {
    static const CrcTable kTable;
    unsigned int crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) crc = (crc << 8) ^ kTable.v[((crc >> 24) ^ p[i]) & 0xFF];
    return ~crc;
}

unsigned int vqldapi_memcache_buckets(unsigned long size) {
    // Real division throughout: 10,000 bytes give 5 buckets, 131,072 give 67.
    auto n = static_cast<unsigned long>(static_cast<double>(size) / 1292.0 / 1.5);
    // A small budget still gets one bucket: the hash is taken modulo the count.
    if (n < 8) return n == 0 ? 1 : static_cast<unsigned int>(n);
    if (n % 2 == 0) ++n;
    for (;;) {
        bool prime = true;
        for (unsigned long d = 3; d < n / 2; ++d) {
            if (n % d == 0) {
                prime = false;
                break;
            }
        }
        if (prime) return static_cast<unsigned int>(n);
        n += 2;
    }
}

int vqldapi_memcache_compare_dn(const char* dn, const char* base, int scope) {
    char** d = ldap_explode_dn(dn != nullptr ? dn : "", 0);
    char** b = ldap_explode_dn(base != nullptr ? base : "", 0);
    int answer = LDAP_COMPARE_TRUE;
    if (d != nullptr && b != nullptr) {
        int nd = 0;
        int nb = 0;
        while (d[nd] != nullptr) ++nd;
        while (b[nb] != nullptr) ++nb;
        int i = nd - 1;
        int j = nb - 1;
        while (i >= 0 && j >= 0 && strcasecmp(d[i], b[j]) == 0) {
            --i;
            --j;
        }
        if (i >= 0 && j >= 0) {
            answer = LDAP_COMPARE_FALSE;  // a pair differs
        } else if (nd < nb) {
            answer = LDAP_COMPARE_FALSE;
        } else if (nd == nb) {
            answer = scope == LDAP_SCOPE_ONELEVEL ? LDAP_COMPARE_FALSE : LDAP_COMPARE_TRUE;
        } else if (scope == LDAP_SCOPE_BASE) {
            answer = LDAP_COMPARE_FALSE;
        } else if (scope == LDAP_SCOPE_ONELEVEL) {
            answer = nd == nb + 1 ? LDAP_COMPARE_TRUE : LDAP_COMPARE_FALSE;
        }
    }
    ldap_value_free(d);
    ldap_value_free(b);
    return answer;
}

bool vqldapi_memcache_key_text(const char* binddn, const char* base, const char* hosts, int port,
                               int scope, const char* filter, char** attrs, int attrsonly,
                               LDAPControl** serverctrls, LDAPControl** clientctrls,
                               std::string* text) {
    try {
        text->clear();
        text->append(binddn != nullptr ? binddn : "").push_back('\n');
        vqldapi_append_base(text, base != nullptr ? base : "");
        text->push_back('\n');
        text->append(hosts != nullptr ? hosts : "").push_back('\n');
        text->append(filter != nullptr ? filter : "").push_back('\n');
        text->append(std::to_string(port)).push_back('\n');
        text->append(std::to_string(scope)).push_back('\n');
        text->append(attrsonly ? "1\n" : "0\n");
        text->push_back('\n');
        if (attrs == nullptr) {
            text->push_back('\n');
        } else {
            // Sorted in a copy: the caller's array may be constant, and the request goes out with
            // the caller's order (the server does not care about it).
            std::vector<const char*> sorted;
            for (char** a = attrs; *a != nullptr; ++a) sorted.push_back(*a);
            std::stable_sort(sorted.begin(), sorted.end(),
                             [](const char* x, const char* y) { return strcasecmp(x, y) < 0; });
            for (const char* a : sorted) text->append(a).push_back('\n');
        }
        for (char& c : *text) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        vqldapi_append_controls(text, serverctrls);
        vqldapi_append_controls(text, clientctrls);
        return true;
    } catch (const std::bad_alloc&) {
        text->clear();
        return false;
    }
}
