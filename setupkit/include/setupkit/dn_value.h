// Administration-domain names as directory names: an RDN value escaped as RFC 4514 asks, and the
// domain's DN below the configuration root. Shared by the directory layer and the setup functions,
// so a domain gets one DN whichever of them forms it.
#ifndef VQ_DN_VALUE_H
#define VQ_DN_VALUE_H

#include <string>

namespace vq {

// A byte as a backslash and its two upper-case hexadecimal digits ("\2C"), the escape of DN
// values (RFC 4514) and filter values (RFC 4515).
std::string hexEscape(unsigned char c);
// A name as an RDN value: the characters with a meaning in a DN are hex-escaped ("\2C"), so a
// ',' or '"' stays part of the value. Ordinary names come back unchanged.
std::string escapeDnValue(const std::string& value);
// The DN of an administration domain: a name holding '=' or ',' is a DN already; any other is
// 'ou=<name, escaped>, o=QuenthalRoot'. Empty for null.
std::string adminDomainDN(const char* domain);

}  // namespace vq

#endif
