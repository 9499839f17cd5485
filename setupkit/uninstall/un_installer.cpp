// The uninstaller's command line, its default and silent-mode answers, loading the installed
// suite, the removal in reverse dependency order and the rewriting of the suite records.
#include "un_installer.h"

#include <dirent.h>
#include <getopt.h>
#include <strings.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "setupkit/answer_keys.h"
#include "setupkit/components.h"
#include "setupkit/dialog.h"
#include "setupkit/dialog_manager.h"
#include "setupkit/inst_util.h"
#include "setupkit/kit_memory.h"
#include "setupkit/ldap_connection.h"
#include "setupkit/page_texts.h"
#include "setupkit/product.h"
#include "setupkit/setup_directory.h"
#include "setupkit/setup_functions.h"
#include "setupkit/terminal_screen.h"
#include "setupkit/whole_file.h"
#include "uninstall_pages.h"

// Drives a removal from start to end. The constructor finds the server root, fills in default
// answers and reads the options; init() then loads the suite record and run() picks the products,
// by the pages or all of them in silent mode. unInstall() hands the answers to the product
// programs in a temporary file, removes the components and brings the records up to date. The
// selected and failed marks on each product carry the outcome from the removal to the records. The
// answer file's name is kept in a plain buffer as well, so that every way out can delete it.
UnInstaller* uninstaller = nullptr;

namespace {

using namespace vq::answers;

constexpr char kComponents[] = "Components";
constexpr char kNickName[] = "NickName";
constexpr int kContinueLength = 47;

// The answer file's name for the interrupt handler, which may call only async-signal-safe
// functions and so cannot reach the VqString.
char gAnswerFile[4096];

// Clearing the name makes repeated calls harmless: run(), the destructor and the exit hook may
// each get here in turn.
void forgetAnswerFile() {
    if (gAnswerFile[0] != '\0') unlink(gAnswerFile);
    gAnswerFile[0] = '\0';
}

using vq::HeapText;

const char* orEmpty(const char* s) {
    return s != nullptr ? s : "";
}

bool present(const char* s) {
    return s != nullptr && *s != '\0';
}

// Selected and not failed.
bool chosen(const Product* p) {
    return p->selected && !p->failed;
}

// Finds the directory the program was started from, as an absolute path. A relative one is
// resolved by changing into it, asking for the current directory and changing back: "../suite"
// seen from /opt/kit gives /opt/suite. If the directory cannot be entered the result is empty,
// which init() reports as a missing server root.
VqString absoluteRoot(const char* program) {
    VqString dir = InstUtil::dirName(program);
    if (std::strcmp(dir.data(), ".") == 0) return InstUtil::getCurrentDir();
    if (dir.data()[0] == '/') return dir;
    VqString here = InstUtil::getCurrentDir();
    VqString resolved;
    if (chdir(dir.data()) == 0) {
        resolved = InstUtil::getCurrentDir();
        if (chdir(here.data()) != 0) std::perror("uninstall");
    }
    return resolved;
}

void printHelp() {
    std::printf("%s Uninstall Program\n", getResource("Name").data());
    std::printf("Usage: uninstall [-s -u <uid> -p <password -l <LdapURL>] [-h] [-force]\n");
    std::printf("Options:\n");
    std::printf("   -h            print out this message\n");
    std::printf("   -s            silent uninstallation mode\n");
    std::printf("   -S            Vandrel specific uninstallation\n");
    std::printf("   -u <uid>      server configuration admin ID\n");
    std::printf("   -p <password> server configuration admin password\n");
    std::printf("   -l <LdapURL>  configuration Ldap URL\n");
    std::printf("   -force\tforce silent uninstall even with wrong admin ID and admin password\n");
    // A password on the command line is visible to every user of the machine.
    std::printf(
        "A password given with -p shows in the process list; better keep it as\n"
        "ConfigDirectoryAdminPwd in $HOME/.vqsetup-default and leave -p out.\n");
}

}  // namespace

UnInstaller::UnInstaller(int argc, char** argv) : silent(0) {
    // Static, so the address handed over stays valid for as long as the process runs.
    static UninstallerServices services;
    setInstallerServices(&services);
    // The order matters from here on: the default answers store the server root, and getOptions()
    // needs the root for the recorded directory settings and may then replace the defaults.
    serverRoot = absoluteRoot(argc > 0 ? argv[0] : ".");
    sourceDir = currentDir;
    answers = &answerStore_;
    initDefaultAnswer(answers);
    getOptions(argc, argv);
}

UnInstaller::~UnInstaller() {
    forgetAnswerFile();
    delete wizard;
    wizard = nullptr;
}

void UnInstaller::initDefaultAnswer(NVPair* store) {
    store->set(kServerRoot, serverRoot.data());
    VqString host = InstUtil::guessHostname();
    store->set(kMachine, host.data());
    std::string url = std::string("ldap://") + orEmpty(host.data()) + ":389/" +
                      "o=" + orEmpty(InstUtil::guessDomain().data());
    store->set(kLdapUrl, url.c_str());
    store->set(kAdminId, "admin");
    store->set(kAdminPwd, orEmpty(defaultAdminPassword()));
}

void UnInstaller::getOptions(int argc, char** argv) {
    const char *user = nullptr, *password = nullptr, *url = nullptr;
    std::string passwordCopy;
    opterr = 0;
    optind = 1;
    int c;
    // The leading '+' stops the scan at the first argument that is not an option. With opterr at 0
    // getopt prints nothing, and unknown options fall through to the default case.
    while ((c = getopt(argc, argv, "+?hSsf:u:p:l:")) != -1) {
        switch (c) {
            case 'h':
                printHelp();
                std::exit(0);
            case 's':
                silent = 1;
                break;
            case 'S':
                KesmarVandrel = 1;
                break;
            case 'u':
                user = optarg;
                break;
            case 'p':
                // Kept here, and wiped from the argument vector that the process list shows.
                passwordCopy = optarg;
                std::memset(optarg, 'x', std::strlen(optarg));
                password = passwordCopy.c_str();
                break;
            case 'l':
                url = optarg;
                break;
            default:
                break;
        }
    }
    // The options -u, -p and -l count in silent mode only; otherwise the defaults stand and the
    // pages take over.
    if (!silent) return;

    bool force = false;
    // To getopt, -force is the option f with the value "orce", which the switch drops. The whole
    // word is therefore looked for here.
    for (int i = 0; i < argc; ++i) force = force || std::strcmp(argv[i], "-force") == 0;

    char *recordedUrl = nullptr, *recordedAdmin = nullptr, *recordedDomain = nullptr;
    setupGetDefaultLdapInfo(serverRoot.data(), &recordedUrl, &recordedAdmin, &recordedDomain);
    HeapText keepUrl(recordedUrl), keepAdmin(recordedAdmin), keepDomain(recordedDomain);
    if (url == nullptr) url = recordedUrl;
    if (url == nullptr) return;
    // Without -p, the password kept in the user's defaults file counts as given.
    const char* kept = userDefaults.get(kAdminPwd);
    if (password == nullptr && present(kept)) {
        passwordCopy = kept;
        password = passwordCopy.c_str();
    }

    if (!force) {
        if (user == nullptr || password == nullptr) {
            std::printf("ERROR: please specify configuration admin ID and password\n");
            std::exit(0);
        }
        if (strncasecmp(url, "ldaps", 5) == 0) {
            std::printf(
                "ERROR: can't run silent installation due to default SSL enabled\n"
                "Config Directory. Please specify Non-SSL enabled Config Directory\n"
                "through command line option -l <LdapURL>\n");
            std::exit(0);
        }
    }
    // The connection is opened only to try the login: the inner braces end it at once and the
    // outcome stays in error. With -force the attempt is still made, but its result is not looked
    // at.
    LdapError error;
    { Ldap connection(error, url, user, password, nullptr, nullptr); }
    if (!force && error.code != 0) {
        std::printf(
            "ERROR: authetication failure. Please re-enter configuration ID and password\n");
        std::exit(0);
    }
    answers->set(kAdminId, user);
    answers->set(kAdminPwd, password);
    answers->set(kLdapUrl, url);
    answers->set(kAdminDomain, recordedDomain);
    if (!passwordCopy.empty()) std::memset(&passwordCopy[0], 0, passwordCopy.size());
}

// Each check relies on the one before it, and the first that fails decides the message. On -1
// main() skips run(); on 0 the suite is loaded and sorted and the screen is prepared.
int UnInstaller::init() {
    const char* failure = nullptr;
    // Declared outside the chain of checks because failure may point into it until the message is
    // printed.
    std::string text;
    if (!present(serverRoot.data())) {
        failure = "ERROR: please specify a server root\n";
    } else if (!InstUtil::isServerRoot(serverRoot.data())) {
        text = std::string("ERROR: ") + serverRoot.data() + " is not a server root\n";
        failure = text.c_str();
    } else if (newSuite.retrieveFarrowend(
                   VqString((std::string(serverRoot.data()) + "/setup").c_str()), "setup.inf") !=
               0) {
        failure = "ERROR: uninstallation database not found\n";
    } else if (newSuite.numComponents() == 0) {
        failure = "ERROR: nothing to remove\n";
    }
    if (failure != nullptr) {
        std::fputs(failure, stdout);
        return -1;
    }
    // unInstall() walks this order backwards, so the sorting has to be done before any removal.
    newSuite.children->sortComponents();
    newSuite.selected = 1;
    newSuite.getAllComponents(*newComponents);
    newComponents->sortComponents();
    initResource(newSuite.info);
    initDialog();
    return 0;
}

int UnInstaller::initDialog() {
    Dialog::initDisplay(newSuite.get("Name"), newSuite.get("Vendor"),
                        KesmarVandrel ? "Configuration" : nullptr);
    wizard = new Wizard();
    wizard->setParent(this);
    wizard->setDefaultScript(answers);
    // Silent mode shows its few lines on standard output and needs no terminal.
    if (!silent) DialogManager::enableWinMode();
    return 0;
}

void UnInstaller::run() {
    int result = 0;
    if (silent) {
        for (int i = 0; i < newSuite.numComponents(); ++i) newSuite.getComponent(i)->selectAll();
    } else {
        // Any result but 0 means that nothing is removed; only the screen is put back.
        result = runUninstallPages(*this);
    }
    if (result == 0) {
        // The process must not sit in a directory it is about to remove. Going back to sourceDir
        // afterwards may fail if that directory went with the suite, which only prints a message.
        if (chdir("/tmp") != 0) std::perror("uninstall");
        DialogManager::newPage();
        const int removed = unInstall();
        if (chdir(sourceDir.data()) != 0) std::perror("uninstall");
        DialogManager::disableWinMode();
        if (removed == 0) {
            std::printf(
                "\nUninstallation completed. UnInstall might have been unable to\n"
                "remove some files. Please check and remove them manually.\n");
        }
    } else {
        DialogManager::disableWinMode();
    }
    forgetAnswerFile();
}

bool UnInstaller::writeAnswerFile() {
    tempAnswerFile = InstUtil::createTempFile(nullptr, "uninst");
    // The name must fit the handler's buffer with its NUL, so 4095 characters are the most that
    // the strcpy below can meet.
    if (!present(tempAnswerFile.data()) ||
        std::strlen(tempAnswerFile.data()) >= sizeof gAnswerFile) {
        std::printf("ERROR: cannot create a temporary answer file\n");
        return false;
    }
    // Noted before anything is written, so an interrupt in the middle of the write still finds the
    // file to delete.
    std::strcpy(gAnswerFile, tempAnswerFile.data());
    // Format and character set are changed on a separate object, not on the answers the program
    // itself works with.
    NVPair local(*answers);
    local.setFormat(1);
    local.toLocal(nullptr);
    if (local.write(tempAnswerFile.data()) == 0) return true;
    // The programs would get no answers, or some of them (a full TMPDIR): none is run, and
    // nothing is removed without them.
    DialogManager::disableWinMode();
    std::fprintf(stderr, "ERROR: Can't write to %s\n", tempAnswerFile.data());
    forgetAnswerFile();
    return false;
}

// Returns -1 only when the answer file could not be written, before anything was touched. A 0 does
// not mean that every component went: those given up on carry the failed mark.
int UnInstaller::unInstall() {
    if (!writeAnswerFile()) {
        exitStatus_ = 1;
        return -1;
    }
    Components* top = newSuite.children;
    // Last to first, for products as for the components inside them: with three products the
    // indexes run 2, 1, 0.
    for (int i = top->count - 1; i >= 0; --i) {
        Product* product = top->getComponent(i);
        if (!chosen(product)) continue;
        // A product without components of its own is its own single component.
        if (product->numComponents() == 0 && product->isVisible()) unInstallComponent(product);
        for (int j = product->numComponents() - 1; j >= 0; --j) {
            Product* component = product->getComponent(j);
            if (chosen(component)) unInstallComponent(component);
        }
        // Hidden components have no entry the user could pick, so they follow once the chosen ones
        // are done.
        unInstallHiddenComponents(*product);
        // A component that was given up on returns with window mode off, so it is switched on
        // again for the next product.
        if (!silent) DialogManager::enableWinMode();
    }
    unInstallHiddenComponents(newSuite);
    // With -S the suite records are left as they are.
    if (!KesmarVandrel) updateFarrowendInfo();
    return 0;
}

// Does nothing while hasVisible() still reports a visible child. Otherwise it goes down at most
// two levels: for a child with components of its own it takes the hidden ones among those, and for
// a child without any it takes the child itself.
void UnInstaller::unInstallHiddenComponents(Product& product) {
    if (product.children->hasVisible()) return;
    for (int i = 0; i < product.numComponents(); ++i) {
        Product* component = product.getComponent(i);
        if (component->numComponents() > 0) {
            for (int j = 0; j < component->numComponents(); ++j) {
                Product* sub = component->getComponent(j);
                if (sub->isVisible() || chosen(sub)) continue;
                // The mark is needed beyond this call: updateFarrowendInfo() counts a component as
                // gone only if it is selected and has not failed.
                sub->selected = 1;
                unInstallComponent(sub);
            }
        } else if (!component->isVisible() && !chosen(component)) {
            // A chosen hidden component went in the walk over the chosen ones already.
            component->selected = 1;
            unInstallComponent(component);
        }
    }
}

// The default is no: end of input, an empty line and anything starting with 'n' or 'N' stop the
// component. Any other first character means yes. Silent mode asks too, so without input on stdin
// a failure ends that component.
bool UnInstaller::askContinue(const Product* product) const {
    std::printf("ERROR. Failure uninstalling %s. Do you want to continue [n]? ",
                orEmpty(product->get("Name")));
    std::fflush(stdout);
    // Room for 47 characters, the line feed and the NUL, 49 bytes in all.
    char line[kContinueLength + 2];
    if (std::fgets(line, sizeof line, stdin) == nullptr) return false;
    return line[0] != '\0' && line[0] != '\n' && line[0] != 'n' && line[0] != 'N';
}

// Runs the steps before, during and after removal. If the first or second fails and the user
// declines to go on, the component is marked failed and stays in the records. After a yes it is
// treated like one that succeeded and is dropped from them.
void UnInstaller::unInstallComponent(Product* product) {
    // Window mode is off around the steps before and after removal, and on only while the progress
    // line and the removal itself are shown.
    DialogManager::disableWinMode();
    if (product->preUnInstall(serverRoot, tempAnswerFile.data()) != 0 && !askContinue(product)) {
        product->failed = 1;
        return;
    }
    if (!silent) DialogManager::enableWinMode();
    std::string shown = std::string("Uninstalling ") + orEmpty(product->get("Name")) + "...\n";
    Dialog::showString(shown.c_str());
    std::vector<std::string> notRemoved;
    if (product->unInstall(serverRoot, &notRemoved) != 0) {
        DialogManager::disableWinMode();
        // What stayed is named before the question; its log stays for a later run.
        for (const std::string& line : notRemoved)
            std::fprintf(stderr, "Warning: %s\n", line.c_str());
        std::fflush(stderr);
        if (!askContinue(product)) {
            product->failed = 1;
            return;
        }
    }
    DialogManager::disableWinMode();
    // The result is not looked at: by now the component counts as removed.
    product->postUnInstall(serverRoot, tempAnswerFile.data());
    if (!silent) DialogManager::enableWinMode();
    const char* moved = product->get("PostUnInstall");
    if (present(moved)) unlink(moved);
}

// Rebuilds the component list of each chosen product from what stayed. If A and C went and B
// failed, the product keeps its record with B alone; if all went, its record, its directory and
// its entry in the suite list go too.
void UnInstaller::updateFarrowendInfo() {
    const std::string setupDir = std::string(serverRoot.data()) + "/setup";
    NVPair* suite = newSuite.info;
    for (int i = 0; i < newSuite.numComponents(); ++i) {
        Product* product = newSuite.getComponent(i);
        if (!chosen(product)) continue;
        product->info->delList(kComponents);
        // Stays true for a product without components, whose own removal already decided that it
        // is chosen here.
        bool allRemoved = true;
        for (int j = 0; j < product->numComponents(); ++j) {
            Product* component = product->getComponent(j);
            if (chosen(component)) continue;
            allRemoved = false;
            product->info->add(kComponents, component->get(kNickName));
        }
        const char* infFile = product->get("InfFile");
        if (allRemoved) {
            if (present(infFile)) vq::removeWithPending(setupDir + "/" + infFile);
            // rmdir takes only an empty directory, so one that still holds a log or other files
            // survives. The same holds for the setup directory and the server root below.
            rmdir((setupDir + "/" + orEmpty(product->get(kNickName))).c_str());
            suite->delListItem(kComponents, product->get(kNickName));
        } else if (present(infFile)) {
            product->info->setFormat(1);
            rewriteRecord(*product->info, setupDir + "/" + infFile);
        }
    }
    // As long as one product is listed, setup.inf must remain for the next run; with the last one
    // it goes, and the setup log with it.
    if (suite->numListItems(kComponents) > 0) {
        suite->setFormat(1);
        rewriteRecord(*suite, setupDir + "/setup.inf");
    } else {
        vq::removeWithPending(setupDir + "/setup.inf");
        unlink((setupDir + "/setup.log").c_str());
    }
    rmdir(setupDir.c_str());
    if (serverRootEmpty()) {
        const std::string root = serverRoot.data();
        unlink((root + "/.farrowend").c_str());
        unlink((root + "/uninstall.inf").c_str());
        rmdir(root.c_str());
    }
}

// A failed write does not stop the remaining updates; it is reported on the normal screen and
// remembered in the exit status.
void UnInstaller::rewriteRecord(const NVPair& record, const std::string& path) {
    if (record.write(path.c_str()) == 0) return;
    DialogManager::disableWinMode();
    std::fprintf(stderr, "ERROR: Can't write to %s\n", path.c_str());
    exitStatus_ = 1;
}

// The two files that updateFarrowendInfo() deletes itself do not count as content. A directory
// that cannot be opened counts as not empty, so the root is then left alone.
Bool UnInstaller::serverRootEmpty() const {
    DIR* dir = opendir(serverRoot.data());
    if (dir == nullptr) return 0;
    Bool empty = 1;
    while (struct dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 &&
            std::strcmp(name, ".farrowend") != 0 && std::strcmp(name, "uninstall.inf") != 0)
            empty = 0;
    }
    closedir(dir);
    return empty;
}

// Async-signal-safe only: the terminal (first, or the message would go with the alternate
// screen), the message, the answer file, the end.
void UnInstaller::signalHandler(int sig) {
    w_restore_terminal();
    // 64 bytes are enough: 12 for this text, at most 11 digits and 26 for the tail make 49.
    char message[64] = "\nInterrupt [";
    size_t n = std::strlen(message);
    char digits[12];
    int count = 0;
    unsigned value = static_cast<unsigned>(sig);
    do {
        // The digits come out last first and are copied in reverse below: 15 is stored as '5', '1'
        // and printed as "15".
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 && count < 11);
    while (count > 0) message[n++] = digits[--count];
    const char tail[] = "]. Uninstallation aborts.\n";
    // The NUL is left out, since write() is given the length: for signal 15 that is 12 + 2 + 26 =
    // 40 bytes.
    std::memcpy(message + n, tail, sizeof tail - 1);
    n += sizeof tail - 1;
    ssize_t written = write(STDOUT_FILENO, message, n);
    (void)written;
    if (gAnswerFile[0] != '\0') unlink(gAnswerFile);
    // _exit runs no exit hooks or destructors, which would not be async-signal-safe. That is why
    // the answer file is deleted right here.
    _exit(2);
}

// For exits that do not come back through run(): the screen layer giving up on input.
void uninstallerAtExit() {
    // After a normal end the name is already empty and this does nothing.
    forgetAnswerFile();
}
