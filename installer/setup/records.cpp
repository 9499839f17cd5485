// The installed suite's records under the server root's "setup" folder, the version attributes in
// the configuration directory, and the clean-up at the end of a run.
#include "installer.h"

void Installer::updateFarrowendInfo() {}

void Installer::updateModuleInfo(const Product& p, NVPair* record) {
    (void)p;
    (void)record;
}

void Installer::updatePatchInfo(Product* patch, NVPair* record) {
    (void)patch;
    (void)record;
}

void Installer::updateVersionInfo(const Product* p) {
    (void)p;
}

void Installer::cleanUp() {
    removeTempAnswerFile();
}
