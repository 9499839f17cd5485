// InstUtil against the system it describes: getent, id, hostname, uname, base64, cmp, stat and a
// Python listener are the peers. Host name and resolver file are injected, never changed.
#include "setupkit/inst_util.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "vq_sysinfo.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/loopback_listener.h"
#include "vqtest/temp_dir.h"

namespace {

using vqtest::captureLine;
using vqtest::quote;
using vqtest::TempDir;
using vqtest::writeFile;

// A null data pointer becomes an empty text, because building a std::string from null is
// undefined. Tests that must tell "no value" from an empty value therefore compare data() with
// nullptr directly.
std::string str(const VqString& s) {
    return s.data() ? std::string(s.data()) : std::string();
}

// Without a dot, find gives npos and substr returns the whole name: "build.corp.example" gives
// "build", "buildhost" stays as it is.
std::string firstLabel(const std::string& host) {
    return host.substr(0, host.find('.'));
}

// The secure-RPC domain the system reports, as guessDomain's fallback sees it.
std::string systemSrpcDomain() {
    std::string d = captureLine("domainname");
    if (d == "(none)") return "";
    // Indexing an empty std::string at 0 yields a null character, so empty output passes through
    // unchanged. One leading dot is dropped, so ".example" becomes "example".
    return d[0] == '.' ? d.substr(1) : d;
}

std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, sep)) parts.push_back(part);
    // getline reports no field after a final separator, so it is added here. "grp:x:100:" gives
    // four parts, the last one empty, which lets expectedAvailGroup read index 3 for a group
    // without members. An empty text gives no parts at all.
    if (!text.empty() && text.back() == sep) parts.push_back("");
    return parts;
}

// The count includes ".", ".." and the descriptor opendir itself uses, so a single result is too
// high. The difference between two calls is what tells whether a descriptor leaked.
int countOpenFds() {
    int n = 0;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return -1;
    while (readdir(dir)) ++n;
    closedir(dir);
    return n;
}

// atol turns text without a number into 0, which is root's id. Pass an existing user, or check for
// it first as expectedAvailUser does through getent's status.
uid_t idOf(const std::string& user) {
    return static_cast<uid_t>(std::atol(captureLine("id -u " + quote(user)).c_str()));
}

gid_t groupIdOf(const std::string& group) {
    return static_cast<gid_t>(
        std::atol(captureLine("getent group " + quote(group) + " | cut -d: -f3").c_str()));
}

// ---------------------------------------------------------------- configuration look-ups

TEST(InstUtilConfig, ReadsTheServerRootFiles) {
    TempDir root;
    ASSERT_EQ(captureLine("mkdir -p " + quote(root / "admin-serv/config") + " " +
                          quote(root / "shared/config")),
              "");
    // The line starting with "#" must be skipped, and several blanks may stand between a key and
    // its value.
    ASSERT_TRUE(writeFile(root / "admin-serv/config/vq-admin.conf",
                          "# admin server\nPort   8765\nServerName   host7.example.org\n"));
    ASSERT_TRUE(writeFile(root / "shared/config/frwusers.conf",
                          "FarrowendUser   nobody\nFarrowendGroup   nogroup\n"));
    // This file separates key and value with a colon, and the value holds a blank. The whole rest
    // of the line is expected back, not just its first word.
    ASSERT_TRUE(writeFile(root / "admin-serv/config/adm.conf",
                          "ldapHost: dir.example.org\nsiepid: admin secret\n"));
    const char* r = root.path().c_str();
    EXPECT_EQ(str(InstUtil::getDefaultHostName(r)), "host7.example.org");
    EXPECT_EQ(str(InstUtil::getDefaultUser(r)), "nobody");
    EXPECT_EQ(str(InstUtil::getDefaultGroup(r)), "nogroup");
    EXPECT_EQ(str(InstUtil::getAdmPwd(r)), "admin secret");
}

TEST(InstUtilConfig, MissingFilesAndKeysGiveEmptyTexts) {
    TempDir root;
    ASSERT_EQ(captureLine("mkdir -p " + quote(root / "shared/config")), "");
    ASSERT_TRUE(writeFile(root / "shared/config/frwusers.conf", "FarrowendUser   nobody\n"));
    const char* r = root.path().c_str();
    // Here the file exists but lacks the key; the next two look-ups have no file, and the last has
    // no server root. All must give null data, which str() would make look the same as an empty
    // value.
    EXPECT_EQ(InstUtil::getDefaultGroup(r).data(), nullptr);
    EXPECT_EQ(InstUtil::getDefaultHostName(r).data(), nullptr);
    EXPECT_EQ(InstUtil::getAdmPwd(r).data(), nullptr);
    EXPECT_EQ(InstUtil::getDefaultUser("/nonexistent/vq-root").data(), nullptr);
}

TEST(InstUtilConfig, SysVersionIsNameAndReleaseWithoutBlank) {
    EXPECT_EQ(str(InstUtil::getSysVersion()), captureLine("uname -s") + captureLine("uname -r"));
}

// ---------------------------------------------------------------- host names and domains

class InstUtilHost : public ::testing::Test {
  protected:
    // The injected path and host name live outside the fixture, so they are reset after each test.
    // Otherwise the next test, which may compare against the real machine, would still see the old
    // values and a resolver file whose directory is gone.
    void TearDown() override {
        vq_set_resolv_conf_path(nullptr);
        vq_set_host_name(nullptr);
    }
    // A failed ASSERT_TRUE leaves just this helper, not the calling test, which then goes on with
    // the previous path. Each call overwrites the same file, so a loop can call it once per case.
    void useResolvConf(const std::string& content) {
        ASSERT_TRUE(writeFile(dir_ / "resolv.conf", content));
        vq_set_resolv_conf_path((dir_ / "resolv.conf").c_str());
    }
    TempDir dir_;
};

struct DomainCase {
    const char* name;
    std::string resolvConf;  // "<missing>": no file at all
    const char* expected;    // null: the system's secure-RPC domain
};

// The keyword counts at the very start of a line and must be followed by a blank. The long case
// puts it at offset 300, so a reader that takes a long line in pieces must not treat a later piece
// as a new line.
TEST_F(InstUtilHost, GuessDomainReadsTheDomainLine) {
    const DomainCase cases[] = {
        {"plain", "domain example.com\n", "example.com"},
        {"leading dot dropped", "search a.b\nnameserver 127.0.0.1\ndomain .example\n", "example"},
        {"keyword in any case, first word only", "DOMAIN Corp.Example tail\n", "Corp.Example"},
        {"first domain line wins", "domain one.example\ndomain two.example\n", "one.example"},
        {"no line end", "domain last.example", "last.example"},
        {"tab after keyword is no domain line", "domain\ttab.example\n", nullptr},
        {"indented line is no domain line", "  domain indent.example\n", nullptr},
        {"tail of a long line", std::string(300, 'x') + "domain tail.example\n", nullptr},
        {"search and nameserver only", "search corp.example\nnameserver 127.0.0.1\n", nullptr},
        {"missing file", "<missing>", nullptr},
    };
    // Cases without a usable domain line expect this value. It does not depend on the injected
    // file, so one query serves the whole loop.
    const std::string srpc = systemSrpcDomain();
    for (const auto& c : cases) {
        if (c.resolvConf == "<missing>")
            vq_set_resolv_conf_path((dir_ / "no-such-resolv.conf").c_str());
        else
            useResolvConf(c.resolvConf);
        EXPECT_EQ(str(InstUtil::guessDomain()), c.expected ? c.expected : srpc) << c.name;
    }
}

TEST_F(InstUtilHost, GuessDomainAgreesWithTheMachinesResolverFile) {
    // awk repeats the rule under test: the first seven characters must be "domain " in any case,
    // the second word is the answer, and exit stops at the first such line. No output means that
    // the fallback applies.
    std::string expected = captureLine(
        "awk 'tolower(substr($0, 1, 7)) == \"domain \" { print $2; exit }' /etc/resolv.conf "
        "2>/dev/null");
    if (expected.empty()) expected = systemSrpcDomain();
    if (!expected.empty() && expected[0] == '.') expected.erase(0, 1);
    EXPECT_EQ(str(InstUtil::guessDomain()), expected);
}

struct HostCase {
    const char* host;
    const char* resolvConf;
    const char* expected;
};

TEST_F(InstUtilHost, GuessHostnameAddsTheDomainToAShortName) {
    // The first two cases join host and domain with exactly one dot, whether or not the file has a
    // leading one. The third host already contains a dot, so the domain must not be added.
    const HostCase cases[] = {
        {"buildhost", "domain example\n", "buildhost.example"},
        {"buildhost", "domain .example\n", "buildhost.example"},
        {"build.corp.example", "domain example\n", "build.corp.example"},
    };
    for (const auto& c : cases) {
        vq_set_host_name(c.host);
        useResolvConf(c.resolvConf);
        EXPECT_EQ(str(InstUtil::guessHostname()), c.expected) << c.host;
    }
    // With no domain line the secure-RPC domain is used. If that is empty too, the bare name must
    // come back without a trailing dot.
    vq_set_host_name("buildhost");
    useResolvConf("nameserver 127.0.0.1\n");
    const std::string srpc = systemSrpcDomain();
    EXPECT_EQ(str(InstUtil::guessHostname()), srpc.empty() ? "buildhost" : "buildhost." + srpc);
}

TEST_F(InstUtilHost, GuessHostnameAgreesWithTheSystem) {
    const std::string shortName = captureLine("hostname");
    const std::string full = captureLine("hostname -f");
    const std::string guessed = str(InstUtil::guessHostname());
    ASSERT_FALSE(guessed.empty());
    // The domain part comes from the resolver file, not from the host table that hostname -f
    // consults, so only the host part must agree in general.
    EXPECT_EQ(guessed.compare(0, shortName.size(), shortName), 0) << guessed;
    EXPECT_EQ(firstLabel(guessed), firstLabel(full));
    // A host name that already has a dot gets nothing added, so here the whole name must match and
    // not just its beginning.
    if (shortName.find('.') != std::string::npos) {
        EXPECT_EQ(guessed, shortName);
    }
}

TEST_F(InstUtilHost, HostIpAddressAgreesWithGetent) {
    for (const std::string& host : {std::string("localhost"), captureLine("hostname")}) {
        // getent can print several lines for one address, one per socket type, so awk takes the
        // first field of the first line.
        const std::string expected =
            captureLine("getent ahostsv4 " + quote(host) + " | awk 'NR==1{print $1}'");
        EXPECT_EQ(str(InstUtil::getHostIpAddress(host.c_str())), expected) << host;
    }
    EXPECT_EQ(str(InstUtil::getHostIpAddress("127.0.0.5")), "127.0.0.5");
    // An empty name gives null data, whereas a null pointer, tested below, stands for this
    // machine's own guessed name.
    EXPECT_EQ(InstUtil::getHostIpAddress("").data(), nullptr);

    // The host name is pinned so that both sides of the comparison look up the same name, whatever
    // the machine is called.
    vq_set_host_name("localhost");
    useResolvConf("nameserver 127.0.0.1\n");
    EXPECT_EQ(str(InstUtil::getHostIpAddress(nullptr)),
              str(InstUtil::getHostIpAddress(str(InstUtil::guessHostname()).c_str())));
}

// ---------------------------------------------------------------- ports

TEST(InstUtilPort, PortHeldByAnotherProcessIsUnavailable) {
    // The listener sits in a child process, so the port is refused because of a socket this
    // process does not own. After stop() the same port must be reported free at once.
    vqtest::LoopbackListener listener(vqtest::LoopbackListener::Address::kAny);
    ASSERT_TRUE(listener.holdInChild()) << "no listener";
    EXPECT_EQ(InstUtil::portAvailable(listener.port()), 0);
    listener.stop();
    EXPECT_EQ(InstUtil::portAvailable(listener.port()), 1);
    // 70000 does not fit in 16 bits and would wrap to 70000 - 65536 = 4464, a port that may well
    // be free. The answer must be 0 for the number as given.
    EXPECT_EQ(InstUtil::portAvailable(70000), 0);
}

TEST(InstUtilPort, GuessPortDrawsABindablePortInRange) {
    int port = InstUtil::guessPort();
    EXPECT_GE(port, 1024);
    EXPECT_LE(port, 65534);
    EXPECT_EQ(InstUtil::portAvailable(port), 1);
}

// ---------------------------------------------------------------- users and groups

// What availUser must say according to getent and id.
int expectedAvailUser(const std::string& user) {
    int status = 0;
    captureLine("getent passwd " + quote(user), &status);
    // The codes are -1 for no such user, 0 for a usable one and -2 for one that exists while the
    // process is neither root nor that user. The empty name is ruled out explicitly, whatever
    // getent answers for it.
    if (status != 0 || user.empty()) return -1;
    if (geteuid() == 0) return 0;
    return idOf(user) == geteuid() ? 0 : -2;
}

TEST(InstUtilUsers, AvailUserAgreesWithGetent) {
    // getent accepts ids as well as names, so "0" and "65534" are looked up as numbers. "1x"
    // begins with a digit but is not a number, so it must not be taken for user 1.
    const char* users[] = {"root", "0", "nobody",        "65534",          "_apt",
                           "1x",   "",  "_vqnosuchuser", "vq-no-such-user"};
    for (const char* user : users)
        EXPECT_EQ(InstUtil::availUser(user), expectedAvailUser(user)) << '"' << user << '"';
    // Null is tested apart from the loop, because expectedAvailUser takes a std::string, which
    // cannot be built from null.
    EXPECT_EQ(InstUtil::availUser(nullptr), -1);
    // Past the id range: no user, where getent's own parsing would wrap around to root.
    EXPECT_EQ(InstUtil::availUser("4294967296"), -1);
    // A name that merely starts with a non-letter is a name: read as a number it would be root.
    EXPECT_EQ(InstUtil::availUser("_vqnosuchuser"), -1);
}

TEST(InstUtilUsers, OwnershipProbeLeavesNothingBehind) {
    if (geteuid() != 0) GTEST_SKIP() << "only root probes by handing a file over";
    TempDir tmp;
    const char* old = std::getenv("TMPDIR");
    // The value is copied before setenv, which may invalidate the pointer from getenv. Afterwards
    // the pointer serves just to tell whether the variable was set, because unset and empty are
    // different states to restore.
    const std::string saved = old ? old : "";
    // Temporary files now go to a fresh empty directory, so whatever the two calls leave there
    // shows up in the listing at the end; ls -A includes hidden names.
    setenv("TMPDIR", tmp.path().c_str(), 1);
    EXPECT_EQ(InstUtil::availUser("nobody"), 0);
    EXPECT_EQ(InstUtil::availGroup("nobody", "nogroup"), 0);
    if (old)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
    EXPECT_EQ(captureLine("ls -A " + quote(tmp.path())), "");
}

// What availGroup must say according to getent passwd and getent group.
int expectedAvailGroup(const std::string& user, const std::string& group) {
    // The order of the checks decides the code when several would fail: user (-1), group (-2),
    // membership (-3), then effective user (-4). An unprivileged process asking about nobody and
    // root therefore gets -3, not -4.
    int status = 0;
    std::string pw = captureLine("getent passwd " + quote(user), &status);
    if (status != 0 || user.empty()) return -1;
    std::string gr = captureLine("getent group " + quote(group), &status);
    if (status != 0 || group.empty()) return -2;
    std::vector<std::string> pwFields = split(pw, ':');
    std::vector<std::string> grFields = split(gr, ':');
    // Field 3 of the passwd line is the primary group id and field 2 of the group line is the
    // group's id. If they match, the user belongs to the group even when its member list does not
    // name them, as is usual for primary groups.
    if (pwFields[3] != grFields[2]) {
        bool member = false;
        for (const std::string& m : split(grFields[3], ','))
            if (m == user) member = true;
        if (!member) return -3;
    }
    if (geteuid() == 0) return 0;
    return idOf(user) == geteuid() ? 0 : -4;
}

TEST(InstUtilUsers, AvailGroupAgreesWithGetent) {
    // Users and groups appear both by name and by number, so each pair also checks how numeric ids
    // are understood. The others cover a foreign group, unknown names, an unused id and an empty
    // group.
    const std::pair<const char*, const char*> pairs[] = {
        {"root", "root"},          {"root", "0"},        {"0", "root"},
        {"nobody", "nogroup"},     {"nobody", "65534"},  {"nobody", "root"},
        {"_apt", "nogroup"},       {"_apt", "root"},     {"root", "_vqnosuchgroup"},
        {"_vqnosuchuser", "root"}, {"root", "99999999"}, {"root", ""},
    };
    for (const auto& p : pairs)
        EXPECT_EQ(InstUtil::availGroup(p.first, p.second), expectedAvailGroup(p.first, p.second))
            << p.first << " / " << p.second;
    EXPECT_EQ(InstUtil::availGroup("root", nullptr), -2);
    EXPECT_EQ(InstUtil::availGroup(nullptr, "root"), -1);
}

TEST(InstUtilUsers, AvailGroupAcceptsAMemberOfTheGroupList) {
    // Any group of this machine that lists members and is not their primary group.
    std::string line = captureLine(
        "getent group | while IFS=: read g x gid members; do "
        "  [ -n \"$members\" ] || continue; "
        "  for m in $(echo \"$members\" | tr , ' '); do "
        "    [ \"$(id -g \"$m\" 2>/dev/null)\" != \"$gid\" ] && { echo \"$m $g\"; exit 0; }; "
        "  done; "
        "done");
    if (line.empty()) GTEST_SKIP() << "no group on this machine lists a member";
    // The shell loop prints the member, a blank and the group, and its exit stops it at the first
    // match. Splitting at the first blank recovers both names.
    std::string user = line.substr(0, line.find(' '));
    std::string group = line.substr(line.find(' ') + 1);
    EXPECT_EQ(InstUtil::availGroup(user.c_str(), group.c_str()), expectedAvailGroup(user, group));
    // The fixed numbers make sure the membership path was really taken: -3 from both sides would
    // satisfy the comparison above but fail here.
    EXPECT_EQ(InstUtil::availGroup(user.c_str(), group.c_str()), geteuid() == 0 ? 0 : -4);
}

TEST(InstUtilUsers, SelfIdsAgreeWithId) {
    // The flags show which ids are meant: the root question and the group go by the real ids, the
    // user name by the effective one. In an ordinary process they coincide; the next test sets
    // them apart.
    EXPECT_EQ(InstUtil::isSelfRootUser(), captureLine("id -ru") == "0" ? 1 : 0);
    EXPECT_EQ(str(InstUtil::getSelfUserID()), captureLine("id -un"));
    EXPECT_EQ(str(InstUtil::getSelfGroupID()), captureLine("id -rgn"));
}

// The same questions asked by a process whose effective ids are nobody's while its real ids
// stay root's: the non-root answers, and effective user against real group. The child leaves
// with _exit: the leak checker cannot inspect a process that changed its ids.
TEST(InstUtilUsersDeathTest, AnswersForAnUnprivilegedEffectiveUser) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to take another effective user";
    const uid_t nobody = idOf("nobody");
    const gid_t nogroup = groupIdOf("nogroup");
    // The group is switched first, because a process whose effective user is no longer root may
    // not change it. Exit code 3 marks a failed switch. Nobody in group root gives -3 since
    // membership is checked before the effective user, root in group root gives -4, and "self 1
    // nobody root" shows real user, effective user name and real group name.
    EXPECT_EXIT(
        {
            if (setegid(nogroup) != 0 || seteuid(nobody) != 0) _exit(3);
            std::fprintf(stderr, "user %d %d %d group %d %d %d self %d %s %s\n",
                         InstUtil::availUser("nobody"), InstUtil::availUser("root"),
                         InstUtil::availUser("0"), InstUtil::availGroup("nobody", "nogroup"),
                         InstUtil::availGroup("root", "root"),
                         InstUtil::availGroup("nobody", "root"), InstUtil::isSelfRootUser(),
                         InstUtil::getSelfUserID().data(), InstUtil::getSelfGroupID().data());
            std::fflush(stderr);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "user 0 -2 -2 group 0 -4 -3 self 1 nobody root");
}

// Writability is asked with access(), which goes by the real ids: a process that is nobody
// through and through cannot write a directory of root's.
TEST(InstUtilFilesDeathTest, DirectoriesOfAnotherUserAreNotWritable) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
    const uid_t nobody = idOf("nobody");
    const gid_t nogroup = groupIdOf("nogroup");
    TempDir scratch;
    // Mode 0755 lets other users enter the directory but not write to it, so the refusals below
    // come from the missing write permission alone.
    ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
    const std::string rootOwned = scratch.path();
    const std::string blocked = scratch / "not/allowed";
    // All three ids are set, the group again first while the process may still do so.
    // createDirectory gives -3 for an existing directory that is not writable and -1 when a
    // missing level cannot be made.
    EXPECT_EXIT(
        {
            if (setresgid(nogroup, nogroup, nogroup) != 0 || setresuid(nobody, nobody, nobody) != 0)
                _exit(3);
            std::fprintf(stderr, "root %d writable %d create %d %d\n", InstUtil::isSelfRootUser(),
                         InstUtil::dirWritable(rootOwned.c_str()),
                         InstUtil::createDirectory(rootOwned.c_str(), 0755),
                         InstUtil::createDirectory(blocked.c_str(), 0755));
            std::fflush(stderr);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "root 0 writable 0 create -3 -1");
}

// ---------------------------------------------------------------- files and directories

TEST(InstUtilFiles, CurrentDirOfAnyLength) {
    TempDir scratch;
    std::string deep = scratch.path();
    // Twelve levels of 60 letters and a slash add 732 characters to the scratch path, so a small
    // fixed buffer would not hold the result.
    for (int i = 0; i < 12; ++i) deep += "/" + std::string(60, static_cast<char>('a' + i));
    ASSERT_EQ(captureLine("mkdir -p " + quote(deep)), "");
    ASSERT_GT(deep.size(), 700u);
    const std::string before = str(InstUtil::getCurrentDir());
    ASSERT_EQ(chdir(deep.c_str()), 0);
    // EXPECT rather than ASSERT lets the test carry on after a mismatch and reach the chdir back.
    // Otherwise later tests would run in a directory that TempDir is about to remove.
    EXPECT_EQ(str(InstUtil::getCurrentDir()), deep);
    ASSERT_EQ(chdir(before.c_str()), 0);
    EXPECT_EQ(str(InstUtil::getCurrentDir()), captureLine("pwd"));
}

struct PathCase {
    const char* path;
    Bool exists, isDir, empty, serverRoot, legacyRoot;
};

TEST(InstUtilFiles, PathPredicates) {
    TempDir s;
    // "lf" holds nothing but lost+found, as a newly made file system does, and still counts as
    // empty. A ".farrowend" entry marks a server root and a "userdb" directory a legacy one, while
    // a "setup" file alone marks neither.
    ASSERT_EQ(captureLine("cd " + quote(s.path()) +
                          " && mkdir empty lf full root legacy legacy2 && mkdir lf/lost+found"
                          " && touch full/x file root/.farrowend && mkdir legacy/userdb"
                          " && touch legacy2/setup"),
              "");
    const PathCase cases[] = {
        {"empty", 1, 1, 1, 0, 0},  {"lf", 1, 1, 1, 0, 0},      {"full", 1, 1, 0, 0, 0},
        {"file", 1, 0, 0, 0, 0},   {"missing", 0, 0, 0, 0, 0}, {"root", 1, 1, 0, 1, 0},
        {"legacy", 1, 1, 0, 0, 1}, {"legacy2", 1, 1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        std::string p = s / c.path;
        EXPECT_EQ(InstUtil::fileExists(p.c_str()), c.exists) << c.path;
        EXPECT_EQ(InstUtil::dirExists(p.c_str()), c.isDir) << c.path;
        EXPECT_EQ(InstUtil::dirEmpty(p.c_str()), c.empty) << c.path;
        EXPECT_EQ(InstUtil::isServerRoot(p.c_str()), c.serverRoot) << c.path;
        EXPECT_EQ(InstUtil::isLegacyServerRoot(p.c_str()), c.legacyRoot) << c.path;
        // The expected value is asked at run time because it depends on who runs the tests. A
        // missing path must give 0 as well.
        EXPECT_EQ(InstUtil::dirWritable(p.c_str()), access(p.c_str(), W_OK) == 0 ? 1 : 0);
    }
    EXPECT_EQ(InstUtil::fileExists(nullptr), 0);
    EXPECT_EQ(InstUtil::dirEmpty(nullptr), 0);
}

struct NameCase {
    const char* path;
    const char* dir;
    const char* file;
};

// The expected values follow one rule: dirName drops a single trailing slash and then cuts at the
// last one left, so "/usr/x/" gives "/usr" and "a//" gives "a". Without a slash the result is ".",
// and a cut at the front keeps "/". fileName is what follows the last slash, empty if the path
// ends in one.
TEST(InstUtilFiles, DirNameAndFileName) {
    // dirname(1) is no oracle here: it gives "." for "a//" where the setup programs want "a".
    const NameCase cases[] = {
        {"/usr/x/", "/usr", ""},
        {"/usr", "/", "usr"},
        {"uninstall", ".", "uninstall"},
        {"a//", "a", ""},
        {"/", "/", ""},
        {".", ".", "."},
        {"..", ".", ".."},
        {"", ".", ""},
        {"//", "/", ""},
        {"a/b/c", "a/b", "c"},
        {"/opt/vq/setup", "/opt/vq", "setup"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(str(InstUtil::dirName(c.path)), c.dir) << c.path;
        EXPECT_EQ(str(InstUtil::fileName(c.path)), c.file) << c.path;
    }
    EXPECT_EQ(str(InstUtil::dirName(nullptr)), ".");
    EXPECT_EQ(InstUtil::fileName(nullptr).data(), nullptr);
    // 5000 characters exceed Linux's usual path limit of 4096, so the text must be handled at any
    // length and not cut to a path buffer.
    std::string longPath(5000, 'd');
    longPath += "/tail";
    EXPECT_EQ(str(InstUtil::dirName(longPath.c_str())), std::string(5000, 'd'));
}

TEST(InstUtilFiles, CopyFileAgreesWithCmp) {
    TempDir s;
    // The sizes cover an empty file, a single byte, both sides of the 1024 boundary and a copy of
    // several blocks with a partial end.
    for (size_t size : {0u, 1u, 1023u, 1024u, 1025u, 5000u}) {
        std::string data;
        // Seeding from the size gives the same bytes on every run. The top byte of the state is
        // used because the low bits of such a generator repeat after short periods.
        unsigned state = static_cast<unsigned>(size) * 2654435761u + 1;
        for (size_t i = 0; i < size; ++i) {
            state = state * 1103515245u + 12345u;
            data += static_cast<char>(state >> 24);
        }
        const std::string from = s / ("in" + std::to_string(size));
        const std::string to = s / ("out" + std::to_string(size));
        ASSERT_TRUE(writeFile(from, data));
        ASSERT_TRUE(writeFile(to, std::string(9000, 'z')));  // longer: must be truncated
        // The destination comes first and the source second, the reverse of cp. Swapping them
        // would overwrite the input.
        EXPECT_EQ(InstUtil::copyFile(to.c_str(), from.c_str()), 0);
        // Starting at -1 makes the check fail if no exit status is ever stored.
        int status = -1;
        captureLine("cmp " + quote(from) + " " + quote(to), &status);
        EXPECT_EQ(status, 0) << size;
    }
}

TEST(InstUtilFiles, CopyFileReportsTheErrorAndClosesBothFiles) {
    TempDir s;
    ASSERT_TRUE(writeFile(s / "src", "data"));
    const int before = countOpenFds();
    EXPECT_EQ(InstUtil::copyFile((s / "dst").c_str(), (s / "missing").c_str()), ENOENT);
    EXPECT_EQ(InstUtil::copyFile((s / "no/dir/dst").c_str(), (s / "src").c_str()), ENOENT);
    EXPECT_EQ(InstUtil::copyFile(s.path().c_str(), (s / "src").c_str()), EISDIR);
    // Linux opens a directory for reading without complaint and refuses at read() with EISDIR, so
    // this failure can come after the open. /dev/full below does the same for writing: it opens
    // normally, then fails with ENOSPC.
    EXPECT_EQ(InstUtil::copyFile((s / "dst").c_str(), s.path().c_str()), EISDIR);
    EXPECT_EQ(countOpenFds(), before);
    EXPECT_EQ(InstUtil::copyFile("/dev/full", (s / "src").c_str()), ENOSPC);
    EXPECT_EQ(countOpenFds(), before);
}

TEST(InstUtilFiles, CreateDirectoryMakesEachMissingLevel) {
    TempDir s;
    // The mask is fixed because the expected modes depend on it: 0750 loses nothing to 022, while
    // 0777 becomes 0755. Up to the restoring call there are only EXPECT checks, so a mismatch does
    // not leave the process with a changed mask.
    const mode_t old = umask(022);
    const std::string path = s / "a/b/c";
    EXPECT_EQ(InstUtil::createDirectory(path.c_str(), 0750), 0);
    for (const char* level : {"a", "a/b", "a/b/c"})
        EXPECT_EQ(captureLine("stat -c %a " + quote(s / level)), "750") << level;
    EXPECT_EQ(InstUtil::createDirectory(path.c_str(), 0700), 0);  // exists: unchanged
    EXPECT_EQ(captureLine("stat -c %a " + quote(path)), "750");
    EXPECT_EQ(InstUtil::createDirectory((s / "d/e/").c_str(), 0777), 0);
    EXPECT_EQ(captureLine("stat -c %a " + quote(s / "d/e")), "755");  // the umask still applies
    umask(old);

    ASSERT_TRUE(writeFile(s / "a/b/plain", "x"));
    // A plain file in the way gives -2, whether it stands in the middle of the path or at its end.
    EXPECT_EQ(InstUtil::createDirectory((s / "a/b/plain/c").c_str(), 0755), -2);
    EXPECT_EQ(InstUtil::createDirectory((s / "a/b/plain").c_str(), 0755), -2);
    EXPECT_EQ(InstUtil::createDirectory(nullptr, 0755), -1);
}

// ---------------------------------------------------------------- programs

TEST(InstUtilExec, ReturnsTheRawWaitStatus) {
    // The exit code sits in the second byte of a wait status, so 7 comes back as 7 * 256 = 1792.
    // Callers need WEXITSTATUS to get 7.
    EXPECT_EQ(InstUtil::execProgram("sh -c 'exit 7'", nullptr), 1792);
    // "exit" is a shell builtin, so the command line must go through a shell. An empty directory
    // text means the same as null: stay where you are.
    EXPECT_EQ(InstUtil::execProgram("exit 7", ""), 1792);
    EXPECT_EQ(InstUtil::execProgram("true", nullptr), 0);
}

TEST(InstUtilExec, RunsInTheGivenDirectoryAndComesBack) {
    TempDir s;
    std::string deep = s.path();
    // Ten levels of 50 letters and a slash add 510 characters, so the way back to the starting
    // directory must also work from a long path.
    for (int i = 0; i < 10; ++i) deep += "/" + std::string(50, static_cast<char>('k' + i));
    ASSERT_EQ(captureLine("mkdir -p " + quote(deep) + " " + quote(s / "work")), "");
    const std::string before = str(InstUtil::getCurrentDir());
    ASSERT_EQ(chdir(deep.c_str()), 0);

    EXPECT_EQ(InstUtil::execProgram("pwd -P > where.txt", (s / "work").c_str()), 0);
    // The relative file name shows where the command ran, and its content shows what directory it
    // saw. Both sides use pwd -P, so a symbolic link in the temporary path makes no difference.
    EXPECT_EQ(captureLine("cat " + quote(s / "work/where.txt")),
              captureLine("cd " + quote(s / "work") + " && pwd -P"));
    EXPECT_EQ(str(InstUtil::getCurrentDir()), deep);

    // A directory that cannot be entered runs nothing.
    EXPECT_EQ(InstUtil::execProgram("touch ran.txt", (s / "missing").c_str()), -1);
    // The relative name is looked up in the deep directory, where the file would appear if the
    // command had been run without changing directory.
    EXPECT_EQ(InstUtil::fileExists("ran.txt"), 0);
    EXPECT_EQ(str(InstUtil::getCurrentDir()), deep);

    ASSERT_EQ(chdir(before.c_str()), 0);
}

// ---------------------------------------------------------------- base64

TEST(InstUtilEncode, KnownValues) {
    unsigned char out[16];
    // The arguments are input, output and input length. The result counts the characters without
    // the closing null, so the buffer needs one byte more than the value returned.
    EXPECT_EQ(InstUtil::doUUEncode(reinterpret_cast<const unsigned char*>("abc"), out, 3), 4);
    EXPECT_STREQ(reinterpret_cast<char*>(out), "YWJj");
    EXPECT_EQ(InstUtil::doUUEncode(reinterpret_cast<const unsigned char*>("ab"), out, 2), 4);
    EXPECT_STREQ(reinterpret_cast<char*>(out), "YWI=");
    EXPECT_EQ(InstUtil::doUUEncode(reinterpret_cast<const unsigned char*>("a"), out, 1), 4);
    EXPECT_STREQ(reinterpret_cast<char*>(out), "YQ==");
    // Zero bytes of input still write the closing null, so the output needs room for one byte.
    // Input and output use separate parts of the buffer.
    EXPECT_EQ(InstUtil::doUUEncode(out, out + 8, 0), 0);
    EXPECT_STREQ(reinterpret_cast<char*>(out + 8), "");
}

TEST(InstUtilEncode, AgreesWithBase64) {
    TempDir s;
    unsigned state = 7;
    // Lengths 1 to 70 cover each padding form many times. 70 bytes give 96 characters, past the 76
    // columns at which base64 wraps by default; -w0 turns that off, so a line break in the
    // encoder's output would be noticed.
    for (int len = 1; len <= 70; ++len) {
        std::vector<unsigned char> in(static_cast<size_t>(len));
        for (auto& b : in) {
            state = state * 1103515245u + 12345u;
            b = static_cast<unsigned char>(state >> 23);
        }
        ASSERT_TRUE(writeFile(s / "bytes", std::string(in.begin(), in.end())));
        // Each started group of three bytes gives four characters, plus one for the null: 4 bytes
        // need 4 * 2 + 1 = 9. The buffer has no slack, so a memory checker can catch a write past
        // the end.
        std::vector<unsigned char> out(static_cast<size_t>(4 * ((len + 2) / 3) + 1));
        int n = InstUtil::doUUEncode(in.data(), out.data(), len);
        EXPECT_EQ(static_cast<size_t>(n), out.size() - 1);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out.data())),
                  captureLine("base64 -w0 " + quote(s / "bytes")))
            << len;
    }
}

}  // namespace
