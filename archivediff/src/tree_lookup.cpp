// The lookups of dir_state_check: walk roots by path, everything below them by descriptors, the
// folders of the last name looked up held open for the next.
#include "tree_lookup.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>

#include <algorithm>

namespace {

// The part of `name` before its last "/" ("/" for a name right below the root), and the rest.
struct SplitName {
    std::string_view dir;
    std::string_view last;
};

std::optional<SplitName> split(std::string_view name) {
    size_t slash = name.rfind('/');
    if (slash == std::string_view::npos || slash + 1 == name.size()) return std::nullopt;
    return SplitName{slash == 0 ? std::string_view("/") : name.substr(0, slash),
                     name.substr(slash + 1)};
}

// How many bytes `a` and `b` share at their start; by blocks first, since the names of a deep
// tree share long starts.
size_t commonLength(std::string_view a, std::string_view b) {
    constexpr size_t kBlock = 64;
    size_t size = std::min(a.size(), b.size());
    size_t at = 0;
    while (at + kBlock <= size && memcmp(a.data() + at, b.data() + at, kBlock) == 0) at += kBlock;
    while (at < size && a[at] == b[at]) ++at;
    return at;
}

}  // namespace

NameAt TreeLookup::place(std::string_view name) {
    std::optional<SplitName> parts = split(name);
    char type = filter_.typeOf(name);
    // A walk root, and a listed name that no walk root holds, were recorded by their paths.
    if (!parts || type == '+' || (type != '\0' && walkRootOf(parts->dir).empty())) {
        return NameAt::path(root_ + "/" + std::string(name));
    }
    Folder parent = openParent(parts->dir);
    return NameAt{parent.fd, std::string(parts->last), parent.error};
}

int TreeLookup::openFolder(std::string_view name) {
    if (name.empty() || name == "/") {
        return open((root_ + "/").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    // The folder whose entries were just looked up is held already, opened as place() would
    // open it (from its parent, or by its path when it is a walk root).
    char type = filter_.typeOf(name);
    if ((type == '\0' || type == '+') && folders_.depth() > 0 && name == dir_) {
        if (folders_.fd() < 0) {
            errno = folders_.error();
            return -1;
        }
        return fcntl(folders_.fd(), F_DUPFD_CLOEXEC, 0);
    }
    return ::openFolder(place(name));
}

std::string_view TreeLookup::walkRootOf(std::string_view dir) const {
    for (std::string_view at = dir;;) {
        if (filter_.typeOf(at) == '+') return at;
        size_t slash = at.rfind('/');
        if (at == "/" || slash == std::string_view::npos) break;
        at = slash == 0 ? std::string_view("/") : at.substr(0, slash);
    }
    return std::string_view();
}

TreeLookup::Folder TreeLookup::openParent(std::string_view dir) {
    if (dir.empty() || dir[0] != '/' || (dir.size() > 1 && dir.back() == '/')) return openOnce(dir);
    // The parts the folder held shares with `dir`: those that end where both names still agree,
    // at a "/" or the end of `dir`.
    size_t same = commonLength(dir, dir_);
    size_t kept = static_cast<size_t>(
        std::upper_bound(parts_.begin(), parts_.end(), same,
                         [](size_t at, const Part& part) { return at < part.end; }) -
        parts_.begin());
    if (kept > 1 && parts_[kept - 1].end == same && same < dir.size() && dir[same] != '/') --kept;
    size_t from = kept <= 1 ? 1 : parts_[kept - 1].end + 1;
    // Only the names the walks write are held; what follows the parts kept was never checked.
    if (from < dir.size() && dir.find("//", from - 1) != std::string_view::npos) {
        return openOnce(dir);
    }
    return moveTo(dir, kept);
}

TreeLookup::Folder TreeLookup::moveTo(std::string_view dir, size_t kept) {
    parts_.resize(kept);
    dir_.resize(std::min(dir_.size(), kept == 0 ? 0 : parts_.back().end));
    dir_.append(dir.substr(dir_.size()));
    if (parts_.empty()) parts_.push_back(Part{1, 0});
    for (size_t start = parts_.size() == 1 ? 1 : parts_.back().end + 1; start < dir.size();) {
        size_t end = std::min(dir.find('/', start), dir.size());
        bool walkRoot = filter_.typeOf(dir.substr(0, end)) == '+';
        parts_.push_back(Part{end, walkRoot ? parts_.size() : parts_.back().walkRoot});
        start = end + 1;
    }
    size_t walkRoot = parts_.back().walkRoot;
    if (folders_.depth() == 0 || walkRoot != heldRoot_ || kept <= heldRoot_) {
        folders_.clear();
        heldRoot_ = walkRoot;
        if (walkRoot == 0) {
            folders_.adopt(open((root_ + "/").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        } else {
            folders_.push(NameAt::path(root_ + "/" + dir_.substr(0, parts_[walkRoot].end)));
        }
    } else {
        folders_.popTo(kept - heldRoot_);
    }
    openParts(heldRoot_ + folders_.depth());
    return Folder{folders_.fd(), folders_.error()};
}

void TreeLookup::openParts(size_t from) {
    for (size_t part = from; part < parts_.size(); ++part) {
        size_t start = part == 1 ? 1 : parts_[part - 1].end + 1;
        folders_.push(folders_.entry(dir_.substr(start, parts_[part].end - start)));
    }
}

TreeLookup::Folder TreeLookup::openOnce(std::string_view dir) {
    std::string_view base = walkRootOf(dir);
    if (base.empty()) base = "/";
    vq::Descriptor current(openFolder(base == "/" ? std::string_view() : base));
    for (size_t at = base == "/" ? 0 : base.size(); current.valid() && at < dir.size();) {
        size_t end = dir.find('/', at);
        if (end == std::string_view::npos) end = dir.size();
        std::string_view part = dir.substr(at, end - at);
        at = end + 1;
        if (part.empty()) continue;
        current.reset(::openFolder(NameAt{current.get(), std::string(part), 0}));
    }
    once_.reset(current.release());
    return Folder{once_.get(), once_.valid() ? 0 : errno};
}
