// Silent runs of `setup` on the generated sample suite against the setup kit's slapd: the good
// run (its output, its log, the domain's global preferences in the directory, no answer file left)
// and a table of answer files with the exact Fatal and Warning lines and exit status of each.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "kit_directory.h"
#include "ldap_test_support.h"
#include "setup_runner.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/loopback_listener.h"
#include "vqtest/peer_process.h"
#include "vqtest/program.h"
#include "vqtest/temp_dir.h"

namespace {

// Runs the installer without questions and compares its exit status, output, log and directory
// entries with exact expectations. Each test gets its own temporary folder with a copy of the
// suite, while the directory server is shared, so what a test adds there must be removed again.
// Most runs go from answers to run, which writes the answer file and starts the program, and then
// to problems, which picks out the lines to compare. Tests that need a signal sent midway or
// another locale start the program themselves.
const char kPrefs[] = "ou=Global Preferences,ou=example.test,o=QuenthalRoot";

using installertest::Outcome;
using installertest::problems;

// Holds the folder layout the runs rely on: home, tmp and suite below t_, with answers.inf written
// beside them. The server root is t_/root unless a test changes ServerRoot, and SetUp does not
// create it, so a test starts with no server root.
class InstallerSilent : public ::testing::Test {
  protected:
    void SetUp() override {
        const kitdirtest::KitDirectory& d = kitdirtest::kitDirectory();
        ASSERT_TRUE(d.ok);
        std::filesystem::create_directories(t_ / "home");
        std::filesystem::create_directories(t_ / "tmp");
        // run points HOME at this folder. The file names a host and a directory URL, yet the cases
        // that drop those keys from the answers still expect "is not specified", so a silent run
        // must not fall back on it.
        ASSERT_TRUE(
            vqtest::writeFile(t_ / "home/.vqsetup-default",
                              "[General]\nConfigDirectoryLdapURL=   " + d.urlFor("o=QuenthalRoot") +
                                  "\nFullMachineName=   demo.example.test\n"));
        // A copy of the suite prepared once per run: some tests change it.
        ASSERT_EQ(vqtest::exitCode("cp -a " + vqtest::quote(VQ_PREPARED_INSTALLER_SUITES "/suite") +
                                   " " + vqtest::quote(t_ / "suite")),
                  0);
        // The directory outlives a single test, so the preferences are cleared here as well as in
        // TearDown. A leftover entry would let a run that wrote nothing pass.
        d.removeTree(kPrefs);
    }
    void TearDown() override { kitdirtest::kitDirectory().removeTree(kPrefs); }

    // The sample answers with some keys replaced ("" removes a key).
    std::string answers(const installertest::Keys& changes = {},
                        const std::string& tail = "[admin]\nComponents admcore, admdocs\n") {
        // ServerRoot is an absolute path inside the temporary folder, so an install lands there
        // and goes away with it.
        return installertest::sampleAnswers(t_ / "root", changes, tail);
    }

    // `as` goes before the program (a command that runs it as another user).
    Outcome run(const std::string& answerText, std::vector<std::string> as = {}) {
        // The file holds the administrator's password, hence mode 0600. That mode also shuts out
        // another user, so with a non-empty `as` the file must change owner before the program
        // starts.
        EXPECT_TRUE(vqtest::writeFile(t_ / "answers.inf", answerText, 0600));
        if (!as.empty()) {
            EXPECT_EQ(chown((t_ / "answers.inf").c_str(), nobodyUid_, nobodyGid_), 0);
        }
        vqtest::ProgramOptions options;
        options.workdir = t_.path();
        // These are bare pointers into the members home_ and tmp_, which live as long as the
        // fixture. A temporary string here would leave them dangling before the run.
        options.environment = {
            {"TERM", nullptr}, {"HOME", home_.c_str()}, {"TMPDIR", tmp_.c_str()}};
        // The arguments go after `as`, so a prefix command becomes the program to start and setup
        // its argument. The plain name answers.inf is found because the working directory is t_.
        for (std::string arg :
             {t_ / "suite/setup", std::string("-s"), std::string("-f"), std::string("answers.inf")})
            as.push_back(arg);
        return installertest::runSetup(as, options);
    }

    // The order of the names is whatever the file system gives, so callers test for emptiness or
    // search by prefix.
    std::vector<std::string> tmpFiles() {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(t_ / "tmp"))
            names.push_back(e.path().filename().string());
        return names;
    }

    // run reads these two ids only when `as` is not empty. RunAsAnotherUser replaces them with the
    // values from the password database before its first such run.
    uid_t nobodyUid_ = 65534;
    gid_t nobodyGid_ = 65534;
    // Must stay above home_ and tmp_: members are initialised in order of declaration, and both
    // paths are built from this one.
    vqtest::TempDir t_{"installer-silent"};
    std::string home_ = t_ / "home";
    std::string tmp_ = t_ / "tmp";
};

TEST_F(InstallerSilent, GoodRunWritesThePreferencesAndLeavesNoAnswerFile) {
    Outcome o = run(answers());
    EXPECT_EQ(o.run.status, 0) << o.run.err;
    // The path is checked on its own first, because the next comparison builds its expected text
    // from the path the program printed and could not notice a wrong one.
    EXPECT_EQ(o.logPath, t_ / "root/setup/setup.log");
    // The whole output is compared, so order counts: both components are announced before the
    // first one is extracted.
    EXPECT_EQ(o.run.out,
              "Installing Demo Base\nInstalling Demo Admin\nExtracting Demo Base ...\n"
              "Extracting Admin Core ...\nExtracting Admin Docs ...\nExtracting Admin Hidden Part "
              "...\n\nInstallation is complete.\nSee " +
                  o.logPath + " for possible errors.\n\n");
    EXPECT_EQ(o.run.out.find('\x1b'), std::string::npos);
    // Guards the front, [1] and back accesses below, which would be undefined on a vector that is
    // too short.
    ASSERT_GE(o.entries.size(), 3u);
    EXPECT_EQ(o.entries.front(), "[Setup] Info Start...");
    EXPECT_EQ(o.entries[1], "[Setup] Info Start silent installation...");
    EXPECT_EQ(o.entries.back(), "[Setup] Info DONE");
    // The message after << is evaluated only when the check fails, so [0] is not reached on an
    // empty list.
    EXPECT_TRUE(problems(o).empty()) << problems(o)[0];
    // Every entry carries the time stamp.
    std::string log = vqtest::readFile(o.logPath);
    // The log opens with a line feed before its first stamp. logEntries drops that empty line
    // because no entry is open yet, so only the raw text can show it.
    EXPECT_TRUE(std::regex_search(
        log, std::regex(R"(^\n\[\d\d/\d\d/\d\d:\d\d:\d\d:\d\d\] - \[Setup\] Info Start\.\.\.\n)")))
        << log;

    const kitdirtest::KitDirectory& d = kitdirtest::kitDirectory();
    std::string prefs = d.search(kPrefs, "base", "(objectClass=*)", "aci");
    // The dn line shows that the run created the entry, as SetUp had removed it; the aci line
    // shows that it also carries access rules.
    EXPECT_NE(prefs.find("dn: " + std::string(kPrefs)), std::string::npos) << prefs;
    EXPECT_NE(prefs.find("aci:"), std::string::npos) << prefs;
    // No entry with this name may be left at any depth below the root once the installation is
    // done.
    EXPECT_EQ(d.search("o=QuenthalRoot", "sub", "(cn=Delete Me)", "cn"), "");
    // Nothing stays in the private temporary folder: the log went under the server root, and
    // the answer file is gone.
    EXPECT_TRUE(tmpFiles().empty());
    // The log stays on disk under the server root after the run, so the administrator's password
    // must not appear in it.
    EXPECT_EQ(vqtest::readFile(o.logPath).find(d.userPassword), std::string::npos);
}

TEST_F(InstallerSilent, EachFailedCheckLogsItsLine) {
    const kitdirtest::KitDirectory& d = kitdirtest::kitDirectory();
    const std::string root = t_ / "root";
    // The lines are the complete expected list in order, so an extra problem fails a case just as
    // a missing one does, and an empty list means a run with none. Several checks can report in
    // one run: without FullMachineName and FarrowendUserID both lines appear, then the closing
    // "Can't initialize installation!". Warnings alone leave the status at 0.
    struct Case {
        std::string name;
        std::string answers;
        std::vector<std::string> lines;
        int status;
    } cases[] = {
        {"no components, no root",
         answers({{"Components", ""}, {"ServerRoot", ""}}),
         {"[Setup] Fatal No components are specified to be installed.",
          "[Setup] Fatal ServerRoot is not specified.",
          "[Setup] Fatal Can't initialize installation!"},
         1},
        {"unknown nick name only", answers({{"Components", "nosuch"}}), {}, 0},
        {"a section without Components",
         answers({}, "[admin]\nName x\n"),
         {"[Setup] Warning No selected module for admin", "[Setup] Warning Skip admin"},
         0},
        {"no host name",
         answers({{"FullMachineName", ""}}),
         {"[Setup] Fatal FullMachineName is not specified",
          "[Setup] Fatal Can't initialize installation!"},
         1},
        {"no system user",
         answers({{"FullMachineName", ""}, {"FarrowendUserID", ""}}),
         {"[Setup] Fatal FullMachineName is not specified",
          "[Setup] Fatal FarrowendUserID is not specified",
          "[Setup] Fatal Can't initialize installation!"},
         1},
        {"unknown user",
         answers({{"FarrowendUserID", "nosuchuser"}}),
         {"[Setup] Fatal The user ID nosuchuser does not currently exist.\n"
          "       Choose another user, or create this user and start again.\n",
          "[Setup] Fatal Can't initialize installation!"},
         1},
        {"user not in group",
         answers({{"FarrowendGroup", "root"}}),
         {"[Setup] Fatal The system user \"nobody\" is not in the \"root\" group.\n"
          "       Choose another user, or create this user and start again.\n",
          "[Setup] Fatal Can't initialize installation!"},
         1},
        {"no directory URL",
         answers({{"ConfigDirectoryLdapURL", ""}}),
         {"[Setup] Fatal ConfigDirectoryLdapURL is not specified",
          "[Setup] Fatal Can't initialize installation!"},
         1},
        {"no administrator",
         answers({{"ConfigDirectoryAdminID", ""}}),
         {"[Setup] Fatal ConfigDirectoryAdminID is not specified",
          "[Setup] Fatal Can't initialize installation!"},
         1},
        {"no password",
         answers({{"ConfigDirectoryAdminPwd", ""}}),
         {"[Setup] Fatal ConfigDirectoryAdminPwd is not specified",
          "[Setup] Fatal Can't initialize installation!"},
         1},
        {"no domain",
         answers({{"AdminDomain", ""}}),
         {"[Setup] Fatal AdminDomain is not specified",
          "[Setup] Fatal Can't initialize installation!"},
         1},
        {"wrong password",
         answers({{"ConfigDirectoryAdminPwd", "wrong"}}),
         {"[Setup] Fatal Insufficient authorization.\n",
          "[Setup] Fatal Can't initialize installation!"},
         1},
        {"reader without write access",
         answers({{"ConfigDirectoryAdminID", "viewer"}}),
         {"[Setup] Fatal The specified Configuration Administrator ID\n"
          "             \"viewer\"\n"
          "       does not have sufficient write access to the Configuration\n"
          "       directory.  Select a user ID with write access to\n"
          "       the Configuration Directory subtree.\n",
          "[Setup] Fatal Can't initialize installation!"},
         1},
        {"unknown domain",
         answers({{"AdminDomain", "nosuch.test"}}),
         {"[Setup] Fatal The Configuration Directory may not be set up correctly for \n"
          "the installing Marquil Server products. Please contact\n"
          "your directory administrator to verify that the you have write\n"
          "access to nosuch.test\n",
          "[Setup] Fatal Can't initialize installation!"},
         1},
    };
    // The cases share one folder and one directory, and some of them install successfully. Root
    // and preferences are therefore removed before each run, or a later case would meet the
    // results of an earlier one.
    for (const Case& c : cases) {
        std::filesystem::remove_all(root);
        d.removeTree(kPrefs);
        Outcome o = run(c.answers);
        EXPECT_EQ(o.run.status, c.status) << c.name << "\n" << o.run.err;
        // Some expected texts end in a line feed and others do not. The difference comes from a
        // blank line that follows the message in the log, which logEntries keeps as part of the
        // entry.
        EXPECT_EQ(problems(o), c.lines) << c.name;
        // This line is printed on failed runs too, so the exit status and the log tell success
        // from failure, not this text.
        EXPECT_NE(o.run.out.find("\nInstallation is complete.\n"), std::string::npos) << c.name;
        // Only the copy of the answers is looked for. Other files may remain in the folder, unlike
        // after the good run, where it must be empty.
        for (const std::string& name : tmpFiles())
            EXPECT_NE(name.rfind("setup-answers.", 0), 0u) << c.name;
        // An administrator without write access writes nothing.
        if (c.name == "reader without write access") {
            // Meaningful only because the loop removed the preferences before the run; otherwise
            // an entry from an earlier case could be found here.
            EXPECT_EQ(d.search(kPrefs, "base", "(objectClass=*)", "cn"), "");
        }
    }
}

TEST_F(InstallerSilent, ServerRootCases) {
    const std::string root = t_ / "root";
    // Not empty and not a server root.
    std::filesystem::create_directories(root);
    // One unrelated file is enough to make the folder count as occupied.
    ASSERT_TRUE(vqtest::writeFile(root + "/other", "x"));
    Outcome foreign = run(answers());
    // Must be an ASSERT, since the next line indexes the list and would read past the end if no
    // problem was logged.
    ASSERT_FALSE(problems(foreign).empty());
    EXPECT_EQ(problems(foreign)[0],
              "[Setup] Fatal The directory " + root +
                  " already exists and might contain\n"
                  "       pre-4.0 Marquil servers. Installing into an existing\n"
                  "       pre-4.0 server root is not supported. Choose another\n"
                  "       server root.\n");
    EXPECT_EQ(foreign.run.status, 1);

    // A file in the way.
    std::filesystem::remove_all(root);
    // The same path now names a plain file, which has its own message, different from that of an
    // occupied folder.
    ASSERT_TRUE(vqtest::writeFile(root, "x"));
    Outcome file = run(answers());
    ASSERT_FALSE(problems(file).empty());
    EXPECT_EQ(problems(file)[0], "[Setup] Fatal " + root + " exists and is not a directory.\n");

    // An empty one is made again at 0755; a relative one hangs below the starting folder.
    std::filesystem::remove(root);
    std::filesystem::create_directories(root);
    // Starts from a mode other than the expected one. With 0755 already set, the permission check
    // could not tell a folder made again from one left alone.
    chmod(root.c_str(), 0700);
    Outcome empty = run(answers());
    EXPECT_EQ(empty.run.status, 0);
    EXPECT_EQ(std::filesystem::status(root).permissions(),
              static_cast<std::filesystem::perms>(0755));
    std::filesystem::remove_all(t_ / "rel");
    // The trailing slashes must not matter: the folder checked below is t_/rel, relative to the
    // working directory run sets. This install also meets the preferences written by the run
    // before it, and must succeed all the same.
    Outcome relative = run(answers({{"ServerRoot", "rel///"}}));
    EXPECT_EQ(relative.run.status, 0) << relative.run.err;
    EXPECT_TRUE(std::filesystem::is_directory(t_ / "rel"));
}

TEST_F(InstallerSilent, OnlyTheLastMissingDependencyIsReported) {
    // Both chosen sub-components of admin need a component the suite does not have.
    std::string inf = vqtest::readFile(t_ / "suite/admin/admin.inf");
    // The first pair swaps an existing dependency for a missing component. The second adds a
    // Dependencies line right after the admdocs nick name. Both are reached because the default
    // tail of the answers selects admcore and admdocs.
    for (auto [from, to] : {std::pair<std::string, std::string>{"Dependencies             base/4.5",
                                                                "Dependencies nosuchfirst/1.0"},
                            {"NickName                 admdocs\n",
                             "NickName admdocs\nDependencies nosuchlast/1.0\n"}}) {
        // The replacements rely on the exact spacing of the generated file. If that changes, the
        // test stops here instead of running on an unedited suite; replace would also throw if
        // given npos as its position.
        ASSERT_NE(inf.find(from), std::string::npos) << from;
        inf.replace(inf.find(from), from.size(), to);
    }
    ASSERT_TRUE(vqtest::writeFile(t_ / "suite/admin/admin.inf", inf));
    Outcome o = run(answers());
    EXPECT_EQ(o.run.status, 1);
    // nosuchfirst is missing as well, but the list must hold nosuchlast alone and then the closing
    // line.
    EXPECT_EQ(problems(o),
              (std::vector<std::string>{
                  "[Setup] Fatal Error: Can't find component nosuchlast in the package\n",
                  "[Setup] Fatal Can't initialize installation!"}));
}

TEST_F(InstallerSilent, RunAsAnotherUser) {
    // Both giving files away with chown and switching to another user need root, so without it the
    // test is skipped, not failed.
    if (getuid() != 0) GTEST_SKIP() << "needs root to become nobody";
    const struct passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    // Has to happen before the first run, which hands the answer file to these ids.
    nobodyUid_ = nobody->pw_uid;
    nobodyGid_ = nobody->pw_gid;
    // setpriv is looked up once for its path. Clearing the groups matters: a changed user id alone
    // would keep root's supplementary groups, and with them access that nobody should not have.
    const std::vector<std::string> asNobody = {
        vqtest::captureLine("command -v setpriv"), "--reuid=nobody",
        "--regid=" + std::to_string(nobodyGid_), "--clear-groups"};
    // nobody reads the suite and owns its home, its temporary folder and one folder to install in.
    std::filesystem::permissions(t_.path(), static_cast<std::filesystem::perms>(0755));
    std::filesystem::create_directories(t_ / "own");
    // locked and locked/root are left out of the chown loop below and so stay with root, which is
    // what makes the first two cases fail.
    std::filesystem::create_directories(t_ / "locked/root");
    for (const char* dir : {"home", "tmp", "own"})
        ASSERT_EQ(chown((t_ / dir).c_str(), nobodyUid_, nobodyGid_), 0);
    // chown on the home folder does not reach the files in it, so this one is handed over
    // separately.
    ASSERT_EQ(chown((t_ / "home/.vqsetup-default").c_str(), nobodyUid_, nobodyGid_), 0);
    struct Case {
        std::vector<std::pair<std::string, std::string>> keys;
        std::string line;
    } cases[] = {
        // An empty root owned by root in a folder nobody cannot change.
        {{{"ServerRoot", t_ / "locked/root"}},
         "[Setup] Fatal Can't write to " + t_ / "locked/root\n"},
        {{{"ServerRoot", t_ / "locked/new"}},
         "[Setup] Fatal Can't create directory " + t_ / "locked/new\n"},
        // Only root may run the servers as root.
        {{{"ServerRoot", t_ / "own/root"}, {"FarrowendUserID", "root"}},
         "[Setup] Fatal The system will not allow you to run the\n"
         "       Marquil servers as \"root\". Choose another user.\n"},
    };
    // The first two cases stop at the server root. The last uses a folder nobody owns, so the root
    // checks pass and the check on the chosen system user is the one that reports.
    for (const Case& c : cases) {
        Outcome o = run(answers(c.keys), asNobody);
        EXPECT_EQ(o.run.status, 1) << c.line << o.run.err;
        EXPECT_EQ(problems(o), (std::vector<std::string>{
                                   c.line, "[Setup] Fatal Can't initialize installation!"}));
    }
    // An empty root is normally made again, as ServerRootCases shows. A refused run must not have
    // removed the existing folder on its way to failing.
    EXPECT_TRUE(std::filesystem::is_directory(t_ / "locked/root"));
}

TEST_F(InstallerSilent, UnreachableOrRefusedDirectories) {
    // A port nobody listens on, and an ldaps:// URL (refused before any connection: a listener
    // on that port sees nothing).
    const std::string closedPort = std::to_string(vqtest::closedPort());
    Outcome down = run(answers(
        {{"ConfigDirectoryLdapURL", "ldap://127.0.0.1:" + closedPort + "/o=QuenthalRoot"}}));
    EXPECT_EQ(down.run.status, 1);
    ASSERT_EQ(problems(down).size(), 2u);
    // Only the start of the message is compared, so the rest of its text is left open.
    EXPECT_EQ(problems(down)[0].rfind("[Setup] Fatal Cannot connect to URL", 0), 0u)
        << problems(down)[0];

    // Listening has to begin before the run, so that a connection attempt would be noticed.
    vqtest::LoopbackListener watcher;
    ASSERT_TRUE(watcher.listening());
    const std::string watchedPort = std::to_string(watcher.port());
    Outcome secure = run(answers(
        {{"ConfigDirectoryLdapURL", "ldaps://127.0.0.1:" + watchedPort + "/o=QuenthalRoot"}}));
    EXPECT_EQ(secure.run.status, 1);
    ASSERT_GE(problems(secure).size(), 1u);
    EXPECT_EQ(problems(secure)[0], "[Setup] Fatal Invalid URL \"ldaps://127.0.0.1:" + watchedPort +
                                       "/o=QuenthalRoot\".\n");
    // Asked after setup has ended, so no connection from it can still arrive later. The log line
    // alone would not show that the URL was refused before any traffic.
    EXPECT_FALSE(watcher.pending()) << "setup connected to the ldaps:// port";
}

// The fixture's own slapd, started through its script as the README's example starts it: stop
// ends that process by the id its env file records, and nothing else (not the shared slapd, not
// a process whose id was put in its place); a silent run then cannot reach the directory.
TEST_F(InstallerSilent, DirectoryStoppedByItsProcessId) {
    const std::string state = t_ / "own-slapd";
    ASSERT_EQ(vqtest::exitCode("sh " +
                               vqtest::quote(VQ_SOURCE_DIR "/setupkit/tests/support/kit-slapd.sh") +
                               " start " + vqtest::quote(state) + " >&2"),
              0);
    vqldaptest::SlapdEnv env;
    ASSERT_TRUE(env.load(state + "/state/env"));
    // atoi gives 0 for text that is not a number, and kill with 0 addresses the caller's whole
    // process group. The check for a positive id must therefore come before any kill.
    const pid_t pid = std::atoi(env.get("KIT_PID").c_str());
    ASSERT_GT(pid, 0);
    EXPECT_EQ(env.get("KIT_URL"), "ldap://127.0.0.1:" + env.get("KIT_PORT") + "/o=QuenthalRoot");
    EXPECT_EQ(env.get("KIT_ADMIN_ID"), "admin");
    // Its administrator may bind with the recorded password.
    EXPECT_EQ(vqtest::exitCode("ldapwhoami -x -H " + vqtest::quote(env.get("KIT_URL")) + " -D " +
                               vqtest::quote(env.get("KIT_ADMIN_DN")) + " -w " +
                               vqtest::quote(env.get("KIT_ADMIN_PW")) + " >/dev/null 2>&1"),
              0);
    // Signal 0 delivers nothing and only asks whether the process exists. This first answer gives
    // the same question after the stop its meaning.
    ASSERT_EQ(kill(pid, 0), 0);

    ASSERT_EQ(vqtest::exitCode("sh " +
                               vqtest::quote(VQ_SOURCE_DIR "/setupkit/tests/support/kit-slapd.sh") +
                               " stop " + vqtest::quote(state) + " >&2"),
              0);
    // Probed as soon as the script returns, so stop has to wait until the process is gone and not
    // just signal it.
    EXPECT_EQ(kill(pid, 0), -1);
    // The state folder goes too, env file included. The values used further down come from env,
    // which was loaded before the stop.
    EXPECT_FALSE(vqtest::fileExists(state));
    // The shared slapd still answers.
    const kitdirtest::KitDirectory& d = kitdirtest::kitDirectory();
    EXPECT_NE(d.search("o=QuenthalRoot", "base", "(objectClass=*)", "1.1"), "");

    // Uses the address of the server just stopped, so a URL that worked a moment ago must now give
    // the connection error.
    Outcome down = run(answers({{"ConfigDirectoryLdapURL", env.get("KIT_URL")}}));
    EXPECT_EQ(down.run.status, 1);
    ASSERT_FALSE(problems(down).empty());
    EXPECT_EQ(problems(down)[0].rfind("[Setup] Fatal Cannot connect to URL", 0), 0u)
        << problems(down)[0];

    // A recorded id that no longer names that slapd is left alone.
    const std::string decoy = vqtest::captureLine("sleep 60 >/dev/null 2>&1 </dev/null & echo $!");
    ASSERT_FALSE(decoy.empty());
    // stop removed this folder, so the part needed is rebuilt by hand, with the decoy's id where
    // the fixture's own would be.
    std::filesystem::create_directories(state + "/state/s");
    ASSERT_TRUE(vqtest::writeFile(state + "/state/s/fixture.pid", decoy + "\n"));
    ASSERT_TRUE(vqtest::writeFile(state + "/state/s/slapd.conf", ""));
    EXPECT_EQ(vqtest::exitCode("sh " +
                               vqtest::quote(VQ_SOURCE_DIR "/setupkit/tests/support/kit-slapd.sh") +
                               " stop " + vqtest::quote(state) + " >&2"),
              0);
    // stop reports success and yet leaves the unrelated process running. The test then ends the
    // decoy itself, so that it does not linger for the rest of its minute.
    EXPECT_EQ(kill(std::atoi(decoy.c_str()), 0), 0);
    kill(std::atoi(decoy.c_str()), SIGKILL);
}

// The entries an administration server would have made for an installation, seeded on request:
// a server root with a blank and a ";" kept as it is, and a second seeding replacing the first.
TEST_F(InstallerSilent, SeededInstallationEntries) {
    const kitdirtest::KitDirectory& d = kitdirtest::kitDirectory();
    const std::string hostDN = "cn=demo.example.test,ou=example.test,o=QuenthalRoot";
    ASSERT_EQ(d.seedInstallation("/tmp/first root"), 0);
    ASSERT_EQ(d.seedInstallation("/tmp/a root;x"), 0);
    // An exact match on the whole answer shows the replacement: had the first seeding survived,
    // "/tmp/first root" would show up as another value or entry. The blank and the ";" come back
    // without quoting or escaping.
    EXPECT_EQ(d.search(hostDN, "sub", "(objectClass=vqAdminGroup)", "vqConfigRoot"),
              "dn: cn=Server Group," + hostDN + "\nvqConfigRoot: /tmp/a root;x\n\n");
    EXPECT_EQ(d.search(hostDN, "sub", "(objectClass=vqApplication)", "cn"),
              "dn: cn=Demo Base,cn=Server Group," + hostDN +
                  "\ncn: Demo Base\n\ndn: cn=Demo Admin,cn=Server Group," + hostDN +
                  "\ncn: Demo Admin\n\n");
    EXPECT_NE(d.search("cn=UserDirectory," + std::string(kPrefs), "base", "(objectClass=*)",
                       "vqDirectoryURL")
                  .find("vqDirectoryURL: " + d.urlFor("dc=users,dc=test")),
              std::string::npos);
    // TearDown removes only the global preferences, so this host subtree has to go here or it
    // would stay in the shared directory for later tests.
    d.removeTree(hostDN);
}

TEST_F(InstallerSilent, SuiteTextsAreNeverFormats) {
    // A suite override holding "%n" and a second "%s" shows them as written.
    ASSERT_TRUE(vqtest::writeFile(t_ / "suite/texts.res",
                                  "message_verifyfrwuser1 No user %s here %n %s.\n"));
    std::string inf = vqtest::readFile(t_ / "suite/setup.inf");
    // The resource line is put in front of the existing text, which is otherwise unchanged, so the
    // suite installs as before apart from the overridden message.
    ASSERT_TRUE(vqtest::writeFile(t_ / "suite/setup.inf", "resource texts.res\n" + inf));
    Outcome o = run(answers({{"FarrowendUserID", "nosuchuser"}}));
    EXPECT_EQ(o.run.status, 1);
    ASSERT_FALSE(problems(o).empty());
    // Only the first "%s" is filled: "No user %s here %n %s." becomes "No user nosuchuser here %n
    // %s.". Used as a printf format, the text would take arguments that were not passed, and "%n"
    // would even write through one.
    EXPECT_EQ(problems(o)[0], "[Setup] Fatal No user nosuchuser here %n %s.");
}

TEST_F(InstallerSilent, InterruptRemovesTheAnswerFile) {
    for (int sig : {SIGINT, SIGTERM}) {
        // A directory that accepts the connection and never answers.
        std::string server = std::string(VQ_SOURCE_DIR) + "/ldap/tests/fixture/fake_ldap_server.py";
        vqtest::PeerProcess fake({VQ_PYTHON, server, "silent"});
        // The first line the fake server prints is its port; the second, read further down, is its
        // report of a request. The reads must keep that order.
        const std::string port = fake.readLine();
        ASSERT_FALSE(port.empty());
        // Written here and not through run, which returns only after the program has ended and so
        // leaves no moment to send a signal.
        ASSERT_TRUE(vqtest::writeFile(
            t_ / "answers.inf",
            answers({{"ConfigDirectoryLdapURL", "ldap://127.0.0.1:" + port + "/o=QuenthalRoot"}}),
            0600));
        vqtest::ProgramOptions options;
        options.workdir = t_.path();
        options.environment = {
            {"TMPDIR", tmp_.c_str()}, {"HOME", home_.c_str()}, {"TERM", nullptr}};
        vqtest::PeerProcess setup({t_ / "suite/setup", "-s", "-f", "answers.inf"}, options);
        // Checked before the wait on the fake server, which has nothing to report if setup did not
        // start.
        ASSERT_TRUE(setup.started());
        // The fake server reports the first request it read: setup is waiting on its answer.
        EXPECT_NE(fake.readLine(), "");
        // The file must be seen before the signal is sent. Without this, its absence afterwards
        // would prove nothing about the clean-up.
        bool answerFileThere = false;
        for (const std::string& name : tmpFiles())
            answerFileThere = answerFileThere || name.rfind("setup-answers.", 0) == 0;
        EXPECT_TRUE(answerFileThere);
        // Sent only after the request was reported, so the signal arrives while setup waits for
        // the directory and not during its start.
        setup.signal(sig);
        const std::string printed = setup.finish();
        fake.finish();
        ASSERT_NE(setup.status(), -1) << "setup did not exit";
        // The status is 2 for both signals, while the printed number is that of the signal: SIGINT
        // gives "Interrupt [2]" and SIGTERM "Interrupt [15]".
        EXPECT_EQ(setup.status(), 2);
        EXPECT_EQ(printed, "\nInterrupt [" + std::to_string(sig) + "]. Installation aborts.\n");
        for (const std::string& name : tmpFiles())
            EXPECT_NE(name.rfind("setup-answers.", 0), 0u) << name;
    }
}

TEST_F(InstallerSilent, NonAsciiDomainReachesTheDirectoryInUtf8) {
    const kitdirtest::KitDirectory& d = kitdirtest::kitDirectory();
    // A hex escape takes in as many hex digits as follow it. Here "t" ends \x89, but a letter from
    // a to f in that place would be swallowed and need a split literal.
    const std::string domain = "Ventes-\xc3\x89t\xc3\xa9";  // "Ventes-Été" in UTF-8
    const std::string domainDN = "ou=" + domain + ",o=QuenthalRoot";
    // The DN ldapsearch returns (base64, as it is not ASCII) decodes to the name's UTF-8 bytes.
    const std::string expected =
        "dn:: " +
        vqtest::captureLine(VQ_PYTHON
                            " -c 'import base64,sys; print(base64.b64encode("
                            "(\"ou=Global Preferences,ou=\" + sys.argv[1] + "
                            "\",o=QuenthalRoot\").encode()).decode())' " +
                            vqtest::quote(domain)) +
        "\n\n";
    // A Latin-1 locale of the setup kit's tests (built once per run) reads the answer file in
    // Latin-1.
    const std::string locales = VQ_PREPARED_SETUPKIT_LOCALES;
    ASSERT_TRUE(vqtest::fileExists(locales + "/en_US.ISO8859-1")) << "run the test through ctest";
    // The same name in two encodings: É is c3 89 in UTF-8 and c9 in Latin-1, é is c3 a9 and e9.
    // Both runs must end in the same directory entry, so there is one expected answer for the two.
    struct Case {
        const char* locale;
        std::string domainBytes;
        bool privateLocale;
    } cases[] = {{"C.UTF-8", domain, false}, {"en_US.ISO8859-1", "Ventes-\xc9t\xe9", true}};
    // The domain is in the fixture's seed; each run writes its global preferences anew.
    const std::string prefsDN = "ou=Global Preferences," + domainDN;
    for (const Case& c : cases) {
        // Without this, the second case could find the entry written by the first and pass without
        // having converted anything. The server root, by contrast, is kept, so the second run
        // installs over the first.
        d.removeTree(prefsDN);
        EXPECT_TRUE(
            vqtest::writeFile(t_ / "answers.inf", answers({{"AdminDomain", c.domainBytes}}), 0600));
        // Emptied for the same reason: the programs' copies of the answers from an earlier case
        // must not be read as this one's.
        std::filesystem::remove_all(t_ / "trace");
        std::filesystem::create_directories(t_ / "trace");
        const std::string traceDir = t_ / "trace";
        vqtest::ProgramOptions options;
        options.workdir = t_.path();
        // run sets no locale, so the environment is spelled out here. LC_ALL overrides LANG and
        // the other locale variables, and LOCPATH points the C library at the privately built
        // locales for the Latin-1 case.
        options.environment = {{"TERM", nullptr},
                               {"HOME", home_.c_str()},
                               {"TMPDIR", tmp_.c_str()},
                               {"TRACE_DIR", traceDir.c_str()},
                               {"LOCPATH", c.privateLocale ? locales.c_str() : nullptr},
                               {"LANG", c.locale},
                               {"LC_ALL", c.locale}};
        vqtest::ProgramResult r =
            vqtest::runProgram({t_ / "suite/setup", "-s", "-f", "answers.inf"}, options);
        EXPECT_EQ(r.status, 0) << c.locale << "\n"
                               << r.out << vqtest::readFile(t_ / "root/setup/setup.log");
        // The product programs read the domain in the locale's own bytes.
        for (const char* program : {"preinst.sh", "base-post.sh"})
            EXPECT_NE(vqtest::readFile(traceDir + "/answers." + program)
                          .find("\nAdminDomain=   " + c.domainBytes + "\n"),
                      std::string::npos)
                << c.locale << " " << program;
        // ldapsearch writes "dn::" with base64 for a name that is not plain ASCII, so equality
        // here compares the stored bytes, whichever locale the run used.
        EXPECT_EQ(d.search(prefsDN, "base", "(objectClass=*)", "dn"), expected) << c.locale;
    }
    // These preferences lie under another domain than the ones TearDown clears. The domain entry
    // itself belongs to the seed and must stay.
    d.removeTree(prefsDN);
}

TEST_F(InstallerSilent, UserDirectoryKeysForAComponentThatNeedsIt) {
    // Run on the suite folder already copied by SetUp, with an option that makes a component need
    // the user directory. The shared prepared suite is not touched.
    ASSERT_EQ(
        vqtest::exitCode(VQ_PYTHON " " +
                         vqtest::quote(VQ_SOURCE_DIR "/installer/examples/make_sample_suite.py") +
                         " " + vqtest::quote(t_ / "suite") + " --user-directory-auth"),
        0);
    const kitdirtest::KitDirectory& d = kitdirtest::kitDirectory();
    const std::string userUrl = d.urlFor("dc=users,dc=test");
    // Each case supplies one key more than the last, which moves the failure on to the next
    // missing key. The sample answers hold none of these keys, so they are appended after the
    // others in the same section.
    struct Case {
        std::vector<std::pair<std::string, std::string>> keys;
        std::string line;
    } cases[] = {
        {{}, "[Setup] Fatal UserDirectoryLdapUrl not specified"},
        {{{"UserDirectoryLdapURL", userUrl}},
         "[Setup] Fatal UserDirectoryAdminID is not specified"},
        {{{"UserDirectoryLdapURL", userUrl}, {"UserDirectoryAdminID", d.adminDN}},
         "[Setup] Fatal UserDirectoryAdminPwd is not specified"},
    };
    for (const Case& c : cases) {
        Outcome o = run(answers(c.keys));
        EXPECT_EQ(o.run.status, 1);
        // Just one missing key and the closing line are expected. With no keys given, the ID and
        // the password are missing too but go unreported, unlike a missing host name and system
        // user, which are listed together.
        ASSERT_EQ(problems(o).size(), 2u) << c.line;
        EXPECT_EQ(problems(o)[0], c.line);
    }
}

}  // namespace
