// The uninstall program: removes installed suite products from the server root it lies in.
#include <csignal>
#include <cstdlib>

#include "un_installer.h"

void uninstallerAtExit();

int main(int argc, char** argv) {
    std::signal(SIGINT, UnInstaller::signalHandler);
    // The screen layer may end the process on bad input; the answer file must not outlive it.
    std::atexit(uninstallerAtExit);
    uninstaller = new UnInstaller(argc, argv);
    if (uninstaller->init() == 0) uninstaller->run();
    delete uninstaller;
    uninstaller = nullptr;
    return 0;
}
