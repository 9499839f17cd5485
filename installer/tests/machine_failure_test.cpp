// The sample suite installed, installed again and removed while the machine fails under it: a
// server root on a small tmpfs that fills up at each of several points, a kill (strace's fault
// injection) at each write of a record or extraction log, a full TMPDIR and too few descriptors.
// Each is then run again and removed with `uninstall -s -force`: setup never ends with status 0
// when a record, log or answer file could not be written, no cut record is read as whole, no
// file of the suite stays, and an edited configuration file is never replaced without its copy.
// The suite's products use no directory here, so no slapd is needed.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "installer.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/program.h"
#include "vqtest/stdout_capture.h"
#include "vqtest/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using vqtest::quote;
using vqtest::readFile;

constexpr long kPage = 4096;
// The room of a tmpfs that nothing here fills.
constexpr long kRoomyPages = 16384;

// A mount namespace of this process's own, where its tmpfs mounts stay unseen and go with it.
// Without root, a user namespace maps this user to root, the only user there.
struct MountNamespace {
    std::string failure;  // empty when there is one
    bool userMapped = false;
};

const MountNamespace& privateMounts() {
    static const MountNamespace kMounts = [] {
        MountNamespace made;
        const uid_t uid = geteuid();
        const gid_t gid = getegid();
        if (unshare(CLONE_NEWNS) != 0) {
            if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
                made.failure =
                    std::string("no mount namespace for a tmpfs: ") + std::strerror(errno);
                return made;
            }
            made.userMapped =
                vqtest::writeFile("/proc/self/setgroups", "deny") &&
                vqtest::writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n") &&
                vqtest::writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n");
            if (!made.userMapped) {
                made.failure = "no root in a user namespace for a tmpfs";
                return made;
            }
        }
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            made.failure = std::string("mounts cannot be made private: ") + std::strerror(errno);
        return made;
    }();
    return kMounts;
}

bool mountTmpfs(const std::string& at, long pages) {
    const std::string size = "size=" + std::to_string(pages * kPage);
    return mount("tmpfs", at.c_str(), "tmpfs", 0, size.c_str()) == 0;
}

// The lines of a text, each with its line end.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(at, end - at));
        at = end;
    }
    return lines;
}

using Records = std::map<std::string, std::string>;

class InstallerMachineFailures : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(vqtest::fileExists(VQ_PREPARED_INSTALLER_SUITES "/full/suite/setup"))
            << "run the test through ctest";
        const MountNamespace& mounts = privateMounts();
        if (!mounts.failure.empty()) GTEST_SKIP() << mounts.failure;
        for (const char* dir : {"home", "tmp", "trace", "disk", "fulltmp"})
            fs::create_directories(t_ / dir);
        ASSERT_TRUE(mountTmpfs(t_ / "disk", kRoomyPages)) << std::strerror(errno);
        disk_ = fs::canonical(t_ / "disk").string();
        root_ = disk_ + "/root";
        makeSuite();
        // In a user namespace root is the only user the server could run as.
        const std::string user = mounts.userMapped ? "root" : "nobody";
        const std::string group = mounts.userMapped ? "root" : "nogroup";
        ASSERT_TRUE(vqtest::writeFile(t_ / "answers.inf",
                                      "[General]\nFullMachineName   demo.example.test\n"
                                      "ServerRoot   " +
                                          root_ + "\nFarrowendUserID   " + user +
                                          "\nFarrowendGroup   " + group +
                                          "\nComponents   base, admin\nInstallWhich   1\n"
                                          "[admin]\nComponents   admcore, admdocs\n",
                                      0600));
    }
    void TearDown() override {
        for (const char* dir : {"disk", "fulltmp"}) umount2((t_ / dir).c_str(), MNT_DETACH);
    }

    // The full sample suite (uninstall inside base's archive) without the directory, and base
    // keeping a copy of its configuration file etc/empty.conf before each installation.
    void makeSuite() {
        ASSERT_EQ(vqtest::exitCode("cp -a --no-preserve=ownership " +
                                   quote(VQ_PREPARED_INSTALLER_SUITES "/full/suite") + " " +
                                   quote(suite_)),
                  0);
        for (const char* inf : {"/base/base.inf", "/admin/admin.inf"}) {
            std::string text = readFile(suite_ + inf);
            text = std::regex_replace(text, std::regex("\nUseLDAP +True"),
                                      "\nUseLDAP                  False");
            text = std::regex_replace(text, std::regex("\nUpdateLdif +[^\n]*"), "");
            if (std::string(inf) == "/base/base.inf")
                text += "BackupFiles              etc/empty.conf\n";
            ASSERT_TRUE(vqtest::writeFile(suite_ + inf, text));
        }
    }

    vqtest::ProgramOptions options(const std::string& tmp = "") const {
        vqtest::ProgramOptions o;
        o.workdir = t_.path();
        o.environment = {{"TERM", nullptr},
                         {"HOME", home_.c_str()},
                         {"TMPDIR", tmp.empty() ? tmp_.c_str() : tmp.c_str()},
                         {"TRACE_DIR", trace_.c_str()},
                         {"ASAN_OPTIONS", asanOptions_.c_str()}};
        return o;
    }
    // `words` run behind `wrapper` when one is given.
    vqtest::ProgramResult run(const std::vector<std::string>& wrapper,
                              const std::vector<std::string>& words, const std::string& tmp) const {
        std::vector<std::string> argv = wrapper;
        argv.insert(argv.end(), words.begin(), words.end());
        return vqtest::runProgram(argv, options(tmp));
    }
    // `setup -s -f answers.inf`.
    vqtest::ProgramResult setup(const std::vector<std::string>& wrapper = {},
                                const std::string& tmp = "") const {
        return run(wrapper, {suite_ + "/setup", "-s", "-f", t_ / "answers.inf"}, tmp);
    }
    // `setup -b <root>`, which keeps its answers in the installation cache.
    vqtest::ProgramResult binaryOnly(const std::vector<std::string>& wrapper = {}) const {
        return run(wrapper, {suite_ + "/setup", "-b", root_}, "");
    }
    vqtest::ProgramResult uninstall(const std::vector<std::string>& wrapper = {},
                                    const std::string& tmp = "") const {
        return run(wrapper, {root_ + "/uninstall", "-s", "-force"}, tmp);
    }

    void resizeDisk(long pages) {
        const std::string size = "size=" + std::to_string(pages * kPage);
        ASSERT_EQ(mount("tmpfs", disk_.c_str(), "tmpfs", MS_REMOUNT, size.c_str()), 0)
            << std::strerror(errno);
    }
    long usedPages() const {
        struct statvfs st;
        return statvfs(disk_.c_str(), &st) == 0
                   ? static_cast<long>((st.f_blocks - st.f_bfree) * st.f_frsize / kPage)
                   : -1;
    }

    // The records and extraction logs under the root, by their path below it (setup.log, a
    // copy of the run's log, is none).
    Records records() const {
        Records found;
        if (!fs::exists(root_ + "/setup")) return found;
        for (const auto& e : fs::recursive_directory_iterator(root_ + "/setup")) {
            const std::string name = e.path().filename().string();
            if (!e.is_regular_file() || name == "setup.log" || name[0] == '.') continue;
            found[e.path().string().substr(root_.size() + 1)] = readFile(e.path().string());
        }
        return found;
    }
    // Every backup copy of the configuration file on disk is named by base's extraction log,
    // so the uninstaller takes it with the product whichever second the next run stamps.
    void expectCopiesLogged() const {
        if (!fs::exists(root_ + "/etc")) return;
        const std::string log = readFile(root_ + "/setup/base/base.log");
        static const std::regex kCopyName("empty\\.conf\\.\\d{14}");
        for (const auto& e : fs::directory_iterator(root_ + "/etc")) {
            const std::string name = e.path().filename().string();
            if (!std::regex_match(name, kCopyName)) continue;
            EXPECT_TRUE(std::regex_search(log, std::regex("/etc/" + name + " *\n"))) << name << "\n"
                                                                                     << log;
        }
    }
    std::string pendingFiles() const {
        return vqtest::capture("find " + quote(root_) + " -name '.*.new' 2>/dev/null");
    }
    std::string leftOfTheSuite() const { return vqtest::capture("find " + quote(root_) + " 2>&1"); }

    void installWithRoom() const {
        const vqtest::ProgramResult installed = setup();
        ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
    }

    // A first installation with room: its records are the whole ones, and the pages it takes.
    // The root is removed again.
    void referenceInstallation() {
        installWithRoom();
        reference_ = records();
        ASSERT_EQ(reference_.size(), 7u);
        installedPages_ = usedPages();
        ASSERT_EQ(uninstall().status, 0);
        ASSERT_FALSE(fs::exists(root_)) << leftOfTheSuite();
    }

    // Every record there reads back as written whole: an information file as the reference has
    // it, an extraction log as whole lines of the reference's (or of a backup copy's). With
    // complete, every record and line of the reference is there too.
    void expectWholeRecords(bool complete) const {
        const Records now = records();
        static const std::regex kCopyLine(".*/etc/empty\\.conf\\.\\d{14} *\n");
        for (const auto& [path, text] : now) {
            SCOPED_TRACE(path);
            auto reference = reference_.find(path);
            ASSERT_NE(reference, reference_.end());
            if (path.size() > 4 && path.substr(path.size() - 4) == ".inf") {
                EXPECT_EQ(text, reference->second);
                continue;
            }
            const std::vector<std::string> lines = linesOf(text),
                                           whole = linesOf(reference->second);
            size_t copies = 0;
            for (const std::string& line : lines) {
                if (std::regex_match(line, kCopyLine)) {
                    ++copies;
                    continue;
                }
                EXPECT_NE(std::find(whole.begin(), whole.end(), line), whole.end()) << line;
            }
            if (complete) {
                EXPECT_EQ(lines.size() - copies, whole.size()) << text;
            }
        }
        if (complete) {
            EXPECT_EQ(now.size(), reference_.size());
        }
    }

    // Again with room: the installation completes, and the uninstaller then leaves nothing.
    void rerunAndRemove() {
        resizeDisk(kRoomyPages);
        vqtest::ProgramResult again = setup();
        EXPECT_EQ(again.status, 0) << again.out << again.err;
        expectWholeRecords(true);
        EXPECT_EQ(pendingFiles(), "");
        vqtest::ProgramResult removed = uninstall();
        EXPECT_EQ(removed.status, 0) << removed.out << removed.err;
        EXPECT_FALSE(fs::exists(root_)) << leftOfTheSuite();
    }

    // The installed root kept aside, and put back (with room) before each case.
    void keepInstalledRoot() {
        ASSERT_EQ(vqtest::exitCode("cp -a --no-preserve=ownership " + quote(root_) + " " +
                                   quote(t_ / "installed")),
                  0);
    }
    void restoreInstalledRoot() {
        resizeDisk(kRoomyPages);
        fs::remove_all(root_);
        fs::remove_all(trace_);
        fs::create_directories(trace_);
        ASSERT_EQ(vqtest::exitCode("cp -a --no-preserve=ownership " + quote(t_ / "installed") +
                                   " " + quote(root_)),
                  0);
    }

    vqtest::TempDir t_{"installer-failing"};
    std::string suite_ = t_ / "suite", home_ = t_ / "home", tmp_ = t_ / "tmp",
                trace_ = t_ / "trace";
    std::string disk_, root_;
    // LeakSanitizer cannot run under strace: the programs run without it here.
    std::string asanOptions_ =
        std::string(std::getenv("ASAN_OPTIONS") != nullptr ? std::getenv("ASAN_OPTIONS") : "") +
        ":detect_leaks=0";
    Records reference_;
    long installedPages_ = 0;
};

// The disk fills up at each of several points of a first installation, from the last pages
// (the run's log, the records, the extraction logs, the archives of admin) to half way through
// base's archive: a run that ends with 0 has written every record whole, and any other leaves
// only whole ones.
TEST_F(InstallerMachineFailures, FullDiskAtEachPointOfAFirstInstallation) {
    referenceInstallation();
    int failed = 0;
    for (long shortBy : {1L, 2L, 3L, 4L, 5L, 6L, 8L, 11L, 12L, installedPages_ / 2}) {
        SCOPED_TRACE("pages short: " + std::to_string(shortBy));
        fs::create_directories(root_);
        resizeDisk(installedPages_ - shortBy);
        vqtest::ProgramResult first = setup();
        if (first.status == 0) {
            expectWholeRecords(true);
        } else {
            ++failed;
            EXPECT_EQ(first.status, 1) << first.out << first.err;
            expectWholeRecords(false);
        }
        EXPECT_EQ(pendingFiles(), "");
        rerunAndRemove();
    }
    EXPECT_GE(failed, 8);
}

// The disk fills up while the suite is installed again over an administrator's edit of base's
// configuration file: the edited text is always kept, in the file or in its copy; a copy that
// cannot be made stops the run before base's archive is extracted, and says so.
TEST_F(InstallerMachineFailures, FullDiskDuringAReinstallationKeepsTheEditedFile) {
    referenceInstallation();
    installWithRoom();
    const std::string conf = root_ + "/etc/empty.conf", edited = "the administrator's line\n";
    ASSERT_TRUE(vqtest::writeFile(conf, edited));
    keepInstalledRoot();
    const long used = usedPages();
    static const std::regex kCopy("empty\\.conf\\.\\d{14}");
    auto copies = [&] {
        std::vector<std::string> found;
        for (const auto& e : fs::directory_iterator(root_ + "/etc"))
            if (std::regex_match(e.path().filename().string(), kCopy))
                found.push_back(e.path().string());
        return found;
    };
    int keptInTheFile = 0, keptInACopy = 0;
    for (long room : {0L, 1L, 2L, 3L, 4L, 6L}) {
        SCOPED_TRACE("pages free: " + std::to_string(room));
        restoreInstalledRoot();
        resizeDisk(used + room);
        vqtest::ProgramResult again = setup();
        const std::vector<std::string> made = copies();
        ++(made.empty() ? keptInTheFile : keptInACopy);
        if (made.empty()) {
            EXPECT_EQ(readFile(conf), edited);
            EXPECT_NE(again.out.find("ERROR: Not copied, No space left on device: " + conf + "\n"),
                      std::string::npos)
                << again.out;
        } else {
            ASSERT_EQ(made.size(), 1u);
            EXPECT_EQ(readFile(made[0]), edited);
        }
        if (again.status == 0) {
            EXPECT_FALSE(made.empty());
            expectWholeRecords(true);
        } else {
            EXPECT_EQ(again.status, 1) << again.out << again.err;
            expectWholeRecords(false);
        }
        EXPECT_EQ(pendingFiles(), "");
        rerunAndRemove();
    }
    EXPECT_GT(keptInTheFile, 0);
    EXPECT_GT(keptInACopy, 0);
}

// The programs under strace, which injects a fault into their writes of one file.
class InstallerTraced : public InstallerMachineFailures {
  protected:
    void SetUp() override {
        InstallerMachineFailures::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        strace_ = vqtest::captureLine("command -v strace");
        if (strace_.empty()) GTEST_SKIP() << "strace is not installed (scripts/packages.txt)";
    }
    // The wrapper that makes the writes to `file`, under its own name or the name its new text is
    // written under first, meet `fault` (strace's inject=write:<fault>).
    std::vector<std::string> faultAtWrite(const std::string& file, const std::string& fault) const {
        const std::string folder = file.substr(0, file.rfind('/') + 1);
        const std::string pending = folder + "." + file.substr(folder.size()) + ".new";
        return {strace_, "-qq",   "-o", "/dev/null",   "-P", file,
                "-P",    pending, "-e", "trace=write", "-e", "inject=write:" + fault};
    }

    std::string strace_;
};

// A kill at a write of a record or extraction log: `record` under its own name or the name its
// new text is written under first, at the `at`th such write.
struct KillAt {
    const char* record;
    int at;
};

class InstallerKilledAtARecord : public InstallerTraced {
  protected:
    // setup killed at that write: the whole records stay whole, and a rerun and the uninstaller
    // leave nothing.
    void killThenRerunAndRemove(const KillAt& k) {
        vqtest::ProgramResult killed =
            setup(faultAtWrite(root_ + "/" + k.record, "signal=KILL:when=" + std::to_string(k.at)));
        EXPECT_NE(killed.status, 0) << "not killed:\n" << killed.out << killed.err;
        expectWholeRecords(false);
        expectCopiesLogged();
        rerunAndRemove();
    }
};

// The installation cache cannot be written (the disk is full at its writes): the last run's cache
// stays whole, and the log says so; the run still succeeds, the cache being no record of it.
TEST_F(InstallerTraced, UnwritableCacheKeepsTheLastOne) {
    const vqtest::ProgramResult first = binaryOnly();
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    const std::string cache = root_ + "/setup/install.inf";
    const std::string last = readFile(cache);
    ASSERT_NE(last, "");
    const vqtest::ProgramResult again = binaryOnly(faultAtWrite(cache, "error=ENOSPC"));
    EXPECT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_EQ(readFile(cache), last);
    EXPECT_NE(readFile(root_ + "/setup/setup.log").find("Can't write to " + cache + "\n"),
              std::string::npos);
    EXPECT_EQ(pendingFiles(), "");
}

TEST_F(InstallerKilledAtARecord, FirstInstallation) {
    referenceInstallation();
    for (const KillAt& k : {KillAt{"setup/base/base.log", 1}, KillAt{"setup/admin/admcore.log", 1},
                            KillAt{"setup/admin/admdocs.log", 1},
                            KillAt{"setup/admin/admhidden.log", 1}, KillAt{"setup/setup.inf", 1},
                            KillAt{"setup/base/base.inf", 1}, KillAt{"setup/admin/admin.inf", 1}}) {
        SCOPED_TRACE(k.record);
        fs::create_directories(root_);
        killThenRerunAndRemove(k);
    }
}

// Installed again over an edited configuration file: its copy's line goes into base's log
// first, then the log is written anew.
TEST_F(InstallerKilledAtARecord, Reinstallation) {
    referenceInstallation();
    installWithRoom();
    ASSERT_TRUE(vqtest::writeFile(root_ + "/etc/empty.conf", "the administrator's line\n"));
    keepInstalledRoot();
    for (const KillAt& k :
         {KillAt{"setup/base/base.log", 1}, KillAt{"setup/base/base.log", 2},
          KillAt{"setup/admin/admcore.log", 1}, KillAt{"setup/admin/admdocs.log", 1},
          KillAt{"setup/admin/admhidden.log", 1}, KillAt{"setup/setup.inf", 1},
          KillAt{"setup/base/base.inf", 1}, KillAt{"setup/admin/admin.inf", 1}}) {
        SCOPED_TRACE(std::string(k.record) + " write " + std::to_string(k.at));
        restoreInstalledRoot();
        killThenRerunAndRemove(k);
    }
}

// A TMPDIR of one page, full.
class InstallerFullTmpdir : public InstallerMachineFailures {
  protected:
    void SetUp() override {
        InstallerMachineFailures::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(mountTmpfs(t_ / "fulltmp", 1)) << std::strerror(errno);
        full_ = fs::canonical(t_ / "fulltmp").string();
        ASSERT_TRUE(vqtest::writeFile(full_ + "/filler", std::string(kPage, 'x')));
    }
    // What is left in the full TMPDIR besides the filler and the run's own logs.
    std::string leftInTmpdir() const {
        return vqtest::capture("cd " + quote(full_) +
                               " && ls -A | grep -v -e '^filler$' -e '^setup-log\\.' || true");
    }
    // The one line of standard error: the answer file, named by its prefix, cannot be written.
    void expectAnswerFileError(const std::string& err, const std::string& prefix) const {
        const std::string said = "ERROR: Can't write to " + full_ + "/" + prefix;
        EXPECT_EQ(err.rfind(said, 0), 0u) << err;
        EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    }

    std::string full_;
};

// The answer file of the pre-install programs cannot be written: setup says so on standard error
// (its log lies on the same full disk), runs no product program, extracts nothing and fails. The
// uninstaller, its answer file unwritable too, removes nothing and fails. With room again, both
// go through.
TEST_F(InstallerFullTmpdir, NoProgramRunsWithoutItsAnswers) {
    fs::create_directories(root_);
    vqtest::ProgramResult first = setup({}, full_);
    EXPECT_EQ(first.status, 1) << first.out;
    expectAnswerFileError(first.err, "setup-answers.");
    EXPECT_FALSE(fs::exists(trace_ + "/trace")) << readFile(trace_ + "/trace");
    EXPECT_EQ(vqtest::capture("ls -A " + quote(root_)), "");
    EXPECT_EQ(leftInTmpdir(), "");

    installWithRoom();
    const Records installed = records();
    vqtest::ProgramResult removed = uninstall({}, full_);
    EXPECT_EQ(removed.status, 1) << removed.out;
    expectAnswerFileError(removed.err, "uninst");
    EXPECT_EQ(removed.out.find("Uninstallation completed"), std::string::npos) << removed.out;
    EXPECT_EQ(records(), installed);
    EXPECT_TRUE(vqtest::fileExists(root_ + "/lib/libdemo.so"));
    EXPECT_TRUE(vqtest::fileExists(root_ + "/uninstall"));
    EXPECT_EQ(leftInTmpdir(), "");

    EXPECT_EQ(uninstall().status, 0);
    EXPECT_FALSE(fs::exists(root_)) << leftOfTheSuite();
}

// TMPDIR fills up after the pre-install programs ran (here: it was full from the start for an
// installer run in this process, whose post-install phase is called directly): no post-install
// program runs, the answers are not read back from the empty file, and the phase fails.
TEST_F(InstallerFullTmpdir, NoPostInstallProgramRunsWithoutItsAnswers) {
    installWithRoom();
    fs::remove(trace_ + "/trace");
    vqtest::OutputCapture err(2);  // its file lies in the TMPDIR with room
    setenv("HOME", home_.c_str(), 1);
    setenv("TMPDIR", full_.c_str(), 1);
    setenv("TRACE_DIR", trace_.c_str(), 1);
    unsetenv("TERM");
    std::vector<std::string> words = {suite_ + "/setup", "-s", "-f", t_ / "answers.inf"};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    optind = 0;
    installer = new Installer(static_cast<int>(words.size()), argv.data());
    ASSERT_EQ(installer->init(), 0);
    ASSERT_EQ(installer->doSilentInstall(), 0);
    const int result = installer->postInstall();
    const std::string said = err.text();
    err.restore();
    EXPECT_EQ(result, -1);
    expectAnswerFileError(said, "setup-answers.");
    EXPECT_FALSE(fs::exists(trace_ + "/trace")) << readFile(trace_ + "/trace");
    EXPECT_STREQ(installer->answers->get("ServerRoot"), root_.c_str());
    installer->removeTempAnswerFile();
    delete installer;
    installer = nullptr;
    EXPECT_EQ(leftInTmpdir(), "");
}

// The uninstaller with too few descriptors: a log goes only with every file it names, so what
// stays is still listed; the warnings name it. Installed again, the suite is then removed whole.
TEST_F(InstallerMachineFailures, FewDescriptorsLeaveNoFileWithoutItsLog) {
    referenceInstallation();
    installWithRoom();
    keepInstalledRoot();
    int logsKept = 0;
    for (int descriptors : {5, 6, 8, 12}) {
        SCOPED_TRACE(std::to_string(descriptors) + " descriptors");
        restoreInstalledRoot();
        // Only the three streams open, and room for `descriptors` in all.
        vqtest::ProgramResult few =
            uninstall({VQ_PYTHON, "-c",
                       "import os, resource, sys\nos.closerange(3, 1 << 16)\n"
                       "resource.setrlimit(resource.RLIMIT_NOFILE, (" +
                           std::to_string(descriptors) + ", " + std::to_string(descriptors) +
                           "))\nos.execv(sys.argv[1], sys.argv[1:])"});
        for (const auto& [log, text] : reference_) {
            if (log.substr(log.size() - 4) != ".log") continue;
            const bool kept = vqtest::fileExists(root_ + "/" + log);
            logsKept += kept;
            const std::string listed = kept ? readFile(root_ + "/" + log) : "";
            for (const std::string& line : linesOf(text)) {
                const std::string path = line.substr(0, line.find(' '));
                if (path.back() == '/' || !fs::exists(fs::symlink_status(path))) continue;
                EXPECT_NE(listed.find(line), std::string::npos)
                    << path << " stayed without " << log;
                EXPECT_NE(few.err.find(": " + path + "\n"), std::string::npos)
                    << path << " stayed unnamed:\n"
                    << few.out << few.err;
            }
        }
        rerunAndRemove();
    }
    EXPECT_GT(logsKept, 0) << "no case ran out of descriptors";
}

}  // namespace
