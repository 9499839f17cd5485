// Result reception against the scripted fake server: what a real server will not send
// (silence, malformed or truncated messages, unknown ids, many controls, a v3 bind refused).
#include <gtest/gtest.h>
#include <ldap.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ldap_int.h"
#include "ldap_test_support.h"
#include "vqtest/loopback_listener.h"

using namespace vqldaptest;

namespace {

// A fake server playing one scenario and a handle on it.
class LdapFakeServer : public ::testing::Test {
  protected:
    void TearDown() override {
        if (ld_ != nullptr) ldap_unbind(ld_);
    }
    // Starts the fake server on `scenario` and opens a handle of `version` on it.
    void open(const char* scenario, int version = LDAP_VERSION3) {
        fake_ = std::make_unique<FakeServer>(scenario);
        ASSERT_GT(fake_->port(), 0) << "the fake server did not start";
        ld_ = ldap_init("127.0.0.1", fake_->port());
        ASSERT_NE(ld_, nullptr);
        ASSERT_EQ(ldap_set_option(ld_, LDAP_OPT_PROTOCOL_VERSION, &version), 0);
    }
    // open(), then an anonymous bind sent without waiting: its message id.
    int openAndBind(const char* scenario) {
        open(scenario);
        if (HasFatalFailure()) return -1;
        int msgid = ldap_simple_bind(ld_, "", "");
        EXPECT_GT(msgid, 0);
        return msgid;
    }

    std::unique_ptr<FakeServer> fake_;
    LDAP* ld_ = nullptr;
};

using LdapQueue = LdapFakeServer;

int elapsedMs(std::chrono::steady_clock::time_point since) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - since)
                                .count());
}

}  // namespace

TEST_F(LdapFakeServer, ZeroTimeoutReturnsAtOnceWithTimedOut) {
    const int msgid = openAndBind("silent");
    ASSERT_GT(msgid, 0);
    LDAPMessage* res = nullptr;
    struct timeval zero = {0, 0};
    EXPECT_EQ(ldap_result(ld_, msgid, 1, &zero, &res), 0);
    EXPECT_EQ(res, nullptr);
    EXPECT_EQ(ldap_get_lderrno(ld_, nullptr, nullptr), LDAP_TIMEOUT);
}

TEST_F(LdapFakeServer, OneSecondTimeoutReallyWaits) {
    const int msgid = openAndBind("silent");
    ASSERT_GT(msgid, 0);
    LDAPMessage* res = nullptr;
    struct timeval one = {1, 0};
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ldap_result(ld_, msgid, 1, &one, &res), 0);
    EXPECT_GE(elapsedMs(start), 950);
    EXPECT_EQ(ldap_get_lderrno(ld_, nullptr, nullptr), LDAP_TIMEOUT);
}

TEST_F(LdapFakeServer, UnknownIdIsDroppedAndUnsolicitedNoticeIsQueued) {
    const int msgid = openAndBind("unknown_id");
    ASSERT_GT(msgid, 0);
    LDAPMessage* res = nullptr;
    ASSERT_EQ(ldap_result(ld_, msgid, 1, nullptr, &res), LDAP_RES_BIND);
    EXPECT_EQ(res->lm_msgid, msgid);
    EXPECT_EQ(ldap_result2error(ld_, res, 1), LDAP_SUCCESS);
    // The id-0 notice waits in the queue for a wait on any id; the stray id is gone.
    struct timeval zero = {0, 0};
    ASSERT_EQ(ldap_result(ld_, LDAP_RES_ANY, 1, &zero, &res), LDAP_RES_EXTENDED);
    EXPECT_EQ(res->lm_msgid, 0);
    ldap_msgfree(res);
    EXPECT_EQ(ldap_result(ld_, LDAP_RES_ANY, 1, &zero, &res), 0);
}

TEST_F(LdapFakeServer, NeverSentIdIsAParameterError) {
    ASSERT_NO_FATAL_FAILURE(open("silent"));
    LDAPMessage* res = nullptr;
    EXPECT_EQ(ldap_result(ld_, 12345, 1, nullptr, &res), -1);
    char* text = nullptr;
    EXPECT_EQ(ldap_get_lderrno(ld_, nullptr, &text), LDAP_PARAM_ERROR);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "unknown message id");
}

// A reply that has begun but stops (after 1 or 2 bytes, halfway, or trickling a byte every 0.4 s):
// the time-out holds all the same, the bytes so far stay buffered, and once the server sends the
// rest (it waits for the client's next request) a later call completes the message.
struct HeldBackReply {
    const char* scenario;
    long timeoutUsec;
};

void PrintTo(const HeldBackReply& r, std::ostream* os) {
    *os << r.scenario << "/" << r.timeoutUsec;
}

class LdapFakeServerHeldBack : public LdapFakeServer,
                               public ::testing::WithParamInterface<HeldBackReply> {};

TEST_P(LdapFakeServerHeldBack, TimeOutHoldsAndTheMessageCompletesLater) {
    const int msgid = openAndBind(GetParam().scenario);
    ASSERT_GT(msgid, 0);
    LDAPMessage* res = nullptr;
    struct timeval limit = {0, GetParam().timeoutUsec};
    if (limit.tv_usec >= 1000000) limit = {limit.tv_usec / 1000000, limit.tv_usec % 1000000};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ldap_result(ld_, msgid, 1, &limit, &res), 0);
    EXPECT_GE(elapsedMs(start), GetParam().timeoutUsec / 1000 - 20);
    EXPECT_EQ(res, nullptr);
    EXPECT_EQ(ldap_get_lderrno(ld_, nullptr, nullptr), LDAP_TIMEOUT);

    // Any request tells the server to send the rest (this second bind gets no reply).
    ASSERT_GT(ldap_simple_bind(ld_, "", ""), msgid);
    struct timeval later = {15, 0};
    ASSERT_EQ(ldap_result(ld_, msgid, 1, &later, &res), LDAP_RES_BIND);
    char* text = nullptr;
    int code = -1;
    EXPECT_EQ(ldap_parse_result(ld_, res, &code, nullptr, &text, nullptr, nullptr, 1),
              LDAP_SUCCESS);
    EXPECT_EQ(code, LDAP_SUCCESS);
    EXPECT_STREQ(text, "held back");
    ldap_memfree(text);
}

INSTANTIATE_TEST_SUITE_P(Replies, LdapFakeServerHeldBack,
                         ::testing::Values(HeldBackReply{"stall_after_1", 500000},
                                           HeldBackReply{"stall_after_2", 500000},
                                           HeldBackReply{"stall_half", 1000000},
                                           HeldBackReply{"trickle", 1000000}),
                         [](const ::testing::TestParamInfo<HeldBackReply>& info) {
                             return std::string(info.param.scenario);
                         });

struct BrokenReply {
    const char* scenario;
    int error;
};

void PrintTo(const BrokenReply& r, std::ostream* os) {
    *os << r.scenario;
}

class LdapFakeServerBroken : public LdapFakeServer,
                             public ::testing::WithParamInterface<BrokenReply> {};

TEST_P(LdapFakeServerBroken, FailsWithTheCodeAndNoCrash) {
    const int msgid = openAndBind(GetParam().scenario);
    ASSERT_GT(msgid, 0);
    LDAPMessage* res = nullptr;
    struct timeval limit = {15, 0};
    EXPECT_EQ(ldap_result(ld_, msgid, 1, &limit, &res), -1);
    EXPECT_EQ(res, nullptr);
    EXPECT_EQ(ldap_get_lderrno(ld_, nullptr, nullptr), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Replies, LdapFakeServerBroken,
                         ::testing::Values(BrokenReply{"bad_first_tag", LDAP_LOCAL_ERROR},
                                           BrokenReply{"tag_1f", LDAP_SERVER_DOWN},
                                           BrokenReply{"close_after_request", LDAP_SERVER_DOWN},
                                           BrokenReply{"truncated", LDAP_SERVER_DOWN},
                                           BrokenReply{"five_byte_length", LDAP_SERVER_DOWN},
                                           BrokenReply{"huge_length", LDAP_SERVER_DOWN},
                                           BrokenReply{"inner_too_long", LDAP_DECODING_ERROR}),
                         [](const ::testing::TestParamInfo<BrokenReply>& info) {
                             return std::string(info.param.scenario);
                         });

// Each search is answered with a message of one operation tag: a response type of the protocol
// is handed out as that type; anything else (a tag of no operation, a request's tag, an unknown or
// primitive application tag) is a decoding error at once, never a message of that type or a
// time-out, and the connection goes on to the next answer.
struct AnswerTag {
    unsigned tag;
    bool response;
};

TEST_F(LdapFakeServer, OnlyResponseTypesAreHandedOut) {
    const AnswerTag answers[] = {
        {0x00, false}, {0x60, false}, {0x63, false}, {0x42, false}, {0x50, false}, {0x77, false},
        {0x7a, false}, {0x41, false}, {0x30, false}, {0x04, false}, {0xa1, false}, {0x61, true},
        {0x64, true},  {0x65, true},  {0x67, true},  {0x69, true},  {0x6b, true},  {0x6d, true},
        {0x6f, true},  {0x73, true},  {0x78, true},  {0x79, true},
    };
    std::string scenario = "answer_tags:";
    for (const AnswerTag& a : answers) {
        char hex[8];
        snprintf(hex, sizeof hex, "%02x,", a.tag);
        scenario += hex;
    }
    scenario.pop_back();
    ASSERT_NO_FATAL_FAILURE(open(scenario.c_str()));
    int off = 0;  // the reference is handed out, not followed
    ASSERT_EQ(ldap_set_option(ld_, LDAP_OPT_REFERRALS, &off), 0);
    for (const AnswerTag& a : answers) {
        SCOPED_TRACE(testing::Message() << "tag 0x" << std::hex << a.tag);
        const int msgid = sendSearch(ld_, "dc=fake", LDAP_SCOPE_SUBTREE);
        ASSERT_GT(msgid, 0);
        LDAPMessage* res = nullptr;
        struct timeval limit = {2, 0};
        // An entry, a reference or an intermediate response alone completes no chain: ask for
        // one message at a time.
        const int all = a.tag == LDAP_RES_SEARCH_ENTRY || a.tag == LDAP_RES_SEARCH_REFERENCE ||
                                a.tag == LDAP_RES_INTERMEDIATE
                            ? 0
                            : 1;
        const int type = ldap_result(ld_, msgid, all, &limit, &res);
        if (a.response) {
            EXPECT_EQ(type, static_cast<int>(a.tag));
            ASSERT_NE(res, nullptr);
            EXPECT_EQ(res->lm_msgid, msgid);
            ldap_msgfree(res);
            continue;
        }
        EXPECT_EQ(type, -1);
        EXPECT_EQ(res, nullptr);
        EXPECT_EQ(ldap_get_lderrno(ld_, nullptr, nullptr), LDAP_DECODING_ERROR);
        if (res != nullptr) ldap_msgfree(res);
    }
}

TEST_F(LdapFakeServer, ServerDownAfterLostConnectionLeavesNoRequest) {
    const int msgid = openAndBind("close_after_request");
    ASSERT_GT(msgid, 0);
    LDAPMessage* res = nullptr;
    EXPECT_EQ(ldap_result(ld_, msgid, 1, nullptr, &res), -1);
    // The request on the dead connection is gone with the next wait for it.
    EXPECT_EQ(ldap_result(ld_, msgid, 1, nullptr, &res), -1);
    EXPECT_EQ(ldap_get_lderrno(ld_, nullptr, nullptr), LDAP_SERVER_DOWN);
    EXPECT_EQ(ld_->ld_requests, nullptr);
}

// A reconnecting bind drops the dead default connection while a search sent on it was never
// waited for; the search's request is left without a connection, so that losing the new
// connection too reports the loss instead of following the first one, and a wait for the old
// search still tells that its connection is gone.
TEST_F(LdapFakeServer, SecondLossAfterAReconnectingBindIsServerDown) {
    ASSERT_NO_FATAL_FAILURE(open("drop_on_search"));
    ASSERT_EQ(ldap_set_option(ld_, LDAP_OPT_RECONNECT, LDAP_OPT_ON), 0);
    int searches[2] = {-1, -1};
    for (int& msgid : searches) {
        ASSERT_EQ(ldap_simple_bind_s(ld_, "", ""), LDAP_SUCCESS);
        ASSERT_EQ(ldap_search_ext(ld_, "dc=fake", LDAP_SCOPE_SUBTREE, nullptr, nullptr, 0, nullptr,
                                  nullptr, nullptr, 0, &msgid),
                  LDAP_SUCCESS);
        LDAPMessage* res = nullptr;
        EXPECT_EQ(ldap_result(ld_, LDAP_RES_ANY, 1, nullptr, &res), -1);
        EXPECT_EQ(res, nullptr);
        EXPECT_EQ(ldap_get_lderrno(ld_, nullptr, nullptr), LDAP_SERVER_DOWN);
    }
    for (int msgid : searches) {
        SCOPED_TRACE(msgid);
        LDAPMessage* res = nullptr;
        EXPECT_EQ(ldap_result(ld_, msgid, 1, nullptr, &res), -1);
        EXPECT_EQ(ldap_get_lderrno(ld_, nullptr, nullptr), LDAP_SERVER_DOWN);
    }
    EXPECT_EQ(ld_->ld_requests, nullptr);
}

TEST_F(LdapFakeServer, SixResponseControlsAreAllRead) {
    const int msgid = openAndBind("six_controls");
    ASSERT_GT(msgid, 0);
    LDAPMessage* res = nullptr;
    ASSERT_EQ(ldap_result(ld_, msgid, 1, nullptr, &res), LDAP_RES_BIND);
    int code = -1;
    LDAPControl** ctrls = nullptr;
    ASSERT_EQ(ldap_parse_result(ld_, res, &code, nullptr, nullptr, nullptr, &ctrls, 1),
              LDAP_SUCCESS);
    EXPECT_EQ(code, LDAP_SUCCESS);
    ASSERT_NE(ctrls, nullptr);
    int n = 0;
    for (; ctrls[n] != nullptr; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(std::string(ctrls[n]->ldctl_oid), "1.2.3." + std::to_string(n));
        EXPECT_EQ(ctrls[n]->ldctl_iscritical != 0, n % 2 == 0);
        if (n % 3 != 0) {
            EXPECT_EQ(std::string(ctrls[n]->ldctl_value.bv_val, ctrls[n]->ldctl_value.bv_len),
                      "value" + std::to_string(n));
        } else {
            EXPECT_EQ(ctrls[n]->ldctl_value.bv_len, 0u);
        }
    }
    EXPECT_EQ(n, 6);
    ldap_controls_free(ctrls);
}

TEST_F(LdapFakeServer, ReferralConnectionBindRetriesVersion2AfterProtocolError) {
    ASSERT_NO_FATAL_FAILURE(open("v3_protocol_error"));
    auto* srv = static_cast<LDAPServer*>(ldap_x_calloc(1, sizeof(LDAPServer)));
    srv->lsrv_host = vqldapi_strdup("127.0.0.1");
    srv->lsrv_port = fake_->port();
    LDAPServer* list = srv;
    LDAPConn* lc;
    {
        VqldapLock connections(ld_, LDAP_CONN_LOCK);
        lc = vqldapi_new_connection(ld_, &list, VQLDAP_OWN_SOCKBUF, VQLDAP_CONNECT, VQLDAP_BIND);
    }
    vqldapi_free_servers(list);
    ASSERT_NE(lc, nullptr);
    EXPECT_EQ(lc->lconn_version, LDAP_VERSION2);
    EXPECT_EQ(lc->lconn_status, LDAP_CONNST_CONNECTED);
    ldap_unbind(ld_);
    ld_ = nullptr;
    const std::string seen = fake_->finish();
    EXPECT_NE(seen.find("op=0x60 version=3"), std::string::npos) << seen;
    EXPECT_NE(seen.find("op=0x60 version=2"), std::string::npos) << seen;
    EXPECT_LT(seen.find("version=3"), seen.find("version=2")) << seen;
}

TEST_F(LdapFakeServer, BindAnnouncesTheHandleVersion) {
    // This peer refuses version 3 with a protocol error and accepts version 2.
    ASSERT_NO_FATAL_FAILURE(open("v3_protocol_error"));
    EXPECT_EQ(ldap_simple_bind_s(ld_, "", ""), LDAP_PROTOCOL_ERROR);
    int v2 = LDAP_VERSION2;
    ASSERT_EQ(ldap_set_option(ld_, LDAP_OPT_PROTOCOL_VERSION, &v2), 0);
    EXPECT_EQ(ldap_simple_bind_s(ld_, "", ""), LDAP_SUCCESS);
}

TEST_F(LdapQueue, ResponsesForOtherRequestsWaitAndCanBeDeleted) {
    ASSERT_NO_FATAL_FAILURE(open("search_three_then_result"));
    int first = sendSearch(ld_, "dc=fake", LDAP_SCOPE_SUBTREE);
    int second = sendSearch(ld_, "dc=fake", LDAP_SCOPE_SUBTREE);
    int third = sendSearch(ld_, "dc=fake", LDAP_SCOPE_SUBTREE);
    ASSERT_GT(third, 0);
    LDAPMessage* res = nullptr;
    ASSERT_EQ(ldap_result(ld_, third, 1, nullptr, &res), LDAP_RES_SEARCH_ENTRY);
    EXPECT_EQ(ldap_msgfree(res), LDAP_RES_SEARCH_RESULT);
    // The two earlier chains are queued whole; one is deleted, the other abandoned.
    EXPECT_EQ(ldap_msgdelete(ld_, first), 0);
    EXPECT_EQ(ldap_msgdelete(ld_, first), -1);
    EXPECT_EQ(ldap_result(ld_, first, 1, nullptr, &res), -1);
    EXPECT_EQ(ldap_get_lderrno(ld_, nullptr, nullptr), LDAP_PARAM_ERROR);
    ld_->ld_abandoned = static_cast<int*>(ldap_x_calloc(2, sizeof(int)));
    ld_->ld_abandoned[0] = second;
    ld_->ld_abandoned[1] = -1;
    EXPECT_TRUE(ldap_abandoned(ld_, second));
    struct timeval zero = {0, 0};
    EXPECT_EQ(ldap_result(ld_, LDAP_RES_ANY, 1, &zero, &res), 0);
    EXPECT_EQ(ld_->ld_responses, nullptr);
    EXPECT_FALSE(ldap_abandoned(ld_, second));
    EXPECT_EQ(ldap_mark_abandoned(ld_, second), -1);
}

TEST_F(LdapQueue, EntriesOneAtATimeThenTheRestOfTheChain) {
    ASSERT_NO_FATAL_FAILURE(open("search_three_then_result"));
    int a = sendSearch(ld_, "dc=fake", LDAP_SCOPE_SUBTREE);
    int b = sendSearch(ld_, "dc=fake", LDAP_SCOPE_SUBTREE);
    LDAPMessage* res = nullptr;
    ASSERT_EQ(ldap_result(ld_, b, 1, nullptr, &res), LDAP_RES_SEARCH_ENTRY);
    ldap_msgfree(res);
    // a's chain is queued; all=0 hands it out message by message, in arrival order.
    std::vector<std::string> seen;
    for (;;) {
        int type = ldap_result(ld_, a, 0, nullptr, &res);
        ASSERT_GT(type, 0);
        EXPECT_EQ(res->lm_chain, nullptr);
        seen.push_back(type == LDAP_RES_SEARCH_ENTRY ? entryDn(res) : "result");
        ldap_msgfree(res);
        if (type == LDAP_RES_SEARCH_RESULT) break;
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"cn=e0,dc=fake", "cn=e1,dc=fake", "cn=e2,dc=fake",
                                              "result"}));
    EXPECT_EQ(ldap_result(ld_, a, 1, nullptr, nullptr), -1);
    EXPECT_EQ(ldap_get_lderrno(ld_, nullptr, nullptr), LDAP_PARAM_ERROR);
    EXPECT_EQ(ldap_result(nullptr, a, 1, nullptr, &res), -1);
}

TEST_F(LdapFakeServer, BracketedIpv6HostConnects) {
    FakeServer fake("v3_protocol_error", true);
    if (fake.port() <= 0) GTEST_SKIP() << "no IPv6 loopback on this machine";
    std::string host = "127.0.0.1:" + std::to_string(vqtest::closedPort()) +
                       " [::1]:" + std::to_string(fake.port());
    LDAP* ld = ldap_init(host.c_str(), 389);
    ASSERT_NE(ld, nullptr);
    EXPECT_EQ(ldap_simple_bind_s(ld, "", ""), LDAP_SUCCESS);  // version 2 is accepted
    ldap_unbind(ld);
    EXPECT_NE(fake.finish().find("op=0x60 version=2"), std::string::npos);
}

// An intermediate response between the two entries of a search leaves the search outstanding:
// handed out on its own when one message is asked for, carried in its place in the chain of the
// whole search otherwise; ldap_parse_result passes over it as over the entries. The search-result
// cache keeps it too, so that the search repeated is answered with the same four messages.
TEST_F(LdapFakeServer, IntermediateResponseLeavesItsSearchOutstanding) {
    const std::vector<int> kServerSent = {LDAP_RES_SEARCH_ENTRY, LDAP_RES_INTERMEDIATE,
                                          LDAP_RES_SEARCH_ENTRY, LDAP_RES_SEARCH_RESULT};
    for (int all : {0, 1}) {
        SCOPED_TRACE(all);
        ASSERT_NO_FATAL_FAILURE(open("intermediate"));
        LDAPMemCache* cache = nullptr;
        ASSERT_EQ(ldap_memcache_init(0, 0, nullptr, nullptr, &cache), LDAP_SUCCESS);
        ASSERT_EQ(ldap_memcache_set(ld_, cache), LDAP_SUCCESS);
        for (const char* answered_by : {"server", "cache"}) {
            SCOPED_TRACE(answered_by);
            int msgid = -1;
            ASSERT_EQ(ldap_search_ext(ld_, "dc=fake", LDAP_SCOPE_SUBTREE, nullptr, nullptr, 0,
                                      nullptr, nullptr, nullptr, 0, &msgid),
                      LDAP_SUCCESS);
            std::vector<int> types;
            while (types.empty() || types.back() != LDAP_RES_SEARCH_RESULT) {
                LDAPMessage* res = nullptr;
                const int type = ldap_result(ld_, msgid, all, nullptr, &res);
                ASSERT_GT(type, 0) << ldap_get_lderrno(ld_, nullptr, nullptr);
                EXPECT_EQ(type, res->lm_msgtype);
                for (LDAPMessage* m = res; m != nullptr; m = m->lm_chain) {
                    EXPECT_EQ(m->lm_msgid, msgid);
                    types.push_back(m->lm_msgtype);
                }
                if (types.back() == LDAP_RES_SEARCH_RESULT) {
                    EXPECT_EQ(ldap_count_entries(ld_, res), all ? 2 : 0);
                    EXPECT_EQ(ldap_result2error(ld_, res, 0), LDAP_SUCCESS);
                }
                ldap_msgfree(res);
            }
            EXPECT_EQ(types, kServerSent);
            EXPECT_EQ(ld_->ld_requests, nullptr);
        }
        ldap_unbind(ld_);
        ld_ = nullptr;
        ldap_memcache_destroy(cache);
        const std::string seen = fake_->finish();
        ASSERT_NE(seen.find("op=0x63"), std::string::npos) << seen;
        EXPECT_EQ(seen.find("op=0x63"), seen.rfind("op=0x63")) << seen;
    }
}

// The synchronous calls pass over an intermediate response and give the operation's result.
TEST_F(LdapFakeServer, SynchronousCallsPassOverAnIntermediateResponse) {
    ASSERT_NO_FATAL_FAILURE(open("intermediate"));
    struct Call {
        const char* name;
        int (*run)(LDAP*);
    };
    const Call calls[] = {
        {"bind", [](LDAP* ld) { return ldap_simple_bind_s(ld, "", ""); }},
        {"search",
         [](LDAP* ld) {
             LDAPMessage* res = nullptr;
             int rc = ldap_search_ext_s(ld, "dc=fake", LDAP_SCOPE_SUBTREE, nullptr, nullptr, 0,
                                        nullptr, nullptr, nullptr, 0, &res);
             // Both entries came with the result.
             if (rc == LDAP_SUCCESS && ldap_count_entries(ld, res) != 2) rc = LDAP_OTHER;
             ldap_msgfree(res);
             return rc;
         }},
        {"delete", [](LDAP* ld) { return ldap_delete_s(ld, "cn=x,dc=fake"); }},
        {"modify",
         [](LDAP* ld) {
             char* values[] = {const_cast<char*>("v"), nullptr};
             LDAPMod mod{};
             mod.mod_op = LDAP_MOD_REPLACE;
             mod.mod_type = const_cast<char*>("description");
             mod.mod_values = values;
             LDAPMod* mods[] = {&mod, nullptr};
             return ldap_modify_s(ld, "cn=x,dc=fake", mods);
         }},
    };
    for (const Call& call : calls) {
        EXPECT_EQ(call.run(ld_), LDAP_SUCCESS) << call.name;
        EXPECT_EQ(ld_->ld_requests, nullptr) << call.name;
        EXPECT_EQ(ld_->ld_responses, nullptr) << call.name;
    }
}
