// The handle's locks and the per-thread error state: recursion by owner and count, releases by
// a thread that does not hold the lock, handles without lock functions, and errors that follow
// the thread rather than the handle. Also run under ThreadSanitizer (vq_add_tsan_test).
#include <gtest/gtest.h>

#include <pthread.h>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ldap.h"
#include "ldap_int.h"

namespace {

constexpr int kConnLock = 9;
constexpr int kReqLock = 3;
constexpr int kRespLock = 4;

// Whether another thread could take the underlying mutex of lock n right now.
bool freeForOthers(LDAP* ld, int n) {
    bool got = false;
    std::thread other([&] {
        auto* m = static_cast<pthread_mutex_t*>(ld->ld_mutex[n]);
        if (pthread_mutex_trylock(m) == 0) {
            got = true;
            pthread_mutex_unlock(m);
        }
    });
    other.join();
    return got;
}

char* copy(const char* s) {
    char* c = static_cast<char*>(ldap_x_malloc(std::strlen(s) + 1));
    std::strcpy(c, s);
    return c;
}

class LdapThreads : public ::testing::Test {
  protected:
    void SetUp() override {
        ld_ = ldap_init(nullptr, 0);
        ASSERT_NE(ld_, nullptr);
        ASSERT_NE(ld_->ld_mutex, nullptr);
    }
    void TearDown() override { ldap_unbind(ld_); }
    LDAP* ld_ = nullptr;
};

}  // namespace

TEST_F(LdapThreads, LocksAreRecursivePerThread) {
    vqldapi_mutex_lock(ld_, kConnLock);
    vqldapi_mutex_lock(ld_, kConnLock);  // does not block
    EXPECT_EQ(ld_->ld_mutex_refcnt[kConnLock].load(), 2u);
    EXPECT_FALSE(freeForOthers(ld_, kConnLock));
    vqldapi_mutex_unlock(ld_, kConnLock);
    EXPECT_FALSE(freeForOthers(ld_, kConnLock));  // still held after one release
    vqldapi_mutex_unlock(ld_, kConnLock);
    EXPECT_TRUE(freeForOthers(ld_, kConnLock));
    EXPECT_EQ(ld_->ld_mutex_threadid[kConnLock].load(), LDAP_NO_THREAD_OWNER);
    EXPECT_EQ(ld_->ld_mutex_refcnt[kConnLock].load(), 0u);
}

TEST_F(LdapThreads, ReleaseByANonOwnerLeavesTheLockHeld) {
    vqldapi_mutex_lock(ld_, kReqLock);
    const uintptr_t me = ld_->ld_mutex_threadid[kReqLock].load();
    std::thread([&] { vqldapi_mutex_unlock(ld_, kReqLock); }).join();
    EXPECT_EQ(ld_->ld_mutex_threadid[kReqLock].load(), me);
    EXPECT_EQ(ld_->ld_mutex_refcnt[kReqLock].load(), 1u);
    EXPECT_FALSE(freeForOthers(ld_, kReqLock));
    vqldapi_mutex_unlock(ld_, kReqLock);
    EXPECT_TRUE(freeForOthers(ld_, kReqLock));
}

TEST_F(LdapThreads, ContendedNestedLockingKeepsCountsExact) {
    long counter = 0;  // guarded only by the handle's lock
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                vqldapi_mutex_lock(ld_, kRespLock);
                vqldapi_mutex_lock(ld_, kRespLock);
                ++counter;
                vqldapi_mutex_unlock(ld_, kRespLock);
                ++counter;
                vqldapi_mutex_unlock(ld_, kRespLock);
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(counter, 4 * 2000 * 2);
    EXPECT_TRUE(freeForOthers(ld_, kRespLock));
}

TEST_F(LdapThreads, WithoutALockFunctionNothingIsLocked) {
    ldap_thread_fns fns = vqldapi_default_thread_fns;
    fns.ltf_mutex_lock = nullptr;
    ASSERT_EQ(ldap_set_option(ld_, LDAP_OPT_THREAD_FN_PTRS, &fns), 0);
    vqldapi_mutex_lock(ld_, kConnLock);
    EXPECT_EQ(ld_->ld_mutex_refcnt[kConnLock].load(), 0u);
    EXPECT_EQ(ld_->ld_mutex_threadid[kConnLock].load(), LDAP_NO_THREAD_OWNER);
    vqldapi_mutex_unlock(ld_, kConnLock);
}

TEST_F(LdapThreads, ErrorStateFollowsTheThreadNotTheHandle) {
    LDAP* other = ldap_init("127.0.0.1", 389);
    ASSERT_NE(other, nullptr);
    std::thread([&] {
        char sentinel = 0;
        char *m = &sentinel, *s = &sentinel;
        // A fresh thread reads success and no texts.
        EXPECT_EQ(ldap_get_lderrno(ld_, &m, &s), LDAP_SUCCESS);
        EXPECT_EQ(m, nullptr);
        EXPECT_EQ(s, nullptr);
        ASSERT_EQ(ldap_set_lderrno(ld_, LDAP_NO_SUCH_OBJECT, copy("dc=example"), copy("gone")),
                  LDAP_SUCCESS);
        // Handle B in the same thread sees what was set on handle A.
        EXPECT_EQ(ldap_get_lderrno(other, &m, &s), LDAP_NO_SUCH_OBJECT);
        EXPECT_STREQ(m, "dc=example");
        EXPECT_STREQ(s, "gone");
        ASSERT_EQ(ldap_set_lderrno(other, LDAP_BUSY, copy("dc=busy"), nullptr), LDAP_SUCCESS);
        // The texts of this thread are freed when it ends (the leak checker watches).
    }).join();
    std::thread([&] {
        char* m = nullptr;
        EXPECT_EQ(ldap_get_lderrno(ld_, &m, nullptr), LDAP_SUCCESS);  // another thread: nothing
        EXPECT_EQ(m, nullptr);
    }).join();
    ldap_unbind(other);
}
