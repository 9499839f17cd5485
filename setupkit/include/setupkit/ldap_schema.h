// LdapSchema: loads a product's schema file (the older line-oriented form) into the directory's
// schema entry "cn=schema", adding each definition or replacing a user-defined one.
#ifndef VQ_LDAP_SCHEMA_H
#define VQ_LDAP_SCHEMA_H

#include <cstdio>
#include <string>

#include "setupkit/ldap_connection.h"
#include "setupkit/ldap_entry.h"
#include "setupkit/nv_pair.h"
#include "setupkit/setup_bool.h"

class LdapSchema {
  public:
    explicit LdapSchema(Ldap* ldap);
    ~LdapSchema();
    LdapSchema(const LdapSchema&) = delete;
    LdapSchema& operator=(const LdapSchema&) = delete;

    // Reads "cn=schema" and files its definitions by name; the code of the read.
    int retrieve();
    // Loads the file; 1 when it cannot be opened, else the code of the last definition's update.
    int insertSchemaFile(const char* path, int replace);
    // The stored definition of `name` for "attributetypes" or "objectclasses", or null.
    const char* getValue(const char* type, const char* name) const;

    // The steps of a load, reachable for the tests.
    Bool nextEntry(std::string& type, std::string& name, std::string& value);
    int updateEntryValue(const char* type, const char* name, const char* value, int replace);
    static Bool isStandardSchema(const char* definition);
    // A heap copy of the definition's NAME (free with free), or null.
    static char* getSchemaName(const char* definition);
    static const char* syntaxToOID(const char* syntax);

  private:
    int domodify(LDAPMod** mods);
    Bool readLine(std::string& line);

    // NOLINTBEGIN(readability-identifier-naming): the schema's data model as the design names it
    Ldap* ldap;
    LdapEntry* schemaEntry;
    NVPair objectClasses;
    NVPair attributeTypes;
    FILE* file;
    // NOLINTEND(readability-identifier-naming)
};

#endif
