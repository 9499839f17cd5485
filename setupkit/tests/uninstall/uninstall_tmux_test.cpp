// The uninstall program's pages in a real terminal: the selection page chooses by whole numbers
// ("12" in a list of twelve is item 12 alone), a dependency conflict keeps the page, a recorded
// directory that cannot be reached offers local removal or the address page, a recorded directory
// that answers asks for its administrator (checked against slapd), a recorded "ldaps" address is
// offered as the plain one, and Ctrl-C or Ctrl-\ at a page ends with status 2, leaves no temporary
// file and gives the terminal back as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "kit_directory.h"
#include "tmux_pane.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"

namespace {

using vqtest::fileExists;
using vqtest::quote;
using vqtest::writeFile;

class UninstallTmux : public TmuxPane {
  protected:
    // A server root with `count` single-component products p1..pN, each with one file; p2
    // depends on p1.
    void buildRoot(int count, bool useLdap = false) {
        scratch_ = std::make_unique<vqtest::TempDir>("vquninsttmux");
        t_ = scratch_->path();
        root_ = t_ + "/root";
        for (const char* d : {"", "/setup", "/bin", "/shared", "/shared/config", "/tmp"})
            mkdir((root_ + d).c_str(), 0755);
        mkdir((t_ + "/tmp").c_str(), 0700);
        writeFile(root_ + "/.farrowend", "");
        symlink(VQ_PROGRAM_UNINSTALL, (root_ + "/uninstall").c_str());
        std::string suite = "[General]\nName=   Test Suite\nVendor=   Test Vendor\nComponents=   ";
        std::string sections;
        for (int i = 1; i <= count; ++i) {
            const std::string n = "p" + std::to_string(i);
            suite += (i > 1 ? "," : "") + n;
            sections += "\n[" + n + "]\nComponentInfoFile=   " + n + "/" + n + ".inf\n";
            mkdir((root_ + "/setup/" + n).c_str(), 0755);
            writeFile(root_ + "/setup/" + n + "/" + n + ".inf",
                      "[General]\nNickName=   " + n + "\nName=   Product " + std::to_string(i) +
                          "\n" + (i == 2 ? "Dependencies=   p1\n" : "") +
                          (useLdap ? "UseLDAP=   True\n" : ""));
            writeFile(root_ + "/bin/" + n, "x");
            writeFile(root_ + "/setup/" + n + "/" + n + ".log", root_ + "/bin/" + n + "   0\n");
        }
        writeFile(root_ + "/setup/setup.inf", suite + "\n" + sections);
    }
    // Runs the program in the pane on a terminal of that type; the pane's shell keeps `stty -a`
    // from before and after it.
    void start(const std::string& term = "vt100") {
        run("stty -a > " + quote(t_ + "/stty.before") + "; " + quote(root_ + "/uninstall") +
                "; s=\\$?; stty -a > " + quote(t_ + "/stty.after") + "; (exit \\$s)",
            "Select the components you wish to uninstall (default: all)",
            "HOME=" + quote(t_) + " TMPDIR=" + quote(t_ + "/tmp") + " TERM=" + term);
    }
    bool finished() {
        return waitFor([&] { return !exitStatus().empty(); });
    }
    std::string tempListing() { return vqtest::capture("ls -A " + quote(t_ + "/tmp")); }

    std::unique_ptr<vqtest::TempDir> scratch_;
    std::string t_, root_;
};

TEST_F(UninstallTmux, TwelveChoosesOnlyItemTwelve) {
    buildRoot(12);
    start();
    EXPECT_TRUE(screenShows("12. Product 12")) << screen();
    keys("1 2 Enter");
    ASSERT_TRUE(finished()) << screen();
    EXPECT_EQ("0", exitStatus());
    EXPECT_TRUE(screenShows("Uninstallation completed.")) << screen();
    EXPECT_FALSE(fileExists(root_ + "/bin/p12"));
    for (int i = 1; i <= 11; ++i)
        EXPECT_TRUE(fileExists(root_ + "/bin/p" + std::to_string(i))) << i;
    const std::string suite = vqtest::readFile(root_ + "/setup/setup.inf");
    EXPECT_NE(std::string::npos, suite.find("Components=   p1,p2,p3,p4,p5,p6,p7,p8,p9,p10,p11\n"))
        << suite;
    EXPECT_EQ("", tempListing());
}

TEST_F(UninstallTmux, DependencyConflictKeepsThePageThenAllGoes) {
    buildRoot(3);
    start();
    keys("1 Enter");  // p2 depends on p1 and stays
    ASSERT_TRUE(screenShows("ERROR: Product 2 is dependent on Product 1.")) << screen();
    keys("Enter");
    ASSERT_TRUE(screenShows("Select the components you wish to uninstall")) << screen();
    keys("C-u a l l Enter");
    ASSERT_TRUE(finished()) << screen();
    EXPECT_EQ("0", exitStatus());
    for (int i = 1; i <= 3; ++i) EXPECT_FALSE(fileExists(root_ + "/bin/p" + std::to_string(i)));
    EXPECT_FALSE(fileExists(root_ + "/setup"));
}

TEST_F(UninstallTmux, UnreachableDirectoryOffersLocalRemoval) {
    buildRoot(1, true);
    // A port nothing listens on.
    writeFile(root_ + "/shared/config/ldap.conf", "ConfigURL ldap://127.0.0.1:9/o=QuenthalRoot\n");
    start();
    keys("Enter");
    ASSERT_TRUE(screenShows("is down, unreachable, or the configured LDAP URL is not valid."))
        << screen();
    EXPECT_TRUE(screenShows("Would you like to continue with local uninstallation? [No]:"));
    // No: the address page, with the recorded address as its default; back, then yes.
    keys("Enter");
    ASSERT_TRUE(screenShows("[ldap://127.0.0.1:9/]")) << screen();
    keys("C-b");
    ASSERT_TRUE(screenShows("Would you like to continue with local uninstallation?")) << screen();
    keys("y Enter");
    ASSERT_TRUE(finished()) << screen();
    EXPECT_EQ("0", exitStatus());
    EXPECT_FALSE(fileExists(root_ + "/bin/p1"));
}

TEST_F(UninstallTmux, RecordedDirectoryAsksForItsAdministrator) {
    const kitdirtest::KitDirectory& dir = kitdirtest::kitDirectory();
    ASSERT_TRUE(dir.ok);
    buildRoot(1, true);
    writeFile(root_ + "/shared/config/ldap.conf",
              "ConfigURL " + dir.urlFor("o=QuenthalRoot") + "\nadmnm " + dir.adminDN + "\n");
    start();
    keys("Enter");
    ASSERT_TRUE(screenShows("[" + dir.adminDN.substr(0, 20))) << screen();
    keys("Enter");
    ASSERT_TRUE(screenShows("Password:")) << screen();
    keys("-l " + quote(dir.userPassword + "x"));
    keys("Enter");
    ASSERT_TRUE(screenShows("ERROR: Insufficient authorization.")) << screen();
    EXPECT_TRUE(fileExists(root_ + "/bin/p1"));
    keys("Enter");
    ASSERT_TRUE(screenShows("[" + dir.adminDN.substr(0, 20))) << screen();
    keys("Enter");
    ASSERT_TRUE(screenShows("Password:")) << screen();
    keys("-l " + quote(dir.userPassword));
    keys("Enter");
    ASSERT_TRUE(finished()) << screen();
    EXPECT_EQ("0", exitStatus());
    EXPECT_FALSE(fileExists(root_ + "/bin/p1"));
    EXPECT_EQ(std::string::npos, screen().find(dir.userPassword)) << screen();
    EXPECT_EQ("", tempListing());
}

TEST_F(UninstallTmux, RecordedLdapsAddressIsOfferedPlain) {
    buildRoot(1, true);
    writeFile(root_ + "/shared/config/ldap.conf",
              "ConfigURL ldaps://127.0.0.1:636/o=QuenthalRoot\n");
    start();
    keys("Enter");
    ASSERT_TRUE(screenShows("[ldap://127.0.0.1:389/]")) << screen();
    keys("C-c");
    ASSERT_TRUE(finished()) << screen();
    EXPECT_TRUE(fileExists(root_ + "/bin/p1"));
}

// Control-C and Control-\ alike.
TEST_F(UninstallTmux, InterruptAtThePage) {
    for (const auto& [key, signal] : {std::pair{"C-c", "2"}, std::pair{"'C-\\'", "3"}}) {
        buildRoot(2);
        start("screen");  // a terminal with an alternate screen
        EXPECT_EQ("1", alternateScreen());
        keys(key);
        ASSERT_TRUE(finished()) << screen();
        EXPECT_EQ("2", exitStatus()) << key;
        // The terminal is given back: the modes from before, the normal screen.
        EXPECT_EQ(vqtest::readFile(t_ + "/stty.before"), vqtest::readFile(t_ + "/stty.after"));
        EXPECT_EQ("0", alternateScreen());
        // The message follows the prompt on the screen and may wrap.
        EXPECT_TRUE(screenShows(std::string("Interrupt [") + signal + "].")) << screen();
        EXPECT_TRUE(screenShows("Uninstallation aborts.")) << screen();
        EXPECT_EQ("", tempListing());
        EXPECT_TRUE(fileExists(root_ + "/bin/p1"));
    }
}

}  // namespace
