// The checks the kit's directory pages call back, against the kit's slapd: the administration
// domain, the user directory, and the directory recorded under the server root with its cache.
#include <getopt.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "installer.h"
#include "kit_directory.h"
#include "setupkit/setup_functions.h"
#include "vqtest/temp_dir.h"

namespace {

// A null data() reads as "", so an expected "" accepts both a null and an empty message.
std::string str(const VqString& s) {
    return s.data() != nullptr ? s.data() : "";
}

// Takes over a malloc'd string: copies it, then frees it, so the caller's pointer dangles
// afterwards. Null gives "(null)", which fails a comparison instead of crashing, and free()
// accepts null.
std::string take(char* p) {
    std::string s = p != nullptr ? p : "(null)";
    std::free(p);
    return s;
}

Installer* makeInstaller() {
    char name[] = "/nowhere/setup";
    char* argv[] = {name, nullptr};
    // getopt keeps its position in this global; 0 makes glibc start a fresh scan for each
    // Installer built in this process.
    optind = 0;
    return new Installer(1, argv);
}

TEST(InstallerPageCallbacks, DomainAndUserDirectory) {
    const kitdirtest::KitDirectory& d = kitdirtest::kitDirectory();
    ASSERT_TRUE(d.ok);
    std::unique_ptr<Installer> in(makeInstaller());
    const std::string url = d.urlFor("o=QuenthalRoot");
    // An empty message means the domain was accepted; a refusal returns the text to show, with the
    // domain's name in it.
    EXPECT_EQ(str(in->verifyInstallDomain(url.c_str(), "example.test")), "");
    EXPECT_EQ(str(in->verifyInstallDomain(url.c_str(), "nosuch.test")),
              "The Server Configuration directory subtree appears not to be set up\n"
              "correctly for the installation of Marquil Server products. Please contact\n"
              "your directory administrator to verify that the you have write\n"
              "access to nosuch.test\n");

    char *userUrl = nullptr, *bindDN = nullptr, *bindPwd = nullptr;
    EXPECT_EQ(str(in->getUserDirectory(url.c_str(), d.adminDN.c_str(), d.userPassword.c_str(),
                                       "second.test", &userUrl, &bindDN, &bindPwd)),
              "");
    EXPECT_EQ(take(userUrl), d.urlFor("dc=users,dc=test"));
    take(bindDN);
    take(bindPwd);
    // take() has freed all three. Without this reset, a failing call that left them untouched
    // would have them freed a second time below.
    userUrl = bindDN = bindPwd = nullptr;
    // The domain that passed verifyInstallDomain above still fails here, so the two checks are
    // independent.
    EXPECT_EQ(str(in->getUserDirectory(url.c_str(), d.adminDN.c_str(), d.userPassword.c_str(),
                                       "example.test", &userUrl, &bindDN, &bindPwd)),
              "Setup is unable to detect User Directory Informations from the Server\n");
    take(userUrl);
    take(bindDN);
    take(bindPwd);
}

TEST(InstallerPageCallbacks, LocalLdapInfoIsCachedForTheRun) {
    vqtest::TempDir t("installer-local");
    std::filesystem::create_directories(t / "root/shared/config");
    std::filesystem::create_directories(t / "other/shared/config");
    // The two roots differ in port, id and domain, so the values read back show which one
    // answered: 3890 for root, 3891 for other.
    setupSetDefaultLdapInfo((t / "root").c_str(), "ldap://127.0.0.1:3890/o=QuenthalRoot", "admin",
                            "example.test");
    setupSetDefaultLdapInfo((t / "other").c_str(), "ldap://127.0.0.1:3891/o=QuenthalRoot", "other",
                            "other.test");
    std::unique_ptr<Installer> in(makeInstaller());
    char *url = nullptr, *id = nullptr, *domain = nullptr;
    // This directory is never created. The lookup fails, and the failure is not remembered: the
    // next call, with a recorded root, succeeds.
    in->serverRoot = (t / "empty").c_str();
    EXPECT_FALSE(in->getLocalLdapInfo(&url, &id, &domain));
    in->serverRoot = (t / "root").c_str();
    ASSERT_TRUE(in->getLocalLdapInfo(&url, &id, &domain));
    EXPECT_EQ(take(url), "ldap://127.0.0.1:3890/o=QuenthalRoot");
    EXPECT_EQ(take(id), "admin");
    EXPECT_EQ(take(domain), "example.test");
    // A later server root does not refresh it.
    in->serverRoot = (t / "other").c_str();
    // The id may be left out by passing null. Both url and domain still hold freed pointers, so
    // the ASSERT must stop the test before take() if the call fails.
    ASSERT_TRUE(in->getLocalLdapInfo(&url, nullptr, &domain));
    EXPECT_EQ(take(url), "ldap://127.0.0.1:3890/o=QuenthalRoot");
    EXPECT_EQ(take(domain), "example.test");
}

}  // namespace
