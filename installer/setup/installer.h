// Installer: the application object of the `setup` program. It reads the command line, loads the
// suite of its source folder, prepares the answers and the install log, runs the silent checks and
// answers the checks the kit's directory pages call back.
#ifndef VQ_INSTALLER_H
#define VQ_INSTALLER_H

#include <string>

#include "setupkit/components.h"
#include "setupkit/installer_services.h"
#include "setupkit/page_texts.h"
#include "setupkit/product.h"
#include "setupkit/set_up.h"
#include "setupkit/setup_bool.h"
#include "setupkit/vq_string.h"

class Installer : public SetUp, public InstallerServices {
  public:
    Installer(int argc, char** argv);
    ~Installer() override;

    // 0, or -1 after its message went to standard error.
    int init();
    void initDefaultAnswer(NVPair* a);
    int initDialog();
    // Runs the chosen road; the exit status of the run (0, or 1 after a Fatal log line).
    int run();

    // getNewProducts's results (the values are the design's): loaded (or already loaded from
    // dir), no such file, no component loaded.
    enum LoadResult : int { kSuiteLoaded = 0, kNoInfoFile = -1, kNoComponents = -2 };
    // doSilentInstall's results (the design's values): every check passed, or one failed after
    // its Fatal line.
    enum SilentResult : int { kAnswersAccepted = 0, kAnswersRefused = -1 };
    // checkPatch's results (the design's values): the patch applies, its target is not
    // installed, the installed target's version differs, or the security levels differ.
    enum PatchCheck : int {
        kPatchApplies = 0,
        kPatchTargetMissing = 1,
        kPatchVersionDiffers = 2,
        kPatchSecurityDiffers = 3
    };

    // A LoadResult.
    int getNewProducts(const VqString& dir, const char* file);
    void refreshNewProducts();

    // A SilentResult.
    int doSilentInstall();
    // The pages: the sequencer's DialogManager::RunResult (kFinished, kAborted, kQuit).
    int doInteractiveInstall();
    // Console components ("IsHvm" True): some, every one; selectAllClients chooses every one and
    // every top-level component with sub-components.
    Bool hasClients() const;
    Bool allClients() const;
    void selectAllClients();
    // Leaves full-screen mode and prints the end of a successful interactive run.
    void printFinishText();
    // 0, or -1 after its message went to standard output and the log.
    int doBinaryInstall();

    // The product steps. The two program phases give the result of the last chosen top-level
    // component (0, an exit status, 128 + a signal, -1 when a program could not be started), or
    // -1 without running any when the answer file could not be written.
    int preInstall();
    int postInstall();
    int doPreOrPostInstall(Product& p, const char* phase);
    // Extraction: 0; an extraction error ends the program with status 1.
    int install();
    int installFarrowend();
    int doInstall(const Product& p);
    // Under -S, in place of extraction: the chosen components as per-level "Components" lists.
    void updateKesmarInfo(const Product& p, int level);

    // The checks: each gives an empty text when it passed, else the message.
    VqString checkServerRoot(const char* path);
    VqString checkInstallable(Components* list);
    VqString checkComponentsDependency(Components* list);
    VqString checkComponentsDependency(Components* list, int later);
    int getUILocation(const char* nickName) const;
    VqString verifyFrwUser(const char* user);
    VqString verifyFrwGroup(const char* user, const char* group);
    Bool needLdapInfo();
    Bool needLdapCheck(const Product* ds, const Components* topLevel);
    VqString verifyInstallPrivilege(const char* url, const char* adminID, const char* adminPwd,
                                    const char* domain) override;

    void skipInvalidComponents();
    void checkInstalled();
    Bool checkUpdate(Product* p);
    // A PatchCheck.
    int checkPatch(Product* p);
    void selectComponentDependency(Components* chosenList, Components* installedList);
    long requiredDiskSpace();
    Bool checkDiskSpace();

    // What the kit's directory pages call back.
    VqString verifyInstallDomain(const char* url, const char* domain) override;
    Bool needUserDirAuth() override;
    VqString getUserDirectory(const char* url, const char* adminID, const char* adminPwd,
                              const char* domain, char** userURL, char** bindDN,
                              char** bindPwd) override;
    Bool getLocalLdapInfo(char** url, char** adminID, char** domain) override;
    Bool needDomainName() const { return requireDomain; }

    // The installed suite's records under <serverRoot>/setup: the suite file, one module file
    // per chosen top-level component (with its sub-components as sections) and the patch files.
    void updateFarrowendInfo();
    // Records p's chosen sub-components: each top-level one into its own module file when record
    // is null, else as sections of record.
    void updateModuleInfo(const Product& p, NVPair* record);
    void updatePatchInfo(Product* patch, NVPair* record);
    // The version attributes of p in the configuration directory (when p uses it).
    void updateVersionInfo(const Product* p);
    // Puts back protected files, writes the installation cache outside silent mode and removes
    // the temporary answer file.
    void cleanUp();

    void startLogging();
    // Removes the temporary answer file (it may hold passwords).
    void removeTempAnswerFile();
    void stopLogging();

    Product* suite() { return &newSuite; }

    int mode;
    int installType;
    VqString loadedSourceDir;
    VqString scriptFile;
    VqString logFile;
    Bool configDirectoryNeeded;
    Bool compareBuilds;
    VqString infoFile;
    Bool keepCache;
    Bool preInstallOnly;
    Bool requireDomain;

  private:
    // What one group of the silent checks found: everything passed; a failure was noted and the
    // checks go on (the run fails at their end); or a failure ended the checks.
    enum class AnswerCheck { kPassed, kMarked, kRefused };

    void getOptions(int argc, char** argv);
    // The silent checks in their order, each group logging its failures as Fatal lines: the
    // suite, the components and the server root (all three reported); the selection the answers
    // make; the host, the system user and group; the configuration directory (when needed); the
    // user directory (when needed).
    AnswerCheck checkSilentBasics();
    AnswerCheck selectFromAnswers();
    AnswerCheck checkHostAndUser();
    AnswerCheck checkConfigDirectoryAnswers();
    AnswerCheck checkUserDirectoryAnswers();
    // The URL, the ID and password answers named, and the login: false after a Fatal line.
    bool checkDirectoryLogin(const char* url, const char* idKey, const char* pwdKey,
                             const char** id, const char** pwd);
    // Writes a Fatal line with component "Setup"; the run then ends with status 1.
    void logFatal(const VqString& text);
    void logInfo(const char* text);
    void logWarning(const VqString& text);
    // The answers for the product programs: the temporary answer file written whole (0), or -1
    // after a Fatal line and the same on standard error; and the answers read back into the same
    // store.
    int writeAnswerFile();
    void readAnswersBack();
    // Marks p failed; a silent run logs it and goes on, an interactive one asks.
    void programFailed(Product& p);
    void announceExtraction(const Product& p, bool logged);
    // Extracts p's archives; an error ends the program with status 1.
    void extract(Product& p);
    // Makes the record's folder (0755) and writes the record in format 1 to path; a record that
    // cannot be written whole is a Fatal line (the old one stays as it was).
    void writeRecord(NVPair& record, const std::string& path);
    // The installation cache <serverRoot>/setup/install.inf (no passwords, owner-only).
    void writeInstallCache();
    // Sets serverRoot the way every road spells it: absolute, without trailing '/'.
    VqString spellServerRoot(const char* path) const;
    // Selected and not failed.
    static bool chosen(const Product* p) { return p->selected && !p->failed; }

    bool fatalLogged_;
    bool productFailed_;
};

// The one application object of the run.
extern Installer* installer;

void initSignalHandler();
extern "C" void signalHandler(int sig);
// Keeps the path the signal handler removes (the temporary answer file) in a static buffer.
void rememberAnswerFileForSignals(const char* path);
// Removes that file; also registered with atexit, for the screen layer's exit on bad input.
void removeRememberedAnswerFile();

#endif
