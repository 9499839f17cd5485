// The directory layer's C interface: connections and entries as opaque objects for product
// code and the kit's own C callers, and the older names that forward to the setup names.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "setupkit/kit_memory.h"
#include "setupkit/ldap_connection.h"
#include "setupkit/ldap_entry.h"
#include "setupkit/setup_directory.h"

extern "C" {

// ---- connections ----

int setupCreateLdap(Ldap** out, const char* url, const char* user, const char* password,
                    const char* searchDN, const char* searchPassword) {
    // When an argument is missing this returns before touching *out, so the caller's pointer keeps
    // whatever it held. Past this check *out is written on success and on failure. The user,
    // password and search arguments may be null here and are passed on as they are.
    if (out == nullptr || url == nullptr) return kLdapArgumentMissing;
    LdapError error;
    // The constructor reports failure through error rather than through its result, so an object
    // exists even when the connection failed. It has to be deleted here, and the caller then
    // receives null together with the code.
    Ldap* ld = new Ldap(error, url, user, password, searchDN, searchPassword);
    if (error.code != 0) {
        delete ld;
        ld = nullptr;
    }
    *out = ld;
    return error.code;
}

// Deleting null does nothing, so the null left by a failed setupCreateLdap can be passed here. The
// object comes from new, so it must be released through this function and not with free.
void setupDestroyLdap(Ldap* ld) {
    delete ld;
}

// No copy is made here. A caller that needs the DN after the connection is destroyed must
// duplicate it first, as setupIsValidLdapUser does.
const char* setupGetUserDN(Ldap* ld) {
    return ld != nullptr ? ld->userDN() : nullptr;
}

const char* setupGetServerVersion(Ldap* ld) {
    return ld != nullptr ? ld->version() : nullptr;
}

// ---- entries ----

LdapEntry* setupCreateLdapEntry(Ldap* ld) {
    // A null connection gives a null entry, which the retrieve and write functions below answer
    // with kLdapArgumentMissing and the getters with null. A caller can therefore check once, at
    // the first call that returns a code.
    return ld != nullptr ? new LdapEntry(ld) : nullptr;
}

void setupDestroyLdapEntry(LdapEntry* entry) {
    delete entry;
}

const char* setupGetEntryDN(LdapEntry* entry) {
    return entry != nullptr ? entry->entryDN() : nullptr;
}

int setupEntryExists(LdapEntry* entry, const char* dn) {
    // The && chain binds tighter than ?:, so the whole condition selects 1 or 0. A null entry or
    // DN also gives 0 and cannot be told apart from an entry that was not found.
    return entry != nullptr && dn != nullptr && entry->exists(dn) ? 1 : 0;
}

// Functions returning int share one convention: kLdapArgumentMissing when a required pointer is
// null, otherwise the code of the LdapError from the entry method. Anything else that error
// carries is dropped at this boundary.
int setupRetrieveLdapEntry(LdapEntry* entry, const char* dn) {
    if (entry == nullptr || dn == nullptr) return kLdapArgumentMissing;
    return entry->retrieve(dn).code;
}

int setupRetrieveLdapEntries(LdapEntry* entry, const char* filter, int scope, const char* base) {
    // Only entry and filter are required. A null base is not rejected and reaches retrieve
    // unchanged, where the three arguments select the search overload instead of the single DN
    // one.
    if (entry == nullptr || filter == nullptr) return kLdapArgumentMissing;
    return entry->retrieve(filter, scope, base).code;
}

int setupNextLdapEntry(LdapEntry* entry) {
    if (entry == nullptr) return kLdapArgumentMissing;
    return entry->next().code;
}

// The returned array goes back through setupFreeLdapAttributeNames, not setupFreeLdapAttributes,
// because the two kinds of array have separate release functions in LdapEntry.
char** setupGetLdapAttributeNames(LdapEntry* entry) {
    return entry != nullptr ? entry->getAttributeNames() : nullptr;
}

void setupFreeLdapAttributeNames(LdapEntry* entry, char** names) {
    // The release function is static and does not use the entry, which serves only as a guard
    // here. With a null entry nothing is freed, so release the names while the entry pointer is
    // still held.
    if (entry != nullptr && names != nullptr) LdapEntry::freeAttributeNames(names);
}

char** setupGetLdapAttributes(LdapEntry* entry, const char* name) {
    return entry != nullptr ? entry->getAttributes(name) : nullptr;
}

// The entry parameter is unnamed and ignored, so values can be released whatever that argument is.
// It keeps the call shaped like the one for attribute names.
void setupFreeLdapAttributes(LdapEntry*, char** values) {
    LdapEntry::freeAttributes(values);
}

// There is no return value, so a call with any null argument leaves the entry unchanged and
// reports nothing. The two add functions below behave the same way.
void setupSetLdapAttribute(LdapEntry* entry, const char* name, const char* value) {
    if (entry != nullptr && name != nullptr && value != nullptr) entry->setAttribute(name, value);
}

void setupAddLdapAttribute(LdapEntry* entry, const char* name, const char* value) {
    if (entry != nullptr && name != nullptr && value != nullptr) entry->addAttribute(name, value);
}

void setupAddLdapAttributes(LdapEntry* entry, const char* name, char** values) {
    // No element count is passed, so the end of the values array must be recognisable from its
    // contents.
    if (entry != nullptr && name != nullptr && values != nullptr)
        entry->addAttributes(name, values);
}

int setupRenameLdapEntry(LdapEntry* entry, const char* dn, const char* newRDN) {
    if (entry == nullptr || dn == nullptr || newRDN == nullptr) return kLdapArgumentMissing;
    return entry->rename(dn, newRDN).code;
}

int setupInsertLdapEntry(LdapEntry* entry, const char* dn) {
    if (entry == nullptr || dn == nullptr) return kLdapArgumentMissing;
    return entry->insert(dn).code;
}

int setupUpdateLdapEntry(LdapEntry* entry, const char* dn) {
    if (entry == nullptr || dn == nullptr) return kLdapArgumentMissing;
    return entry->update(dn).code;
}

int setupReplaceLdapEntry(LdapEntry* entry, const char* dn) {
    if (entry == nullptr || dn == nullptr) return kLdapArgumentMissing;
    return entry->replace(dn).code;
}

int setupDropLdapEntry(Ldap* ld, const char* dn) {
    if (ld == nullptr || dn == nullptr) return kLdapArgumentMissing;
    // Dropping needs only a DN, so callers pass the connection and a temporary entry is bound to
    // it for this one call. The code is read out before the temporary is destroyed on return.
    LdapEntry entry(ld);
    return entry.drop(dn).code;
}

int setupDropAllLdapEntries(Ldap* ld, const char* dn) {
    if (ld == nullptr || dn == nullptr) return kLdapArgumentMissing;
    LdapEntry entry(ld);
    return entry.dropAll(dn).code;
}

void setupPrintLdapEntry(LdapEntry* entry, const char* path) {
    if (entry != nullptr) entry->printEntry(path);
}

// ---- checks ----

int setupVerifyLdapUrl(const char* url, const char* user, const char* password) {
    LdapError error;
    // The connection is a local object, so it lives only until the return and the caller gets just
    // the code. The two nulls mean that no search account is supplied; setupAuthLdapUser is the
    // variant that takes one.
    Ldap ld(error, url, user, password, nullptr, nullptr);
    return error.code;
}

int setupVerifyAdminDomain(const char* url, const char* domain) {
    LdapError error;
    Ldap ld(error, url, nullptr, nullptr, nullptr, nullptr);
    // The domain is looked up only over a working connection. A connection failure returns its own
    // code first, so a non-zero result can come from either step.
    if (error.code != 0) return error.code;
    return setupCheckAdminDomain(&ld, domain);
}

int setupAuthLdapUser(const char* url, const char* user, const char* password, const char* searchDN,
                      const char* searchPassword) {
    LdapError error;
    Ldap ld(error, url, user, password, searchDN, searchPassword);
    return error.code;
}

// Returns 1 for a valid user and 0 otherwise, the reverse of the functions here that return 0 for
// success. Missing arguments and every connection failure give the same 0.
int setupIsValidLdapUser(const char* host, int port, const char* baseDN, char** userId,
                         const char* password, int returnDN) {
    if (host == nullptr || userId == nullptr || *userId == nullptr) return 0;
    std::string url = "ldap://" + std::string(host) + ":" + std::to_string(port) + "/" +
                      (baseDN != nullptr ? baseDN : "");
    Ldap* ld = nullptr;
    // On failure setupCreateLdap has already deleted the object and ld is null, so this early
    // return has nothing to release.
    if (createLdap(&ld, url.c_str(), *userId, password, nullptr, nullptr) != 0) return 0;
    if (returnDN != 0 && userDN(ld) != nullptr) {
        // The DN is duplicated while the connection still exists, then replaces the caller's
        // string. Since the old string goes to std::free, *userId must come from malloc when
        // returnDN is non-zero. With returnDN zero, or no DN available, it is left untouched.
        char* bound = vq::duplicate(userDN(ld));
        std::free(*userId);
        *userId = bound;
    }
    destroyLdap(ld);
    return 1;
}

// ---- older names ----

int createLdap(Ldap** out, const char* url, const char* user, const char* password,
               const char* searchDN, const char* searchPassword) {
    // The older names only forward, in the same argument order, and add no checks. Null handling
    // and return codes are those of the setup functions, so a change there reaches both sets of
    // callers.
    return setupCreateLdap(out, url, user, password, searchDN, searchPassword);
}
const char* userDN(Ldap* ld) {
    return setupGetUserDN(ld);
}
const char* ldapServerVersion(Ldap* ld) {
    return setupGetServerVersion(ld);
}
void destroyLdap(Ldap* ld) {
    setupDestroyLdap(ld);
}
LdapEntry* createLdapEntry(Ldap* ld) {
    return setupCreateLdapEntry(ld);
}
void destroyLdapEntry(LdapEntry* entry) {
    setupDestroyLdapEntry(entry);
}
const char* entryDN(LdapEntry* entry) {
    return setupGetEntryDN(entry);
}
int entryExists(LdapEntry* entry, const char* dn) {
    return setupEntryExists(entry, dn);
}
int retrieveLdapEntry(LdapEntry* entry, const char* dn) {
    return setupRetrieveLdapEntry(entry, dn);
}
int retrieveLdapEntries(LdapEntry* entry, const char* filter, int scope, const char* base) {
    return setupRetrieveLdapEntries(entry, filter, scope, base);
}
int nextLdapEntry(LdapEntry* entry) {
    return setupNextLdapEntry(entry);
}
char** getLdapAttributeNames(LdapEntry* entry) {
    return setupGetLdapAttributeNames(entry);
}
void freeLdapAttributeNames(LdapEntry* entry, char** names) {
    setupFreeLdapAttributeNames(entry, names);
}
char** getLdapAttributes(LdapEntry* entry, const char* name) {
    return setupGetLdapAttributes(entry, name);
}
void freeLdapAttributes(LdapEntry* entry, char** values) {
    setupFreeLdapAttributes(entry, values);
}
void setLdapAttribute(LdapEntry* entry, const char* name, const char* value) {
    setupSetLdapAttribute(entry, name, value);
}
void addLdapAttribute(LdapEntry* entry, const char* name, const char* value) {
    setupAddLdapAttribute(entry, name, value);
}
void addLdapAttributes(LdapEntry* entry, const char* name, char** values) {
    setupAddLdapAttributes(entry, name, values);
}
int renameLdapEntry(LdapEntry* entry, const char* dn, const char* newRDN) {
    return setupRenameLdapEntry(entry, dn, newRDN);
}
int replaceLdapEntry(LdapEntry* entry, const char* dn) {
    return setupReplaceLdapEntry(entry, dn);
}
int insertLdapEntry(LdapEntry* entry, const char* dn) {
    return setupInsertLdapEntry(entry, dn);
}
int updateLdapEntry(LdapEntry* entry, const char* dn) {
    return setupUpdateLdapEntry(entry, dn);
}
int dropLdapEntry(Ldap* ld, const char* dn) {
    return setupDropLdapEntry(ld, dn);
}
int dropAllLdapEntries(Ldap* ld, const char* dn) {
    return setupDropAllLdapEntries(ld, dn);
}
void printLdapEntry(LdapEntry* entry, const char* path) {
    setupPrintLdapEntry(entry, path);
}
int verifyLdapUrl(const char* url, const char* user, const char* password) {
    return setupVerifyLdapUrl(url, user, password);
}
int authLdapUser(const char* url, const char* user, const char* password, const char* searchDN,
                 const char* searchPassword) {
    return setupAuthLdapUser(url, user, password, searchDN, searchPassword);
}
int createSIE(LdapEntry* server, LdapEntry* product, const char* host, const char* configRoot,
              const char* domain) {
    // The pointers are passed on unchecked, as in the other forwards down to
    // getLocalUserDirectory, so any argument rules are those of the setup function.
    return setupCreateSIE(server, product, host, configRoot, domain);
}
int updateISIEVersionInfo(Ldap* ld, LdapEntry* values, const char* productName, const char* host,
                          const char* configRoot, const char* domain) {
    return setupUpdateISIEVersionInfo(ld, values, productName, host, configRoot, domain);
}
int removeSIE(Ldap* ld, const char* serverDN, int removeParents) {
    return setupRemoveSIE(ld, serverDN, removeParents);
}
int removeISIE(Ldap* ld, const char* dn) {
    return setupRemoveISIE(ld, dn);
}
int createACIForConfigEntry(LdapEntry* entry, const char* groupDN) {
    return setupCreateACIForConfigEntry(entry, groupDN);
}
int checkAdminDomain(Ldap* ld, const char* domain) {
    return setupCheckAdminDomain(ld, domain);
}
int isSubTreeWritable(Ldap* ld, const char* dn) {
    return setupIsSubTreeWritable(ld, dn);
}
char* guessAdminDomainName(const char* url, const char* user, const char* password) {
    // The returned string is passed straight through without a copy, so whoever calls this name
    // has the same duty to release it as a caller of the setup name.
    return setupGuessAdminDomainName(url, user, password);
}
int addGlobalUserDirectory(Ldap* ld, const char* domain, const char* url, const char* bindDN,
                           const char* bindPassword) {
    return setupAddGlobalUserDirectory(ld, domain, url, bindDN, bindPassword);
}
int getGlobalUserDirectory(Ldap* ld, const char* domain, char** url, char** bindDN,
                           char** bindPassword) {
    return setupGetGlobalUserDirectory(ld, domain, url, bindDN, bindPassword);
}
int getUserDirectory(Ldap* ld, const char* serverDN, char** url, char** bindDN,
                     char** bindPassword) {
    return setupGetUserDirectory(ld, serverDN, url, bindDN, bindPassword);
}
int getLocalUserDirectory(Ldap* ld, const char* domain, const char* host, const char* configRoot,
                          char** url, char** bindDN, char** bindPassword) {
    return setupGetLocalUserDirectory(ld, domain, host, configRoot, url, bindDN, bindPassword);
}
int IsValidLdapUser(const char* host, int port, const char* baseDN, char** userId,
                    const char* password, int returnDN) {
    // The result keeps the 1 for valid meaning, so it must not be tested like authLdapUser, where
    // 0 is success.
    return setupIsValidLdapUser(host, port, baseDN, userId, password, returnDN);
}

}  // extern "C"
