// Loading a product's LDIF file into the configuration directory, below an optional base DN,
// each record as a new entry or merged into (or replacing) the existing one; and the plug-in
// loaders that connect, load an LDIF or schema file, and disconnect.
#include <strings.h>

#include <string>
#include <vector>

#include "setupkit/ldap_connection.h"
#include "setupkit/ldap_entry.h"
#include "setupkit/ldif_entry.h"
#include "setupkit/setup_directory.h"
#include "setupkit/setup_log.h"

namespace {

// Copies LDIF records into directory entries: loadLdif works out a target DN for each record,
// collects its attributes in one reused LdapEntry and writes that entry. The replace and update
// functions differ only in the flag they pass to it. The plug-in functions put a connection around
// a load, opening it with createLdap and closing it with destroyLdap whatever the load returned. A
// record that is refused or fails to be written is logged, and the loop moves on to the next.
int loadLdif(const Ldap* ld, const char* base, const char* path, const char* classSuffix,
             bool replace) {
    if (ld == nullptr || path == nullptr) return kLdapArgumentMissing;
    LdifEntry ldif(path);
    // A file that cannot be opened gives the same code as a null argument, while an open file
    // without records gives 0.
    if (!ldif.isOpen()) return kLdapArgumentMissing;
    LdapEntry work(ld);
    int result = 0;
    while (ldif.nextEntry() == 0) {
        // The entry is shared by all records; without this, values of the previous record would be
        // written into the next one.
        work.clearAttributes();
        const char* dnValue = ldif.getListItem("dn", 0);
        std::string target;
        // With dn "cn=a" and base "o=b" the target is "cn=a, o=b". A record without a dn is
        // written to the base itself, and is skipped when there is no base either.
        if (dnValue != nullptr && base != nullptr)
            target = std::string(dnValue) + ", " + base;
        else if (dnValue != nullptr)
            target = dnValue;
        else if (base != nullptr)
            target = base;
        else
            continue;
        // Checked before any attribute is copied, so a record that was only partly read does not
        // reach the directory.
        if (ldif.refusal() != nullptr) {
            setupLogMessage(FATAL, "ldif", "skipping dn: %s: %s", target.c_str(), ldif.refusal());
            result = LDAP_INVALID_SYNTAX;
            continue;
        }
        for (int i = 0; i < ldif.numList(); ++i) {
            const char* name = ldif.list(i);
            if (name == nullptr || strcasecmp(name, "dn") == 0) continue;
            // With the suffix "s1" a value "Admin" of this attribute becomes "Admin@s1"; other
            // attributes are copied unchanged.
            bool isClassName = classSuffix != nullptr && strcasecmp(name, "vqClassname") == 0;
            int n = ldif.numListItems(name);
            for (int k = 0; k < n; ++k) {
                std::string value = ldif.getListItem(name, k);
                if (isClassName) value += std::string("@") + classSuffix;
                work.addAttribute(name, value.c_str());
            }
        }
        LdapError written;
        // The replace flag matters only for an entry that exists; a missing one is inserted in
        // both modes.
        if (!work.exists(target.c_str()))
            written = work.insert(target.c_str());
        else if (replace)
            written = work.replace(target.c_str());
        else
            written = work.update(target.c_str());
        if (written.code != 0) setupLogMessage(FATAL, "ldif", "updating dn: %s", target.c_str());
        result = written.code;
    }
    return result;
}

}  // namespace

extern "C" {

int setupReplaceLdifEntries(Ldap* ld, const char* base, const char* path, const char* classSuffix) {
    return loadLdif(ld, base, path, classSuffix, true);
}

int setupUpdateLdifEntries(Ldap* ld, const char* base, const char* path, const char* classSuffix) {
    return loadLdif(ld, base, path, classSuffix, false);
}

int insertLdifEntries(Ldap* ld, const char* base, const char* path, const char* classSuffix) {
    return setupUpdateLdifEntries(ld, base, path, classSuffix);
}

int setupInsertPluginLdifEntries(const char* url, const char* domainDN, const char* adminId,
                                 const char* password, const char* file) {
    Ldap* ld = nullptr;
    int code = createLdap(&ld, url, adminId, password, nullptr, nullptr);
    if (code != 0) return code;
    // The null suffix leaves vqClassname values as the file gives them.
    code = insertLdifEntries(ld, domainDN, file, nullptr);
    destroyLdap(ld);
    return code;
}

int insertPluginLdifEntries(const char* url, const char* domainDN, const char* adminId,
                            const char* password, const char* file) {
    return setupInsertPluginLdifEntries(url, domainDN, adminId, password, file);
}

int setupInsertPluginSchemaEntries(const char* url, const char* adminId, const char* password,
                                   const char* file) {
    Ldap* ld = nullptr;
    int code = createLdap(&ld, url, adminId, password, nullptr, nullptr);
    if (code != 0) return code;
    code = insertSchemaEntries(ld, file);
    destroyLdap(ld);
    return code;
}

}  // extern "C"
