/* The setup kit's configuration-directory layer for C callers: connections and entries as opaque
 * objects, the suite's directory tree, LDIF and schema loading, and the older names that forward
 * to the setup names. Integer results are 0, an LDAP result code or one of the kit's codes 144 to
 * 159; texts handed back are heap strings the caller frees with free (or setupFree). */
#ifndef VQ_SETUP_DIRECTORY_H
#define VQ_SETUP_DIRECTORY_H

#include <ldap.h>

#ifdef __cplusplus
/* Gives C callers access to a configuration directory on an LDAP server through two incomplete
   types, so a caller can hold and pass pointers but not look inside. A connection comes first;
   entries are made on it, filled by a retrieve call or by setting attributes, and then written
   under a DN. Calls that take only an entry rely on the connection it was made with. The tree,
   LDIF and schema calls mostly take an open connection, while the checks and the plug-in loaders
   start from a server address. */
class Ldap;
class LdapEntry;
extern "C" {
#else
/* C needs these typedefs because the prototypes below use the bare names, which a struct tag alone
   does not provide in C. */
typedef struct Ldap Ldap;
typedef struct LdapEntry LdapEntry;
#endif

/* ---- the tree's names and access-rule templates ("%s" is filled with a DN or value) ---- */
extern const char DEFAULT_ROOT_DN[];
/* These are arrays of unknown length here, so sizeof does not work on them; use strlen. */
extern const char DEFAULT_ROOT[];
extern const char DEFAULT_ROOT_OBJECT[];
extern const char DEFAULT_FRW_CONTAINER[];
extern const char DEFAULT_FRW_CONTAINER_RDN[];
extern const char DEFAULT_FRW_CONTAINER_DN[];
/* An RDN is one level of a name and identifies an entry only with its parent's DN after it:
   'ou=Sales' needs 'o=QuenthalRoot' behind it. */
extern const char DEFAULT_FRW_CONTAINER_GRP_RDN[];
extern const char DEFAULT_FRW_CONTAINER_OBJECT[];
extern const char DEFAULT_FRW_CONTAINER_FILTER[];
extern const char DEFAULT_GLOBAL_PREFS[];
extern const char DEFAULT_GLOBAL_PREFS_RDN[];
extern const char DEFAULT_GLOBAL_PREFS_OBJECT[];
extern const char DEFAULT_GLOBAL_PREFS_FILTER[];
extern const char DEFAULT_ADMIN_GROUP[];
extern const char DEFAULT_ADMIN_GROUP_RDN[];
extern const char DEFAULT_ADMIN_GROUP_OBJECT[];
extern const char DEFAULT_USER_DIRINFO[];
extern const char DEFAULT_USER_DIRINFO_RDN[];
extern const char DEFAULT_USER_DIRINFO_OBJECT[];
extern const char GROUP_OBJECT_CLASS[];
extern const char OBJECT_CLASS_FILTER[];
extern const char LDAP_PATHSEP[];

/* A template with "%s" acts as a format, so whoever fills it must pass exactly as many strings as
   it has places. Changing the number of places means changing every caller that fills it. */
extern const char DEFAULT_GLOBAL_PREFS_ACI[];
extern const char DEFAULT_FRW_CONTAINER_ACI[];
extern const char DEFAULT_HOST_ACI[];
extern const char DEFAULT_ADMINGRP_ACI[];
extern const char DEFAULT_ADMINGRP4_ACI[];
extern const char DEFAULT_PRODUCT_ACI[];
extern const char DEFAULT_SIE_ACI_1[];
extern const char DEFAULT_SIE_ACI_2[];
extern const char DEFAULT_SIE_CONFIG_ACI[];
extern const char DEFAULT_HOST_PREFS_ACI[];
extern const char DEFAULT_ROOT_ACI_1[];
extern const char DEFAULT_ROOT_ACI_2[];
extern const char DEFAULT_ROOT_ACI_3[];

/* ---- connections ---- */
int setupCreateLdap(Ldap** out, const char* url, const char* user, const char* password,
                    const char* searchDN, const char* searchPassword);
void setupDestroyLdap(Ldap* ld);
const char* setupGetUserDN(Ldap* ld);
const char* setupGetServerVersion(Ldap* ld);

/* ---- entries ---- */
LdapEntry* setupCreateLdapEntry(Ldap* ld);
void setupDestroyLdapEntry(LdapEntry* entry);
const char* setupGetEntryDN(LdapEntry* entry);
int setupEntryExists(LdapEntry* entry, const char* dn);
int setupRetrieveLdapEntry(LdapEntry* entry, const char* dn);
/* The filter comes before the base, the reverse of libldap's search calls. Both are strings, so
   swapped arguments still compile. The scope is one of the LDAP_SCOPE_ values from ldap.h. */
int setupRetrieveLdapEntries(LdapEntry* entry, const char* filter, int scope, const char* base);
int setupNextLdapEntry(LdapEntry* entry);
char** setupGetLdapAttributeNames(LdapEntry* entry);
/* Takes the entry as well as the array, so free the names while the entry still exists. */
void setupFreeLdapAttributeNames(LdapEntry* entry, char** names);
char** setupGetLdapAttributes(LdapEntry* entry, const char* name);
void setupFreeLdapAttributes(LdapEntry* entry, char** values);
void setupSetLdapAttribute(LdapEntry* entry, const char* name, const char* value);
void setupAddLdapAttribute(LdapEntry* entry, const char* name, const char* value);
/* No count is passed, so the array itself has to mark its end with a null pointer. */
void setupAddLdapAttributes(LdapEntry* entry, const char* name, char** values);
/* newRDN is only the leading part of the name, not a full DN: renaming 'cn=a,ou=x' with 'cn=b'
   gives 'cn=b,ou=x'. */
int setupRenameLdapEntry(LdapEntry* entry, const char* dn, const char* newRDN);
/* LDAP refuses to add an entry whose parent is missing (result 32) or whose DN is already taken
   (result 68), so parents have to be inserted before their children. */
int setupInsertLdapEntry(LdapEntry* entry, const char* dn);
int setupUpdateLdapEntry(LdapEntry* entry, const char* dn);
int setupReplaceLdapEntry(LdapEntry* entry, const char* dn);
int setupDropLdapEntry(Ldap* ld, const char* dn);
/* LDAP's delete works on leaf entries only and answers 66 for one with children, so a subtree has
   to be removed from the bottom up. */
int setupDropAllLdapEntries(Ldap* ld, const char* dn);
/* The file is created owner-only: it may hold passwords. */
void setupPrintLdapEntry(LdapEntry* entry, const char* path);

/* ---- checks ---- */
int setupVerifyLdapUrl(const char* url, const char* user, const char* password);
int setupVerifyAdminDomain(const char* url, const char* domain);
/* Two identities are involved: user and password are the ones being checked, searchDN and
   searchPassword the ones to search with. Success is 0 here but 1 in setupIsValidLdapUser, so the
   two results cannot be tested the same way. */
int setupAuthLdapUser(const char* url, const char* user, const char* password, const char* searchDN,
                      const char* searchPassword);
/* Authenticates *userId on ldap://host:port/baseDN; 1 on success, and with returnDN *userId is
 * replaced by a new string holding the bound DN. */
int setupIsValidLdapUser(const char* host, int port, const char* baseDN, char** userId,
                         const char* password, int returnDN);

/* ---- the suite's tree ---- */
int setupInstallFramework(Ldap* ld, const char* domain);
int setupIsSubTreeWritable(Ldap* ld, const char* dn);
int setupCheckAdminDomain(Ldap* ld, const char* domain);
char* setupGuessAdminDomainName(const char* url, const char* user, const char* password);
int setupAddGlobalUserDirectory(Ldap* ld, const char* domain, const char* url, const char* bindDN,
                                const char* bindPassword);
/* Each of the three outputs is a separate heap string and is freed on its own; the last one holds
   a password. */
int setupGetGlobalUserDirectory(Ldap* ld, const char* domain, char** url, char** bindDN,
                                char** bindPassword);
int setupGetLocalUserDirectory(Ldap* ld, const char* domain, const char* host,
                               const char* configRoot, char** url, char** bindDN,
                               char** bindPassword);
int setupGetUserDirectory(Ldap* ld, const char* serverDN, char** url, char** bindDN,
                          char** bindPassword);
int setupUpdateISIEVersionInfo(Ldap* ld, LdapEntry* values, const char* productName,
                               const char* host, const char* configRoot, const char* domain);
/* There is no connection argument; it comes with the entries, so it must still be open. Server and
   product have the same type, so the compiler does not catch a swap. */
int setupCreateSIE(LdapEntry* server, LdapEntry* product, const char* host, const char* configRoot,
                   const char* domain);
int setupRemoveSIE(Ldap* ld, const char* serverDN, int removeParents);
int setupRemoveISIE(Ldap* ld, const char* dn);
int setupCreateACIForConfigEntry(LdapEntry* entry, const char* groupDN);
/* A suffix is the top of a tree, so it has to exist before entries can be added below it. */
int setupCreateSuffix(Ldap* ld, const char* suffix);
/* mods has libldap's form, a null-terminated array of pointers to LDAPMod. This type is why the
   header includes ldap.h. */
int setupLdapModify(Ldap* ld, const char* dn, LDAPMod** mods);

/* ---- LDIF and schema files ---- */
int setupReplaceLdifEntries(Ldap* ld, const char* base, const char* path, const char* classSuffix);
/* Merges into entries that already exist; insertLdifEntries is the older name for this form. */
int setupUpdateLdifEntries(Ldap* ld, const char* base, const char* path, const char* classSuffix);
int setupInsertPluginLdifEntries(const char* url, const char* domainDN, const char* adminId,
                                 const char* password, const char* file);
int setupInsertPluginSchemaEntries(const char* url, const char* adminId, const char* password,
                                   const char* file);
/* A server that checks its schema rejects entries with unknown classes or attributes, so load the
   schema before entries that use it. This call and appendSchemaEntries carry no setup prefix and
   have no second name below. */
int insertSchemaEntries(Ldap* ld, const char* path);
int appendSchemaEntries(Ldap* ld, const char* path);

/* ---- older names, forwarding one to one ---- */
int createLdap(Ldap** out, const char* url, const char* user, const char* password,
               const char* searchDN, const char* searchPassword);
/* Stands for setupGetUserDN; some older names drop "Get" as well as the prefix. C linkage records
   no parameter types, so a signature changed in only one place can still link and then fail at run
   time. */
const char* userDN(Ldap* ld);
const char* ldapServerVersion(Ldap* ld);
void destroyLdap(Ldap* ld);
LdapEntry* createLdapEntry(Ldap* ld);
void destroyLdapEntry(LdapEntry* entry);
const char* entryDN(LdapEntry* entry);
int entryExists(LdapEntry* entry, const char* dn);
int retrieveLdapEntry(LdapEntry* entry, const char* dn);
int retrieveLdapEntries(LdapEntry* entry, const char* filter, int scope, const char* base);
int nextLdapEntry(LdapEntry* entry);
char** getLdapAttributeNames(LdapEntry* entry);
void freeLdapAttributeNames(LdapEntry* entry, char** names);
char** getLdapAttributes(LdapEntry* entry, const char* name);
void freeLdapAttributes(LdapEntry* entry, char** values);
void setLdapAttribute(LdapEntry* entry, const char* name, const char* value);
void addLdapAttribute(LdapEntry* entry, const char* name, const char* value);
void addLdapAttributes(LdapEntry* entry, const char* name, char** values);
int renameLdapEntry(LdapEntry* entry, const char* dn, const char* newRDN);
int replaceLdapEntry(LdapEntry* entry, const char* dn);
int insertLdapEntry(LdapEntry* entry, const char* dn);
int updateLdapEntry(LdapEntry* entry, const char* dn);
int dropLdapEntry(Ldap* ld, const char* dn);
int dropAllLdapEntries(Ldap* ld, const char* dn);
void printLdapEntry(LdapEntry* entry, const char* path);
int verifyLdapUrl(const char* url, const char* user, const char* password);
int authLdapUser(const char* url, const char* user, const char* password, const char* searchDN,
                 const char* searchPassword);
int createSIE(LdapEntry* server, LdapEntry* product, const char* host, const char* configRoot,
              const char* domain);
int updateISIEVersionInfo(Ldap* ld, LdapEntry* values, const char* productName, const char* host,
                          const char* configRoot, const char* domain);
int removeSIE(Ldap* ld, const char* serverDN, int removeParents);
int removeISIE(Ldap* ld, const char* dn);
int createACIForConfigEntry(LdapEntry* entry, const char* groupDN);
/* Merges existing entries (the update form), not the replacing one. */
int insertLdifEntries(Ldap* ld, const char* base, const char* path, const char* classSuffix);
int checkAdminDomain(Ldap* ld, const char* domain);
int isSubTreeWritable(Ldap* ld, const char* dn);
char* guessAdminDomainName(const char* url, const char* user, const char* password);
int addGlobalUserDirectory(Ldap* ld, const char* domain, const char* url, const char* bindDN,
                           const char* bindPassword);
int getGlobalUserDirectory(Ldap* ld, const char* domain, char** url, char** bindDN,
                           char** bindPassword);
int getUserDirectory(Ldap* ld, const char* serverDN, char** url, char** bindDN,
                     char** bindPassword);
int getLocalUserDirectory(Ldap* ld, const char* domain, const char* host, const char* configRoot,
                          char** url, char** bindDN, char** bindPassword);
/* Returns 1 on success, unlike authLdapUser. With returnDN set, read *userId again afterwards,
   since an earlier copy of the pointer does not refer to the new string. */
int IsValidLdapUser(const char* host, int port, const char* baseDN, char** userId,
                    const char* password, int returnDN);
int insertPluginLdifEntries(const char* url, const char* domainDN, const char* adminId,
                            const char* password, const char* file);

#ifdef __cplusplus
}
#endif

#endif
