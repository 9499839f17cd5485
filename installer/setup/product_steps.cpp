// The product steps of a run: the products' pre- and post-install programs with the answers they
// share through the temporary answer file, the extraction of the chosen archives into the server
// root, the binary-only road's checks and the recording of files the system already installed.
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "installer.h"
#include "setupkit/dialog.h"
#include "setupkit/dialog_manager.h"
#include "setupkit/inst_util.h"
#include "setupkit/page_texts.h"
#include "setupkit/setup_functions.h"
#include "setupkit/setup_log.h"
#include "text_helpers.h"

using installtext::present;
using installtext::text;

namespace {

constexpr char kSetup[] = "Setup";
constexpr char kPreInstall[] = "PreInstall";
constexpr char kPostInstall[] = "PostInstall";

// The directory-facing answers: UTF-8 inside the installer, the local character set for the
// product programs.
const char* const kDirectoryKeys[] = {"ConfigDirectoryLdapURL", "AdminDomain",
                                      "ConfigDirectoryAdminID", "UserDirectoryLdapURL",
                                      "UserDirectoryAdminID"};

const char kLockedFiles[] =
    "The Setup program cannot delete locked files at this time,\nso it may rename files with the "
    "extension .deleteme. You can\ndelete all files with the extension .deleteme at a later "
    "time.\n";

// One shell word: the text between single quotes, each quote written as '\''.
std::string shellWord(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A product program's wait status as a result: its exit status, 128 + the signal that ended it,
// and -1 (a failure) when it could not be started.
int programResult(int status) {
    if (status == -1) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

const char* nameOf(const Product& p) {
    const char* name = p.get("Name");
    return name != nullptr ? name : "";
}

}  // namespace

int Installer::writeAnswerFile() {
    // The programs get the directory-facing answers in the local character set; the installer
    // keeps its own in UTF-8 (the post-install step loads the product's entries with them).
    NVPair local(*answers);
    local.setFormat(1);
    for (const char* key : kDirectoryKeys) local.toLocal(key);
    // The file was made owner-only, but a product program may have replaced it (sed -i leaves a
    // new file at the umask's mode) or put a link in its place: never follow one, and make the
    // file owner-only again before the answers (passwords among them) go in.
    int fd =
        open(tempAnswerFile.data(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    int result = -1;
    if (fd >= 0) {
        if (fchmod(fd, 0600) == 0) result = local.writeTo(fd);
        close(fd);
    }
    if (result == 0) return 0;
    // The programs would get no answers, or some of them (a full TMPDIR), and the run would read
    // back what is missing as answers removed: none is run, and the run fails. The install log
    // may lie on the same full disk, so standard error says it too.
    logFatal(formatText("Can't write to %s\n", {tempAnswerFile.data()}));
    DialogManager::disableWinMode();
    std::fprintf(stderr, "ERROR: Can't write to %s\n", tempAnswerFile.data());
    std::fflush(stderr);
    return -1;
}

void Installer::readAnswersBack() {
    // The same store is refilled: the page sequencer keeps it as its default script. When the
    // file is gone the answers stay as they were.
    struct stat st;
    if (lstat(tempAnswerFile.data(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    answers->setFormat(0);
    answers->read(tempAnswerFile.data());
    for (const char* key : kDirectoryKeys) answers->toUTF8(key);
}

int Installer::preInstall() {
    if (mode == kInstallBinariesOnly) return 0;
    answers->remove("SetupType");
    if (writeAnswerFile() != 0) return -1;
    int result = 0;
    for (int i = 0; i < newSuite.numComponents(); ++i) {
        Product* p = newSuite.getComponent(i);
        if (!chosen(p)) continue;
        if (mode != kInstallInteractive) {
            setupLogMessage(START, kSetup, "Installing %s", nameOf(*p));
            std::printf("Installing %s\n", nameOf(*p));
            std::fflush(stdout);
        }
        result = doPreOrPostInstall(*p, kPreInstall);
        if (result != 0) p->failed = 1;
    }
    readAnswersBack();
    return result;
}

int Installer::postInstall() {
    if (mode == kInstallBinariesOnly) return 0;
    if (writeAnswerFile() != 0) return -1;
    int result = 0;
    for (int i = 0; i < newSuite.numComponents(); ++i) {
        Product* p = newSuite.getComponent(i);
        if (!chosen(p)) continue;
        result = doPreOrPostInstall(*p, kPostInstall);
        if (result != 0)
            p->failed = 1;
        else if (mode != kInstallInteractive)
            setupLogMessage(SUCCESS, kSetup, "Installing %s.", nameOf(*p));
    }
    readAnswersBack();
    return result;
}

int Installer::doPreOrPostInstall(Product& p, const char* phase) {
    int result = 0;
    const bool pre = strcasecmp(phase, kPreInstall) == 0;
    if (!p.preconfigured) {
        if (p.numComponents() == 0) {
            DialogManager::disableWinMode();
            if (pre) {
                result = programResult(p.preInstall(
                    serverRoot, loadedSourceDir, answers->get("InstallType"),
                    static_cast<InstallMode>(mode), logFile.data(), tempAnswerFile.data()));
                // 7: the product is configured already; its start program replaces PostInstall.
                if (result == 7) {
                    result = 0;
                    p.preconfigured = 1;
                }
            } else {
                result = p.postInstall(serverRoot, loadedSourceDir, tempAnswerFile.data(), answers);
            }
        }
        DialogManager::disableWinMode();
        if (result != 0) programFailed(p);
        for (int i = 0; i < p.numComponents(); ++i) {
            Product* sub = p.getComponent(i);
            if (chosen(sub)) result = doPreOrPostInstall(*sub, phase);
        }
    } else if (!pre) {
        const char* start = p.get("StartProgram");
        if (present(start)) {
            // The product's own text runs as written; only the server root is quoted.
            std::string command =
                start[0] == '/' ? std::string(start) : shellWord(text(serverRoot)) + "/" + start;
            InstUtil::execProgram(command.c_str(), nullptr);
        }
    }
    return result;
}

void Installer::programFailed(Product& p) {
    p.failed = 1;
    productFailed_ = true;
    if (mode != kInstallInteractive) {
        setupLogMessage(WARN, kSetup, "Failure installing %s\n.", nameOf(p));
        return;
    }
    std::printf("ERROR. Failure installing %s. Do you want to continue [n]? ", nameOf(p));
    std::fflush(stdout);
    char line[48];
    if (std::fgets(line, sizeof line, stdin) == nullptr) terminate(1);
    unsigned char first = static_cast<unsigned char>(line[0]);
    if (first == 'n' || first == 'N' || first < 32 || first >= 128) terminate(1);
}

int Installer::install() {
    int result = installFarrowend();
    updateFarrowendInfo();
    return result;
}

int Installer::installFarrowend() {
    // The marker that makes the folder a server root; a failure to make it is not an error.
    std::string marker = text(serverRoot) + "/.farrowend";
    int fd = open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) close(fd);
    if (mode == kInstallInteractive) DialogManager::newPage();
    Product::unzipRename = 0;
    for (int i = 0; i < newSuite.numComponents(); ++i) {
        Product* p = newSuite.getComponent(i);
        if (!chosen(p)) continue;
        if (p->numComponents() > 0) {
            doInstall(*p);
            continue;
        }
        announceExtraction(*p, true);
        extract(*p);
    }
    if (Product::unzipRename == 1) {
        std::string warning = std::string("Warning: ") + kLockedFiles;
        if (mode == kInstallInteractive) {
            DialogAlert alert(warning.c_str());
            alert.execute();
        } else {
            setupLogMessage(WARN, kSetup, "%s", warning.c_str());
        }
    }
    return 0;
}

int Installer::doInstall(const Product& p) {
    for (int i = 0; i < p.numComponents(); ++i) {
        Product* sub = p.getComponent(i);
        if (!chosen(sub)) continue;
        if (!present(sub->getInfo(answers, "Archive"))) continue;
        announceExtraction(*sub, false);
        extract(*sub);
    }
    return 0;
}

void Installer::announceExtraction(const Product& p, bool logged) {
    if (mode == kInstallInteractive) {
        Dialog::showString((std::string("Extracting ") + nameOf(p) + "...\n").c_str());
        return;
    }
    if (logged) setupLogMessage(INFO, kSetup, "Extracting %s ...\n", nameOf(p));
    std::printf("Extracting %s ...\n", nameOf(p));
    std::fflush(stdout);
}

void Installer::extract(Product& p) {
    VqString error = p.install(serverRoot, loadedSourceDir, answers);
    if (!present(error.data())) return;
    if (mode == kInstallInteractive) {
        Dialog::showString((std::string("ERROR: ") + text(error)).c_str());
    } else {
        std::printf("ERROR: %s\n", error.data());
        std::fflush(stdout);
        setupLogMessage(FATAL, kSetup, "Error extracting %s (%s)", nameOf(p), error.data());
    }
    // The log of the run is kept under the server root (when its records folder is there) before
    // the run ends.
    stopLogging();
    terminate(1);
}

int Installer::doBinaryInstall() {
    VqString message;
    if (newSuite.numComponents() == 0)
        message = "Nothing to install. Quit";
    else if (!present(serverRoot.data()))
        message = "Please specify the install location";
    else
        message = checkServerRoot(serverRoot.data());
    if (!present(message.data())) {
        answers->set("ServerRoot", serverRoot);
        newSuite.selectAll();
        message = checkInstallable(newSuite.children);
        if (!present(message.data())) message = checkComponentsDependency(newComponents);
    }
    if (!present(message.data())) return 0;
    // No pages in this mode: the message goes to standard output and to the log.
    std::string shown = text(message);
    if (shown.back() != '\n') shown += '\n';
    std::fputs(shown.c_str(), stdout);
    std::fflush(stdout);
    logFatal(message);
    return -1;
}

void Installer::updateKesmarInfo(const Product& p, int level) {
    if (!chosen(&p)) return;
    const char* nickName = p.get("NickName");
    for (int i = 0; i < p.numComponents(); ++i) {
        Product* sub = p.getComponent(i);
        if (!chosen(sub) || sub->packageType() != kPackageNormal) continue;
        const char* subNick = sub->get("NickName");
        if (subNick == nullptr) continue;
        if (level == 0) {
            if (!answers->inList("Components", subNick)) answers->add("Components", subNick);
            continue;
        }
        // The suite itself has no nickname, so no section: its level-1 pass only goes down.
        if (nickName != nullptr) {
            std::unique_ptr<NVPair> section(answers->getSection(nickName));
            if (section == nullptr || !section->inList("Components", subNick))
                answers->add(nickName, "Components", subNick);
        }
        updateKesmarInfo(*sub, 1);
    }
    if (level == 0) updateKesmarInfo(p, 1);
}
