// The function interface's configuration-directory helpers: the server root's default directory
// settings, the forms of the directory URL and of administration-domain names, URL parsing and
// the server check, with the older names that forward to them.
#include <sys/time.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "ldap.h"
#include "setupkit/dn_value.h"
#include "setupkit/kit_memory.h"
#include "setupkit/setup_functions.h"

namespace {

// Seconds for the search and milliseconds for the connection, as the two LDAP interfaces expect;
// both amount to ten seconds.
constexpr int kServerTimeLimitSeconds = 10;
constexpr int kConnectTimeLimitMilliseconds = 10000;
constexpr int kHighestPort = 65535;

// `serverRoot` must not be null, since it goes straight into std::string; callers test it first.
std::string configFile(const char* serverRoot, const char* name) {
    return std::string(serverRoot) + "/shared/config/" + name;
}

// Returns -1 for a character that is no hexadecimal digit, which decodeEscapes uses to leave the
// '%' as it is.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes the %XX escapes of a URL in place. A '%' not followed by two hexadecimal digits stays.
void decodeEscapes(char* text) {
    char* out = text;
    for (const char* in = text; *in != '\0';) {
        // Testing in[1] before in[2] keeps the read inside the string when the text ends in "%" or
        // "%4".
        if (in[0] == '%' && in[1] != '\0' && in[2] != '\0') {
            // "%2C" gives 2 * 16 + 12 = 44, a comma. The output never grows past the input, so
            // decoding in place works, and it is not scanned again: "%2541" becomes "%41" and
            // stays so.
            const int high = hexValue(in[1]), low = hexValue(in[2]);
            if (high >= 0 && low >= 0) {
                *out++ = static_cast<char>(high * 16 + low);
                in += 3;
                continue;
            }
        }
        *out++ = *in++;
    }
    *out = '\0';
}

// Where the host part of a URL starts (after its "//"), or null when the first '/' of the text
// does not begin a "//".
const char* afterSlashes(const char* url) {
    const char* slash = std::strchr(url, '/');
    return slash != nullptr && slash[1] == '/' ? slash + 2 : nullptr;
}

// Updates one line of a configuration file below the server root.
void updateLine(const char* serverRoot, const char* file, const char* key,
                const std::string& line) {
    // setupFileUpdateLines takes parallel arrays that end in null, so the single key and line are
    // each wrapped in one. `line` must live until the call returns, as only its pointer is passed.
    const char* keys[] = {key, nullptr};
    const char* lines[] = {line.c_str(), nullptr};
    setupFileUpdateLines(keys, lines, configFile(serverRoot, file).c_str());
}

bool isSeparator(char c) {
    return c == '=' || c == ',';
}

}  // namespace

// Each output pointer may be null to skip that value. Those given are always set, to null when
// nothing is found or serverRoot is null, and the caller frees the strings.
extern "C" void setupGetDefaultLdapInfo(const char* serverRoot, char** url, char** adminId,
                                        char** adminDomain) {
    const std::string ldapConf = serverRoot != nullptr ? configFile(serverRoot, "ldap.conf") : "";
    if (url != nullptr) {
        *url = nullptr;
        if (serverRoot != nullptr) {
            *url = setupGetFileString("ConfigURL", " ", ldapConf.c_str());
            // ldap.conf comes first; dbswitch.conf, the file setupSetDefaultLdapInfo writes the
            // URL to, is read only when ldap.conf has no ConfigURL.
            if (*url == nullptr)
                *url = setupGetFileString("directory default", " ",
                                          configFile(serverRoot, "dbswitch.conf").c_str());
            // Only an LDAP URL is decoded, so a value of another kind keeps its percent signs.
            if (*url != nullptr && ldap_is_ldap_url(*url)) decodeEscapes(*url);
        }
    }
    if (adminId != nullptr)
        *adminId =
            serverRoot != nullptr ? setupGetFileString("admnm", " ", ldapConf.c_str()) : nullptr;
    if (adminDomain != nullptr) {
        *adminDomain = nullptr;
        if (serverRoot != nullptr) {
            *adminDomain = setupGetFileString("AdminDomain", ":", ldapConf.c_str());
            if (*adminDomain == nullptr) {
                // ds.conf may hold the domain as a DN, so the value is reduced to the plain name.
                // setupStripAdminDomainDN returns a separate copy, which is why `dn` is freed
                // afterwards.
                char* dn = setupGetFileString("AdminDomain", ":",
                                              configFile(serverRoot, "ds.conf").c_str());
                if (dn != nullptr) *adminDomain = setupStripAdminDomainDN(dn);
                std::free(dn);
            }
        }
    }
}

// A null value leaves its line untouched. The three settings go to three different files, and the
// results of the updates are not reported to the caller.
extern "C" void setupSetDefaultLdapInfo(const char* serverRoot, const char* url,
                                        const char* adminId, const char* adminDomain) {
    if (serverRoot == nullptr) return;
    // The key ends in a space so that a line whose second word merely begins with "default" is not
    // replaced.
    if (url != nullptr)
        updateLine(serverRoot, "dbswitch.conf", "directory default ",
                   std::string("directory default ") + url);
    // The two spaces do no harm on reading: setupGetFileString drops one as the separator and
    // trims the other.
    if (adminId != nullptr)
        updateLine(serverRoot, "ldap.conf", "admnm", std::string("admnm  ") + adminId);
    if (adminDomain != nullptr)
        updateLine(serverRoot, "ds.conf", "AdminDomain", std::string("AdminDomain:") + adminDomain);
}

extern "C" char* setupFormConfigLdapURL(const char* url) {
    if (url == nullptr) return nullptr;
    const char* host = afterSlashes(url);
    if (host == nullptr) return vq::duplicate("");
    const char* path = std::strchr(host, '/');
    // With no path after the host, the copy runs to the end of the text.
    std::string base(url, path != nullptr ? path : host + std::strlen(host));
    return vq::duplicate((base + "/" DEFAULT_ROOT_DN).c_str());
}

extern "C" char* setupStripConfigLdapURL(const char* url) {
    if (url == nullptr) return nullptr;
    const char* host = afterSlashes(url);
    if (host == nullptr) return vq::duplicate("");
    const char* path = std::strchr(host, '/');
    if (path == nullptr) return vq::duplicate((std::string(url) + "/").c_str());
    return vq::duplicate(std::string(url, path + 1).c_str());
}

// Returns 1 with host, port and base DN filled in, or 0 with the outputs left at null and zero.
// Each output pointer may be null; the caller frees the two strings.
extern "C" int setupParseLdapUrl(const char* url, char** host, int* port, char** baseDN) {
    // Outputs are cleared before the first return, so a caller may free them after a failure.
    if (host != nullptr) *host = nullptr;
    if (port != nullptr) *port = 0;
    if (baseDN != nullptr) *baseDN = nullptr;
    if (url == nullptr) return 0;
    const char* hostPart = afterSlashes(url);
    if (hostPart == nullptr || !ldap_is_ldap_url(url)) return 0;
    std::string text = url;
    if (std::strchr(hostPart, '/') == nullptr) text += '/';
    LDAPURLDesc* desc = nullptr;
    if (ldap_url_parse(text.c_str(), &desc) != 0 || desc == nullptr) return 0;
    // Without TLS a password must not go to a port that expects it; a port beyond 65535 would
    // reach another one.
    const bool refused = (desc->lud_options & LDAP_URL_OPT_SECURE) != 0 || desc->lud_port < 0 ||
                         desc->lud_port > kHighestPort;
    if (!refused) {
        // Copies are needed because ldap_free_urldesc below releases the strings inside the
        // descriptor.
        if (host != nullptr) *host = vq::duplicate(desc->lud_host);
        if (port != nullptr) *port = desc->lud_port;
        if (baseDN != nullptr) *baseDN = vq::duplicate(desc->lud_dn);
    }
    ldap_free_urldesc(desc);
    return refused ? 0 : 1;
}

extern "C" char* setupFormAdminDomainDN(const char* domain) {
    if (domain == nullptr) return nullptr;
    // The name is a value inside the DN: "a;b" must not become two RDNs.
    return vq::duplicate(vq::adminDomainDN(domain).c_str());
}

// Returns the text between the first two separators: in "ou=example.com, o=root" the '=' and the
// ',' enclose "example.com". A plain name without separators comes back whole, so callers need not
// know which form they hold.
extern "C" char* setupStripAdminDomainDN(const char* dn) {
    if (dn == nullptr) return nullptr;
    const char* first = std::strpbrk(dn, "=,");
    if (first == nullptr) return vq::duplicate(dn);
    const char* second = first + 1;
    while (*second != '\0' && !isSeparator(*second)) ++second;
    // With only one separator there is no enclosed value, and the input is copied unchanged:
    // "ou=example" stays "ou=example".
    if (*second == '\0') return vq::duplicate(dn);
    return vq::duplicate(std::string(first + 1, second).c_str());
}

// Returns 1 only when the bind succeeds and the entry at baseDN can then be read with those
// credentials; other outcomes give 0.
extern "C" int setupIsValidLdapServer(const char* host, int port, const char* baseDN,
                                      const char* bindDN, const char* password) {
    // Only prepares the handle; the connection is opened by the bind, so both options must be set
    // before that.
    LDAP* ld = ldap_init(host, port);
    if (ld == nullptr) return 0;
    int version = LDAP_VERSION3;
    ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version);
    // A host that drops the connection request must not hold the check longer than a search.
    int connectLimit = kConnectTimeLimitMilliseconds;
    ldap_set_option(ld, LDAP_X_OPT_CONNECT_TIMEOUT, &connectLimit);
    int valid = 0;
    if (ldap_simple_bind_s(ld, bindDN, password) == LDAP_SUCCESS) {
        struct timeval limit = {kServerTimeLimitSeconds, 0};
        LDAPMessage* result = nullptr;
        // A base-scope search with a filter that every entry meets asks just whether baseDN itself
        // exists and is visible.
        valid = ldap_search_ext_s(ld, baseDN, LDAP_SCOPE_BASE, "(objectclass=*)", nullptr, 0,
                                  nullptr, nullptr, &limit, -1, &result) == LDAP_SUCCESS;
        // A result can be present even when the search reports an error, so it is released
        // whatever the outcome.
        if (result != nullptr) ldap_msgfree(result);
    }
    // Needed after a failed bind as well, since it also frees the handle.
    ldap_unbind(ld);
    return valid;
}

// ---- Older names ----

extern "C" void getDefaultLdapInfo(const char* serverRoot, char** url, char** adminId,
                                   char** adminDomain) {
    setupGetDefaultLdapInfo(serverRoot, url, adminId, adminDomain);
}

extern "C" char* formConfigLdapURL(const char* url) {
    return setupFormConfigLdapURL(url);
}

extern "C" char* stripConfigLdapURL(const char* url) {
    return setupStripConfigLdapURL(url);
}

extern "C" int IsValidLdapServer(const char* host, int port, const char* baseDN, const char* bindDN,
                                 const char* password) {
    return setupIsValidLdapServer(host, port, baseDN, bindDN, password);
}

extern "C" int ParseLdapUrl(const char* url, char** host, int* port, char** baseDN) {
    return setupParseLdapUrl(url, host, port, baseDN);
}

extern "C" char* formAdminDomainDN(const char* domain) {
    return setupFormAdminDomainDN(domain);
}

extern "C" char* stripAdminDomainDN(const char* dn) {
    return setupStripAdminDomainDN(dn);
}
