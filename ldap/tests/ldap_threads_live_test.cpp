// Several threads searching and binding against slapd, on one shared handle and on a handle
// each. Also built and run under ThreadSanitizer (vq_add_tsan_test).
#include <gtest/gtest.h>
#include <ldap.h>

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "ldap_int.h"
#include "ldap_test_support.h"

using namespace vqldaptest;

namespace {

constexpr int kThreads = 4;
constexpr int kRounds = 25;

// A bind makes the server drop the operations still outstanding on its connection, so on a
// shared connection a bind waits until no search is out (searches share, binds exclude).
std::shared_mutex bind_gate;

// One round: a search of the three people, and every fifth round a bind. Returns failures.
int run_rounds(LDAP* ld, const SlapdEnv& env, int thread) {
    int failures = 0;
    for (int round = 0; round < kRounds; ++round) {
        if ((round + thread) % 5 == 0) {
            std::unique_lock<std::shared_mutex> exclusive(bind_gate);
            if (ldap_simple_bind_s(ld, env.get("LDAPTEST_ROOTDN").c_str(),
                                   env.get("LDAPTEST_ROOTPW").c_str()) != LDAP_SUCCESS)
                ++failures;
        }
        std::shared_lock<std::shared_mutex> shared(bind_gate);
        int msgid = send_search(ld, "ou=people,dc=a,dc=test", LDAP_SCOPE_ONELEVEL);
        if (msgid < 0) {
            ++failures;
            continue;
        }
        LDAPMessage* res = nullptr;
        if (ldap_result(ld, msgid, 1, nullptr, &res) != LDAP_RES_SEARCH_ENTRY) {
            ++failures;
            ldap_msgfree(res);
            continue;
        }
        int entries = 0;
        bool own = true;
        for (LDAPMessage* m = res; m != nullptr; m = m->lm_chain) {
            entries += m->lm_msgtype == LDAP_RES_SEARCH_ENTRY;
            own = own && m->lm_msgid == msgid;
        }
        if (entries != 3 || !own || ldap_result2error(ld, res, 0) != LDAP_SUCCESS) ++failures;
        ldap_msgfree(res);
    }
    return failures;
}

}  // namespace

TEST(LdapThreads, FourThreadsShareOneHandle) {
    const SlapdEnv& env = shared_slapd();
    ASSERT_FALSE(env.empty());
    LDAP* ld = ldap_init("127.0.0.1", env.portA());
    int v3 = LDAP_VERSION3;
    ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &v3);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] { failures += run_rounds(ld, env, t); });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(ld->ld_requests, nullptr);
    EXPECT_EQ(ld->ld_responses, nullptr);
    ldap_unbind(ld);
}

TEST(LdapThreads, FourThreadsWithAHandleEach) {
    const SlapdEnv& env = shared_slapd();
    ASSERT_FALSE(env.empty());
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            LDAP* ld = ldap_init("127.0.0.1", env.portA());
            failures += run_rounds(ld, env, t);
            // Each thread sees its own last error, whatever the others did meanwhile.
            if (ldap_get_lderrno(ld, nullptr, nullptr) != LDAP_SUCCESS) ++failures;
            ldap_unbind(ld);
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures, 0);
}
