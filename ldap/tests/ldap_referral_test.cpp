// Referral chasing across the two slapd instances (A refers ou=moved to B, whose people are
// readable only by a bound identity) and, for what slapd does not send, through the fake server.
#include <gtest/gtest.h>
#include <ldap.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "ldap_test_support.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/loopback_listener.h"

using namespace vqldaptest;

namespace {

// What the rebind function hands out, and how often it was asked.
struct Credentials {
    std::string dn, pw;
    int asked = 0, released = 0;
};

int rebind(LDAP*, char** dnp, char** pwp, int* methodp, int freeit, void* arg) {
    auto* c = static_cast<Credentials*>(arg);
    if (freeit) {
        ++c->released;
        return LDAP_SUCCESS;
    }
    ++c->asked;
    *dnp = &c->dn[0];
    *pwp = &c->pw[0];
    *methodp = LDAP_AUTH_SIMPLE;
    return LDAP_SUCCESS;
}

LDAP* openHandle(int port, int version, Credentials* creds = nullptr) {
    LDAP* ld = ldap_init("127.0.0.1", port);
    ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version);
    if (creds != nullptr) ldap_set_rebind_proc(ld, rebind, creds);
    return ld;
}

std::vector<std::string> dnsOf(LDAP* ld, LDAPMessage* chain) {
    std::vector<std::string> dns;
    for (LDAPMessage* e = ldap_first_entry(ld, chain); e != nullptr; e = ldap_next_entry(ld, e)) {
        char* dn = ldap_get_dn(ld, e);
        dns.push_back(dn);
        ldap_memfree(dn);
    }
    return dns;
}

const char kDanaViaA[] = "cn=Dana Brook,ou=moved,dc=a,dc=test";
const char kDanaOnB[] = "cn=Dana Brook,ou=people,dc=b,dc=test";
const char kDanaOnBInUrl[] = "cn=Dana%20Brook,ou=people,dc=b,dc=test";

using V = std::vector<std::string>;

TEST(LdapReferral, SearchReachesBOnlyWithTheRebindCredentials) {
    const SlapdEnv& env = sharedSlapd();
    ASSERT_FALSE(env.empty());
    for (int version : {LDAP_VERSION3, LDAP_VERSION2}) {
        // Anonymous on B: its ACL hides the people.
        LDAP* ld = openHandle(env.portA(), version);
        LDAPMessage* res = nullptr;
        int rc = ldap_search_s(ld, kDanaViaA, LDAP_SCOPE_BASE, nullptr, nullptr, 0, &res);
        EXPECT_EQ(rc, LDAP_NO_SUCH_OBJECT) << version;
        EXPECT_EQ(dnsOf(ld, res), V{});
        ldap_msgfree(res);
        ldap_unbind(ld);

        Credentials dana{env.get("LDAPTEST_USERDN_B"), env.get("LDAPTEST_USERPW")};
        ld = openHandle(env.portA(), version, &dana);
        ASSERT_EQ(ldap_search_s(ld, kDanaViaA, LDAP_SCOPE_BASE, nullptr, nullptr, 0, &res),
                  LDAP_SUCCESS)
            << version;
        EXPECT_EQ(dnsOf(ld, res), V{kDanaOnB});
        ldap_msgfree(res);
        EXPECT_EQ(dana.asked, 1);
        EXPECT_EQ(dana.released, 1);
        ldap_unbind(ld);
    }
}

TEST(LdapReferral, ReferralsOffHandsTheReferralOver) {
    const SlapdEnv& env = sharedSlapd();
    ASSERT_FALSE(env.empty());
    LDAP* ld = openHandle(env.portA(), LDAP_VERSION3);
    ldap_set_option(ld, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
    LDAPMessage* res = nullptr;
    ASSERT_EQ(ldap_search_s(ld, kDanaViaA, LDAP_SCOPE_BASE, nullptr, nullptr, 0, &res),
              LDAP_REFERRAL);
    char** refs = nullptr;
    int code = 0;
    ASSERT_EQ(ldap_parse_result(ld, res, &code, nullptr, nullptr, &refs, nullptr, 1), 0);
    EXPECT_EQ(code, LDAP_REFERRAL);
    std::string peer =
        vqtest::capture("ldapsearch -x -H " + vqtest::quote(env.get("LDAPTEST_URL_A")) + " -b " +
                        vqtest::quote(kDanaViaA) + " -s base 1.1");
    ASSERT_EQ(ldap_count_values(refs), 1);
    EXPECT_NE(peer.find(std::string("ref: ") + refs[0] + "\n"), std::string::npos) << peer;
    ldap_value_free(refs);

    // A one-level search lists the referral objects as search references.
    ASSERT_EQ(ldap_search_s(ld, "dc=a,dc=test", LDAP_SCOPE_ONELEVEL, nullptr, nullptr, 0, &res),
              LDAP_SUCCESS);
    std::set<std::string> ours;
    EXPECT_EQ(ldap_count_references(ld, res), 8);
    for (LDAPMessage* r = ldap_first_reference(ld, res); r != nullptr;
         r = ldap_next_reference(ld, r)) {
        char** urls = nullptr;
        LDAPControl** ctrls = nullptr;
        ASSERT_EQ(ldap_parse_reference(ld, r, &urls, &ctrls, 0), LDAP_SUCCESS);
        for (char** u = urls; u != nullptr && *u != nullptr; ++u) ours.insert(*u);
        ldap_value_free(urls);
        ldap_controls_free(ctrls);
    }
    ldap_msgfree(res);
    peer = vqtest::capture("ldapsearch -x -H " + vqtest::quote(env.get("LDAPTEST_URL_A")) +
                           " -b dc=a,dc=test -s one 1.1");
    std::set<std::string> theirs;
    for (const auto& line : logLines(peer, {"ref: "})) theirs.insert(line.substr(5));
    EXPECT_EQ(ours, theirs);
    EXPECT_EQ(ldap_parse_reference(ld, nullptr, nullptr, nullptr, 0), LDAP_PARAM_ERROR);
    ldap_unbind(ld);
}

TEST(LdapReferral, MoreHopsThanTheLimitGive97) {
    const SlapdEnv& env = sharedSlapd();
    ASSERT_FALSE(env.empty());
    LDAP* ld = openHandle(env.portA(), LDAP_VERSION3);
    LDAPMessage* res = nullptr;
    EXPECT_EQ(ldap_search_s(ld, "ou=hop1,dc=a,dc=test", LDAP_SCOPE_BASE, nullptr, nullptr, 0, &res),
              LDAP_REFERRAL_LIMIT_EXCEEDED);
    ldap_msgfree(res);
    // A higher limit lets the chain run out at ou=hop8, which does not exist.
    int limit = 10;
    ldap_set_option(ld, LDAP_OPT_REFERRAL_HOP_LIMIT, &limit);
    EXPECT_EQ(ldap_search_s(ld, "ou=hop1,dc=a,dc=test", LDAP_SCOPE_BASE, nullptr, nullptr, 0, &res),
              LDAP_NO_SUCH_OBJECT);
    ldap_msgfree(res);
    ldap_unbind(ld);
}

TEST(LdapReferral, UpdatesUnderTheReferralReachB) {
    const SlapdEnv& env = sharedSlapd();
    ASSERT_FALSE(env.empty());
    Credentials root{env.get("LDAPTEST_ROOTDN_B"), env.get("LDAPTEST_ROOTPW")};
    LDAP* ld = openHandle(env.portA(), LDAP_VERSION3, &root);
    // A asks for an identity before it looks at its referral objects for an update.
    ASSERT_EQ(ldap_simple_bind_s(ld, env.get("LDAPTEST_ROOTDN").c_str(),
                                 env.get("LDAPTEST_ROOTPW").c_str()),
              LDAP_SUCCESS);
    std::string rdn = "cn=Ref" + std::to_string(getpid());
    const std::string via_a = rdn + ",ou=moved,dc=a,dc=test";
    const std::string on_b = rdn + ",ou=people,dc=b,dc=test";
    char oc[] = "person", sn_val[] = "y";
    char* ocs[] = {oc, nullptr};
    char* cns[] = {&rdn[3], nullptr};
    char* sns[] = {sn_val, nullptr};
    LDAPMod m1{LDAP_MOD_ADD, const_cast<char*>("objectClass"), {ocs}};
    LDAPMod m2{LDAP_MOD_ADD, const_cast<char*>("cn"), {cns}};
    LDAPMod m3{LDAP_MOD_ADD, const_cast<char*>("sn"), {sns}};
    LDAPMod* add[] = {&m1, &m2, &m3, nullptr};
    ASSERT_EQ(ldap_add_s(ld, via_a.c_str(), add), LDAP_SUCCESS);

    // A modify carrying a control that B does not know, marked non-critical: the re-encoded
    // request keeps it outside the operation, where B can ignore it.
    char desc[] = "changed through A";
    char* descs[] = {desc, nullptr};
    LDAPMod mod{LDAP_MOD_REPLACE, const_cast<char*>("description"), {descs}};
    LDAPMod* mods[] = {&mod, nullptr};
    LDAPControl unknown{const_cast<char*>("1.3.6.1.4.1.99999.1"), {0, nullptr}, 0};
    LDAPControl* ctrls[] = {&unknown, nullptr};
    ASSERT_EQ(ldap_modify_ext_s(ld, via_a.c_str(), mods, ctrls, nullptr), LDAP_SUCCESS);

    const std::string b_search = "ldapsearch -x -LLL -o ldif-wrap=no -H " +
                                 vqtest::quote(env.get("LDAPTEST_URL_B")) + " -D " +
                                 vqtest::quote(env.get("LDAPTEST_ROOTDN_B")) + " -w " +
                                 vqtest::quote(env.get("LDAPTEST_ROOTPW")) + " -b " +
                                 vqtest::quote(on_b) + " -s base description 2>/dev/null";
    EXPECT_NE(vqtest::capture(b_search).find("description: changed through A"), std::string::npos);
    ASSERT_EQ(ldap_delete_s(ld, via_a.c_str()), LDAP_SUCCESS);
    EXPECT_EQ(vqtest::capture(b_search), "");
    std::string log_b = vqtest::readFile(env.get("LDAPTEST_LOG_B"));
    EXPECT_EQ(logLines(log_b, {"MOD dn=\"" + on_b + "\""}).size(), 1u);
    EXPECT_EQ(logLines(log_b, {"DEL dn=\"" + on_b + "\""}).size(), 1u);
    ldap_unbind(ld);
}

// The fake server refers every request; the URLs it sends are given per case.
TEST(LdapReferral, FollowsTheFirstUrlThatCanBeFollowed) {
    const SlapdEnv& env = sharedSlapd();
    ASSERT_FALSE(env.empty());
    const std::string b = "ldap://127.0.0.1:" + env.get("LDAPTEST_PORT_B");
    const std::string dead = "ldap://127.0.0.1:" + std::to_string(vqtest::closedPort());
    Credentials dana{env.get("LDAPTEST_USERDN_B"), env.get("LDAPTEST_USERPW")};
    struct Case {
        std::string scenario;
        int version;
        int code;
        V dns;
        std::string text;
    };
    const Case cases[] = {
        // Two URLs, the first a closed port: the second is followed.
        {"refer:v3 " + dead + "/o=x " + b + "/" + kDanaOnBInUrl, 3, 0, {kDanaOnB}, ""},
        // A secure URL cannot be followed without an extended I/O layer.
        {"refer:v3 ldaps://127.0.0.1/o=x", 3, LDAP_REFERRAL, {}, ""},
        // A search reference without a scope: the original search's scope (subtree) holds.
        {"refer:ref " + b + "/ou=people,dc=b,dc=test",
         3,
         0,
         {"ou=people,dc=b,dc=test", kDanaOnB},
         ""},
        // A continuation with a scope or a filter of its own: they replace the search's.
        {"refer:ref " + b + "/ou=people,dc=b,dc=test??one", 3, 0, {kDanaOnB}, ""},
        {"refer:ref " + b + "/ou=people,dc=b,dc=test??sub?(sn=Nobody)", 3, 0, {}, ""},
        // Version 2: the text names two URLs; the plain one is followed, the secure one stays.
        {"refer:v2 " + b + "/" + kDanaOnBInUrl + " ldaps://h/o=x",
         2,
         LDAP_PARTIAL_RESULTS,
         {kDanaOnB},
         "Referral:\nldaps://h/o=x"},
    };
    for (const Case& c : cases) {
        FakeServer server(c.scenario);
        ASSERT_GT(server.port(), 0);
        LDAP* ld = openHandle(server.port(), c.version, &dana);
        LDAPMessage* res = nullptr;
        EXPECT_EQ(ldap_search_s(ld, "o=fake", LDAP_SCOPE_SUBTREE, nullptr, nullptr, 0, &res),
                  c.code)
            << c.scenario;
        char* text = nullptr;
        ldap_get_lderrno(ld, nullptr, &text);
        EXPECT_EQ(std::string(text != nullptr ? text : ""), c.text) << c.scenario;
        std::vector<std::string> dns = dnsOf(ld, res);
        std::sort(dns.begin(), dns.end());
        std::vector<std::string> want = c.dns;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(dns, want) << c.scenario;
        ldap_msgfree(res);
        ldap_unbind(ld);
    }
}

// A delete referred by the fake server goes to B under a new message id with the URL's DN.
TEST(LdapReferral, ReferredDeleteUsesTheUrlsDn) {
    const SlapdEnv& env = sharedSlapd();
    ASSERT_FALSE(env.empty());
    const std::string target = "cn=Gone" + std::to_string(getpid()) + ",ou=people,dc=b,dc=test";
    FakeServer server("refer:v3 ldap://127.0.0.1:" + env.get("LDAPTEST_PORT_B") + "/" + target);
    Credentials root{env.get("LDAPTEST_ROOTDN_B"), env.get("LDAPTEST_ROOTPW")};
    LDAP* ld = openHandle(server.port(), LDAP_VERSION3, &root);
    EXPECT_EQ(ldap_delete_s(ld, "cn=elsewhere,o=fake"), LDAP_NO_SUCH_OBJECT);
    ldap_unbind(ld);
    std::string log_b = vqtest::readFile(env.get("LDAPTEST_LOG_B"));
    EXPECT_EQ(logLines(log_b, {"DEL dn=\"" + target + "\""}).size(), 1u);
}

}  // namespace
