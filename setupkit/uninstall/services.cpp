// What the uninstaller answers to the installer checks of the shared pages: it installs nothing,
// so every check passes and nothing is looked up.
#include "un_installer.h"

VqString UninstallerServices::verifyInstallPrivilege(const char*, const char*, const char*,
                                                     const char*) {
    return VqString("");
}

VqString UninstallerServices::verifyInstallDomain(const char*, const char*) {
    return VqString("");
}

Bool UninstallerServices::needUserDirAuth() {
    return 0;
}

VqString UninstallerServices::getUserDirectory(const char*, const char*, const char*, const char*,
                                               char**, char**, char**) {
    return VqString("");
}

Bool UninstallerServices::getLocalLdapInfo(char**, char**, char**) {
    return 1;
}
