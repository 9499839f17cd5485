// Requests, connections, result reception and bind against slapd: what the library wrote is
// checked by slapd's operation log and by ldapsearch, what it read by the entries slapd holds.
#include <gtest/gtest.h>
#include <ldap.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "ldap_int.h"
#include "ldap_test_support.h"
#include "vqtest/command.h"

using namespace vqldaptest;

namespace {

// Exercises the LDAP client library against a live slapd, comparing what it returns with what
// ldapsearch or the server's log shows. The usual path is to open a handle, bind, send a search
// that yields a message id, collect its replies through ldap_result, free them and unbind. The
// early cases share one server and leave its entries as they are. The later ones start an instance
// of their own, because they count log lines, restart the server or wait for it to drop an idle
// connection.
const char* kPeople = "ou=people,dc=a,dc=test";

// The option call takes the version by address, so it is passed as a pointer to the local
// parameter. A null handle is returned unchanged. No connection exists yet at this point; the
// first request opens it.
LDAP* openHandle(int port, int version = LDAP_VERSION3) {
    LDAP* ld = ldap_init("127.0.0.1", port);
    if (ld != nullptr) ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version);
    return ld;
}

int bindRoot(LDAP* ld, const SlapdEnv& env) {
    return ldap_simple_bind_s(ld, env.get("LDAPTEST_ROOTDN").c_str(),
                              env.get("LDAPTEST_ROOTPW").c_str());
}

// The DNs ldapsearch finds one level below base: the peer for what the library reads.
std::set<std::string> peerDns(const SlapdEnv& env, const std::string& base) {
    // Asking for attribute 1.1 returns no attributes, and -LLL drops the LDIF comments, so the DN
    // lines are nearly all that is left. Turning wrapping off keeps a long DN on one line, which
    // the scan below depends on.
    std::string out = vqtest::capture("ldapsearch -x -LLL -o ldif-wrap=no -H " +
                                      vqtest::quote(env.get("LDAPTEST_URL_A")) + " -b " +
                                      vqtest::quote(base) + " -s one 1.1");
    std::set<std::string> dns;
    size_t pos = 0;
    while ((pos = out.find("dn: ", pos)) != std::string::npos) {
        size_t end = out.find('\n', pos);
        // The 4 skips "dn: ". With pos at 0 and the newline at 20, the DN is the 16 characters
        // from offset 4. If the last line had no newline, end would be npos: substr takes the rest
        // and the next find fails, ending the loop.
        dns.insert(out.substr(pos + 4, end - pos - 4));
        pos = end;
    }
    return dns;
}

}  // namespace

TEST(LdapSession, SearchHandsOutEachEntryThenTheResult) {
    const SlapdEnv& env = sharedSlapd();
    ASSERT_FALSE(env.empty());
    LDAP* ld = openHandle(env.portA());
    ASSERT_EQ(bindRoot(ld, env), LDAP_SUCCESS);
    int msgid = sendSearch(ld, kPeople, LDAP_SCOPE_ONELEVEL);
    ASSERT_GT(msgid, 0);
    std::vector<int> types;
    std::set<std::string> dns;
    for (;;) {
        LDAPMessage* res = nullptr;
        // The third argument 0 asks for one message per call, and the null timeout waits as long
        // as it takes. The loop therefore runs once per entry and once more for the final result.
        int type = ldap_result(ld, msgid, 0, nullptr, &res);
        ASSERT_GT(type, 0);
        types.push_back(type);
        ASSERT_EQ(res->lm_chain, nullptr);
        // The DN has to be taken before the message is freed on the next line; the type was saved
        // earlier, so the break can still test it.
        if (type == LDAP_RES_SEARCH_ENTRY) dns.insert(entryDn(res));
        ldap_msgfree(res);
        if (type == LDAP_RES_SEARCH_RESULT) break;
    }
    // Three entries, then the closing result: the order is checked as well as the number.
    EXPECT_EQ(types, (std::vector<int>{0x64, 0x64, 0x64, 0x65}));
    EXPECT_EQ(dns, peerDns(env, kPeople));
    ldap_unbind(ld);
}

TEST(LdapSession, SearchWithAllFlagHandsOutOneChain) {
    const SlapdEnv& env = sharedSlapd();
    ASSERT_FALSE(env.empty());
    LDAP* ld = openHandle(env.portA());
    ASSERT_EQ(bindRoot(ld, env), LDAP_SUCCESS);
    int msgid = sendSearch(ld, kPeople, LDAP_SCOPE_ONELEVEL);
    LDAPMessage* res = nullptr;
    // With the all flag set, the call waits for the closing result but returns the type of the
    // first message in the chain, which is an entry when anything was found.
    ASSERT_EQ(ldap_result(ld, msgid, 1, nullptr, &res), LDAP_RES_SEARCH_ENTRY);
    std::vector<int> types;
    for (LDAPMessage* m = res; m != nullptr; m = m->lm_chain) types.push_back(m->lm_msgtype);
    EXPECT_EQ(types, (std::vector<int>{0x64, 0x64, 0x64, 0x65}));
    int code = -1;
    // The chain's head is an entry, yet the code comes from the result message at its end. The
    // last argument 0 keeps the chain alive for the ldap_msgfree below.
    EXPECT_EQ(ldap_parse_result(ld, res, &code, nullptr, nullptr, nullptr, nullptr, 0),
              LDAP_SUCCESS);
    EXPECT_EQ(code, LDAP_SUCCESS);
    // ldap_msgfree frees the whole chain and returns the type of the last message in it, so this
    // also confirms that the result came last.
    EXPECT_EQ(ldap_msgfree(res), LDAP_RES_SEARCH_RESULT);
    ldap_unbind(ld);
}

TEST(LdapSession, PipelinedSearchesEachGetTheirOwnResults) {
    const SlapdEnv& env = sharedSlapd();
    ASSERT_FALSE(env.empty());
    LDAP* ld = openHandle(env.portA());
    ASSERT_EQ(bindRoot(ld, env), LDAP_SUCCESS);
    // Even requests ask for the three people, odd ones for the suffix entry alone.
    std::vector<int> ids;
    // All ten requests go out before a single reply is read, so they are outstanding together on
    // one connection.
    for (int i = 0; i < 10; ++i) {
        int id = i % 2 == 0 ? sendSearch(ld, kPeople, LDAP_SCOPE_ONELEVEL)
                            : sendSearch(ld, "dc=a,dc=test", LDAP_SCOPE_BASE);
        ASSERT_GT(id, 0);
        ids.push_back(id);
    }
    // Reading backwards makes the first wait the one for the last request. Replies to the other
    // nine that arrive meanwhile must be kept on the handle and given out later under their own
    // ids.
    for (int i = 9; i >= 0; --i) {
        SCOPED_TRACE(i);
        LDAPMessage* res = nullptr;
        ASSERT_EQ(ldap_result(ld, ids[i], 1, nullptr, &res), LDAP_RES_SEARCH_ENTRY);
        int entries = 0;
        for (LDAPMessage* m = res; m != nullptr; m = m->lm_chain) {
            EXPECT_EQ(m->lm_msgid, ids[i]);
            if (m->lm_msgtype == LDAP_RES_SEARCH_ENTRY) {
                ++entries;
                if (i % 2 == 1) {
                    EXPECT_EQ(entryDn(m), "dc=a,dc=test");
                }
            }
        }
        EXPECT_EQ(entries, i % 2 == 0 ? 3 : 1);
        EXPECT_EQ(ldap_msgfree(res), LDAP_RES_SEARCH_RESULT);
    }
    // Once each chain has been handed out, neither a finished request nor an unclaimed reply may
    // remain on the handle.
    EXPECT_EQ(ld->ld_requests, nullptr);
    EXPECT_EQ(ld->ld_responses, nullptr);
    ldap_unbind(ld);
}

TEST(LdapSession, ServerErrorsComeBackWithMatchedDnAndText) {
    const SlapdEnv& env = sharedSlapd();
    ASSERT_FALSE(env.empty());
    LDAP* ld = openHandle(env.portA());
    ASSERT_EQ(bindRoot(ld, env), LDAP_SUCCESS);

    int msgid = sendSearch(ld, "ou=nothere,dc=a,dc=test", LDAP_SCOPE_BASE);
    LDAPMessage* res = nullptr;
    // A search whose base does not exist yields no entries, so the chain is the result message
    // alone.
    ASSERT_EQ(ldap_result(ld, msgid, 1, nullptr, &res), LDAP_RES_SEARCH_RESULT);
    int code = -1;
    char* matched = nullptr;
    char* text = nullptr;
    // The last argument 1 frees the message here. The matched DN and the text belong to the caller
    // and outlive it, which is why they are freed separately below.
    ASSERT_EQ(ldap_parse_result(ld, res, &code, &matched, &text, nullptr, nullptr, 1),
              LDAP_SUCCESS);
    EXPECT_EQ(code, LDAP_NO_SUCH_OBJECT);
    ASSERT_NE(matched, nullptr);
    EXPECT_STREQ(matched, "dc=a,dc=test");
    ldap_memfree(matched);
    ldap_memfree(text);
    testing::internal::CaptureStderr();
    // The message is already gone, so the printed error comes from the state that
    // ldap_parse_result left behind. A null prefix puts the error text at the very start of the
    // line.
    ldap_perror(ld, nullptr);
    std::string printed = testing::internal::GetCapturedStderr();
    // Adding 1 keeps the newline in the compared text. If no newline was printed, npos + 1 wraps
    // to 0 and the empty string fails the comparison.
    EXPECT_EQ(printed.substr(0, printed.find('\n') + 1), "No such object\n");
    EXPECT_NE(printed.find("matched: dc=a,dc=test\n"), std::string::npos) << printed;

    // The limit of 2 is below the three people stored, so the chain starts with entries and still
    // ends in an error code.
    msgid = sendSearch(ld, kPeople, LDAP_SCOPE_ONELEVEL, {}, nullptr, 2);
    ASSERT_EQ(ldap_result(ld, msgid, 1, nullptr, &res), LDAP_RES_SEARCH_ENTRY);
    EXPECT_EQ(ldap_result2error(ld, res, 1), LDAP_SIZELIMIT_EXCEEDED);
    ldap_unbind(ld);
}

TEST(LdapSession, BindGivesZeroOrInvalidCredentialsAndRecordsTheBoundDn) {
    const SlapdEnv& env = sharedSlapd();
    ASSERT_FALSE(env.empty());
    LDAP* ld = ldap_init("127.0.0.1", env.portA());  // the default version 2
    ASSERT_NE(ld, nullptr);
    EXPECT_EQ(ldap_simple_bind_s(ld, env.get("LDAPTEST_USERDN").c_str(), "not-it"),
              LDAP_INVALID_CREDENTIALS);
    // A refused bind must not leave the attempted DN recorded as the bound one.
    EXPECT_EQ(vqldapi_get_binddn(ld), nullptr);
    EXPECT_EQ(ldap_bind_s(ld, env.get("LDAPTEST_USERDN").c_str(),
                          env.get("LDAPTEST_USERPW").c_str(), LDAP_AUTH_SIMPLE),
              LDAP_SUCCESS);
    ASSERT_NE(vqldapi_get_binddn(ld), nullptr);
    EXPECT_EQ(std::string(vqldapi_get_binddn(ld)), env.get("LDAPTEST_USERDN"));
    // Anonymous: null DN and password are sent as empty texts.
    EXPECT_EQ(ldap_simple_bind_s(ld, nullptr, nullptr), LDAP_SUCCESS);
    // An anonymous bind replaces the earlier user DN with an empty string, which stays distinct
    // from the null seen before a bind has succeeded.
    EXPECT_STREQ(vqldapi_get_binddn(ld), "");
    ldap_unbind(ld);
}

TEST(LdapSession, OtherAuthenticationMethodsAreRefusedBeforeAnythingIsSent) {
    const SlapdEnv& env = sharedSlapd();
    ASSERT_FALSE(env.empty());
    LDAP* ld = ldap_init("127.0.0.1", env.portA());
    EXPECT_EQ(ldap_bind_s(ld, env.get("LDAPTEST_ROOTDN").c_str(),
                          env.get("LDAPTEST_ROOTPW").c_str(), 0xa3),
              LDAP_AUTH_UNKNOWN);
    // The synchronous call returns the error code itself; this one returns a message id, so
    // failure is -1 and the code has to be fetched from the error state.
    EXPECT_EQ(ldap_bind(ld, "cn=x", "y", 0xa3), -1);
    EXPECT_EQ(ldap_get_lderrno(ld, nullptr, nullptr), LDAP_AUTH_UNKNOWN);
    EXPECT_EQ(ld->ld_defconn, nullptr);  // no connection was even opened
    // The refused binds created no request, so there is nothing under this id to drop.
    EXPECT_EQ(ldap_msgdelete(ld, 1), -1);
    ldap_unbind(ld);
}

TEST(LdapSession, ControlsReachSlapdOnlyOnVersion3) {
    const SlapdEnv& env = sharedSlapd();
    ASSERT_FALSE(env.empty());
    // The control carries no value and starts out as not critical; the criticality is changed
    // between the steps below.
    LDAPControl unknown = {const_cast<char*>("1.3.6.1.4.1.99999.1"), {0, nullptr}, 0};
    LDAPControl* list[] = {&unknown, nullptr};

    LDAP* v3 = openHandle(env.portA(), LDAP_VERSION3);
    ASSERT_EQ(ldap_set_option(v3, LDAP_OPT_SERVER_CONTROLS, list), 0);
    EXPECT_EQ(bindRoot(v3, env), LDAP_SUCCESS);
    unknown.ldctl_iscritical = 1;
    // Setting the list again passes on the new criticality whether or not the handle keeps its own
    // copy.
    ASSERT_EQ(ldap_set_option(v3, LDAP_OPT_SERVER_CONTROLS, list), 0);
    // A server must refuse an operation that carries a critical control it does not know, while it
    // ignores the same control when it is not critical, as in the bind above.
    EXPECT_EQ(bindRoot(v3, env), LDAP_UNAVAILABLE_CRITICAL_EXTENSION);
    ldap_unbind(v3);

    LDAP* v2 = openHandle(env.portA(), LDAP_VERSION2);
    ASSERT_EQ(ldap_set_option(v2, LDAP_OPT_SERVER_CONTROLS, list), 0);
    // The control is still critical here. Version 2 has no place for controls in its messages, and
    // a critical one may not be dropped silently, so the bind fails locally.
    EXPECT_EQ(ldap_simple_bind(v2, env.get("LDAPTEST_ROOTDN").c_str(),
                               env.get("LDAPTEST_ROOTPW").c_str()),
              -1);
    EXPECT_EQ(ldap_get_lderrno(v2, nullptr, nullptr), LDAP_NOT_SUPPORTED);
    EXPECT_EQ(v2->ld_defconn, nullptr);  // nothing was sent
    unknown.ldctl_iscritical = 0;
    ASSERT_EQ(ldap_set_option(v2, LDAP_OPT_SERVER_CONTROLS, list), 0);
    // Once it is not critical, the control no longer prevents a version 2 bind.
    EXPECT_EQ(bindRoot(v2, env), LDAP_SUCCESS);
    ldap_unbind(v2);
}

TEST(LdapSession, NullHostMeansTheLocalHost) {
    const SlapdEnv& env = sharedSlapd();
    ASSERT_FALSE(env.empty());
    LDAP* ld = ldap_init(nullptr, env.portA());
    ASSERT_NE(ld, nullptr);
    // The handle keeps the null host as it is; no name is filled in.
    EXPECT_EQ(ld->ld_defhost, nullptr);
    // There is no bind before this search, so the search itself has to open the connection.
    int msgid = sendSearch(ld, "dc=a,dc=test", LDAP_SCOPE_BASE);
    ASSERT_GT(msgid, 0);
    LDAPMessage* res = nullptr;
    ASSERT_EQ(ldap_result(ld, msgid, 1, nullptr, &res), LDAP_RES_SEARCH_ENTRY);
    EXPECT_EQ(entryDn(res), "dc=a,dc=test");
    ldap_msgfree(res);
    ldap_unbind(ld);
}

// ---- Private instances: their operation log is read ---------------------------------------

TEST(LdapSessionLog, TwoRequestsShareOneConnectionAndUnbindIsSent) {
    SlapdInstance slapd;
    ASSERT_TRUE(slapd.ok());
    size_t accepts_before = logLines(slapd.logA(), {"ACCEPT from"}).size();
    // The fixture's own readiness check already left an UNBIND in the log.
    size_t unbinds_before = logLines(slapd.logA(), {"UNBIND"}).size();
    LDAP* ld = openHandle(slapd.env().portA());
    ASSERT_EQ(bindRoot(ld, slapd.env()), LDAP_SUCCESS);
    int msgid = sendSearch(ld, kPeople, LDAP_SCOPE_ONELEVEL, {"cn", "mail"});
    LDAPMessage* res = nullptr;
    ASSERT_EQ(ldap_result(ld, msgid, 1, nullptr, &res), LDAP_RES_SEARCH_ENTRY);
    ldap_msgfree(res);
    // The port must be read while the connection is open, since ldap_unbind closes it and releases
    // the handle. It is what links this client to its lines in the log.
    int port = clientPort(ld);
    ldap_unbind(ld);

    // Unbind has no reply, so the client cannot know when slapd has logged it. Waiting for one
    // more line than before keeps the counts below from running too early.
    waitLogLines(slapd, {"UNBIND"}, unbinds_before + 1);
    std::string log = slapd.logA();
    EXPECT_EQ(logLines(log, {"ACCEPT from"}).size(), accepts_before + 1) << log;
    std::string conn = slapdConnForPort(log, port);
    ASSERT_FALSE(conn.empty()) << log;
    // The space after the connection id keeps an id from also matching a longer one that begins
    // with the same digits.
    EXPECT_EQ(logLines(log, {conn + " ", "BIND dn=\"cn=admin,dc=a,dc=test\" method=128"}).size(),
              1u)
        << log;
    EXPECT_EQ(logLines(log, {conn + " ", "SRCH base=\"ou=people,dc=a,dc=test\" scope=1"}).size(),
              1u)
        << log;
    EXPECT_EQ(logLines(log, {conn + " ", "SRCH attr=cn mail"}).size(), 1u) << log;
    EXPECT_EQ(logLines(log, {conn + " ", "UNBIND"}).size(), 1u) << log;
}

TEST(LdapSessionLog, ReconnectModeBindsOnceAndReopensAfterRestart) {
    SlapdInstance slapd;
    ASSERT_TRUE(slapd.ok());
    LDAP* ld = openHandle(slapd.env().portA());
    ASSERT_EQ(ldap_set_option(ld, LDAP_OPT_RECONNECT, LDAP_OPT_ON), 0);
    ASSERT_EQ(bindRoot(ld, slapd.env()), LDAP_SUCCESS);
    // In reconnect mode, repeating the bind with the identity already in force succeeds without a
    // request, which the log count below confirms.
    ASSERT_EQ(bindRoot(ld, slapd.env()), LDAP_SUCCESS);
    EXPECT_EQ(ldap_simple_bind_s(ld, slapd.env().get("LDAPTEST_USERDN").c_str(),
                                 slapd.env().get("LDAPTEST_USERPW").c_str()),
              LDAP_SUCCESS);
    // Only the second identity needed a request of its own.
    waitLogLines(slapd, {"BIND dn=\"cn=Babs Jensen", "method=128"}, 1);
    // The wait above was for the last bind on this connection, so any earlier admin bind is
    // already in the log and the count is final.
    EXPECT_EQ(logLines(slapd.logA(), {"BIND dn=\"cn=admin,dc=a,dc=test\" method=128"}).size(), 1u);
    EXPECT_EQ(logLines(slapd.logA(), {"BIND dn=\"cn=Babs Jensen", "method=128"}).size(), 1u);

    ASSERT_TRUE(slapd.restartA());
    // The old connection is gone: a search fails, a bind opens a new connection.
    int msgid = sendSearch(ld, "dc=a,dc=test", LDAP_SCOPE_BASE);
    LDAPMessage* res = nullptr;
    // The send may fail at once, or succeed locally and fail when the reply is read. Both ways
    // must end in LDAP_SERVER_DOWN.
    if (msgid > 0) {
        EXPECT_EQ(ldap_result(ld, msgid, 1, nullptr, &res), -1);
    }
    EXPECT_EQ(ldap_get_lderrno(ld, nullptr, nullptr), LDAP_SERVER_DOWN);
    // With the loss now known, a further search fails without reopening the connection; only the
    // bind below does that.
    EXPECT_EQ(sendSearch(ld, "dc=a,dc=test", LDAP_SCOPE_BASE), -1);
    EXPECT_EQ(ldap_get_lderrno(ld, nullptr, nullptr), LDAP_SERVER_DOWN);
    ASSERT_EQ(bindRoot(ld, slapd.env()), LDAP_SUCCESS);
    msgid = sendSearch(ld, "dc=a,dc=test", LDAP_SCOPE_BASE);
    ASSERT_GT(msgid, 0);
    ASSERT_EQ(ldap_result(ld, msgid, 1, nullptr, &res), LDAP_RES_SEARCH_ENTRY);
    ldap_msgfree(res);
    ldap_unbind(ld);
}

TEST(LdapSessionLog, WriteAfterTheServerDroppedTheConnectionGivesServerDown) {
    SlapdInstance slapd(2);
    ASSERT_TRUE(slapd.ok());
    LDAP* ld = openHandle(slapd.env().portA());
    ASSERT_EQ(bindRoot(ld, slapd.env()), LDAP_SUCCESS);
    // The handle is left idle after its bind until slapd logs that it closed the connection for
    // idleness, so the loss is certain before anything is written.
    ASSERT_EQ(waitLogLines(slapd, {"closed (idletimeout)"}, 1).size(), 1u) << slapd.logA();
    sleep(1);
    // The first write may still be accepted by the kernel; the peer's reset makes the next one
    // fail with a broken pipe, which must not end this program.
    int first = sendSearch(ld, "dc=a,dc=test", LDAP_SCOPE_BASE);
    usleep(300 * 1000);
    int second = sendSearch(ld, "dc=a,dc=test", LDAP_SCOPE_BASE);
    LDAPMessage* res = nullptr;
    if (first > 0) {
        EXPECT_EQ(ldap_result(ld, first, 1, nullptr, &res), -1);
    }
    if (second > 0) {
        EXPECT_EQ(ldap_result(ld, second, 1, nullptr, &res), -1);
    }
    // Holds if either send failed or no message was delivered; which of these happens depends on
    // when the reset arrives.
    EXPECT_TRUE(first == -1 || second == -1 || res == nullptr);
    EXPECT_EQ(ldap_get_lderrno(ld, nullptr, nullptr), LDAP_SERVER_DOWN);
    // Requests lost with the connection must be taken off the handle's list too.
    EXPECT_EQ(ld->ld_requests, nullptr);
    ldap_unbind(ld);
}
