// SetUp: loading the suite installed under a server root, the recorded configuration directory,
// the directory checks of the shared pages against slapd (and a port where nothing listens), and
// the orderly end of the program.
#include "setupkit/set_up.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kit_directory.h"
#include "ldap_test_support.h"
#include "setupkit/page_texts.h"
#include "setupkit/terminal_screen.h"
#include "vqtest/child.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/loopback_listener.h"
#include "vqtest/temp_dir.h"

namespace {

using kitdirtest::kitDirectory;
using vqtest::fileExists;
using vqtest::writeFile;

// A null data pointer becomes an empty string here, because building a std::string from null is
// undefined. A value that is not set therefore compares equal to "".
std::string text(const VqString& s) {
    return s.data() ? s.data() : "";
}
// This overload keeps null apart from empty: a null pointer reads "(null)", so an expectation of
// "" fails on it.
std::string text(const char* s) {
    return s ? s : "(null)";
}

// Each test gets a new fixture object, so a test may delete or rewrite files under root_ without
// affecting the next one. Inside these tests the inherited SetUp method hides the class of the
// same name, hence the spelling ::SetUp for the object under test.
class SetUpTest : public testing::Test {
  protected:
    void SetUp() override {
        root_ = tmp_.path() + "/root";
        installSuite(root_);
    }
    // A server root holding the fixture suite in its setup folder and a recorded directory.
    void installSuite(const std::string& at) {
        // The setup folder must not exist yet: cp -r would otherwise put the suite at setup/suite
        // instead of making it the setup folder itself. ASSERT_EQ leaves only this helper, but a
        // fatal failure during SetUp also keeps gtest from running the test body.
        ASSERT_EQ(0, vqtest::exitCode("mkdir -p " + vqtest::quote(at + "/shared/config") +
                                      " && cp -r " + vqtest::quote(VQ_TEST_DATA_DIR "/suite") +
                                      " " + vqtest::quote(at + "/setup")));
        // The lines mix a blank and a colon after the key, and the tests expect both forms to be
        // read. ConfigURL comes back as ConfigDirectoryLdapURL and admnm as
        // ConfigDirectoryAdminID.
        writeFile(at + "/shared/config/ldap.conf",
                  "ConfigURL ldap://127.0.0.1:3890/o=QuenthalRoot\nadmnm admin\n"
                  "AdminDomain: example.test\n");
    }
    vqtest::TempDir tmp_{"vqsetup"};
    std::string root_;
};

TEST_F(SetUpTest, InstalledSuiteIsLoadedOncePerRoot) {
    ::SetUp setup;
    EXPECT_EQ(-1, setup.getInstalledProducts(VqString((tmp_.path() + "/none").c_str())));
    ASSERT_EQ(0, setup.getInstalledProducts(VqString(root_.c_str())));
    EXPECT_EQ(3, setup.oldFarrowend()->numComponents());
    const int leaves = setup.oldComponents->count;
    EXPECT_GT(leaves, 0);
    EXPECT_EQ(root_, text(setup.installedInfo.get("ServerRoot")));
    EXPECT_EQ("ldap://127.0.0.1:3890/o=QuenthalRoot",
              text(setup.installedInfo.get("ConfigDirectoryLdapURL")));
    EXPECT_EQ("admin", text(setup.installedInfo.get("ConfigDirectoryAdminID")));
    EXPECT_EQ("example.test", text(setup.installedInfo.get("AdminDomain")));
    // The same root again: nothing is read.
    unlink((root_ + "/setup/setup.inf").c_str());
    // With setup.inf gone, a 0 can only come from the suite already held in memory.
    EXPECT_EQ(0, setup.getInstalledProducts(VqString(root_.c_str())));
    EXPECT_EQ(leaves, setup.oldComponents->count);
    // Another root without setup.inf: -1, the earlier suite is dropped, and the root is kept.
    const std::string other = tmp_.path() + "/other";
    mkdir(other.c_str(), 0755);
    EXPECT_EQ(-1, setup.getInstalledProducts(VqString(other.c_str())));
    EXPECT_EQ(0, setup.oldComponents->count);
    EXPECT_TRUE(setup.installedInfo.isEmpty());
    EXPECT_EQ(other, text(setup.serverRoot));
    // The failed call above still recorded this root, so asking again takes the same-root path and
    // gives 0 with no components loaded. A 0 alone does not prove that a suite is present.
    EXPECT_EQ(0, setup.getInstalledProducts(VqString(other.c_str())));
}

TEST_F(SetUpTest, ExistingLdapCheckCopiesAUsableRecord) {
    ::SetUp setup;
    NVPair answers;
    setup.answers = &answers;
    ASSERT_EQ(0, setup.getInstalledProducts(VqString(root_.c_str())));
    EXPECT_EQ(0, setup.existingLdapCheck());
    EXPECT_EQ("ldap://127.0.0.1:3890/o=QuenthalRoot", text(answers.get("ConfigDirectoryLdapURL")));
    EXPECT_EQ("admin", text(answers.get("ConfigDirectoryAdminID")));
    EXPECT_EQ("example.test", text(answers.get("AdminDomain")));
    // A recorded URL that is no LDAP URL leaves the answers as they are.
    writeFile(root_ + "/shared/config/ldap.conf", "ConfigURL http://x/\nAdminDomain: other\n");
    // Emptied first, so that values from the successful check cannot be mistaken for a new copy.
    answers.clear();
    // getInstalledProducts is not called again after the rewrite, so -1 shows that the check reads
    // ldap.conf itself and does not rely on the valid URL loaded earlier.
    EXPECT_EQ(-1, setup.existingLdapCheck());
    // The valid AdminDomain line is not copied either: a bad URL rejects the record as a whole.
    EXPECT_TRUE(answers.isEmpty());
}

TEST_F(SetUpTest, DirectoriesAndUserDefaults) {
    const std::string home = tmp_.path() + "/home";
    mkdir(home.c_str(), 0755);
    writeFile(home + "/.vqsetup-default", "[General]\nServerRoot=   /opt/vq\n");
    // Copied into a string because the pointer from getenv may not survive the setenv below. An
    // unset HOME is later restored as an empty one.
    std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", home.c_str(), 1);
    ::SetUp setup;
    // HOME is needed only while the constructor runs, which is when the defaults file is read. The
    // blanks after "ServerRoot=" are dropped from the value.
    setenv("HOME", oldHome.c_str(), 1);
    EXPECT_EQ("/opt/vq", text(setup.userDefaults.get("ServerRoot")));
    char cwd[4096];
    ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
    EXPECT_EQ(cwd, text(setup.currentDir));
    EXPECT_EQ(nullptr, setup.answers);
    EXPECT_EQ(nullptr, setup.wizard);
}

TEST_F(SetUpTest, TemporaryDirectoryWhenTheWorkingOneIsNotWritable) {
    // The working directory and TMPDIR belong to the whole process, so they are changed in a child
    // to leave the other tests alone.
    vqtest::ChildResult r = vqtest::runInChild([&] {
        // A working directory that went away cannot be written, whoever runs the test.
        const std::string gone = tmp_.path() + "/gone";
        mkdir(gone.c_str(), 0755);
        // If this setup step fails, the child exits without printing and the comparison of its
        // output fails.
        if (chdir(gone.c_str()) != 0 || rmdir(gone.c_str()) != 0) std::exit(3);
        setenv("TMPDIR", tmp_.path().c_str(), 1);
        ::SetUp setup;
        std::printf("%s\n", text(setup.tempDir).c_str());
    });
    EXPECT_EQ(tmp_.path() + "\n", r.out);
}

TEST(SetUpDirectory, VerifyLdapUserGivesThePageTexts) {
    const auto& dir = kitDirectory();
    ASSERT_TRUE(dir.ok);
    // The page texts are global to the process. Overrides left by another test would change both
    // the messages and the expected texts fetched below.
    globalResource.clear();
    ::SetUp setup;
    const std::string url = dir.urlFor("o=QuenthalRoot");
    const std::string closed =
        "ldap://127.0.0.1:" + std::to_string(vqtest::closedPort()) + "/o=QuenthalRoot";
    struct Case {
        std::string url;
        const char* user;
        std::string password;
        std::string expected;
    };
    // An empty expected text means the user was accepted. The admin is tried both by ID and by
    // full DN, and a URL without a port counts as invalid.
    const Case cases[] = {
        {url, "admin", dir.userPassword, ""},
        {url, dir.adminDN.c_str(), dir.userPassword, ""},
        {url, "admin", "wrong", "Insufficient authorization.\n"},
        {url, dir.adminDN.c_str(), "wrong", "Insufficient authorization.\n"},
        // An unknown user ID is not found (153), which the table does not name.
        {url, "nobody", dir.userPassword, text(getResource("message_verifyldapuser6"))},
        {closed, "admin", "pw", text(getResource("message_verifyldapuser4"))},
        {"ldap://127.0.0.1/o=QuenthalRoot", "admin", "pw",
         "Invalid URL \"ldap://127.0.0.1/o=QuenthalRoot\".\n"},
        {"not a url", "admin", "pw", "Invalid URL \"not a url\".\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url + " " + c.user + " " + c.password);
        EXPECT_EQ(c.expected,
                  text(setup.verifyLdapUser(c.url.c_str(), c.user, c.password.c_str())));
    }
    // An override of the URL text is filled without printf.
    NVPair info;
    info.set("message_verifyldapuser2", "Bad %n URL %s %s");
    initResource(&info);
    // Only the first %s is replaced, by the URL "x"; %n and the second %s stay as they are. As a
    // printf format, the same text would read arguments that were never passed, and %n would write
    // through one.
    EXPECT_EQ("Bad %n URL x %s", text(setup.verifyLdapUser("x", "a", "b")));
    // Drops the override so that later tests in this process see the default texts.
    globalResource.clear();
}

TEST(SetUpDirectory, VerifyLdapServerReportsOnlyUrlSuffixAndReachability) {
    const auto& dir = kitDirectory();
    ASSERT_TRUE(dir.ok);
    ::SetUp setup;
    const std::string closed =
        "ldap://127.0.0.1:" + std::to_string(vqtest::closedPort()) + "/o=QuenthalRoot";
    EXPECT_EQ("", text(setup.verifyLdapServer(dir.urlFor("o=QuenthalRoot").c_str())));
    EXPECT_EQ("The URL \"ldap:/x\" is not of valid format.\n",
              text(setup.verifyLdapServer("ldap:/x")));
    EXPECT_EQ("Cannot connect to URL \"" + closed +
                  "\".\n       The server may have been down. Please fix the problem\n"
                  "       before proceeding with installation.\n",
              text(setup.verifyLdapServer(closed.c_str())));
    // A refused search identity (146) is not this check's business.
    setup.searchDN = dir.adminDN.c_str();
    // The same wrong password makes verifyLdapUser report insufficient authorization, while here
    // the result stays empty because the server was reached.
    setup.searchPassword = "wrong";
    EXPECT_EQ("", text(setup.verifyLdapServer(dir.urlFor("o=QuenthalRoot").c_str())));
}

TEST_F(SetUpTest, TerminateRemovesTheAnswerFileAndLeavesScreenMode) {
    const std::string answers = tmp_.path() + "/answers";
    writeFile(answers, "x");
    // terminate ends the process, so it runs in a child whose status and output can be examined.
    vqtest::ChildResult r = vqtest::runInChild([&] {
        setenv("TERM", "vt100", 1);
        DialogManager::enableWinMode();
        // The handler runs during exit, after terminate has done its work, so it prints the final
        // screen state. It also requires terminate to end through exit, since _exit would skip the
        // handler.
        std::atexit([] { std::printf("\nscreen left: %d\n", w_isendwin()); });
        ::SetUp setup;
        setup.tempAnswerFile = answers.c_str();
        setup.terminate(7);
    });
    EXPECT_EQ(7, r.status);
    EXPECT_FALSE(fileExists(answers));
    // Searched for rather than compared whole, since the output also carries the terminal's
    // control sequences.
    EXPECT_NE(std::string::npos, r.out.find("screen left: 1")) << r.out;
    // Without a name nothing is removed.
    writeFile(answers, "x");
    r = vqtest::runInChild([&] {
        ::SetUp setup;
        // tempAnswerFile is left unset here, so the file written again above must survive.
        setup.terminate(0);
    });
    EXPECT_EQ(0, r.status);
    EXPECT_TRUE(fileExists(answers));
}

}  // namespace
