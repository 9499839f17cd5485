// Product archive extraction: the argument vectors and hook record handed to UzpAltMain, the
// extraction log kept by the hooks, archive sizes from listings, and the backup copies made
// before an installation (below their root by descriptor, never through a link).
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "product_keys.h"
#include "product_words.h"
#include "setupkit/extraction_log.h"
#include "setupkit/inst_util.h"
#include "setupkit/product.h"
#include "setupkit/rooted_tree.h"
#include "setupkit/setup_log.h"
#include "setupkit/terminal_screen.h"
#include "setupkit/uninstall_info.h"
#include "unzip_result_text.h"
#include "uzp_alt_main.h"

namespace keys = vq::keys;
using vq::words::shellWord;
using vq::words::splitList;
using vq::words::text;

int Product::unzipRename = 0;

namespace {

void (*gUnzipSigHandler)(int) = nullptr;

struct ResultText {
    int from, to;
    const char* text;
};

const ResultText kResultTexts[] = {
    {0, 1, ""},
    {2, 3, "Severe error found in zip archive\n"},
    {4, 7, "Memory allocation error during unzipping\n"},
    {9, 9, "Zip archive not found\n"},
    {11, 11, "No file found in zip archive\n"},
    {81, 81, "No file found in zip archive\n"},
    {50, 50, "Disk full\n"},
    {51, 51, "Unexpected EOF during archive processing\n"},
    {80, 80, "User interrupt\n"},
};

// The signals the extractor takes over; their dispositions are put back after each extraction.
constexpr int kExtractorSignals[] = {SIGINT, SIGTERM, SIGBUS, SIGSEGV};

class SavedSignals {
  public:
    SavedSignals() {
        for (int i = 0; i < 4; ++i) sigaction(kExtractorSignals[i], nullptr, &saved_[i]);
    }
    ~SavedSignals() {
        for (int i = 0; i < 4; ++i) sigaction(kExtractorSignals[i], &saved_[i], nullptr);
    }

  private:
    struct sigaction saved_[4];
};

// The errors the extractor reports as a full disk.
bool diskFull(int error) {
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

void say(const char* message) {
    ssize_t ignored = write(STDOUT_FILENO, message, std::strlen(message));
    (void)ignored;
}

}  // namespace

const char* unzipResultText(int result) {
    for (const ResultText& r : kResultTexts) {
        if (result >= r.from && result <= r.to) return r.text;
    }
    return result > 1 ? "Internal error\n" : "";
}

VqString Product::extract(const char* destination, const char* archive, const char* tarProgram,
                          const char* tarOptions) {
    std::fflush(stdout);
    std::fflush(stderr);
    if (tarProgram == nullptr) return unzip(destination, archive, tarOptions);
    return untar(destination, archive, tarProgram, "xof", tarOptions);
}

VqString Product::untar(const char* destination, const char* archive, const char* program,
                        const char* flags, const char* options) {
    std::string command = shellWord(program) + " " + shellWord(flags ? flags : "") + " " +
                          shellWord(archive ? archive : "");
    if (options != nullptr && *options != '\0') command += " " + shellWord(options);
    if (InstUtil::execProgram(command.c_str(), destination) != 0) {
        return VqString("Error untarring archive");
    }
    return VqString();
}

VqString Product::unzip(const char* destination, const char* archive, const char*) {
    UzpHooks record{};
    record.length = sizeof record;
    record.fileBegin = fileBegin;
    record.fileEnd = fileEnd;
    record.interruptHandler = gUnzipSigHandler != nullptr ? gUnzipSigHandler : sigHandler;
    record.userData = this;
    char program[] = "setup", overwrite[] = "-o", quiet[] = "-qq", into[] = "-d";
    std::string archivePath = archive ? archive : "", dest = destination ? destination : "";
    char* argv[] = {program, overwrite, quiet, &archivePath[0], into, &dest[0], nullptr};

    const char* logFile = get(keys::kLogFile);
    std::string logPath = text(setupDir) + "/" + (logFile ? logFile : "");
    if (logFile != nullptr &&
        InstUtil::createDirectory(text(InstUtil::dirName(logPath.c_str())).c_str(), 0755) == 0) {
        delete extractionLog;
        extractionLog = new ExtractionLog(logPath.c_str());
    }
    int result;
    {
        // The extractor leaves SIGINT to whatever handled it before (the program's own clean-up
        // of its answer file, for one), rather than to the default action.
        SavedSignals saved;
        result = UzpAltMain(6, argv, &record);
    }
    if (extractionLog != nullptr) {
        // A log that cannot be written fails the extraction as a file that cannot be written
        // does: without it neither a later run nor the uninstaller knows these files.
        if (extractionLog->write(logPath.c_str()) != 0 && result <= UZP_WARN)
            result = diskFull(errno) ? UZP_DISK : UZP_ERR;
        delete extractionLog;
        extractionLog = nullptr;
    }
    return VqString(unzipResultText(result));
}

void Product::unzipInfo(const char* archive) {
    UzpHooks record{};
    record.length = sizeof record;
    record.listingTotal = unzipEnd;
    record.userData = this;
    char program[] = "setup", list[] = "-l";
    std::string archivePath = archive ? archive : "";
    char* argv[] = {program, list, &archivePath[0], nullptr};
    UzpAltMain(3, argv, &record);
}

long Product::requiredDiskSpace(const VqString& source, NVPair* answers) {
    const char* archives = getInfo(answers, keys::kArchive);
    if (archives == nullptr) return 0;
    const char* sourcePath = get("SourcePath");
    std::string base = text(source) + "/";
    if (sourcePath != nullptr && *sourcePath != '\0') base += std::string(sourcePath) + "/";
    for (const std::string& name : splitList(archives)) unzipInfo((base + name).c_str());
    return archiveSize;
}

namespace {

bool isUnchangedEmptyFile(const char* name, long size) {
    size_t length = std::strlen(name);
    if (size != 0 || length == 0 || name[length - 1] == '/') return false;
    struct stat st;
    return lstat(name, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
}

}  // namespace

int Product::fileBegin(const char* name, void* product, unsigned long crc, long size) {
    Product* p = static_cast<Product*>(product);
    if (p == nullptr || p->extractionLog == nullptr) return 0;
    const char* logged = p->extractionLog->value(name);
    if (crc == 0) {
        // Directories and empty files: an empty file that this product's log already holds and
        // that is still empty is unchanged, so a second extraction leaves it alone too.
        const bool unchanged =
            logged != nullptr && std::strcmp(logged, "0") == 0 && isUnchangedEmptyFile(name, size);
        p->extractionLog->record(name, "0");
        return unchanged ? 1 : 0;
    }
    char crcText[32];
    std::snprintf(crcText, sizeof crcText, "%lu", crc);
    if (logged == nullptr || std::strcmp(logged, crcText) != 0) return 0;
    // Links are never taken for an unchanged file: what they point at is not what was logged.
    struct stat st;
    if (lstat(name, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return st.st_size == size ? 1 : 0;
}

void Product::fileEnd(const char* name, void* product, unsigned long crc, int renamed) {
    if (renamed) unzipRename = 1;
    Product* p = static_cast<Product*>(product);
    if (p == nullptr || p->extractionLog == nullptr) return;
    char crcText[32];
    std::snprintf(crcText, sizeof crcText, "%lu", crc);
    p->extractionLog->record(name, crcText);
}

void Product::unzipEnd(unsigned long totalBytes, void* product) {
    Product* p = static_cast<Product*>(product);
    if (p != nullptr) p->archiveSize += static_cast<long>(totalBytes / 1024 + 1);
}

void Product::sigHandler(int signal) {
    // The process ends here, so only the screen is put right; the texts go out with write(2).
    w_endwin();
    if (signal == SIGBUS) {
        say("Bus Error. Archive probably corrupt.\n");
        _exit(3);
    }
    if (signal == SIGSEGV) {
        say("Segmentation violation. Archive probably corrupt.\n");
        _exit(3);
    }
    say("Interrupt. Extraction aborts.\n");
    _exit(80);
}

void Product::messagePrn() {}

void Product::setUnzipSigHandler(void (*handler)(int)) {
    gUnzipSigHandler = handler;
}

namespace {

// Where a backup item lies: the tree it is reached through and its path in that tree. An item
// below the destination is walked from the destination; any other absolute item from "/".
struct BackupPlace {
    std::string base;
    std::string relative;
};

// The path without empty and "." names, which name the folder they are in (the walk below the
// root takes every name as it stands).
std::string withoutEmptyNames(const std::string& path) {
    std::string out;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        const std::string name = path.substr(start, slash - start);
        if (!name.empty() && name != ".") out += (out.empty() ? "" : "/") + name;
        start = slash + 1;
    }
    return out;
}

BackupPlace placeOf(const char* item, const std::string& destination) {
    if (*item != '/') return {destination, withoutEmptyNames(item)};
    std::string root = destination;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    const std::string path = item;
    if (root.size() > 1 && path.compare(0, root.size() + 1, root + "/") == 0)
        return {root, withoutEmptyNames(path.substr(root.size() + 1))};
    return {"/", withoutEmptyNames(path)};
}

// A copy stopped by what it found on disk is named in the log, and so is one that failed (errno
// tells why); a missing file is skipped without a word, as ever. The line is also the failure's
// text.
std::string warnNotCopied(RootedTree::Outcome outcome, const std::string& base,
                          const std::string& where) {
    const char* reason = nullptr;
    switch (outcome) {
        case RootedTree::kLink:
            reason = "a symbolic link";
            break;
        case RootedTree::kOutside:
            reason = "outside the server root";
            break;
        case RootedTree::kNotFolder:
            reason = "not a folder";
            break;
        case RootedTree::kNotRegular:
            reason = "not a regular file";
            break;
        case RootedTree::kFailed:
            reason = std::strerror(errno);
            break;
        default:
            return std::string();
    }
    const std::string path = (base == "/" ? "" : base) + "/" + where;
    setupLogMessage(WARN, "Setup", "Not copied, %s: %s", reason, path.c_str());
    return std::string("Not copied, ") + reason + ": " + path + "\n";
}

// "LogFile" as logUninstallInfo takes it: split at its first '/' into a folder and, up to the
// first '.' after it, a name; a value without '/' is both.
void splitLogFile(const char* logFile, std::string* logDir, std::string* logName) {
    if (logFile == nullptr) return;
    const std::string value = logFile;
    const size_t slash = value.find('/');
    if (slash == std::string::npos) {
        *logDir = *logName = value;
        return;
    }
    *logDir = value.substr(0, slash);
    *logName = value.substr(slash + 1);
    *logName = logName->substr(0, logName->find('.'));
}

// Where a component's extraction log names its backup copies.
struct CopyRecord {
    std::string serverRoot;  // empty: the component keeps no log
    std::string logDir;
    std::string logName;
    off_t before = -1;  // the log's length ahead of the last name recorded
};

// Names a backup copy in the component's extraction log (its folder made when the component has
// none yet) before the copy is made, so that a run killed at any point leaves no copy the log
// does not name: 0, or -1 (errno tells why).
int recordCopy(CopyRecord& record, const std::string& path) {
    if (record.serverRoot.empty() || record.logDir.empty()) return 0;
    InstUtil::createDirectory((record.serverRoot + "/setup/" + record.logDir).c_str(), 0755);
    return vq::appendUninstallInfo(record.serverRoot.c_str(), record.logDir.c_str(),
                                   record.logName.c_str(), path.c_str(), &record.before);
}

// A copy that was not made leaves no name in the log. errno stays as the copy left it.
void forgetCopy(const CopyRecord& record) {
    if (record.serverRoot.empty() || record.logDir.empty()) return;
    const int error = errno;
    vq::cutUninstallInfo(record.serverRoot.c_str(), record.logDir.c_str(), record.logName.c_str(),
                         record.before);
    errno = error;
}

}  // namespace

VqString Product::backupFiles(const char* key, const VqString& destination,
                              const VqString& serverRoot) {
    if (info == nullptr || key == nullptr) return VqString();
    bool backup = strcasecmp(key, "BackupFiles") == 0;
    char suffix[32] = "backup";
    if (backup) {
        std::time_t now = std::time(nullptr);
        struct tm utc;
        gmtime_r(&now, &utc);
        std::strftime(suffix, sizeof suffix, "%Y%m%d%H%M%S", &utc);
    }
    CopyRecord record;
    if (backup && serverRoot.data() != nullptr) record.serverRoot = text(serverRoot);
    splitLogFile(get(keys::kLogFile), &record.logDir, &record.logName);
    char** items = info->getListItems(key);
    std::string failure;
    for (char** item = items; item && *item && failure.empty(); ++item) {
        // Users other than root may own the folders of these files: the copy is made through
        // them without following a link at either end.
        const BackupPlace place = placeOf(*item, text(destination));
        const RootedTree tree(place.base);
        const std::string copy = place.relative + "." + suffix;
        // A copy the log could not name would outlive the product: none is made.
        const std::string path = (place.base == "/" ? "" : place.base) + "/" + copy;
        if (recordCopy(record, path) != 0) {
            failure = warnNotCopied(RootedTree::kFailed, place.base, place.relative);
            break;
        }
        std::string where;
        const RootedTree::Outcome outcome = tree.copy(place.relative, copy, &where);
        if (outcome != RootedTree::kDone) forgetCopy(record);
        if (outcome == RootedTree::kFailed) {
            failure = warnNotCopied(outcome, place.base, place.relative);
        } else if (outcome != RootedTree::kDone) {
            warnNotCopied(outcome, place.base, where);
        }
    }
    NVPair::freeListItems(items);
    return VqString(failure.c_str());
}

void Product::restoreFiles(const VqString& destination) {
    if (info == nullptr) return;
    char** items = info->getListItems("RestoreFiles");
    for (char** item = items; item && *item; ++item) {
        const BackupPlace place = placeOf(*item, text(destination));
        const RootedTree tree(place.base);
        const std::string copy = place.relative + ".backup";
        std::string where;
        const RootedTree::Outcome outcome = tree.copy(copy, place.relative, &where);
        if (outcome == RootedTree::kDone)
            tree.removeFile(copy);
        else
            warnNotCopied(outcome, place.base,
                          outcome == RootedTree::kFailed ? place.relative : where);
    }
    NVPair::freeListItems(items);
}
