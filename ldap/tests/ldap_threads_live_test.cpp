// Several threads searching and binding against slapd, on one shared handle and on a handle
// each, also while another thread sets options. Also built and run under ThreadSanitizer
// (vq_add_tsan_test).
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
int runRounds(LDAP* ld, const SlapdEnv& env, int thread) {
    int failures = 0;
    for (int round = 0; round < kRounds; ++round) {
        if ((round + thread) % 5 == 0) {
            std::unique_lock<std::shared_mutex> exclusive(bind_gate);
            if (ldap_simple_bind_s(ld, env.get("LDAPTEST_ROOTDN").c_str(),
                                   env.get("LDAPTEST_ROOTPW").c_str()) != LDAP_SUCCESS)
                ++failures;
        }
        std::shared_lock<std::shared_mutex> shared(bind_gate);
        int msgid = sendSearch(ld, "ou=people,dc=a,dc=test", LDAP_SCOPE_ONELEVEL);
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

LDAP* openV3(int port) {
    LDAP* ld = ldap_init("127.0.0.1", port);
    int v3 = LDAP_VERSION3;
    ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &v3);
    return ld;
}

// The identity the library binds with on B when it follows A's referral there.
struct Credentials {
    std::string dn, pw;
};

int rebind(LDAP*, char** dnp, char** pwp, int* methodp, int freeit, void* arg) {
    if (freeit) return LDAP_SUCCESS;
    auto* c = static_cast<Credentials*>(arg);
    *dnp = &c->dn[0];
    *pwp = &c->pw[0];
    *methodp = LDAP_AUTH_SIMPLE;
    return LDAP_SUCCESS;
}

// A search whose answer must be n entries and success; 1 on failure.
int searchFails(LDAP* ld, const char* base, int scope, int n) {
    LDAPMessage* res = nullptr;
    int rc = ldap_search_s(ld, base, scope, nullptr, nullptr, 0, &res);
    bool ok = rc == LDAP_SUCCESS && ldap_count_entries(ld, res) == n;
    ldap_msgfree(res);
    return ok ? 0 : 1;
}

// Sets, again and again, options that every operation reads (bits, the hop limit, the cache
// flag, the connect time-out, the rebind function, the server controls, the default host),
// with values that leave each operation's outcome as it was.
void keepSettingOptions(LDAP* ld, Credentials* creds, const std::atomic<bool>& done) {
    char oid[] = "1.3.6.1.4.1.55555.1";  // unknown and not critical: the server ignores it
    LDAPControl quiet{oid, {0, nullptr}, 0};
    LDAPControl* with[] = {&quiet, nullptr};
    for (int i = 0; !done; ++i) {
        const bool odd = i % 2 != 0;
        int hops = odd ? LDAP_DEFAULT_REFHOPLIMIT : LDAP_DEFAULT_REFHOPLIMIT + 3;
        int timeout = odd ? LDAP_X_IO_TIMEOUT_NO_TIMEOUT : 10000;
        int cache = odd ? 1 : 0;  // no hooks are installed: on or off changes nothing
        ldap_set_option(ld, LDAP_OPT_RESTART, odd ? LDAP_OPT_ON : LDAP_OPT_OFF);
        ldap_set_option(ld, LDAP_OPT_REFERRAL_HOP_LIMIT, &hops);
        ldap_set_option(ld, LDAP_OPT_REFERRALS, LDAP_OPT_ON);
        ldap_set_option(ld, LDAP_OPT_RECONNECT, LDAP_OPT_OFF);
        ldap_set_option(ld, LDAP_OPT_ASYNC_CONNECT, LDAP_OPT_OFF);
        ldap_set_option(ld, LDAP_OPT_CACHE_ENABLE, &cache);
        ldap_set_option(ld, LDAP_X_OPT_CONNECT_TIMEOUT, &timeout);
        ldap_set_option(ld, LDAP_OPT_SERVER_CONTROLS, odd ? with : nullptr);
        ldap_set_option(ld, LDAP_OPT_HOST_NAME, "127.0.0.1");
        ldap_set_rebind_proc(ld, rebind, creds);
        std::this_thread::yield();
    }
}

}  // namespace

TEST(LdapThreads, FourThreadsShareOneHandle) {
    const SlapdEnv& env = sharedSlapd();
    ASSERT_FALSE(env.empty());
    LDAP* ld = openV3(env.portA());
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] { failures += runRounds(ld, env, t); });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(ld->ld_requests, nullptr);
    EXPECT_EQ(ld->ld_responses, nullptr);
    ldap_unbind(ld);
}

TEST(LdapThreads, FourThreadsWithAHandleEach) {
    const SlapdEnv& env = sharedSlapd();
    ASSERT_FALSE(env.empty());
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            LDAP* ld = ldap_init("127.0.0.1", env.portA());
            failures += runRounds(ld, env, t);
            // Each thread sees its own last error, whatever the others did meanwhile.
            if (ldap_get_lderrno(ld, nullptr, nullptr) != LDAP_SUCCESS) ++failures;
            ldap_unbind(ld);
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures, 0);
}

TEST(LdapThreads, OptionsChangeWhileOthersSearchBindAndChaseReferrals) {
    const SlapdEnv& env = sharedSlapd();
    ASSERT_FALSE(env.empty());
    LDAP* ld = openV3(env.portA());
    Credentials dana{env.get("LDAPTEST_USERDN_B"), env.get("LDAPTEST_USERPW")};
    ldap_set_rebind_proc(ld, rebind, &dana);
    std::atomic<bool> done{false};
    std::thread setter([&] { keepSettingOptions(ld, &dana, done); });

    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    workers.emplace_back([&] {  // searches
        for (int round = 0; round < kRounds; ++round) {
            std::shared_lock<std::shared_mutex> shared(bind_gate);
            failures += searchFails(ld, "ou=people,dc=a,dc=test", LDAP_SCOPE_ONELEVEL, 3);
        }
    });
    workers.emplace_back([&] {  // follows A's referral to B, binding there through the rebind
        for (int round = 0; round < kRounds; ++round) {
            std::shared_lock<std::shared_mutex> shared(bind_gate);
            failures += searchFails(ld, "cn=Dana Brook,ou=moved,dc=a,dc=test", LDAP_SCOPE_BASE, 1);
        }
    });
    workers.emplace_back([&] {  // binds
        for (int round = 0; round < kRounds / 5; ++round) {
            std::unique_lock<std::shared_mutex> exclusive(bind_gate);
            if (ldap_simple_bind_s(ld, env.get("LDAPTEST_ROOTDN").c_str(),
                                   env.get("LDAPTEST_ROOTPW").c_str()) != LDAP_SUCCESS)
                ++failures;
        }
    });
    for (auto& t : workers) t.join();
    done = true;
    setter.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(ld->ld_requests, nullptr);
    ldap_unbind(ld);
}
