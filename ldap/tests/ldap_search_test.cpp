// Searches against slapd with ldapsearch as the judge of what a filter finds and slapd's log as
// the judge of how it read the filter; the local time-out against the fake server that never
// answers.
#include <gtest/gtest.h>
#include <ldap.h>

#include <chrono>
#include <set>
#include <string>

#include "ldap_int.h"
#include "ldap_test_support.h"
#include "vqtest/command.h"
#include "vqtest/loopback_listener.h"

using namespace vqldaptest;

namespace {

const char kPeople[] = "ou=people,dc=a,dc=test";

// Referrals are off unless asked for, so a referral comes back as a result instead of being chased
// to another server. No connection is made here: the first operation on the handle opens it, which
// lets a test use a closed port as long as nothing is sent.
LDAP* openV3(int port, bool referrals = false) {
    LDAP* ld = ldap_init("127.0.0.1", port);
    int version = LDAP_VERSION3;
    ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version);
    ldap_set_option(ld, LDAP_OPT_REFERRALS, referrals ? LDAP_OPT_ON : LDAP_OPT_OFF);
    return ld;
}

// A set drops the order of the entries, which a server may choose freely, and merges duplicates; a
// caller that cares about duplicates has to compare the entry count as well.
std::set<std::string> dnsOf(LDAP* ld, LDAPMessage* chain) {
    std::set<std::string> dns;
    for (LDAPMessage* e = ldap_first_entry(ld, chain); e != nullptr; e = ldap_next_entry(ld, e)) {
        char* dn = ldap_get_dn(ld, e);
        dns.insert(dn);
        ldap_memfree(dn);
    }
    return dns;
}

// The DNs ldapsearch finds below ou=people,dc=a,dc=test with the filter (a subtree that the
// other tests, running at the same time, leave alone).
std::set<std::string> ldapsearchDns(const SlapdEnv& env, const std::string& filter) {
    std::set<std::string> dns;
    for (const auto& entry : ldapsearchEntries(env, kPeople, "sub", filter))
        dns.insert(entry.first);
    return dns;
}

TEST(LdapSearch, FiltersFindWhatLdapsearchFinds) {
    const SlapdEnv& env = sharedSlapd();
    ASSERT_FALSE(env.empty());
    LDAP* ld = openV3(env.portA());
    // The list also covers a filter without outer parentheses, hex escapes (\4b is K and \20 a
    // space, so both escaped forms mean Kim Lee) and the empty AND, which is true for every entry.
    const char* filters[] = {
        "(objectClass=*)",
        "(cn=Babs Jensen)",
        "(cn=babs JENSEN)",
        "uid=klee",
        "(&(objectClass=inetOrgPerson)(sn=Lee))",
        "(|(uid=bjensen)(uid=klee))",
        "(!(objectClass=inetOrgPerson))",
        "(&(objectClass=person)(!(sn=Carter)))",
        "(cn=*e*)",
        "(cn=B*)",
        "(cn=*Lee)",
        "(cn=S*m*r)",
        "(mail=*@a.test)",
        "(uid>=k)",
        "(uid<=c)",
        "(sn~=Jensen)",
        "(ou:dn:=people)",
        "(cn:caseExactMatch:=Kim Lee)",
        "(cn=\\4bim Lee)",
        "(cn=Kim\\20Lee)",
        "(&(|(sn=Lee)(sn=Carter))(mail=*))",
        "(description=*)",
        "(&)",
    };
    // The attribute name 1.1 asks for no attributes at all, since just the DNs are compared.
    char* attrs[] = {const_cast<char*>("1.1"), nullptr};
    for (const char* f : filters) {
        std::set<std::string> peer = ldapsearchDns(env, f);
        LDAPMessage* res = nullptr;
        ASSERT_EQ(ldap_search_s(ld, kPeople, LDAP_SCOPE_SUBTREE, f, attrs, 0, &res), LDAP_SUCCESS)
            << f;
        EXPECT_EQ(dnsOf(ld, res), peer) << f;
        // Catches an entry returned twice, which the set comparison above would hide.
        EXPECT_EQ(ldap_count_entries(ld, res), static_cast<int>(peer.size()));
        ldap_msgfree(res);
    }
    // A null base and filter: the root DSE.
    LDAPMessage* res = nullptr;
    ASSERT_EQ(ldap_search_s(ld, nullptr, LDAP_SCOPE_BASE, nullptr, nullptr, 0, &res), 0);
    EXPECT_EQ(dnsOf(ld, res), std::set<std::string>{""});
    ldap_msgfree(res);
    ldap_unbind(ld);
}

TEST(LdapSearch, ArgumentsAreChecked) {
    LDAP* ld = openV3(vqtest::closedPort());
    int msgid = 0;
    // A non-null start value shows that the failing ldap_search_st call itself resets the result
    // to null.
    LDAPMessage* res = reinterpret_cast<LDAPMessage*>(1);
    timeval zero{0, 0};
    // Each of these calls breaks one argument: the handle, the scope (3 is one past subtree), the
    // size limit (-2, below the -1 used elsewhere), the message id pointer and a zero time-out.
    EXPECT_EQ(
        ldap_search_ext(nullptr, "", 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr, -1, &msgid),
        LDAP_PARAM_ERROR);
    EXPECT_EQ(
        ldap_search_ext(ld, "", 3, nullptr, nullptr, 0, nullptr, nullptr, nullptr, -1, &msgid),
        LDAP_PARAM_ERROR);
    EXPECT_EQ(
        ldap_search_ext(ld, "", 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr, -2, &msgid),
        LDAP_PARAM_ERROR);
    EXPECT_EQ(
        ldap_search_ext(ld, "", 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr, -1, nullptr),
        LDAP_PARAM_ERROR);
    EXPECT_EQ(ldap_search_ext(ld, "", 0, nullptr, nullptr, 0, nullptr, nullptr, &zero, -1, &msgid),
              LDAP_PARAM_ERROR);
    EXPECT_EQ(ldap_search_st(ld, "", 0, nullptr, nullptr, 0, &zero, &res), LDAP_PARAM_ERROR);
    EXPECT_EQ(res, nullptr);
    // The older call returns a message id, so it can signal failure just by -1 and leaves the
    // reason on the handle. A filter error despite the closed port means that the filter is
    // rejected before connecting.
    EXPECT_EQ(ldap_search(ld, "", 0, "(cn=a", nullptr, 0), -1);
    EXPECT_EQ(ldap_get_lderrno(ld, nullptr, nullptr), LDAP_FILTER_ERROR);
    ldap_unbind(ld);
    // Part of a second rounds up: 500 microseconds become 1, because 0 would mean no limit in the
    // protocol. Whole seconds stay as they are, and a null time yields the second argument.
    timeval tv{0, 500};
    EXPECT_EQ(vqldapi_timeval2ldaplimit(&tv, -1), 1);
    tv = {7, 0};
    EXPECT_EQ(vqldapi_timeval2ldaplimit(&tv, -1), 7);
    EXPECT_EQ(vqldapi_timeval2ldaplimit(nullptr, -1), -1);
}

TEST(LdapSearchLog, SlapdReadsTheFilterAsWrittenAndNeverSeesABadOne) {
    // A server of its own keeps searches from other tests out of the log, whose lines are counted
    // below.
    SlapdInstance slapd;
    ASSERT_TRUE(slapd.ok());
    LDAP* ld = openV3(slapd.env().portA());
    struct Case {
        const char* filter;
        const char* logged;
    };
    // The escaped star must be logged as an escape, not as a wildcard; slapd writes its hex digits
    // in upper case.
    const Case cases[] = {
        {"(cn=a*b*c)", "filter=\"(cn=a*b*c)\""},
        {"(cn=\\2a)", "filter=\"(cn=\\2A)\""},
        {"(cn:dn:2.5.13.5:=Jensen)", "filter=\"(cn:dn:2.5.13.5:=Jensen)\""},
        {"(|(uid=a)(!(sn~=x))(mail=*))", "filter=\"(|(uid=a)(!(sn~=x))(mail=*))\""},
    };
    for (const Case& c : cases) {
        LDAPMessage* res = nullptr;
        EXPECT_EQ(ldap_search_s(ld, "dc=a,dc=test", LDAP_SCOPE_SUBTREE, c.filter, nullptr, 0, &res),
                  LDAP_SUCCESS);
        ldap_msgfree(res);
        EXPECT_EQ(waitLogLines(slapd, {"SRCH base=\"dc=a,dc=test\"", c.logged}, 1).size(), 1u)
            << c.filter;
    }
    // With 4 searches logged so far, the final count must be 5: the root search adds one, and the
    // filter with the extra parenthesis none.
    size_t searches = logLines(slapd.logA(), {"SRCH base="}).size();
    LDAPMessage* res = nullptr;
    EXPECT_EQ(ldap_search_s(ld, "dc=a,dc=test", LDAP_SCOPE_SUBTREE, "(cn=a))", nullptr, 0, &res),
              LDAP_FILTER_ERROR);
    EXPECT_EQ(res, nullptr);
    // Another search afterwards shows that the log has caught up.
    ASSERT_EQ(ldap_search_s(ld, "", LDAP_SCOPE_BASE, nullptr, nullptr, 0, &res), LDAP_SUCCESS);
    ldap_msgfree(res);
    EXPECT_EQ(waitLogLines(slapd, {"SRCH base="}, searches + 1).size(), searches + 1);
    ldap_unbind(ld);
}

TEST(LdapSearch, LocalTimeOutAbandonsTheSearch) {
    FakeServer server("silent");
    ASSERT_GT(server.port(), 0);
    LDAP* ld = openV3(server.port());
    timeval one{1, 0};
    LDAPMessage* res = reinterpret_cast<LDAPMessage*>(1);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ldap_search_st(ld, "o=x", LDAP_SCOPE_SUBTREE, "(cn=a)", nullptr, 0, &one, &res),
              LDAP_TIMEOUT);
    // The bound is 10 ms short of the time-out to tolerate timer rounding.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(990));
    EXPECT_EQ(res, nullptr);
    ldap_unbind(ld);
    std::string seen = server.finish();
    // 0x63 is the tag of a search request and 0x50 that of an abandon request.
    size_t search = seen.find(" op=0x63");
    ASSERT_NE(search, std::string::npos) << seen;
    // Searches backwards from the operation for the id on its line: "id=2 op=0x63" gives 2. The
    // newline in the final match keeps 2 from matching 25.
    std::string id = seen.substr(seen.rfind("id=", search) + 3);
    id = id.substr(0, id.find(' '));
    EXPECT_NE(seen.find("op=0x50 abandons=" + id + "\n"), std::string::npos) << seen;
}

}  // namespace
