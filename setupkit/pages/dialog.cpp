// Dialog: drawing a page, reading its answer (kept in UTF-8 for pages that ask for it), its
// actions and user data, and the class operations on the page head and plain messages.
#include "setupkit/dialog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "setupkit/charset_seam.h"
#include "setupkit/dialog_manager.h"
#include "setupkit/terminal_screen.h"

VqString Dialog::_product("Farrowend");
VqString Dialog::_title("Orlen-Quenthal Alliance");

namespace {

// The longest answer pause reads.
constexpr int kPauseLength = 47;

struct FreeDeleter {
    void operator()(char* p) const { std::free(p); }
};
using HeapText = std::unique_ptr<char, FreeDeleter>;

bool empty(const VqString& s) {
    return s.data() == nullptr || *s.data() == '\0';
}

void copyAnswer(char* buffer, const char* text) {
    std::snprintf(buffer, Dialog::kAnswerSize, "%s", text != nullptr ? text : "");
}

}  // namespace

Dialog::Dialog(const char* text, const char* prompt, const char* defaultAns, DialogActionFunc setup,
               DialogActionFunc next, DialogActionFunc prev)
    : done(0),
      skip(0),
      utf8(0),
      answerBuffer{},
      pageText(text),
      pageText2(),
      pagePrompt(prompt),
      defaultAnswer(defaultAns),
      inputLen(kAnswerSize),
      setupAction(setup),
      nextAction(next),
      prevAction(prev),
      pageManager(nullptr) {}

Dialog::~Dialog() = default;

void Dialog::setText(const char* text) {
    if (text != nullptr) pageText = text;
}

void Dialog::setText2(const char* text) {
    if (text != nullptr) pageText2 = text;
}

void Dialog::setPrompt(const char* text) {
    if (text != nullptr) pagePrompt = text;
}

void Dialog::setDefaultAns(const char* text) {
    if (text != nullptr) defaultAnswer = text;
}

void Dialog::setInputLen(int len) {
    // The field never reaches past the answer buffer.
    inputLen = len < 1 ? 1 : (len > kAnswerSize ? kAnswerSize : len);
}

const char* Dialog::answer() const {
    return answerBuffer[0] != '\0' ? answerBuffer : defaultAnswer.data();
}

void Dialog::setAnswer(const char* text) {
    copyAnswer(answerBuffer, text);
}

void Dialog::setUserData(const char* name, const char* value) {
    userData.set(name, value);
}

void Dialog::setUserData(const char* name, long value) {
    userData.set(name, value);
}

const char* Dialog::getUserData(const char* name) const {
    return userData.get(name);
}

int Dialog::getUserData(const char* name, long& value) const {
    const char* text = userData.get(name);
    if (text == nullptr) return -1;
    long read = 0;
    if (std::sscanf(text, "%ld", &read) == 1) value = read;
    return 0;
}

void Dialog::registerDialogNext(DialogManager* manager) {
    pageManager = manager;
    if (manager != nullptr) manager->add(this);
}

void Dialog::registerDialogLast(DialogManager* manager) {
    pageManager = manager;
    if (manager != nullptr) manager->addLast(this);
}

DialogAction Dialog::show() {
    if (setupAction != nullptr) {
        DialogAction a = setupAction(this);
        if (a != DIALOG_SAME) return a;
    }
    if (skip == 1) return DIALOG_NEXT;
    new_page();
    if (!empty(pageText)) {
        print_text(pageText.data());
        print_text("\n\n");
    }
    if (!empty(pageText2)) {
        print_text(pageText2.data());
        print_text("\n\n");
    }
    if (!empty(pagePrompt)) {
        print_text(pagePrompt.data());
        if (!empty(defaultAnswer)) {
            HeapText shown(utf8 ? vqCharsetToLocal(defaultAnswer.data())
                                : strdup(defaultAnswer.data()));
            print_text(" [");
            print_text(shown ? shown.get() : defaultAnswer.data());
            print_text("]: ");
        } else {
            print_text(": ");
            answerBuffer[0] = '\0';
        }
    }
    return getInput() == 0 ? DIALOG_PREV : DIALOG_NEXT;
}

int Dialog::getInput() {
    // The editor leaves the buffer half-typed when the user goes back; the last accepted answer
    // is kept instead.
    char kept[kAnswerSize];
    std::memcpy(kept, answerBuffer, sizeof kept);
    HeapText tabValue;
    if (!empty(defaultAnswer)) {
        tabValue.reset(utf8 ? vqCharsetToLocal(defaultAnswer.data())
                            : strdup(defaultAnswer.data()));
    }
    int result = grab_string(answerBuffer, inputLen, tabValue.get());
    if (result != 1) {
        std::memcpy(answerBuffer, kept, sizeof kept);
        return result;
    }
    if (utf8) {
        HeapText converted(vqCharsetToUTF8(answerBuffer));
        if (converted) copyAnswer(answerBuffer, converted.get());
    }
    return result;
}

int Dialog::getPassword() {
    char kept[kAnswerSize];
    std::memcpy(kept, answerBuffer, sizeof kept);
    int result = grab_pw_string(answerBuffer, inputLen, defaultAnswer.data());
    if (result != 1) std::memcpy(answerBuffer, kept, sizeof kept);
    return result;
}

DialogAction Dialog::next() {
    return nextAction != nullptr ? nextAction(this) : DIALOG_NEXT;
}

void Dialog::prev() {
    if (prevAction != nullptr) prevAction(this);
}

void Dialog::showText() {
    new_page();
    if (!empty(pageText)) print_text(pageText.data());
    print_text("\n");
    if (!empty(pageText2)) print_text(pageText2.data());
    print_text("\n");
    show_message("%s", "");
}

void Dialog::initDisplay(const char* product, const char* title, const char* extra) {
    if (title != nullptr) _title = title;
    if (product != nullptr) _product = product;
    init_screen(_product.data(), _title.data(), extra);
}

void Dialog::initDisplay(const char* product, const char* title) {
    if (title != nullptr) _title = title;
    if (product != nullptr) _product = product;
    init_screen(product, _title.data(), nullptr);
}

void Dialog::initDisplay(const char* product) {
    if (product != nullptr) _product = product;
    init_screen(_product.data(), _title.data(), nullptr);
}

void Dialog::showString(const char* text) {
    if (text != nullptr) print_text(text);
    w_refresh();
}

void Dialog::showProgress(const char* text) {
    if (text == nullptr) return;
    print_oneplace(text);
    w_refresh();
}

void Dialog::pause(const char* message) {
    const char* shown = message != nullptr ? message : "Press Return to continue...";
    char line[kPauseLength + 2];
    if (w_isendwin()) {
        std::printf("\n%s\n", shown);
        std::fflush(stdout);
        if (std::fgets(line, sizeof line, stdin) == nullptr) line[0] = '\0';
        return;
    }
    print_text("\n");
    print_text(shown);
    print_text("\n");
    grab_string(line, kPauseLength + 1, nullptr);
}

void Dialog::disableBackPage() {
    disableScreenBack();
}
