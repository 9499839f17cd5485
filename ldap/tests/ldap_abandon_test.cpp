// Abandon against slapd and the fake server, and the cache hooks with hooks of the test's own.
#include <gtest/gtest.h>
#include <ldap.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ldap_int.h"
#include "ldap_test_support.h"
#include "vqtest/files.h"
#include "vqtest/loopback_listener.h"

using namespace vqldaptest;

namespace {

// The handle is made without connecting, so the port may be one where nobody listens; the first
// operation opens the connection. The caller ends the handle with ldap_unbind.
LDAP* openV3(int port) {
    LDAP* ld = ldap_init("127.0.0.1", port);
    int version = LDAP_VERSION3;
    ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version);
    return ld;
}

TEST(LdapAbandon, InFlightSearchIsAbandonedAtSlapd) {
    const SlapdEnv& env = sharedSlapd();
    ASSERT_FALSE(env.empty());
    LDAP* ld = openV3(env.portA());
    int msgid = ldap_search(ld, "dc=a,dc=test", LDAP_SCOPE_SUBTREE, nullptr, nullptr, 0);
    ASSERT_GT(msgid, 0);
    // Sent straight after the search, without reading an answer first, so the request is still
    // outstanding on the handle and the abandon has to go to the server.
    ASSERT_EQ(ldap_abandon(ld, msgid), 0);
    LDAPMessage* res = nullptr;
    EXPECT_EQ(ldap_result(ld, msgid, 1, nullptr, &res), -1);  // no longer outstanding
    // Whatever slapd had already sent for it is dropped; the next search reads cleanly.
    ASSERT_EQ(ldap_search_s(ld, "ou=people,dc=a,dc=test", LDAP_SCOPE_ONELEVEL, "(uid=klee)",
                            nullptr, 0, &res),
              LDAP_SUCCESS);
    EXPECT_EQ(ldap_count_entries(ld, res), 1);
    ldap_msgfree(res);
    // Other connections may show up in the shared server's log, so this one is found by the
    // handle's own client port. That port can be asked for only while the handle is connected,
    // hence before ldap_unbind.
    std::string conn =
        slapdConnForPort(vqtest::readFile(env.get("LDAPTEST_LOG_A")), clientPort(ld));
    ASSERT_FALSE(conn.empty());
    std::vector<std::string> lines;
    // The server writes its log in its own time, so the file is read again up to 100 times, 100 ms
    // apart: at most about ten seconds. The blank after conn keeps a connection number from
    // matching a longer one that starts with the same digits.
    for (int i = 0; i < 100 && lines.empty(); ++i) {
        lines = logLines(vqtest::readFile(env.get("LDAPTEST_LOG_A")),
                         {conn + " ", "ABANDON msg=" + std::to_string(msgid)});
        if (lines.empty()) usleep(100 * 1000);
    }
    // One line exactly: the abandon reached the server and was not sent twice.
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_EQ(ldap_abandon_ext(nullptr, 1, nullptr, nullptr), LDAP_PARAM_ERROR);
    ldap_unbind(ld);
}

TEST(LdapAbandon, AQueuedAnswerIsDroppedWithoutSending) {
    FakeServer server("search_three_then_result");
    ASSERT_GT(server.port(), 0);
    LDAP* ld = openV3(server.port());
    // Both searches go out before either is read, so the answers to the first are in the way when
    // the second is awaited.
    int first = ldap_search(ld, "o=x", LDAP_SCOPE_SUBTREE, nullptr, nullptr, 0);
    int second = ldap_search(ld, "o=x", LDAP_SCOPE_SUBTREE, nullptr, nullptr, 0);
    LDAPMessage* res = nullptr;
    // Waiting for the second reads (and queues) all of the first.
    ASSERT_GT(ldap_result(ld, second, 1, nullptr, &res), 0);
    ldap_msgfree(res);
    // The first search is already answered in full and sits in the handle's queue, so abandoning
    // it means discarding those messages; the server has nothing left to stop.
    EXPECT_EQ(ldap_abandon(ld, first), 0);
    EXPECT_EQ(ldap_result(ld, first, 1, nullptr, &res), -1);
    ldap_unbind(ld);
    // 0x50 is the tag of an LDAP abandon request. Its absence from what the server recorded shows
    // that the queued answer was dropped locally.
    EXPECT_EQ(server.finish().find("op=0x50"), std::string::npos);
}

TEST(LdapAbandon, UnknownIdsAreSentOnTheDefaultConnectionAndListed) {
    FakeServer server("silent");
    ASSERT_GT(server.port(), 0);
    LDAP* ld = openV3(server.port());
    // This search is there to open the default connection. Without it the abandon of 999 would
    // have no connection to travel on, as in the second half of the test.
    ASSERT_GT(ldap_search(ld, "o=x", LDAP_SCOPE_BASE, nullptr, nullptr, 0), 0);
    EXPECT_EQ(ldap_abandon(ld, 999), 0);
    // The id was never issued by this handle, yet it is remembered as abandoned, so an answer that
    // carried it could be recognised.
    EXPECT_EQ(ldap_abandoned(ld, 999), 1);
    ldap_unbind(ld);
    EXPECT_NE(server.finish().find("op=0x50 abandons=999\n"), std::string::npos);

    // A handle that never connected has nowhere to send it: the id is only listed.
    ld = openV3(vqtest::closedPort());
    EXPECT_EQ(ldap_abandon(ld, 5), 0);
    EXPECT_EQ(ldap_abandoned(ld, 5), 1);
    ldap_unbind(ld);
}

TEST(LdapAbandon, AReferredChildCannotBeAbandonedByItself) {
    LDAP* ld = openV3(vqtest::closedPort());
    // The request list is built by hand, which gives a referral's parent and child without a
    // server. The library frees these structures later, so they come from its own allocator,
    // zeroed, with the unused links null.
    auto* parent = static_cast<LDAPRequest*>(ldap_x_calloc(1, sizeof(LDAPRequest)));
    auto* child = static_cast<LDAPRequest*>(ldap_x_calloc(1, sizeof(LDAPRequest)));
    parent->lr_msgid = parent->lr_origid = 3;
    parent->lr_status = child->lr_status = LDAP_REQST_INPROGRESS;
    // The child has a message id of its own, 4, but keeps 3 as its original id, the one the
    // application knows. That difference marks it as a referred request.
    child->lr_msgid = 4;
    child->lr_origid = 3;
    child->lr_parent = parent;
    parent->lr_child = child;
    parent->lr_outrefcnt = 1;
    // The list is doubly linked with the child at its head: child, then parent. Both directions
    // must agree, since requests are unlinked from it during the abandon.
    child->lr_next = parent;
    parent->lr_prev = child;
    ld->ld_requests = child;
    EXPECT_EQ(ldap_abandon_ext(ld, 4, nullptr, nullptr), LDAP_PARAM_ERROR);
    // A refused abandon must leave no trace: were 4 listed here, the child's answers would be
    // dropped while its parent still waits for them.
    EXPECT_EQ(ldap_abandoned(ld, 4), 0);
    // The parent takes its child with it.
    EXPECT_EQ(ldap_abandon_ext(ld, 3, nullptr, nullptr), LDAP_SUCCESS);
    // Both requests are gone from the handle, so parent and child must not be used from here on.
    EXPECT_EQ(ld->ld_requests, nullptr);
    EXPECT_EQ(ldap_abandoned(ld, 3), 1);
    EXPECT_EQ(ldap_abandoned(ld, 4), 1);
    ldap_unbind(ld);
}

// ---- Abandoning an id another thread waits on ----

// The fixture's search that slapd answers only after three seconds: outstanding long enough for
// the abandon to meet a wait in progress.
constexpr char kSlowBase[] = "cn=slow,ou=retcode,dc=a,dc=test";

// One way of waiting for the slow search; name also becomes the suffix of the generated test's
// name.
struct WaiterCase {
    const char* name;
    bool timed;  // the waiter gives a time-out (far longer than the test)
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failure
// messages instead of its raw bytes.
void PrintTo(const WaiterCase& c, std::ostream* os) {
    *os << c.name;
}

// A handle on instance A with the slow search outstanding.
class SlowSearch : public ::testing::Test {
  protected:
    // A failed assertion here skips the test body, but TearDown still runs.
    void SetUp() override {
        const SlapdEnv& env = sharedSlapd();
        ASSERT_FALSE(env.empty());
        ld_ = openV3(env.portA());
        slow_ = ldap_search(ld_, kSlowBase, LDAP_SCOPE_BASE, nullptr, nullptr, 0);
        ASSERT_GT(slow_, 0);
    }
    void TearDown() override {
        // The handle is still null when SetUp stopped before opening it.
        if (ld_ != nullptr) ldap_unbind(ld_);
    }
    LDAP* ld_ = nullptr;
    int slow_ = -1;
};

class LdapAbandonAWaitedId : public SlowSearch, public ::testing::WithParamInterface<WaiterCase> {};

// Three threads share one handle: the waiter blocks on the slow search, the reader queues behind
// it, and this thread abandons the id the waiter is on. The waiter must give up with an error and
// pass its turn to the reader.
TEST_P(LdapAbandonAWaitedId, EndsTheWaitAndTheHandleServesTheNextReader) {
    LDAP* ld = ld_;
    const int slow = slow_;

    // Written by the waiter thread and read here only after join, so these plain variables need no
    // lock.
    int waited = 0;
    int waited_error = LDAP_SUCCESS;
    std::thread waiter([&] {
        struct timeval limit {
            60, 0
        };
        LDAPMessage* m = nullptr;
        waited = ldap_result(ld, slow, 0, GetParam().timed ? &limit : nullptr, &m);
        // Read at once in the same thread, before a later call on the handle can set another
        // error.
        waited_error = ldap_get_lderrno(ld, nullptr, nullptr);
        ldap_msgfree(m);
    });
    while (ld->ld_mutex_threadid[LDAP_RESULT_LOCK].load() == LDAP_NO_THREAD_OWNER) usleep(1000);

    // A third thread's search, awaited with a time-out behind the waiter.
    int third = 0;
    // Starts at -1 so that a count that was never taken cannot pass for an empty result.
    int entries = -1;
    std::thread reader([&] {
        int id =
            ldap_search(ld, "ou=people,dc=a,dc=test", LDAP_SCOPE_ONELEVEL, nullptr, nullptr, 0);
        // Two seconds is shorter than the three the slow search takes, so the reader depends on
        // the abandon ending the wait, not on the late answer to the slow search.
        struct timeval limit {
            2, 0
        };
        LDAPMessage* res = nullptr;
        third = ldap_result(ld, id, 1, &limit, &res);
        entries = ldap_count_entries(ld, res);
        ldap_msgfree(res);
    });
    usleep(200 * 1000);  // the waiter is polling by now, the reader queued behind it
    EXPECT_EQ(ldap_abandon(ld, slow), 0);
    waiter.join();
    reader.join();
    EXPECT_EQ(waited, -1);
    EXPECT_EQ(waited_error, LDAP_PARAM_ERROR);  // as for an id never sent
    EXPECT_EQ(third, LDAP_RES_SEARCH_ENTRY);
    EXPECT_EQ(entries, 3);

    // A wait for any id goes on to its time-out: nothing is outstanding, and slapd's late answer
    // to the abandoned search is dropped.
    struct timeval brief {
        // 300 ms. Zero from ldap_result means the time ran out, as opposed to -1 for an error.
        0, 300 * 1000
    };
    LDAPMessage* none = nullptr;
    EXPECT_EQ(ldap_result(ld, LDAP_RES_ANY, 0, &brief, &none), 0);
    EXPECT_EQ(none, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Waiters, LdapAbandonAWaitedId,
                         ::testing::Values(WaiterCase{"WithoutTimeOut", false},
                                           WaiterCase{"WithTimeOut", true}),
                         [](const auto& info) { return std::string(info.param.name); });

using LdapAbandonSlowSearch = SlowSearch;

// The counterpart of the abandoned wait: with nobody abandoning the id, the wait must neither fail
// nor return early.
TEST_F(LdapAbandonSlowSearch, AWaitOnAnOutstandingIdLastsItsWholeTimeOut) {
    LDAP* ld = ld_;
    const int slow = slow_;
    struct timeval limit {
        0, 500 * 1000
    };
    LDAPMessage* m = nullptr;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ldap_result(ld, slow, 0, &limit, &m), 0);
    // The steady clock is used because it does not jump when the system time is set.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_EQ(ldap_get_lderrno(ld, nullptr, nullptr), LDAP_TIMEOUT);
    // A time-out does not end the request: the id is still outstanding and can be abandoned.
    EXPECT_EQ(ldap_abandon(ld, slow), 0);
}

// ---- Cache hooks ----

struct HookLog {
    // One line of text per hook call, in call order, so a whole run can be compared with a list of
    // expected strings. Every hook except flush returns answer.
    std::vector<std::string> calls;
    int answer = 0;
};
// The hooks get no pointer to data of the test's own, so they reach the log through this global. A
// test points it at its local log before the first operation and clears it at the end.
HookLog* g_log = nullptr;

// Gives " type=value;value;" for each modification, so cn with the value x becomes " cn=x;". A
// null list gives an empty string.
std::string modsText(LDAPMod** mods) {
    std::string out;
    for (LDAPMod** m = mods; m != nullptr && *m != nullptr; ++m) {
        out += std::string(" ") + (*m)->mod_type + "=";
        // This flag, or-ed into the operation, tells which member of the union is set. Reading the
        // other would treat berval pointers as strings. Counted values are copied by length, so
        // they may hold zero bytes.
        if ((*m)->mod_op & LDAP_MOD_BVALUES) {
            for (berval** v = (*m)->mod_bvalues; v && *v; ++v)
                out += std::string((*v)->bv_val, (*v)->bv_len) + ";";
        } else {
            for (char** v = (*m)->mod_values; v && *v; ++v) out += std::string(*v) + ";";
        }
    }
    return out;
}

// Only the first attribute is logged, and "-" stands for no list. Base and filter are appended
// without a null check, which relies on the library passing text even when the caller gave null.
int searchHook(LDAP*, int msgid, unsigned long tag, const char* base, int scope, const char* filter,
               char** attrs, int attrsonly) {
    g_log->calls.push_back("search " + std::to_string(msgid) + " " + std::to_string(tag) + " " +
                           base + " " + std::to_string(scope) + " " + filter + " " +
                           (attrs ? attrs[0] : "-") + " " + std::to_string(attrsonly));
    return g_log->answer;
}
int addHook(LDAP*, int msgid, unsigned long tag, const char* dn, LDAPMod** mods) {
    g_log->calls.push_back("add " + std::to_string(msgid) + " " + std::to_string(tag) + " " + dn +
                           modsText(mods));
    return g_log->answer;
}
int deleteHook(LDAP*, int msgid, unsigned long tag, const char* dn) {
    g_log->calls.push_back("delete " + std::to_string(msgid) + " " + std::to_string(tag) + " " +
                           dn);
    return g_log->answer;
}
int modifyHook(LDAP*, int msgid, unsigned long tag, const char* dn, LDAPMod** mods) {
    g_log->calls.push_back("modify " + std::to_string(msgid) + " " + std::to_string(tag) + " " +
                           dn + modsText(mods));
    return g_log->answer;
}
int modrdnHook(LDAP*, int msgid, unsigned long tag, const char* dn, const char* newrdn,
               int deleteoldrdn) {
    g_log->calls.push_back("modrdn " + std::to_string(msgid) + " " + std::to_string(tag) + " " +
                           dn + " " + newrdn + " " + std::to_string(deleteoldrdn));
    return g_log->answer;
}
// The fixed 42 differs from the answer of the other hooks, so the test can tell that
// ldap_cache_flush returns this hook's own result.
int flushHook(LDAP*, const char* dn, const char* filter) {
    g_log->calls.push_back(std::string("flush ") + dn + " " + (filter ? filter : "-"));
    return 42;
}

// The functions are set before the cache is switched on. The return type is void because ASSERT_EQ
// can be used only in such functions.
void install(LDAP* ld, const ldap_cache_fns& fns) {
    ASSERT_EQ(ldap_set_option(ld, LDAP_OPT_CACHE_FN_PTRS, &fns), 0);
    int on = 1;
    ASSERT_EQ(ldap_set_option(ld, LDAP_OPT_CACHE_ENABLE, &on), 0);
}

TEST(LdapCacheHooks, OperationsHandTheirArgumentsToTheHooks) {
    HookLog log;
    g_log = &log;
    log.answer = 77;  // every hook answers: nothing may be sent to the closed port
    LDAP* ld = openV3(vqtest::closedPort());
    ldap_cache_fns fns{};
    fns.lcf_search = searchHook;
    fns.lcf_add = addHook;
    fns.lcf_delete = deleteHook;
    fns.lcf_modify = modifyHook;
    fns.lcf_modrdn = modrdnHook;
    fns.lcf_flush = flushHook;
    install(ld, fns);
    char cn[] = "cn";
    char* attrs[] = {cn, nullptr};
    EXPECT_EQ(ldap_search(ld, nullptr, LDAP_SCOPE_ONELEVEL, nullptr, attrs, 1), 77);
    char v[] = "x";
    char* vals[] = {v, nullptr};
    // LDAP_MOD_BVALUES is not set, so the values are read as plain strings.
    LDAPMod mod{LDAP_MOD_REPLACE, cn, {vals}};
    LDAPMod* mods[] = {&mod, nullptr};
    EXPECT_EQ(ldap_add(ld, "cn=a", mods), 77);
    EXPECT_EQ(ldap_modify(ld, "cn=a", mods), 77);
    EXPECT_EQ(ldap_delete(ld, nullptr), 77);
    EXPECT_EQ(ldap_modrdn(ld, "cn=a", "cn=b"), 77);
    // With a new parent the rename hook is not asked: the request goes out (and fails here).
    int msgid = 0;
    EXPECT_NE(ldap_rename(ld, "cn=a", "cn=b", "o=p", 0, nullptr, nullptr, &msgid), LDAP_SUCCESS);
    EXPECT_EQ(ldap_cache_flush(ld, nullptr, "(cn=a)"), 42);
    // The second number is the request's tag in decimal: search 0x63 is 99, add 0x68 is 104,
    // modify 0x66 is 102, delete 0x4a is 74 and modrdn 0x6c is 108. The double blanks come from a
    // null base or DN handed on as empty text; the null filter arrives as (objectclass=*).
    const std::vector<std::string> want = {"search 1 99  1 (objectclass=*) cn 1",
                                           "add 2 104 cn=a cn=x;",
                                           "modify 3 102 cn=a cn=x;",
                                           "delete 4 74 ",
                                           "modrdn 5 108 cn=a cn=b 1",
                                           "flush  (cn=a)"};
    EXPECT_EQ(log.calls, want);
    ldap_unbind(ld);

    ld = openV3(vqtest::closedPort());
    // This handle has no hooks installed, so there is nothing to flush.
    EXPECT_EQ(ldap_cache_flush(ld, "o=x", nullptr), LDAP_PARAM_ERROR);
    EXPECT_EQ(ldap_cache_flush(nullptr, "o=x", nullptr), LDAP_PARAM_ERROR);
    ldap_unbind(ld);
    g_log = nullptr;
}

TEST(LdapCacheHooks, ReceivedEntriesGoToTheAddHookWithTheirTime) {
    HookLog log;
    g_log = &log;
    FakeServer server("search_three_then_result");
    ASSERT_GT(server.port(), 0);
    LDAP* ld = openV3(server.port());
    ldap_cache_fns fns{};
    // The log's answer stays 0 here, and with no search hook set the search goes to the server;
    // the add hook sees what comes back.
    fns.lcf_add = addHook;
    install(ld, fns);
    time_t before = time(nullptr);
    LDAPMessage* res = nullptr;
    ASSERT_EQ(ldap_search_s(ld, "dc=fake", LDAP_SCOPE_SUBTREE, nullptr, nullptr, 0, &res), 0);
    time_t after = time(nullptr);
    EXPECT_EQ(ldap_count_entries(ld, res), 3);
    ldap_msgfree(res);
    ASSERT_EQ(log.calls.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // A received entry is told from an add request by its message id of -1 and its tag 100
        // (0x64, a search entry). The time is the first modification, so "cachedtime=123;" follows
        // the DN, and stoll stops at the semicolon.
        const std::string prefix = "add -1 100 cn=e" + std::to_string(i) + ",dc=fake cachedtime=";
        ASSERT_EQ(log.calls[i].compare(0, prefix.size(), prefix), 0) << log.calls[i];
        long long stamp = std::stoll(log.calls[i].substr(prefix.size()));
        // The clock was read before the search and after it, so each entry's time must lie between
        // the two, ends included.
        EXPECT_GE(stamp, before);
        EXPECT_LE(stamp, after);
    }
    ldap_unbind(ld);
    g_log = nullptr;
}

}  // namespace
