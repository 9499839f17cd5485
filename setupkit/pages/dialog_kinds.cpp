// The four kinds of page: free-text input, yes/no, message and progress, each with how it runs
// once the sequencer executes it.
#include "setupkit/dialog.h"
#include "setupkit/terminal_screen.h"

namespace {

constexpr int kYesNoLength = 5;

}  // namespace

DialogInput::DialogInput(const char* text, const char* prompt, const char* defaultAns,
                         DialogActionFunc setup, DialogActionFunc next, DialogActionFunc prev,
                         Bool utf8Answer)
    : Dialog(text, prompt, defaultAns, setup, next, prev) {
    utf8_ = utf8Answer ? 1 : 0;
}

DialogAction DialogInput::execute() {
    DialogAction a = show();
    if (a == kDialogNext) return next();
    prev();
    return a;
}

DialogYesNo::DialogYesNo(const char* text, const char* prompt, const char* defaultAns,
                         DialogActionFunc setup, DialogActionFunc next, DialogActionFunc prev)
    : Dialog(text, prompt, defaultAns, setup, next, prev), judgesItself_(0) {
    setInputLen(kYesNoLength);
}

DialogYesNo::DialogYesNo(const char* text, const char* defaultAns)
    : Dialog(text, "Do you want to continue", defaultAns, nullptr, nullptr, nullptr),
      judgesItself_(1) {
    setInputLen(kYesNoLength);
}

DialogAction DialogYesNo::execute() {
    DialogAction a = show();
    if (a != kDialogNext) {
        prev();
        return a;
    }
    if (!judgesItself_) return next();
    // Only a yes goes on; no, anything else and an empty answer without default show it again.
    const char* reply = answer();
    return reply != nullptr && (reply[0] == 'Y' || reply[0] == 'y') ? kDialogNext : kDialogSame;
}

DialogAlert::DialogAlert(const char* text)
    : Dialog(text, nullptr, nullptr, nullptr, nullptr, nullptr) {}

DialogAction DialogAlert::execute() {
    showText();
    return kDialogSame;
}

DialogProgress::DialogProgress()
    : Dialog(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), cleared_(0) {}

DialogAction DialogProgress::execute() {
    return kDialogSame;
}

void DialogProgress::showProgress(const char* text) {
    if (!cleared_) {
        new_page();
        cleared_ = 1;
    }
    if (text != nullptr) w_print_text(text);
    w_refresh();
}
