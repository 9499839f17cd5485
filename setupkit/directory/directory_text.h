// Texts the directory layer builds from outside names: filter values (RFC 4515), the DNs inside
// quoted access rules, and DNs compared after the server respelled them (DN values are escaped in
// setupkit/dn_value.h). Also the clock and the sleep of the replication waits, which tests replace.
#ifndef VQ_DIRECTORY_TEXT_H
#define VQ_DIRECTORY_TEXT_H

#include <ctime>
#include <string>
#include <vector>

namespace vqdir {

// A name as a filter assertion value: '*', '(', ')', '\', NUL and '"' hex-escaped.
std::string escapeFilterValue(const std::string& value);
// "%s" of an access-rule template filled with `value`, any '"' in it hex-escaped so it cannot
// end the rule's quoted text.
std::string formatRule(const char* templ, const std::string& value);
// A DN with the blanks around its ',' and '=' separators removed, for comparing DN values.
std::string normalizeDn(const std::string& dn);
// Whether the attribute holds DNs (its values are compared in normalized form).
bool isDnAttribute(const char* name);
// The RDNs of a DN (with types), as the LDAP library splits them.
std::vector<std::string> splitDn(const char* dn);
// RDNs from `from` on, joined with ", ".
std::string joinRdns(const std::vector<std::string>& rdns, size_t from);

// The replication waits' sleep and the time stamps' clock.
using Sleeper = unsigned (*)(unsigned seconds);
using Clock = std::time_t (*)();
void setSleeper(Sleeper sleeper);
void setClock(Clock clock);
unsigned pause(unsigned seconds);
// The current UTC time as "%Y%m%d%H%M%SZ".
std::string timeStamp();

}  // namespace vqdir

#endif
