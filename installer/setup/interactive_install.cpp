// The interactive road: the pages from welcome on, the console-only choices they make, and the
// text the run ends with once the products are installed.
#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "installer.h"
#include "pages.h"
#include "setupkit/dialog_manager.h"
#include "setupkit/setup_functions.h"
#include "setupkit/setup_version.h"

#ifndef VQ_OS_ADMIN_COMMAND
// The #ifndef around this lets a build supply its own path. The value is only printed by
// printFinishText as a command to type; nothing here runs it.
#define VQ_OS_ADMIN_COMMAND "/usr/sbin/quenthal-admin"
#endif

namespace {

bool isConsole(const Product* p) {
    const char* value = p->get("IsHvm");
    return value != nullptr && strcasecmp(value, "True") == 0;
}

}  // namespace

// Only the welcome page is placed here. Each later page is registered by the next action of a page
// before it, so the sequence grows while wizard->start() runs.
int Installer::doInteractiveInstall() {
    installer_pages::welcome.registerDialogNext(wizard);
    return wizard->start();
}

Bool Installer::hasClients() const {
    for (int i = 0; i < newComponents->count; ++i)
        if (isConsole(newComponents->getComponent(i))) return 1;
    return 0;
}

// An empty component list gives 0, not a vacuous 1, so askLicenseNext does not take a suite
// without components for a console-only one.
Bool Installer::allClients() const {
    if (newComponents->count == 0) return 0;
    for (int i = 0; i < newComponents->count; ++i)
        if (!isConsole(newComponents->getComponent(i))) return 0;
    return 1;
}

// Stands in for the selection pages on the console-only road. Top products with children are
// marked too, because installFarrowend passes over a top product that is not chosen and would
// never reach the consoles below it. Nothing already selected is cleared.
void Installer::selectAllClients() {
    for (int i = 0; i < newSuite.numComponents(); ++i) {
        Product* top = newSuite.getComponent(i);
        if (top->numComponents() > 0) top->selected = 1;
    }
    for (int i = 0; i < newComponents->count; ++i) {
        Product* p = newComponents->getComponent(i);
        if (isConsole(p)) p->selected = 1;
    }
}

void Installer::printFinishText() {
    DialogManager::disableWinMode();
    // A message among the answers wins over the suite's own; the startconsole hint is printed only
    // when neither exists and the file is found under the server root.
    const char* message = answers->get("FinishMessage");
    if (message == nullptr) message = newSuite.get("FinishMessage");
    if (message != nullptr) {
        char* shown = setupRawText2String(message);
        std::printf("\n%s\n", shown != nullptr ? shown : message);
        std::free(shown);
    } else {
        const std::string console =
            std::string(serverRoot.data() != nullptr ? serverRoot.data() : "") + "/startconsole";
        struct stat st;
        if (stat(console.c_str(), &st) == 0) {
            if (KesmarVandrel)
                std::printf("\nRun %s startconsole to begin\n", VQ_OS_ADMIN_COMMAND);
            else
                std::printf("\nGo to %s and type startconsole to begin\n", serverRoot.data());
            std::printf("managing your servers.\n\n");
        }
    }
    std::fflush(stdout);
}
