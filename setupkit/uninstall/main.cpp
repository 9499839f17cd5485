// The uninstall program: removes installed suite products from the server root it lies in.
#include <signal.h>

#include <cstdlib>
#include <cstring>

#include "setupkit/terminal_screen.h"
#include "un_installer.h"

void uninstallerAtExit();

int main(int argc, char** argv) {
    w_save_terminal();
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = UnInstaller::signalHandler;
    sigemptyset(&action.sa_mask);
    // A hang-up or a kill must not leave the answer file (it holds the password) behind either,
    // nor Control-\ or a reader of the output that went away. SIGPIPE is caught, not ignored:
    // output is written in many places that do not check it, and an ignored SIGPIPE would be
    // inherited by the product programs.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) sigaction(sig, &action, nullptr);
    // The screen layer may end the process on bad input; the answer file must not outlive it.
    std::atexit(uninstallerAtExit);
    uninstaller = new UnInstaller(argc, argv);
    if (uninstaller->init() == 0) uninstaller->run();
    const int status = uninstaller->exitStatus();
    delete uninstaller;
    uninstaller = nullptr;
    return status;
}
