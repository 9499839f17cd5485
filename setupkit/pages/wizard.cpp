// Wizard: runs the pages of a sequence that grows while it runs. Next actions put pages after the
// current one or at the end, so the loop rereads the indexes after every page.
#include "setupkit/dialog.h"
#include "setupkit/dialog_manager.h"
#include "setupkit/setup_log.h"

Wizard::Wizard(int mode, int installType)
    : DialogManager(mode, installType), pages{}, current(-1), last(-1), parentObject(nullptr) {}

int Wizard::start() {
    if (last < 0) return kAborted;
    return startDialog(0);
}

int Wizard::cont() {
    if (last < 0) return kAborted;
    return startDialog(current + 1);
}

int Wizard::startDialog(int index) {
    current = index;
    if (index < 0 || index > last || pages[index] == nullptr) return kAborted;
    for (;;) {
        Dialog* page = current >= 0 && current < kMaxPages ? pages[current] : nullptr;
        if (page == nullptr) return kAborted;
        switch (page->execute()) {
            case DIALOG_NEXT:
                if (current >= last) return kFinished;
                ++current;
                break;
            case DIALOG_PREV:
                if (current > 0) {
                    --current;
                    while (current > 0 && pages[current] != nullptr && pages[current]->isSkipped())
                        --current;
                }
                break;
            case DIALOG_FINISH:
                return kFinished;
            case DIALOG_ABORT:
                return kAborted;
            case DIALOG_QUIT:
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
    pages[slot] = page;
    last = slot;
    return true;
}

void Wizard::add(Dialog* page) {
    store(current + 1, page);
}

void Wizard::addLast(Dialog* page) {
    store(last + 1, page);
}

void Wizard::resetLast() {
    for (int i = current + 1; i <= last && i < kMaxPages; ++i) {
        if (pages[i] != nullptr) pages[i]->setDone(0);
    }
    last = current;
}

void Wizard::clear() {
    current = -1;
    last = -1;
    for (Dialog*& page : pages) page = nullptr;
}
