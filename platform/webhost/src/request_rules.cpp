// The request rules of HTTP/1.1 that the HTTP library leaves to the server: a request that breaks
// them is answered with 400 and its connection closed, so that no proxy in front and this server
// can read one request two ways.
#include "request_rules.h"

#include <strings.h>

#include <cstring>

namespace vqhost {

namespace {

bool isTokenChar(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

bool isToken(const char* text, size_t size) {
    if (size == 0) return false;
    for (size_t i = 0; i < size; ++i)
        if (!isTokenChar(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

bool named(const FieldLine& f, const char* name) {
    return f.nameSize == std::strlen(name) && strncasecmp(f.name, name, f.nameSize) == 0;
}

// Adds the lengths of one Content-Length value (a comma-separated list) to the one already seen
// (empty: none yet); false when an element is not a number or differs from the others.
bool sameLength(const char* value, size_t size, std::string& seen) {
    size_t i = 0;
    do {
        while (i < size && (value[i] == ' ' || value[i] == '\t')) ++i;
        size_t start = i;
        while (i < size && value[i] >= '0' && value[i] <= '9') ++i;
        if (i == start) return false;
        // Leading zeros do not make another length.
        while (start + 1 < i && value[start] == '0') ++start;
        std::string length(value + start, i - start);
        while (i < size && (value[i] == ' ' || value[i] == '\t')) ++i;
        if (i < size && value[i] != ',') return false;
        if (!seen.empty() && seen != length) return false;
        seen = length;
    } while (i++ < size);
    return true;
}

}  // namespace

bool fieldsAreWellFormed(const std::vector<FieldLine>& fields, uintptr_t targetAddress,
                         bool http11) {
    int hosts = 0;
    std::string length;
    // The library reads a folded line (a line starting with a blank) onto the previous field's
    // name and keeps the result in a copy of its own, while every other name and value stays in
    // the request as received, one after the other behind the target: a name out of that order
    // came from folded lines.
    uintptr_t previous = targetAddress;
    for (const FieldLine& f : fields) {
        const auto name = reinterpret_cast<uintptr_t>(f.name);
        const auto value = reinterpret_cast<uintptr_t>(f.value);
        if (name <= previous || (f.value != nullptr && value <= name + f.nameSize)) return false;
        previous = f.value != nullptr ? value + f.valueSize : name + f.nameSize;
        // A blank before the colon, or inside the name, leaves a name that is no token.
        if (!isToken(f.name, f.nameSize)) return false;
        if (named(f, "host")) ++hosts;
        if (named(f, "content-length") && !sameLength(f.value, f.value ? f.valueSize : 0, length))
            return false;
    }
    return hosts == 1 || (hosts == 0 && !http11);
}

bool toOriginForm(std::string& target, std::string& authority) {
    authority.clear();
    size_t colon = target.find("://");
    if (target.empty() || target[0] == '/' || colon == std::string::npos) return true;
    const std::string scheme = target.substr(0, colon);
    if (strcasecmp(scheme.c_str(), "http") != 0 && strcasecmp(scheme.c_str(), "https") != 0)
        return true;
    size_t start = colon + 3;
    size_t end = target.find_first_of("/?", start);
    if (end == std::string::npos) end = target.size();
    authority = target.substr(start, end - start);
    // User information has no place in an http target.
    if (authority.empty() || authority.find('@') != std::string::npos) return false;
    std::string rest = target.substr(end);
    target = rest.empty() || rest[0] == '?' ? "/" + rest : rest;
    return true;
}

void useAuthority(std::vector<std::pair<std::string, std::string>>& headers,
                  const std::string& authority) {
    for (auto& h : headers)
        if (strcasecmp(h.first.c_str(), "host") == 0) {
            h.second = authority;
            return;
        }
    headers.emplace_back("Host", authority);
}

}  // namespace vqhost
