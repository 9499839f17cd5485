// The slapd fixture itself: both instances answer ldapsearch with the generated root password,
// hold the seeded entries, refuse a wrong password, and B hides its people from anonymous reads.
#include <gtest/gtest.h>

#include "ldap_test_support.h"
#include "vqtest/command.h"

using namespace vqldaptest;

namespace {

// Runs the command-line client rather than the library under test, so the fixture is checked
// independently of it. The output is returned and the exit status goes to status. An empty dn
// leaves out both -D and -w, which makes the search anonymous. The scope goes into the command
// unquoted, so pass only plain words such as "one", "base" or "sub".
std::string ldapsearch(const std::string& url, const std::string& dn, const std::string& pw,
                       const std::string& base, const std::string& scope, int* status) {
    // Without ldif-wrap=no a long DN would be folded over two lines and the callers' substring
    // searches would miss it.
    std::string cmd = "ldapsearch -x -LLL -o ldif-wrap=no -H " + vqtest::quote(url);
    if (!dn.empty()) cmd += " -D " + vqtest::quote(dn) + " -w " + vqtest::quote(pw);
    // Asking for attribute 1.1 means no attributes, so entries come back as bare dn lines; stderr
    // is merged in so that a failed expectation prints the client's error.
    cmd += " -b " + vqtest::quote(base) + " -s " + scope + " 1.1 2>&1";
    return vqtest::capture(cmd, status);
}

}  // namespace

TEST(LdapSlapdFixture, InstanceAAnswersWithTheGeneratedPassword) {
    const SlapdEnv& env = sharedSlapd();
    ASSERT_FALSE(env.empty());
    // A simple bind with a DN but an empty password counts as unauthenticated, so the searches
    // below would prove nothing about the password.
    EXPECT_NE(env.get("LDAPTEST_ROOTPW").size(), 0u);
    int status = -1;
    std::string out =
        ldapsearch(env.get("LDAPTEST_URL_A"), env.get("LDAPTEST_ROOTDN"),
                   env.get("LDAPTEST_ROOTPW"), "ou=people,dc=a,dc=test", "one", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("dn: cn=Babs Jensen,ou=people,dc=a,dc=test"), std::string::npos) << out;
    EXPECT_NE(out.find("dn: cn=Sam Carter,ou=people,dc=a,dc=test"), std::string::npos) << out;
    EXPECT_NE(out.find("dn: cn=Kim Lee,ou=people,dc=a,dc=test"), std::string::npos) << out;

    out = ldapsearch(env.get("LDAPTEST_URL_A"), env.get("LDAPTEST_ROOTDN"), "wrong-password",
                     "dc=a,dc=test", "base", &status);
    // ldapsearch exits with the LDAP result code, and 49 is invalidCredentials.
    EXPECT_EQ(status, 49) << out;
}

TEST(LdapSlapdFixture, InstanceBClosesPeopleToAnonymousReads) {
    const SlapdEnv& env = sharedSlapd();
    ASSERT_FALSE(env.empty());
    int status = -1;
    std::string anon =
        ldapsearch(env.get("LDAPTEST_URL_B"), "", "", "ou=people,dc=b,dc=test", "sub", &status);
    // The status is not checked here, only that the entry is absent. The same search as a bound
    // user below finds it, which shows that it exists and is hidden by access rules.
    EXPECT_EQ(anon.find("cn=Dana Brook"), std::string::npos) << anon;
    std::string user =
        ldapsearch(env.get("LDAPTEST_URL_B"), env.get("LDAPTEST_USERDN_B"),
                   env.get("LDAPTEST_USERPW"), "ou=people,dc=b,dc=test", "sub", &status);
    EXPECT_EQ(status, 0) << user;
    EXPECT_NE(user.find("dn: cn=Dana Brook,ou=people,dc=b,dc=test"), std::string::npos) << user;
}

TEST(LdapSlapdFixture, ReferralObjectsNameTheOtherInstance) {
    const SlapdEnv& env = sharedSlapd();
    ASSERT_FALSE(env.empty());
    int status = -1;
    // With -M the referral object is returned as an ordinary entry, so its ref value can be read
    // instead of being followed.
    std::string out = vqtest::capture("ldapsearch -x -LLL -M -o ldif-wrap=no -H " +
                                          vqtest::quote(env.get("LDAPTEST_URL_A")) +
                                          " -b ou=moved,dc=a,dc=test -s base ref 2>&1",
                                      &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(
        out.find("ref: ldap://127.0.0.1:" + env.get("LDAPTEST_PORT_B") + "/ou=people,dc=b,dc=test"),
        std::string::npos)
        << out;
}

TEST(LdapSlapdFixture, LibraryBindsWithRootAndRefusesWrongPassword) {
    const SlapdEnv& env = sharedSlapd();
    ASSERT_FALSE(env.empty());
    LDAP* ld = ldap_init("127.0.0.1", env.portA());
    ASSERT_NE(ld, nullptr);
    EXPECT_EQ(ldap_simple_bind_s(ld, env.get("LDAPTEST_ROOTDN").c_str(),
                                 env.get("LDAPTEST_ROOTPW").c_str()),
              LDAP_SUCCESS);
    // Binds again on the same handle, so the earlier success must not carry over.
    EXPECT_EQ(ldap_simple_bind_s(ld, env.get("LDAPTEST_ROOTDN").c_str(), "wrong"),
              LDAP_INVALID_CREDENTIALS);
    // The handle keeps the last error as well; the null arguments skip the matched DN and message.
    EXPECT_EQ(ldap_get_lderrno(ld, nullptr, nullptr), LDAP_INVALID_CREDENTIALS);
    ldap_unbind(ld);
}
