// Product: one installable unit of the suite (the suite itself, a top-level product with its own
// information file, or a component), its description, selection state and version checks.
// Products form a tree through their `children` lists.
#ifndef VQ_PRODUCT_H
#define VQ_PRODUCT_H

#include <memory>
#include <string>
#include <vector>

#include "setupkit/nv_pair.h"
#include "setupkit/setup_bool.h"
#include "setupkit/vq_string.h"

class Components;
class ExtractionLog;
class Inet;

// How the setup program runs: 1 interactive, 2 silent, 4 binaries only.
enum InstallMode : int { kInstallInteractive = 1, kInstallSilent = 2, kInstallBinariesOnly = 4 };

// Set by the programs' -S option (operating-system-integrated mode): product programs get " -S".
extern int KesmarVandrel;
// Set by the installer's -r option (reconfiguration).
extern int KesmarReconfig;

// 0 normal product, 1 "Update", 2 "Patch".
enum PackageType { kPackageNormal = 0, kPackageUpdate = 1, kPackagePatch = 2 };

class Product {
  public:
    Product();
    // Takes info as the description without loading anything; the caller keeps the store.
    explicit Product(NVPair* info);
    ~Product();
    Product(const Product&) = delete;
    Product& operator=(const Product&) = delete;

    // Resets the flags, gives an empty children list and drops the extraction log.
    void init();
    // Deletes the children (with every product below) and the extraction log.
    void clean();

    // Loads a suite from '<dir>/<file>'; 0 when at least one product loaded, else -1.
    int retrieveFarrowend(const VqString& dir, const char* file);
    // Loads one top-level product from '<dir>/<file>', named nickName when the file has no
    // "NickName"; 0 or -1.
    int retrieveProduct(const VqString& dir, const char* file, const char* nickName);
    // Builds a product tree over a download description that the caller keeps; 0 or -1.
    int retrieveDownloadProduct(NVPair* info);
    // Fetches the description's files; 0 when the last fetched file arrived, -1 when it did not,
    // or createDirectory's code when the target directory cannot be made.
    int download(Inet& inet, const char* source, const char* destination);

    const char* get(const char* key) const;
    void set(const char* key, const char* value);
    // The value in the answers' section named by this product's "NickName", else its own.
    const char* getInfo(NVPair* answers, const char* key);
    Bool isChecked() const;
    Bool isMandatory() const;
    Bool isVisible() const;
    PackageType packageType() const;

    int numComponents() const;
    int numVisibleComponents() const;
    Product* getComponent(int i) const;
    Product* getComponent(const char* nickName) const;
    // Appends every product without components at or below this one, depth first. The products
    // stay owned by their parents: an empty `out` is made non-owning here.
    void getAllComponents(Components& out);
    // A new store (caller deletes) mapping each dependency's nick name to its required version
    // ("4.0" when none is given), or null when the list is missing or empty.
    NVPair* dependencies(const char* key) const;

    long getArchiveSize() const { return archiveSize; }
    void setArchiveSize(long size) { archiveSize = size; }

    void selectDefaults();
    void selectAll();
    void deSelectAll();

    // This (new) product against an installed one: one of Compatibility, or with compareBuilds
    // and the same version, the comparison of the build numbers (negative, 0 or positive).
    enum Compatibility : int {
        kUpgradeAllowed = 1,
        kSameVersion = 0,
        kInstalledTooOld = -1,  // the installed version is too old to upgrade
        kThisIsOlder = -2,
    };
    int checkCompatibility(const Product* installed, Bool compareBuilds) const;
    int checkSecurity(const Product* installed) const;
    Bool isIdentical(const Product* installed) const;

    NVPair* info;  // the description; owned only when this product read or made it
    Bool selected;
    Bool failed;
    Bool preconfigured;
    Bool installed;
    Bool compatible;
    Bool securityCompatible;
    Bool older;
    Bool identical;
    Components* children;          // owned, always present
    ExtractionLog* extractionLog;  // owned, null unless an archive is being extracted
    VqString setupDir;
    long archiveSize;

    // When 0, security levels are not compared (checkSecurity gives 1).
    static int _needSecurity;

    // Archive extraction (product_extract.cpp). Results are error texts, empty on success.
    // Extracts one archive into destination: unzip() when tarProgram is null (as the kit always
    // passes it), else untar() with flags "xof".
    VqString extract(const char* destination, const char* archive, const char* tarProgram,
                     const char* tarOptions);
    // Runs '<program> <flags> <archive> [<options>]' in destination, each word quoted for the
    // shell; "Error untarring archive" when it fails.
    VqString untar(const char* destination, const char* archive, const char* program,
                   const char* flags, const char* options);
    // Extracts a zip archive, skipping files that its extraction log shows unchanged and logging
    // every file written; a log that cannot be written fails it as a file would. options are not
    // used.
    VqString unzip(const char* destination, const char* archive, const char* options);
    // Adds the archive's uncompressed size (KB, plus one) to archiveSize.
    void unzipInfo(const char* archive);
    // archiveSize after listing every archive of "Archive" (answers first); 0 without archives.
    long requiredDiskSpace(const VqString& source, NVPair* answers);
    // Copies the files of the list `key` ("BackupFiles": '<file>.<UTC time>', logged for removal
    // at uninstallation; "RestoreFiles": '<file>.backup'), below destination unless absolute.
    // A file that is not there is skipped; one that is there but cannot be copied (or whose copy
    // cannot be logged) stops the copies: the result is then the logged line, else empty.
    VqString backupFiles(const char* key, const VqString& destination, const VqString& serverRoot);
    // Puts each "RestoreFiles" file back from its '.backup' copy and removes the copy.
    void restoreFiles(const VqString& destination);

    // The extractor's hooks; `product` is the Product being extracted.
    static int fileBegin(const char* name, void* product, unsigned long crc, long size);
    static void fileEnd(const char* name, void* product, unsigned long crc, int renamed);
    static void unzipEnd(unsigned long totalBytes, void* product);
    static void sigHandler(int signal);
    static void messagePrn();
    // The handler later extractions install for SIGINT, SIGTERM, SIGBUS and SIGSEGV (null:
    // sigHandler).
    static void setUnzipSigHandler(void (*handler)(int));
    // Set to 1 when the extractor had to rename a file that it could not replace.
    static int unzipRename;

    // Product programs (product_programs.cpp). Each runs through the shell with every part the
    // kit adds (the server-root prefix, the answer file, the log) quoted; the result is the wait
    // status with the exit code in its second byte (PreInstall's 7: 1792), a program killed by
    // a signal as exit code 128 + signal, -1 when it could not be run, 0 without a program.
    // installType: "1" express, "2" typical (null), "3" custom. Runs in '<source>/<SourcePath>'.
    int preInstall(const VqString& serverRoot, const VqString& source, const char* installType,
                   InstallMode mode, const char* logFile, const char* answerFile) const;
    // Runs PostInstall in serverRoot; after a zero status (or without one) the schema and LDIF
    // files go to the configuration directory, and the LDIF step's result is returned.
    int postInstall(const VqString& serverRoot, const VqString& source, const char* answerFile,
                    const NVPair* answers) const;
    int insertSchemaFiles(const VqString& source, const NVPair* answers) const;
    int insertLdifFiles(const VqString& source, const NVPair* answers) const;
    // Backups, then the archives of "Archive" into "Destination" (else serverRoot): the backup
    // failure (nothing is extracted then) or the first extraction error, or empty.
    VqString install(const VqString& serverRoot, const VqString& source, NVPair* answers);
    // unInstall's results: every file of the log went (or was kept by the keep lists, or lies
    // outside the root), and the log with them; or some stayed, and so did the log, with their
    // names only.
    enum RemovalResult : int { kRemoved = 0, kNotAllRemoved = 1 };
    // Deletes the files of the product's extraction log except what "KeepFiles" and
    // "KeepDirectories" keep, then the log; moves PostUnInstall out of the way first. A
    // RemovalResult; a warning for each file that stayed goes to the install log and, when
    // notRemoved is given, there as well.
    int unInstall(const VqString& serverRoot, std::vector<std::string>* notRemoved = nullptr) const;
    int preUnInstall(const VqString& serverRoot, const char* answerFile) const;
    int postUnInstall(const VqString& serverRoot, const char* answerFile) const;
    // Moves a program that lies inside serverRoot to '<serverRoot>/<base name>-post' (renamed,
    // else copied with its mode) and makes `program` that path; a program outside the server
    // root, or one that can be neither moved nor copied, keeps its path (made absolute).
    void relocate(const char* serverRoot, VqString& program) const;
    // Writes the description, time-stamped, to '<ServerRoot>/bin/<NickName>/prodinfo' with the
    // answers' "ServerRoot"; 0 or -1.
    int updateInstalledInfo(NVPair* answers, const VqString& source, const VqString& target);

  private:
    // Makes info a store this product owns; the old one goes after the children that viewed it.
    void adoptInfo(NVPair* store);
    void addChildOver(NVPair* view);

    std::unique_ptr<NVPair> ownedInfo_;
};

#endif
