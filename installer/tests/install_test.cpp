// Installations of the generated sample suite with the built `setup`, against the setup kit's
// slapd: the silent run end to end (product programs, extracted files against Debian's unzip,
// records, directory entries), its repetition and removal, and the variants of the product
// programs' results, of the roads (-p, -b, -S) and of the server root; and a root installation
// against a local user who owns some of its folders (links at the backup copies' ends, a folder
// swapped for a link during removal), signals during removal and domain names that need escaping.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <functional>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "kit_directory.h"
#include "setup_runner.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/peer_process.h"
#include "vqtest/program.h"
#include "vqtest/temp_dir.h"

namespace {

using installertest::Keys;
using installertest::Outcome;
using installertest::problems;
using installertest::sampleAnswers;
using vqtest::quote;

const char kPrefs[] = "ou=Global Preferences,ou=example.test,o=QuenthalRoot";
const char kBaseConfig[] = "cn=base-config,ou=example.test,o=QuenthalRoot";

// The modes and names of a tree, without the installer's own records and marker.
std::string modes(const std::string& dir) {
    return vqtest::capture("cd " + quote(dir) +
                           " && find . -mindepth 1 \\( -path ./setup -o -name .farrowend \\) "
                           "-prune -o -printf '%m %p\\n' | LC_ALL=C sort");
}

// Inode and modification time of every installed file.
std::string identities(const std::string& dir) {
    return vqtest::capture("cd " + quote(dir) +
                           " && find . \\( -path ./setup -o -name .farrowend \\) -prune -o -type f "
                           "-printf '%i %T@ %p\\n' | "
                           "LC_ALL=C sort -k3");
}

// The program names of the trace, in order.
std::vector<std::string> programsRun(const std::string& trace) {
    std::vector<std::string> names;
    size_t at = 0;
    while (at < trace.size()) {
        size_t nl = trace.find('\n', at);
        std::string line = trace.substr(at, nl - at);
        at = nl == std::string::npos ? trace.size() : nl + 1;
        if (line.rfind("cwd ", 0) == 0 || line.rfind("mode ", 0) == 0) continue;
        names.push_back(line.substr(0, line.find(' ')));
    }
    return names;
}

// The items of a record's list line "<key>=   a,b,c".
std::vector<std::string> listOf(const std::string& record, const std::string& key) {
    std::smatch m;
    std::vector<std::string> items;
    if (!std::regex_search(record, m, std::regex("(^|\n)" + key + "=   ([^\n]*)"))) return items;
    std::string list = m[2];
    size_t at = 0;
    while (at <= list.size()) {
        size_t comma = list.find(',', at);
        items.push_back(
            list.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return items;
}

// The suite's server user (the answers' nobody:nogroup), the local attacker of these tests.
constexpr uid_t kServerUser = 65534;
constexpr gid_t kServerGroup = 65534;

// Runs a shell command as the server user; its exit status.
int asServerUser(const std::string& command) {
    return vqtest::exitCode("setpriv --reuid=" + std::to_string(kServerUser) +
                            " --regid=" + std::to_string(kServerGroup) + " --clear-groups sh -c " +
                            quote(command));
}

// Whether anything opened, read, wrote or changed a file while this watched it.
class AccessWatch {
  public:
    explicit AccessWatch(const std::string& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        watching_ = fd_ >= 0 && inotify_add_watch(fd_, path.c_str(),
                                                  IN_OPEN | IN_ACCESS | IN_MODIFY | IN_ATTRIB) >= 0;
    }
    ~AccessWatch() {
        if (fd_ >= 0) close(fd_);
    }
    AccessWatch(const AccessWatch&) = delete;
    AccessWatch& operator=(const AccessWatch&) = delete;
    bool watching() const { return watching_; }
    bool touched() const {
        char events[4096];
        return read(fd_, events, sizeof events) > 0;
    }

  private:
    int fd_;
    bool watching_ = false;
};

// The file's mode bits and owner as "640 65534:65534".
std::string modeAndOwner(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return "missing";
    char text[64];
    std::snprintf(text, sizeof text, "%o %u:%u", static_cast<unsigned>(st.st_mode & 07777),
                  static_cast<unsigned>(st.st_uid), static_cast<unsigned>(st.st_gid));
    return text;
}

class InstallerInstall : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(vqtest::fileExists(suite() + "/setup")) << "run the test through ctest";
        const kitdirtest::KitDirectory& d = kitdirtest::kitDirectory();
        ASSERT_TRUE(d.ok);
        for (const char* dir : {"home", "tmp", "trace"})
            std::filesystem::create_directories(t_ / dir);
        ASSERT_TRUE(
            vqtest::writeFile(t_ / "home/.vqsetup-default",
                              "[General]\nConfigDirectoryLdapURL=   " + d.urlFor("o=QuenthalRoot") +
                                  "\nFullMachineName=   demo.example.test\n"));
        d.removeTree(kPrefs);
        d.removeTree(kBaseConfig);
    }
    void TearDown() override {
        kitdirtest::kitDirectory().removeTree(kPrefs);
        kitdirtest::kitDirectory().removeTree(kBaseConfig);
    }

    // The suite with uninstall and a start program that leaves its line in the trace, and what
    // Debian's unzip makes of its archives (prepare_suites.sh, once per ctest run).
    static std::string suite() { return VQ_PREPARED_INSTALLER_SUITES "/full/suite"; }
    static std::string reference() { return VQ_PREPARED_INSTALLER_SUITES "/full/reference"; }

    // A copy of the suite for a variant that changes it.
    std::string suiteCopy() {
        const std::string copy = t_ / "suite";
        EXPECT_EQ(vqtest::exitCode("cp -a " + quote(suite()) + " " + quote(copy)), 0);
        return copy;
    }

    vqtest::ProgramOptions options(const Keys& environment = {}) {
        vqtest::ProgramOptions o;
        o.workdir = t_.path();
        o.environment = {{"TERM", nullptr},
                         {"HOME", home_.c_str()},
                         {"TMPDIR", tmp_.c_str()},
                         {"TRACE_DIR", trace_.c_str()}};
        for (const auto& e : environment) o.environment.push_back({e.first, e.second.c_str()});
        return o;
    }

    Outcome silent(const std::string& answerText, const Keys& environment = {},
                   const std::vector<std::string>& extra = {}, const std::string& from = "") {
        EXPECT_TRUE(vqtest::writeFile(t_ / "answers.inf", answerText, 0600));
        std::vector<std::string> argv = {(from.empty() ? suite() : from) + "/setup"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        for (const char* arg : {"-s", "-f", "answers.inf"}) argv.push_back(arg);
        return installertest::runSetup(argv, options(environment));
    }

    Outcome binary(const std::string& root) {
        return installertest::runSetup({suite() + "/setup", "-b", root}, options());
    }

    // A clean start for the next part of a test: no root, trace, temporary files or suite copy.
    void fresh() {
        for (const std::string& dir : {t_ / "root", trace_, tmp_, t_ / "suite"})
            std::filesystem::remove_all(dir);
        std::filesystem::create_directories(trace_);
        std::filesystem::create_directories(tmp_);
    }

    std::string traceText() { return vqtest::readFile(trace_ + "/trace"); }

    std::vector<std::string> tmpFiles() {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(tmp_))
            names.push_back(e.path().filename().string());
        return names;
    }

    // The installed files equal Debian unzip's, names, contents and modes.
    void expectReferenceTree(const std::string& root) {
        EXPECT_EQ(vqtest::capture("diff -r -x setup -x .farrowend " + quote(reference()) + " " +
                                  quote(root) + " 2>&1"),
                  "")
            << root;
        EXPECT_EQ(modes(root), modes(reference())) << root;
    }

    // The tests with a local attacker run as root (the attacker is another user) in a test folder
    // the server user can pass through.
    bool asRootBesideTheServerUser() {
        if (getuid() != 0) return false;
        std::filesystem::permissions(t_.path(), std::filesystem::perms(0755));
        return true;
    }

    // A copy of the suite with `line` added to base's information file.
    std::string suiteWithBaseLine(const std::string& line) {
        const std::string from = suiteCopy();
        const std::string inf = from + "/base/base.inf";
        EXPECT_TRUE(vqtest::writeFile(inf, vqtest::readFile(inf) + line + "\n"));
        return from;
    }

    // base keeps etc/p.conf across installations (BackupFiles and RestoreFiles) and its
    // post-install program records the restore copy's mode and owner in t/probe while setup
    // runs. Installed once, then p.conf written with `mode` for `owner` and etc given to the
    // server user. Returns the suite.
    std::string installKeepingTheConfiguration(int mode, uid_t owner, gid_t group) {
        fresh();
        const std::string root = t_ / "root", probe = t_ / "probe.sh";
        EXPECT_TRUE(vqtest::writeFile(probe,
                                      "#!/bin/sh\nstat -c '%a %u:%g' " +
                                          quote(root + "/etc/p.conf.backup") + " >>" +
                                          quote(t_ / "probe") + " 2>/dev/null || true\n",
                                      0755));
        const std::string from = suiteWithBaseLine(
            "BackupFiles              etc/p.conf\nRestoreFiles             etc/p.conf");
        const std::string inf = from + "/base/base.inf";
        EXPECT_TRUE(vqtest::writeFile(
            inf, std::regex_replace(vqtest::readFile(inf), std::regex("\nPostInstall +[^\n]*"),
                                    "\nPostInstall              " + probe)));
        Outcome first = silent(sampleAnswers(root), {}, {}, from);
        EXPECT_EQ(first.run.status, 0) << first.run.out;
        const std::string conf = root + "/etc/p.conf";
        EXPECT_TRUE(vqtest::writeFile(conf, "the administrator's settings\n", mode));
        EXPECT_EQ(chmod(conf.c_str(), static_cast<mode_t>(mode)), 0);
        EXPECT_EQ(chown(conf.c_str(), owner, group), 0);
        EXPECT_EQ(chown((root + "/etc").c_str(), kServerUser, kServerGroup), 0);
        std::filesystem::remove(t_ / "probe");
        return from;
    }

    vqtest::TempDir t_{"installer-install"};
    std::string home_ = t_ / "home";
    std::string tmp_ = t_ / "tmp";
    std::string trace_ = t_ / "trace";
};

TEST_F(InstallerInstall, SilentInstallationThenAgainThenUninstall) {
    const kitdirtest::KitDirectory& d = kitdirtest::kitDirectory();
    const std::string root = t_ / "root";
    ASSERT_EQ(d.seedInstallation(root), 0);
    Outcome o = silent(sampleAnswers(root));
    ASSERT_EQ(o.run.status, 0) << o.run.out << o.run.err;
    const std::string& out = o.run.out;
    EXPECT_NE(out.find("Installing Demo Base\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Installing Demo Admin\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Extracting Demo Base ...\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Extracting Admin Core ...\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nInstallation is complete.\nSee " + root +
                       "/setup/setup.log for possible errors.\n\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find('\x1b'), std::string::npos);

    // The programs' exact command lines, folders and the answer file's mode.
    const std::string tr = traceText();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(tr, m, std::regex("^preinst\\.sh -s -l (\\S+) -f (\\S+)\n")))
        << tr;
    const std::string log = m[1], answerFile = m[2];
    EXPECT_EQ(log.rfind(tmp_ + "/setup-log.", 0), 0u) << log;
    EXPECT_EQ(answerFile.rfind(tmp_ + "/setup-answers.", 0), 0u) << answerFile;
    EXPECT_EQ(tr, "preinst.sh -s -l " + log + " -f " + answerFile + "\ncwd " + suite() +
                      "/base\nmode 600\n"
                      "admpre.sh -s -l " +
                      log + " -f " + answerFile + "\ncwd " + suite() +
                      "/admin\nmode 600\n"
                      "base-post.sh -f " +
                      answerFile + "\ncwd " + root +
                      "\nmode 600\n"
                      "adm-post.sh -f " +
                      answerFile + "\ncwd " + root + "\nmode 600\n");
    // What the pre-install program added reached the post-install ones.
    EXPECT_NE(
        vqtest::readFile(trace_ + "/answers.preinst.sh").find("\nAdminDomain=   example.test\n"),
        std::string::npos);
    EXPECT_NE(vqtest::readFile(trace_ + "/answers.base-post.sh").find("DemoKey=   changed\n"),
              std::string::npos);
    EXPECT_TRUE(tmpFiles().empty());

    expectReferenceTree(root);
    struct stat st;
    ASSERT_EQ(lstat((root + "/.farrowend").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_size, 0);

    // The extraction logs: one line per file with the CRC Python's zipfile gives.
    const std::string crcs = vqtest::capture(
        VQ_PYTHON " - " + quote(root) + " " + quote(suite()) +
        " <<'EOF'\n"
        "import sys, zipfile\n"
        "root, suite = sys.argv[1], sys.argv[2]\n"
        "for log, archive in (('base/base.log', 'base/base.zip'),\n"
        "                     ('admin/admcore.log', 'admin/admcore.zip')):\n"
        "    logged = {}\n"
        "    for line in open(root + '/setup/' + log):\n"
        "        path, crc = line.split()\n"
        "        logged[path] = int(crc)\n"
        "    want = {root + '/' + i.filename: i.CRC for i in\n"
        "            zipfile.ZipFile(suite + '/' + archive).infolist()}\n"
        "    print(log, 'same' if logged == want else 'differs: %r %r' % (logged, want))\n"
        "EOF");
    EXPECT_EQ(crcs, "base/base.log same\nadmin/admcore.log same\n");
    // The suite's and the module's records; a silent run keeps no installation cache.
    const std::string suiteRecord = vqtest::readFile(root + "/setup/setup.inf");
    EXPECT_EQ(listOf(suiteRecord, "Components"), (std::vector<std::string>{"base", "admin"}));
    EXPECT_NE(suiteRecord.find("\n[base]\n"), std::string::npos) << suiteRecord;
    EXPECT_NE(suiteRecord.find("\n[admin]\n"), std::string::npos) << suiteRecord;
    const std::string adminRecord = vqtest::readFile(root + "/setup/admin/admin.inf");
    for (const char* section : {"[admcore]", "[admdocs]", "[admhidden]"})
        EXPECT_NE(adminRecord.find(std::string("\n") + section + "\n"), std::string::npos)
            << section << "\n"
            << adminRecord;
    EXPECT_FALSE(vqtest::fileExists(root + "/setup/install.inf"));

    // The log, kept under the server root.
    ASSERT_FALSE(o.entries.empty());
    EXPECT_EQ(o.entries.front(), "[Setup] Info Start...");
    EXPECT_EQ(o.entries.back(), "[Setup] Info DONE");
    EXPECT_TRUE(problems(o).empty()) << problems(o)[0];

    // The product's LDIF went below the domain; the products' entries got their versions.
    EXPECT_NE(d.search(kBaseConfig, "base", "(objectClass=*)", "cn"), "");
    for (const char* product : {"Demo Base", "Demo Admin"}) {
        const std::string entry =
            d.search("o=QuenthalRoot", "sub", std::string("(cn=") + product + ")",
                     "vqProductVersion installationTimeStamp");
        EXPECT_NE(entry.find("\nvqProductVersion: 4.5\n"), std::string::npos) << entry;
        EXPECT_TRUE(std::regex_search(entry, std::regex("\ninstallationTimeStamp: \\d{14}Z\n")))
            << entry;
    }

    // Again with the same answers: every file is skipped, nothing is listed twice.
    const std::string before = identities(root);
    Outcome again = silent(sampleAnswers(root));
    EXPECT_EQ(again.run.status, 0) << again.run.out;
    EXPECT_EQ(identities(root), before);
    int starts = 0;
    for (const std::string& e : again.entries) starts += e == "[Setup] Info Start...";
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(problems(again).empty()) << problems(again)[0];
    EXPECT_EQ(listOf(vqtest::readFile(root + "/setup/setup.inf"), "Components"),
              (std::vector<std::string>{"base", "admin"}));

    // The uninstaller that came with base removes every file, record and the root itself.
    vqtest::ProgramResult removed =
        vqtest::runProgram({root + "/uninstall", "-s", "-force"}, options());
    EXPECT_EQ(removed.status, 0) << removed.out << removed.err;
    // Each component once, the hidden mandatory one too.
    for (const char* name : {"Demo Base", "Admin Core", "Admin Docs", "Admin Hidden Part"}) {
        const std::string line = std::string("Uninstalling ") + name + "...\n";
        EXPECT_NE(removed.out.find(line), std::string::npos) << line << removed.out;
        EXPECT_EQ(removed.out.find(line), removed.out.rfind(line)) << line << removed.out;
    }
    EXPECT_FALSE(std::filesystem::exists(root)) << vqtest::capture("find " + quote(root) + " 2>&1");
}

// A blank and a ';' in the server root: the programs run as intended (no second command), and
// the root is installed and removed again.
TEST_F(InstallerInstall, AServerRootWithABlankAndASemicolon) {
    const std::string root = t_ / "my root;touch injected";
    Outcome o = silent(sampleAnswers(root), {{"DEMO_EXIT_BASE", "7"}});
    EXPECT_EQ(o.run.status, 0) << o.run.out;
    EXPECT_TRUE(problems(o).empty()) << problems(o)[0];
    expectReferenceTree(root);
    // The post-install program and the start program ran from the root itself.
    EXPECT_EQ(programsRun(traceText()),
              (std::vector<std::string>{"preinst.sh", "admpre.sh", "startconsole", "adm-post.sh"}));
    EXPECT_NE(traceText().find("adm-post.sh -f "), std::string::npos);
    EXPECT_NE(traceText().find("\ncwd " + root + "\n"), std::string::npos) << traceText();
    EXPECT_EQ(vqtest::capture("find " + quote(t_.path()) + " -name injected"), "");
    EXPECT_NE(o.run.out.find("See " + root + "/setup/setup.log"), std::string::npos);

    // Again: nothing is written anew.
    const std::string before = identities(root);
    EXPECT_EQ(silent(sampleAnswers(root)).run.status, 0);
    EXPECT_EQ(identities(root), before);

    vqtest::ProgramResult removed =
        vqtest::runProgram({root + "/uninstall", "-s", "-force"}, options());
    EXPECT_EQ(removed.status, 0) << removed.out << removed.err;
    EXPECT_FALSE(std::filesystem::exists(root)) << vqtest::capture("find " + quote(root) + " 2>&1");
}

// How a product program's result steers the rest of the run.
TEST_F(InstallerInstall, ProgramResults) {
    struct Case {
        std::string name;
        Keys environment;
        std::string preinstTail;  // put before the pre-install program's exit
        int status;
        std::vector<std::string> problems;
        std::vector<std::string> programs;
        bool baseExtracted;
    } cases[] = {
        {"already configured",
         {{"DEMO_EXIT_BASE", "7"}},
         "",
         0,
         {},
         {"preinst.sh", "admpre.sh", "startconsole", "adm-post.sh"},
         true},
        {"failed",
         {{"DEMO_EXIT_BASE", "1"}},
         "",
         1,
         {"[Setup] Warning Failure installing Demo Base\n."},
         {"preinst.sh", "admpre.sh", "adm-post.sh"},
         false},
        {"killed by a signal",
         {},
         "kill -KILL $$\n",
         1,
         {"[Setup] Warning Failure installing Demo Base\n."},
         {"preinst.sh", "admpre.sh", "adm-post.sh"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string root = t_ / "root";
        std::filesystem::remove_all(root);
        std::filesystem::remove_all(t_ / "suite");
        std::filesystem::remove(trace_ + "/trace");
        std::string from;
        if (!c.preinstTail.empty()) {
            from = suiteCopy();
            std::string program = vqtest::readFile(from + "/base/preinst.sh");
            size_t exitAt = program.rfind("exit ");
            program.insert(exitAt, c.preinstTail);
            ASSERT_TRUE(vqtest::writeFile(from + "/base/preinst.sh", program, 0755));
        }
        Outcome o = silent(sampleAnswers(root), c.environment, {}, from);
        EXPECT_EQ(o.run.status, c.status) << o.run.out;
        EXPECT_EQ(problems(o), c.problems);
        EXPECT_EQ(programsRun(traceText()), c.programs);
        EXPECT_NE(o.run.out.find("\nInstallation is complete.\n"), std::string::npos);
        EXPECT_EQ(vqtest::fileExists(root + "/lib/libdemo.so"), c.baseExtracted);
        EXPECT_TRUE(vqtest::fileExists(root + "/admin/conf.txt"));
        if (c.name == "already configured") {
            EXPECT_NE(traceText().find("startconsole \ncwd " + t_.path() + "\n"), std::string::npos)
                << traceText();
        }
        EXPECT_TRUE(tmpFiles().empty());
    }
    {
        // A pre-install program that edits the answer file with sed -i and then replaces it by a
        // new file (at the umask's mode); the installer makes it owner-only again before the
        // answers go back in.
        SCOPED_TRACE("AnAnswerFileRewrittenBySedIsOwnerOnlyAgain");
        fresh();
        const std::string from = suiteCopy();
        std::string program = vqtest::readFile(from + "/base/preinst.sh");
        program.insert(program.rfind("exit "),
                       "sed -i 's/^DemoKey=.*/DemoKey=   edited/' \"$answers\"\n"
                       "sed 's/^DemoKey=.*/&!/' \"$answers\" >\"$answers.new\"\n"
                       "mv \"$answers.new\" \"$answers\"\n"
                       "echo \"after sed $(stat -c %a \"$answers\")\" >>\"$TRACE_DIR/trace\"\n");
        ASSERT_TRUE(vqtest::writeFile(from + "/base/preinst.sh", program, 0755));
        const std::string root = t_ / "root";
        Outcome o = silent(sampleAnswers(root), {}, {}, from);
        EXPECT_EQ(o.run.status, 0) << o.run.out;
        const std::string tr = traceText();
        EXPECT_NE(tr.find("\nafter sed 644\n"), std::string::npos) << tr;
        EXPECT_TRUE(
            std::regex_search(tr, std::regex("base-post\\.sh -f \\S+\ncwd [^\n]*\nmode 600\n")))
            << tr;
        EXPECT_NE(vqtest::readFile(trace_ + "/answers.base-post.sh").find("DemoKey=   edited!\n"),
                  std::string::npos);
        EXPECT_TRUE(tmpFiles().empty());
    }
}

// The roads beside the full installation: -p, -b (and its installation cache), -S, and the
// binary-only road's checks.
TEST_F(InstallerInstall, TheOtherRoads) {
    {
        SCOPED_TRACE("PreInstallOnly");
        fresh();
        const std::string root = t_ / "root";
        Outcome o = silent(sampleAnswers(root), {}, {"-p"});
        EXPECT_EQ(o.run.status, 0) << o.run.out;
        EXPECT_EQ(programsRun(traceText()), (std::vector<std::string>{"preinst.sh", "admpre.sh"}));
        EXPECT_EQ(vqtest::capture("ls -A " + quote(root)), "");
        EXPECT_EQ(o.run.out.find("Extracting"), std::string::npos);
        EXPECT_TRUE(problems(o).empty());
    }
    {
        // -b extracts without programs and keeps the answers in install.inf; with the password,
        // domain and another root added, that file installs the suite silently.
        SCOPED_TRACE("BinaryOnlyThenItsCacheAsAnswerFile");
        fresh();
        const kitdirtest::KitDirectory& d = kitdirtest::kitDirectory();
        const std::string root2 = t_ / "root2", root3 = t_ / "root3";
        Outcome b = binary(root2);
        EXPECT_EQ(b.run.status, 0) << b.run.out << b.run.err;
        EXPECT_FALSE(vqtest::fileExists(trace_ + "/trace"));
        expectReferenceTree(root2);
        const std::string cache = root2 + "/setup/install.inf";
        struct stat st;
        ASSERT_EQ(stat(cache.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        std::string answerText = vqtest::readFile(cache);
        EXPECT_EQ(answerText.find("Pwd"), std::string::npos) << answerText;
        answerText = std::regex_replace(answerText, std::regex("\nServerRoot=   [^\n]*"),
                                        "\nServerRoot=   " + root3);
        answerText.insert(
            answerText.find('\n') + 1,
            "ConfigDirectoryAdminPwd=   " + d.userPassword + "\nAdminDomain=   example.test\n");
        Outcome s = silent(answerText);
        EXPECT_EQ(s.run.status, 0) << s.run.out;
        EXPECT_TRUE(problems(s).empty()) << problems(s)[0];
        expectReferenceTree(root3);
        EXPECT_EQ(
            programsRun(traceText()),
            (std::vector<std::string>{"preinst.sh", "admpre.sh", "base-post.sh", "adm-post.sh"}));
    }
    {
        // -S over files the system installed: nothing is extracted, and the post-install programs
        // get the chosen components per level (the hidden mandatory part included).
        SCOPED_TRACE("SystemInstalledFilesAreOnlyRecorded");
        fresh();
        const std::string root = t_ / "root";
        ASSERT_EQ(binary(root).run.status, 0);
        std::filesystem::remove(root + "/etc/empty.conf");
        Outcome o = silent(sampleAnswers(root, {}, "[admin]\nComponents admcore\n"), {}, {"-S"});
        EXPECT_EQ(o.run.status, 0) << o.run.out;
        EXPECT_EQ(o.run.out.find("Extracting"), std::string::npos);
        EXPECT_FALSE(vqtest::fileExists(root + "/etc/empty.conf"));
        const std::string posted = vqtest::readFile(trace_ + "/answers.adm-post.sh");
        EXPECT_EQ(listOf(posted, "Components"), (std::vector<std::string>{"base", "admin"}));
        EXPECT_EQ(listOf(posted.substr(posted.find("\n[admin]\n")), "Components"),
                  (std::vector<std::string>{"admcore", "admhidden"}))
            << posted;
        EXPECT_NE(traceText().find("base-post.sh -f " + tmp_), std::string::npos);
        EXPECT_TRUE(std::regex_search(traceText(), std::regex("base-post\\.sh -f \\S+ -S\n")))
            << traceText();
    }
    {
        // The binary-only road's checks: the message on standard output, Fatal lines, status 1.
        SCOPED_TRACE("BinaryOnlyChecks");
        fresh();
        const std::string file = t_ / "file";
        ASSERT_TRUE(vqtest::writeFile(file, "x"));
        struct Case {
            std::string root;
            std::string message;
        } cases[] = {{"", "Please specify the install location"},
                     {file, file + " exists and is not a directory.\n"}};
        for (const Case& c : cases) {
            std::filesystem::remove_all(tmp_);
            std::filesystem::create_directories(tmp_);
            vqtest::ProgramResult r =
                vqtest::runProgram({suite() + "/setup", "-b", c.root}, options());
            EXPECT_EQ(r.status, 1) << c.root;
            EXPECT_EQ(r.out, c.message + (c.message.back() == '\n' ? "" : "\n"));
            // The log stays in the temporary folder (there is no server root); the answer file
            // goes.
            std::vector<std::string> left = tmpFiles();
            ASSERT_EQ(left.size(), 1u) << c.root;
            Outcome logged;
            logged.entries = installertest::logEntries(vqtest::readFile(tmp_ + "/" + left[0]));
            EXPECT_EQ(problems(logged), (std::vector<std::string>{"[Setup] Fatal " + c.message,
                                                                  "[Setup] Fatal Can't initialize "
                                                                  "installation!"}));
        }
    }
}

// What the archives and the server root may hold: a damaged archive, a folder in a file
// member's place, another product already recorded.
TEST_F(InstallerInstall, ArchiveAndRootVariants) {
    {
        // A damaged archive ends the run with the extractor's text, a Fatal line and status 1.
        SCOPED_TRACE("ACorruptArchiveEndsTheRun");
        fresh();
        const std::string from = t_ / "corrupt";
        ASSERT_EQ(vqtest::exitCode(VQ_PYTHON " " +
                                   quote(VQ_SOURCE_DIR "/installer/examples/make_sample_suite.py") +
                                   " " + quote(from) + " --setup " + quote(VQ_PROGRAM_SETUP) +
                                   " --corrupt-archive base/base.zip"),
                  0);
        const std::string root = t_ / "root";
        Outcome o = silent(sampleAnswers(root), {}, {}, from);
        EXPECT_EQ(o.run.status, 1);
        EXPECT_NE(
            o.run.out.find("Extracting Demo Base ...\nERROR: Severe error found in zip archive\n"),
            std::string::npos)
            << o.run.out;
        EXPECT_EQ(o.run.out.find("Installation is complete."), std::string::npos);
        // The log is kept under the server root; no answer file is left.
        const std::vector<std::string> entries =
            installertest::logEntries(vqtest::readFile(root + "/setup/setup.log"));
        Outcome logged;
        logged.entries = entries;
        EXPECT_EQ(problems(logged), (std::vector<std::string>{
                                        "[Setup] Fatal Error extracting Demo Base (Severe error "
                                        "found in zip archive\n)"}));
        EXPECT_TRUE(tmpFiles().empty());
        EXPECT_EQ(programsRun(traceText()), (std::vector<std::string>{"preinst.sh", "admpre.sh"}));
    }
    {
        // A folder where the archive has a file is never removed or moved aside: the member is not
        // written and the run ends as for any extraction error.
        SCOPED_TRACE("AFolderInAFileMembersPlaceIsKept");
        fresh();
        const std::string root = t_ / "root";
        std::filesystem::create_directories(root + "/etc/empty.conf");
        ASSERT_TRUE(vqtest::writeFile(root + "/etc/empty.conf/keep", "another product's\n"));
        ASSERT_TRUE(vqtest::writeFile(root + "/.farrowend", ""));
        Outcome o = silent(sampleAnswers(root));
        EXPECT_EQ(o.run.status, 1);
        EXPECT_NE(o.run.out.find("Extracting Demo Base ...\nERROR: "), std::string::npos)
            << o.run.out;
        EXPECT_EQ(vqtest::readFile(root + "/etc/empty.conf/keep"), "another product's\n");
        EXPECT_EQ(vqtest::capture("find " + quote(root) + " -name '*.deleteme'"), "");
        const std::string log = vqtest::readFile(root + "/setup/setup.log");
        EXPECT_NE(log.find("[Setup] Fatal Error extracting Demo Base ("), std::string::npos) << log;
    }
    {
        // The suite record of a root that already holds another product keeps it and lists each
        // name once.
        SCOPED_TRACE("ARootListingAnotherProductKeepsIt");
        fresh();
        const std::string root = t_ / "root";
        std::filesystem::create_directories(root + "/setup");
        ASSERT_TRUE(vqtest::writeFile(root + "/.farrowend", ""));
        ASSERT_TRUE(vqtest::writeFile(root + "/setup/setup.inf",
                                      "[General]\nName=   Demo Server Products\n"
                                      "Components=   other,base\n\n[other]\n"
                                      "ComponentInfoFile=   other/other.inf\n\n[base]\n"
                                      "ComponentInfoFile=   base/base.inf\n"));
        Outcome o = silent(sampleAnswers(root));
        EXPECT_EQ(o.run.status, 0) << o.run.out;
        EXPECT_TRUE(problems(o).empty()) << problems(o)[0];
        const std::string record = vqtest::readFile(root + "/setup/setup.inf");
        EXPECT_EQ(listOf(record, "Components"),
                  (std::vector<std::string>{"other", "base", "admin"}))
            << record;
        EXPECT_NE(record.find("\n[other]\nComponentInfoFile=   other/other.inf\n"),
                  std::string::npos)
            << record;
        expectReferenceTree(root);
    }
}

// A local user who owns a folder of the root installation plants links at the ends of its backup
// copies; root installs again. No copy follows a link: the file outside is neither changed nor
// opened, nothing under the root holds the secret, and the log names each link.
TEST_F(InstallerInstall, BackupCopiesNeverFollowALink) {
    if (!asRootBesideTheServerUser()) GTEST_SKIP() << "needs root, to act as the server user";
    const std::string root = t_ / "root", victim = t_ / "victim", secret = t_ / "secret";
    const std::string warning = "\\[Setup\\] Warning Not copied, a symbolic link: " + root;
    // Links at p.conf.<UTC stamp> for the coming minutes, to the victim.
    auto stampedLinks = [&] {
        std::string command = "true";
        const std::time_t now = std::time(nullptr);
        for (std::time_t at = now; at < now + 300; ++at) {
            struct tm utc;
            gmtime_r(&at, &utc);
            char stamp[32];
            std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &utc);
            command += " && ln -s " + quote(victim) + " p.conf." + stamp;
        }
        return command;
    };
    struct Case {
        std::string name;
        std::function<std::string()> plant;  // run as the server user in <root>/etc
        std::vector<std::string> warnings;   // the log's problems, as patterns
    } cases[] = {
        {"a link at the restore copy, to a file to overwrite",
         [&] { return "ln -s " + quote(victim) + " p.conf.backup"; },
         {warning + "/etc/p\\.conf\\.backup", warning + "/etc/p\\.conf\\.backup"}},
        {"links at the stamped copies of the coming minutes",
         stampedLinks,
         {warning + "/etc/p\\.conf\\.\\d{14}"}},
        {"the configuration replaced by a link to a file only root may read",
         [&] { return "rm p.conf && ln -s " + quote(secret) + " p.conf"; },
         {warning + "/etc/p\\.conf", warning + "/etc/p\\.conf"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string from = installKeepingTheConfiguration(0644, 0, 0);
        ASSERT_TRUE(vqtest::writeFile(victim, "the victim's own\n", 0644));
        ASSERT_TRUE(vqtest::writeFile(secret, "secret 5b1f\n", 0600));
        ASSERT_EQ(asServerUser("cd " + quote(root + "/etc") + " && " + c.plant()), 0);
        AccessWatch victimWatch(victim), secretWatch(secret);
        ASSERT_TRUE(victimWatch.watching() && secretWatch.watching());

        Outcome again = silent(sampleAnswers(root), {}, {}, from);
        EXPECT_EQ(again.run.status, 0) << again.run.out;
        EXPECT_FALSE(victimWatch.touched());
        EXPECT_FALSE(secretWatch.touched());
        EXPECT_EQ(vqtest::readFile(victim), "the victim's own\n");
        EXPECT_EQ(vqtest::readFile(secret), "secret 5b1f\n");
        EXPECT_EQ(vqtest::capture("grep -rl 5b1f " + quote(root)), "");
        const std::vector<std::string> found = problems(again);
        EXPECT_EQ(found.size(), c.warnings.size()) << (found.empty() ? "" : found[0]);
        for (size_t i = 0; i < found.size() && i < c.warnings.size(); ++i)
            EXPECT_TRUE(std::regex_match(found[i], std::regex(c.warnings[i]))) << found[i];
    }
}

// A backup copy has its source's permission bits and owner, never more: a 0640 configuration of
// the server user gives a stamped copy and, while setup runs, a restore copy of 0640 and the
// server user's; the configuration put back keeps them too.
TEST_F(InstallerInstall, BackupCopiesKeepTheirSourcesModeAndOwner) {
    if (!asRootBesideTheServerUser()) GTEST_SKIP() << "needs root, to give files away";
    const std::string from = installKeepingTheConfiguration(0640, kServerUser, kServerGroup);
    const std::string root = t_ / "root";
    Outcome again = silent(sampleAnswers(root), {}, {}, from);
    EXPECT_EQ(again.run.status, 0) << again.run.out;
    EXPECT_TRUE(problems(again).empty()) << problems(again)[0];
    const std::string owned =
        "640 " + std::to_string(kServerUser) + ":" + std::to_string(kServerGroup);
    EXPECT_EQ(vqtest::readFile(t_ / "probe"), owned + "\n");
    std::vector<std::string> stamped;
    for (const auto& e : std::filesystem::directory_iterator(root + "/etc"))
        if (std::regex_match(e.path().filename().string(), std::regex("p\\.conf\\.\\d{14}")))
            stamped.push_back(e.path().string());
    ASSERT_EQ(stamped.size(), 1u);
    EXPECT_EQ(modeAndOwner(stamped[0]), owned);
    EXPECT_EQ(vqtest::readFile(stamped[0]), "the administrator's settings\n");
    EXPECT_EQ(modeAndOwner(root + "/etc/p.conf"), owned);
    EXPECT_EQ(vqtest::readFile(root + "/etc/p.conf"), "the administrator's settings\n");
    EXPECT_FALSE(vqtest::fileExists(root + "/etc/p.conf.backup"));
}

// The server user owns var and var/data (600 logged files) and, while root removes the suite,
// swaps var/data with a link to a folder outside that holds the same names. Nothing outside goes,
// in any run; with nothing racing, every logged file goes.
TEST_F(InstallerInstall, RemovalRacedByAFolderSwappedForALinkStaysInside) {
    if (!asRootBesideTheServerUser()) GTEST_SKIP() << "needs root, to act as the server user";
    constexpr int kFiles = 600;
    auto name = [](int i) {
        char text[16];
        std::snprintf(text, sizeof text, "f%03d", i);
        return std::string(text);
    };
    // A second archive of base: var/data/f000 .. f599.
    const std::string tree = t_ / "data-tree", archive = t_ / "data.zip";
    std::filesystem::create_directories(tree + "/var/data");
    for (int i = 0; i < kFiles; ++i)
        ASSERT_TRUE(vqtest::writeFile(tree + "/var/data/" + name(i), "inside " + name(i) + "\n"));
    ASSERT_EQ(vqtest::exitCode("cd " + quote(tree) + " && zip -q -r " + quote(archive) + " var"),
              0);
    // The racer, where the server user may run it.
    const std::string racer = t_ / "swap_names";
    std::filesystem::copy_file(VQ_PROGRAM_VQTEST_SWAP_NAMES, racer);
    std::filesystem::permissions(racer, std::filesystem::perms(0755));
    const std::string setpriv = vqtest::captureLine("command -v setpriv");

    struct Case {
        std::string name;
        bool racing;
        int runs;
    } cases[] = {{"nothing races", false, 1}, {"var/data swapped for a link", true, 5}};
    for (const Case& c : cases) {
        for (int run = 1; run <= c.runs; ++run) {
            SCOPED_TRACE(c.name + ", run " + std::to_string(run));
            fresh();
            const std::string root = t_ / "root", outside = t_ / "outside";
            const std::string from = suiteCopy();
            std::filesystem::copy_file(archive, from + "/base/data.zip");
            const std::string inf = from + "/base/base.inf";
            ASSERT_TRUE(vqtest::writeFile(
                inf, std::regex_replace(vqtest::readFile(inf), std::regex("\nArchive +base.zip"),
                                        "\nArchive                  base.zip, data.zip")));
            Outcome o = silent(sampleAnswers(root), {}, {}, from);
            ASSERT_EQ(o.run.status, 0) << o.run.out;
            ASSERT_TRUE(vqtest::fileExists(root + "/var/data/" + name(kFiles - 1)));
            for (const char* folder : {"/var", "/var/data"})
                ASSERT_EQ(chown((root + folder).c_str(), kServerUser, kServerGroup), 0);
            std::filesystem::remove_all(outside);
            std::filesystem::create_directories(outside);
            for (int i = 0; i < kFiles; ++i)
                ASSERT_TRUE(vqtest::writeFile(outside + "/" + name(i), "outside\n"));
            ASSERT_EQ(
                asServerUser("ln -s " + quote(outside) + " " + quote(root + "/var/data-link")), 0);

            std::unique_ptr<vqtest::PeerProcess> swapper;
            if (c.racing) {
                swapper = std::make_unique<vqtest::PeerProcess>(
                    std::vector<std::string>{setpriv, "--reuid=" + std::to_string(kServerUser),
                                             "--regid=" + std::to_string(kServerGroup),
                                             "--clear-groups", racer, root + "/var", "120", "data",
                                             "data-link"},
                    true);
                ASSERT_EQ(swapper->readLine(), "racing");
            }
            vqtest::ProgramResult removed =
                vqtest::runProgram({root + "/uninstall", "-s", "-force"}, options());
            EXPECT_EQ(removed.status, 0) << removed.out << removed.err;
            if (swapper) {
                swapper->closeInput();
                EXPECT_TRUE(std::regex_match(swapper->finish(), std::regex("swaps [1-9]\\d*\n")));
            }
            int left = 0;
            for (int i = 0; i < kFiles; ++i)
                left += vqtest::readFile(outside + "/" + name(i)) == "outside\n";
            EXPECT_EQ(left, kFiles);
            if (!c.racing) {
                for (int i = 0; i < kFiles; ++i)
                    EXPECT_FALSE(vqtest::fileExists(root + "/var/data/" + name(i))) << name(i);
                EXPECT_FALSE(std::filesystem::exists(root + "/var/data"));
            }
        }
    }
}

// A hang-up or a kill while the uninstaller removes the suite (sent by base's pre-uninstall
// program to the uninstaller running it) ends it as an interrupt does: its message, status 2, and
// no answer file with the administrator's password left behind.
TEST_F(InstallerInstall, HangUpOrKillDuringRemovalLeavesNoAnswerFile) {
    const std::string killer = t_ / "kill-uninstaller.sh";
    ASSERT_TRUE(vqtest::writeFile(killer,
                                  "#!/bin/sh\n"
                                  "p=$PPID\n"
                                  "while [ \"$p\" -gt 1 ] && [ \"$(cat /proc/$p/comm)\" != "
                                  "uninstall ]; do\n"
                                  "    p=$(cut -d' ' -f4 /proc/$p/stat)\n"
                                  "done\n"
                                  "kill -\"$KILL_SIGNAL\" \"$p\"\n",
                                  0755));
    for (int signal : {SIGHUP, SIGTERM}) {
        SCOPED_TRACE(signal);
        fresh();
        const std::string root = t_ / "root";
        const std::string from = suiteWithBaseLine("PreUnInstall             " + killer);
        ASSERT_EQ(silent(sampleAnswers(root), {}, {}, from).run.status, 0);
        vqtest::ProgramResult removed =
            vqtest::runProgram({root + "/uninstall", "-s", "-force"},
                               options({{"KILL_SIGNAL", std::to_string(signal)}}));
        EXPECT_EQ(removed.status, 2) << removed.out << removed.err;
        EXPECT_NE(removed.out.find("\nInterrupt [" + std::to_string(signal) +
                                   "]. Uninstallation aborts.\n"),
                  std::string::npos)
            << removed.out;
        EXPECT_TRUE(tmpFiles().empty()) << tmpFiles()[0];
        // Base was next; its files stay.
        EXPECT_TRUE(vqtest::fileExists(root + "/lib/libdemo.so"));
    }
}

// Domain names whose DN needs escaping: a silent installation makes the domain's preferences and
// registers base's LDIF entries below the domain as the directory names it.
TEST_F(InstallerInstall, DomainNamesThatNeedEscapingRegisterTheProducts) {
    const kitdirtest::KitDirectory& d = kitdirtest::kitDirectory();
    struct Case {
        std::string domain;
        std::string dn;  // as ldapsearch takes it
    } cases[] = {
        {"sp \"q\";+x", "ou=sp \\\"q\\\"\\;\\+x,o=QuenthalRoot"},
        {"a\\b<c", "ou=a\\\\b\\<c,o=QuenthalRoot"},
        {"#lead", "ou=\\#lead,o=QuenthalRoot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.domain);
        fresh();
        d.removeTree(c.dn);
        ASSERT_EQ(
            d.modify("dn: " + c.dn + "\nobjectClass: organizationalUnit\nou: " + c.domain + "\n"),
            0);
        Outcome o = silent(sampleAnswers(t_ / "root", {{"AdminDomain", c.domain}}));
        EXPECT_EQ(o.run.status, 0) << o.run.out;
        EXPECT_TRUE(problems(o).empty()) << problems(o)[0];
        EXPECT_NE(d.search("cn=base-config," + c.dn, "base", "(objectClass=*)", "cn")
                      .find("\ncn: base-config\n"),
                  std::string::npos);
        EXPECT_NE(d.search("ou=Global Preferences," + c.dn, "base", "(objectClass=*)", "ou"), "");
        d.removeTree(c.dn);
    }
}

}  // namespace
