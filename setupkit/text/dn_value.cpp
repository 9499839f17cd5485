// Escaping administration-domain names for the directory (RFC 4514) and forming their DNs below
// the configuration root.
#include "setupkit/dn_value.h"

#include <cstdio>
#include <cstring>

namespace vq {

std::string hexEscape(unsigned char c) {
    // Room for one escape and no more: backslash, two hex digits and the NUL, so ',' becomes \2C.
    char buffer[4];
    std::snprintf(buffer, sizeof buffer, "\\%02X", c);
    return buffer;
}

std::string escapeDnValue(const std::string& value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(value[i]);
        bool special = std::strchr("\"+,;<>\\=", c) != nullptr && c != '\0';
        // A blank needs escaping only at either end and '#' only in front: "# a b " becomes "\23 a
        // b\20".
        bool edge = (i == 0 && (c == ' ' || c == '#')) || (i + 1 == value.size() && c == ' ');
        if (special || edge || c == '\0')
            out += hexEscape(c);
        else
            out += static_cast<char>(c);
    }
    return out;
}

std::string adminDomainDN(const char* domain) {
    if (domain == nullptr) return std::string();
    // A name holding '=' or ',' is taken as a finished DN and returned unchanged; "sales" becomes
    // "ou=sales, o=QuenthalRoot".
    if (std::strchr(domain, '=') != nullptr || std::strchr(domain, ',') != nullptr) return domain;
    return "ou=" + escapeDnValue(domain) + ", o=QuenthalRoot";
}

}  // namespace vq
