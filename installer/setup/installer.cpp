// The installer's start: the command line, loading the suite, the answers and their defaults, the
// page texts, the page sequencer and the choice of road.
#include "installer.h"

#include <getopt.h>
#include <grp.h>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pages.h"
#include "setupkit/dialog.h"
#include "setupkit/dialog_manager.h"
#include "setupkit/inst_util.h"
#include "setupkit/page_texts.h"
#include "setupkit/setup_functions.h"
#include "setupkit/setup_log.h"
#include "text_helpers.h"

// Starts the setup program and carries it to its exit status. The constructor takes the source
// folder from argv[0] and lets the options change it; init loads the suite, fills the answers from
// a script or from defaults, opens the log and prepares the wizard; run takes the silent,
// interactive or binary road and then the pre-install, extraction and post-install steps. The
// order is fixed, since init needs the mode and folder from the options and run needs the answers.
// The steps share answers, newSuite and newComponents, and a Fatal log line is remembered for the
// exit status.
Installer* installer = nullptr;

using installtext::text;

namespace {

constexpr char kBuild[] = "2001.312.1101";
constexpr char kSetup[] = "Setup";

// The directory-facing answers, held in UTF-8 inside the installer.
const char* const kDirectoryKeys[] = {"ConfigDirectoryLdapURL", "AdminDomain",
                                      "ConfigDirectoryAdminID", "UserDirectoryLdapURL",
                                      "UserDirectoryAdminID"};

void printUsage() {
    std::printf("%s Setup Program Version 4.5\n", getResource("Name").data());
    std::fputs(
        "Usage: setup [-options] [argument]\n"
        "Options:\n"
        "   -h            print out this message\n"
        "   -s            silent installation mode\n"
        "   -f <file>     specify <file> as silent installation script\n"
        "   -b <dir>      only install binaries, but no configuration\n"
        "   -k            keep installation cache\n"
        "   -S            Vandrel specific installation\n"
        "   -r            Vandrel specific reconfiguration\n",
        stdout);
}

// A directory part of "." is the starting folder; a relative one hangs below it.
VqString anchored(const VqString& dir, const VqString& currentDir) {
    // Started in /tmp, an empty text and "." give /tmp, "kit" gives /tmp/kit, and "/kit" stays as
    // it is.
    std::string d = text(dir);
    if (d.empty() || d == ".") return currentDir;
    if (d[0] == '/') return dir;
    return VqString((text(currentDir) + "/" + d).c_str());
}

// A missing value does not count as a no, but a present one that differs from yes does, so "False"
// and "0" act alike. Letter case is ignored.
bool isNo(const char* value, const char* yes) {
    return value != nullptr && strcasecmp(value, yes) != 0;
}

}  // namespace

Installer::Installer(int argc, char** argv)
    : mode(kInstallInteractive),
      installType(2),
      configDirectoryNeeded(0),
      compareBuilds(1),
      infoFile("setup.inf"),
      keepCache(0),
      preInstallOnly(0),
      requireDomain(1),
      fatalLogged_(false),
      productFailed_(false) {
    setInstallerServices(this);
    // Must precede getOptions, because -h prints a title fetched with getResource.
    registerStringTable(string_table);
    const char* self = argc > 0 && argv[0] != nullptr ? argv[0] : "setup";
    const char* slash = std::strrchr(self, '/');
    // "kit/setup" gives the folder "kit". A name without a slash, as when the shell found the
    // program through PATH, gives no folder, and anchored then falls back to the starting one.
    VqString dir = slash != nullptr ? VqString(self, static_cast<int>(slash - self)) : VqString();
    // For "/setup" the part before the slash is empty, which anchored would take for the starting
    // folder.
    if (slash == self) dir = "/";
    sourceDir = anchored(dir, currentDir);
    // Comes after sourceDir is set, because -i replaces it.
    getOptions(argc, argv);
}

Installer::~Installer() {
    // A wizard exists just in an interactive run that got through initDialog; the terminal is
    // restored before the wizard goes.
    if (wizard != nullptr) DialogManager::disableWinMode();
    // The wizard was handed the answers pointer in initDialog, so it is deleted before the
    // answers.
    delete wizard;
    wizard = nullptr;
    delete answers;
    answers = nullptr;
}

// Runs inside the constructor and may end the program there: status 0 after -h and -v, 1 on a bad
// option. Both -s and -b write mode, so the later one on the command line wins.
void Installer::getOptions(int argc, char** argv) {
    int c;
    // "+": stop at the first operand instead of permuting the arguments.
    while ((c = getopt(argc, argv, "+?hb:srSf:vi:Bkp")) != -1) {
        switch (c) {
            case 'h':
                printUsage();
                std::exit(0);
            case 'v':
                std::printf("Setup Program Version 4.2 build %s\n", kBuild);
                std::exit(0);
            case 's':
                mode = kInstallSilent;
                break;
            case 'f':
                // A bare file name is tied to the starting folder; a path with a slash is kept as
                // typed, even a relative one.
                scriptFile = std::strchr(optarg, '/') != nullptr
                                 ? VqString(optarg)
                                 : VqString((text(currentDir) + "/" + optarg).c_str());
                break;
            case 'b':
                mode = kInstallBinariesOnly;
                serverRoot = spellServerRoot(optarg);
                break;
            case 'k':
                keepCache = 1;
                break;
            case 'S':
                KesmarVandrel = 1;
                break;
            case 'r':
                KesmarReconfig = 1;
                break;
            // Accepts a folder or an information file. If "/kit/my.inf" is a file, infoFile
            // becomes "my.inf" and the folder "/kit"; for a folder, infoFile is unchanged. A path
            // that does not exist is treated as a folder, and init then reports the information
            // file as not found.
            case 'i': {
                std::string path = optarg;
                if (path.size() > 1 && path.back() == '/') path.pop_back();
                VqString dir(path.c_str());
                if (!InstUtil::dirExists(path.c_str()) && InstUtil::fileExists(path.c_str())) {
                    infoFile = InstUtil::fileName(path.c_str());
                    std::string::size_type cut = path.rfind('/');
                    // Without a slash the file lies in the starting folder. A slash at position 0
                    // means the root, for which substr would give an empty text.
                    if (cut == std::string::npos)
                        dir = ".";
                    else if (cut == 0)
                        dir = "/";
                    else
                        dir = VqString(path.substr(0, cut).c_str());
                }
                sourceDir = anchored(dir, currentDir);
                break;
            }
            case 'B':
                compareBuilds = 0;
                break;
            case 'p':
                preInstallOnly = 1;
                break;
            // getopt returns '?' for an unknown option or a missing argument.
            default:
                std::exit(1);
        }
    }
}

// Works on the text alone: "srv//" typed in /opt gives "/opt/srv", and "/" stays "/". Links and
// ".." are not resolved. A null or empty path gives an empty text, not the starting folder.
VqString Installer::spellServerRoot(const char* path) const {
    std::string p = path != nullptr ? path : "";
    if (p.empty()) return VqString();
    if (p[0] != '/') p = text(currentDir) + "/" + p;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return VqString(p.c_str());
}

// Loads the suite in dir into newSuite and its flat list into newComponents. A missing file is
// noticed before anything is dropped, so the suite loaded earlier survives that failure.
int Installer::getNewProducts(const VqString& dir, const char* file) {
    std::string path = text(dir) + "/" + (file != nullptr ? file : "");
    if (!InstUtil::fileExists(path.c_str())) return kNoInfoFile;
    // The component count is tested too: if a load from another folder leaves the suite empty,
    // loadedSourceDir still names the earlier folder, whose products are gone.
    if (loadedSourceDir.data() != nullptr && loadedSourceDir == dir && newSuite.numComponents() > 0)
        return kSuiteLoaded;
    if (loadedSourceDir.data() != nullptr) {
        // The flat list views the old suite's products: it goes first.
        delete newComponents;
        newComponents = new Components();
        newSuite.init();
    }
    if (newSuite.retrieveFarrowend(dir, file) != 0 || newSuite.numComponents() == 0)
        return kNoComponents;
    newSuite.children->sortComponents();
    newSuite.selected = 1;
    newSuite.getAllComponents(*newComponents);
    newComponents->sortComponents();
    // Set after the load has succeeded, so a failed folder is not recorded as loaded.
    loadedSourceDir = dir;
    return kSuiteLoaded;
}

// Clears the marks that skipInvalidComponents adds, so that the components can be judged afresh
// against another server root.
void Installer::refreshNewProducts() {
    for (int i = 0; i < newComponents->count; ++i) newComponents->getComponent(i)->failed = 0;
}

// A failure returns -1 before the log is opened, so its message goes to standard error. The suite
// is loaded first because the default answers, the page texts and the window titles all read
// attributes from it.
int Installer::init() {
    // Keeps files and folders made from here on from being writable by group or others, whatever
    // umask the caller had.
    umask(022);
    int loaded = getNewProducts(sourceDir, infoFile.data());
    if (loaded == kNoInfoFile) {
        std::fputs("ERROR: Information file (setup.inf) not found\n", stderr);
        return -1;
    }
    if (loaded != kSuiteLoaded) {
        std::fputs("ERROR: Failed to retrieve product information file\n", stderr);
        return -1;
    }
    // Full-screen mode only for the pages: a silent or binary run writes no control sequence.
    if (mode == kInstallInteractive) DialogManager::enableWinMode();

    if (mode == kInstallSilent) {
        if (scriptFile.data() == nullptr || !InstUtil::fileExists(scriptFile.data())) {
            std::fputs("ERROR:Silent Installation script not found\n", stderr);
            return -1;
        }
        answers = new NVPair(scriptFile.data());
        // formConfigLdapURL returns a string the caller must free. When it returns null, the URL
        // from the script stays.
        if (const char* url = answers->get("ConfigDirectoryLdapURL")) {
            char* normal = formConfigLdapURL(url);
            if (normal != nullptr) {
                answers->set("ConfigDirectoryLdapURL", normal);
                std::free(normal);
            }
        }
        // Follows the URL rewrite above, so the conversion applies to the final value.
        for (const char* key : kDirectoryKeys) answers->toUTF8(key);
        // An empty password is no password: the kit refuses empty ones anyway.
        const char* pwd = answers->get("ConfigDirectoryAdminPwd");
        if (pwd != nullptr && *pwd == '\0') answers->remove("ConfigDirectoryAdminPwd");
        if (const char* root = answers->get("ServerRoot"))
            answers->set("ServerRoot", spellServerRoot(root));
    } else {
        // A binary-only run comes here too and works with the default answers.
        answers = new NVPair();
        initDefaultAnswer(answers);
    }
    // Made now, owner-only, so every later writer finds it at mode 0600.
    tempAnswerFile = InstUtil::createTempFile(nullptr, "setup-answers.");
    // Done right after the file is made, so that a signal from here on finds the path to remove.
    rememberAnswerFileForSignals(tempAnswerFile.data());
    if (KesmarVandrel) {
        answers->set("KesmarVandrel", "true");
        answers->toUTF8("KesmarVandrel");
    }
    startLogging();

    NVPair texts;
    if (const char* resource = newSuite.get("resource")) {
        std::string path = text(sourceDir) + "/" + resource;
        if (InstUtil::fileExists(path.c_str())) texts.read(path.c_str());
    }
    // Set after the resource file is read, so the suite's own Vendor and Name take the place of
    // values from that file.
    if (const char* vendor = newSuite.get("Vendor")) texts.set("Vendor", vendor);
    if (const char* name = newSuite.get("Name")) texts.set("Name", name);
    initResource(&texts);
    return initDialog();
}

// Fills the answers in rising order of precedence: built-in values, then attributes of the suite,
// then the user's defaults. A later set of the same key replaces the earlier value.
void Installer::initDefaultAnswer(NVPair* a) {
    if (a == nullptr) return;
    a->set("SetupType", "Setup");
    VqString host = InstUtil::guessHostname();
    installer_pages::setGuessedHostname(host);
    a->set("FullMachineName", host);
    const char* suiteMode = newSuite.get("MODE");
    // Express gives "1" and custom "3"; a missing or different MODE keeps "2".
    const char* type = "2";
    if (suiteMode != nullptr && strcasecmp(suiteMode, "Express") == 0) type = "1";
    if (suiteMode != nullptr && strcasecmp(suiteMode, "custom") == 0) type = "3";
    a->set("InstallType", type);
    a->set("ConfigDirectoryLdapURL",
           VqString(("ldap://" + text(host) + ":389/o=QuenthalRoot").c_str()));
    // Root can give the files to another account; an ordinary user cannot, so the answers then
    // name that user and group.
    if (InstUtil::isSelfRootUser()) {
        // Debian has no group "nobody": take that user's own group.
        a->set("FarrowendUserID", "nobody");
        const struct passwd* pw = getpwnam("nobody");
        const struct group* gr = pw != nullptr ? getgrgid(pw->pw_gid) : nullptr;
        // Used when the system has no user "nobody" or no entry for that user's group.
        a->set("FarrowendGroup", gr != nullptr ? gr->gr_name : "nogroup");
    } else {
        a->set("FarrowendUserID", InstUtil::getSelfUserID());
        a->set("FarrowendGroup", InstUtil::getSelfGroupID());
    }
    a->set("ConfigDirectoryAdminID", "admin");
    // The password setting of the kit, as the uninstaller offers it; with none the answer stays
    // unset and the pages ask for it.
    if (const char* password = defaultAdminPassword()) a->set("ConfigDirectoryAdminPwd", password);
    if (const char* root = newSuite.get("DefaultInstallDirectory")) a->set("ServerRoot", root);
    const char* security = newSuite.get("SecurityCheck");
    if (isNo(security, "True")) {
        // This is a static member, so it applies to all products and not just to this suite.
        Product::_needSecurity = 0;
        a->set("SecurityCheck", security);
    }
    const char* domain = newSuite.get("RequireDomain");
    if (isNo(domain, "True")) {
        requireDomain = 0;
        a->set("RequireDomain", domain);
    }
    // Comes last so that the user's defaults override what was set above. The administrator's
    // password is not among these keys.
    for (const char* key :
         {"FarrowendUserID", "FarrowendGroup", "ConfigDirectoryAdminID", "ConfigDirectoryLdapURL",
          "InstallType", "FullMachineName", "ServerRoot"}) {
        if (const char* value = userDefaults.get(key)) a->set(key, value);
    }
}

// Needs the answers and the loaded suite. Silent and binary runs get no wizard, so wizard stays
// unset for them.
int Installer::initDialog() {
    if (mode != kInstallInteractive) {
        DialogManager::disableWinMode();
        return 0;
    }
    if (KesmarVandrel)
        Dialog::initDisplay(newSuite.get("Name"), newSuite.get("Vendor"), "Configuration");
    else
        Dialog::initDisplay(newSuite.get("Name"), newSuite.get("Vendor"));
    wizard = new Wizard(mode, installType);
    // Pages see their parent as the SetUp: the kit's pages cast it back to that, so the pointer is
    // the SetUp part's (not at the start of an Installer, whose first part is the services').
    wizard->setParent(static_cast<SetUp*>(this));
    wizard->setDefaultScript(answers);
    return 0;
}

// Each road returns 0 when the installation steps may follow; another result skips them and
// cleanUp, though the log is still closed. A failed step clears ok, which skips the later steps
// but not cleanUp.
int Installer::run() {
    int result = -1;
    switch (mode) {
        case kInstallSilent:
            logInfo("Start silent installation...");
            result = doSilentInstall();
            break;
        case kInstallInteractive:
            logInfo("Start interactive installation...");
            result = doInteractiveInstall();
            break;
        default:
            logInfo("Start binary installation...");
            result = doBinaryInstall();
            break;
    }
    // A user who quit the pages ends with status 0.
    const bool quit = mode == kInstallInteractive && result == DialogManager::kQuit;
    if (result != 0) {
        logFatal("Can't initialize installation!");
    } else {
        // The selection is completed before the first step, since the steps work on the chosen
        // components. A missing InstallWhich, like the value "2", leaves the selection as it is.
        const char* which = answers->get("InstallWhich");
        if (which != nullptr && std::strcmp(which, "2") != 0)
            selectComponentDependency(newComponents, oldComponents);
        bool ok = true;
        logInfo("PreInstall phrase...");
        if (preInstall() != 0) {
            logFatal("PreInstall failed!");
            ok = false;
        }
        // With -p the run stops after the pre-install programs: neither extraction nor
        // post-install follows.
        if (ok && !preInstallOnly) {
            if (KesmarVandrel) {
                // The system's packages installed the files: only the choice is recorded.
                updateKesmarInfo(newSuite, 0);
            } else {
                logInfo("Unzip component binaries...");
                if (install() != 0) {
                    logFatal("Unzip failed!");
                    ok = false;
                }
            }
        }
        if (ok && !preInstallOnly) {
            logInfo("PostInstall phrase...");
            // ok is not cleared here, since no later step depends on it; the Fatal line alone
            // makes the exit status 1.
            if (postInstall() != 0) logFatal("PostInstall failed!");
        }
        if (mode == kInstallInteractive) Dialog::pause(nullptr);
        cleanUp();
    }
    // Comes after cleanUp, so the log is still open while that runs.
    stopLogging();
    if (result == 0 && mode == kInstallInteractive && !fatalLogged_) printFinishText();
    if (mode == kInstallSilent) {
        std::printf("\nInstallation is complete.\n");
        std::printf("See %s for possible errors.\n\n", text(logFile).c_str());
    }
    std::fflush(stdout);
    // A failed step ends the run with status 1; so does a product program that failed, except in
    // an interactive run, where the user chose to go on. A user who quit the pages ends with 0.
    if (quit) return 0;
    // The condition as a whole selects the status. A failed product program without a Fatal line
    // gives 1 in a silent or binary run and 0 in an interactive one.
    return fatalLogged_ || (productFailed_ && mode != kInstallInteractive) ? 1 : 0;
}

// Logging is not the only effect: the flag set here stays set for the rest of the run, suppresses
// the finish text and turns the exit status to 1 unless the user quit the pages.
void Installer::logFatal(const VqString& message) {
    fatalLogged_ = true;
    // The message goes in as an argument and not as the format, so a percent sign in a path or
    // name is printed as it is.
    setupLogMessage(FATAL, kSetup, "%s", text(message).c_str());
}

void Installer::logInfo(const char* message) {
    setupLogMessage(INFO, kSetup, "%s", message);
}

// Leaves fatalLogged_ alone, so a warning does not change the exit status.
void Installer::logWarning(const VqString& message) {
    setupLogMessage(WARN, kSetup, "%s", text(message).c_str());
}
