// InstallerServices: the five checks that the shared pages ask of their parent application. The
// installer answers them against the configuration directory; the uninstaller gives fixed answers.
// SetUp holds one of these; the pages reach it through their parent.
#ifndef VQ_INSTALLER_SERVICES_H
#define VQ_INSTALLER_SERVICES_H

#include "setupkit/setup_bool.h"
#include "setupkit/vq_string.h"

class InstallerServices {
  public:
    virtual ~InstallerServices() = default;

    // Checks that user may install into the administration domain (a passing check may write
    // the domain's preferences entry). Empty when passed, else the page's error text.
    virtual VqString verifyInstallPrivilege(const char* url, const char* user, const char* password,
                                            const char* domain) = 0;
    // Checks that the administration domain exists in the directory at url. Empty when it does,
    // else the page's error text.
    virtual VqString verifyInstallDomain(const char* url, const char* domain) = 0;
    // True when a selected component needs a user directory and the directory is used at all.
    virtual Bool needUserDirAuth() = 0;
    // Finds the user directory: its URL, bind DN and password are handed out as new strings the
    // caller frees (each out-pointer may be null). Empty when found, else the message.
    virtual VqString getUserDirectory(const char* url, const char* user, const char* password,
                                      const char* domain, char** userDirectoryUrl, char** bindDN,
                                      char** bindPassword) = 0;
    // The configuration directory recorded under the server root, as new strings the caller
    // frees; false when none is recorded.
    virtual Bool getLocalLdapInfo(char** url, char** adminId, char** domain) = 0;
};

#endif
