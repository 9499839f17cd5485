// One search-result cache shared by handles on several threads, with and without the
// application's mutex functions: searches registered, stored, evicted, served, flushed and
// abandoned at once; afterwards the byte budget holds exactly the cache's fixed charges.
#include <gtest/gtest.h>
#include <ldap.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ldap_int.h"
#include "ldap_test_support.h"

using namespace vqldaptest;

namespace {

// A whole message built with the library's encoder, read up to its operation.
LDAPMessage* built(int id, bool entry, const std::string& dn) {
    BerElement* ber = ber_alloc_t(0);
    int rc = entry ? ber_printf(ber, "{it{s{}}}", id, (ber_tag_t)LDAP_RES_SEARCH_ENTRY, dn.c_str())
                   : ber_printf(ber, "{it{ess}}", id, (ber_tag_t)LDAP_RES_SEARCH_RESULT, 0, "", "");
    berval* bv = nullptr;
    EXPECT_NE(rc, -1);
    EXPECT_EQ(ber_flatten(ber, &bv), 0);
    ber_free(ber, 1);
    LDAPMessage* m = makeMessage(std::string(bv->bv_val, bv->bv_len));
    ber_bvfree(bv);
    return m;
}

void hammer(const struct ldap_thread_fns* fns) {
    LDAPMemCache* cache = nullptr;
    // Room for about 14 results: the threads evict each other's.
    ASSERT_EQ(
        ldap_memcache_init(0, 40000, nullptr, const_cast<struct ldap_thread_fns*>(fns), &cache),
        LDAP_SUCCESS);
    unsigned long fixed = 0, current = 0, entries = 0;
    unsigned int buckets = 0;
    vqldapi_memcache_sizes(cache, &fixed, &entries, &buckets);

    std::atomic<int> served{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            LDAP* ld = ldap_init("127.0.0.1", 389);
            ASSERT_EQ(ldap_memcache_set(ld, cache), LDAP_SUCCESS);
            for (int i = 1; i <= 300; ++i) {
                // Threads 0 and 1 reuse three keys (hits), 2 and 3 ten (evictions).
                const unsigned int key = static_cast<unsigned>(t * 1000 + i % (t < 2 ? 3 : 10));
                if (ldap_memcache_result(ld, 100000 + i, key) == LDAP_SUCCESS) {
                    ++served;
                    EXPECT_EQ(ldap_msgdelete(ld, 100000 + i), 0);
                    continue;
                }
                const std::string dn = "cn=u" + std::to_string(i) + ",o=t" + std::to_string(t);
                const std::string base = "o=t" + std::to_string(t);
                ASSERT_EQ(ldap_memcache_new(ld, i, key, base.c_str()), LDAP_SUCCESS);
                if (i % 7 == 0) {
                    EXPECT_EQ(ldap_memcache_abandon(ld, i), LDAP_SUCCESS);
                    continue;
                }
                LDAPMessage* e = built(i, true, dn);
                LDAPMessage* r = built(i, false, "");
                ldap_memcache_append(ld, i, 0, e);
                ldap_memcache_append(ld, i, 1, r);
                ldap_msgfree(e);
                ldap_msgfree(r);
            }
            // Left pending on purpose: detaching drops it.
            EXPECT_EQ(ldap_memcache_new(ld, 999, 1, "o=x"), LDAP_SUCCESS);
            ldap_unbind(ld);
        });
    }
    std::thread flusher([&] {
        while (!stop) {
            ldap_memcache_flush(cache, const_cast<char*>("o=t1"), LDAP_SCOPE_SUBTREE);
            ldap_memcache_update(cache);
            std::this_thread::yield();
        }
    });
    for (auto& th : threads) th.join();
    stop = true;
    flusher.join();
    EXPECT_GT(served.load(), 100);
    vqldapi_memcache_sizes(cache, &current, &entries, &buckets);
    EXPECT_LE(current, 40000u);
    ldap_memcache_flush(cache, nullptr, 0);
    vqldapi_memcache_sizes(cache, &current, &entries, &buckets);
    EXPECT_EQ(entries, 0u);
    EXPECT_EQ(current, fixed);
    ldap_memcache_destroy(cache);
}

TEST(LdapMemcacheThreads, SharedWithTheLibrarysOwnLock) {
    hammer(nullptr);
}

TEST(LdapMemcacheThreads, SharedWithTheApplicationsMutexFunctions) {
    hammer(&vqldapi_default_thread_fns);
}

}  // namespace
