// The in-memory search-result cache: its CRC and bucket counts, the key, and against a private
// slapd whose operation log shows which searches reached the server: hits, misses, expiry,
// eviction, base DNs, flushing, searches completing twice, abandon and detaching.
#include <gtest/gtest.h>
#include <ldap.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ldap_int.h"
#include "ldap_test_support.h"
#include "vqtest/command.h"

using namespace vqldaptest;

namespace {

const char kPeople[] = "ou=people,dc=a,dc=test";
const char kKim[] = "cn=Kim Lee,ou=people,dc=a,dc=test";

// What the cache has charged: everything, and the part that results and pending searches take.
struct Sizes {
    unsigned long current = 0;
    unsigned long entries = 0;
    unsigned int buckets = 0;
};
Sizes sizes(LDAPMemCache* cache) {
    Sizes z;
    vqldapi_memcache_sizes(cache, &z.current, &z.entries, &z.buckets);
    return z;
}

// A new cache with the handle attached to it (null when either fails).
LDAPMemCache* attach(LDAP* ld, unsigned long ttl, unsigned long size, char** bases = nullptr) {
    LDAPMemCache* cache = nullptr;
    EXPECT_EQ(ldap_memcache_init(ttl, size, bases, nullptr, &cache), LDAP_SUCCESS);
    if (cache != nullptr && ldap_memcache_set(ld, cache) != LDAP_SUCCESS) {
        ADD_FAILURE() << "ldap_memcache_set";
        ldap_memcache_destroy(cache);
        return nullptr;
    }
    return cache;
}

TEST(LdapMemcacheUnit, CrcMatchesABitwiseReference) {
    const unsigned char check[] = "123456789";
    EXPECT_EQ(vqldapi_memcache_crc32(check, 9), 0xFC891918u);
    // Python's bitwise form over texts with bytes above 0x7F and the terminating NUL.
    const std::vector<std::string> texts = {std::string("\0", 1), "CN=A\n\n\xC3\xA9\xFF",
                                            std::string("x\0y", 3)};
    for (const std::string& t : texts) {
        std::string hex;
        for (unsigned char c : t) {
            char b[3];
            snprintf(b, sizeof b, "%02x", c);
            hex += b;
        }
        std::string py =
            "import sys\nc=0xFFFFFFFF\nfor b in bytes.fromhex(sys.argv[1]):\n c^=b<<24\n"
            " for _ in range(8): c=((c<<1)^0x04C11DB7 if c&0x80000000 else c<<1)&0xFFFFFFFF\n"
            "print(c^0xFFFFFFFF)";
        std::string want =
            vqtest::captureLine(VQ_PYTHON " -c " + vqtest::quote(py) + " " + vqtest::quote(hex));
        EXPECT_EQ(std::to_string(vqldapi_memcache_crc32(
                      reinterpret_cast<const unsigned char*>(t.data()), t.size())),
                  want);
    }
}

TEST(LdapMemcacheUnit, BucketCountsAndTheFixedBudget) {
    struct {
        unsigned long size;
        unsigned int buckets;
    } cases[] = {{100, 1}, {1000, 1}, {10000, 5}, {20000, 11}, {131072, 67}, {300000, 157}};
    for (const auto& c : cases) EXPECT_EQ(vqldapi_memcache_buckets(c.size), c.buckets) << c.size;

    LDAPMemCache* cache = reinterpret_cast<LDAPMemCache*>(1);
    EXPECT_EQ(ldap_memcache_init(0, 100, nullptr, nullptr, &cache), LDAP_SIZELIMIT_EXCEEDED);
    EXPECT_EQ(cache, nullptr);
    EXPECT_EQ(ldap_memcache_init(0, 0, nullptr, nullptr, nullptr), LDAP_PARAM_ERROR);

    // Unlimited: tables sized for 131,072 bytes; the record, the base DNs and both tables charged.
    char* bases[] = {const_cast<char*>("o=ace"), nullptr};
    ASSERT_EQ(ldap_memcache_init(0, 0, bases, nullptr, &cache), LDAP_SUCCESS);
    Sizes z = sizes(cache);
    EXPECT_EQ(z.buckets, 67u);
    EXPECT_EQ(z.current, 104u + (4 + 4 + 6) + 2 * 4 * 67);
    EXPECT_EQ(z.entries, 0u);
    ldap_memcache_destroy(cache);
}

TEST(LdapMemcacheUnit, KeyTextIgnoresCaseOrderAndBlanksButNotIdentity) {
    char* attrs[] = {const_cast<char*>("sn"), const_cast<char*>("CN"), nullptr};
    std::string text;
    ASSERT_TRUE(vqldapi_memcache_key_text("cn=me", " o=a,\tc=b", "h1 h2", 389, 2, "(cn=x)", attrs,
                                          7, nullptr, nullptr, &text));
    EXPECT_EQ(text, "CN=ME\nO=A,C=B\nH1 H2\n(CN=X)\n389\n2\n1\n\nCN\nSN\n");
    EXPECT_STREQ(attrs[0], "sn");  // the caller's order is kept

    std::string none;
    ASSERT_TRUE(vqldapi_memcache_key_text(nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, 0,
                                          nullptr, nullptr, &none));
    EXPECT_EQ(none, "\n\n\n\n0\n0\n0\n\n\n");

    // Controls come last, as they are: OID, value bytes, criticality.
    LDAPControl c{const_cast<char*>("1.2.3"), {2, const_cast<char*>("ab")}, 1};
    LDAPControl* ctrls[] = {&c, nullptr};
    std::string with;
    ASSERT_TRUE(vqldapi_memcache_key_text(nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, 0,
                                          ctrls, ctrls, &with));
    EXPECT_EQ(with, none + "1.2.3\nab\n1\n1.2.3\nab\n1\n");
}

TEST(LdapMemcacheUnit, DnComparison) {
    struct {
        const char* dn;
        const char* base;
        int scope;
        int want;
    } cases[] = {
        {"cn=x,o=ace", "o=ace", 2, 6},      {"cn=x,o=ace", "O=ACE", 1, 6},
        {"cn=x,ou=y,o=ace", "o=ace", 1, 5}, {"cn=x,o=ace", "o=ace", 0, 5},
        {"o=ace", "o=ace", 0, 6},           {"o=ace", "o=ace", 1, 5},
        {"o=ace", "cn=x,o=ace", 2, 5},      {"cn=x,o=other", "o=ace", 2, 5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vqldapi_memcache_compare_dn(c.dn, c.base, c.scope), c.want)
            << c.dn << " / " << c.base << " / " << c.scope;
}

TEST(LdapMemcacheUnit, CallsWithoutACache) {
    LDAP* ld = ldap_init("127.0.0.1", 389);
    unsigned int key = 5;
    EXPECT_EQ(ldap_memcache_createkey(ld, "", 0, nullptr, nullptr, 0, nullptr, nullptr, &key),
              LDAP_LOCAL_ERROR);
    EXPECT_EQ(key, 0u);
    EXPECT_EQ(ldap_memcache_createkey(nullptr, "", 0, nullptr, nullptr, 0, nullptr, nullptr, &key),
              LDAP_PARAM_ERROR);
    EXPECT_EQ(ldap_memcache_result(ld, 1, 1), LDAP_LOCAL_ERROR);
    EXPECT_EQ(ldap_memcache_result(ld, -1, 1), LDAP_PARAM_ERROR);
    EXPECT_EQ(ldap_memcache_new(ld, 1, 1, ""), LDAP_LOCAL_ERROR);
    EXPECT_EQ(ldap_memcache_abandon(ld, 1), LDAP_LOCAL_ERROR);
    LDAPMemCache* cache = nullptr;
    EXPECT_EQ(ldap_memcache_get(ld, &cache), LDAP_SUCCESS);
    EXPECT_EQ(cache, nullptr);
    EXPECT_EQ(ldap_memcache_get(ld, nullptr), LDAP_PARAM_ERROR);
    EXPECT_EQ(ldap_memcache_set(nullptr, nullptr), LDAP_PARAM_ERROR);

    // Registered twice: 68; the cache is left as it was once the handle goes.
    cache = attach(ld, 0, 1000);
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(ldap_memcache_new(ld, 7, 1, "o=x"), LDAP_SUCCESS);
    EXPECT_EQ(ldap_memcache_new(ld, 7, 1, "o=x"), LDAP_ALREADY_EXISTS);
    EXPECT_EQ(ldap_memcache_abandon(ld, 8), LDAP_NO_SUCH_OBJECT);
    ldap_unbind(ld);
    EXPECT_EQ(sizes(cache).current, 104u + 2 * 4);
    EXPECT_EQ(sizes(cache).entries, 0u);
    ldap_memcache_destroy(cache);
}

// A private slapd whose log the tests read: searches that reach it appear as SRCH lines.
class LdapMemcacheLive : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        slapd_ = new SlapdInstance();
        if (slapd_->ok()) marker_ = open();
    }
    static void TearDownTestSuite() {
        if (marker_ != nullptr) ldap_unbind(marker_);
        marker_ = nullptr;
        delete slapd_;
        slapd_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(slapd_->ok()); }

    static LDAP* open(const char* who = nullptr, const char* pw = nullptr) {
        LDAP* ld = ldap_init("127.0.0.1", slapd_->env().portA());
        int version = LDAP_VERSION3;
        ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version);
        if (who != nullptr) {
            EXPECT_EQ(ldap_simple_bind_s(ld, who, pw), LDAP_SUCCESS);
        }
        return ld;
    }

    // Searches that reached slapd so far, not counting markers. A marker search on a handle
    // without a cache goes first: slapd logs a search when it starts it, so once the marker is
    // logged every search answered before it is too.
    static size_t searches() {
        std::string mark = "(cn=mark-" + std::to_string(++marks_) + ")";
        LDAPMessage* res = nullptr;
        EXPECT_EQ(ldap_search_s(marker_, kPeople, LDAP_SCOPE_BASE, mark.c_str(), nullptr, 0, &res),
                  LDAP_SUCCESS);
        ldap_msgfree(res);
        waitLogLines(*slapd_, {"SRCH base=", mark}, 1);
        std::string log = slapd_->logA();
        return logLines(log, {"SRCH base="}).size() -
               logLines(log, {"SRCH base=", "(cn=mark-"}).size();
    }

    static int count(LDAP* ld, const char* base, int scope, const char* filter,
                     char** attrs = nullptr, LDAPControl** ctrls = nullptr) {
        LDAPMessage* res = nullptr;
        int rc =
            ldap_search_ext_s(ld, base, scope, filter, attrs, 0, ctrls, nullptr, nullptr, -1, &res);
        EXPECT_EQ(rc, LDAP_SUCCESS) << base << " " << (filter ? filter : "");
        int n = ldap_count_entries(ld, res);
        ldap_msgfree(res);
        return n;
    }

    static SlapdInstance* slapd_;
    static LDAP* marker_;
    static int marks_;
};
LDAP* LdapMemcacheLive::marker_ = nullptr;
SlapdInstance* LdapMemcacheLive::slapd_ = nullptr;
int LdapMemcacheLive::marks_ = 0;

TEST_F(LdapMemcacheLive, RepeatedSearchesAreServedFromTheCache) {
    LDAP* ld = open();
    LDAPMemCache* cache = attach(ld, 0, 0);
    ASSERT_NE(cache, nullptr);
    LDAPMemCache* got = nullptr;
    EXPECT_EQ(ldap_memcache_get(ld, &got), LDAP_SUCCESS);
    EXPECT_EQ(got, cache);

    // A constant array: the cache must not write into it (a sort in place would crash here).
    static const char* const kAttrs[] = {"sn", "cn", "mail", nullptr};
    char** attrs = const_cast<char**>(kAttrs);
    size_t before = searches();
    LDAPMessage* first = nullptr;
    ASSERT_EQ(
        ldap_search_s(ld, kPeople, LDAP_SCOPE_SUBTREE, "(objectClass=person)", attrs, 0, &first),
        LDAP_SUCCESS);
    EXPECT_EQ(searches(), before + 1);

    // The same search in other letters, attribute order and blanks: answered locally, with the
    // same entries and values.
    static const char* const kOther[] = {"MAIL", "cn", "SN", nullptr};
    LDAPMessage* again = nullptr;
    ASSERT_EQ(ldap_search_s(ld, "OU=People, DC=A, DC=Test", LDAP_SCOPE_SUBTREE,
                            "(OBJECTCLASS=PERSON)", const_cast<char**>(kOther), 0, &again),
              LDAP_SUCCESS);
    EXPECT_EQ(searches(), before + 1);
    EXPECT_STREQ(kAttrs[0], "sn");
    ASSERT_EQ(ldap_count_entries(ld, again), ldap_count_entries(ld, first));
    ASSERT_EQ(ldap_count_entries(ld, again), 3);
    for (LDAPMessage *a = ldap_first_entry(ld, first), *b = ldap_first_entry(ld, again);
         a != nullptr; a = ldap_next_entry(ld, a), b = ldap_next_entry(ld, b)) {
        EXPECT_EQ(entryDn(a), entryDn(b));
        char** va = ldap_get_values(ld, a, "mail");
        char** vb = ldap_get_values(ld, b, "mail");
        ASSERT_TRUE(va != nullptr && vb != nullptr);
        EXPECT_STREQ(va[0], vb[0]);
        ldap_value_free(va);
        ldap_value_free(vb);
    }
    EXPECT_EQ(ldap_result2error(ld, again, 0), LDAP_SUCCESS);
    ldap_msgfree(first);
    ldap_msgfree(again);

    // Asynchronously, one message at a time: three entries and the result, from the cache.
    int id = ldap_search(ld, kPeople, LDAP_SCOPE_SUBTREE, "(objectclass=person)", attrs, 0);
    ASSERT_GT(id, 0);
    std::vector<int> types;
    for (;;) {
        LDAPMessage* m = nullptr;
        int type = ldap_result(ld, id, 0, nullptr, &m);
        ASSERT_GT(type, 0);
        types.push_back(type);
        ldap_msgfree(m);
        if (type == LDAP_RES_SEARCH_RESULT) break;
    }
    EXPECT_EQ(types, (std::vector<int>{0x64, 0x64, 0x64, 0x65}));
    EXPECT_EQ(searches(), before + 1);

    // Another bound DN, another control: each a search of its own.
    LDAP* user = open(slapd_->env().get("LDAPTEST_USERDN").c_str(),
                      slapd_->env().get("LDAPTEST_USERPW").c_str());
    ASSERT_EQ(ldap_memcache_set(user, cache), LDAP_SUCCESS);
    before = searches();
    EXPECT_EQ(count(user, kPeople, LDAP_SCOPE_SUBTREE, "(objectClass=person)", attrs), 3);
    EXPECT_EQ(searches(), before + 1);
    LDAPControl manage{const_cast<char*>("2.16.840.1.113730.3.4.2"), {0, nullptr}, 0};
    LDAPControl* ctrls[] = {&manage, nullptr};
    EXPECT_EQ(count(ld, kPeople, LDAP_SCOPE_SUBTREE, "(objectClass=person)", attrs, ctrls), 3);
    EXPECT_EQ(searches(), before + 2);
    EXPECT_EQ(count(ld, kPeople, LDAP_SCOPE_SUBTREE, "(objectClass=person)", attrs, ctrls), 3);
    EXPECT_EQ(searches(), before + 2);

    // Flushed as a whole, the search goes to the server again.
    ldap_memcache_flush(cache, nullptr, 0);
    EXPECT_EQ(count(ld, kPeople, LDAP_SCOPE_SUBTREE, "(objectClass=person)", attrs), 3);
    EXPECT_EQ(searches(), before + 3);

    // Destroying the cache detaches both handles; they search on without it.
    ldap_memcache_destroy(cache);
    EXPECT_EQ(ldap_memcache_get(ld, &got), LDAP_SUCCESS);
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(count(user, kPeople, LDAP_SCOPE_SUBTREE, "(objectClass=person)", attrs), 3);
    ldap_unbind(user);
    ldap_unbind(ld);
}

TEST_F(LdapMemcacheLive, ResultsExpireAfterTheirTimeToLive) {
    LDAP* ld = open();
    LDAPMemCache* cache = attach(ld, 1, 0);
    ASSERT_NE(cache, nullptr);
    size_t before = searches();
    EXPECT_EQ(count(ld, kPeople, LDAP_SCOPE_ONELEVEL, "(uid=klee)"), 1);
    EXPECT_EQ(count(ld, kPeople, LDAP_SCOPE_ONELEVEL, "(uid=klee)"), 1);
    EXPECT_EQ(searches(), before + 1);
    // Expired: dropped by an update, and looked up again at the server.
    sleep(2);
    EXPECT_GT(sizes(cache).entries, 0u);
    ldap_memcache_update(cache);
    EXPECT_EQ(sizes(cache).entries, 0u);
    EXPECT_EQ(count(ld, kPeople, LDAP_SCOPE_ONELEVEL, "(uid=klee)"), 1);
    EXPECT_EQ(searches(), before + 2);
    // Without an update, a lookup at the time to live misses too.
    sleep(2);
    EXPECT_EQ(count(ld, kPeople, LDAP_SCOPE_ONELEVEL, "(uid=klee)"), 1);
    EXPECT_EQ(searches(), before + 3);
    ldap_unbind(ld);
    ldap_memcache_destroy(cache);
}

TEST_F(LdapMemcacheLive, TheBudgetEvictsTheLeastRecentlyUsed) {
    LDAP* ld = open();
    LDAPMemCache* cache = attach(ld, 0, 300000);
    ASSERT_NE(cache, nullptr);
    // Every search of the people is charged the same; as many as fit are kept.
    auto fill = [&](int i) {
        std::string f = "(|(objectClass=*)(cn=fill-" + std::to_string(i) + "))";
        EXPECT_EQ(count(ld, kPeople, LDAP_SCOPE_SUBTREE, f.c_str()), 4);
    };
    const unsigned long fixed = sizes(cache).current;
    size_t before = searches();
    fill(0);
    const unsigned long one = sizes(cache).entries;
    const int fit = static_cast<int>((300000 - fixed) / one);
    ASSERT_GT(fit, 3);
    for (int i = 1; i < fit; ++i) {
        fill(i);
        if (i == 1) fill(0);  // search 0 used after search 1: search 1 is now the oldest
    }
    EXPECT_EQ(sizes(cache).entries, fit * one);
    EXPECT_EQ(searches(), before + fit);
    fill(fit);  // does not fit: search 1 makes room
    EXPECT_EQ(sizes(cache).entries, fit * one);
    EXPECT_LE(sizes(cache).current, 300000u);
    fill(0);
    fill(fit);
    fill(2);
    EXPECT_EQ(searches(), before + fit + 1);
    fill(1);
    EXPECT_EQ(searches(), before + fit + 2);
    ldap_unbind(ld);
    ldap_memcache_destroy(cache);

    // A result bigger than all that could be evicted is not kept: nothing stays charged for it.
    ld = open();
    cache = attach(ld, 0, 3000);
    ASSERT_NE(cache, nullptr);
    before = searches();
    EXPECT_EQ(count(ld, kPeople, LDAP_SCOPE_SUBTREE, "(objectClass=*)"), 4);
    EXPECT_EQ(count(ld, kPeople, LDAP_SCOPE_SUBTREE, "(objectClass=*)"), 4);
    EXPECT_EQ(searches(), before + 2);
    EXPECT_EQ(sizes(cache).entries, 0u);
    ldap_unbind(ld);
    ldap_memcache_destroy(cache);
}

TEST_F(LdapMemcacheLive, BaseDnsAndFlushingByDn) {
    LDAP* ld = open();
    char* bases[] = {const_cast<char*>(kPeople), nullptr};
    LDAPMemCache* cache = attach(ld, 0, 0, bases);
    ASSERT_NE(cache, nullptr);
    unsigned int key = 0;
    EXPECT_EQ(
        ldap_memcache_createkey(ld, "dc=a,dc=test", 0, nullptr, nullptr, 0, nullptr, nullptr, &key),
        LDAP_OPERATIONS_ERROR);
    size_t before = searches();
    // Outside the base DNs: never cached.
    count(ld, "dc=a,dc=test", LDAP_SCOPE_BASE, "(objectClass=*)");
    count(ld, "dc=a,dc=test", LDAP_SCOPE_BASE, "(objectClass=*)");
    EXPECT_EQ(searches(), before + 2);
    // Inside: one holding Kim Lee, one not.
    EXPECT_EQ(count(ld, kPeople, LDAP_SCOPE_SUBTREE, "(objectClass=person)"), 3);
    EXPECT_EQ(count(ld, kPeople, LDAP_SCOPE_BASE, "(objectClass=*)"), 1);
    EXPECT_EQ(count(ld, kPeople, LDAP_SCOPE_SUBTREE, "(uid=bjensen)"), 1);
    EXPECT_EQ(searches(), before + 5);

    // Outside and not above the base DNs: nothing happens.
    ldap_memcache_flush(cache, const_cast<char*>("cn=Kim Lee,dc=b,dc=test"), LDAP_SCOPE_SUBTREE);
    ldap_memcache_flush(cache, const_cast<char*>(kKim), LDAP_SCOPE_SUBTREE);
    EXPECT_EQ(count(ld, kPeople, LDAP_SCOPE_BASE, "(objectClass=*)"), 1);
    EXPECT_EQ(count(ld, kPeople, LDAP_SCOPE_SUBTREE, "(uid=bjensen)"), 1);
    EXPECT_EQ(searches(), before + 5);
    EXPECT_EQ(count(ld, kPeople, LDAP_SCOPE_SUBTREE, "(objectClass=person)"), 3);
    EXPECT_EQ(searches(), before + 6);
    ldap_unbind(ld);
    ldap_memcache_destroy(cache);
}

TEST_F(LdapMemcacheLive, TwoSearchesInFlightAndAbandon) {
    LDAP* ld = open();
    LDAPMemCache* cache = attach(ld, 0, 0);
    ASSERT_NE(cache, nullptr);
    const unsigned long fixed = sizes(cache).current;

    // Both sent before either completes: the first to complete is kept, the second dropped.
    int a = ldap_search(ld, kPeople, LDAP_SCOPE_ONELEVEL, "(uid=scarter)", nullptr, 0);
    int b = ldap_search(ld, kPeople, LDAP_SCOPE_ONELEVEL, "(uid=scarter)", nullptr, 0);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    LDAPMessage* res = nullptr;
    ASSERT_EQ(ldap_result(ld, a, 1, nullptr, &res), LDAP_RES_SEARCH_ENTRY);
    ldap_msgfree(res);
    const unsigned long one = sizes(cache).entries;
    ASSERT_EQ(ldap_result(ld, b, 1, nullptr, &res), LDAP_RES_SEARCH_ENTRY);
    ldap_msgfree(res);
    // What stays is the first result; the second one's pending charge is gone with it.
    const unsigned long pending_b = 60 + sizeof kPeople;
    EXPECT_EQ(sizes(cache).entries, one - pending_b);
    EXPECT_EQ(sizes(cache).current, fixed + one - pending_b);
    size_t before = searches();
    EXPECT_EQ(count(ld, kPeople, LDAP_SCOPE_ONELEVEL, "(uid=scarter)"), 1);
    EXPECT_EQ(searches(), before);

    // An abandoned search leaves nothing behind.
    int c = ldap_search(ld, kPeople, LDAP_SCOPE_ONELEVEL, "(uid=klee)", nullptr, 0);
    ASSERT_GT(c, 0);
    EXPECT_EQ(sizes(cache).entries, one);
    EXPECT_EQ(ldap_abandon(ld, c), 0);
    EXPECT_EQ(sizes(cache).entries, one - pending_b);

    // A small budget still has a bucket to hash into.
    ldap_unbind(ld);
    ldap_memcache_destroy(cache);
    ld = open();
    cache = attach(ld, 0, 1000);
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(count(ld, kKim, LDAP_SCOPE_BASE, nullptr), 1);
    ldap_unbind(ld);
    ldap_memcache_destroy(cache);
}

}  // namespace
