// The product's own programs: the command lines of PreInstall, PostInstall, PreUnInstall and
// PostUnInstall, installing a product's archives, moving the post-uninstall program out of the
// way of the file removal, and the installed-product record.
//
// A program value may carry its own arguments and running it is the job, so it goes to the shell
// as written; every part the kit adds (the server-root prefix, the answer file, the log) is one
// quoted word, so a server root such as "/opt/my srv" or "/opt/x;rm -rf ~" runs only the program.
#include <limits.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "product_keys.h"
#include "product_words.h"
#include "setupkit/answer_keys.h"
#include "setupkit/inst_util.h"
#include "setupkit/product.h"

int KesmarVandrel = 0;
int KesmarReconfig = 0;

namespace keys = vq::keys;
using vq::words::realPath;
using vq::words::shellWord;
using vq::words::splitList;
using vq::words::startsWith;
using vq::words::text;

namespace {

constexpr char kPreInstall[] = "PreInstall";
constexpr char kPostInstall[] = "PostInstall";
constexpr char kPreUnInstall[] = "PreUnInstall";
constexpr char kSourcePath[] = "SourcePath";
constexpr char kForceExpressInstall[] = "ForceExpressInstall";
constexpr char kDestination[] = "Destination";
using vq::answers::kServerRoot;

bool present(const char* value) {
    return value != nullptr && *value != '\0';
}

// The shell's status as callers read it: a program killed by a signal is the failure 128 +
// signal (never a status whose exit code reads 0), and -1 stays -1.
int runProgram(const std::string& command, const char* dir) {
    int status = InstUtil::execProgram(command.c_str(), dir);
    if (status == -1) return -1;
    if (WIFSIGNALED(status)) return (128 + WTERMSIG(status)) << 8;
    return status;
}

// A program value as a command word: an absolute value as written (a relocated program keeps its
// server-root prefix quoted), a relative one below the quoted server root.
std::string programCommand(const std::string& root, const char* value) {
    std::string program = value;
    if (program[0] == '/') {
        if (!root.empty() && startsWith(program, root + "/"))
            return shellWord(root.c_str()) + program.substr(root.size());
        return program;
    }
    return shellWord(root.c_str()) + "/" + program;
}

// The suffix of the install programs: " -S" [" -r"] in operating-system-integrated mode, else
// " -r" when the product replaces an installed one.
std::string installSuffix(const Product& product) {
    if (KesmarVandrel) return KesmarReconfig ? " -S -r" : " -S";
    return product.identical || product.installed ? " -r" : "";
}

}  // namespace

int Product::preInstall(const VqString&, const VqString& source, const char* installType,
                        InstallMode mode, const char* logFile, const char* answerFile) const {
    std::string type = installType != nullptr ? installType : "2";
    if (type == "2" && keys::isTrue(get(kForceExpressInstall))) type = "1";
    const char* program = get(kPreInstall);
    if (!present(program)) return 0;
    std::string command = std::string("./") + program;
    if (mode == kInstallSilent)
        command += " -s -l " + shellWord(logFile);
    else
        command += " -m " + shellWord(type.c_str());
    command += " -f " + shellWord(answerFile) + installSuffix(*this);
    const char* sourcePath = get(kSourcePath);
    std::string dir = text(source) + "/" + (sourcePath != nullptr ? sourcePath : "");
    return runProgram(command, dir.c_str());
}

int Product::postInstall(const VqString& serverRoot, const VqString& source, const char* answerFile,
                         const NVPair* answers) const {
    const char* program = get(kPostInstall);
    if (present(program)) {
        std::string command = programCommand(text(serverRoot), program) + " -f " +
                              shellWord(answerFile) + installSuffix(*this);
        int status = runProgram(command, serverRoot.data());
        if (status != 0) return status;
    }
    insertSchemaFiles(source, answers);
    return insertLdifFiles(source, answers);
}

int Product::preUnInstall(const VqString& serverRoot, const char* answerFile) const {
    const char* program = get(kPreUnInstall);
    if (!present(program)) return 0;
    std::string command = programCommand(text(serverRoot), program) + " -f " +
                          shellWord(answerFile) + (KesmarVandrel ? " -S" : "");
    return runProgram(command, nullptr);
}

int Product::postUnInstall(const VqString& serverRoot, const char* answerFile) const {
    const char* program = get(keys::kPostUnInstall);
    if (!present(program)) return 0;
    std::string command =
        programCommand(text(serverRoot), program) + " -f " + shellWord(answerFile);
    return runProgram(command, nullptr);
}

VqString Product::install(const VqString& serverRoot, const VqString& source, NVPair* answers) {
    const char* destination = getInfo(answers, kDestination);
    VqString target = present(destination) ? VqString(destination) : serverRoot;
    setupDir = VqString((text(serverRoot) + "/setup").c_str());
    // Without its copies, an administrator's edited file would be lost to the extraction.
    VqString error = backupFiles("BackupFiles", target, serverRoot);
    if (error == "") error = backupFiles("RestoreFiles", target, serverRoot);
    if (!(error == "")) return error;
    const char* sourcePath = get(kSourcePath);
    std::string base = text(source) + "/" + (sourcePath != nullptr ? sourcePath : "") + "/";
    for (const std::string& name : splitList(getInfo(answers, keys::kArchive))) {
        error = extract(target.data(), (base + name).c_str(), nullptr, nullptr);
        if (!(error == "")) break;
    }
    return error;
}

void Product::relocate(const char* serverRoot, VqString& program) const {
    const std::string root = serverRoot != nullptr ? serverRoot : "";
    std::string path = text(program);
    if (path.empty()) return;
    if (path[0] != '/') path = root + "/" + path;
    program = path.c_str();
    // Only a program of the product's own tree moves; anything else is left where it is (and is
    // never deleted on the product's behalf).
    if (root.empty()) return;
    const std::string physicalRoot = realPath(root);
    const std::string physicalDir = realPath(text(InstUtil::dirName(path.c_str())));
    bool inside =
        startsWith(path, root + "/") || (!physicalRoot.empty() && !physicalDir.empty() &&
                                         startsWith(physicalDir + "/", physicalRoot + "/"));
    if (!inside) return;
    const std::string target = root + "/" + text(InstUtil::fileName(path.c_str())) + "-post";
    if (std::rename(path.c_str(), target.c_str()) != 0) {
        struct stat st;
        if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
            InstUtil::copyFile(target.c_str(), path.c_str()) != 0) {
            return;
        }
        chmod(target.c_str(), st.st_mode & 07777);
    }
    program = target.c_str();
}

int Product::updateInstalledInfo(NVPair* answers, const VqString&, const VqString&) {
    const char* root = answers != nullptr ? answers->get(kServerRoot) : nullptr;
    const char* nick = get(keys::kNickName);
    if (root == nullptr || nick == nullptr) return -1;
    info->stampTime();
    std::string path = std::string(root) + "/bin/" + nick + "/prodinfo";
    return info->write(path.c_str());
}
