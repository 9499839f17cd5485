// Ldap and LdapError: connecting to a configuration directory by URL, reading the server's
// version, and authenticating a user by DN or by user ID (with the fall-back through the
// administration domains' user directories).
#include "setupkit/ldap_connection.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "directory_text.h"
#include "setupkit/ldap_entry.h"
#include "setupkit/setup_directory.h"

namespace {

// The nesting of the user-directory fall-back: a connection made by the fall-back does not fall
// back again, since its directory may be this very one.
thread_local int fallbackDepth = 0;
// A connection copies the counter into nesting_ when it is built. The outer one gets 0, and 0 < 1
// lets it fall back; the nested one is built while the counter is 1, and 1 < 1 fails.
const int kMaxFallbackDepth = 1;

}  // namespace

// ---- LdapError ----

LdapError::LdapError() : code(0) {}

// A null text counts as empty, so the message is then the library's text for the code followed by
// a full stop.
LdapError::LdapError(int c, const char* text) : code(c) {
    VqString base(ldap_err2string(c));
    message = base + "." + (text != nullptr ? text : "");
}

LdapError& LdapError::operator=(const LdapError& other) {
    if (this != &other) {
        code = other.code;
        message = other.message;
    }
    return *this;
}

// Assigning a bare code rebuilds the message too, so the two stay in step. Writing the code field
// directly, as fallBackToUserDirectories does, leaves the message as it was.
LdapError& LdapError::operator=(int c) {
    code = c;
    message = ldap_err2string(c);
    return *this;
}

std::ostream& LdapError::print(std::ostream& out) const {
    if (code != 0) {
        std::printf("-------- Ldap Error Information --------\n");
        std::printf(" Error Code:       %d\n", code);
        std::printf(" Error Message:    %s\n", message.data() != nullptr ? message.data() : "");
        std::fflush(stdout);
    }
    return out;
}

// ---- Ldap ----

Ldap::Ldap(LdapError& error, const char* urlText, const char* user, const char* password,
           const char* searchDN, const char* searchPassword)
    : searchDN_(searchDN),
      searchPassword_(searchPassword),
      rebindDN_(searchDN),
      rebindPwd_(searchPassword),
      ld(nullptr),
      url(nullptr),
      nesting_(fallbackDepth) {
    // On failure verifyUrl leaves ld and url null, so the constructor has to stop here: the steps
    // below need a live handle.
    error = verifyUrl(urlText);
    if (error.code != 0) return;
    readVersion();
    if (user != nullptr && password != nullptr) error = authenticate(user, password);
}

Ldap::~Ldap() {
    close();
}

// Nulling both pointers makes a second call do nothing. That matters because authenticate closes
// the connection on failure and the destructor closes it again.
void Ldap::close() {
    if (url != nullptr) ldap_free_urldesc(url);
    if (ld != nullptr) ldap_unbind(ld);
    url = nullptr;
    ld = nullptr;
}

const char* Ldap::host() const {
    return url != nullptr ? url->lud_host : nullptr;
}

int Ldap::port() const {
    return url != nullptr ? url->lud_port : LDAP_PORT;
}

const char* Ldap::baseSuffix() const {
    return url != nullptr ? url->lud_dn : nullptr;
}

int Ldap::modify(const char* dn, LDAPMod** mods) const {
    if (ld == nullptr) return LDAP_PARAM_ERROR;
    return ldap_modify_s(ld, dn, mods);
}

// ld and url are stored together, and only after the anonymous bind has succeeded; each failing
// path releases what it had acquired.
LdapError Ldap::verifyUrl(const char* text) {
    LDAPURLDesc* desc = nullptr;
    if (text == nullptr || !ldap_is_ldap_url(text) || ldap_url_parse(text, &desc) != 0 ||
        desc == nullptr || desc->lud_port == 0) {
        if (desc != nullptr) ldap_free_urldesc(desc);
        return LdapError(kLdapBadUrl, "");
    }
    LDAP* handle = ldap_init(desc->lud_host, desc->lud_port);
    if (handle == nullptr) {
        ldap_free_urldesc(desc);
        return LdapError(kLdapServerDown, "");
    }
    // The protocol version travels in the bind request, so it has to be set before the bind.
    int version = LDAP_VERSION3;
    ldap_set_option(handle, LDAP_OPT_PROTOCOL_VERSION, &version);
    int code = ldap_simple_bind_s(handle, nullptr, nullptr);
    if (code != LDAP_SUCCESS) {
        ldap_unbind(handle);
        ldap_free_urldesc(desc);
    } else {
        ld = handle;
        url = desc;
    }
    return mapLdapError(code);
}

// "4.0" stands for a monitor entry that cannot be read or has no Version value, "3.0" for a value
// without a slash.
void Ldap::readVersion() {
    LdapEntry monitor(this);
    char* value = nullptr;
    if (monitor.retrieve("cn=monitor").code == 0) value = monitor.getAttribute("Version");
    if (value == nullptr) {
        version_ = "4.0";
        return;
    }
    const char* slash = std::strchr(value, '/');
    if (slash == nullptr) {
        version_ = "3.0";
    } else {
        // For "Server/5.2 B1" start points at "5.2 B1" and the blank is 3 characters on, so
        // version_ becomes "5.2". Without a blank the whole rest is taken.
        const char* start = slash + 1;
        const char* blank = std::strchr(start, ' ');
        version_ =
            blank != nullptr ? VqString(start, static_cast<int>(blank - start)) : VqString(start);
    }
    std::free(value);
}

// Codes that no branch takes pass through unchanged, success included, so callers can test the
// result for 0.
LdapError Ldap::mapLdapError(int code) {
    int mapped = code;
    // The mask keeps the high digit of the code's low byte: 0x51 gives 0x50 and counts as server
    // down, while 0x20 goes on to the comparisons below.
    if ((code & 0xF0) == 0x50)
        mapped = kLdapServerDown;
    else if (code == LDAP_PARTIAL_RESULTS)
        mapped = kLdapNoBaseSuffix;
    else if (code == LDAP_NO_SUCH_OBJECT)
        mapped = kLdapNoSuchUser;
    else if (code == LDAP_STRONG_AUTH_REQUIRED || code == LDAP_INAPPROPRIATE_AUTH ||
             code == LDAP_INVALID_CREDENTIALS || code == LDAP_INSUFFICIENT_ACCESS)
        mapped = kLdapAccessRefused;
    return LdapError(mapped, "");
}

// Needs a connected handle and non-null arguments, which the constructor checks. A user text with
// '=' or ',' in it is taken as a DN and bound directly; other texts are looked up as a uid.
LdapError Ldap::authenticate(const char* user, const char* password) {
    ldap_set_rebind_proc(ld, rebind_proc, this);
    int code = LDAP_SUCCESS;
    if (*password == '\0') {
        // A simple bind with a name and no password is an unauthenticated bind, which many
        // servers grant as anonymous: it proves nothing about the user.
        code = kLdapAccessRefused;
    } else if (std::strchr(user, '=') != nullptr || std::strchr(user, ',') != nullptr) {
        // The identity is stored before the bind, so that rebind_proc gives the same one if a
        // referral has to be followed.
        rebindDN_ = user;
        rebindPwd_ = password;
        code = ldap_simple_bind_s(ld, user, password);
        if (code == LDAP_SUCCESS) userDN_ = user;
    } else {
        code = ldap_simple_bind_s(ld, searchDN_.data(), searchPassword_.data());
        if (code == LDAP_SUCCESS) {
            std::string filter = "(uid=" + vqdir::escapeFilterValue(user) + ")";
            LDAPMessage* found = nullptr;
            const char* base = baseSuffix() != nullptr ? baseSuffix() : "";
            int searched =
                ldap_search_s(ld, base, LDAP_SCOPE_SUBTREE, filter.c_str(), nullptr, 0, &found);
            LDAPMessage* entry = searched == LDAP_SUCCESS && found != nullptr
                                     ? ldap_first_entry(ld, found)
                                     : nullptr;
            if (entry != nullptr) {
                // This stands if entries match but none accepts the password. It maps to
                // kLdapAccessRefused, which keeps a wrong password apart from an unknown user.
                code = LDAP_INSUFFICIENT_ACCESS;
                // Several entries may carry the same uid; the first one that accepts the password
                // becomes the user.
                for (; entry != nullptr; entry = ldap_next_entry(ld, entry)) {
                    char* dn = ldap_get_dn(ld, entry);
                    if (dn == nullptr) continue;
                    rebindDN_ = dn;
                    rebindPwd_ = password;
                    int bound = ldap_simple_bind_s(ld, dn, password);
                    if (bound == LDAP_SUCCESS) userDN_ = dn;
                    ldap_memfree(dn);
                    if (bound == LDAP_SUCCESS) {
                        code = LDAP_SUCCESS;
                        break;
                    }
                }
            } else {
                // No user bind has been tried here, so the connection is still bound as the search
                // identity when the fall-back reads the domains.
                code = kLdapNoSuchEntry;
                if (strcasecmp(base, DEFAULT_ROOT_DN) == 0 && nesting_ < kMaxFallbackDepth)
                    code = fallBackToUserDirectories(user, password);
            }
            if (found != nullptr) ldap_msgfree(found);
        }
    }
    // A failed authentication leaves no connection behind, not even the anonymous one; from then
    // on modify returns LDAP_PARAM_ERROR.
    if (code != LDAP_SUCCESS)
        close();
    else
        userPassword_ = password;
    return mapLdapError(code);
}

// Tries the domains one level below the base suffix until one authenticates the user. Only the
// user's DN is taken from the nested connection; this one stays bound as the search identity.
int Ldap::fallBackToUserDirectories(const char* user, const char* password) {
    LdapEntry domains(this);
    LdapError found =
        domains.retrieve("(objectclass=vqAdminDomain)", LDAP_SCOPE_ONELEVEL, baseSuffix());
    if (found.code != 0) return found.code;
    int code = kLdapNoSuchEntry;
    do {
        char* dirUrl = nullptr;
        char* bindDN = nullptr;
        char* bindPassword = nullptr;
        LdapError read;
        read.code =
            setupGetGlobalUserDirectory(this, domains.entryDN(), &dirUrl, &bindDN, &bindPassword);
        // A domain read without error but lacking a URL takes neither branch, so code keeps the
        // value from the domain before it.
        if (read.code == 0 && dirUrl != nullptr) {
            LdapError nestedError;
            // The nested constructor reads the counter and authenticates at once, so the counter
            // must be raised before it runs and lowered afterwards.
            ++fallbackDepth;
            {
                Ldap nested(nestedError, dirUrl, user, password, bindDN, bindPassword);
                if (nestedError.code == 0) userDN_ = nested.userDN();
            }
            --fallbackDepth;
            code = nestedError.code;
        } else if (read.code != 0) {
            code = read.code;
        }
        std::free(dirUrl);
        std::free(bindDN);
        std::free(bindPassword);
        if (code == 0) break;
    } while (domains.next().code == 0);
    return code;
}

// The library calls this when it follows a referral and must bind to another server. It hands out
// the identity stored last: the search identity at first, then the one authenticate is trying.
extern "C" int rebind_proc(LDAP*, char** dn, char** password, int* method, int freeit, void* arg) {
    if (freeit != 0 || arg == nullptr) return 0;
    auto* self = static_cast<Ldap*>(arg);
    // The strings stay owned by the connection; the library frees nothing (freeit call).
    *dn = const_cast<char*>(self->rebindDN());
    *password = const_cast<char*>(self->rebindPwd());
    *method = LDAP_AUTH_SIMPLE;
    return 0;
}
