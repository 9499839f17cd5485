// The search-result cache's calls for search, result reception and abandon: the key of a search,
// the lookup that serves a stored result, and the pending entry that a sent search registers,
// that its results fill and that abandoning it drops.
#include <new>
#include <string>

#include "memcache_int.h"

namespace {

// LDAP_PARAM_ERROR for a null handle or a negative id, LDAP_LOCAL_ERROR without a cache;
// otherwise the operation on the handle's cache under both locks.
int vqldapi_on_attached(LDAP* ld, int msgid, VqldapMcOp op, VqldapMcAccess a) {
    if (ld == nullptr || msgid < 0) return LDAP_PARAM_ERROR;
    VqldapLock handle(ld, LDAP_MEMCACHE_LOCK);
    LDAPMemCache* c = ld->ld_memcache;
    if (c == nullptr) return LDAP_LOCAL_ERROR;
    VqldapCacheLock lock(c);
    a.ld = ld;
    a.msgid = msgid;
    return vqldapi_memcache_access(c, op, a);
}

}  // namespace

extern "C" {

int ldap_memcache_createkey(LDAP* ld, const char* base, int scope, const char* filter, char** attrs,
                            int attrsonly, LDAPControl** serverctrls, LDAPControl** clientctrls,
                            unsigned int* keyp) {
    if (ld == nullptr || keyp == nullptr) return LDAP_PARAM_ERROR;
    *keyp = 0;
    if (vqldapi_memcache_attached(ld) == nullptr) return LDAP_LOCAL_ERROR;
    if (base == nullptr) base = "";
    // Read before the cache locks: the bound DN is kept under the connections lock, which is
    // never taken inside them.
    std::string binddn;
    std::string hosts;
    int port;
    try {
        const char* b = vqldapi_get_binddn(ld);
        binddn = b != nullptr ? b : "";
        VqldapLock options(ld, LDAP_OPTION_LOCK);
        hosts = ld->ld_defhost != nullptr ? ld->ld_defhost : "";
        port = ld->ld_defport;
    } catch (const std::bad_alloc&) {
        return LDAP_NO_MEMORY;
    }
    VqldapLock handle(ld, LDAP_MEMCACHE_LOCK);
    LDAPMemCache* c = ld->ld_memcache;
    if (c == nullptr) return LDAP_LOCAL_ERROR;
    VqldapCacheLock lock(c);
    if (c->base_dns != nullptr) {
        bool within = false;
        for (char** b = c->base_dns; *b != nullptr && !within; ++b)
            within = vqldapi_memcache_compare_dn(base, *b, LDAP_SCOPE_SUBTREE) == LDAP_COMPARE_TRUE;
        if (!within) return LDAP_OPERATIONS_ERROR;
    }
    std::string text;
    if (!vqldapi_memcache_key_text(binddn.c_str(), base, hosts.c_str(), port, scope, filter, attrs,
                                   attrsonly, serverctrls, clientctrls, &text))
        return LDAP_NO_MEMORY;
    // The terminating NUL takes part.
    *keyp = vqldapi_memcache_crc32(reinterpret_cast<const unsigned char*>(text.c_str()),
                                   text.size() + 1);
    return LDAP_SUCCESS;
}

int ldap_memcache_result(LDAP* ld, int msgid, unsigned int key) {
    VqldapMcAccess a;
    a.key = key;
    return vqldapi_on_attached(ld, msgid, VQLDAP_MC_FIND, a);
}

int ldap_memcache_new(LDAP* ld, int msgid, unsigned int key, const char* basedn) {
    VqldapMcAccess a;
    a.key = key;
    a.base = basedn;
    return vqldapi_on_attached(ld, msgid, VQLDAP_MC_ADD_PENDING, a);
}

int ldap_memcache_append(LDAP* ld, int msgid, int last, LDAPMessage* result) {
    if (result == nullptr) return LDAP_PARAM_ERROR;
    VqldapMcAccess a;
    a.messages = result;
    return vqldapi_on_attached(ld, msgid, last ? VQLDAP_MC_APPEND_LAST : VQLDAP_MC_APPEND, a);
}

int ldap_memcache_abandon(LDAP* ld, int msgid) {
    return vqldapi_on_attached(ld, msgid, VQLDAP_MC_REMOVE_PENDING, VqldapMcAccess{});
}

}  // extern "C"
