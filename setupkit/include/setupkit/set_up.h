// SetUp: the common base of the two setup programs' application objects. It holds the
// directories the program works with, the user's defaults, the server root, the answers, the page
// sequencer and two suites (the one being installed or removed and the one already installed),
// offers the configuration-directory checks the shared pages call, and ends the program.
#ifndef VQ_SET_UP_H
#define VQ_SET_UP_H

#include "setupkit/components.h"
#include "setupkit/dialog_manager.h"
#include "setupkit/installer_services.h"
#include "setupkit/nv_pair.h"
#include "setupkit/product.h"
#include "setupkit/vq_string.h"

class SetUp {
  public:
    SetUp();
    ~SetUp();
    SetUp(const SetUp&) = delete;
    SetUp& operator=(const SetUp&) = delete;

    Product* newFarrowend() { return &newSuite; }
    Product* oldFarrowend() { return &oldSuite_; }

    // Loads the suite installed under root (once per root): 0, or -1 for a missing directory,
    // an unreadable 'setup/setup.inf' or a suite without components.
    int getInstalledProducts(const VqString& root);
    // Copies the server root's recorded configuration-directory settings into the answers: 0
    // when a usable LDAP URL is recorded, else -1 with the answers unchanged.
    int existingLdapCheck();
    // Checks a directory URL (and the search identity, when set): empty when it passed, else the
    // text for a malformed URL, a wrong base suffix or an unreachable server.
    VqString verifyLdapServer(const char* url);
    // Checks an administrator against a directory: empty, or the page text of what failed.
    VqString verifyLdapUser(const char* url, const char* user, const char* password);
    // Reads '$HOME/.vqsetup-default' (format 1) into userDefaults; nothing without HOME.
    void initUserDefault();
    // The default administrator password the programs offer: the user's "ConfigDirectoryAdminPwd"
    // when the defaults file names one (empty: none), else the build setting
    // VQ_DEFAULT_ADMIN_PASSWORD. Null when there is none.
    const char* defaultAdminPassword() const;
    // Removes the temporary answer file, leaves full-screen mode and ends the process.
    [[noreturn]] void terminate(int status);

    // The installer's checks that the shared pages ask for; set by the derived class.
    void setInstallerServices(InstallerServices* services) { installerServices_ = services; }
    InstallerServices* getInstallerServices() const { return installerServices_; }

    VqString currentDir;
    VqString tempDir;  // currentDir when writable, else the temporary directory
    VqString sourceDir;
    NVPair userDefaults;
    VqString serverRoot;
    NVPair installedInfo;
    NVPair* answers;  // made by the derived class
    VqString tempAnswerFile;
    DialogManager* wizard;  // made by the derived class

  protected:
    // NOLINTNEXTLINE(readability-identifier-naming): the installer's design names it
    Product newSuite;

  public:
    Components* newComponents;

  protected:
    Product oldSuite_;

  public:
    Components* oldComponents;
    VqString searchDN;
    VqString searchPassword;

  private:
    InstallerServices* installerServices_;
};

#endif
