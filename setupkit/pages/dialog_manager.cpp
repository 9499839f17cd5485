// DialogManager's own part: the answers store, the installation mode and type, and the
// process-wide switch between full-screen mode and plain terminal output.
#include "setupkit/dialog_manager.h"

#include "setupkit/terminal_screen.h"

int DialogManager::_winMode = 0;

DialogManager::DialogManager(int mode, int installType)
    : defaultScript_(nullptr), installMode_(mode), type_(installType) {}

DialogManager::~DialogManager() = default;

void DialogManager::enableWinMode() {
    if (_winMode) {
        w_refresh();
        return;
    }
    w_initscr();
    _winMode = 1;
}

void DialogManager::disableWinMode() {
    if (_winMode) w_endwin();
}

void DialogManager::newPage() {
    if (_winMode) new_page();
}
