// Dialog: drawing a page, reading its answer (kept in UTF-8 for pages that ask for it), its
// actions and user data, and the class operations on the page head and plain messages.
#include "setupkit/dialog.h"
#include "setupkit/kit_memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "setupkit/charset_seam.h"
#include "setupkit/dialog_manager.h"
#include "setupkit/terminal_screen.h"

// A page keeps its answer in a fixed buffer inside the object, and the default text stands in
// while that buffer is empty. show() runs the setup action, draws the texts that are set and hands
// over to getInput(), whose result becomes the move to the next or previous page; next() and
// prev() then run the page's own actions. Product and title are shared between pages and hold
// these values until initDisplay() replaces them.
VqString Dialog::_product("Farrowend");
VqString Dialog::_title("Orlen-Quenthal Alliance");

namespace {

// The longest answer pause reads.
constexpr int kPauseLength = 47;

using vq::HeapText;

bool empty(const VqString& s) {
    return s.data() == nullptr || *s.data() == '\0';
}

// Text longer than kAnswerSize - 1 bytes is cut, and the buffer is still terminated; null gives an
// empty answer.
void copyAnswer(char* buffer, const char* text) {
    std::snprintf(buffer, Dialog::kAnswerSize, "%s", text != nullptr ? text : "");
}

}  // namespace

Dialog::Dialog(const char* text, const char* prompt, const char* defaultAns, DialogActionFunc setup,
               DialogActionFunc next, DialogActionFunc prev)
    : done_(0),
      skip_(0),
      utf8_(0),
      answerBuffer_{},
      pageText_(text),
      pageText2_(),
      pagePrompt_(prompt),
      defaultAnswer_(defaultAns),
      inputLen_(kAnswerSize),
      setupAction_(setup),
      nextAction_(next),
      prevAction_(prev),
      pageManager_(nullptr) {}

Dialog::~Dialog() = default;

void Dialog::setText(const char* text) {
    if (text != nullptr) pageText_ = text;
}

void Dialog::setText2(const char* text) {
    if (text != nullptr) pageText2_ = text;
}

void Dialog::setPrompt(const char* text) {
    if (text != nullptr) pagePrompt_ = text;
}

void Dialog::setDefaultAns(const char* text) {
    if (text != nullptr) defaultAnswer_ = text;
}

void Dialog::setInputLen(int len) {
    // The field never reaches past the answer buffer.
    inputLen_ = len < 1 ? 1 : (len > kAnswerSize ? kAnswerSize : len);
}

// The default covers both no input yet and an answer entered empty. The result can be null when
// there is no default either. It may point into the page's own buffer, so a later setAnswer() or
// wipeAnswer() changes what the caller sees.
const char* Dialog::answer() const {
    return answerBuffer_[0] != '\0' ? answerBuffer_ : defaultAnswer_.data();
}

void Dialog::setAnswer(const char* text) {
    copyAnswer(answerBuffer_, text);
}

void Dialog::wipeAnswer() {
    explicit_bzero(answerBuffer_, sizeof answerBuffer_);
}

void Dialog::setUserData(const char* name, const char* value) {
    userData_.set(name, value);
}

void Dialog::setUserData(const char* name, long value) {
    userData_.set(name, value);
}

const char* Dialog::getUserData(const char* name) const {
    return userData_.get(name);
}

// Returns -1 only when the name is absent. value is written only if the stored text begins with a
// number ("12" gives 12), so the caller should set it beforehand.
int Dialog::getUserData(const char* name, long& value) const {
    const char* text = userData_.get(name);
    if (text == nullptr) return -1;
    long read = 0;
    if (std::sscanf(text, "%ld", &read) == 1) value = read;
    return 0;
}

void Dialog::registerDialogNext(DialogManager* manager) {
    pageManager_ = manager;
    if (manager != nullptr) manager->add(this);
}

void Dialog::registerDialogLast(DialogManager* manager) {
    pageManager_ = manager;
    if (manager != nullptr) manager->addLast(this);
}

DialogAction Dialog::show() {
    // The setup action runs before the skip check, so a skip flag it sets counts at once. Any
    // result but kDialogSame is the outcome of the page, and nothing is drawn.
    if (setupAction_ != nullptr) {
        DialogAction a = setupAction_(this);
        if (a != kDialogSame) return a;
    }
    // To execute() a skipped page looks like an answered one, so the next action of an input page
    // still runs.
    if (skip_ == 1) return kDialogNext;
    new_page();
    if (!empty(pageText_)) {
        w_print_text(pageText_.data());
        w_print_text("\n\n");
    }
    if (!empty(pageText2_)) {
        w_print_text(pageText2_.data());
        w_print_text("\n\n");
    }
    if (!empty(pagePrompt_)) {
        w_print_text(pagePrompt_.data());
        if (!empty(defaultAnswer_)) {
            // Both branches give heap text, so HeapText can free either; if the conversion fails,
            // the default is shown as stored.
            HeapText shown(utf8_ ? vqCharsetToLocal(defaultAnswer_.data())
                                 : strdup(defaultAnswer_.data()));
            w_print_text(" [");
            w_print_text(shown ? shown.get() : defaultAnswer_.data());
            w_print_text("]: ");
        } else {
            w_print_text(": ");
            // Without a default the page starts empty. getInput() takes its copy after this, so
            // going back restores an empty answer, not an earlier one.
            answerBuffer_[0] = '\0';
        }
    }
    return getInput() == 0 ? kDialogPrev : kDialogNext;
}

int Dialog::getInput() {
    // The editor leaves the buffer half-typed when the user goes back; the last accepted answer
    // is kept instead.
    char kept[kAnswerSize];
    std::memcpy(kept, answerBuffer_, sizeof kept);
    HeapText tabValue;
    if (!empty(defaultAnswer_)) {
        tabValue.reset(utf8_ ? vqCharsetToLocal(defaultAnswer_.data())
                             : strdup(defaultAnswer_.data()));
    }
    int result = grab_string(answerBuffer_, inputLen_, tabValue.get());
    if (result != 1) {
        std::memcpy(answerBuffer_, kept, sizeof kept);
        return result;
    }
    // The editor works in the local charset, while the default and the stored answer of such a
    // page are UTF-8, so answer() gives one encoding whichever it returns. If the conversion
    // fails, the local text stays.
    if (utf8_) {
        HeapText converted(vqCharsetToUTF8(answerBuffer_));
        if (converted) copyAnswer(answerBuffer_, converted.get());
    }
    return result;
}

int Dialog::getPassword() {
    char kept[kAnswerSize];
    std::memcpy(kept, answerBuffer_, sizeof kept);
    int result = grab_pw_string(answerBuffer_, inputLen_, defaultAnswer_.data());
    if (result != 1) std::memcpy(answerBuffer_, kept, sizeof kept);
    return result;
}

DialogAction Dialog::next() {
    return nextAction_ != nullptr ? nextAction_(this) : kDialogNext;
}

void Dialog::prev() {
    if (prevAction_ != nullptr) prevAction_(this);
}

void Dialog::showText() {
    new_page();
    if (!empty(pageText_)) w_print_text(pageText_.data());
    w_print_text("\n");
    if (!empty(pageText2_)) w_print_text(pageText2_.data());
    w_print_text("\n");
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
    if (text != nullptr) w_print_text(text);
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
    // With the screen ended, the message goes through stdio; the flush makes it appear before the
    // wait, and end of input counts as Return.
    if (w_isendwin()) {
        std::printf("\n%s\n", shown);
        std::fflush(stdout);
        if (std::fgets(line, sizeof line, stdin) == nullptr) line[0] = '\0';
        return;
    }
    w_print_text("\n");
    w_print_text(shown);
    w_print_text("\n");
    grab_string(line, kPauseLength + 1, nullptr);
}

void Dialog::disableBackPage() {
    disableScreenBack();
}
