// UnInstaller: the application object of the uninstall program. It finds the server root from
// where the program lies, loads the installed suite, takes the choice of components (all of them
// in silent mode), runs each product's removal programs around the deletion of its files, and
// rewrites or removes the suite records and, when nothing else is left, the server root.
#ifndef VQ_UN_INSTALLER_H
#define VQ_UN_INSTALLER_H

#include <string>

#include "setupkit/installer_services.h"
#include "setupkit/nv_pair.h"
#include "setupkit/set_up.h"
#include "setupkit/setup_bool.h"

class UnInstaller : public SetUp {
  public:
    UnInstaller(int argc, char** argv);
    ~UnInstaller();

    void getOptions(int argc, char** argv);
    void initDefaultAnswer(NVPair* answers);
    int init();
    int initDialog();
    void run();
    // Removes the chosen components: 0, or -1 when the answer file could not be written (nothing
    // is removed then).
    int unInstall();
    void unInstallHiddenComponents(Product& product);
    void unInstallComponent(Product* product);
    void updateFarrowendInfo();
    Bool serverRootEmpty() const;
    static void signalHandler(int sig);
    // The program's exit status after run(): 0, or 1 when the answer file or a record could not
    // be written.
    int exitStatus() const { return exitStatus_; }

    int silent;

  private:
    // Writes the answers, owner-only, to a new temporary file; false when it cannot.
    bool writeAnswerFile();
    // Writes a record the removal changed. One that cannot be written is named on standard error
    // and fails the run; it is replaced whole or not at all, so a later run still reads it.
    void rewriteRecord(const NVPair& record, const std::string& path);
    // "continue [n]?" after a failed step: true when the user goes on.
    bool askContinue(const Product* product) const;

    NVPair answerStore_;
    int exitStatus_ = 0;
};

// The one uninstaller of the process; the interrupt handler reaches it here.
extern UnInstaller* uninstaller;

// The installer checks, answered as the uninstaller needs them: every check passes and nothing
// is found or written.
class UninstallerServices : public InstallerServices {
  public:
    VqString verifyInstallPrivilege(const char* url, const char* user, const char* password,
                                    const char* domain) override;
    VqString verifyInstallDomain(const char* url, const char* domain) override;
    Bool needUserDirAuth() override;
    VqString getUserDirectory(const char* url, const char* user, const char* password,
                              const char* domain, char** userDirectoryUrl, char** bindDN,
                              char** bindPassword) override;
    Bool getLocalLdapInfo(char** url, char** adminId, char** domain) override;
};

#endif
