// Member names made safe to join below the extraction directory, the way unzip 6.0 maps them:
// control characters are dropped, a leading '/' is stripped with a warning, "." and empty
// components vanish, ".." components are skipped with a warning, and what is left can never leave
// the directory.
#include "unzip_internal.h"

namespace vqunzip {

bool usesBackslashSeparators(std::uint8_t opsys, std::string_view stored) {
    constexpr std::uint8_t kFatHost = 0;
    return opsys == kFatHost && stored.find('\\') != std::string_view::npos &&
           stored.find('/') == std::string_view::npos;
}

SafeName sanitizeMemberName(std::string_view original, bool backslashes) {
    // A line feed or an escape sequence in a file name would reach logs and terminals.
    std::string cleaned;
    cleaned.reserve(original.size());
    for (char c : original) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) continue;
        cleaned += backslashes && c == '\\' ? '/' : c;
    }
    const std::string_view stored = cleaned;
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
