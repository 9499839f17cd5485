// The numbered component-selection pages: the page over a list of components and the reading of
// its answer. The pages are made while the sequence runs and kept here until the program ends.
#include "setupkit/selection_pages.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "setupkit/components.h"
#include "setupkit/page_texts.h"
#include "setupkit/product.h"

namespace {

// Both createSelectionDialog and selectionList use this key, so a page and its list find each
// other only while the two agree on it.
constexpr char kListDatum[] = "Components";

// Each page is held by unique_ptr, so its address stays the same when the vector grows and the raw
// pointers handed out remain usable.
std::vector<std::unique_ptr<Dialog>>& pages() {
    static std::vector<std::unique_ptr<Dialog>> owned;
    return owned;
}

// Counts direct children only. Zero makes the component a leaf, which decides both the "(n)" after
// its name and whether it may be a default.
int visibleChildren(const Product* p) {
    int n = 0;
    for (int i = 0; i < p->numComponents(); ++i) n += p->getComponent(i)->isVisible() ? 1 : 0;
    return n;
}

}  // namespace

// Numbers count visible components only, so with the second of three hidden the page shows 1 and
// 2, and 2 is the third in the list. getSelectedComponent filters the same way; the two must stay
// in step.
Dialog* createSelectionDialog(Components* list, const char* prompt, DialogActionFunc next,
                              const char* textFormat, const char* name) {
    VqString text = name != nullptr ? formatText(textFormat, {name}) : VqString(textFormat);
    pages().emplace_back(new DialogInput(text.data(), prompt, nullptr, nullptr, next, nullptr));
    Dialog* page = pages().back().get();
    std::string items =
        "Components with a number in () contain additional subcomponents\n"
        "which you can select using subsequent screens.\n\n";
    std::string defaults;
    int number = 0;
    for (int i = 0; i < list->count; ++i) {
        Product* p = list->getComponent(i);
        if (!p->isVisible()) continue;
        ++number;
        const char* pname = p->get("Name") != nullptr ? p->get("Name") : "";
        int subs = visibleChildren(p);
        items += "    " + std::to_string(number) + ". " + pname +
                 (subs > 0 ? " (" + std::to_string(subs) + ")" : std::string()) + "\n";
        // A checked component with visible children is left out of the defaults. Checked leaves at
        // 1 and 3 give "1, 3".
        if (p->isChecked() && subs == 0)
            defaults += (defaults.empty() ? "" : ", ") + std::to_string(number);
    }
    page->setText2(items.c_str());
    // With no checked leaf the default is "All", which getSelectedComponent recognises by its
    // first letter.
    page->setDefaultAns(defaults.empty() ? "All" : defaults.c_str());
    // The page carries the list's address, not a copy, so the list must outlive every use of the
    // page.
    page->setUserData(kListDatum, static_cast<long>(reinterpret_cast<intptr_t>(list)));
    return page;
}

Components* selectionList(Dialog* page) {
    long address = 0;
    if (page->getUserData(kListDatum, address) != 0) return nullptr;
    return reinterpret_cast<Components*>(static_cast<intptr_t>(address));
}

// Words that are not numbers within 1 to count are dropped silently: "1, x 3 12" with count 5
// gives 1 and 3. Repeats are kept here and merged by the caller's flags.
std::vector<int> chosenNumbers(const std::string& answer, int count) {
    std::vector<int> out;
    size_t i = 0;
    while (i < answer.size()) {
        size_t end = answer.find_first_of(", \t", i);
        if (end == std::string::npos) end = answer.size();
        std::string word = answer.substr(i, end - i);
        i = end + 1;
        // At most nine digits fit an int, so atoi cannot overflow.
        if (word.empty() || word.size() > 9 ||
            word.find_first_not_of("0123456789") != std::string::npos)
            continue;
        int k = std::atoi(word.c_str());
        if (k >= 1 && k <= count) out.push_back(k);
    }
    return out;
}

// Returns how many components were picked, or 99 when none is visible and there is nothing to
// choose.
int getSelectedComponent(Dialog* page, Components* list, Bool defaults) {
    std::vector<Product*> visible;
    for (int i = 0; i < list->count; ++i) {
        Product* p = list->getComponent(i);
        if (p->isVisible()) visible.push_back(p);
    }
    if (visible.empty()) return 99;
    // Earlier choices are cleared first, so coming back to the page with a shorter answer leaves
    // nothing selected from before.
    for (Product* p : visible) p->deSelectAll();
    const char* typed = page->answer();
    const std::string answer = typed != nullptr ? typed : "";
    std::vector<bool> picked(visible.size(), false);
    if (!answer.empty() && (answer[0] == 'a' || answer[0] == 'A')) {
        picked.assign(visible.size(), true);
    } else {
        for (int k : chosenNumbers(answer, static_cast<int>(visible.size())))
            picked[static_cast<size_t>(k - 1)] = true;
    }
    int count = 0;
    for (size_t i = 0; i < visible.size(); ++i) {
        if (!picked[i]) continue;
        ++count;
        // A picked item is chosen even when it is not checked by default; its defaults decide
        // what below it is.
        if (defaults) visible[i]->selectDefaults();
        visible[i]->selected = 1;
    }
    // An answer that picked nothing does not replace the default.
    if (count > 0) page->setDefaultAns(answer.c_str());
    return count;
}
