// Removing an installed product: every file of its extraction log is deleted unless the
// product's keep lists name it, then its directories (deepest first) and the log itself; a log
// whose files did not all go stays, with only their names, for a later run to finish.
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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "product_keys.h"
#include "product_words.h"
#include "setupkit/extraction_log.h"
#include "setupkit/product.h"
#include "setupkit/rooted_tree.h"
#include "setupkit/setup_log.h"
#include "setupkit/whole_file.h"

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

// A removal's warnings: each goes to the install log, and those naming a file that stayed also
// to the caller, which shows them (the uninstaller keeps no install log).
class RemovalReport {
  public:
    explicit RemovalReport(std::vector<std::string>* stayed) : stayed_(stayed) {}
    void refused(const std::string& path) const {
        setupLogMessage(WARN, "Setup", "Not removed, outside the server root: %s", path.c_str());
    }
    void stayed(const std::string& text) const {
        setupLogMessage(WARN, "Setup", "%s", text.c_str());
        if (stayed_ != nullptr) stayed_->push_back(text);
    }
    void failed(int error, const std::string& path) const {
        stayed("Not removed, " + std::string(std::strerror(error)) + ": " + path);
    }

  private:
    std::vector<std::string>* stayed_;
};

// The log line of a removal that was stopped on the way; nothing for a path already gone. True
// when the name is still there for a later run to remove.
bool reportNotRemoved(const RemovalReport& report, RootedTree::Outcome outcome,
                      const std::string& path) {
    switch (outcome) {
        case RootedTree::kLink:
        case RootedTree::kOutside:
        case RootedTree::kNotFolder:
            report.refused(path);
            return false;
        case RootedTree::kFailed:
            report.failed(errno, path);
            return true;
        default:
            return false;
    }
}

// The whole lines of a log; false (errno tells why) when it cannot be opened or read to its end.
// A last line without its line end was cut off and names nothing that was logged.
bool readLogLines(const std::string& path, std::vector<std::string>* lines) {
    FILE* in = std::fopen(path.c_str(), "re");
    if (in == nullptr) return false;
    char* line = nullptr;
    size_t capacity = 0;
    ssize_t length;
    while ((length = getline(&line, &capacity, in)) > 0 && line[length - 1] == '\n')
        lines->emplace_back(line, static_cast<size_t>(length - 1));
    // Names never read would otherwise stay behind a removed log.
    const bool whole = !std::ferror(in);
    std::free(line);
    std::fclose(in);
    if (!whole) errno = EIO;
    return whole;
}

// The removal of what one extraction log names. Each line's name is removed at once (a folder
// at the end, deepest last-seen first); a name whose removal failed stays listed for a later run,
// and so does a logged folder that is still there when the log has to stay.
class LogRemoval {
  public:
    LogRemoval(const KeepRules& keep, const std::string& root, const RemovalReport& report)
        : keep_(keep), root_(root), report_(report), tree_(keep.physicalRoot()) {
        // Without the root (no descriptor left, say) nothing can be removed, so nothing is.
        if (!tree_.isOpen()) rootError_ = errno;
    }

    void removeLines(const std::vector<std::string>& lines) {
        stays_.assign(lines.size(), false);
        for (size_t i = 0; i < lines.size(); ++i) removeLine(lines[i], i);
    }
    void removeFolders();
    bool anyStayed() const { return anyStayed_; }
    bool stays(size_t i) const { return stays_[i]; }

  private:
    void removeLine(const std::string& line, size_t index);
    RootedTree::Outcome removeFile(const std::string& entry) const {
        if (tree_.isOpen()) return tree_.removeFile(entry);
        errno = rootError_;
        return RootedTree::kFailed;
    }

    const KeepRules& keep_;
    const std::string& root_;
    const RemovalReport& report_;
    const RootedTree tree_;
    int rootError_ = 0;
    std::vector<bool> stays_;
    bool anyStayed_ = false;
    // The logged folders with their lines, in the order of their first line.
    std::vector<std::pair<std::string, size_t>> directories_;
    std::set<std::string> emptied_;
};

void LogRemoval::removeLine(const std::string& line, size_t index) {
    std::string path = loggedPath(line);
    if (path.empty() || path[0] == '#') return;
    if (path[0] != '/') path = root_ + "/" + path;
    std::string relative;
    if (!keep_.relativePart(path, relative)) {
        report_.refused(path);
        return;
    }
    size_t slash = relative.find_last_of('/');
    std::string directory = slash == std::string::npos ? relative : relative.substr(0, slash + 1);
    if (keep_.keepsFile(relative) || keep_.keepsDirectory(directory)) return;
    // A folder is named with a trailing '/'; a link named so goes as a link.
    std::string entry = relative;
    if (!entry.empty() && entry.back() == '/') entry.pop_back();
    const RootedTree::Outcome removed = removeFile(entry);
    if (removed == RootedTree::kDone) {
        // Folders an archive made without entries of their own are not logged: they go too once
        // nothing is left in them.
        for (size_t at = entry.find('/'); at != std::string::npos; at = entry.find('/', at + 1)) {
            if (!keep_.keepsDirectory(entry.substr(0, at + 1)))
                emptied_.insert(entry.substr(0, at));
        }
        return;
    }
    if (removed != RootedTree::kIsFolder) {
        stays_[index] = reportNotRemoved(report_, removed, path);
        anyStayed_ = anyStayed_ || stays_[index];
        return;
    }
    if (keep_.keepsDirectory(relative)) return;
    for (const auto& known : directories_)
        if (known.first == entry) return;
    directories_.emplace_back(entry, index);
}

void LogRemoval::removeFolders() {
    // A folder that is not empty stays; it is listed again only when the log stays (it may hold
    // the names that did).
    for (auto d = directories_.rbegin(); d != directories_.rend(); ++d) {
        const RootedTree::Outcome removed = tree_.removeFolder(d->first);
        stays_[d->second] = removed != RootedTree::kDone && removed != RootedTree::kMissing;
    }
    // Deepest first: a folder's sub-folders are longer paths.
    std::vector<std::string> deepestFirst(emptied_.begin(), emptied_.end());
    std::stable_sort(
        deepestFirst.begin(), deepestFirst.end(),
        [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const std::string& d : deepestFirst) tree_.removeFolder(d);
}

// The log again with only the lines whose names stayed, replaced whole; the old log stays as it
// was when that fails (it names everything the new one would).
void keepLog(const std::string& logPath, const std::vector<std::string>& lines,
             const LogRemoval& removal, const RemovalReport& report) {
    vq::replaceFile(logPath, [&](FILE* out) {
        for (size_t i = 0; i < lines.size(); ++i) {
            if (!removal.stays(i)) continue;
            if (std::fwrite(lines[i].data(), 1, lines[i].size(), out) != lines[i].size() ||
                std::fputc('\n', out) == EOF)
                return false;
        }
        return true;
    });
    report.stayed("Extraction log kept for the files not removed: " + logPath);
}

}  // namespace

int Product::unInstall(const VqString& serverRoot, std::vector<std::string>* notRemoved) const {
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
    if (logFile == nullptr) return kRemoved;
    const std::string logPath = root + "/setup/" + logFile;
    const RemovalReport report(notRemoved);
    std::vector<std::string> lines;
    if (!readLogLines(logPath, &lines)) {
        if (errno == ENOENT) {
            // A run killed before its log was first written may have left the log's new text.
            vq::removeWithPending(logPath);
            return kRemoved;
        }
        // A log that is there but cannot be read leaves the product to a later run.
        report.failed(errno, logPath);
        return kNotAllRemoved;
    }
    LogRemoval removal(keep, root, report);
    removal.removeLines(lines);
    removal.removeFolders();
    if (!removal.anyStayed()) {
        vq::removeWithPending(logPath);
        return kRemoved;
    }
    keepLog(logPath, lines, removal, report);
    return kNotAllRemoved;
}
