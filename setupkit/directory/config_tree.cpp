// The suite's configuration-directory tree: checking and preparing an administration domain,
// its global preferences and user-directory entry, the host, server-group, product and server
// entries of an installation with their access rules, and their removal.
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "directory_text.h"
#include "setupkit/dn_value.h"
#include "setupkit/kit_memory.h"
#include "setupkit/ldap_connection.h"
#include "setupkit/ldap_entry.h"
#include "setupkit/setup_directory.h"
#include "setupkit/sys_info.h"
#include "vqcommon/vq_assert.h"

namespace {

// Builds, reads and removes a suite's entries in a configuration directory, composing each DN from
// its parent: domain, host, server group, product, server. setupCreateSIE runs the write steps in
// that order, and a SieTree carries the DNs from one step to the next, so a step cannot move ahead
// of the one that fills its parent's DN. Some writes are followed by bounded polling, because a
// replicated directory may show them late. The user-directory getters read one entry or follow
// references to the entry with the URL, and the removal functions work upwards from a leaf.
const int kReplicationChecks = 5;
// The pause follows each failed check, the last one included, so a wait that never succeeds makes
// 5 pauses of 5, or 25 in the unit vqdir::pause takes.
const unsigned kReplicationPause = 5;
// The number of 'Server Group (N)' names tried before giving up.
const int kMaxServerGroups = 1000;

// setupUpdateISIEVersionInfo sets or deletes exactly these on the product entry. A name added here
// is therefore removed from the product whenever the caller's values lack it. The row size of 24
// has to hold the longest name and its end byte.
const char kProductVersionAttributes[][24] = {
    "vqVendor",       "vqProductVersion", "vqBuildNumber",   "vqRevisionNumber",
    "vqSerialNumber", "vqExpirationDate", "vqBuildSecurity", "vqLdapSchemaVersion"};

// Constructing a std::string from null is undefined, so values that may be absent from an entry
// pass through here and become empty.
std::string text(const char* s) {
    return s != nullptr ? std::string(s) : std::string();
}

std::string globalPrefsDN(const std::string& domainDN) {
    return std::string(DEFAULT_GLOBAL_PREFS_RDN) + LDAP_PATHSEP + domainDN;
}

std::string userDirectoryDN(const std::string& domainDN) {
    return std::string(DEFAULT_USER_DIRINFO_RDN) + LDAP_PATHSEP + globalPrefsDN(domainDN);
}

// The name is escaped because a comma in it would otherwise begin another RDN. The parent is
// appended as it is and must already be a complete DN.
std::string childDN(const char* name, const std::string& parent) {
    return "cn=" + vq::escapeDnValue(text(name)) + LDAP_PATHSEP + parent;
}

// The configuration root is escaped so that characters such as '*' or parentheses match literally
// and do not alter the filter. The caller owns the result and releases it with std::free, as
// adminGroupFilter does.
char* formAdminGroupSearchCriteria(const char* configRoot) {
    if (configRoot == nullptr) return nullptr;
    std::string filter = std::string("(&(objectclass=") + DEFAULT_ADMIN_GROUP_OBJECT +
                         ")(vqConfigRoot=" + vqdir::escapeFilterValue(configRoot) + "))";
    return vq::duplicate(filter.c_str());
}

std::string adminGroupFilter(const char* configRoot) {
    char* filter = formAdminGroupSearchCriteria(configRoot);
    std::string out = text(filter);
    std::free(filter);
    return out;
}

bool rootExists(const Ldap* ld) {
    LdapEntry root(ld);
    return root.exists(DEFAULT_ROOT_DN) != 0;
}

// Waits until the entry shows (with the value, when given); true when the last check passed.
bool testReplicationUpdateStatus(const Ldap* ld, const char* dn, const char* attribute,
                                 const char* value) {
    // With no connection or no DN there is nothing to wait for, and that counts as passed.
    if (ld == nullptr || dn == nullptr) return true;
    for (int i = 0; i < kReplicationChecks; ++i) {
        LdapEntry entry(ld);
        // Existence alone is not enough when an entry is written over, since the old one is
        // already there; for that case callers pass an attribute and its new value. Each round
        // uses a fresh LdapEntry, so nothing read earlier can satisfy the check.
        bool seen = attribute != nullptr && value != nullptr
                        ? entry.retrieve(dn).code == 0 && entry.checkAttribute(attribute, value)
                        : entry.exists(dn) != 0;
        if (seen) return true;
        vqdir::pause(kReplicationPause);
    }
    return false;
}

// The counterpart of the wait above: it ends as soon as the entry no longer shows.
bool testReplicationDeleteStatus(const Ldap* ld, const char* dn) {
    if (ld == nullptr || dn == nullptr) return true;
    for (int i = 0; i < kReplicationChecks; ++i) {
        LdapEntry entry(ld);
        if (!entry.exists(dn)) return true;
        vqdir::pause(kReplicationPause);
    }
    return false;
}

// Makes the preferences entry when it cannot be read, and otherwise renews its access rule and
// description. Running it again on an existing domain is therefore expected, and both
// setupInstallFramework and setupCreateSIE call it.
int globalPreferences(const Ldap* ld, const char* domain) {
    std::string dn = globalPrefsDN(vq::adminDomainDN(domain));
    LdapEntry prefs(ld);
    const char description[] = "Default branch for Quenthal Server Products Global Preferences";
    if (prefs.retrieve(dn.c_str()).code != 0) {
        prefs.clearAttributes();
        prefs.addAttribute("objectclass", DEFAULT_GLOBAL_PREFS_OBJECT);
        prefs.addAttribute("ou", DEFAULT_GLOBAL_PREFS);
        prefs.addAttribute("aci", DEFAULT_GLOBAL_PREFS_ACI);
        prefs.addAttribute("description", description);
        return prefs.insert(dn.c_str()).code;
    }
    // prefs holds the entry just read, so the write back carries its other attributes along with
    // the two renewed here.
    prefs.setAttribute("aci", DEFAULT_GLOBAL_PREFS_ACI);
    prefs.setAttribute("description", description);
    return prefs.replace(dn.c_str()).code;
}

// The combined user-directory URL from its two stored parts.
std::string combineUrl(const std::string& primary, const std::string& failover) {
    if (failover.empty()) return primary;
    size_t scheme = primary.find("://");
    size_t path = primary.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    if (path == std::string::npos) return primary + " " + failover;
    return primary.substr(0, path) + " " + failover + primary.substr(path);
}

void splitUrl(const std::string& url, std::string& primary, std::string& failover) {
    size_t blank = url.find(' ');
    if (blank == std::string::npos) {
        primary = url;
        failover.clear();
        return;
    }
    primary = url.substr(0, blank);
    failover = url.substr(blank + 1);
    size_t slash = failover.find('/');
    if (slash != std::string::npos) {
        primary += failover.substr(slash);
        failover.erase(slash);
    }
}

// The strings handed out belong to the caller. url is set only when the entry has a directory URL,
// so it has to be null beforehand, which clearOut sees to; the two bind outputs are optional.
void fillUserDirectory(const LdapEntry& entry, char** url, char** bindDN, char** bindPassword) {
    const char* primary = entry.values().getListItem("vqDirectoryURL", 0);
    if (primary != nullptr) {
        const char* failover = entry.values().getListItem("vqDirectoryFailoverList", 0);
        *url = vq::duplicate(combineUrl(primary, text(failover)).c_str());
    }
    if (bindDN != nullptr) *bindDN = entry.getAttribute("vqBindDN");
    if (bindPassword != nullptr) *bindPassword = entry.getAttribute("vqBindPassword");
}

// Called before the first lookup, so that a getter which fails on the way leaves null in the
// outputs and not whatever the caller had there.
void clearOut(char** url, char** bindDN, char** bindPassword) {
    if (url != nullptr) *url = nullptr;
    if (bindDN != nullptr) *bindDN = nullptr;
    if (bindPassword != nullptr) *bindPassword = nullptr;
}

// Looks for the entry that holds the user-directory URL, going from an entry without one to the DN
// in its vqDirectoryInfoRef. There are three reads in all, which also bounds a chain of references
// that leads back to itself.
int walkUserDirChain(LdapEntry& entry, const char* dn) {
    std::string current = text(dn);
    int code = 0;
    for (int read = 0; read < 3; ++read) {
        code = entry.retrieve(current.c_str()).code;
        // A failed read is tried again with the same DN and uses up one of the three reads.
        if (code != 0) continue;
        if (entry.values().numListItems("vqDirectoryURL") > 0) return 0;
        const char* ref = entry.values().getListItem("vqDirectoryInfoRef", 0);
        // An entry with neither a URL nor a reference ends the search, as there is nowhere further
        // to go.
        if (ref == nullptr) return kLdapNoSuchEntry;
        current = ref;
    }
    return code;
}

bool hasAttributes(const LdapEntry& entry) {
    char** names = entry.getAttributeNames();
    LdapEntry::freeAttributeNames(names);
    return names != nullptr;
}

// What the steps that write an installation's entries share: the connection, whether the server
// is of version 4 (fewer access rules), and the DNs each step finds or makes for the next.
struct SieTree {
    // Borrowed from the product entry, not owned; it must stay open until the last step is done.
    const Ldap* ld = nullptr;
    bool version4 = false;
    std::string productName;
    std::string domainDN;
    std::string hostDN;
    std::string groupDN;
    std::string adminServerDN;  // the administration server's entry in the group
    std::string productDN;
    std::string stamp;  // the installation time stamp of the product and server entries
};

// The server and product entries hold what the installation needs; the product's "cn" is taken
// from its "vqProductName" when missing. Fills the connection, the version and the product name.
int checkSieEntries(const LdapEntry& server, LdapEntry& product, SieTree& tree) {
    // These checks come before any write, so entries that lack something are refused while the
    // directory is still unchanged.
    if (!hasAttributes(server) || !hasAttributes(product)) return kLdapNoAttributes;
    if (!server.checkAttribute("objectclass", "quenthalServer") ||
        server.values().numListItems("vqServerID") == 0)
        return kLdapNotServerEntry;
    tree.ld = product.connection();
    if (tree.ld == nullptr) return kLdapArgumentMissing;
    // Only the first character of the version text counts, so "4.1" is version 4. An unknown
    // version is treated as not 4 and gets the full set of access rules.
    tree.version4 = tree.ld->version() != nullptr && tree.ld->version()[0] == '4';
    tree.productName = text(product.values().getListItem("cn", 0));
    if (tree.productName.empty()) {
        tree.productName = text(product.values().getListItem("vqProductName", 0));
        // productName becomes the RDN of the product's DN in writeProduct, so the entry needs the
        // same value as its "cn".
        if (!tree.productName.empty()) product.setAttribute("cn", tree.productName.c_str());
    }
    if (tree.productName.empty() || product.values().numListItems("objectclass") == 0 ||
        product.values().numListItems("vqProductVersion") == 0)
        return kLdapNoAttributes;
    return 0;
}

// The host entry, made when missing (an entry already there counts as made); the domain's access
// rule is renewed with it, and that write's code is not looked at. Waits until the host shows.
int writeHost(SieTree& tree, LdapEntry& domainEntry, const char* host) {
    VQ_ASSERT(tree.ld != nullptr && !tree.domainDN.empty());
    tree.hostDN = childDN(host, tree.domainDN);
    LdapEntry hostEntry(tree.ld);
    if (hostEntry.retrieve(tree.hostDN.c_str()).code != 0) {
        SysInfo system;
        // The failed read may have left something in the entry; clearing it makes sure the insert
        // sends only what is added below.
        hostEntry.clearAttributes();
        hostEntry.addAttribute("objectclass", "top");
        hostEntry.addAttribute("objectclass", "vqHost");
        hostEntry.addAttribute("objectclass", GROUP_OBJECT_CLASS);
        hostEntry.addAttribute("cn", host);
        hostEntry.addAttribute("serverHostname", host);
        hostEntry.addAttribute("vqOsVersion", system.get("osVersion"));
        hostEntry.addAttribute("vqHardwarePlatform", system.get("hardwarePlatform"));
        if (!tree.version4)
            hostEntry.addAttribute("aci", vqdir::formatRule(DEFAULT_HOST_ACI, tree.hostDN).c_str());
        int code = hostEntry.insert(tree.hostDN.c_str()).code;
        // Another installation may have made the host between the read and this insert, and its
        // entry serves just as well.
        if (code != 0 && code != LDAP_ALREADY_EXISTS) return code;
        std::string ou = text(domainEntry.values().getListItem("ou", 0));
        // domainEntry was read by setupCreateSIE, so the write below sends the domain's other
        // attributes with the new rule. This happens only on the path where the host had to be
        // made.
        domainEntry.setAttribute(
            "aci",
            vqdir::formatRule(DEFAULT_FRW_CONTAINER_ACI, vqdir::escapeFilterValue(ou)).c_str());
        domainEntry.replace(tree.domainDN.c_str());
    }
    // The outcome is not used: a replica that is slow to show the host delays the installation but
    // does not fail it.
    testReplicationUpdateStatus(tree.ld, tree.hostDN.c_str(), nullptr, nullptr);
    return 0;
}

// The first free name of a new server group under the host: "Server Group", then
// "Server Group (2)", ...; empty when every name up to the limit is taken.
std::string freeServerGroupName(const SieTree& tree) {
    std::string name = DEFAULT_ADMIN_GROUP;
    LdapEntry probe(tree.ld);
    int n = 1;
    while (probe.exists(childDN(name.c_str(), tree.hostDN).c_str())) {
        // n is raised before it is used, so the second name tried ends in (2). With the plain name
        // and (2) taken, the result is the one with (3). After the name with (1000) the search
        // gives up.
        if (++n > kMaxServerGroups) return std::string();
        name = std::string(DEFAULT_ADMIN_GROUP) + " (" + std::to_string(n) + ")";
    }
    return name;
}

// A new server group for the installation, made a member of the host. The host's membership
// write is not looked at: only the group's insert decides the step.
int insertServerGroup(SieTree& tree, const char* configRoot,
                      const std::function<std::string(const std::string&)>& adminServerOf) {
    std::string name = freeServerGroupName(tree);
    // An empty name means that every candidate was taken, which the caller sees as an entry that
    // already exists.
    if (name.empty()) return LDAP_ALREADY_EXISTS;
    tree.groupDN = childDN(name.c_str(), tree.hostDN);
    // The administration server's DN lies below the group, so it can be formed only once the
    // group's name is settled. The access rules below and the later server entry both use it.
    tree.adminServerDN = adminServerOf(tree.groupDN);
    LdapEntry group(tree.ld);
    group.addAttribute("objectclass", DEFAULT_ADMIN_GROUP_OBJECT);
    group.addAttribute("objectclass", GROUP_OBJECT_CLASS);
    group.addAttribute("vqAdminGroupName", name.c_str());
    group.addAttribute("vqConfigRoot", configRoot);
    group.addAttribute("objectclass", DEFAULT_USER_DIRINFO_OBJECT);
    // This reference leads walkUserDirChain from a group without a URL of its own to the domain's
    // user directory.
    group.addAttribute("vqDirectoryInfoRef", userDirectoryDN(tree.domainDN).c_str());
    group.addAttribute("vqAdminSIEDN", tree.adminServerDN.c_str());
    if (tree.version4) {
        // On version 4 the administration server's rule is left out when that server is itself the
        // product being installed; other versions get both rules in every case.
        if (strcasecmp(tree.productName.c_str(), "Quenthal Administration Server") != 0)
            group.addAttribute(
                "aci", vqdir::formatRule(DEFAULT_ADMINGRP4_ACI, tree.adminServerDN).c_str());
    } else {
        group.addAttribute("aci", vqdir::formatRule(DEFAULT_ADMINGRP_ACI, tree.groupDN).c_str());
        group.addAttribute("aci",
                           vqdir::formatRule(DEFAULT_ADMINGRP4_ACI, tree.adminServerDN).c_str());
    }
    int code = group.insert(tree.groupDN.c_str()).code;
    if (code != 0 && code != LDAP_ALREADY_EXISTS) return code;
    testReplicationUpdateStatus(tree.ld, tree.groupDN.c_str(), nullptr, nullptr);
    LdapEntry member(tree.ld);
    member.addAttribute("uniquemember", tree.groupDN.c_str());
    // The host gets its member only after the wait for the group, so that it does not name an
    // entry the directory may not show yet.
    member.update(tree.hostDN.c_str());
    return 0;
}

// The installation's server group under the host: the one whose configuration root is
// configRoot, given the administration server's access rules (a write whose code is not looked
// at), or a new one.
int writeServerGroup(SieTree& tree, const char* host, const char* configRoot) {
    VQ_ASSERT(tree.ld != nullptr && !tree.hostDN.empty());
    // Only the first label of the host name goes into the administration server's name:
    // "web.example.com" gives "web", and a name without a dot is used whole.
    std::string shortName = text(host).substr(0, text(host).find('.'));
    auto adminServerOf = [&shortName](const std::string& group) {
        return "cn=admin-serv-" + vq::escapeDnValue(shortName) +
               ", cn=Quenthal Administration Server, " + group;
    };
    LdapEntry group(tree.ld);
    // The group is searched by its configuration root and not by name, because the name may carry
    // a number that depends on what was there when the group was made. One level is enough, since
    // groups lie directly under the host.
    if (group
            .retrieve(adminGroupFilter(configRoot).c_str(), LDAP_SCOPE_ONELEVEL,
                      tree.hostDN.c_str())
            .code != 0)
        return insertServerGroup(tree, configRoot, adminServerOf);
    // The DN comes from the entry found, so the later steps work below the group's actual name.
    tree.groupDN = text(group.entryDN());
    tree.adminServerDN = adminServerOf(tree.groupDN);
    group.addAttribute("aci", vqdir::formatRule(DEFAULT_ADMINGRP4_ACI, tree.adminServerDN).c_str());
    if (!tree.version4)
        group.addAttribute("aci", vqdir::formatRule(DEFAULT_ADMINGRP_ACI, tree.groupDN).c_str());
    group.replace(tree.groupDN.c_str());
    return 0;
}

// The product entry in the group: inserted and made a member of the group, or written over the
// one there keeping its members and access rules. A failed write, the group's membership among
// them, is the result. Waits until the product shows its new time stamp and reads it back.
int writeProduct(SieTree& tree, LdapEntry& product) {
    VQ_ASSERT(tree.ld != nullptr && !tree.groupDN.empty() && !tree.adminServerDN.empty());
    tree.productDN = childDN(tree.productName.c_str(), tree.groupDN);
    // One stamp serves the product and its server entry. The waits look for this value, which
    // tells the new content from an older entry under the same DN.
    tree.stamp = vqdir::timeStamp();
    product.addAttribute("objectclass", GROUP_OBJECT_CLASS);
    product.addAttribute("objectclass", "vqApplication");
    product.setAttribute("installationTimeStamp", tree.stamp.c_str());
    LdapEntry existingProduct(tree.ld);
    int code;
    if (existingProduct.retrieve(tree.productDN.c_str()).code != 0) {
        if (!tree.version4)
            product.addAttribute("aci",
                                 vqdir::formatRule(DEFAULT_PRODUCT_ACI, tree.productDN).c_str());
        code = product.insert(tree.productDN.c_str()).code;
        // An entry that appeared since the read counts as success, so that the group membership
        // below is still written.
        if (code == LDAP_ALREADY_EXISTS) code = 0;
        if (code == 0) {
            LdapEntry member(tree.ld);
            member.addAttribute("uniquemember", tree.productDN.c_str());
            code = member.update(tree.groupDN.c_str()).code;
        }
    } else {
        // The caller's product entry knows nothing of the servers registered earlier or of rules
        // already set. Copying both over keeps them in the entry that is about to replace the old
        // one.
        for (const char* kept : {"uniquemember", "aci"}) {
            char** values = existingProduct.getAttributes(kept);
            for (char** v = values; v != nullptr && *v != nullptr; ++v)
                product.addAttribute(kept, *v);
            LdapEntry::freeAttributes(values);
        }
        code = product.replace(tree.productDN.c_str()).code;
    }
    if (code != 0) return code;
    testReplicationUpdateStatus(tree.ld, tree.productDN.c_str(), "installationTimeStamp",
                                tree.stamp.c_str());
    // Refreshes the caller's entry with what the directory now holds; the result of this read does
    // not affect the step.
    product.retrieve(tree.productDN.c_str());
    return 0;
}

// The server entry under the product, written over the one there or inserted; its write's code
// is the result. On success it is waited for and made a member of the product, a write whose
// code is not looked at.
int writeServerEntry(const SieTree& tree, LdapEntry& server, const char* host) {
    VQ_ASSERT(tree.ld != nullptr && !tree.productDN.empty() && !tree.stamp.empty());
    server.addAttribute("objectclass", GROUP_OBJECT_CLASS);
    server.setAttribute("serverHostName", host);
    std::string serverName = text(server.values().getListItem("cn", 0));
    if (serverName.empty()) {
        // Without a "cn" the server's identifier becomes its name, and it is stored as "cn" too,
        // since the DN below is built from it.
        serverName = text(server.values().getListItem("vqServerId", 0));
        server.setAttribute("cn", serverName.c_str());
    }
    std::string serverDN = childDN(serverName.c_str(), tree.productDN);
    server.addAttribute("aci", vqdir::formatRule(DEFAULT_SIE_ACI_1, serverDN).c_str());
    server.addAttribute("aci", vqdir::formatRule(DEFAULT_SIE_ACI_2, serverDN).c_str());
    // The entry is a group that contains itself and, when known, the administration server.
    server.addAttribute("uniquemember", serverDN.c_str());
    if (!tree.adminServerDN.empty())
        server.addAttribute("uniquemember", tree.adminServerDN.c_str());
    server.setAttribute("installationTimeStamp", tree.stamp.c_str());
    LdapEntry existingServer(tree.ld);
    // Writing over an existing entry lets an installation be repeated for the same server without
    // first removing it.
    int code = existingServer.exists(serverDN.c_str()) ? server.replace(serverDN.c_str()).code
                                                       : server.insert(serverDN.c_str()).code;
    if (code != 0) return code;
    testReplicationUpdateStatus(tree.ld, serverDN.c_str(), "installationTimeStamp",
                                tree.stamp.c_str());
    LdapEntry member(tree.ld);
    member.addAttribute("uniquemember", serverDN.c_str());
    // The product gets its new member last, after the server entry has been written and waited
    // for.
    member.update(tree.productDN.c_str());
    return 0;
}

}  // namespace

extern "C" {

// Finds out by trial whether the connected user may write below dn: a small entry is inserted and
// deleted again. 0 means yes; otherwise the directory's own code tells why not.
int setupIsSubTreeWritable(Ldap* ld, const char* dn) {
    if (ld == nullptr || dn == nullptr) return kLdapArgumentMissing;
    std::string probeDN = std::string("cn=Delete Me") + LDAP_PATHSEP + dn;
    LdapEntry probe(ld);
    probe.addAttribute("objectclass", "top");
    probe.addAttribute("objectclass", "vqResourceRef");
    probe.addAttribute("cn", "cn=Delete Me");
    // The naming value too: servers that check the RDN against the entry refuse it otherwise.
    probe.addAttribute("cn", "Delete Me");
    int code = probe.insert(probeDN.c_str()).code;
    if (code == LDAP_SUCCESS) {
        probe.drop(probeDN.c_str());
        return 0;
    }
    // A probe left over from an earlier run: whether it can be deleted tells whether the user
    // may write here.
    if (code == LDAP_ALREADY_EXISTS) return probe.drop(probeDN.c_str()).code;
    return code;
}

int setupInstallFramework(Ldap* ld, const char* domain) {
    if (ld == nullptr) return kLdapArgumentMissing;
    // The root is checked first, so that a directory never set up for configuration is reported as
    // such and not as one that lacks a domain.
    if (!rootExists(ld)) return kLdapNoConfigRoot;
    LdapEntry found(ld);
    // Without a domain name, a search of the whole tree under the root supplies the container
    // entry. In both cases the DN used further on is that of the entry found.
    LdapError read = domain != nullptr ? found.retrieve(vq::adminDomainDN(domain).c_str())
                                       : found.retrieve(DEFAULT_FRW_CONTAINER_FILTER,
                                                        LDAP_SCOPE_SUBTREE, DEFAULT_ROOT_DN);
    if (read.code != 0 || found.entryDN() == nullptr) return kLdapNoAdminDomain;
    std::string subtree = found.entryDN();
    // Write access is tried before anything is changed, so a user without rights gets the
    // directory's refusal and the preferences stay untouched.
    int code = setupIsSubTreeWritable(ld, subtree.c_str());
    if (code != 0) return code;
    return globalPreferences(ld, subtree.c_str());
}

int setupCheckAdminDomain(Ldap* ld, const char* domain) {
    if (ld == nullptr) return kLdapArgumentMissing;
    if (!rootExists(ld)) return kLdapNoConfigRoot;
    if (domain == nullptr) return kLdapArgumentMissing;
    LdapEntry entry(ld);
    // 0 means that the domain's entry could be read; otherwise the code of the read is passed on.
    return entry.retrieve(vq::adminDomainDN(domain).c_str()).code;
}

// Gives the name of a domain directly under the configuration root, or null when the connection or
// the search fails. The caller owns the result. With several domains the answer is only a
// suggestion, as the rest are not looked at.
char* setupGuessAdminDomainName(const char* url, const char* user, const char* password) {
    if (url == nullptr) return nullptr;
    LdapError error;
    Ldap ld(error, url, user, password, nullptr, nullptr);
    if (error.code != 0) return nullptr;
    LdapEntry domains(&ld);
    if (domains.retrieve("(objectclass=vqAdminDomain)", LDAP_SCOPE_ONELEVEL, DEFAULT_ROOT_DN)
            .code != 0)
        return nullptr;
    // With 1 as the second argument the attribute types are dropped: a DN that starts with
    // "ou=example.com" yields "example.com" as its first part. The name is duplicated because the
    // parts are freed below.
    char** parts = ldap_explode_dn(domains.entryDN(), 1);
    char* name = parts != nullptr && parts[0] != nullptr ? vq::duplicate(parts[0]) : nullptr;
    if (parts != nullptr) ldap_value_free(parts);
    return name;
}

int setupAddGlobalUserDirectory(Ldap* ld, const char* domain, const char* url, const char* bindDN,
                                const char* bindPassword) {
    if (ld == nullptr || domain == nullptr || url == nullptr) return kLdapArgumentMissing;
    std::string dn = userDirectoryDN(vq::adminDomainDN(domain));
    LdapEntry entry(ld);
    // An existing entry is kept as it is and reported as success, so this call never changes a
    // user directory that was set earlier.
    if (entry.exists(dn.c_str())) return 0;
    std::string primary, failover;
    // The entry stores the URL in two attributes, and fillUserDirectory joins them again when it
    // is read.
    splitUrl(url, primary, failover);
    entry.addAttribute("objectclass", "top");
    entry.addAttribute("objectclass", DEFAULT_USER_DIRINFO_OBJECT);
    entry.addAttribute("cn", DEFAULT_USER_DIRINFO);
    entry.addAttribute("vqDirectoryURL", primary.c_str());
    entry.addAttribute("vqDirectoryFailoverList", failover.c_str());
    // A bind password is stored only together with a bind DN; without the DN it is ignored.
    if (bindDN != nullptr) {
        entry.addAttribute("vqBindDN", bindDN);
        entry.addAttribute("vqBindPassword", bindPassword);
    }
    return entry.insert(dn.c_str()).code;
}

int setupGetGlobalUserDirectory(Ldap* ld, const char* domain, char** url, char** bindDN,
                                char** bindPassword) {
    if (ld == nullptr || domain == nullptr || url == nullptr) return kLdapArgumentMissing;
    clearOut(url, bindDN, bindPassword);
    LdapEntry entry(ld);
    int code = entry.retrieve(userDirectoryDN(vq::adminDomainDN(domain)).c_str()).code;
    if (code != 0) return code;
    // Reached only after a successful read; on every earlier return after clearOut the outputs are
    // null.
    fillUserDirectory(entry, url, bindDN, bindPassword);
    return 0;
}

int setupGetLocalUserDirectory(Ldap* ld, const char* domain, const char* host,
                               const char* configRoot, char** url, char** bindDN,
                               char** bindPassword) {
    if (ld == nullptr || domain == nullptr || host == nullptr || configRoot == nullptr ||
        url == nullptr)
        return kLdapArgumentMissing;
    clearOut(url, bindDN, bindPassword);
    std::string hostDN = childDN(host, vq::adminDomainDN(domain));
    LdapEntry groups(ld);
    int code =
        groups.retrieve(adminGroupFilter(configRoot).c_str(), LDAP_SCOPE_SUBTREE, hostDN.c_str())
            .code;
    if (code != 0) return code;
    LdapEntry walked(ld);
    // The walk starts at the group, so a URL set on the group itself takes precedence, and the
    // domain's is reached only through the reference.
    code = walkUserDirChain(walked, groups.entryDN());
    if (code != 0) return code;
    fillUserDirectory(walked, url, bindDN, bindPassword);
    return 0;
}

int setupGetUserDirectory(Ldap* ld, const char* serverDN, char** url, char** bindDN,
                          char** bindPassword) {
    if (ld == nullptr || serverDN == nullptr || url == nullptr) return kLdapArgumentMissing;
    clearOut(url, bindDN, bindPassword);
    LdapEntry walked(ld);
    // A server's own setting is looked for in its configuration entry, from where the walk follows
    // references in the same way.
    std::string start = std::string("cn=configuration") + LDAP_PATHSEP + serverDN;
    int code = walkUserDirChain(walked, start.c_str());
    if (code != 0) return code;
    fillUserDirectory(walked, url, bindDN, bindPassword);
    return 0;
}

int setupUpdateISIEVersionInfo(Ldap* ld, LdapEntry* values, const char* productName,
                               const char* host, const char* configRoot, const char* domain) {
    if (ld == nullptr || values == nullptr || productName == nullptr || host == nullptr ||
        configRoot == nullptr || domain == nullptr)
        return kLdapArgumentMissing;
    if (!hasAttributes(*values)) return kLdapNoAttributes;
    std::string domainDN = vq::adminDomainDN(domain);
    LdapEntry entry(ld);
    // A missing domain is an error, but a missing host, group or product further down returns 0:
    // nothing is installed there whose version could be updated.
    if (entry.retrieve(domainDN.c_str()).code != 0) return kLdapNoAdminDomain;
    std::string hostDN = childDN(host, domainDN);
    if (entry.retrieve(hostDN.c_str()).code != 0) return 0;
    if (entry.retrieve(adminGroupFilter(configRoot).c_str(), LDAP_SCOPE_ONELEVEL, hostDN.c_str())
            .code != 0)
        return 0;
    // entry has been reused for each level and now holds the group found by the search, so its DN
    // is the product's parent.
    std::string productDN = childDN(productName, entry.entryDN());
    LdapEntry product(ld);
    if (product.retrieve(productDN.c_str()).code != 0) return 0;
    // Attributes absent from the given values are deleted, so the product does not keep, say, an
    // old expiration date beside a new version number.
    for (const char* name : kProductVersionAttributes) {
        char* value = values->getAttribute(name);
        if (value != nullptr)
            product.setAttribute(name, value);
        else
            product.deleteAttribute(name);
        std::free(value);
    }
    product.setAttribute("installationTimeStamp", vqdir::timeStamp().c_str());
    product.replace(productDN.c_str());
    return 0;
}

// Registers an installed server, creating the levels above it that are missing. Both entries
// passed in are changed on the way: they gain names, object classes, access rules and time stamps.
// A failure stops the sequence but does not undo the levels already written; a later call finds
// them and carries on from there.
int setupCreateSIE(LdapEntry* server, LdapEntry* product, const char* host, const char* configRoot,
                   const char* domain) {
    if (server == nullptr || product == nullptr || host == nullptr || configRoot == nullptr ||
        domain == nullptr)
        return kLdapArgumentMissing;
    SieTree tree;
    int code = checkSieEntries(*server, *product, tree);
    if (code != 0) return code;
    if (!rootExists(tree.ld)) return kLdapNoConfigRoot;
    tree.domainDN = vq::adminDomainDN(domain);
    LdapEntry domainEntry(tree.ld);
    if (domainEntry.retrieve(tree.domainDN.c_str()).code != 0) return kLdapNoAdminDomain;
    // Whatever the reason, a failure to write the preferences is reported as a missing domain.
    if (globalPreferences(tree.ld, tree.domainDN.c_str()) != 0) return kLdapNoAdminDomain;
    code = writeHost(tree, domainEntry, host);
    if (code == 0) code = writeServerGroup(tree, host, configRoot);
    if (code == 0) code = writeProduct(tree, *product);
    if (code == 0) code = writeServerEntry(tree, *server, host);
    return code;
}

// Removes the entry at dn with everything below it, then each parent that has become empty, up to
// but not including the configuration root. Once the first read has succeeded the result is 0,
// however far the pruning gets.
int setupRemoveISIE(Ldap* ld, const char* dn) {
    if (ld == nullptr || dn == nullptr) return kLdapArgumentMissing;
    LdapEntry entry(ld);
    LdapError read = entry.retrieve(dn);
    if (read.code != 0) return read.code;
    std::vector<std::string> rdns = vqdir::splitDn(dn);
    std::string root = vqdir::normalizeDn(DEFAULT_ROOT_DN);
    // level counts the RDNs cut from the front. With four RDNs the levels are 0, 1 and 2: the
    // entry itself, its parent and its grandparent. The condition stops before the last RDN, which
    // is the root.
    for (size_t level = 0; level + 1 < rdns.size(); ++level) {
        // Only entries below the configuration root are pruned, never the root or above it.
        if (strcasecmp(vqdir::normalizeDn(rdns.back()).c_str(), root.c_str()) != 0) break;
        std::string current = vqdir::joinRdns(rdns, level);
        LdapEntry children(ld);
        int found =
            children.retrieve(OBJECT_CLASS_FILTER, LDAP_SCOPE_ONELEVEL, current.c_str()).code;
        // No match on a one-level search for any object class means that the entry has no
        // children, so a plain delete is enough.
        if (found == kLdapNoSuchEntry) {
            entry.drop(current.c_str());
        } else if (level == 0) {
            // Only the entry the caller named goes together with its children.
            entry.dropAll(current.c_str());
            // The next round searches the parent for children, and an entry that still shows there
            // would wrongly keep the parent alive.
            testReplicationDeleteStatus(ld, current.c_str());
        } else {
            // A parent with other children is still in use, and so are the entries above it.
            break;
        }
    }
    return 0;
}

int setupRemoveSIE(Ldap* ld, const char* serverDN, int removeParents) {
    if (ld == nullptr || serverDN == nullptr) return kLdapArgumentMissing;
    LdapEntry entry(ld);
    if (!entry.exists(serverDN)) return kLdapNoBaseSuffix;
    LdapError dropped = entry.dropAll(serverDN);
    // The parents are left alone when the server's own subtree could not be removed.
    if (dropped.code != 0) return dropped.code;
    std::vector<std::string> rdns = vqdir::splitDn(serverDN);
    if (rdns.size() < 2) return kLdapNoParent;
    if (removeParents == 0) return 0;
    // Dropping the first RDN gives the DN of the product, and the pruning goes on from there. The
    // removal there includes whatever else lies below that product, so removeParents suits only a
    // product that is going away as a whole.
    return setupRemoveISIE(ld, vqdir::joinRdns(rdns, 1).c_str());
}

int setupCreateACIForConfigEntry(LdapEntry* entry, const char* groupDN) {
    if (entry == nullptr || groupDN == nullptr || entry->connection() == nullptr)
        return kLdapArgumentMissing;
    // The rule is added only to the entry in memory; the caller still has to write the entry to
    // the directory.
    entry->addAttribute("aci", vqdir::formatRule(DEFAULT_SIE_CONFIG_ACI, groupDN).c_str());
    return 0;
}

int setupCreateSuffix(Ldap* ld, const char* suffix) {
    if (ld == nullptr || suffix == nullptr) return 0;
    // LDAPMod takes pointers to writable characters, hence the local copies. They and the
    // null-terminated arrays must live until modify returns.
    std::string type = "vqslapd-suffix";
    std::string value = suffix;
    char* values[] = {&value[0], nullptr};
    LDAPMod add = {LDAP_MOD_ADD, &type[0], {values}};
    LDAPMod* mods[] = {&add, nullptr};
    return ld->modify("cn=config,cn=ldbm", mods);
}

int setupLdapModify(Ldap* ld, const char* dn, LDAPMod** mods) {
    if (ld == nullptr) return kLdapArgumentMissing;
    return ld->modify(dn, mods);
}

}  // extern "C"
