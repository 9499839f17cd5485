// Removing an installed product: every file of its extraction log is deleted unless the
// product's keep lists name it, then its directories (deepest first) and the log itself.
// Nothing outside the server root is ever deleted: a logged path counts only when it lies below
// the root as given or as the root really is, holds no "..", and reaches its file through no
// symbolic link below the root; any other is logged and skipped. The keep lists are relative to
// the server root, so kept data is never lost to a root reached through another path.
#include <limits.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "product_keys.h"
#include "product_words.h"
#include "setupkit/extraction_log.h"
#include "setupkit/product.h"
#include "setupkit/setup_log.h"

using vq::words::realPath;
using vq::words::startsWith;
using vq::words::text;

namespace {

constexpr char kKeepFiles[] = "KeepFiles";
constexpr char kKeepDirectories[] = "KeepDirectories";

// The path a log line names: the line less its trailing "<blanks><decimal CRC>" column, trimmed,
// with the log's escapes undone. Written paths have their blanks escaped; a raw blank inside the
// path of an older log stays part of the path.
std::string loggedPath(std::string line) {
    auto trimRight = [](std::string& s) {
        while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    };
    trimRight(line);
    size_t digits = line.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(line[digits - 1]))) --digits;
    if (digits < line.size() && digits > 0 && (line[digits - 1] == ' ' || line[digits - 1] == '\t'))
        line.erase(digits);
    trimRight(line);
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) return std::string();
    return ExtractionLog::unescape(line.c_str() + start);
}

class KeepRules {
  public:
    KeepRules(const NVPair& info, const std::string& root)
        : files(items(info, kKeepFiles)), directories(items(info, kKeepDirectories)) {
        if (!root.empty()) roots.push_back(root + "/");
        std::string physical = realPath(root);
        if (!physical.empty() && physical != root) roots.push_back(physical + "/");
        physicalRootDir = roots.empty() ? std::string("/") : roots.back();
    }

    // The path relative to the server root, or false when it does not lie below it. The path is
    // also tried with its directory resolved, for a log written through a different route to
    // the same root.
    bool relativePart(const std::string& path, std::string& relative) const {
        for (const std::string& candidate : {path, resolvedDirectory(path)}) {
            for (const std::string& root : roots) {
                if (!candidate.empty() && startsWith(candidate, root)) {
                    relative = candidate.substr(root.size());
                    return true;
                }
            }
        }
        return false;
    }
    // The root as it really is (as given when it cannot be resolved), ending in '/'.
    const std::string& physicalRoot() const { return physicalRootDir; }
    bool keepsFile(const std::string& relative) const { return contains(files, relative); }
    bool keepsDirectory(const std::string& directory) const {
        return contains(directories, directory);
    }

  private:
    static std::vector<std::string> items(const NVPair& info, const char* name) {
        std::vector<std::string> out;
        char** list = info.getListItems(name);
        for (char** item = list; item != nullptr && *item != nullptr; ++item) out.push_back(*item);
        NVPair::freeListItems(list);
        return out;
    }
    static bool contains(const std::vector<std::string>& list, const std::string& item) {
        for (const std::string& entry : list)
            if (strcasecmp(entry.c_str(), item.c_str()) == 0) return true;
        return false;
    }
    static std::string resolvedDirectory(const std::string& path) {
        size_t slash = path.find_last_of('/', path.size() > 1 ? path.size() - 2 : 0);
        if (slash == std::string::npos) return std::string();
        std::string dir = realPath(slash == 0 ? "/" : path.substr(0, slash));
        if (dir.empty()) return std::string();
        return (dir == "/" ? "" : dir) + path.substr(slash);
    }

    std::vector<std::string> files;
    std::vector<std::string> directories;
    std::vector<std::string> roots;
    std::string physicalRootDir;
};

enum class Reach { kInside, kOutside, kGone };

// Whether the relative path names an entry below physicalRoot (ending in '/') through real
// folders only: no empty name, no "." or "..", and no folder on the way that is a symbolic link.
// kGone when a folder on the way no longer exists (nothing is left to remove).
Reach reach(const std::string& physicalRoot, const std::string& relative) {
    std::string walked = physicalRoot;
    size_t start = 0;
    while (start < relative.size()) {
        size_t slash = relative.find('/', start);
        const bool last = slash == std::string::npos || slash + 1 == relative.size();
        std::string name =
            relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (name.empty() || name == "." || name == "..") return Reach::kOutside;
        walked += name;
        if (last) return Reach::kInside;
        struct stat st;
        if (lstat(walked.c_str(), &st) != 0) return Reach::kGone;
        if (!S_ISDIR(st.st_mode)) return Reach::kOutside;
        walked += '/';
        start = slash + 1;
    }
    return Reach::kOutside;  // the root itself goes only with the suite's records
}

}  // namespace

int Product::unInstall(const VqString& serverRoot) const {
    const std::string root = text(serverRoot);
    KeepRules keep(*info, root);

    // The post-uninstall program must survive the removal that comes before it runs.
    const char* post = get(vq::keys::kPostUnInstall);
    if (post != nullptr && *post != '\0') {
        VqString program(post);
        relocate(root.c_str(), program);
        info->set(vq::keys::kPostUnInstall, program.data());
    }

    const char* logFile = get(vq::keys::kLogFile);
    if (logFile == nullptr) return 0;
    const std::string logPath = root + "/setup/" + logFile;
    std::ifstream log(logPath);
    if (!log) return 0;

    std::vector<std::string> directories;
    std::set<std::string> emptied;
    std::string line;
    while (std::getline(log, line)) {
        std::string path = loggedPath(line);
        if (path.empty() || path[0] == '#') continue;
        if (path[0] != '/') path = root + "/" + path;
        std::string relative;
        const Reach where = keep.relativePart(path, relative) ? reach(keep.physicalRoot(), relative)
                                                              : Reach::kOutside;
        if (where == Reach::kOutside)
            setupLogMessage(WARN, "Setup", "Not removed, outside the server root: %s",
                            path.c_str());
        if (where != Reach::kInside) continue;
        // Removed through the root as it really is, never through a link on the logged path.
        std::string target = keep.physicalRoot() + relative;
        if (target.back() == '/') target.pop_back();  // a link named as a folder is not followed
        struct stat st;
        if (lstat(target.c_str(), &st) != 0) continue;
        size_t slash = relative.find_last_of('/');
        std::string directory =
            slash == std::string::npos ? relative : relative.substr(0, slash + 1);
        if (keep.keepsFile(relative) || keep.keepsDirectory(directory)) continue;
        if (!S_ISDIR(st.st_mode)) {
            if (unlink(target.c_str()) == 0) {
                // Folders an archive made without entries of their own are not logged: they go
                // too once nothing is left in them.
                for (size_t at = relative.find('/'); at != std::string::npos;
                     at = relative.find('/', at + 1)) {
                    if (!keep.keepsDirectory(relative.substr(0, at + 1)))
                        emptied.insert(keep.physicalRoot() + relative.substr(0, at));
                }
            }
            continue;
        }
        if (keep.keepsDirectory(relative)) continue;
        bool known = false;
        for (const std::string& d : directories) known = known || d == target;
        if (!known) directories.push_back(target);
    }
    log.close();
    unlink(logPath.c_str());
    for (auto d = directories.rbegin(); d != directories.rend(); ++d) rmdir(d->c_str());
    // Deepest first: a folder's sub-folders are longer paths.
    std::vector<std::string> deepestFirst(emptied.begin(), emptied.end());
    std::stable_sort(
        deepestFirst.begin(), deepestFirst.end(),
        [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const std::string& d : deepestFirst) rmdir(d.c_str());
    return 0;
}
