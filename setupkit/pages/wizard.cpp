// Wizard: runs the pages of a sequence that grows while it runs. Next actions put pages after the
// current one or at the end, so the loop rereads the indexes after every page.
#include "setupkit/dialog.h"
#include "setupkit/dialog_manager.h"
#include "setupkit/setup_log.h"

// Pages sit in slots 0 to last_, and -1 in either index means none. startDialog() executes the
// page at current_ and lets its result move the index or end the run; page actions may meanwhile
// add pages or cut the sequence through the same indexes. The pages are pointers that these
// methods do not delete.
Wizard::Wizard(int mode, int installType)
    : DialogManager(mode, installType), pages_{}, current_(-1), last_(-1), parentObject_(nullptr) {}

int Wizard::start() {
    if (last_ < 0) return kAborted;
    return startDialog(0);
}

int Wizard::cont() {
    if (last_ < 0) return kAborted;
    return startDialog(current_ + 1);
}

int Wizard::startDialog(int index) {
    current_ = index;
    if (index < 0 || index > last_ || pages_[index] == nullptr) return kAborted;
    for (;;) {
        Dialog* page = current_ >= 0 && current_ < kMaxPages ? pages_[current_] : nullptr;
        if (page == nullptr) return kAborted;
        switch (page->execute()) {
            case kDialogNext:
                if (current_ >= last_) return kFinished;
                ++current_;
                break;
            case kDialogPrev:
                // Going back passes over skipped pages: from 2, with page 1 skipped, it lands on
                // 0. From page 0 there is nowhere to go, so page 0 runs again.
                if (current_ > 0) {
                    --current_;
                    while (current_ > 0 && pages_[current_] != nullptr &&
                           pages_[current_]->isSkipped())
                        --current_;
                }
                break;
            case kDialogFinish:
                return kFinished;
            case kDialogAbort:
                return kAborted;
            case kDialogQuit:
                return kQuit;
            default:
                break;
        }
    }
}

bool Wizard::store(int slot, Dialog* page) {
    if (slot < 0 || slot >= kMaxPages) {
        setupLogMessage(WARN, "setup", "A page sequence holds at most %d pages; page refused",
                        static_cast<int>(kMaxPages));
        return false;
    }
    pages_[slot] = page;
    last_ = slot;
    return true;
}

// The new page also becomes the last: with current_ 2 and last_ 5 it takes slot 3 and last_ drops
// to 3, so the old pages 4 and 5 are no longer reached.
void Wizard::add(Dialog* page) {
    store(current_ + 1, page);
}

void Wizard::addLast(Dialog* page) {
    store(last_ + 1, page);
}

void Wizard::resetLast() {
    // The pages cut off lose their done mark; their pointers stay in the slots until overwritten
    // or cleared.
    for (int i = current_ + 1; i <= last_ && i < kMaxPages; ++i) {
        if (pages_[i] != nullptr) pages_[i]->setDone(0);
    }
    last_ = current_;
}

void Wizard::clear() {
    current_ = -1;
    last_ = -1;
    for (Dialog*& page : pages_) page = nullptr;
}
