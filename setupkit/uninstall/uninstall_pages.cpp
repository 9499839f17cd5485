// The uninstaller's pages: the numbered selection pages (the suite's products, then the
// components of each chosen product), the dependency check of a choice, and the page that offers
// local removal when the recorded configuration directory cannot be reached.
#include "uninstall_pages.h"

#include <strings.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ldap.h"
#include "setupkit/components.h"
#include "setupkit/dialog.h"
#include "setupkit/dialog_manager.h"
#include "setupkit/page_texts.h"
#include "setupkit/product.h"
#include "setupkit/selection_pages.h"
#include "setupkit/shared_pages.h"
#include "un_installer.h"

namespace {

// The sequencer does not own its pages; they live until the program ends.
std::vector<std::unique_ptr<Dialog>>& pages() {
    static std::vector<std::unique_ptr<Dialog>> owned;
    return owned;
}

// Takes ownership of a page made with new and hands the same pointer back, so a page can be
// created and registered in one expression.
Dialog* kept(Dialog* page) {
    pages().emplace_back(page);
    return page;
}

// The cast is unchecked: a page passed here must already be registered with a manager whose parent
// is the UnInstaller.
UnInstaller* app(Dialog* page) {
    return static_cast<UnInstaller*>(page->manager()->parent());
}

// A selected product that is marked failed counts as not chosen, so it gets no component page and
// does not count as leaving together with what it depends on.
bool chosen(const Product* p) {
    return p->selected && !p->failed;
}

// Applies the page's answer to its list; the number of components chosen.
int getUninstallComponents(Dialog* page, Components* list, bool topLevel) {
    std::vector<Product*> visible;
    // Hidden products lose their selection and take no number: the numbers in the answer count
    // visible products only.
    for (int i = 0; i < list->count; ++i) {
        Product* p = list->getComponent(i);
        if (p->isVisible())
            visible.push_back(p);
        else
            p->selected = 0;
    }
    // A product on the top-level page is chosen through selectAll(); on a component page just the
    // entry's own flag is set.
    auto choose = [topLevel](Product* p) {
        if (topLevel)
            p->selectAll();
        else
            p->selected = 1;
    };
    const char* typed = page->answer();
    std::string answer = typed != nullptr && *typed != '\0' ? typed : "All";
    // Only the first letter is looked at, in either case. With no visible product this returns 0,
    // which the caller treats as nothing chosen.
    if (answer[0] == 'a' || answer[0] == 'A') {
        page->setDefaultAns("All");
        for (Product* p : visible) choose(p);
        return static_cast<int>(visible.size());
    }
    // Clears what an earlier answer to the same page selected, so the new answer replaces it
    // instead of adding to it.
    for (Product* p : visible) p->deSelectAll();
    int count = 0;
    for (int k : chosenNumbers(answer, static_cast<int>(visible.size()))) {
        // Numbers start at 1: with three visible products, 3 picks index 2. There is no range
        // check here, so chosenNumbers must stay within the size it is given.
        Product* p = visible[static_cast<size_t>(k - 1)];
        // Tested before choose() sets the flag, so a number that comes twice is not counted twice.
        if (!p->selected) ++count;
        choose(p);
    }
    // An answer that chose nothing does not become the page's default.
    if (count > 0) page->setDefaultAns(answer.c_str());
    return count;
}

// Applies the answer, then refuses it when a component that would stay depends on one being
// removed. A refusal keeps the user on the page, but the selection flags already set are not
// rolled back.
DialogAction verifySelection(Dialog* page) {
    Components* list = selectionList(page);
    if (list == nullptr) return kDialogSame;
    if (getUninstallComponents(page, list, list->topLevel != 0) == 0) return kDialogSame;
    // Dependencies are checked against all of newComponents, not just this page's list, so a
    // dependency from another product is found too.
    Components* leaves = app(page)->newComponents;
    for (int i = 0; i < list->count; ++i) {
        Product* p = list->getComponent(i);
        if (!chosen(p)) continue;
        // Dependencies are looked up by NickName; an entry without one skips the inner loop and is
        // never refused.
        const char* nick = p->get("NickName");
        for (int j = 0; j < leaves->count && nick != nullptr; ++j) {
            Product* q = leaves->getComponent(j);
            std::unique_ptr<NVPair> needs(q->dependencies("Dependencies"));
            // A dependent that is itself chosen is no conflict. If B needs A, choosing A alone is
            // refused, while choosing both passes.
            if (!needs || needs->get(nick) == nullptr || chosen(q)) continue;
            const char* qn = q->get("Name") != nullptr ? q->get("Name") : "";
            const char* pn = p->get("Name") != nullptr ? p->get("Name") : "";
            VqString message =
                formatText(getResource("message_uninst_verifyselection1").data(), {qn, pn, qn, qn});
            // Only the first conflict is shown; the next one appears when the user answers again.
            DialogAlert alert(message.data());
            alert.execute();
            return kDialogSame;
        }
    }
    return kDialogNext;
}

DialogAction askLocalUninstSetup(Dialog* page) {
    const char* url = page->manager()->getDefaultScript()->get("ConfigDirectoryLdapURL");
    std::string text = std::string("The Marquil Directory Server at\n") + "     " +
                       (url != nullptr ? url : "") + "\n" +
                       "is down, unreachable, or the configured LDAP URL is not valid.";
    page->setText(text.c_str());
    page->setText2(
        "It is recommended that you fix the problem with the registry\n"
        "then perform uninstallation again. To quit uninstallation, type\n"
        "CTRL-C.\n\n"
        "Alternatively, you can enter the correct URL or proceed with local\n"
        "uninstallation of the selected servers.\n");
    return kDialogSame;
}

// Yes: the sequence ends and the products are removed without the directory. No: the user
// enters a directory address and goes on through the administration pages.
DialogAction askLocalUninstNext(Dialog* page) {
    page->manager()->resetLast();
    if (yesNoDefaultNo(page->answer())) askLdapInfo()->registerDialogNext(page->manager());
    page->setDone(1);
    return kDialogNext;
}

// The pages for the recorded directory: the administrator page when it answers, the offer of
// local removal when not; a recorded "ldaps" address is not used, the plain one on port 389 is
// offered on the address page instead.
void appendDirectoryPages(UnInstaller* un, DialogManager* manager) {
    NVPair* answers = manager->getDefaultScript();
    const char* url = answers->get("ConfigDirectoryLdapURL");
    if (url == nullptr) return;
    if (strncasecmp(url, "ldaps", 5) != 0) {
        Dialog* next = askLdapUser();
        if (!(un->verifyLdapServer(url) == "")) {
            // Goes through kept() because the manager still uses the page after this function has
            // returned.
            next = kept(new DialogYesNo(nullptr,
                                        "Would you like to continue with local uninstallation?",
                                        "No", askLocalUninstSetup, askLocalUninstNext, nullptr));
        }
        next->registerDialogLast(manager);
        return;
    }
    LDAPURLDesc* parts = nullptr;
    // When the address cannot be parsed, the recorded one stays as it is and the address page is
    // still added.
    if (ldap_url_parse(url, &parts) == 0 && parts != nullptr) {
        const std::string plain = std::string("ldap://") +
                                  (parts->lud_host != nullptr ? parts->lud_host : "") + ":389/" +
                                  (parts->lud_dn != nullptr ? parts->lud_dn : "");
        answers->set("ConfigDirectoryLdapURL", plain.c_str());
    }
    if (parts != nullptr) ldap_free_urldesc(parts);
    askLdapInfo()->registerDialogLast(manager);
}

// Serves the product page and every component page. It passes itself to the pages it creates, so
// components that have components of their own get a further page.
DialogAction askSelectionNext(Dialog* page) {
    DialogAction verdict = verifySelection(page);
    if (verdict != kDialogNext) return verdict;
    Components* list = selectionList(page);
    const bool topLevel = list->topLevel != 0;
    DialogManager* manager = page->manager();
    // Limited to the top-level page, since a component page runs this callback while pages of
    // other chosen products may still be waiting.
    if (topLevel) manager->resetLast();
    for (int i = 0; i < list->count; ++i) {
        Product* p = list->getComponent(i);
        if (!chosen(p) || p->numComponents() == 0) continue;
        Dialog* sub = createSelectionDialog(
            p->children, "Specify the components you wish to uninstall", askSelectionNext,
            getResource("dialog_selection_text3").data(), p->get("Name"));
        sub->registerDialogLast(manager);
    }
    page->setDone(1);
    UnInstaller* un = app(page);
    // Comes after the loop so that the directory pages are registered behind the component pages.
    // Testing topLevel first keeps component pages from repeating the directory check.
    if (topLevel && un->newComponents->useLdap() && un->existingLdapCheck() == 0)
        appendDirectoryPages(un, manager);
    return kDialogNext;
}

}  // namespace

int runUninstallPages(UnInstaller& un) {
    Components* list = un.newFarrowend()->children;
    // Starts true, so one component whose IsHvm is absent or not "True" is enough to clear it, and
    // an empty newComponents leaves it set.
    bool allHvm = true;
    for (int i = 0; i < un.newComponents->count; ++i) {
        const char* hvm = un.newComponents->getComponent(i)->get("IsHvm");
        allHvm = allHvm && hvm != nullptr && strcasecmp(hvm, "True") == 0;
    }
    if (allHvm) {
        // The page will list the components directly, so the products above them are marked
        // selected here; no page asks about them.
        for (int i = 0; i < list->count; ++i) list->getComponent(i)->selected = 1;
        list = un.newComponents;
    }
    VqString text = formatText(getResource("dialog_selection_text3").data(), {"Marquil"});
    Dialog* page =
        createSelectionDialog(list, "Select the components you wish to uninstall (default: all)",
                              askSelectionNext, text.data(), nullptr);
    page->registerDialogLast(un.wizard);
    return un.wizard->start();
}
