// The suite's configuration-directory tree against slapd: preparing a domain, the user-directory
// entries, an installation's host, server-group, product and server entries with their access
// rules, their removal, and names from outside kept inside their DN values and rule texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "directory_text.h"
#include "kit_directory.h"
#include "ldap_test_support.h"
#include "setupkit/dn_value.h"
#include "setupkit/ldap_connection.h"
#include "setupkit/ldap_entry.h"
#include "setupkit/setup_directory.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/loopback_listener.h"
#include "vqtest/temp_dir.h"

namespace {

using kitdirtest::kitDirectory;

// A plain substring search. Where a value must match to its end, callers put "\n" after it, so
// that a longer value with the same start does not pass.
bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

size_t countOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    // The search resumes one character further on, so overlapping matches count separately: "aa"
    // occurs twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Counts the pauses the directory layer asks for. SetUp resets it, and tests that expect work
// without waiting check that it is still 0.
int sleeps = 0;
// Returns at once, so no test really waits. The 0 is what POSIX sleep returns when the whole time
// has passed.
unsigned countSleep(unsigned) {
    ++sleeps;
    return 0;
}
// With a clock that stands still, the time stamp written into a product entry equals the one
// vqdir::timeStamp() gives later in the test.
std::time_t fixedClock() {
    return 1797500000;  // 2026-12-17 ...
}

// Gives a missing string a printable form for comparisons. The result may be the argument itself,
// so the original pointer is still the one to free.
const char* text(const char* s) {
    return s != nullptr ? s : "(null)";
}

// Gives each test an administrator connection to slapd, with the sleeper and clock hooks replaced
// for its duration. The directory itself is shared, so tests remove the subtrees they use before
// building them, to drop what an interrupted run left, and usually again at the end.
class SetupkitConfigTree : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok);
        vqdir::setSleeper(countSleep);
        vqdir::setClock(fixedClock);
        sleeps = 0;
        admin_ = connect("admin");
        ASSERT_NE(admin_, nullptr);
    }
    // GoogleTest runs this even after a failed assertion in SetUp. Both hooks are set through free
    // functions, not per connection, so they are cleared here to keep countSleep and fixedClock
    // out of later tests.
    void TearDown() override {
        setupDestroyLdap(admin_);
        vqdir::setSleeper(nullptr);
        vqdir::setClock(nullptr);
    }
    // Uses EXPECT because ASSERT needs a void function; callers therefore check the result for
    // null. The handle belongs to the caller and is released with setupDestroyLdap.
    Ldap* connect(const char* user) {
        Ldap* ld = nullptr;
        EXPECT_EQ(setupCreateLdap(&ld, dir_.urlFor("o=QuenthalRoot").c_str(), user,
                                  dir_.userPassword.c_str(), nullptr, nullptr),
                  0);
        return ld;
    }

    const kitdirtest::KitDirectory& dir_ = kitDirectory();
    Ldap* admin_ = nullptr;
};

TEST(SetupkitDirectoryText, NamesFromOutsideStayValues) {
    EXPECT_EQ(vq::escapeDnValue("host1.example.test"), "host1.example.test");
    EXPECT_EQ(vq::escapeDnValue("Server Group (2)"), "Server Group (2)");
    EXPECT_EQ(vq::escapeDnValue("a\"b,c)d"), "a\\22b\\2Cc)d");
    // Blanks are escaped at the two ends of the value, while "Server Group (2)" above keeps its
    // inner ones. The "#" stays as it is because it is not the first character here.
    EXPECT_EQ(vq::escapeDnValue(" #x+y;<z>=\\ "), "\\20#x\\2By\\3B\\3Cz\\3E\\3D\\5C\\20");
    EXPECT_EQ(vqdir::escapeFilterValue("/opt/suite"), "/opt/suite");
    // Filters have their own special characters: "*", both parentheses, the backslash and the
    // quote become hex pairs, while the slashes of a path stay.
    EXPECT_EQ(vqdir::escapeFilterValue("a*(b)\\\"c"), "a\\2A\\28b\\29\\5C\\22c");
    // A '"' cannot end the rule's quoted DN, so the rule keeps its own parts.
    std::string rule =
        vqdir::formatRule(DEFAULT_SIE_CONFIG_ACI, "cn=x\")(allow (all) userdn=\"ldap:///anyone");
    // The DN passed in carries two quotes of its own. Equal counts show that both were escaped and
    // that the rule has no quotes beyond its template's.
    EXPECT_EQ(countOf(rule, "\""), countOf(DEFAULT_SIE_CONFIG_ACI, "\""));
    // A bare name is completed to a DN below the root, while a value that is already a DN comes
    // back unchanged. This is why callers may pass a domain in either form.
    EXPECT_EQ(vq::adminDomainDN("sales"), "ou=sales, o=QuenthalRoot");
    EXPECT_EQ(vq::adminDomainDN("ou=sales, o=x"), "ou=sales, o=x");
    EXPECT_EQ(vqdir::normalizeDn("cn=a , ou = b,o=c"), "cn=a,ou=b,o=c");
    // An escaped comma belongs to the value, so the blank after it is kept; the blank after the
    // separating comma goes.
    EXPECT_EQ(vqdir::normalizeDn("cn=a\\, b, o=c"), "cn=a\\, b,o=c");
}

TEST_F(SetupkitConfigTree, InstallFrameworkPreparesTheDomainOnce) {
    const std::string prefs = "ou=Global Preferences,ou=example.test,o=QuenthalRoot";
    const std::string probe = "cn=Delete Me,ou=example.test,o=QuenthalRoot";
    // Starts without the preferences entry, so the first successful call has to create it and the
    // second one meets it already there.
    dir_.removeTree(prefs);
    // The framework call reports a missing domain as 155, the plain check as 153, and a null
    // domain as 144. Callers that tell these cases apart depend on the exact numbers.
    EXPECT_EQ(setupInstallFramework(admin_, "nowhere.test"), 155);
    EXPECT_EQ(setupCheckAdminDomain(admin_, "nowhere.test"), 153);
    EXPECT_EQ(setupCheckAdminDomain(admin_, "example.test"), 0);
    EXPECT_EQ(setupCheckAdminDomain(admin_, nullptr), 144);

    // A reader may not write: nothing is written.
    Ldap* viewer = connect("viewer");
    ASSERT_NE(viewer, nullptr);
    // 50 is LDAP's own code for insufficient access, passed through unchanged. The two empty
    // searches after it show that the refusal came before anything was stored.
    EXPECT_EQ(setupInstallFramework(viewer, "example.test"), 50);
    EXPECT_EQ(dir_.search(prefs), "");
    EXPECT_EQ(dir_.search(probe), "");

    ASSERT_EQ(setupInstallFramework(admin_, "example.test"), 0);
    std::string first = dir_.search(prefs);
    EXPECT_TRUE(has(first, std::string("aci: ") + DEFAULT_GLOBAL_PREFS_ACI + "\n")) << first;
    EXPECT_TRUE(
        has(first, "description: Default branch for Quenthal Server Products Global Preferences"))
        << first;
    // The write check works by adding an entry under this name, so after a successful run it must
    // be gone again.
    EXPECT_EQ(dir_.search(probe), "");

    // Another rule on the entry and a probe left over from an earlier run.
    ASSERT_EQ(
        vqtest::runCommand(
            "ldapmodify -x -H " + vqtest::quote(dir_.url) + " -D " + vqtest::quote(dir_.rootDN) +
                " -w " + vqtest::quote(dir_.rootPassword) + " >/dev/null 2>&1",
            "dn: " + prefs + "\nchangetype: modify\nadd: aci\naci: (targetattr=*)(extra)\n")
            .status,
        0);
    // Puts the probe in place beforehand. An add by the reader could now be answered with "already
    // exists" instead of a refusal, and that answer must not be taken for write access.
    ASSERT_EQ(dir_.modify("dn: " + probe + "\nobjectClass: vqResourceRef\ncn: Delete Me\n"), 0);
    // The leftover probe does not make the reader look able to write.
    EXPECT_EQ(setupIsSubTreeWritable(viewer, "ou=example.test,o=QuenthalRoot"), 50);
    setupDestroyLdap(viewer);
    ASSERT_EQ(setupInstallFramework(admin_, "example.test"), 0);
    std::string second = dir_.search(prefs);
    // A single rule is left: the second run replaced the extra one added above instead of keeping
    // it beside the default.
    EXPECT_EQ(countOf(second, "aci: "), 1u) << second;
    EXPECT_TRUE(has(second, std::string("aci: ") + DEFAULT_GLOBAL_PREFS_ACI + "\n")) << second;
    EXPECT_EQ(dir_.search(probe), "");
    EXPECT_EQ(sleeps, 0);

    // Without a domain, the servers' container is prepared.
    EXPECT_EQ(setupInstallFramework(admin_, nullptr), 0);
    EXPECT_NE(dir_.search("ou=Global Preferences,ou=QuenthalServers,o=QuenthalRoot"), "");
    // Removes the preferences made by the call without a domain, since they lie outside the
    // example.test subtree.
    dir_.removeTree("ou=Global Preferences,ou=QuenthalServers,o=QuenthalRoot");
}

TEST_F(SetupkitConfigTree, WithoutTheConfigurationRoot) {
    vqtest::TempDir tmp("vqkit-tree");
    // The server answers but holds no entries, so the configuration root is missing while the
    // connection works.
    vqtest::writeFile(tmp / "directory.json", "{\"entries\": {}}");
    vqldaptest::FakeServer server("directory:" + (tmp / "directory.json"));
    std::string url = "ldap://127.0.0.1:" + std::to_string(server.port()) + "/o=QuenthalRoot";
    EXPECT_EQ(setupVerifyAdminDomain(url.c_str(), "example.test"), 149);
    // finish() ends the fake server and hands over its log. Searching it for "modify" shows that
    // verifying a domain changes nothing, even when the root is absent.
    std::string log = server.finish();
    EXPECT_EQ(log.find("modify"), std::string::npos) << log;
    EXPECT_EQ(setupVerifyAdminDomain(dir_.urlFor("o=QuenthalRoot").c_str(), "example.test"), 0);
    // With nobody listening the result is 151, which keeps an unreachable server distinct from the
    // 149 of a reachable one without the root.
    std::string closed = "ldap://127.0.0.1:" + std::to_string(vqtest::closedPort()) + "/o=x";
    EXPECT_EQ(setupVerifyAdminDomain(closed.c_str(), "example.test"), 151);
}

TEST_F(SetupkitConfigTree, GuessesTheFirstDomain) {
    // The server's first domain, as ldapsearch sees it.
    std::string listed = dir_.search("o=QuenthalRoot", "one", "(objectClass=vqAdminDomain)", "ou");
    // The leading newline ties the match to an attribute line, so the "ou=" inside the dn line is
    // passed over. The 5 added below is the length of this marker, and the value runs to the next
    // newline.
    size_t at = listed.find("\nou: ");
    ASSERT_NE(at, std::string::npos);
    std::string first = listed.substr(at + 5, listed.find('\n', at + 5) - at - 5);
    char* guessed = setupGuessAdminDomainName(dir_.urlFor("o=QuenthalRoot").c_str(), "admin",
                                              dir_.userPassword.c_str());
    EXPECT_STREQ(text(guessed), first.c_str());
    // The guessed name is allocated for the caller. A failed bind or null arguments give null
    // instead, as the next checks show.
    free(guessed);
    EXPECT_EQ(guessAdminDomainName(dir_.urlFor("o=QuenthalRoot").c_str(), "admin", "wrong"),
              nullptr);
    EXPECT_EQ(setupGuessAdminDomainName(nullptr, nullptr, nullptr), nullptr);
}

TEST_F(SetupkitConfigTree, UserDirectoryRoundTrips) {
    const std::string domain = "ou=ud.test,o=QuenthalRoot";
    dir_.removeTree(domain);
    // Builds the domain by hand together with its Global Preferences entry, which is the parent of
    // the UserDirectory entry added next.
    ASSERT_EQ(dir_.modify("dn: " + domain +
                          "\nobjectClass: organizationalUnit\nobjectClass: vqAdminDomain\n\n"
                          "dn: ou=Global Preferences," +
                          domain + "\nobjectClass: organizationalUnit\n"),
              0);
    EXPECT_EQ(setupAddGlobalUserDirectory(admin_, "ud.test", nullptr, nullptr, nullptr), 144);
    // One URL may name several hosts separated by blanks. The first stays in vqDirectoryURL with
    // the suffix, and "h2:389 h3:389" goes to the failover list; reading the entry joins them into
    // the original URL again.
    ASSERT_EQ(setupAddGlobalUserDirectory(admin_, "ud.test", "ldap://h1:389 h2:389 h3:389/o=x",
                                          "cn=binder", "bind-secret"),
              0);
    std::string stored = dir_.search("cn=UserDirectory,ou=Global Preferences," + domain);
    EXPECT_TRUE(has(stored, "vqDirectoryURL: ldap://h1:389/o=x\n")) << stored;
    EXPECT_TRUE(has(stored, "vqDirectoryFailoverList: h2:389 h3:389\n")) << stored;
    EXPECT_TRUE(has(stored, "vqBindDN: cn=binder\n")) << stored;
    // An existing entry is left as it is.
    EXPECT_EQ(
        setupAddGlobalUserDirectory(admin_, "ud.test", "ldap://other:1/o=y", nullptr, nullptr), 0);
    char* url = nullptr;
    char* bindDN = nullptr;
    char* bindPassword = nullptr;
    // Each output string is a separate allocation, freed one by one below.
    ASSERT_EQ(getGlobalUserDirectory(admin_, "ud.test", &url, &bindDN, &bindPassword), 0);
    EXPECT_STREQ(text(url), "ldap://h1:389 h2:389 h3:389/o=x");
    EXPECT_STREQ(text(bindDN), "cn=binder");
    EXPECT_STREQ(text(bindPassword), "bind-secret");
    free(url);
    free(bindDN);
    free(bindPassword);

    dir_.removeTree("cn=UserDirectory,ou=Global Preferences," + domain);
    // The domain is given as a full DN this time. A single host stores the failover list with an
    // empty value, and a null bind DN leaves vqBindDN out altogether.
    ASSERT_EQ(
        setupAddGlobalUserDirectory(admin_, domain.c_str(), "ldap://h1:389/o=x", nullptr, nullptr),
        0);
    stored = dir_.search("cn=UserDirectory,ou=Global Preferences," + domain);
    EXPECT_TRUE(has(stored, "vqDirectoryFailoverList:\n")) << stored;
    EXPECT_FALSE(has(stored, "vqBindDN")) << stored;
    url = nullptr;
    // Null for the bind outputs means that the caller does not want them.
    ASSERT_EQ(setupGetGlobalUserDirectory(admin_, "ud.test", &url, nullptr, nullptr), 0);
    EXPECT_STREQ(text(url), "ldap://h1:389/o=x");
    free(url);
    url = strdup("stale");
    free(url);
    EXPECT_EQ(setupGetGlobalUserDirectory(admin_, "nowhere.test", &url, nullptr, nullptr), 153);
    // The variable held a non-null pointer before the call, so the null was stored by it: a failed
    // lookup clears its output.
    EXPECT_EQ(url, nullptr);
    dir_.removeTree(domain);
}

// The entries of an installation, in the version-4 form slapd gets (it publishes no version).
TEST_F(SetupkitConfigTree, InstallationEntriesAreWrittenAndRemoved) {
    const std::string domainDN = "ou=sie.test,o=QuenthalRoot";
    dir_.removeTree(domainDN);
    ASSERT_EQ(dir_.modify("dn: " + domainDN +
                          "\nobjectClass: organizationalUnit\nobjectClass: vqAdminDomain\n"),
              0);
    ASSERT_STREQ(setupGetServerVersion(admin_), "4.0");
    // The order matters: this call creates the Global Preferences entry that holds the user
    // directory added next, and the installation's group later leads to that user directory.
    ASSERT_EQ(setupInstallFramework(admin_, "sie.test"), 0);
    ASSERT_EQ(setupAddGlobalUserDirectory(
                  admin_, "sie.test", "ldap://users.example.test:389/dc=users", nullptr, nullptr),
              0);

    const char* host = "host1.example.test";
    // A product name with the characters that would end a DN value, a filter or a rule.
    const char* productName = "Suite \"X\", (beta)";
    // Builds the same server and product pair for both installations. The entries exist in memory
    // until setupCreateSIE writes them, and the test destroys all four at the end.
    auto make = [&](LdapEntry*& server, LdapEntry*& product) {
        product = setupCreateLdapEntry(admin_);
        setupAddLdapAttribute(product, "objectclass", "top");
        setupAddLdapAttribute(product, "cn", productName);
        setupAddLdapAttribute(product, "vqProductVersion", "7.1");
        server = setupCreateLdapEntry(admin_);
        setupAddLdapAttribute(server, "objectclass", "quenthalServer");
        setupAddLdapAttribute(server, "vqServerID", "ds-main");
        setupAddLdapAttribute(server, "serverProductName", "Directory");
    };
    LdapEntry* server = nullptr;
    LdapEntry* product = nullptr;
    make(server, product);
    EXPECT_EQ(setupCreateSIE(server, product, host, nullptr, "sie.test"), 144);
    // This entry has an object class but no vqServerID to name it by, and it is refused with 154.
    // A null configuration root is refused with 144.
    LdapEntry* plain = setupCreateLdapEntry(admin_);
    setupAddLdapAttribute(plain, "objectclass", "top");
    EXPECT_EQ(setupCreateSIE(plain, product, host, "/opt/suite", "sie.test"), 154);
    setupDestroyLdapEntry(plain);
    // Just the domain and its preferences exist so far, so this one call writes the whole chain of
    // host, server group, product and server.
    ASSERT_EQ(setupCreateSIE(server, product, host, "/opt/suite", "sie.test"), 0);
    EXPECT_EQ(sleeps, 0);

    // The DNs below are written without blanks for searching and for comparing uniqueMember
    // values. The two with ", " between their parts are needed because rule texts are compared
    // character by character and carry that form.
    const std::string hostDN = "cn=host1.example.test," + domainDN;
    const std::string groupDN = "cn=Server Group," + hostDN;
    const std::string productDN = "cn=Suite \\22X\\22\\2C (beta)," + groupDN;
    const std::string serverDN = "cn=ds-main," + productDN;
    // The administration server's name uses the first label of the host, so host1.example.test
    // gives admin-serv-host1. The group's access rule names this DN.
    const std::string adminServerDN =
        "cn=admin-serv-host1, cn=Quenthal Administration Server, cn=Server Group, "
        "cn=host1.example.test, ou=sie.test, o=QuenthalRoot";
    std::string hostEntry = dir_.search(hostDN);
    EXPECT_TRUE(has(hostEntry, "objectClass: vqHost")) << hostEntry;
    // Each parent records its child in uniqueMember: host to group, group to product, product to
    // server.
    EXPECT_TRUE(has(hostEntry, "uniqueMember: " + groupDN)) << hostEntry;
    EXPECT_FALSE(has(hostEntry, "aci:")) << hostEntry;  // version 4
    std::string domainEntry = dir_.search(domainDN);
    EXPECT_TRUE(has(domainEntry,
                    "aci: (targetattr=*)(targetfilter=(ou=sie.test))(version 3.0; acl \"Enable "
                    "anonymous access\"; allow(read,search) userdn=\"ldap:///anyone\";)\n"))
        << domainEntry;
    std::string group = dir_.search(groupDN);
    EXPECT_TRUE(has(group, "vqConfigRoot: /opt/suite")) << group;
    EXPECT_TRUE(has(group, "vqAdminGroupName: Server Group")) << group;
    EXPECT_TRUE(
        has(group, "aci: " + vqdir::formatRule(DEFAULT_ADMINGRP4_ACI, adminServerDN) + "\n"))
        << group;
    EXPECT_EQ(countOf(group, "aci: "), 1u) << group;
    EXPECT_TRUE(has(group, "uniqueMember: " + productDN)) << group;
    std::string productEntry = dir_.search(productDN);
    // The cn attribute keeps the name as given; the quotes and the comma are escaped just in the
    // DN.
    EXPECT_TRUE(has(productEntry, "cn: Suite \"X\", (beta)\n")) << productEntry;
    EXPECT_TRUE(has(productEntry, "installationTimeStamp: " + vqdir::timeStamp())) << productEntry;
    EXPECT_TRUE(has(productEntry, "uniqueMember: " + serverDN)) << productEntry;
    std::string serverEntry = dir_.search(serverDN);
    EXPECT_TRUE(has(serverEntry, "serverHostname: host1.example.test")) << serverEntry;
    const std::string kitServerDN =
        "cn=ds-main, cn=Suite \\22X\\22\\2C (beta), cn=Server Group, cn=host1.example.test, "
        "ou=sie.test, o=QuenthalRoot";
    // The product name reaches both rules through the server's DN. Its quotes arrive as \22, so
    // each rule has as many quotes as its template.
    for (const char* templ : {DEFAULT_SIE_ACI_1, DEFAULT_SIE_ACI_2}) {
        std::string rule = vqdir::formatRule(templ, kitServerDN);
        EXPECT_EQ(countOf(rule, "\""), countOf(templ, "\""));
        EXPECT_TRUE(has(serverEntry, "aci: " + rule + "\n")) << serverEntry;
    }

    // The installation's user directory: through the group's reference to the domain's.
    char* url = nullptr;
    // Host and configuration root together select the server group. With /opt/none no group
    // matches and the answer is 153.
    ASSERT_EQ(getLocalUserDirectory(admin_, "sie.test", host, "/opt/suite", &url, nullptr, nullptr),
              0);
    EXPECT_STREQ(text(url), "ldap://users.example.test:389/dc=users");
    free(url);
    EXPECT_EQ(
        setupGetLocalUserDirectory(admin_, "sie.test", host, "/opt/none", &url, nullptr, nullptr),
        153);
    EXPECT_EQ(setupGetUserDirectory(admin_, kitServerDN.c_str(), &url, nullptr, nullptr), 153);

    // Version attributes.
    LdapEntry* values = setupCreateLdapEntry(admin_);
    setupAddLdapAttribute(values, "vqVendor", "Vandrel");
    setupAddLdapAttribute(values, "vqBuildNumber", "2026.351");
    // A host without an entry has nothing to update and counts as success, whereas a missing
    // domain is an error, 155.
    EXPECT_EQ(setupUpdateISIEVersionInfo(admin_, values, productName, "nohost.example.test",
                                         "/opt/suite", "sie.test"),
              0);
    EXPECT_EQ(
        setupUpdateISIEVersionInfo(admin_, values, productName, host, "/opt/suite", "nowhere.test"),
        155);
    // The update makes the product's version attributes match the given values: vendor and build
    // number are added, and vqProductVersion, absent from the values, is dropped.
    ASSERT_EQ(updateISIEVersionInfo(admin_, values, productName, host, "/opt/suite", "sie.test"),
              0);
    productEntry = dir_.search(productDN);
    EXPECT_TRUE(has(productEntry, "vqVendor: Vandrel\n")) << productEntry;
    EXPECT_TRUE(has(productEntry, "vqBuildNumber: 2026.351\n")) << productEntry;
    // Attributes the values lack are removed.
    EXPECT_FALSE(has(productEntry, "vqProductVersion")) << productEntry;
    setupDestroyLdapEntry(values);

    // A second installation on the host: its group takes the next free name.
    ASSERT_EQ(dir_.modify("dn: cn=Server Group (2)," + hostDN +
                          "\nobjectClass: vqResourceRef\ncn: Server Group (2)\n"),
              0);
    LdapEntry* server2 = nullptr;
    LdapEntry* product2 = nullptr;
    make(server2, product2);
    // Another configuration root means another group, not a reuse of the first. "Server Group" is
    // taken by the first installation and "(2)" by the entry just added, so the new one becomes
    // "(3)".
    ASSERT_EQ(setupCreateSIE(server2, product2, host, "/opt/other", "sie.test"), 0);
    EXPECT_NE(dir_.search("cn=ds-main,cn=Suite \\22X\\22\\2C (beta),cn=Server Group (3)," + hostDN),
              "");

    // Removal prunes the parents left empty, up to the host, which still has groups.
    EXPECT_EQ(setupRemoveSIE(admin_, (serverDN + "x").c_str(), 1), 150);
    // Removing the server leaves its product empty, and removing that leaves the first group
    // empty, so both go too. The host stays because groups (2) and (3) are still below it.
    ASSERT_EQ(removeSIE(admin_, kitServerDN.c_str(), 1), 0);
    EXPECT_EQ(dir_.search(productDN), "");
    EXPECT_EQ(dir_.search(groupDN), "");
    EXPECT_NE(dir_.search(hostDN), "");
    EXPECT_NE(dir_.search("cn=Server Group (3)," + hostDN), "");
    // Removing an entry below a subtree that is not the configuration root's stops at once.
    EXPECT_EQ(setupRemoveISIE(admin_, "uid=juser,dc=users,dc=test"), 0);
    EXPECT_NE(dir_.search("uid=juser,dc=users,dc=test"), "");

    // The entries were created on admin_, so they are destroyed before TearDown closes that
    // connection.
    for (LdapEntry* e : {server, product, server2, product2}) setupDestroyLdapEntry(e);
    dir_.removeTree(domainDN);
}

// The product is written below a server group that the administrator may not change: the group
// cannot record the product among its members, and that failed write is the installation's result
// (the server entry is not written).
TEST_F(SetupkitConfigTree, AProductTheGroupCannotRecordFailsTheInstallation) {
    const std::string domainDN = "ou=held.test,o=QuenthalRoot";
    const std::string hostDN = "cn=held.example.test," + domainDN;
    const std::string groupDN = "cn=Server Group," + hostDN;
    dir_.removeTree(domainDN);
    // Host and group are written in advance. The group's vqConfigRoot equals the path passed to
    // setupCreateSIE, so the call uses this group and does not create one of its own.
    ASSERT_EQ(dir_.modify("dn: " + domainDN +
                          "\nobjectClass: organizationalUnit\nobjectClass: vqAdminDomain\n\n"
                          "dn: " +
                          hostDN +
                          "\nobjectClass: groupOfUniqueNames\nobjectClass: vqHost\n"
                          "cn: held.example.test\n\n"
                          "dn: " +
                          groupDN +
                          "\nobjectClass: vqAdminGroup\ncn: Server Group\n"
                          "vqAdminGroupName: Server Group\nvqConfigRoot: /opt/held\n"),
              0);
    LdapEntry* product = setupCreateLdapEntry(admin_);
    setupAddLdapAttribute(product, "objectclass", "top");
    setupAddLdapAttribute(product, "cn", "Held Suite");
    setupAddLdapAttribute(product, "vqProductVersion", "7.1");
    LdapEntry* server = setupCreateLdapEntry(admin_);
    setupAddLdapAttribute(server, "objectclass", "quenthalServer");
    setupAddLdapAttribute(server, "vqServerID", "ds-held");

    EXPECT_EQ(setupCreateSIE(server, product, "held.example.test", "/opt/held", "held.test"),
              LDAP_INSUFFICIENT_ACCESS);
    const std::string productDN = "cn=Held Suite," + groupDN;
    // The product was written before the group's update failed, and it stays: the call does not
    // undo its earlier steps. A caller that gets this error may find a partial installation.
    EXPECT_NE(dir_.search(productDN), "");
    std::string group = dir_.search(groupDN);
    EXPECT_FALSE(has(group, "uniqueMember: " + productDN)) << group;
    EXPECT_EQ(dir_.search("cn=ds-held," + productDN), "");

    setupDestroyLdapEntry(server);
    setupDestroyLdapEntry(product);
    dir_.removeTree(domainDN);
}

TEST_F(SetupkitConfigTree, AccessRuleForAConfigurationEntry) {
    LdapEntry* entry = setupCreateLdapEntry(admin_);
    EXPECT_EQ(setupCreateACIForConfigEntry(entry, nullptr), 144);
    // The rule is added to the entry in memory and read back from there; the test does not write
    // it to the server.
    ASSERT_EQ(createACIForConfigEntry(entry, "cn=Group, o=QuenthalRoot"), 0);
    char** all = getLdapAttributes(entry, "aci");
    // Must hold before the array is indexed. The array ends with a null pointer, so a null in
    // all[1] means there is exactly one rule.
    ASSERT_NE(all, nullptr);
    EXPECT_STREQ(all[0],
                 "(targetattr=*)(version 3.0; acl \"Enable Server configuration\"; allow (all) "
                 "groupdn=\"ldap:///cn=Group, o=QuenthalRoot\";)");
    EXPECT_EQ(all[1], nullptr);
    // The values are released through the entry they were read from, so this comes before the
    // entry is destroyed.
    freeLdapAttributes(entry, all);
    setupDestroyLdapEntry(entry);
    // A null suffix is accepted as nothing to do and returns 0, unlike the null arguments above
    // that give 144.
    EXPECT_EQ(setupCreateSuffix(admin_, nullptr), 0);
}

}  // namespace
