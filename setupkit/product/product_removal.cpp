// Removing an installed product: every file of its extraction log is deleted unless the
// product's keep lists name it, then its directories (deepest first) and the log itself.
// Nothing outside the server root is ever deleted: a logged path counts only when it lies below
// the root as given or as the root really is and holds no ".."; it is then walked from a
// descriptor of the root, each folder opened without following a link and the name removed from
// the held folder, so a folder swapped for a link while the removal runs stops that removal
// instead of leading out of the root. Paths stopped either way are logged and skipped. The keep
// lists are relative to the server root, so kept data is never lost to a root reached through
// another path.
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "product_keys.h"
#include "product_words.h"
#include "setupkit/extraction_log.h"
#include "setupkit/product.h"
#include "setupkit/rooted_tree.h"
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
        : files_(items(info, kKeepFiles)), directories_(items(info, kKeepDirectories)) {
        if (!root.empty()) roots_.push_back(root + "/");
        std::string physical = realPath(root);
        if (!physical.empty() && physical != root) roots_.push_back(physical + "/");
        physicalRootDir_ = roots_.empty() ? std::string("/") : roots_.back();
    }

    // The path relative to the server root, or false when it does not lie below it. The path is
    // also tried with its directory resolved, for a log written through a different route to
    // the same root.
    bool relativePart(const std::string& path, std::string& relative) const {
        for (const std::string& candidate : {path, resolvedDirectory(path)}) {
            for (const std::string& root : roots_) {
                if (!candidate.empty() && startsWith(candidate, root)) {
                    relative = candidate.substr(root.size());
                    return true;
                }
            }
        }
        return false;
    }
    // The root as it really is (as given when it cannot be resolved), ending in '/'.
    const std::string& physicalRoot() const { return physicalRootDir_; }
    bool keepsFile(const std::string& relative) const { return contains(files_, relative); }
    bool keepsDirectory(const std::string& directory) const {
        return contains(directories_, directory);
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

    std::vector<std::string> files_;
    std::vector<std::string> directories_;
    std::vector<std::string> roots_;
    std::string physicalRootDir_;
};

// The log line of a removal that was stopped on the way; nothing for a path already gone.
void reportNotRemoved(RootedTree::Outcome outcome, const std::string& path) {
    switch (outcome) {
        case RootedTree::kLink:
        case RootedTree::kOutside:
        case RootedTree::kNotFolder:
            setupLogMessage(WARN, "Setup", "Not removed, outside the server root: %s",
                            path.c_str());
            break;
        case RootedTree::kFailed:
            setupLogMessage(WARN, "Setup", "Not removed, %s: %s", std::strerror(errno),
                            path.c_str());
            break;
        default:
            break;
    }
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

    const RootedTree tree(keep.physicalRoot());
    std::vector<std::string> directories;
    std::set<std::string> emptied;
    std::string line;
    while (std::getline(log, line)) {
        std::string path = loggedPath(line);
        if (path.empty() || path[0] == '#') continue;
        if (path[0] != '/') path = root + "/" + path;
        std::string relative;
        if (!keep.relativePart(path, relative)) {
            reportNotRemoved(RootedTree::kOutside, path);
            continue;
        }
        size_t slash = relative.find_last_of('/');
        std::string directory =
            slash == std::string::npos ? relative : relative.substr(0, slash + 1);
        if (keep.keepsFile(relative) || keep.keepsDirectory(directory)) continue;
        // A folder is named with a trailing '/'; a link named so goes as a link.
        std::string entry = relative;
        if (!entry.empty() && entry.back() == '/') entry.pop_back();
        const RootedTree::Outcome removed = tree.removeFile(entry);
        if (removed == RootedTree::kDone) {
            // Folders an archive made without entries of their own are not logged: they go
            // too once nothing is left in them.
            for (size_t at = entry.find('/'); at != std::string::npos;
                 at = entry.find('/', at + 1)) {
                if (!keep.keepsDirectory(entry.substr(0, at + 1)))
                    emptied.insert(entry.substr(0, at));
            }
            continue;
        }
        if (removed != RootedTree::kIsFolder) {
            reportNotRemoved(removed, path);
            continue;
        }
        if (keep.keepsDirectory(relative)) continue;
        bool known = false;
        for (const std::string& d : directories) known = known || d == entry;
        if (!known) directories.push_back(entry);
    }
    log.close();
    unlink(logPath.c_str());
    for (auto d = directories.rbegin(); d != directories.rend(); ++d) tree.removeFolder(*d);
    // Deepest first: a folder's sub-folders are longer paths.
    std::vector<std::string> deepestFirst(emptied.begin(), emptied.end());
    std::stable_sort(
        deepestFirst.begin(), deepestFirst.end(),
        [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const std::string& d : deepestFirst) tree.removeFolder(d);
    return 0;
}
