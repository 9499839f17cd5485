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

#include "setupkit/components.h"
#include "setupkit/dialog.h"
#include "setupkit/dialog_manager.h"
#include "setupkit/page_texts.h"
#include "setupkit/product.h"
#include "un_installer.h"

namespace {

constexpr char kListDatum[] = "Components";

// The sequencer does not own its pages; they live until the program ends.
std::vector<std::unique_ptr<Dialog>>& pages() {
    static std::vector<std::unique_ptr<Dialog>> owned;
    return owned;
}

Dialog* kept(Dialog* page) {
    pages().emplace_back(page);
    return page;
}

UnInstaller* app(Dialog* page) {
    return static_cast<UnInstaller*>(page->manager()->parent());
}

Components* pageList(Dialog* page) {
    long address = 0;
    if (page->getUserData(kListDatum, address) != 0) return nullptr;
    return reinterpret_cast<Components*>(static_cast<intptr_t>(address));
}

bool chosen(const Product* p) {
    return p->selected && !p->failed;
}

int visibleChildren(const Product* p) {
    int n = 0;
    for (int i = 0; i < p->numComponents(); ++i) n += p->getComponent(i)->isVisible() ? 1 : 0;
    return n;
}

// The numbered list, its default answer and the list's address on the page.
void setupComponentDialog(Dialog* page, Components* list) {
    std::string text =
        "Components with a number in () contain additional subcomponents\n"
        "which you can select using subsequent screens.\n\n";
    std::string defaults;
    int number = 0;
    for (int i = 0; i < list->count; ++i) {
        Product* p = list->getComponent(i);
        if (!p->isVisible()) continue;
        ++number;
        const char* name = p->get("Name") != nullptr ? p->get("Name") : "";
        int subs = visibleChildren(p);
        text += "    " + std::to_string(number) + ". " + name +
                (subs > 0 ? " (" + std::to_string(subs) + ")" : std::string()) + "\n";
        if (p->isChecked() && subs == 0)
            defaults += (defaults.empty() ? "" : ", ") + std::to_string(number);
    }
    page->setText2(text.c_str());
    page->setDefaultAns(defaults.empty() ? "All" : defaults.c_str());
    page->setUserData(kListDatum, static_cast<long>(reinterpret_cast<intptr_t>(list)));
}

Dialog* createSelectionDialog(Components* list, const char* prompt, DialogActionFunc next,
                              const char* textFormat, const char* name) {
    VqString text = name != nullptr ? formatText(textFormat, {name}) : VqString(textFormat);
    Dialog* page = kept(new DialogInput(text.data(), prompt, "All", nullptr, next, nullptr));
    setupComponentDialog(page, list);
    return page;
}

// Applies the page's answer to its list; the number of components chosen.
int getUninstallComponents(Dialog* page, Components* list, bool topLevel) {
    std::vector<Product*> visible;
    for (int i = 0; i < list->count; ++i) {
        Product* p = list->getComponent(i);
        if (p->isVisible())
            visible.push_back(p);
        else
            p->selected = 0;
    }
    auto choose = [topLevel](Product* p) {
        if (topLevel)
            p->selectAll();
        else
            p->selected = 1;
    };
    const char* typed = page->answer();
    std::string answer = typed != nullptr && *typed != '\0' ? typed : "All";
    if (answer[0] == 'a' || answer[0] == 'A') {
        page->setDefaultAns("All");
        for (Product* p : visible) choose(p);
        return static_cast<int>(visible.size());
    }
    for (Product* p : visible) p->deSelectAll();
    int count = 0;
    for (int k : chosenNumbers(answer, static_cast<int>(visible.size()))) {
        Product* p = visible[static_cast<size_t>(k - 1)];
        if (!p->selected) ++count;
        choose(p);
    }
    if (count > 0) page->setDefaultAns(answer.c_str());
    return count;
}

DialogAction verifySelection(Dialog* page) {
    Components* list = pageList(page);
    if (list == nullptr) return DIALOG_SAME;
    if (getUninstallComponents(page, list, list->topLevel != 0) == 0) return DIALOG_SAME;
    Components* leaves = app(page)->newComponents;
    for (int i = 0; i < list->count; ++i) {
        Product* p = list->getComponent(i);
        if (!chosen(p)) continue;
        const char* nick = p->get("NickName");
        for (int j = 0; j < leaves->count && nick != nullptr; ++j) {
            Product* q = leaves->getComponent(j);
            std::unique_ptr<NVPair> needs(q->dependencies("Dependencies"));
            if (!needs || needs->get(nick) == nullptr || chosen(q)) continue;
            const char* qn = q->get("Name") != nullptr ? q->get("Name") : "";
            const char* pn = p->get("Name") != nullptr ? p->get("Name") : "";
            VqString message =
                formatText(getResource("message_uninst_verifyselection1").data(), {qn, pn, qn, qn});
            DialogAlert alert(message.data());
            alert.execute();
            return DIALOG_SAME;
        }
    }
    return DIALOG_NEXT;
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
    return DIALOG_SAME;
}

DialogAction askLocalUninstNext(Dialog* page) {
    const char* answer = page->answer();
    if (answer != nullptr && (answer[0] == 'y' || answer[0] == 'Y')) {
        page->setDone(1);
        return DIALOG_NEXT;
    }
    return DIALOG_SAME;
}

DialogAction askSelectionNext(Dialog* page) {
    DialogAction verdict = verifySelection(page);
    if (verdict != DIALOG_NEXT) return verdict;
    Components* list = pageList(page);
    const bool topLevel = list->topLevel != 0;
    DialogManager* manager = page->manager();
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
    if (topLevel && un->newComponents->useLdap() && un->existingLdapCheck() == 0) {
        const char* url = manager->getDefaultScript()->get("ConfigDirectoryLdapURL");
        if (url != nullptr && strncasecmp(url, "ldaps", 5) != 0 &&
            !(un->verifyLdapServer(url) == "")) {
            Dialog* local =
                new DialogYesNo(nullptr, "Would you like to continue with local uninstallation?",
                                "No", askLocalUninstSetup, askLocalUninstNext, nullptr);
            local->registerDialogLast(manager);
        }
    }
    return DIALOG_NEXT;
}

}  // namespace

std::vector<int> chosenNumbers(const std::string& answer, int count) {
    std::vector<int> out;
    size_t i = 0;
    while (i < answer.size()) {
        size_t end = answer.find_first_of(", \t", i);
        if (end == std::string::npos) end = answer.size();
        std::string word = answer.substr(i, end - i);
        i = end + 1;
        if (word.empty() || word.size() > 9 ||
            word.find_first_not_of("0123456789") != std::string::npos)
            continue;
        int k = std::atoi(word.c_str());
        if (k >= 1 && k <= count) out.push_back(k);
    }
    return out;
}

int runUninstallPages(UnInstaller& un) {
    Components* list = un.newFarrowend()->children;
    bool allHvm = true;
    for (int i = 0; i < un.newComponents->count; ++i) {
        const char* hvm = un.newComponents->getComponent(i)->get("IsHvm");
        allHvm = allHvm && hvm != nullptr && strcasecmp(hvm, "True") == 0;
    }
    if (allHvm) {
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
