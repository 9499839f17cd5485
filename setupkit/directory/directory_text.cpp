// Escaping and comparing the DNs, filters and access rules the directory layer builds, and the
// replaceable clock and sleep of the replication waits.
#include "directory_text.h"

#include <ldap.h>
#include <strings.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "setupkit/dn_value.h"

namespace vqdir {

namespace {

// Returns the seconds left unslept, which is non-zero when a signal cuts the sleep short. pause
// hands that value on.
unsigned realSleep(unsigned seconds) {
    return ::sleep(seconds);
}

std::time_t realClock() {
    return std::time(nullptr);
}

// Neither pointer is ever null, because the setters turn null back into the real function. pause
// and timeStamp can therefore call them unchecked.
Sleeper currentSleeper = realSleep;
Clock currentClock = realClock;

}  // namespace

std::string escapeFilterValue(const std::string& value) {
    std::string out;
    for (char ch : value) {
        unsigned char c = static_cast<unsigned char>(ch);
        // Each input byte is examined once, so backslashes added by an escape are not escaped
        // again. The loop runs over the string's length, so an embedded NUL is seen too.
        if (c == '*' || c == '(' || c == ')' || c == '\\' || c == '\0' || c == '"')
            out += vq::hexEscape(c);
        else
            out += ch;
    }
    return out;
}

std::string formatRule(const char* templ, const std::string& value) {
    std::string safe;
    for (char c : value) safe += c == '"' ? std::string("\\22") : std::string(1, c);
    std::string out(templ);
    size_t at = out.find("%s");
    // Only the first "%s" is replaced, and the template is never used as a printf format. A "%s"
    // inside the value stays literal, and a template without one comes back unchanged.
    if (at != std::string::npos) out.replace(at, 2, safe);
    return out;
}

std::string normalizeDn(const std::string& dn) {
    std::string out;
    size_t i = 0;
    while (i < dn.size()) {
        char c = dn[i];
        // An escaped character is copied with its backslash, so an escaped comma is not taken for
        // a separator: "cn=a\, b" keeps its blank.
        if (c == '\\' && i + 1 < dn.size()) {
            out += c;
            out += dn[i + 1];
            i += 2;
            continue;
        }
        // Blanks before a separator are already in out and are popped; those after it are skipped.
        // "cn = A , o=B" becomes "cn=A,o=B". Letter case is kept.
        if (c == ',' || c == '=') {
            while (!out.empty() && out.back() == ' ') out.pop_back();
            out += c;
            ++i;
            while (i < dn.size() && dn[i] == ' ') ++i;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

bool isDnAttribute(const char* name) {
    static const char* const kDnAttributes[] = {"uniquemember", "vqDirectoryInfoRef",
                                                "vqAdminSIEDN", "member"};
    for (const char* known : kDnAttributes)
        if (name != nullptr && strcasecmp(name, known) == 0) return true;
    return false;
}

std::vector<std::string> splitDn(const char* dn) {
    std::vector<std::string> rdns;
    if (dn == nullptr) return rdns;
    char** parts = ldap_explode_dn(dn, 0);
    // Null or unparsable DNs give an empty list.
    if (parts == nullptr) return rdns;
    for (char** p = parts; *p != nullptr; ++p) rdns.emplace_back(*p);
    ldap_value_free(parts);
    return rdns;
}

std::string joinRdns(const std::vector<std::string>& rdns, size_t from) {
    std::string out;
    // With {"cn=a", "ou=b", "o=c"} and from 1 the result is "ou=b, o=c", the parent DN. A from
    // past the end gives an empty string.
    for (size_t i = from; i < rdns.size(); ++i) {
        if (!out.empty()) out += ", ";
        out += rdns[i];
    }
    return out;
}

void setSleeper(Sleeper sleeper) {
    currentSleeper = sleeper != nullptr ? sleeper : realSleep;
}

void setClock(Clock clock) {
    currentClock = clock != nullptr ? clock : realClock;
}

unsigned pause(unsigned seconds) {
    return currentSleeper(seconds);
}

std::string timeStamp() {
    std::time_t now = currentClock();
    struct tm utc;
    gmtime_r(&now, &utc);
    char buffer[32];
    // The text takes 15 characters plus the NUL, so it fits the buffer; time 0 gives
    // "19700101000000Z".
    std::strftime(buffer, sizeof buffer, "%Y%m%d%H%M%SZ", &utc);
    return buffer;
}

}  // namespace vqdir
