// Test program for the pages under a real terminal (tmux): three pages in a Wizard (an input page
// with a default, an input page, a stand-alone yes/no page), run once; the outcome goes to a file.
// In "utf8" mode two pages keep their answers in UTF-8 (the first with the default "café"), and
// the file gets the answers in hexadecimal.
// Usage: pages_driver <result file> [utf8]
#include <cstdio>
#include <string>

#include "setupkit/dialog.h"
#include "setupkit/dialog_manager.h"

namespace {

std::string gActions;
int gThirdShown = 0;

DialogAction firstNext(Dialog*) {
    gActions += "N1 ";
    return kDialogNext;
}
DialogAction secondNext(Dialog*) {
    gActions += "N2 ";
    return kDialogNext;
}
DialogAction secondPrev(Dialog*) {
    gActions += "P2 ";
    return kDialogSame;
}
DialogAction thirdSetup(Dialog* page) {
    page->setText2(("Shown " + std::to_string(++gThirdShown)).c_str());
    return kDialogSame;
}

std::string hex(const char* text) {
    std::string out;
    char two[3];
    for (const char* p = text != nullptr ? text : ""; *p != '\0'; ++p) {
        std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(*p));
        out += two;
    }
    return out;
}

int utf8Pages(const char* resultFile) {
    Wizard wizard;
    DialogInput first("UTF-8 page", "Word", "caf\xc3\xa9", nullptr, nullptr, nullptr, 1);
    DialogInput second("Second UTF-8 page", "Letter", nullptr, nullptr, nullptr, nullptr, 1);
    first.registerDialogLast(&wizard);
    second.registerDialogLast(&wizard);
    int result = wizard.start();
    DialogManager::disableWinMode();
    FILE* f = std::fopen(resultFile, "w");
    if (f == nullptr) return 4;
    std::fprintf(f, "result=%d\nfirst=%s\nsecond=%s\n", result, hex(first.answer()).c_str(),
                 hex(second.answer()).c_str());
    std::fclose(f);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    Dialog::initDisplay("Test Suite", "Test Vendor", "Pages");
    DialogManager::enableWinMode();
    if (argc > 2 && std::string(argv[2]) == "utf8") return utf8Pages(argv[1]);
    Wizard wizard;
    DialogInput first("First page", "Components", "All", nullptr, firstNext, nullptr);
    DialogInput second("Second page", "Name", nullptr, nullptr, secondNext, secondPrev);
    DialogYesNo third("Third page", "No");
    third.setSetupAction(thirdSetup);
    first.registerDialogLast(&wizard);
    second.registerDialogLast(&wizard);
    third.registerDialogLast(&wizard);
    int result = wizard.start();
    DialogManager::disableWinMode();
    FILE* f = std::fopen(argv[1], "w");
    if (f == nullptr) return 4;
    std::fprintf(f, "result=%d\nfirst=%s\nsecond=%s\nthird=%s\nactions=%s\n", result,
                 first.answer() ? first.answer() : "(null)",
                 second.answer() ? second.answer() : "(null)",
                 third.answer() ? third.answer() : "(null)", gActions.c_str());
    std::fclose(f);
    return 0;
}
