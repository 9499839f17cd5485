// The lookups of dir_state_check: walk roots by path, everything below them by descriptors.
#include "tree_lookup.h"

#include <errno.h>
#include <fcntl.h>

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

}  // namespace

NameAt TreeLookup::place(std::string_view name) {
    std::optional<SplitName> parts = split(name);
    char type = filter_.typeOf(name);
    // A walk root, and a listed name that no walk root holds, were recorded by their paths.
    if (!parts || type == '+' || (type != '\0' && walkRootOf(parts->dir).empty())) {
        return NameAt::path(root_ + "/" + std::string(name));
    }
    openParent(parts->dir);
    return NameAt{parent_.get(), std::string(parts->last), parentError_};
}

int TreeLookup::openFolder(std::string_view name) {
    if (name.empty() || name == "/") {
        return open((root_ + "/").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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

void TreeLookup::openParent(std::string_view dir) {
    if (parentOpen_ && dir == parentName_) return;
    parentName_ = std::string(dir);
    parentOpen_ = true;
    parentError_ = 0;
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
    parent_.reset(current.release());
    if (!parent_.valid()) parentError_ = errno;
}
