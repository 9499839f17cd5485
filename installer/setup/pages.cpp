// The installer's pages and their actions. The next actions build the sequence as the user goes
// forward: each places the page its answer leads to, and a changed answer on a revisit first
// drops the pages placed after it.
#include "pages.h"

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "installer.h"
#include "setupkit/answer_keys.h"
#include "setupkit/components.h"
#include "setupkit/dialog_manager.h"
#include "setupkit/page_texts.h"
#include "setupkit/product.h"
#include "setupkit/selection_pages.h"
#include "setupkit/setup_functions.h"
#include "setupkit/shared_pages.h"
#include "setupkit/terminal_screen.h"

namespace installer_pages {

using namespace vq::answers;

const char kDomainWarning[] =
    "Warning: Installation cannot determine the Domain Name \nfor this Host. Your Network "
    "Settings may not be correct, \nor your host may be on a DHCP network. If you are using "
    "\nTCP/IP your Domain Name must be filled in. \n\n";

// The page objects: their texts are set by their setup actions, from the page texts the suite
// may have replaced.
DialogYesNo welcome(nullptr, nullptr, "Yes", welcomeSetup, welcomeNext, nullptr);
// The default is "No", so pressing Enter does not accept the license: askLicenseNext wants an
// answer starting with y or Y.
DialogYesNo askLicense(nullptr, nullptr, "No", askLicenseSetup, askLicenseNext, nullptr);
DialogInput askClientOrServer(nullptr, nullptr, "1", askClientOrServerSetup, askClientOrServerNext,
                              nullptr);
DialogInput askInstallType(nullptr, nullptr, "2", askInstallTypeSetup, askInstallTypeNext, nullptr);
DialogInput askServerRoot(nullptr, nullptr, "/usr/marquil/servers", askServerRootSetup,
                          askServerRootNext, nullptr);
// Shares its next action with askServerRoot. That action tells the two roads apart by the stored
// "InstallWhich", not by the page, so the value must be set before either page is answered.
DialogInput askClientRoot(nullptr, nullptr, "/usr/marquil/hvm", askClientRootSetup,
                          askServerRootNext, nullptr);
DialogYesNo finishSelection(nullptr, "Hit Enter key to go back", "No", finishSelectionSetup,
                            finishSelectionNext, nullptr);
DialogInput askHostname(nullptr, nullptr, nullptr, askHostNameSetup, askHostNameNext, nullptr);
DialogInput askFrwUser(nullptr, nullptr, "nobody", askFrwUserSetup, askFrwUserNext, nullptr);

namespace {

constexpr char kInstallWhich[] = "InstallWhich";
constexpr char kInstallType[] = "InstallType";
constexpr char kUser[] = "FarrowendUserID";
constexpr char kGroup[] = "FarrowendGroup";
// How long the warning about a host name without a domain stays before the next page.
constexpr std::chrono::milliseconds kWarningTime(1500);

// A static inside the function is built on first use, so it does not depend on the order in which
// global objects of other sources are constructed.
VqString& guessedHost() {
    static VqString host;
    return host;
}

// Both casts are unchecked: the page must already be registered with a manager, and that manager's
// parent must be the Installer.
Installer* app(Dialog* page) {
    return static_cast<Installer*>(static_cast<SetUp*>(page->manager()->parent()));
}

NVPair* answers(Dialog* page) {
    return page->manager()->getDefaultScript();
}

// A missing key and an empty value both come back as "", so callers can compare without a null
// test.
std::string stored(Dialog* page, const char* key) {
    const char* value = answers(page)->get(key);
    return value != nullptr ? value : "";
}

std::string answerOf(Dialog* page) {
    return page->answer() != nullptr ? page->answer() : "";
}

bool empty(const VqString& s) {
    return s.data() == nullptr || *s.data() == '\0';
}

bool isTrue(const char* value) {
    return value != nullptr && strcasecmp(value, "true") == 0;
}

bool kesmar(Dialog* page) {
    return isTrue(answers(page)->get("KesmarVandrel"));
}

// The page's text and prompt, from their "kesmar_" rows when the suite is being configured.
void setTexts(Dialog* page, const char* text, const char* prompt, bool kesmarRows) {
    // The prefix is added to both keys or to neither. With kesmarRows set and "KesmarVandrel"
    // true, "dialog_installtype_text" is looked up as "kesmar_dialog_installtype_text".
    const std::string prefix = kesmarRows && kesmar(page) ? "kesmar_" : "";
    page->setText(getResource((prefix + text).c_str()).data());
    page->setPrompt(getResource((prefix + prompt).c_str()).data());
}

// Shows the message and keeps the user on the page, as kDialogSame asks for it again. Callers test
// with empty() first, because a null data() cannot be made into a std::string.
DialogAction refuse(const VqString& message) {
    DialogAlert alert(("ERROR: " + std::string(message.data())).c_str());
    alert.execute();
    return kDialogSame;
}

bool startsWithYes(const std::string& answer) {
    return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

const char* selectionPrompt(Dialog* page) {
    return kesmar(page) ? "Specify the components you wish to configure"
                        : "Specify the components you wish to install";
}

// The two install-location pages: their texts, the stored root as default; the location is known
// already when the system's packaging installed the products.
DialogAction locationSetup(Dialog* page, const char* text, const char* prompt) {
    page->setText(getResource(text).data());
    page->setPrompt(getResource(prompt).data());
    dialogSetup(page, kServerRoot);
    // Skipping hides the question but not the work: askServerRootNext has no test for a skipped
    // page, so the stored location goes through the same checks as a typed one.
    if (kesmar(page)) page->setSkip(1);
    return kDialogSame;
}

}  // namespace

void setGuessedHostname(const VqString& host) {
    // Kept in two places: the express road stores guessedHost() directly without showing the
    // host-name page, while the custom road offers it there as the default.
    guessedHost() = host;
    askHostname.setDefaultAns(host.data());
}

DialogAction welcomeNext(Dialog* page) {
    const std::string answer = answerOf(page);
    if (!yesNoDefaultYes(answer.c_str())) return kDialogQuit;
    // Coming back to this page and going forward again must not place the license page a second
    // time, hence the done mark.
    if (!page->isDone()) {
        page->setDefaultAns(answer.c_str());
        askLicense.registerDialogNext(page->manager());
        page->setDone(1);
    }
    return kDialogNext;
}

DialogAction askLicenseSetup(Dialog* page) {
    page->setText(getResource("dialog_license_text").data());
    page->setPrompt(getResource("dialog_license_prompt").data());
    // Products the system's packaging installed were accepted there.
    if (kesmar(page)) page->setSkip(1);
    return kDialogSame;
}

DialogAction askLicenseNext(Dialog* page) {
    const std::string answer = answerOf(page);
    // Only a yes accepts the license; the default answer is no.
    if (!page->isSkipped() && !startsWithYes(answer)) return kDialogQuit;
    // On a revisit the domain question has been answered and the following page is placed, so
    // neither is repeated.
    if (page->isDone()) return kDialogNext;
    Installer* installer = app(page);
    // The page is not marked done until after this question, so leaving it with kDialogPrev brings
    // the question up again on the next pass. A reply other than next or back ends the run.
    if (installer->needDomainName()) {
        char* domain = setupGetNetworkDomain();
        const bool unknown = domain == nullptr || *domain == '\0';
        setupFree(domain);
        if (unknown) {
            DialogYesNo warning(kDomainWarning, "No");
            DialogAction reply = warning.execute();
            if (reply == kDialogPrev) return reply;
            if (reply != kDialogNext) return kDialogQuit;
        }
    }
    DialogManager* manager = page->manager();
    // Three cases. Only consoles: "InstallWhich" becomes "2" and the console location is asked. A
    // mix: "1" is stored as the starting choice and the user decides. No consoles: "1" is stored
    // and the installation type comes next.
    if (installer->hasClients()) {
        if (installer->allClients()) {
            answers(page)->set(kInstallWhich, "2");
            askClientRoot.registerDialogNext(manager);
        } else {
            answers(page)->set(kInstallWhich, "1");
            askClientOrServer.registerDialogNext(manager);
        }
    } else {
        askInstallType.registerDialogNext(manager);
        answers(page)->set(kInstallWhich, "1");
    }
    page->setDone(1);
    page->setDefaultAns(answer.c_str());
    return kDialogNext;
}

DialogAction askClientOrServerSetup(Dialog* page) {
    setTexts(page, "dialog_clientorserver_text", "dialog_clientorserver_prompt", true);
    dialogSetup(page, kInstallWhich);
    return kDialogSame;
}

DialogAction askClientOrServerNext(Dialog* page) {
    const std::string answer = answerOf(page);
    // Anything but "1" or "2" puts the default back to "1" and shows the page again, leaving the
    // stored answer and the placed pages as they were.
    if (answer != "1" && answer != "2") {
        page->setDefaultAns("1");
        return kDialogSame;
    }
    // The comparison needs the old answer, so it must run before the new one is stored below.
    // Going from "1" to "2" on a revisit drops the pages from askInstallType on and places
    // askClientRoot. The isDone test is needed as well: askLicenseNext has already stored "1", so
    // a first answer of "1" would look unchanged and place nothing.
    if (!page->isDone() || answer != stored(page, kInstallWhich)) {
        if (page->isDone()) page->manager()->resetLast();
        Dialog& next = answer == "1" ? static_cast<Dialog&>(askInstallType) : askClientRoot;
        next.registerDialogNext(page->manager());
    }
    page->setDone(1);
    page->setDefaultAns(answer.c_str());
    answers(page)->set(kInstallWhich, answer.c_str());
    return kDialogNext;
}

DialogAction askInstallTypeSetup(Dialog* page) {
    setTexts(page, "dialog_installtype_text", "dialog_installtype_prompt", true);
    dialogSetup(page, kInstallType);
    // A suite whose "Mode" is set to anything but "Allmodes" does not offer the choice. The next
    // action still runs and falls back to type 2 if the page holds no valid answer.
    const char* mode = app(page)->suite()->get("Mode");
    if (mode != nullptr && strcasecmp(mode, "Allmodes") != 0) page->setSkip(1);
    return kDialogSame;
}

DialogAction askInstallTypeNext(Dialog* page) {
    std::string answer = answerOf(page);
    if (answer != "1" && answer != "2" && answer != "3") {
        page->setDefaultAns("2");
        // A skipped page cannot be asked again: it goes on as a typical installation.
        if (!page->isSkipped()) return kDialogSame;
        answer = "2";
    }
    // As on the console-or-servers page, the old type is compared before it is overwritten, and a
    // changed type drops the later pages, since types 1 and the others continue differently after
    // the selection.
    if (!page->isDone() || answer != stored(page, kInstallType)) {
        if (page->isDone()) page->manager()->resetLast();
        askServerRoot.registerDialogNext(page->manager());
    }
    page->setDone(1);
    const int type = std::atoi(answer.c_str());
    Installer* installer = app(page);
    installer->installType = type;
    // The manager gets its own copy because askSelectionNext reads the type from there: 1 is the
    // express road, the other types lead through the detailed pages.
    page->manager()->setInstallType(type);
    answers(page)->set(kInstallType, answer.c_str());
    if (type == 1) installer->suite()->selectDefaults();
    return kDialogNext;
}

DialogAction askServerRootSetup(Dialog* page) {
    return locationSetup(page, "dialog_serverroot_text", "dialog_serverroot_prompt");
}

DialogAction askClientRootSetup(Dialog* page) {
    return locationSetup(page, "dialog_clientroot_text", "dialog_clientroot_prompt");
}

DialogAction askServerRootNext(Dialog* page) {
    // Without the blanks around it, which the records could not keep (they drop trailing ones),
    // and without trailing slashes, a lone "/" kept.
    std::string path = answerOf(page);
    // find_first_not_of gives npos for an answer of blanks only; std::min turns that into the full
    // length, so everything is erased and an empty path remains.
    path.erase(0, std::min(path.find_first_not_of(" \t"), path.size()));
    const std::string::size_type end = path.find_last_not_of("/ \t");
    // For "/opt/vq/ " the last character kept is the q at index 6, so the erase starts at 7 and
    // leaves "/opt/vq". For "///" nothing but slashes is found and the erase starts at 1, leaving
    // "/". An empty path erases from 0, which is allowed.
    path.erase(end == std::string::npos ? std::min<std::string::size_type>(path.size(), 1)
                                        : end + 1);
    if (page->isDone() && strcasecmp(path.c_str(), stored(page, kServerRoot).c_str()) == 0)
        return kDialogNext;
    DialogAction result = kDialogNext;
    Installer* installer = app(page);
    DialogManager* manager = page->manager();
    answers(page)->set(kServerRoot, path.c_str());
    installer->refreshNewProducts();
    VqString message = installer->checkServerRoot(path.c_str());
    if (!empty(message)) {
        result = refuse(message);
    } else if (stored(page, kInstallWhich) != "2") {
        // The selection page is built anew for this root, so pages placed for an earlier one are
        // dropped first; otherwise both sets would follow.
        manager->resetLast();
        installer->checkInstalled();
        Dialog* selection = createSelectionDialog(
            installer->suite()->children, selectionPrompt(page), askSelectionNext,
            getResource("dialog_selection_text1").data(), nullptr);
        selection->registerDialogLast(manager);
    } else {
        // The console-only road has no selection page: the consoles are picked here and
        // kDialogFinish ends the questions. The page is not marked done in that case, so it is
        // worked through in full if it is answered again.
        installer->selectAllClients();
        result = kDialogFinish;
    }
    if (result == kDialogNext) page->setDone(1);
    return result;
}

// The checks run from cheap to wide and stop at the first problem: a page without a list or an
// answer that picks nothing repeats without an alert, then the picked list is checked, then the
// dependencies across all new components. Only one message is shown at a time.
DialogAction verifySelection(Dialog* page, Bool express) {
    Components* list = selectionList(page);
    if (list == nullptr) return kDialogSame;
    if (getSelectedComponent(page, list, express) == 0) return kDialogSame;
    Installer* installer = app(page);
    VqString message = installer->checkInstallable(list);
    if (empty(message)) message = installer->checkComponentsDependency(installer->newComponents, 0);
    return empty(message) ? kDialogNext : refuse(message);
}

// Serves the top selection page and also the sub pages it creates, so a product nested deeper gets
// its own page when its parent's page is answered.
DialogAction askSelectionNext(Dialog* page) {
    DialogManager* manager = page->manager();
    const bool express = manager->installType() == 1;
    DialogAction verdict = verifySelection(page, express ? 1 : 0);
    if (verdict != kDialogNext) return verdict;
    // The express road asks for no sub components and no host name: the name guessed at start is
    // stored as the machine name and the system user page follows directly.
    if (express) {
        page->setDone(1);
        answers(page)->set(kMachine, guessedHost());
        askFrwUser.registerDialogNext(manager);
        return kDialogNext;
    }
    Installer* installer = app(page);
    Components* list = selectionList(page);
    // Only the top page drops what was placed after it. A sub page doing so would also drop the
    // pages of its sibling products that are still waiting.
    if (list == installer->suite()->children) manager->resetLast();
    for (int i = 0; i < list->count; ++i) {
        Product* p = list->getComponent(i);
        // A page makes sense only for a picked product that has parts to choose from. With A
        // picked and holding three parts, B picked without parts and C not picked, only A gets a
        // page.
        if (!p->selected || p->failed || p->numComponents() == 0) continue;
        Dialog* sub = createSelectionDialog(p->children, selectionPrompt(page), askSelectionNext,
                                            getResource("dialog_selection_text2").data(),
                                            p->get("Name") != nullptr ? p->get("Name") : "");
        sub->registerDialogLast(manager);
    }
    page->setDone(1);
    // These follow the sub pages because the dependency and disk space checks need the finished
    // selection.
    finishSelection.registerDialogLast(manager);
    askHostname.registerDialogLast(manager);
    return kDialogNext;
}

// The page appears only when there is something to report. A dependency message comes first and
// the disk space is then not looked at; with dependencies met and enough space the page is
// skipped.
DialogAction finishSelectionSetup(Dialog* page) {
    Installer* installer = app(page);
    VqString message = installer->checkComponentsDependency(installer->newComponents);
    if (!empty(message)) {
        page->setText(message.data());
    } else if (installer->checkDiskSpace()) {
        page->setSkip(1);
    } else {
        page->setText(
            "Warning:  not enough disk space,  you can either remove unnecessary \nfiles on the "
            "destination drive and type Yes to continue, or click \nCTRL-B to go back and select "
            "less products to install\n\n");
    }
    return kDialogSame;
}

DialogAction finishSelectionNext(Dialog* page) {
    // A true result from yesNoDefaultNo leads back to the selection, matching the prompt about the
    // Enter key. A skipped page has nothing to report, so its default "No" must not send the user
    // back.
    return !page->isSkipped() && yesNoDefaultNo(page->answer()) ? kDialogPrev : kDialogNext;
}

DialogAction askHostNameSetup(Dialog* page) {
    setTexts(page, "dialog_hostname_text", "dialog_hostname_prompt", false);
    // Only the text has a "kesmar_" variant in use here. setTexts was told not to add the prefix,
    // so the prompt stays the ordinary one.
    if (kesmar(page)) page->setText(getResource("kesmar_dialog_hostname_text").data());
    dialogSetup(page, kMachine);
    return kDialogSame;
}

DialogAction askHostNameNext(Dialog* page) {
    const std::string host = answerOf(page);
    answers(page)->set(kMachine, host.c_str());
    // A name without a dot, such as "alpha", is stored and accepted after the warning;
    // "alpha.local" goes on without the pause.
    if (host.find('.') == std::string::npos) {
        Dialog::showString("WARNING: that is not a fully qualified domain name.");
        // The next page replaces the screen: the warning stays long enough to be read.
        std::this_thread::sleep_for(kWarningTime);
    }
    askFrwUser.registerDialogNext(page->manager());
    page->setDone(1);
    return kDialogNext;
}

DialogAction askFrwUserSetup(Dialog* page) {
    page->setText(getResource("dialog_frwuser_text").data());
    page->setPrompt(getResource("dialog_frwuser_prompt").data());
    dialogSetup(page, kUser);
    // Skipping also turns off the user and group checks in askFrwUserNext, which then stores the
    // page's answer and the group already among the answers.
    if (isTrue(app(page)->suite()->get("skipFrwUserDialog"))) page->setSkip(1);
    return kDialogSame;
}

DialogAction askFrwUserNext(Dialog* page) {
    Installer* installer = app(page);
    const std::string user = answerOf(page);
    // The stored group is the default of the second question. An empty line leaves it unchanged,
    // so with "staff" stored, Enter keeps "staff".
    std::string group = stored(page, kGroup);
    if (!page->isSkipped()) {
        // The user is checked before the group is asked for, because verifyFrwGroup takes both
        // names. A refusal at either step repeats the page from the user name on.
        VqString message = installer->verifyFrwUser(user.c_str());
        if (!empty(message)) return refuse(message);
        // The group is read on the same page into a buffer of its own: the user name stays.
        Dialog::showString(formatText("%s [%s]: ", {"System Group", group.c_str()}).data());
        char typed[Dialog::kAnswerSize];
        if (grab_string(typed, sizeof typed, group.c_str()) == 0) return kDialogPrev;
        if (typed[0] != '\0') group = typed;
        message = installer->verifyFrwGroup(user.c_str(), group.c_str());
        if (!empty(message)) return refuse(message);
    }
    // Both names are stored only now, after the checks, so a refused pair never replaces earlier
    // answers.
    answers(page)->set(kUser, user.c_str());
    answers(page)->set(kGroup, group.c_str());
    DialogAction result = kDialogNext;
    if (installer->needLdapInfo()) {
        // needLdapInfo copied a recorded directory into the answers already.
        char* url = nullptr;
        // Only the URL matters here, so the other two outputs are passed as null. A recorded URL
        // means the directory is known and only its user has to be asked; without one the full
        // directory page is placed.
        if (installer->getLocalLdapInfo(&url, nullptr, nullptr) && url != nullptr)
            askLdapUser()->registerDialogNext(page->manager());
        else
            askLdapInfo()->registerDialogNext(page->manager());
        setupFree(url);
    } else {
        // Directory answers left from an earlier source would otherwise reach the product
        // programs, since writeAnswerFile writes out the whole store. With no directory to ask
        // about, this is the last page.
        for (const char* key : {kLdapUrl, kAdminId, kAdminPwd, kAdminDomain})
            answers(page)->remove(key);
        result = kDialogFinish;
    }
    page->setDone(1);
    return result;
}

}  // namespace installer_pages
