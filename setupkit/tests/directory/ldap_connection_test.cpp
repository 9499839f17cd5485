// The kit's directory connection against slapd: URL checks, the version read from "cn=monitor"
// (from the scripted fake server, since slapd publishes none), authentication by DN and by user
// ID with the fall-back through the domains' user directories, and the error values.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kit_directory.h"
#include "ldap_test_support.h"
#include "setupkit/ldap_connection.h"
#include "setupkit/ldap_entry.h"
#include "setupkit/setup_directory.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/loopback_listener.h"
#include "vqtest/temp_dir.h"

namespace {

using kitdirtest::kitDirectory;

const char* text(const char* s) {
    return s != nullptr ? s : "(null)";
}

TEST(SetupkitLdapError, MessagesFollowTheLibraryTexts) {
    EXPECT_STREQ(LdapError(0, "").message.data(), "Success.");
    EXPECT_STREQ(LdapError(151, "").message.data(), "Unknown error.");
    EXPECT_STREQ(LdapError(49, "").message.data(), "Invalid credentials.");
    LdapError e(151, "");
    e = 49;
    EXPECT_EQ(e.code, 49);
    EXPECT_STREQ(e.message.data(), "Invalid credentials");
    LdapError copy;
    copy = e;
    copy = copy;
    EXPECT_EQ(copy.code, 49);
    EXPECT_STREQ(copy.message.data(), "Invalid credentials");
}

TEST(SetupkitLdap, UrlsThatCannotBeUsed) {
    // No port: refused before any connection is tried.
    LdapError error;
    Ldap noPort(error, "ldap://127.0.0.1/o=QuenthalRoot", nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(error.code, 145);
    EXPECT_EQ(noPort.handle(), nullptr);
    EXPECT_EQ(noPort.host(), nullptr);
    EXPECT_EQ(noPort.port(), 389);
    Ldap notLdap(error, "http://127.0.0.1:80/", nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(error.code, 145);
    // A port where nothing listens.
    std::string closed = "ldap://127.0.0.1:" + std::to_string(vqtest::closedPort()) + "/o=x";
    Ldap down(error, closed.c_str(), nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(error.code, 151);
    EXPECT_EQ(down.baseSuffix(), nullptr);
    Ldap* out = reinterpret_cast<Ldap*>(&error);
    EXPECT_EQ(setupCreateLdap(&out, "ldap://127.0.0.1/o=x", nullptr, nullptr, nullptr, nullptr),
              145);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(setupCreateLdap(nullptr, "ldap://127.0.0.1:1/", nullptr, nullptr, nullptr, nullptr),
              144);
}

TEST(SetupkitLdap, AnonymousConnectionKnowsItsUrl) {
    const auto& dir = kitDirectory();
    ASSERT_TRUE(dir.ok);
    LdapError error;
    Ldap ld(error, dir.urlFor("o=QuenthalRoot").c_str(), nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(error.code, 0);
    EXPECT_STREQ(ld.host(), "127.0.0.1");
    EXPECT_EQ(ld.port(), dir.port);
    EXPECT_STREQ(ld.baseSuffix(), "o=QuenthalRoot");
    EXPECT_EQ(ld.userDN(), nullptr);
    // slapd here has no monitor: the version defaults.
    EXPECT_STREQ(ld.version(), "4.0");
}

struct AuthCase {
    const char* base;
    const char* user;
    bool rightPassword;
    int code;
    const char* userDN;  // expected on success
};

TEST(SetupkitLdap, AuthenticationByDnAndByUserId) {
    const auto& dir = kitDirectory();
    ASSERT_TRUE(dir.ok);
    const AuthCase cases[] = {
        {"o=QuenthalRoot", "uid=admin,ou=Administrators,ou=TopologyManagement,o=QuenthalRoot", true,
         0, "uid=admin,ou=Administrators,ou=TopologyManagement,o=QuenthalRoot"},
        {"o=QuenthalRoot", "uid=admin,ou=Administrators,ou=TopologyManagement,o=QuenthalRoot",
         false, 146, nullptr},
        // A DN that does not exist: slapd answers 49.
        {"o=QuenthalRoot", "uid=nobody,o=QuenthalRoot", true, 146, nullptr},
        {"o=QuenthalRoot", "admin", true, 0,
         "uid=admin,ou=Administrators,ou=TopologyManagement,o=QuenthalRoot"},
        {"o=QuenthalRoot", "admin", false, 146, nullptr},
        // Two entries with this uid; the password is the second one's.
        {"o=QuenthalRoot", "dup", true, 0, "cn=Dup Two,ou=People,o=QuenthalRoot"},
        {"dc=users,dc=test", "nobody", true, 153, nullptr},
        // Not under the configuration root: no fall-back.
        {"dc=users,dc=test", "admin", true, 153, nullptr},
        // Under the root in other letter case: the domains' user directories are searched.
        {"O=QUENTHALROOT", "juser", true, 0, "uid=juser,dc=users,dc=test"},
        // The last domain's failure stands: here one without a user directory.
        {"o=QuenthalRoot", "juser", false, 153, nullptr},
        {"o=QuenthalRoot", "nobody", true, 153, nullptr},
        // A filter's special characters in the user ID match nothing instead of everything.
        {"o=QuenthalRoot", "*", true, 153, nullptr},
    };
    for (const AuthCase& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " " + c.user);
        std::string password = c.rightPassword ? dir.userPassword : "wrong";
        LdapError error;
        Ldap ld(error, dir.urlFor(c.base).c_str(), c.user, password.c_str(), nullptr, nullptr);
        EXPECT_EQ(error.code, c.code) << error.message.data();
        if (c.code == 0) {
            EXPECT_STREQ(text(ld.userDN()), c.userDN);
            EXPECT_STREQ(text(ld.userPassword()), password.c_str());
            EXPECT_NE(ld.handle(), nullptr);
        } else {
            EXPECT_EQ(ld.handle(), nullptr);
            EXPECT_EQ(ld.host(), nullptr);
        }
        EXPECT_EQ(setupAuthLdapUser(dir.urlFor(c.base).c_str(), c.user, password.c_str(), nullptr,
                                    nullptr),
                  c.code);
    }
}

TEST(SetupkitLdap, RebindIdentityFollowsTheUserTried) {
    const auto& dir = kitDirectory();
    ASSERT_TRUE(dir.ok);
    LdapError error;
    Ldap ld(error, dir.urlFor("o=QuenthalRoot").c_str(), "dup", dir.userPassword.c_str(), nullptr,
            nullptr);
    ASSERT_EQ(error.code, 0);
    EXPECT_STREQ(ld.rebindDN(), "cn=Dup Two,ou=People,o=QuenthalRoot");
    char* dn = nullptr;
    char* pw = nullptr;
    int method = 0;
    EXPECT_EQ(rebind_proc(ld.handle(), &dn, &pw, &method, 0, &ld), 0);
    EXPECT_STREQ(dn, "cn=Dup Two,ou=People,o=QuenthalRoot");
    EXPECT_STREQ(pw, dir.userPassword.c_str());
    EXPECT_EQ(method, 128);
    char* untouched = nullptr;
    EXPECT_EQ(rebind_proc(ld.handle(), &untouched, &untouched, &method, 1, &ld), 0);
    EXPECT_EQ(untouched, nullptr);
}

TEST(SetupkitLdap, EmptyPasswordIsRefusedAndNullOnlyChecksTheUrl) {
    const auto& dir = kitDirectory();
    ASSERT_TRUE(dir.ok);
    std::string url = dir.urlFor("o=QuenthalRoot");
    // An empty simple bind is an unauthenticated one: never a proof of the user.
    EXPECT_EQ(setupVerifyLdapUrl(url.c_str(), dir.adminDN.c_str(), ""), 146);
    EXPECT_EQ(setupVerifyLdapUrl(url.c_str(), "admin", ""), 146);
    EXPECT_EQ(setupVerifyLdapUrl(url.c_str(), "admin", nullptr), 0);
    Ldap* ld = nullptr;
    ASSERT_EQ(createLdap(&ld, url.c_str(), "admin", nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(userDN(ld), nullptr);
    destroyLdap(ld);
}

TEST(SetupkitLdap, IsValidLdapUserHandsBackTheBoundDn) {
    const auto& dir = kitDirectory();
    ASSERT_TRUE(dir.ok);
    char* user = strdup("admin");
    EXPECT_EQ(setupIsValidLdapUser("127.0.0.1", dir.port, "o=QuenthalRoot", &user,
                                   dir.userPassword.c_str(), 0),
              1);
    EXPECT_STREQ(user, "admin");
    EXPECT_EQ(IsValidLdapUser("127.0.0.1", dir.port, "o=QuenthalRoot", &user,
                              dir.userPassword.c_str(), 1),
              1);
    EXPECT_STREQ(user, dir.adminDN.c_str());
    EXPECT_EQ(setupIsValidLdapUser("127.0.0.1", dir.port, "o=QuenthalRoot", &user, "wrong", 1), 0);
    EXPECT_STREQ(user, dir.adminDN.c_str());
    free(user);
}

// The version text a server publishes on "cn=monitor", from the scripted server.
std::string versionFrom(const char* monitorVersion) {
    vqtest::TempDir dir("vqkit-version");
    std::string entries =
        monitorVersion != nullptr
            ? std::string("{\"entries\": {\"cn=monitor\": {\"Version\": [\"") + monitorVersion +
                  "\"]}}}"
            : std::string("{\"entries\": {\"cn=monitor\": {\"cn\": [\"monitor\"]}}}");
    vqtest::writeFile(dir / "directory.json", entries);
    vqldaptest::FakeServer server("directory:" + (dir / "directory.json"));
    std::string url = "ldap://127.0.0.1:" + std::to_string(server.port()) + "/o=x";
    LdapError error;
    std::string version;
    {
        Ldap ld(error, url.c_str(), nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(error.code, 0);
        version = text(ld.version());
    }
    std::string log = server.finish();
    EXPECT_NE(log.find("search base=cn=monitor"), std::string::npos) << log;
    return version;
}

TEST(SetupkitLdap, VersionFromTheMonitorEntry) {
    EXPECT_EQ(versionFrom("Vandrel-Directory/4.1 B2026.351.1200"), "4.1");
    EXPECT_EQ(versionFrom("Vandrel-Directory/3.2"), "3.2");
    EXPECT_EQ(versionFrom("Vandrel-Directory"), "3.0");
    EXPECT_EQ(versionFrom(nullptr), "4.0");
}

}  // namespace

namespace {

// A write or read referred elsewhere binds there as the authenticated user (kept as the suite
// has it: writes referred from a replica need the administrator's identity).
TEST(SetupkitLdap, ReferredServerGetsTheRebindIdentity) {
    const auto& dir = kitDirectory();
    ASSERT_TRUE(dir.ok);
    vqtest::TempDir tmp("vqkit-rebind");
    vqtest::writeFile(tmp / "directory.json",
                      "{\"entries\": {\"ou=moved,o=QuenthalRoot\": {\"ou\": [\"moved\"], "
                      "\"description\": [\"served by the referred server\"]}}}");
    vqldaptest::FakeServer referred("directory:" + (tmp / "directory.json"));
    const std::string moved = "ou=moved,o=QuenthalRoot";
    ASSERT_EQ(dir.modify("dn: " + moved +
                         "\nobjectClass: referral\nobjectClass: extensibleObject\n"
                         "ou: moved\nref: ldap://127.0.0.1:" +
                         std::to_string(referred.port()) + "/" + moved + "\n"),
              0);
    // The referral object goes (as itself, not followed) whatever the test's outcome.
    std::shared_ptr<void> removal(nullptr, [&](void*) {
        vqtest::exitCode("ldapdelete -M -x -H " + vqtest::quote(dir.url) + " -D " +
                         vqtest::quote(dir.rootDN) + " -w " + vqtest::quote(dir.rootPassword) +
                         " " + vqtest::quote(moved));
    });
    {
        LdapError error;
        // By DN: a user ID would be searched for below the root, and that search would follow
        // the referral (anonymously) first.
        Ldap ld(error, dir.urlFor("o=QuenthalRoot").c_str(), dir.adminDN.c_str(),
                dir.userPassword.c_str(), nullptr, nullptr);
        ASSERT_EQ(error.code, 0);
        LdapEntry entry(&ld);
        ASSERT_EQ(entry.retrieve(moved.c_str()).code, 0);
        char* description = entry.getAttribute("description");
        EXPECT_STREQ(text(description), "served by the referred server");
        free(description);
    }
    std::string log = referred.finish();
    EXPECT_NE(log.find("bind dn=" + dir.adminDN + "\n"), std::string::npos) << log;
}

}  // namespace
