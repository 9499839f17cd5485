// Result reception against the scripted fake server: what a real server will not send
// (silence, malformed or truncated messages, unknown ids, many controls, a v3 bind refused).
#include <gtest/gtest.h>
#include <ldap.h>

#include <chrono>
#include <string>
#include <vector>

#include "ldap_int.h"
#include "ldap_test_support.h"

using namespace vqldaptest;

namespace {

struct Handle {
    explicit Handle(int port, int version = LDAP_VERSION3) : ld(ldap_init("127.0.0.1", port)) {
        if (ld != nullptr) ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version);
    }
    ~Handle() {
        if (ld != nullptr) ldap_unbind(ld);
    }
    LDAP* ld;
};

int elapsed_ms(std::chrono::steady_clock::time_point since) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - since)
                                .count());
}

}  // namespace

TEST(LdapFakeServer, ZeroTimeoutReturnsAtOnceWithTimedOut) {
    FakeServer fake("silent");
    ASSERT_GT(fake.port(), 0);
    Handle h(fake.port());
    int msgid = ldap_simple_bind(h.ld, "", "");
    ASSERT_GT(msgid, 0);
    LDAPMessage* res = nullptr;
    struct timeval zero = {0, 0};
    EXPECT_EQ(ldap_result(h.ld, msgid, 1, &zero, &res), 0);
    EXPECT_EQ(res, nullptr);
    EXPECT_EQ(ldap_get_lderrno(h.ld, nullptr, nullptr), LDAP_TIMEOUT);
}

TEST(LdapFakeServer, OneSecondTimeoutReallyWaits) {
    FakeServer fake("silent");
    ASSERT_GT(fake.port(), 0);
    Handle h(fake.port());
    int msgid = ldap_simple_bind(h.ld, "", "");
    ASSERT_GT(msgid, 0);
    LDAPMessage* res = nullptr;
    struct timeval one = {1, 0};
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ldap_result(h.ld, msgid, 1, &one, &res), 0);
    EXPECT_GE(elapsed_ms(start), 950);
    EXPECT_EQ(ldap_get_lderrno(h.ld, nullptr, nullptr), LDAP_TIMEOUT);
}

TEST(LdapFakeServer, UnknownIdIsDroppedAndUnsolicitedNoticeIsQueued) {
    FakeServer fake("unknown_id");
    ASSERT_GT(fake.port(), 0);
    Handle h(fake.port());
    int msgid = ldap_simple_bind(h.ld, "", "");
    ASSERT_GT(msgid, 0);
    LDAPMessage* res = nullptr;
    ASSERT_EQ(ldap_result(h.ld, msgid, 1, nullptr, &res), LDAP_RES_BIND);
    EXPECT_EQ(res->lm_msgid, msgid);
    EXPECT_EQ(ldap_result2error(h.ld, res, 1), LDAP_SUCCESS);
    // The id-0 notice waits in the queue for a wait on any id; the stray id is gone.
    struct timeval zero = {0, 0};
    ASSERT_EQ(ldap_result(h.ld, LDAP_RES_ANY, 1, &zero, &res), LDAP_RES_EXTENDED);
    EXPECT_EQ(res->lm_msgid, 0);
    ldap_msgfree(res);
    EXPECT_EQ(ldap_result(h.ld, LDAP_RES_ANY, 1, &zero, &res), 0);
}

TEST(LdapFakeServer, NeverSentIdIsAParameterError) {
    FakeServer fake("silent");
    ASSERT_GT(fake.port(), 0);
    Handle h(fake.port());
    LDAPMessage* res = nullptr;
    EXPECT_EQ(ldap_result(h.ld, 12345, 1, nullptr, &res), -1);
    char* text = nullptr;
    EXPECT_EQ(ldap_get_lderrno(h.ld, nullptr, &text), LDAP_PARAM_ERROR);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "unknown message id");
}

struct BrokenReply {
    const char* scenario;
    int error;
};

void PrintTo(const BrokenReply& r, std::ostream* os) {
    *os << r.scenario;
}

class LdapFakeServerBroken : public ::testing::TestWithParam<BrokenReply> {};

TEST_P(LdapFakeServerBroken, FailsWithTheCodeAndNoCrash) {
    FakeServer fake(GetParam().scenario);
    ASSERT_GT(fake.port(), 0);
    Handle h(fake.port());
    int msgid = ldap_simple_bind(h.ld, "", "");
    ASSERT_GT(msgid, 0);
    LDAPMessage* res = nullptr;
    struct timeval limit = {15, 0};
    EXPECT_EQ(ldap_result(h.ld, msgid, 1, &limit, &res), -1);
    EXPECT_EQ(res, nullptr);
    EXPECT_EQ(ldap_get_lderrno(h.ld, nullptr, nullptr), GetParam().error);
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

TEST(LdapFakeServer, ServerDownAfterLostConnectionLeavesNoRequest) {
    FakeServer fake("close_after_request");
    ASSERT_GT(fake.port(), 0);
    Handle h(fake.port());
    int msgid = ldap_simple_bind(h.ld, "", "");
    ASSERT_GT(msgid, 0);
    LDAPMessage* res = nullptr;
    EXPECT_EQ(ldap_result(h.ld, msgid, 1, nullptr, &res), -1);
    // The request on the dead connection is gone with the next wait for it.
    EXPECT_EQ(ldap_result(h.ld, msgid, 1, nullptr, &res), -1);
    EXPECT_EQ(ldap_get_lderrno(h.ld, nullptr, nullptr), LDAP_SERVER_DOWN);
    EXPECT_EQ(h.ld->ld_requests, nullptr);
}

TEST(LdapFakeServer, SixResponseControlsAreAllRead) {
    FakeServer fake("six_controls");
    ASSERT_GT(fake.port(), 0);
    Handle h(fake.port());
    int msgid = ldap_simple_bind(h.ld, "", "");
    LDAPMessage* res = nullptr;
    ASSERT_EQ(ldap_result(h.ld, msgid, 1, nullptr, &res), LDAP_RES_BIND);
    int code = -1;
    LDAPControl** ctrls = nullptr;
    ASSERT_EQ(ldap_parse_result(h.ld, res, &code, nullptr, nullptr, nullptr, &ctrls, 1),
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

TEST(LdapFakeServer, ReferralConnectionBindRetriesVersion2AfterProtocolError) {
    FakeServer fake("v3_protocol_error");
    ASSERT_GT(fake.port(), 0);
    Handle h(fake.port());
    auto* srv = static_cast<LDAPServer*>(ldap_x_calloc(1, sizeof(LDAPServer)));
    srv->lsrv_host = vqldapi_strdup("127.0.0.1");
    srv->lsrv_port = fake.port();
    LDAPServer* list = srv;
    vqldapi_mutex_lock(h.ld, LDAP_CONN_LOCK);
    LDAPConn* lc = vqldapi_new_connection(h.ld, &list, 0, 1, 1);
    vqldapi_mutex_unlock(h.ld, LDAP_CONN_LOCK);
    vqldapi_free_servers(list);
    ASSERT_NE(lc, nullptr);
    EXPECT_EQ(lc->lconn_version, LDAP_VERSION2);
    EXPECT_EQ(lc->lconn_status, LDAP_CONNST_CONNECTED);
    ldap_unbind(h.ld);
    h.ld = nullptr;
    std::string seen = fake.finish();
    EXPECT_NE(seen.find("op=0x60 version=3"), std::string::npos) << seen;
    EXPECT_NE(seen.find("op=0x60 version=2"), std::string::npos) << seen;
    EXPECT_LT(seen.find("version=3"), seen.find("version=2")) << seen;
}

TEST(LdapFakeServer, BindAnnouncesTheHandleVersion) {
    // This peer refuses version 3 with a protocol error and accepts version 2.
    FakeServer fake("v3_protocol_error");
    ASSERT_GT(fake.port(), 0);
    Handle h(fake.port(), LDAP_VERSION3);
    EXPECT_EQ(ldap_simple_bind_s(h.ld, "", ""), LDAP_PROTOCOL_ERROR);
    int v2 = LDAP_VERSION2;
    ASSERT_EQ(ldap_set_option(h.ld, LDAP_OPT_PROTOCOL_VERSION, &v2), 0);
    EXPECT_EQ(ldap_simple_bind_s(h.ld, "", ""), LDAP_SUCCESS);
}

TEST(LdapQueue, ResponsesForOtherRequestsWaitAndCanBeDeleted) {
    FakeServer fake("search_three_then_result");
    ASSERT_GT(fake.port(), 0);
    Handle h(fake.port());
    int first = send_search(h.ld, "dc=fake", LDAP_SCOPE_SUBTREE);
    int second = send_search(h.ld, "dc=fake", LDAP_SCOPE_SUBTREE);
    int third = send_search(h.ld, "dc=fake", LDAP_SCOPE_SUBTREE);
    ASSERT_GT(third, 0);
    LDAPMessage* res = nullptr;
    ASSERT_EQ(ldap_result(h.ld, third, 1, nullptr, &res), LDAP_RES_SEARCH_ENTRY);
    EXPECT_EQ(ldap_msgfree(res), LDAP_RES_SEARCH_RESULT);
    // The two earlier chains are queued whole; one is deleted, the other abandoned.
    EXPECT_EQ(ldap_msgdelete(h.ld, first), 0);
    EXPECT_EQ(ldap_msgdelete(h.ld, first), -1);
    EXPECT_EQ(ldap_result(h.ld, first, 1, nullptr, &res), -1);
    EXPECT_EQ(ldap_get_lderrno(h.ld, nullptr, nullptr), LDAP_PARAM_ERROR);
    h.ld->ld_abandoned = static_cast<int*>(ldap_x_calloc(2, sizeof(int)));
    h.ld->ld_abandoned[0] = second;
    h.ld->ld_abandoned[1] = -1;
    EXPECT_TRUE(ldap_abandoned(h.ld, second));
    struct timeval zero = {0, 0};
    EXPECT_EQ(ldap_result(h.ld, LDAP_RES_ANY, 1, &zero, &res), 0);
    EXPECT_EQ(h.ld->ld_responses, nullptr);
    EXPECT_FALSE(ldap_abandoned(h.ld, second));
    EXPECT_EQ(ldap_mark_abandoned(h.ld, second), -1);
}

TEST(LdapQueue, EntriesOneAtATimeThenTheRestOfTheChain) {
    FakeServer fake("search_three_then_result");
    ASSERT_GT(fake.port(), 0);
    Handle h(fake.port());
    int a = send_search(h.ld, "dc=fake", LDAP_SCOPE_SUBTREE);
    int b = send_search(h.ld, "dc=fake", LDAP_SCOPE_SUBTREE);
    LDAPMessage* res = nullptr;
    ASSERT_EQ(ldap_result(h.ld, b, 1, nullptr, &res), LDAP_RES_SEARCH_ENTRY);
    ldap_msgfree(res);
    // a's chain is queued; all=0 hands it out message by message, in arrival order.
    std::vector<std::string> seen;
    for (;;) {
        int type = ldap_result(h.ld, a, 0, nullptr, &res);
        ASSERT_GT(type, 0);
        EXPECT_EQ(res->lm_chain, nullptr);
        seen.push_back(type == LDAP_RES_SEARCH_ENTRY ? entry_dn(res) : "result");
        ldap_msgfree(res);
        if (type == LDAP_RES_SEARCH_RESULT) break;
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"cn=e0,dc=fake", "cn=e1,dc=fake", "cn=e2,dc=fake",
                                              "result"}));
    EXPECT_EQ(ldap_result(h.ld, a, 1, nullptr, nullptr), -1);
    EXPECT_EQ(ldap_get_lderrno(h.ld, nullptr, nullptr), LDAP_PARAM_ERROR);
    EXPECT_EQ(ldap_result(nullptr, a, 1, nullptr, &res), -1);
}

TEST(LdapFakeServer, BracketedIpv6HostConnects) {
    FakeServer fake("v3_protocol_error", true);
    if (fake.port() <= 0) GTEST_SKIP() << "no IPv6 loopback on this machine";
    std::string host =
        "127.0.0.1:" + std::to_string(closed_port()) + " [::1]:" + std::to_string(fake.port());
    LDAP* ld = ldap_init(host.c_str(), 389);
    ASSERT_NE(ld, nullptr);
    EXPECT_EQ(ldap_simple_bind_s(ld, "", ""), LDAP_SUCCESS);  // version 2 is accepted
    ldap_unbind(ld);
    EXPECT_NE(fake.finish().find("op=0x60 version=2"), std::string::npos);
}
