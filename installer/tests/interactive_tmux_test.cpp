// The interactive `setup` in a real terminal (tmux, TERM=screen, 100x40) on the generated sample
// suite against the setup kit's slapd: the whole walk (what it installs equals a silent run's, no
// cache, the password never on the screen, nothing left in TMPDIR), the cache kept with -k and
// run as an answer file, the ways to quit, back-navigation and the checks on the pages, a failed
// product program's question, a console-only suite, an answer too long for the editor,
// Control-C, and the terminal misbehaving: a reader of the output that goes away, Control-\, a
// terminal without cursor addressing, a window shrunk and grown while a page waits.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "kit_directory.h"
#include "setup_runner.h"
#include "tmux_pane.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"

namespace {

using vqtest::quote;

const char kPrefs[] = "ou=Global Preferences,ou=example.test,o=QuenthalRoot";
const char kBaseConfig[] = "cn=base-config,ou=example.test,o=QuenthalRoot";
// The sample suite with the built setup (prepare_suites.sh, once per ctest run).
const std::string kSuite = VQ_PREPARED_INSTALLER_SUITES "/suite";

// The installed tree (names, modes and contents) without the records and the marker.
std::string tree(const std::string& dir) {
    return vqtest::capture("cd " + quote(dir) +
                           " && find . -mindepth 1 \\( -path ./setup -o -name .farrowend \\) "
                           "-prune -o -printf '%m %p\\n' | LC_ALL=C sort && find . -path ./setup "
                           "-prune -o -type f -exec md5sum {} + | LC_ALL=C sort -k2");
}

class InstallerTmux : public TmuxPane {
  protected:
    void SetUp() override {
        ASSERT_TRUE(vqtest::fileExists(kSuite + "/setup")) << "run the test through ctest";
        const kitdirtest::KitDirectory& d = kitdirtest::kitDirectory();
        ASSERT_TRUE(d.ok);
        for (const char* dir : {"home", "tmp", "trace"})
            std::filesystem::create_directories(t_ / dir);
        d.removeTree(kPrefs);
        d.removeTree(kBaseConfig);
        seen_.clear();
    }
    void TearDown() override {
        kitdirtest::kitDirectory().removeTree(kPrefs);
        kitdirtest::kitDirectory().removeTree(kBaseConfig);
    }

    // Starts setup (with extra options, an environment and another suite when given) and waits for
    // the welcome page. Before the program the pane's shell writes `stty -a` to t/stty.before,
    // after it to t/stty.
    void start(const std::string& options = "", const std::string& env = "",
               const std::string& suiteDir = "",
               const std::string& welcome = "Would you like to continue with installation?") {
        const std::string suite = suiteDir.empty() ? kSuite : suiteDir;
        run("stty -a > " + quote(t_ / "stty.before") + "; " + quote(suite + "/setup") + " " +
                options + "; s=\\$?; stty -a > " + quote(t_ / "stty") + "; (exit \\$s)",
            welcome, paneEnvironment(env), 100, 40);
    }
    // Starts setup with its output read by `reader`, a command line that stops reading early, and
    // waits until it has. Setup's own status goes to t/setup-status.
    void startPiped(const std::string& options, const std::string& reader) {
        run("stty -a > " + quote(t_ / "stty.before") + "; (" + quote(kSuite + "/setup") + " " +
                options + "; echo \\$? > " + quote(t_ / "setup-status") + ") | (" + reader +
                "; : > " + quote(t_ / "reader-gone") + "); stty -a > " + quote(t_ / "stty"),
            "", paneEnvironment(""), 100, 40);
        ASSERT_TRUE(waitFor([&] { return vqtest::fileExists(t_ / "reader-gone"); })) << look();
    }
    std::string paneEnvironment(const std::string& env) {
        return "HOME=" + quote(t_ / "home") + " TMPDIR=" + quote(t_ / "tmp") +
               " TRACE_DIR=" + quote(t_ / "trace") + " TERM=screen " + env;
    }
    // The environment of a run outside the pane, with the pane's HOME and TMPDIR.
    vqtest::ProgramOptions outside() {
        vqtest::ProgramOptions options;
        options.workdir = t_.path();
        home_ = t_ / "home";
        tmp_ = t_ / "tmp";
        options.environment = {
            {"TERM", nullptr}, {"HOME", home_.c_str()}, {"TMPDIR", tmp_.c_str()}};
        return options;
    }
    // The screen, also kept for the check that the password never showed.
    std::string look() {
        std::string s = screen();
        seen_ += s;
        return s;
    }
    bool shows(const std::string& text) {
        return waitFor([&] { return look().find(text) != std::string::npos; });
    }
    // Waits for text, then types: each word a send-keys argument ("Enter", "C-b", 'literal').
    void answer(const std::string& prompt, const std::string& typed) {
        ASSERT_TRUE(shows(prompt)) << prompt << "\n" << look();
        keys(typed);
    }
    std::string literal(const std::string& text) { return "-l " + quote(text); }
    void type(const std::string& prompt, const std::string& text) {
        ASSERT_TRUE(shows(prompt)) << prompt << "\n" << look();
        keys(literal(text));
        keys("Enter");
    }
    bool finished() {
        return waitFor([&] { return !exitStatus().empty(); });
    }
    std::vector<std::string> tmpFiles() {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(t_ / "tmp"))
            names.push_back(e.path().filename().string());
        return names;
    }

    // The pages of the whole walk up to the product programs.
    void walkPages(const std::string& root) {
        answer("Would you like to continue with installation?", "Enter");
        type("Do you agree to the license terms?", "yes");
        answer("Choose an installation type [2]:", "Enter");
        type("Install location", root);
        type("Demo Server Products components:", "All");
        answer("Demo Admin components:", "Enter");
        hostUserAndDirectoryPages();
    }
    // From the host name to the directory's administrator.
    void hostUserAndDirectoryPages() {
        const kitdirtest::KitDirectory& d = kitdirtest::kitDirectory();
        type("Computer name", "demo.example.test");
        type("System User", "nobody");
        type("System Group [", "nogroup");
        type("URL of Directory Server", "ldap://127.0.0.1:" + std::to_string(d.port));
        ASSERT_TRUE(shows("Administration Domain name")) << look();
        keys("C-u");
        type("Administration Domain name", "example.test");
        ASSERT_TRUE(shows("Configuration Admin ID or DN:")) << look();
        keys("C-u");
        keys(literal("admin"));
        keys("Enter");
        type("Password:", d.userPassword);
    }
    // The walk to its end: the programs run, Return at the pause, the finish text.
    void walkToTheEnd(const std::string& root, const std::string& options = "") {
        start(options);
        walkPages(root);
        answer("Press Return to continue...", "Enter");
        ASSERT_TRUE(finished()) << look();
        look();
    }

    vqtest::TempDir t_{"installer-tmux"};
    std::string seen_;
    std::string home_, tmp_;
};

TEST_F(InstallerTmux, WholeWalkInstallsWhatASilentRunInstalls) {
    const kitdirtest::KitDirectory& d = kitdirtest::kitDirectory();
    const std::string root = t_ / "root";
    walkToTheEnd(root);
    EXPECT_EQ("0", exitStatus()) << look();
    const std::string end = look();
    EXPECT_NE(std::string::npos, end.find("Go to " + root + " and type startconsole to begin"))
        << end;
    EXPECT_NE(std::string::npos, end.find("managing your servers.")) << end;
    EXPECT_EQ(std::string::npos, seen_.find(d.userPassword));
    EXPECT_FALSE(vqtest::fileExists(root + "/setup/install.inf"));
    EXPECT_TRUE(tmpFiles().empty());
    // The pages answered like the sample answer file: the same programs, files and records.
    const std::string trace = vqtest::readFile(t_ / "trace/trace");
    for (const char* program :
         {"preinst.sh -m 2 -f", "admpre.sh -m 2 -f", "base-post.sh -f", "adm-post.sh -f"})
        EXPECT_NE(std::string::npos, trace.find(program)) << program << "\n" << trace;
    EXPECT_NE("", d.search(kBaseConfig, "base", "(objectClass=*)", "cn"));
    EXPECT_NE(std::string::npos, d.search(kPrefs, "base", "(objectClass=*)", "aci").find("aci:"));
    const std::string interactiveRecords = vqtest::readFile(root + "/setup/setup.inf");
    const std::string interactiveModule = vqtest::readFile(root + "/setup/admin.inf");

    const std::string silentRoot = t_ / "silent";
    const vqtest::ProgramOptions options = outside();
    ASSERT_TRUE(
        vqtest::writeFile(t_ / "answers.inf", installertest::sampleAnswers(silentRoot), 0600));
    installertest::Outcome silent =
        installertest::runSetup({kSuite + "/setup", "-s", "-f", t_ / "answers.inf"}, options);
    ASSERT_EQ(0, silent.run.status) << silent.run.out;
    EXPECT_EQ(tree(silentRoot), tree(root));
    EXPECT_EQ(vqtest::readFile(silentRoot + "/setup/setup.inf"), interactiveRecords);
    EXPECT_EQ(vqtest::readFile(silentRoot + "/setup/admin.inf"), interactiveModule);
}

TEST_F(InstallerTmux, KeptCacheServesAsAnswerFile) {
    const kitdirtest::KitDirectory& d = kitdirtest::kitDirectory();
    const std::string root = t_ / "root";
    walkToTheEnd(root, "-k");
    ASSERT_EQ("0", exitStatus()) << look();
    const std::string cache = root + "/setup/install.inf";
    struct stat st;
    ASSERT_EQ(0, stat(cache.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 07777);
    const std::string text = vqtest::readFile(cache);
    EXPECT_EQ(std::string::npos, text.find("Pwd")) << text;
    EXPECT_EQ(std::string::npos, text.find(d.userPassword));
    EXPECT_NE(std::string::npos, text.find("\nComponents=   base,admin\n")) << text;
    EXPECT_NE(std::string::npos, text.find("[admin]\nComponents=   admcore,admdocs")) << text;

    // With the password and another root, the cache installs the same choice silently.
    const std::string other = t_ / "other";
    std::string answers = text;
    answers.replace(answers.find("ServerRoot=   " + root), ("ServerRoot=   " + root).size(),
                    "ServerRoot=   " + other);
    answers.insert(answers.find('\n') + 1, "ConfigDirectoryAdminPwd=   " + d.userPassword + "\n");
    ASSERT_TRUE(vqtest::writeFile(t_ / "again.inf", answers, 0600));
    const vqtest::ProgramOptions options = outside();
    installertest::Outcome again =
        installertest::runSetup({kSuite + "/setup", "-s", "-f", t_ / "again.inf"}, options);
    EXPECT_EQ(0, again.run.status) << again.run.out;
    EXPECT_TRUE(installertest::problems(again).empty()) << installertest::problems(again)[0];
    EXPECT_EQ(tree(root), tree(other));
}

TEST_F(InstallerTmux, ConfiguringSystemInstalledFiles) {
    // The files are in place (a binary-only run stands in for the system's packages); -S asks
    // neither the license nor the location, which comes from the user's defaults.
    const std::string root = t_ / "root";
    ASSERT_EQ(0, installertest::runSetup({kSuite + "/setup", "-b", root}, outside()).run.status);
    std::filesystem::remove(root + "/setup/install.inf");
    std::filesystem::remove(root + "/etc/empty.conf");
    ASSERT_TRUE(
        vqtest::writeFile(t_ / "home/.vqsetup-default", "[General]\nServerRoot=   " + root + "\n"));
    start("-S", "", "", "Would you like to continue with configuration?");
    keys("Enter");
    answer("Choose a configuration type [2]:", "Enter");
    ASSERT_TRUE(shows("Specify the components you wish to configure")) << look();
    type("Demo Server Products components:", "All");
    answer("Demo Admin components:", "Enter");
    ASSERT_TRUE(shows("on which you're configuring server software")) << look();
    hostUserAndDirectoryPages();
    answer("Press Return to continue...", "Enter");
    ASSERT_TRUE(finished()) << look();
    EXPECT_EQ("0", exitStatus()) << look();
    const std::string end = look();
    EXPECT_NE(std::string::npos, end.find("Run " VQ_OS_ADMIN_COMMAND " startconsole to begin"))
        << end;
    EXPECT_NE(std::string::npos, end.find("managing your servers.")) << end;
    EXPECT_EQ(std::string::npos, seen_.find("license terms")) << seen_;
    EXPECT_EQ(std::string::npos, seen_.find("Install location")) << seen_;
    EXPECT_EQ(std::string::npos, seen_.find(kitdirtest::kitDirectory().userPassword));
    // Nothing extracted; the programs were told; the directory entry made; no cache, no answer
    // file.
    EXPECT_FALSE(vqtest::fileExists(root + "/etc/empty.conf"));
    const std::string trace = vqtest::readFile(t_ / "trace/trace");
    EXPECT_TRUE(std::regex_search(trace, std::regex("base-post\\.sh -f \\S+ -S\n"))) << trace;
    EXPECT_NE("", kitdirtest::kitDirectory().search(kBaseConfig, "base", "(objectClass=*)", "cn"));
    EXPECT_FALSE(vqtest::fileExists(root + "/setup/install.inf"));
    for (const std::string& name : tmpFiles()) EXPECT_EQ(0u, name.rfind("setup-log.", 0)) << name;
}

TEST_F(InstallerTmux, QuittingInstallsNothing) {
    // "n" on the welcome page; Return alone on the license page (its default is no).
    for (bool onLicense : {false, true}) {
        start();
        if (onLicense) {
            answer("Would you like to continue with installation?", "Enter");
            answer("Do you agree to the license terms? [No]:", "Enter");
        } else {
            answer("Would you like to continue with installation?", "n Enter");
        }
        ASSERT_TRUE(finished()) << look();
        EXPECT_EQ("0", exitStatus()) << onLicense;
        EXPECT_FALSE(vqtest::fileExists(t_ / "trace/trace"));
        // The logs of the runs (no server root to keep them in), never an answer file.
        for (const std::string& name : tmpFiles()) EXPECT_EQ(0u, name.rfind("setup-log.", 0));
    }
}

TEST_F(InstallerTmux, BackAndChangedTypeThenControlC) {
    const std::string root = t_ / "root";
    start();
    answer("Would you like to continue with installation?", "Enter");
    type("Do you agree to the license terms?", "yes");
    // An unknown type shows the page again, with the default 2.
    type("Choose an installation type [2]:", "7");
    ASSERT_TRUE(waitFor([&] {
        std::string s = look();
        return s.find("Choose an installation type [2]:") != std::string::npos &&
               s.find("]: 7") == std::string::npos;
    })) << look();
    keys("Enter");
    type("Install location", root + "///");
    ASSERT_TRUE(shows("Demo Server Products components:")) << look();
    keys("C-b");
    // The location came back without its slashes; back once more to the type.
    ASSERT_TRUE(shows("Install location [" + root + "]:")) << look();
    keys("C-b");
    type("Choose an installation type [2]:", "1");
    answer("Install location [" + root + "]:", "Enter");
    type("Demo Server Products components:", "All");
    // Express: no host-name page.
    ASSERT_TRUE(shows("System User")) << look();
    EXPECT_EQ(std::string::npos, seen_.find("Computer name"));
    EXPECT_EQ("1", alternateScreen());
    keys("C-c");
    ASSERT_TRUE(finished()) << look();
    EXPECT_EQ("2", exitStatus());
    EXPECT_TRUE(shows("Interrupt [2]. Installation aborts.")) << look();
    // The terminal is given back: the modes from before, the normal screen.
    const std::string stty = vqtest::readFile(t_ / "stty");
    EXPECT_NE(std::string::npos, stty.find(" echo ")) << stty;
    EXPECT_EQ(vqtest::readFile(t_ / "stty.before"), stty);
    EXPECT_EQ("0", alternateScreen());
    for (const std::string& name : tmpFiles()) EXPECT_EQ(0u, name.rfind("setup-log.", 0)) << name;
    EXPECT_FALSE(vqtest::fileExists(t_ / "trace/trace"));
}

// An answer too long for the line editor ends setup through the screen layer; the answer file
// goes with it (only the run's log stays, there being no server root), and the terminal is as it
// was.
TEST_F(InstallerTmux, TooLongAnAnswerLeavesNoAnswerFile) {
    start();
    answer("Would you like to continue with installation?", "Enter");
    type("Do you agree to the license terms?", "yes");
    answer("Choose an installation type [2]:", "Enter");
    ASSERT_TRUE(shows("Install location")) << look();
    keys(literal(std::string(600, 'x')));
    ASSERT_TRUE(finished()) << look();
    EXPECT_EQ("1", exitStatus());
    EXPECT_TRUE(shows("That's way too long. Exiting.")) << look();
    for (const std::string& name : tmpFiles()) EXPECT_EQ(0u, name.rfind("setup-log.", 0)) << name;
    EXPECT_EQ(vqtest::readFile(t_ / "stty.before"), vqtest::readFile(t_ / "stty"));
    EXPECT_EQ("0", alternateScreen());
}

TEST_F(InstallerTmux, PageChecksAskAgain) {
    const std::string root = t_ / "root";
    start();
    answer("Would you like to continue with installation?", "Enter");
    type("Do you agree to the license terms?", "yes");
    answer("Choose an installation type [2]:", "Enter");
    type("Install location", root);
    answer("Demo Server Products components:", "Enter");  // base alone
    type("Computer name", "demohost");
    ASSERT_TRUE(shows("WARNING: that is not a fully qualified domain name.")) << look();
    type("System User", "nosuchuser");
    ASSERT_TRUE(shows("ERROR: The user ID nosuchuser does not currently exist.")) << look();
    keys("Enter");
    type("System User", "nobody");
    // Control-B at the group prompt: back to the host name, which kept its answer.
    answer("System Group [", "C-b");
    answer("Computer name [demohost]:", "Enter");
    answer("System User [nobody]:", "Enter");
    answer("System Group [", "Enter");
    type("URL of Directory Server",
         "ldap://127.0.0.1:" + std::to_string(kitdirtest::kitDirectory().port));
    ASSERT_TRUE(shows("Administration Domain name")) << look();
    keys("C-u");
    type("Administration Domain name", "example.test");
    answer("Configuration Admin ID or DN:", "Enter");
    type("Password:", "wrong password");
    ASSERT_TRUE(shows("ERROR: Insufficient authorization.")) << look();
    keys("Enter");
    ASSERT_TRUE(shows("Configuration Admin ID or DN:")) << look();
    keys("C-c");
    ASSERT_TRUE(finished()) << look();
    EXPECT_EQ("2", exitStatus());
    EXPECT_FALSE(vqtest::fileExists(t_ / "trace/trace"));
}

TEST_F(InstallerTmux, FailedProductProgramAsksWhetherToGoOn) {
    const std::string root = t_ / "root";
    for (bool goOn : {false, true}) {
        SetUp();
        std::filesystem::remove_all(root);
        std::filesystem::remove_all(t_ / "trace");
        std::filesystem::create_directories(t_ / "trace");
        start("", "DEMO_EXIT_BASE=1");
        walkPages(root);
        // The pane drops the question's trailing blank.
        ASSERT_TRUE(shows("ERROR. Failure installing Demo Base. Do you want to continue [n]?"))
            << look();
        if (goOn) {
            keys("y Enter");
            answer("Press Return to continue...", "Enter");
        } else {
            keys("Enter");
        }
        ASSERT_TRUE(finished()) << look();
        EXPECT_EQ(goOn ? "0" : "1", exitStatus()) << look();
        // Base is neither extracted nor post-installed; admin goes on when the user says so.
        EXPECT_FALSE(vqtest::fileExists(root + "/lib/libdemo.so"));
        EXPECT_EQ(goOn, vqtest::fileExists(root + "/admin/conf.txt"));
        EXPECT_EQ(std::string::npos, vqtest::readFile(t_ / "trace/trace").find("base-post.sh"));
        for (const std::string& name : tmpFiles()) EXPECT_EQ(0u, name.rfind("setup-log.", 0));
    }
}

// A suite of two consoles, whose walk ends at its location page: its folder.
std::string consoleSuite(const std::string& suite) {
    std::filesystem::create_directories(suite);
    EXPECT_TRUE(vqtest::writeFile(suite + "/setup.inf",
                                  "Name   Demo Consoles\nVendor   Example Vendor\nRequireDomain   "
                                  "False\nComponents   con1, con2\n[con1]\nComponentInfoFile   "
                                  "con1.inf\n[con2]\nComponentInfoFile   con2.inf\n"));
    for (const char* nick : {"con1", "con2"})
        EXPECT_TRUE(vqtest::writeFile(suite + "/" + nick + ".inf",
                                      std::string("Name   Console ") + nick + "\nNickName   " +
                                          nick + "\nVersion   4.5\nIsHvm   True\n"));
    EXPECT_EQ(0, symlink(VQ_PROGRAM_SETUP, (suite + "/setup").c_str()));
    return suite;
}

TEST_F(InstallerTmux, ConsoleOnlySuiteEndsAtItsLocation) {
    const std::string suite = consoleSuite(t_ / "consoles");
    const std::string root = t_ / "hvm";
    start("", "", suite);
    answer("Would you like to continue with installation?", "Enter");
    type("Do you agree to the license terms?", "yes");
    type("Install location", root);
    answer("Press Return to continue...", "Enter");
    ASSERT_TRUE(finished()) << look();
    EXPECT_EQ("0", exitStatus());
    EXPECT_EQ(std::string::npos, seen_.find("components:"));
    const std::string records = vqtest::readFile(root + "/setup/setup.inf");
    EXPECT_NE(std::string::npos, records.find("Components=   con1,con2")) << records;
}

// A location typed with Backspace and blanks: Backspace takes a whole character under a UTF-8
// locale, erasing the columns it showed in, and one byte in the C locale; blanks around the
// location are dropped. What setup makes is what the page showed and what the kept cache records.
TEST_F(InstallerTmux, TypedLocationIsWhatIsMadeAndRecorded) {
    const std::string suite = consoleSuite(t_ / "consoles");
    const std::string at = t_.path() + "/";
    struct Case {
        const char* locale;
        std::string typed;  // then Backspace, when `then` is given, and `then`
        const char* then;
        std::string shown;  // the answer as the page shows it before Return; empty: not checked
        std::string made;   // the folder made, below the test's own
    };
    const Case cases[] = {
        {"C.UTF-8", at + "one\u00e9", "", at + "one", "one"},
        {"C.UTF-8", at + "two\u4e2d", "z", at + "twoz", "twoz"},
        {"C", at + "three\u00e9", "", "", "three\xC3"},
        {"C.UTF-8", "  " + at + "four  ", nullptr, "", "four"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.made);
        start("-k", "LC_ALL=" + std::string(c.locale), suite);
        answer("Would you like to continue with installation?", "Enter");
        type("Do you agree to the license terms?", "yes");
        answer("Install location", literal(c.typed));
        if (c.then != nullptr) {
            keys("BSpace");
            if (*c.then != '\0') keys(literal(c.then));
        }
        if (!c.shown.empty()) {
            EXPECT_TRUE(shows("]: " + c.shown + "\n")) << look();
        }
        keys("Enter");
        answer("Press Return to continue...", "Enter");
        ASSERT_TRUE(finished()) << look();
        EXPECT_EQ("0", exitStatus()) << look();
        const std::string root = at + c.made;
        EXPECT_TRUE(vqtest::fileExists(root + "/setup/setup.inf"))
            << vqtest::capture("ls " + quote(t_.path()));
        EXPECT_NE(
            vqtest::readFile(root + "/setup/install.inf").find("ServerRoot=   " + root + "\n"),
            std::string::npos);
    }
}

// A reader of the output that goes away, silently and on the pages, and Control-\ on a page end
// setup as Control-C does: status 2, the answer file (it holds the password) removed, the
// terminal as it was.
TEST_F(InstallerTmux, BrokenPipeAndQuitEndAsAnInterrupt) {
    ASSERT_TRUE(
        vqtest::writeFile(t_ / "answers.inf", installertest::sampleAnswers(t_ / "root"), 0600));
    enum class Way { kSilentPipe, kPagePipe, kQuit };
    for (Way way : {Way::kSilentPipe, Way::kPagePipe, Way::kQuit}) {
        const int w = static_cast<int>(way);
        for (const char* name : {"setup-status", "reader-gone", "stty.before", "stty"})
            std::filesystem::remove(t_ / name);
        std::string status;
        if (way == Way::kQuit) {
            start();
            EXPECT_EQ("1", alternateScreen());
            keys("'C-\\'");
            ASSERT_TRUE(finished()) << look();
            EXPECT_TRUE(shows("Interrupt [3]. Installation aborts.")) << look();
            status = exitStatus();
        } else {
            if (way == Way::kSilentPipe) {
                startPiped("-s -f " + quote(t_ / "answers.inf"), "head -c 1 >/dev/null");
            } else {
                startPiped("", "head -c 300 >/dev/null");
                keys("Enter");  // the next page meets the closed pipe
            }
            ASSERT_TRUE(finished()) << w << look();
            status = vqtest::readFile(t_ / "setup-status");
            status = status.substr(0, status.find('\n'));
        }
        EXPECT_EQ("2", status) << w;
        for (const std::string& name : tmpFiles())
            EXPECT_EQ(0u, name.rfind("setup-log.", 0)) << w << " " << name;
        EXPECT_EQ(vqtest::readFile(t_ / "stty.before"), vqtest::readFile(t_ / "stty")) << w;
        EXPECT_EQ("0", alternateScreen()) << w;
    }
}

// The last line of the screen that holds anything.
std::string lastLine(const std::string& screen) {
    const size_t end = screen.find_last_not_of(" \n");
    if (end == std::string::npos) return "";
    const size_t start = screen.rfind('\n', end);
    return screen.substr(start == std::string::npos ? 0 : start + 1, end + 1 - (start + 1));
}

// A terminal that cannot address the cursor gets the pages as plain lines: each page's question
// shows (last on the screen while it waits), Control-B goes back, the password does not echo,
// and the walk installs.
TEST_F(InstallerTmux, DumbTerminalGetsPlainPages) {
    const kitdirtest::KitDirectory& d = kitdirtest::kitDirectory();
    const std::string root = t_ / "root";
    // Waits until the page that says `text` (below its head's rule) asks `question`: the last
    // line, with nothing typed after it yet.
    auto asks = [&](const std::string& text, const std::string& question) {
        return waitFor([&] {
            const std::string s = look();
            const size_t rule = s.rfind("-----\n");
            const std::string page = rule == std::string::npos ? s : s.substr(rule);
            const std::string last = lastLine(page);
            return page.find(text) != std::string::npos && last.rfind(question, 0) == 0 &&
                   (last.back() == ':' || last.back() == '.');
        });
    };
    const std::string welcome = "Would you like to continue with installation? [Yes]:";
    const std::string license = "Do you agree to the license terms? [No]:";
    start("", "TERM=dumb");
    ASSERT_TRUE(asks("", welcome)) << look();
    keys("Enter");
    ASSERT_TRUE(asks("", license)) << look();
    keys("C-b Enter");
    ASSERT_TRUE(asks("", welcome)) << look();
    const std::string components = "Specify the components you wish to install";
    struct Step {
        std::string text, question, typed;
    };
    const std::vector<Step> steps = {
        {"", welcome, ""},
        {"", license, "yes"},
        {"", "Choose an installation type [2]:", ""},
        {"", "Install location", root},
        {"Demo Server Products components:", components, "All"},
        {"Demo Admin components:", components, ""},
        {"", "Computer name", "demo.example.test"},
        {"", "System User", "nobody"},
        {"", "System Group [", "nogroup"},
        {"", "URL of Directory Server", "ldap://127.0.0.1:" + std::to_string(d.port)},
        {"", "Administration Domain name", "example.test"},
        {"", "Configuration Admin ID or DN:", "admin"},
        {"", "Password:", d.userPassword},
        {"", "Press Return to continue...", ""},
    };
    for (const Step& step : steps) {
        ASSERT_TRUE(asks(step.text, step.question)) << step.question << "\n" << look();
        if (!step.typed.empty()) keys(literal(step.typed));
        keys("Enter");
    }
    ASSERT_TRUE(finished()) << look();
    EXPECT_EQ("0", exitStatus()) << look();
    EXPECT_EQ(std::string::npos, seen_.find(d.userPassword));
    EXPECT_TRUE(vqtest::fileExists(root + "/admin/conf.txt"));
    EXPECT_EQ(vqtest::readFile(t_ / "stty.before"), vqtest::readFile(t_ / "stty"));
}

// A window shrunk while a page waits, then grown: the page is drawn again at each size, with what
// was typed so far.
TEST_F(InstallerTmux, PageIsDrawnAgainAfterTheWindowChangedSize) {
    start();
    answer("Would you like to continue with installation?", "Enter");
    type("Do you agree to the license terms?", "yes");
    answer("Choose an installation type [2]:", "Enter");
    answer("Install location", literal("/opt/typed"));
    ASSERT_TRUE(shows("]: /opt/typed")) << look();
    ASSERT_EQ(0, vqtest::exitCode(tmux() + " resize-window -t t -x 20 -y 5"));
    // The head, centred on the new width, is back at the top.
    ASSERT_TRUE(shows("\n   Example Vendor\n")) << look();
    ASSERT_EQ(0, vqtest::exitCode(tmux() + " resize-window -t t -x 200 -y 60"));
    ASSERT_TRUE(shows(std::string(200, '-'))) << look();
    const std::string page = look();
    EXPECT_NE(std::string::npos, page.find("server root in the product documentation")) << page;
    EXPECT_NE(std::string::npos, page.find("]: /opt/typed")) << page;
    keys(literal("/more"));
    keys("Enter");
    ASSERT_TRUE(shows("Demo Server Products components:")) << look();
    keys("C-c");
    ASSERT_TRUE(finished()) << look();
    EXPECT_EQ("2", exitStatus());
}

}  // namespace
