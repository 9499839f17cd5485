// The installer's pages driven by the real sequencer on a curses screen that draws nowhere, keys
// coming from a script: the order the next actions give the pages for servers-only, console-only,
// mixed and express suites, a changed installation type dropping what followed it, the license
// and domain-warning rules (the domain through the resolver file's seam), the selection pages'
// messages and the position rule of the dependency messages.
#include <getopt.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "installer.h"
#include "pages.h"
#include "scripted_screen.h"
#include "setupkit/dialog_manager.h"
#include "setupkit/inst_util.h"
#include "setupkit/page_texts.h"
#include "setupkit/selection_pages.h"
#include "setupkit/setup_functions.h"
#include "vq_sysinfo.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/stdout_capture.h"
#include "vqtest/temp_dir.h"

namespace {

namespace ip = installer_pages;
using scripted::keys;

const std::vector<int> kCtrlB = {2};

struct Part {
    std::string nick;
    std::string extra;               // more lines of the product's information
    std::vector<std::string> subs;   // nick names of its sections
    std::string firstSubExtra = "";  // more lines of its first section
    std::string version = "4.5";
};

// A suite folder: setup.inf naming each part's information file "<nick>/<nick>.inf".
void writeSuite(const std::string& dir, const std::vector<Part>& parts, bool requireDomain) {
    std::string suite = "Name   Test Suite\nVendor   Test Vendor\n";
    if (!requireDomain) suite += "RequireDomain   False\n";
    std::string list, sections;
    for (const Part& p : parts) {
        list += (list.empty() ? "" : ", ") + p.nick;
        sections += "[" + p.nick + "]\nComponentInfoFile   " + p.nick + "/" + p.nick + ".inf\n";
        std::string info = "Name   Product " + p.nick + "\nNickName   " + p.nick + "\nVersion   " +
                           p.version + "\nChecked   True\n" + p.extra;
        std::string subs, subList;
        for (const std::string& s : p.subs) {
            subList += (subList.empty() ? "" : ", ") + s;
            subs += "[" + s + "]\nName   Part " + s + "\nNickName   " + s +
                    "\nVersion   4.5\nChecked   True\n" + p.extra +
                    (s == p.subs.front() ? p.firstSubExtra : "");
        }
        if (!subList.empty()) info += "Components   " + subList + "\n";
        std::filesystem::create_directories(dir + "/" + p.nick);
        ASSERT_TRUE(vqtest::writeFile(dir + "/" + p.nick + "/" + p.nick + ".inf", info + subs));
    }
    ASSERT_TRUE(
        vqtest::writeFile(dir + "/setup.inf", suite + "Components   " + list + "\n" + sections));
}

const std::vector<Part> kServers = {{"alpha", "", {}}, {"beta", "", {"b1", "b2"}}};
const std::vector<Part> kConsoles = {{"c1", "IsHvm   True\n", {}}, {"c2", "IsHvm   True\n", {}}};
const std::vector<Part> kMixed = {{"alpha", "", {}}, {"cons", "IsHvm   True\n", {}}};

class InstallerPages : public ScriptedScreen {
  protected:
    void SetUp() override {
        // The pages live for the whole program: each test starts them afresh.
        struct Initial {
            Dialog* page;
            const char* answer;
        } initial[] = {{&ip::welcome, "Yes"},
                       {&ip::askLicense, "No"},
                       {&ip::askClientOrServer, "1"},
                       {&ip::askInstallType, "2"},
                       {&ip::askServerRoot, "/usr/marquil/servers"},
                       {&ip::askClientRoot, "/usr/marquil/hvm"},
                       {&ip::finishSelection, "No"},
                       {&ip::askHostname, nullptr},
                       {&ip::askFrwUser, "nobody"}};
        for (const Initial& i : initial) {
            i.page->setDone(0);
            i.page->setSkip(0);
            i.page->setAnswer(nullptr);
            if (i.answer != nullptr) i.page->setDefaultAns(i.answer);
        }
        vqtest::writeFile(t_.path() + "/resolv.conf", "domain example.test\n");
        vq_set_resolv_conf_path((t_.path() + "/resolv.conf").c_str());
    }
    void TearDown() override {
        in_.reset();
        vq_set_resolv_conf_path(nullptr);
    }

    // An interactive installer over the suite, its answers and sequencer made as init() makes
    // them, without entering full-screen mode.
    void prepare(const std::vector<Part>& parts, bool requireDomain = false,
                 const std::vector<std::pair<const char*, const char*>>& defaults = {}) {
        writeSuite(suite_, parts, requireDomain);
        std::string a0 = "setup", a1 = "-i";
        char* argv[] = {&a0[0], &a1[0], &suite_[0], nullptr};
        optind = 0;
        in_.reset(new Installer(3, argv));
        ASSERT_EQ(Installer::kSuiteLoaded, in_->getNewProducts(in_->sourceDir, "setup.inf"));
        for (const auto& d : defaults) in_->userDefaults.set(d.first, d.second);
        in_->answers = new NVPair();
        in_->initDefaultAnswer(in_->answers);
        NVPair texts;
        texts.set("Name", "Test Suite");
        initResource(&texts);
        ASSERT_EQ(0, in_->initDialog());
        wizard_ = static_cast<Wizard*>(in_->wizard);
    }

    // A suite of one product "alpha", chosen, whose archive holds 5000 bytes.
    void prepareOneArchive() {
        prepare({{"alpha", "Archive   alpha.zip\n", {}}});
        vqtest::writeFile(t_.path() + "/data.txt", std::string(5000, 'x'));
        ASSERT_EQ(0, vqtest::exitCode("cd " + vqtest::quote(t_.path()) + " && zip -q " +
                                      vqtest::quote(suite_ + "/alpha.zip") + " data.txt"));
        in_->newComponents->getComponent("alpha")->selected = 1;
    }

    // Runs the pages on the scripted keys: the sequencer's result.
    int walk(const std::vector<int>& script) {
        scripted::script(script);
        return in_->doInteractiveInstall();
    }

    // The pages placed in the sequence, by name.
    std::vector<std::string> placed() const {
        const std::pair<Dialog*, const char*> names[] = {{&ip::welcome, "welcome"},
                                                         {&ip::askLicense, "license"},
                                                         {&ip::askClientOrServer, "clientOrServer"},
                                                         {&ip::askInstallType, "installType"},
                                                         {&ip::askServerRoot, "serverRoot"},
                                                         {&ip::askClientRoot, "clientRoot"},
                                                         {&ip::finishSelection, "finishSelection"},
                                                         {&ip::askHostname, "hostname"},
                                                         {&ip::askFrwUser, "frwUser"}};
        std::vector<std::string> out;
        for (int i = 0; i <= wizard_->lastIndex(); ++i) {
            Dialog* page = wizard_->pageAt(i);
            std::string name = std::string("selection:") + (page->text() ? page->text() : "");
            for (const auto& n : names)
                if (n.first == page) name = n.second;
            out.push_back(name);
        }
        return out;
    }
    std::string answer(const char* key) const {
        const char* v = in_->answers->get(key);
        return v != nullptr ? v : "(none)";
    }
    bool chosen(const char* nick) const {
        Product* p = in_->newComponents->getComponent(nick);
        return p != nullptr && p->selected && !p->failed;
    }

    vqtest::TempDir t_{"installer-pages"};
    std::string suite_ = t_.path() + "/suite";
    std::string root_ = t_.path() + "/root";
    std::unique_ptr<Installer> in_;
    Wizard* wizard_ = nullptr;
};

TEST_F(InstallerPages, ServersOnlyTypicalOrderAndAnswers) {
    prepare(kServers);
    // Return on welcome, yes, typical, a location with trailing slashes, all, both sections,
    // the host, the default user and group.
    int result = walk(keys("\nyes\n\n" + root_ + "///\nAll\n\ndemo.example.test\n\n\n"));
    EXPECT_EQ(DialogManager::kFinished, result);
    EXPECT_TRUE(scripted::scriptUsedUp());
    EXPECT_EQ(
        (std::vector<std::string>{
            "welcome", "license", "installType", "serverRoot", "selection:Test Suite components:",
            "selection:Product beta components:", "finishSelection", "hostname", "frwUser"}),
        placed());
    EXPECT_EQ(root_, answer("ServerRoot"));
    EXPECT_EQ("1", answer("InstallWhich"));
    EXPECT_EQ("2", answer("InstallType"));
    EXPECT_EQ("demo.example.test", answer("FullMachineName"));
    EXPECT_TRUE(ip::finishSelection.isSkipped());  // enough disk space
    for (const char* nick : {"alpha", "b1", "b2"}) EXPECT_TRUE(chosen(nick)) << nick;
    // Without a component that uses the directory, its answers are dropped.
    EXPECT_EQ("(none)", answer("ConfigDirectoryLdapURL"));
    EXPECT_EQ("(none)", answer("AdminDomain"));
    // The location's page shows the stored spelling next time.
    ASSERT_EQ(0, ip::askServerRootSetup(&ip::askServerRoot));
    EXPECT_STREQ(root_.c_str(), ip::askServerRoot.defaultAns());
}

TEST_F(InstallerPages, ExpressSkipsHostPageAndTakesTheGuessedHost) {
    prepare(kServers, false, {{"FullMachineName", "from.defaults.test"}});
    EXPECT_EQ("from.defaults.test", answer("FullMachineName"));
    int result = walk(keys("\nyes\n1\n" + root_ + "\nAll\n\n\n"));
    EXPECT_EQ(DialogManager::kFinished, result);
    EXPECT_TRUE(scripted::scriptUsedUp());
    EXPECT_EQ((std::vector<std::string>{"welcome", "license", "installType", "serverRoot",
                                        "selection:Test Suite components:", "frwUser"}),
              placed());
    EXPECT_EQ(std::string(InstUtil::guessHostname().data()), answer("FullMachineName"));
    EXPECT_EQ(1, wizard_->installType());
    EXPECT_EQ(1, in_->installType);
    // Express: each picked component gets its default selection.
    for (const char* nick : {"alpha", "b1", "b2"}) EXPECT_TRUE(chosen(nick)) << nick;
}

TEST_F(InstallerPages, ConsoleOnlyEndsAtItsLocationWithEverythingChosen) {
    prepare(kConsoles);
    int result = walk(keys("\nyes\n" + root_ + "\n"));
    EXPECT_EQ(DialogManager::kFinished, result);
    EXPECT_TRUE(scripted::scriptUsedUp());
    EXPECT_EQ((std::vector<std::string>{"welcome", "license", "clientRoot"}), placed());
    EXPECT_EQ("2", answer("InstallWhich"));
    EXPECT_EQ(root_, answer("ServerRoot"));
    EXPECT_TRUE(chosen("c1"));
    EXPECT_TRUE(chosen("c2"));
}

TEST_F(InstallerPages, MixedAsksConsoleOrServers) {
    prepare(kMixed);
    int result = walk(keys("\nyes\n1\n\n" + root_ + "\n1\ndemo.example.test\n\n\n"));
    EXPECT_EQ(DialogManager::kFinished, result);
    EXPECT_TRUE(scripted::scriptUsedUp());
    EXPECT_EQ((std::vector<std::string>{
                  "welcome", "license", "clientOrServer", "installType", "serverRoot",
                  "selection:Test Suite components:", "finishSelection", "hostname", "frwUser"}),
              placed());
    EXPECT_TRUE(chosen("alpha"));
    EXPECT_FALSE(chosen("cons"));

    // Console only on the same suite: a "3" is refused without a word, then "2" leads to the
    // console location and the run ends there.
    SetUp();
    prepare(kMixed);
    result = walk(keys("\nyes\n3\n2\n" + root_ + "\n"));
    EXPECT_EQ(DialogManager::kFinished, result);
    EXPECT_TRUE(scripted::scriptUsedUp());
    EXPECT_EQ((std::vector<std::string>{"welcome", "license", "clientOrServer", "clientRoot"}),
              placed());
    EXPECT_TRUE(chosen("cons"));
    EXPECT_EQ("2", answer("InstallWhich"));
}

TEST_F(InstallerPages, ChangedInstallTypeDropsThePagesAfterIt) {
    prepare(kServers);
    // Typical up to the selection, back twice, express: no sub-selection and no host page.
    // "7" on the type page is refused and the page asks again.
    std::vector<int> script =
        keys("\nyes\n\n" + root_ + "\n") + kCtrlB + kCtrlB + keys("7\n1\n\n\n\n\n");
    int result = walk(script);
    EXPECT_EQ(DialogManager::kFinished, result);
    EXPECT_TRUE(scripted::scriptUsedUp());
    EXPECT_EQ((std::vector<std::string>{"welcome", "license", "installType", "serverRoot",
                                        "selection:Test Suite components:", "frwUser"}),
              placed());
    EXPECT_EQ("1", answer("InstallType"));
}

TEST_F(InstallerPages, LicenseOnlyYesGoesOn) {
    struct Case {
        const char* typed;
        DialogAction result;
    } cases[] = {{"yes", kDialogNext},
                 {"Y", kDialogNext},
                 {"", kDialogQuit},
                 {"no", kDialogQuit},
                 {"x", kDialogQuit}};
    for (const Case& c : cases) {
        SetUp();
        prepare(kServers);
        ip::askLicense.registerDialogNext(wizard_);
        ip::askLicense.setAnswer(c.typed);
        EXPECT_EQ(c.result, ip::askLicenseNext(&ip::askLicense)) << c.typed;
        EXPECT_EQ(c.result == kDialogNext ? 1 : 0, ip::askLicense.isDone()) << c.typed;
        if (c.result == kDialogNext) {
            EXPECT_EQ(&ip::askInstallType, wizard_->pageAt(wizard_->lastIndex()));
        }
    }
    // Configuring what the system's packaging installed: the page is skipped, and its next action
    // (run with the default "No") places the following pages as for a yes.
    SetUp();
    prepare(kConsoles);
    in_->answers->set("KesmarVandrel", "true");
    ip::askLicense.registerDialogNext(wizard_);
    ASSERT_EQ(kDialogSame, ip::askLicenseSetup(&ip::askLicense));
    EXPECT_TRUE(ip::askLicense.isSkipped());
    EXPECT_EQ(kDialogNext, ip::askLicenseNext(&ip::askLicense));
    EXPECT_EQ(&ip::askClientRoot, wizard_->pageAt(wizard_->lastIndex()));
    EXPECT_EQ("2", answer("InstallWhich"));
}

TEST_F(InstallerPages, DomainWarningWhenTheNetworkDomainIsUnknown) {
    char nis[256] = {0};
    const bool systemDomain = vq_sysinfo(VQ_SI_SRPC_DOMAIN, nis, sizeof nis) > 0;
    struct Case {
        std::vector<int> keys;
        DialogAction result;
    } cases[] = {{keys("yes\n"), kDialogNext},
                 {keys("\n"), kDialogQuit},
                 {keys("n\n"), kDialogQuit},
                 {keys("x\n"), kDialogQuit},
                 {kCtrlB, kDialogPrev}};
    for (const Case& c : cases) {
        SetUp();
        vqtest::writeFile(t_.path() + "/resolv.conf", "nameserver 127.0.0.1\n");
        prepare(kServers, true);
        ASSERT_TRUE(in_->needDomainName());
        ip::askLicense.registerDialogNext(wizard_);
        ip::askLicense.setAnswer("yes");
        scripted::script(c.keys);
        DialogAction result = ip::askLicenseNext(&ip::askLicense);
        if (systemDomain) {
            // This machine names a domain of its own: no question is asked.
            EXPECT_EQ(kDialogNext, result);
            continue;
        }
        EXPECT_EQ(c.result, result);
        EXPECT_TRUE(scripted::scriptUsedUp());
        EXPECT_NE(std::string::npos, drawn().find("Warning: Installation cannot determine the "
                                                  "Domain Name"))
            << drawn();
        EXPECT_EQ(c.result == kDialogNext ? 1 : 0, ip::askLicense.isDone());
    }
    // Back at the sequencer: Control-B on the warning leads to the welcome page again.
    if (!systemDomain) {
        SetUp();
        vqtest::writeFile(t_.path() + "/resolv.conf", "");
        prepare(kServers, true);
        EXPECT_EQ(DialogManager::kQuit, walk(keys("\nyes\n") + kCtrlB + keys("n\n")));
        EXPECT_TRUE(scripted::scriptUsedUp());
    }
    // With a domain in the resolver file, or a suite that needs none, nothing is asked.
    for (bool requireDomain : {true, false}) {
        SetUp();
        vqtest::writeFile(t_.path() + "/resolv.conf", requireDomain ? "domain example.test\n" : "");
        prepare(kServers, requireDomain);
        ip::askLicense.registerDialogNext(wizard_);
        ip::askLicense.setAnswer("yes");
        scripted::script({});
        EXPECT_EQ(kDialogNext, ip::askLicenseNext(&ip::askLicense));
        EXPECT_TRUE(scripted::scriptUsedUp());
    }
}

TEST_F(InstallerPages, VerifySelectionMessages) {
    // "core" needs "base", which stands before it.
    prepare({{"base", "", {}}, {"admin", "", {"core", "docs"}, "Dependencies   base/4.5\n"}});
    in_->checkInstalled();
    Product* admin = in_->suite()->getComponent("admin");
    ASSERT_NE(nullptr, admin);
    Dialog* top =
        createSelectionDialog(in_->suite()->children, "p", ip::askSelectionNext, "t", nullptr);
    Dialog* sub = createSelectionDialog(admin->children, "p", ip::askSelectionNext, "s", nullptr);
    top->registerDialogNext(wizard_);
    sub->registerDialogLast(wizard_);

    // Nothing picked: the page again, without a message.
    top->setAnswer("9");
    scripted::script({});
    EXPECT_EQ(kDialogSame, ip::verifySelection(top, 0));
    EXPECT_TRUE(scripted::scriptUsedUp());
    // "12" is item 12 alone, which this list has not.
    top->setAnswer("12");
    EXPECT_EQ(kDialogSame, ip::verifySelection(top, 0));

    // Only the admin product, then its core part: base is not chosen.
    top->setAnswer("2");
    EXPECT_EQ(kDialogNext, ip::verifySelection(top, 0));
    EXPECT_FALSE(chosen("base"));
    sub->setAnswer("1");
    scripted::script(keys("\n"));
    EXPECT_EQ(kDialogSame, ip::verifySelection(sub, 0));
    EXPECT_TRUE(scripted::scriptUsedUp());
    EXPECT_NE(std::string::npos, drawn().find("ERROR: core's prior component base is not "
                                              "selected"))
        << drawn();
    // With base chosen as well, the same choice passes; "All" picks both parts.
    top->setAnswer("all");
    EXPECT_EQ(kDialogNext, ip::verifySelection(top, 0));
    EXPECT_STREQ("all", top->defaultAns());
    sub->setAnswer("All");
    EXPECT_EQ(kDialogNext, ip::verifySelection(sub, 0));
    EXPECT_TRUE(chosen("core"));
    EXPECT_TRUE(chosen("docs"));
}

TEST_F(InstallerPages, SelectionRefusesAnIncompatibleInstalledProduct) {
    prepare(kServers);
    // The server root holds a newer alpha: the suite's 4.5 cannot go over it.
    writeSuite(root_ + "/setup", {{"alpha", "", {}, "", "5.0"}}, false);
    ASSERT_TRUE(vqtest::writeFile(root_ + "/.farrowend", ""));
    // The location's page checks the root and appends the selection page.
    ip::askServerRoot.registerDialogNext(wizard_);
    ip::askServerRoot.setAnswer(root_.c_str());
    ASSERT_EQ(kDialogNext, ip::askServerRootNext(&ip::askServerRoot));
    Dialog* top = wizard_->pageAt(wizard_->lastIndex());
    ASSERT_NE(&ip::askServerRoot, top);
    // Alpha is refused on an alert (Return closes it); beta alone goes on.
    top->setAnswer("1");
    scripted::script(keys("\n"));
    EXPECT_EQ(kDialogSame, ip::verifySelection(top, 0));
    EXPECT_TRUE(scripted::scriptUsedUp());
    EXPECT_NE(std::string::npos, drawn().find("ERROR: You are installing Product alpha over an"))
        << drawn();
    EXPECT_NE(std::string::npos, drawn().find("Installation over an incompatible version is not"));
    top->setAnswer("2");
    EXPECT_EQ(kDialogNext, ip::verifySelection(top, 0));
    EXPECT_FALSE(chosen("alpha"));
    EXPECT_TRUE(in_->suite()->getComponent("beta")->selected);
}

TEST_F(InstallerPages, UILocationIsSixteenPerTopLevelPlusTheChild) {
    prepare({{"one", "", {"a1", "a2", "a3"}}, {"two", "", {"b1", "b2", "b3"}}});
    EXPECT_EQ(18, in_->getUILocation("b3"));
    EXPECT_EQ(0, in_->getUILocation("A1"));
    EXPECT_EQ(-1, in_->getUILocation("one"));
}

TEST_F(InstallerPages, DiskSpaceIsCountedOncePerChoice) {
    // 5000 bytes unpacked: 5000 / 1024 KB and one.
    prepareOneArchive();
    // Coming back to the selection counts again: the sum stays the same.
    EXPECT_EQ(5, in_->requiredDiskSpace());
    EXPECT_EQ(5, in_->requiredDiskSpace());
}

TEST_F(InstallerPages, DiskSpaceWarningWhenTheRootIsShort) {
    prepareOneArchive();
    // The process file system has no free blocks: a destination with no room at all.
    ASSERT_EQ(0, setupGetDiskFreeSpace("/proc"));
    struct Case {
        const char* root;
        const char* typed;
        bool warned;
        DialogAction result;
    } cases[] = {{"/proc", "", true, kDialogPrev},
                 {"/proc", "no", true, kDialogPrev},
                 {"/proc", "yes", true, kDialogNext},
                 {nullptr, "", false, kDialogNext}};
    ip::finishSelection.registerDialogNext(wizard_);
    for (const Case& c : cases) {
        ip::finishSelection.setSkip(0);
        ip::finishSelection.setText("");
        ip::finishSelection.setAnswer(c.typed);
        in_->serverRoot = c.root != nullptr ? c.root : t_.path().c_str();
        ASSERT_EQ(kDialogSame, ip::finishSelectionSetup(&ip::finishSelection));
        EXPECT_EQ(!c.warned, ip::finishSelection.isSkipped() != 0) << c.typed;
        EXPECT_EQ(c.warned,
                  std::string(ip::finishSelection.text() ? ip::finishSelection.text() : "")
                          .rfind("Warning:  not enough disk space", 0) == 0)
            << c.typed;
        EXPECT_EQ(c.result, ip::finishSelectionNext(&ip::finishSelection)) << c.typed;
    }
}

TEST_F(InstallerPages, FinishText) {
    prepare(kServers);
    in_->serverRoot = root_.c_str();
    std::filesystem::create_directories(root_);
    struct Case {
        const char* name;
        bool console;        // startconsole in the server root
        int packaged;        // -S
        const char* answer;  // the answer "FinishMessage"
        std::string out;
    } cases[] = {
        {"no console", false, 0, nullptr, ""},
        {"console", true, 0, nullptr,
         "\nGo to " + root_ + " and type startconsole to begin\nmanaging your servers.\n\n"},
        {"packaged", true, 1, nullptr,
         "\nRun " VQ_OS_ADMIN_COMMAND " startconsole to begin\nmanaging your servers.\n\n"},
        {"own text with its line breaks", true, 0, "All done \\nbye 100%s",
         "\nAll done\nbye 100%s\n"},
    };
    for (const Case& c : cases) {
        if (c.console)
            vqtest::writeFile(root_ + "/startconsole", "");
        else
            std::filesystem::remove(root_ + "/startconsole");
        KesmarVandrel = c.packaged;
        if (c.answer != nullptr) in_->answers->set("FinishMessage", c.answer);
        vqtest::OutputCapture out;
        in_->printFinishText();
        EXPECT_EQ(c.out, out.text()) << c.name;
        KesmarVandrel = 0;
        in_->answers->remove("FinishMessage");
    }
}

}  // namespace
