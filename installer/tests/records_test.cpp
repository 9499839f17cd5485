// The installed suite's records written over a prepared server root (read back with Python's
// configparser), the patch records, the installation cache, the log's copy, and the version
// attributes on the setup kit's slapd read back with ldapsearch.
#include <getopt.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "installer.h"
#include "kit_directory.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/program.h"
#include "vqtest/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A record as Python's configparser reads it: "<section>/<key>" -> value, "General" for the top.
// configparser refuses a key or a section given twice, so a duplicate fails the read.
struct Record {
    bool ok = false;
    std::map<std::string, std::string> values;
    std::vector<std::string> sections;
    std::string get(const std::string& key) const {
        auto it = values.find(key);
        return it != values.end() ? it->second : "(none)";
    }
};

// Each file read by one Python run (so the tests start Python once per check).
std::vector<Record> parse(const std::vector<std::string>& paths) {
    static const char kScript[] =
        "import configparser, sys\n"
        "for f in sys.argv[1:]:\n"
        "    print('F')\n"
        "    p = configparser.ConfigParser(delimiters=('=',), interpolation=None, strict=True)\n"
        "    p.optionxform = str\n"
        "    p.read_file(open(f, encoding='latin-1'))\n"
        "    for s in p.sections():\n"
        "        print('S\\t' + s)\n"
        "        for k, v in p.items(s, raw=True):\n"
        "            print('V\\t' + s + '/' + k + '\\t' + v)\n";
    std::string command = VQ_PYTHON " -c " + vqtest::quote(kScript);
    for (const std::string& path : paths) command += " " + vqtest::quote(path);
    int status = -1;
    std::string out = vqtest::capture(command + " 2>&1", &status);
    std::vector<Record> records;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line == "F") records.emplace_back();
        if (records.empty()) continue;
        Record& r = records.back();
        if (line.rfind("S\t", 0) == 0) r.sections.push_back(line.substr(2));
        if (line.rfind("V\t", 0) != 0) continue;
        size_t tab = line.find('\t', 2);
        if (tab != std::string::npos) r.values[line.substr(2, tab - 2)] = line.substr(tab + 1);
    }
    if (status != 0) ADD_FAILURE() << out;
    records.resize(paths.size());
    for (Record& r : records) r.ok = status == 0;
    return records;
}

int modeOf(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

std::string str(const VqString& s) {
    return s.data() != nullptr ? s.data() : "";
}

// A suite with a product without archives (base), a module with a hidden mandatory part and two
// patches (one of an installable part, one of a part no suite has), and a patch at the top.
void writeSuite(const std::string& dir) {
    fs::create_directories(dir + "/base");
    fs::create_directories(dir + "/admin");
    fs::create_directories(dir + "/toppatch");
    ASSERT_TRUE(vqtest::writeFile(dir + "/setup.inf",
                                  "Name Demo Server Products\n"
                                  "Vendor Example Vendor\n"
                                  "RequireDomain False\n"
                                  "Components base, admin, toppatch\n"
                                  "[base]\nComponentInfoFile base/base.inf\n"
                                  "[admin]\nComponentInfoFile admin/admin.inf\n"
                                  "[toppatch]\nComponentInfoFile toppatch/toppatch.inf\n"));
    ASSERT_TRUE(vqtest::writeFile(dir + "/base/base.inf",
                                  "Name Demo Base\nNickName base\nVendor Example Vendor\n"
                                  "Version 4.5\nBuildNumber 2001.312.1101\nSecurity domestic\n"
                                  "Checked True\nUseLDAP True\n"));
    ASSERT_TRUE(vqtest::writeFile(
        dir + "/admin/admin.inf",
        "Name Demo Admin\nNickName admin\nVersion 4.5\nChecked True\nUseLDAP True\n"
        "Components admcore, admdocs, admhidden, admfix, strayfix\n"
        "[admcore]\nName Admin Core\nNickName admcore\nVersion 4.5\nUseLDAP True\n"
        "Vendor Example Vendor\nArchive admcore.zip\nRestoreFiles admin/conf.txt\n"
        "[admdocs]\nName Admin Docs\nNickName admdocs\nVersion 4.5\nArchive admdocs.zip\n"
        "[admhidden]\nName Admin Hidden\nNickName admhidden\nVisible False\nMandatory True\n"
        "[admfix]\nName Admin Core Fix\nNickName admfix\nType Patch\nApplyTo admcore/4.5\n"
        "PatchID 101\nVersion 4.5.1\n"
        "[strayfix]\nName Stray Fix\nNickName strayfix\nType Patch\nApplyTo nosuch/4.5\n"
        "PatchID 7\n"));
    ASSERT_TRUE(vqtest::writeFile(dir + "/toppatch/toppatch.inf",
                                  "Name Top Fix\nNickName toppatch\nType Patch\n"
                                  "ApplyTo base/4.5\nPatchID 9\n"));
}

// The kit keeps one install log per process (the first installer's): every test's temporary files
// go to one folder that lives as long as the program, and log lines are looked for in there.
const vqtest::TempDir& processDir() {
    static const vqtest::TempDir kDir("installer-records-tmp");
    return kDir;
}

std::string logText() {
    std::string all;
    for (const auto& e : fs::directory_iterator(processDir().path()))
        if (e.path().filename().string().rfind("setup-log.", 0) == 0)
            all += vqtest::readFile(e.path().string());
    return all;
}

class InstallerRecords : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(t_ / "home");
        setenv("HOME", (t_ / "home").c_str(), 1);
        setenv("TMPDIR", processDir().path().c_str(), 1);
        writeSuite(t_ / "suite");
        fs::create_symlink(VQ_PROGRAM_SETUP, t_ / "suite/setup");
    }

    // An installer of the suite, started as `setup <options>` with answers (silent) when given.
    std::unique_ptr<Installer> start(std::vector<std::string> options,
                                     const std::string& answerText = "") {
        if (!answerText.empty()) {
            EXPECT_TRUE(vqtest::writeFile(t_ / "answers.inf", answerText, 0600));
            options.insert(options.end(), {"-s", "-f", t_ / "answers.inf"});
        }
        std::vector<std::string> words = {t_ / "suite/setup"};
        words.insert(words.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(&w[0]);
        argv.push_back(nullptr);
        optind = 0;
        std::unique_ptr<Installer> in(new Installer(static_cast<int>(words.size()), argv.data()));
        EXPECT_EQ(in->init(), 0);
        return in;
    }

    std::string answers(const std::string& more = "") const {
        return "[General]\nFullMachineName   rec.example.test\nServerRoot   " + root_ +
               "\nComponents   base, admin\nAdminDomain   example.test\n" + more;
    }

    // Chooses the named products and parts (and the suite itself), as the selection would.
    static void choose(Installer& in, const std::vector<std::string>& nicks) {
        Product* suite = in.suite();
        suite->selected = 1;
        for (int i = 0; i < suite->numComponents(); ++i) {
            Product* top = suite->getComponent(i);
            for (const std::string& n : nicks)
                if (n == top->get("NickName")) top->selected = 1;
            for (int j = 0; j < top->numComponents(); ++j) {
                Product* sub = top->getComponent(j);
                for (const std::string& n : nicks)
                    if (n == sub->get("NickName")) sub->selected = 1;
            }
        }
    }

    // Records an installation of base and admin (with its part admcore) in the root.
    void recordBaseAndAdmin() {
        std::unique_ptr<Installer> first = start({}, answers());
        first->serverRoot = root_.c_str();
        choose(*first, {"base", "admin", "admcore"});
        first->updateFarrowendInfo();
    }

    vqtest::TempDir t_{"installer-records"};
    std::string root_ = t_ / "root";
};

TEST_F(InstallerRecords, SuiteAndModuleFilesMergeOverWhatIsInstalled) {
    // A root that records "other" and an older base already.
    fs::create_directories(root_ + "/setup/other");
    ASSERT_TRUE(vqtest::writeFile(root_ + "/setup/setup.inf",
                                  "[General]\nName=   Old Suite\nOldKey=   kept\n"
                                  "Components=   other,base\n"
                                  "[other]\nComponentInfoFile=   other/other.inf\n"
                                  "[base]\nComponentInfoFile=   old/base.inf\nStale=   yes\n"));
    std::unique_ptr<Installer> in = start({}, answers("[admin]\nComponents   admcore\n"));
    in->serverRoot = root_.c_str();
    choose(*in, {"base", "admin", "admcore", "admhidden", "toppatch"});
    in->updateFarrowendInfo();
    // A second recording of the same choice adds nothing twice.
    in->updateFarrowendInfo();

    std::vector<Record> records = parse({root_ + "/setup/setup.inf", root_ + "/setup/base/base.inf",
                                         root_ + "/setup/admin/admin.inf"});
    const Record& suite = records[0];
    EXPECT_EQ(suite.sections, (std::vector<std::string>{"General", "other", "base", "admin"}));
    EXPECT_EQ(suite.get("General/Components"), "other,base,admin");
    EXPECT_EQ(suite.get("General/Name"), "Demo Server Products");
    EXPECT_EQ(suite.get("General/OldKey"), "kept");
    EXPECT_EQ(suite.get("other/ComponentInfoFile"), "other/other.inf");
    EXPECT_EQ(suite.get("base/ComponentInfoFile"), "base/base.inf");
    EXPECT_EQ(suite.get("base/Stale"), "(none)");
    EXPECT_EQ(suite.get("admin/ComponentInfoFile"), "admin/admin.inf");

    // base has no archive: its folder is made for its record.
    EXPECT_EQ(modeOf(root_ + "/setup/base"), 0755);
    const Record& base = records[1];
    EXPECT_EQ(base.get("General/Name"), "Demo Base");
    EXPECT_EQ(base.get("General/InfFile"), "base/base.inf");
    EXPECT_EQ(base.sections, std::vector<std::string>{"General"});

    // One section per chosen part, the hidden mandatory one included; the patch of a part that
    // is not installed leaves nothing.
    EXPECT_EQ(modeOf(root_ + "/setup/admin"), 0755);
    const Record& admin = records[2];
    EXPECT_EQ(admin.sections, (std::vector<std::string>{"General", "admcore", "admhidden"}));
    EXPECT_EQ(admin.get("General/Name"), "Demo Admin");
    EXPECT_EQ(admin.get("admcore/Name"), "Admin Core");
    EXPECT_EQ(admin.get("admcore/Patches"), "(none)");
    EXPECT_FALSE(fs::exists(root_ + "/setup/admin/admin-patch.inf"));

    // The top-level patch: only its Warning, no record, no folder.
    EXPECT_FALSE(fs::exists(root_ + "/setup/toppatch"));
    std::string log = logText();
    EXPECT_NE(log.find("[Setup] Warning Patch Top Fix has no module to record it in; not recorded"),
              std::string::npos)
        << log;

    // The answers name what was recorded, each once.
    EXPECT_EQ(in->answers->numListItems("Components"), 2);
    std::unique_ptr<NVPair> section(in->answers->getSection("admin"));
    ASSERT_NE(section, nullptr);
    char** parts = section->getListItems("Components");
    std::string joined;
    for (char** p = parts; p != nullptr && *p != nullptr; ++p) joined += std::string(*p) + ";";
    NVPair::freeListItems(parts);
    EXPECT_EQ(joined, "admcore;admhidden;");
}

// A patch applies to the installed part it names at the version it names; a patch whose part is
// not installed does not.
TEST_F(InstallerRecords, PatchCheckNamesWhyAPatchApplies) {
    recordBaseAndAdmin();
    std::unique_ptr<Installer> in = start({}, answers());
    ASSERT_EQ(in->getInstalledProducts(VqString(root_.c_str())), 0);
    Product* fix = in->newComponents->getComponent("admfix");
    Product* stray = in->newComponents->getComponent("strayfix");
    ASSERT_NE(fix, nullptr);
    ASSERT_NE(stray, nullptr);
    EXPECT_EQ(in->checkPatch(fix), Installer::kPatchApplies);
    EXPECT_EQ(in->checkPatch(stray), Installer::kPatchTargetMissing);
}

TEST_F(InstallerRecords, PatchOfAnInstalledPartIsRecorded) {
    recordBaseAndAdmin();
    std::unique_ptr<Installer> in = start({}, answers());
    ASSERT_EQ(in->getInstalledProducts(VqString(root_.c_str())), 0);
    // Only the two patches of admin this time.
    choose(*in, {"admin", "admfix", "strayfix"});
    in->updateFarrowendInfo();

    std::vector<Record> records =
        parse({root_ + "/setup/admin/admin.inf", root_ + "/setup/admin/admin-patch.inf"});
    const Record& admin = records[0];
    EXPECT_EQ(admin.sections, (std::vector<std::string>{"General", "admcore"}));
    EXPECT_EQ(admin.get("admcore/Patches"), "admfix/101");
    EXPECT_EQ(admin.get("admcore/Version"), "4.5.1");

    EXPECT_EQ(modeOf(root_ + "/setup/admin/admin-patch.inf"), 0644);
    const Record& patches = records[1];
    EXPECT_EQ(patches.sections, (std::vector<std::string>{"General", "admfix"}));
    EXPECT_EQ(patches.get("General/Components"), "admfix");
    EXPECT_EQ(patches.get("admfix/PatchID"), "101");
    EXPECT_EQ(patches.get("admfix/ApplyTo"), "admcore/4.5");

    // The patch whose target was never installed: in no record (admin's own list of parts, which
    // names everything its file offers, aside).
    std::string all = vqtest::capture("grep -r strayfix " + vqtest::quote(root_ + "/setup"));
    EXPECT_EQ(all, root_ +
                       "/setup/admin/admin.inf:Components=   "
                       "admcore,admdocs,admhidden,admfix,strayfix\n");

    // Applying the same patch again keeps one name and one identity.
    in->updateFarrowendInfo();
    records = parse({root_ + "/setup/admin/admin.inf", root_ + "/setup/admin/admin-patch.inf"});
    EXPECT_EQ(records[1].get("General/Components"), "admfix");
    EXPECT_EQ(records[0].get("admcore/Patches"), "admfix/101");
}

TEST_F(InstallerRecords, InstallationCacheHasNoPasswordAndIsOwnerOnly) {
    const std::string secrets =
        "ConfigDirectoryLdapURL   ldap://127.0.0.1:3890/o=QuenthalRoot\n"
        "ConfigDirectoryAdminID   admin\nConfigDirectoryAdminPwd   secret1\n"
        "UserDirectoryLdapURL   ldap://127.0.0.1:3890/dc=users\nUserDirectoryAdminID   uid=x\n"
        "UserDirectoryAdminPwd   secret2\nInstallWhich   1\n"
        "[admin]\nComponents   admcore\nAdminUserPwd   secret3\n";
    const std::string cache = root_ + "/setup/install.inf";
    fs::create_directories(root_ + "/admin");

    // Binary-only: the cache stays. A file left at 0644 is made owner-only before it is filled;
    // the protected file is put back.
    {
        std::unique_ptr<Installer> in = start({"-b", root_});
        for (const char* key : {"ConfigDirectoryAdminPwd", "UserDirectoryAdminPwd"})
            in->answers->set(key, "secret");
        NVPair extra;
        {
            ASSERT_TRUE(vqtest::writeFile(t_ / "extra.inf", "[General]\n" + secrets));
            extra.read((t_ / "extra.inf").c_str());
        }
        in->answers->addSection(nullptr, &extra);
        std::unique_ptr<NVPair> section(extra.getSection("admin"));
        in->answers->addSection("admin", section.get());
        in->answers->set("ServerRoot", root_.c_str());
        fs::create_directories(root_ + "/setup");
        ASSERT_TRUE(vqtest::writeFile(cache, "old\n", 0644));
        ASSERT_TRUE(vqtest::writeFile(root_ + "/admin/conf.txt", "new\n"));
        ASSERT_TRUE(vqtest::writeFile(root_ + "/admin/conf.txt.backup", "old\n"));
        const std::string answerFile = str(in->tempAnswerFile);
        ASSERT_TRUE(fs::exists(answerFile));
        choose(*in, {"admin", "admcore"});
        in->cleanUp();

        EXPECT_FALSE(fs::exists(answerFile));
        EXPECT_EQ(vqtest::readFile(root_ + "/admin/conf.txt"), "old\n");
        EXPECT_FALSE(fs::exists(root_ + "/admin/conf.txt.backup"));
        EXPECT_EQ(modeOf(cache), 0600);
        std::string content = vqtest::readFile(cache);
        EXPECT_EQ(content.find("secret"), std::string::npos) << content;
        EXPECT_FALSE(std::regex_search(content, std::regex("Pwd\\s*=", std::regex::icase)))
            << content;
        Record r = parse({cache})[0];
        EXPECT_EQ(r.get("General/ConfigDirectoryLdapURL"), "ldap://127.0.0.1:3890/");
        EXPECT_EQ(r.get("General/ConfigDirectoryAdminID"), "admin");
        EXPECT_EQ(r.get("General/ServerRoot"), root_);
        EXPECT_EQ(r.get("admin/Components"), "admcore");
        for (const char* gone : {"SetupType", "InstallType", "InstallWhich", "UserDirectoryLdapURL",
                                 "UserDirectoryAdminID"})
            EXPECT_EQ(r.get(std::string("General/") + gone), "(none)") << gone;
        // The run's own answers keep what the cache left out.
        EXPECT_STREQ(in->answers->get("ConfigDirectoryAdminPwd"), "secret1");
    }

    // A link in the cache's place is not followed: the file it names stays as it was.
    {
        ASSERT_TRUE(vqtest::writeFile(t_ / "victim", "untouched\n", 0644));
        fs::remove(cache);
        fs::create_symlink(t_ / "victim", cache);
        std::unique_ptr<Installer> in = start({"-b", root_});
        in->cleanUp();
        EXPECT_EQ(vqtest::readFile(t_ / "victim"), "untouched\n");
        EXPECT_EQ(modeOf(t_ / "victim"), 0644);
        EXPECT_NE(logText().find("Can't write to " + cache), std::string::npos);
        fs::remove(cache);
    }

    // Silent: never written. Interactive: removed again unless -k keeps it.
    struct Case {
        int mode;
        Bool keep;
        bool kept;
    };
    for (const Case& c : {Case{kInstallSilent, 0, false}, Case{kInstallInteractive, 0, false},
                          Case{kInstallInteractive, 1, true}}) {
        fs::remove(cache);
        std::unique_ptr<Installer> in = start({"-b", root_});
        in->mode = c.mode;
        in->keepCache = c.keep;
        in->cleanUp();
        EXPECT_EQ(fs::exists(cache), c.kept) << c.mode << " " << c.keep;
        if (c.kept) {
            EXPECT_EQ(modeOf(cache), 0600);
        }
    }
}

TEST_F(InstallerRecords, LogIsCopiedOnlyUnderAServerRoot) {
    // No server root: the temporary log stays (nothing is written under "/").
    std::unique_ptr<Installer> in = start({}, answers());
    const std::string temporary = str(in->logFile);
    in->serverRoot = "";
    in->stopLogging();
    EXPECT_EQ(str(in->logFile), temporary);
    EXPECT_TRUE(fs::exists(temporary));
    EXPECT_FALSE(fs::exists("/setup/setup.log"));

    // With one (a run of the program, which has a log of its own): the copy replaces the last
    // run's log, and the temporary one goes.
    fs::create_directories(root_ + "/setup");
    ASSERT_TRUE(vqtest::writeFile(root_ + "/setup/setup.log", "an earlier run\n"));
    fs::create_directories(t_ / "tmp");
    ASSERT_TRUE(vqtest::writeFile(t_ / "answers.inf", "ServerRoot   " + root_ + "\n", 0600));
    vqtest::ProgramOptions options;
    const std::string tmp = t_ / "tmp";
    options.environment = {{"TERM", nullptr}, {"TMPDIR", tmp.c_str()}};
    vqtest::ProgramResult run =
        vqtest::runProgram({t_ / "suite/setup", "-s", "-f", t_ / "answers.inf"}, options);
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("See " + root_ + "/setup/setup.log for possible errors."),
              std::string::npos)
        << run.out;
    EXPECT_TRUE(fs::is_empty(t_ / "tmp"));
    std::string log = vqtest::readFile(root_ + "/setup/setup.log");
    EXPECT_EQ(log.find("an earlier run"), std::string::npos) << log;
    EXPECT_NE(log.find("[Setup] Info Start..."), std::string::npos) << log;
    EXPECT_NE(log.find("[Setup] Fatal No components are specified to be installed."),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("[Setup] Info DONE"), std::string::npos) << log;
}

TEST_F(InstallerRecords, VersionAttributesReachTheProductEntries) {
    const kitdirtest::KitDirectory& d = kitdirtest::kitDirectory();
    ASSERT_TRUE(d.ok);
    const std::string host = "cn=rec.example.test,ou=example.test,o=QuenthalRoot";
    const std::string group = "cn=Server Group," + host;
    d.removeTree(host);
    std::string ldif = "dn: " + host +
                       "\nobjectClass: top\nobjectClass: vqHost\nobjectClass: groupOfUniqueNames"
                       "\ncn: rec.example.test\nserverHostname: rec.example.test\n\n"
                       "dn: " +
                       group +
                       "\nobjectClass: vqAdminGroup\nobjectClass: groupOfUniqueNames"
                       "\ncn: Server Group\nvqAdminGroupName: Server Group\nvqConfigRoot: " +
                       root_ + "\n";
    for (const char* product : {"Demo Base", "Admin Core", "Admin Docs"})
        ldif += std::string("\ndn: cn=") + product + "," + group +
                "\nobjectClass: groupOfUniqueNames\nobjectClass: vqApplication\ncn: " + product +
                "\nvqSerialNumber: 1234\n";
    ASSERT_EQ(d.modify(ldif), 0);

    std::unique_ptr<Installer> in =
        start({}, answers("ConfigDirectoryLdapURL   " + d.urlFor("o=QuenthalRoot") +
                          "\nConfigDirectoryAdminID   admin\nConfigDirectoryAdminPwd   " +
                          d.userPassword + "\n"));
    in->serverRoot = root_.c_str();
    choose(*in, {"base", "admin", "admcore", "admdocs"});
    in->updateFarrowendInfo();

    auto entry = [&](const char* product) {
        return d.search(std::string("cn=") + product + "," + group);
    };
    const std::string base = entry("Demo Base");
    EXPECT_NE(base.find("\nvqVendor: Example Vendor\n"), std::string::npos) << base;
    EXPECT_NE(base.find("\nvqProductVersion: 4.5\n"), std::string::npos) << base;
    EXPECT_NE(base.find("\nvqBuildNumber: 2001.312.1101\n"), std::string::npos) << base;
    EXPECT_NE(base.find("\nvqBuildSecurity: domestic\n"), std::string::npos) << base;
    EXPECT_EQ(base.find("vqRevisionNumber"), std::string::npos) << base;
    // The kit removes what it is not given (kept as it is).
    EXPECT_EQ(base.find("vqSerialNumber"), std::string::npos) << base;
    std::smatch stamp;
    EXPECT_TRUE(std::regex_search(base, stamp, std::regex("\ninstallationTimeStamp: (.*)\n")))
        << base;
    EXPECT_TRUE(std::regex_match(stamp[1].str(), std::regex(R"(\d{14}Z)"))) << stamp[1];

    const std::string core = entry("Admin Core");
    EXPECT_NE(core.find("\nvqProductVersion: 4.5\n"), std::string::npos) << core;
    EXPECT_NE(core.find("\ninstallationTimeStamp: "), std::string::npos) << core;
    // Without UseLDAP nothing is written.
    const std::string docs = entry("Admin Docs");
    EXPECT_NE(docs.find("\nvqSerialNumber: 1234\n"), std::string::npos) << docs;
    EXPECT_EQ(docs.find("installationTimeStamp"), std::string::npos) << docs;

    d.removeTree(host);
}

}  // namespace
