// What the kit's configuration-directory pages ask of the installer: the administration domain,
// the user directory and the directory recorded under the server root.
#include <cstdlib>

#include "installer.h"
#include "setupkit/ldap_connection.h"
#include "setupkit/page_texts.h"
#include "setupkit/setup_directory.h"
#include "setupkit/setup_functions.h"

namespace {

// The server root's recorded directory, read once per run.
struct LocalLdapCache {
    char* url = nullptr;
    char* adminID = nullptr;
    char* domain = nullptr;
    bool any() const { return url != nullptr || adminID != nullptr || domain != nullptr; }
};
// Lives as long as the process. One non-null field is enough for any() to count the lookup as
// successful, so the other two may still be null.
LocalLdapCache localLdap;

// Gives the caller a copy of its own to free, so the cached string stays valid for the next call.
// A null out means the caller does not want that value.
void hand(char** out, const char* value) {
    if (out != nullptr) *out = value != nullptr ? setupStrdup(value) : nullptr;
}

}  // namespace

// An empty string means the domain passed the check; otherwise the text is ready to show. The
// connection is opened without an ID or password, unlike the one in getUserDirectory.
VqString Installer::verifyInstallDomain(const char* url, const char* domain) {
    LdapError error;
    Ldap connection(error, url, nullptr, nullptr, nullptr, nullptr);
    if (checkAdminDomain(&connection, domain) == 0) return VqString();
    return formatText(
        "The Server Configuration directory subtree appears not to be set up\n"
        "correctly for the installation of Marquil Server products. Please "
        "contact\nyour directory administrator to verify that the you have write\n"
        "access to %s\n",
        {domain != nullptr ? domain : ""});
}

// The lookup that takes the server root is tried first, and the global one only if it fails.
// Either one fills the three out parameters, and an empty return means one of them succeeded.
VqString Installer::getUserDirectory(const char* url, const char* adminID, const char* adminPwd,
                                     const char* domain, char** userURL, char** bindDN,
                                     char** bindPwd) {
    LdapError error;
    Ldap connection(error, url, adminID, adminPwd, nullptr, nullptr);
    const char* host = connection.host();
    if (getLocalUserDirectory(&connection, domain, host, serverRoot.data(), userURL, bindDN,
                              bindPwd) == 0)
        return VqString();
    if (getGlobalUserDirectory(&connection, domain, userURL, bindDN, bindPwd) == 0)
        return VqString();
    return VqString("Setup is unable to detect User Directory Informations from the Server\n");
}

Bool Installer::getLocalLdapInfo(char** url, char** adminID, char** domain) {
    // A lookup that found nothing is not remembered, so the next call tries again. Once something
    // was found, the lookup is not repeated.
    if (!localLdap.any()) {
        getDefaultLdapInfo(serverRoot.data(), &localLdap.url, &localLdap.adminID,
                           &localLdap.domain);
        if (!localLdap.any()) return 0;
    }
    hand(url, localLdap.url);
    hand(adminID, localLdap.adminID);
    hand(domain, localLdap.domain);
    return 1;
}
