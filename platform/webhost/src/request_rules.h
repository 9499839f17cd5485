// What HTTP/1.1 requires of a request's header section and target before the request is served:
// one Host field, one message length, field names without blanks and no folded lines, and the
// absolute form of the target beside the origin form.
#ifndef VQHOST_REQUEST_RULES_H
#define VQHOST_REQUEST_RULES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vqhost {

// One field line as the HTTP library parsed it, with where its name and value lie in memory.
struct FieldLine {
    const char* name;
    size_t nameSize;
    const char* value;  // may be null for an empty value
    size_t valueSize;
};

// Whether the field lines keep the rules. targetAddress is where the library keeps the request
// target, which comes before the field lines; http11 tells an HTTP/1.1 request (Host required).
bool fieldsAreWellFormed(const std::vector<FieldLine>& fields, uintptr_t targetAddress,
                         bool http11);

// Turns an absolute-form target ("http://host:port/path?query") into origin form ("/path?query")
// and gives its authority, which stands for the Host field; other targets stay as they are, with
// an empty authority. false: an absolute form without a usable authority.
bool toOriginForm(std::string& target, std::string& authority);

// The target's authority stands for the Host field of an absolute-form request.
void useAuthority(std::vector<std::pair<std::string, std::string>>& headers,
                  const std::string& authority);

}  // namespace vqhost

#endif
