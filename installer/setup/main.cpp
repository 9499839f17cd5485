// The `setup` program: one Installer carries the run.
#include <cstdlib>

#include "installer.h"

int main(int argc, char** argv) {
    initSignalHandler();
    // The screen layer ends the process itself on input it cannot take; the answer file must
    // not outlive that either.
    std::atexit(removeRememberedAnswerFile);
    installer = new Installer(argc, argv);
    int status = 1;
    if (installer->init() == 0) status = installer->run();
    // Every way out leaves no answer file behind.
    installer->removeTempAnswerFile();
    delete installer;
    installer = nullptr;
    return status;
}
