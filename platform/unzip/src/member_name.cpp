// Member names made safe to join below the extraction directory, the way unzip 6.0 maps them:
// a leading '/' is stripped with a warning, "." and empty components vanish, ".." components are
// skipped with a warning, and what is left can never leave the directory.
#include "unzip_internal.h"

namespace vqunzip {

SafeName sanitizeMemberName(std::string_view stored) {
    SafeName out;
    out.directory = !stored.empty() && stored.back() == '/';
    out.strippedAbsolute = !stored.empty() && stored.front() == '/';
    size_t pos = 0;
    while (pos <= stored.size()) {
        size_t end = stored.find('/', pos);
        if (end == std::string_view::npos) end = stored.size();
        std::string_view part = stored.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            out.strippedDotDot = true;
            continue;
        }
        if (!out.name.empty()) out.name += '/';
        out.name.append(part);
    }
    if (out.directory && !out.name.empty()) out.name += '/';
    return out;
}

std::vector<std::string> splitComponents(const std::string& name) {
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos < name.size()) {
        size_t end = name.find('/', pos);
        if (end == std::string::npos) end = name.size();
        if (end > pos) parts.emplace_back(name, pos, end - pos);
        pos = end + 1;
    }
    return parts;
}

}  // namespace vqunzip
