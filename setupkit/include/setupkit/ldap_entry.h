// LdapEntry: the kit's working copy of one directory entry (its attributes, its DN and its place
// in a search result), read from and written to the directory through an Ldap connection.
#ifndef VQ_LDAP_ENTRY_H
#define VQ_LDAP_ENTRY_H

#include <ldap.h>

#include "setupkit/ldap_connection.h"
#include "setupkit/nv_pair.h"
#include "setupkit/setup_bool.h"

// The attributes every read asks for (null-terminated).
extern const char* const RETRIEVE_ATTRIBUTES[];

class LdapEntry {
  public:
    explicit LdapEntry(const Ldap* ldap);
    ~LdapEntry();
    LdapEntry(const LdapEntry&) = delete;
    LdapEntry& operator=(const LdapEntry&) = delete;

    void change_ldap(Ldap* ldap) { this->ldap = ldap; }
    const Ldap* connection() const { return ldap; }

    void setAttribute(const char* name, const char* value);
    void addAttribute(const char* name, const char* value);
    // At most the first kMaxAddedValues values of the null-terminated array.
    void addAttributes(const char* name, char** values);
    // Heap copies: free the value with free, the arrays with freeAttributes/freeAttributeNames.
    char* getAttribute(const char* name) const;
    char** getAttributes(const char* name) const;
    static void freeAttributes(char** values);
    char** getAttributeNames() const;
    static void freeAttributeNames(char** names);
    void deleteAttribute(const char* name);
    // Removes every attribute.
    void clearAttributes();
    Bool checkAttribute(const char* name, const char* value) const;
    const char* entryDN() const { return dn.data(); }
    int numEntries() const { return count; }
    // Writes the attributes in the name/value file format; the file is made owner-only.
    int printEntry(const char* path) const;
    const NVPair& values() const { return attributes; }

    Bool exists(const char* dn);
    LdapError retrieve(const char* dn);
    LdapError retrieve(const char* filter, int scope, const char* base);
    LdapError next();
    LdapError insert(const char* dn);
    LdapError update(const char* dn);
    LdapError replace(const char* dn);
    LdapError rename(const char* dn, const char* newRDN);
    LdapError drop(const char* dn) const;
    LdapError dropAll(const char* dn);

    static const int kMaxAddedValues = 500;

  private:
    LDAP* handle() const;
    void load(LDAPMessage* entry);
    void freeResults();
    // The result of a write; on success the entry takes the written DN.
    LdapError written(int code, const char* target);

    // NOLINTBEGIN(readability-identifier-naming): the entry's data model as the design names it
    const Ldap* ldap;
    LDAPMessage* current;
    LDAPMessage* results;
    VqString dn;
    int count;
    NVPair attributes;
    // NOLINTEND(readability-identifier-naming)
};

#endif
