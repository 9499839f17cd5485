// The names of the suite's configuration-directory tree and the access-rule templates written on
// its entries: texts other products read, so they stay exactly as they are.
#include "setupkit/setup_directory.h"

extern "C" {

// Holds the fixed strings from which directory entries are named, searched for and given access
// rules. Names, RDNs, object classes and filters come first, then the access rules, some of them
// printf-style templates with one %s and others complete as they stand. The same names are spelled
// out again inside the DNs, filters and rules, so the strings must agree with each other. A
// namespace-scope const is local to its source file in C++ unless declared extern earlier, so
// other files can link to these only through such a declaration.
const char DEFAULT_ROOT_DN[] = "o=QuenthalRoot";
const char DEFAULT_ROOT[] = "QuenthalRoot";
const char DEFAULT_ROOT_OBJECT[] = "Organization";
const char DEFAULT_FRW_CONTAINER[] = "QuenthalServers";
const char DEFAULT_FRW_CONTAINER_RDN[] = "ou=QuenthalServers";
// The container's RDN, LDAP_PATHSEP and DEFAULT_ROOT_DN joined; a change to one of them has to be
// repeated here.
const char DEFAULT_FRW_CONTAINER_DN[] = "ou=QuenthalServers, o=QuenthalRoot";
const char DEFAULT_FRW_CONTAINER_GRP_RDN[] = "cn=QuenthalServers";
const char DEFAULT_FRW_CONTAINER_OBJECT[] = "organizationalUnit";
const char DEFAULT_FRW_CONTAINER_FILTER[] =
    "(&(objectclass=organizationalUnit)(ou=QuenthalServers))";
const char DEFAULT_GLOBAL_PREFS[] = "Global Preferences";
const char DEFAULT_GLOBAL_PREFS_RDN[] = "ou=Global Preferences";
const char DEFAULT_GLOBAL_PREFS_OBJECT[] = "organizationalUnit";
const char DEFAULT_GLOBAL_PREFS_FILTER[] =
    "(&(objectclass=organizationalUnit)(ou=Global Preferences))";
const char DEFAULT_ADMIN_GROUP[] = "Server Group";
const char DEFAULT_ADMIN_GROUP_RDN[] = "cn=Server Group";
const char DEFAULT_ADMIN_GROUP_OBJECT[] = "vqAdminGroup";
const char DEFAULT_USER_DIRINFO[] = "UserDirectory";
const char DEFAULT_USER_DIRINFO_RDN[] = "cn=UserDirectory";
const char DEFAULT_USER_DIRINFO_OBJECT[] = "vqDirectoryInfo";
const char GROUP_OBJECT_CLASS[] = "groupOfUniqueNames";
const char OBJECT_CLASS_FILTER[] = "(objectclass=*)";
const char LDAP_PATHSEP[] = ", ";

// In this rule syntax "anyone" includes clients that have not authenticated, whereas "all" in
// DEFAULT_ROOT_ACI_1 means any authenticated user.
const char DEFAULT_GLOBAL_PREFS_ACI[] =
    "(targetattr=*)(version 3.0; acl \"Enable anonymous access\"; allow(read,search) "
    "userdn=\"ldap:///anyone\";)";
// The %s takes a bare ou value, not a DN: "QuenthalServers" gives the filter (ou=QuenthalServers).
const char DEFAULT_FRW_CONTAINER_ACI[] =
    "(targetattr=*)(targetfilter=(ou=%s))(version 3.0; acl \"Enable anonymous access\"; "
    "allow(read,search) userdn=\"ldap:///anyone\";)";
const char DEFAULT_HOST_ACI[] =
    "(targetattr= *)(targetfilter=(vqhardwarePlatform=*))(version 3.0; acl \"Enable delegated "
    "access\"; allow (read, search, compare) groupdn=\"ldap:///%s\";)";
const char DEFAULT_ADMINGRP_ACI[] =
    "(targetattr=*)(targetfilter=(vqconfigRoot=*))(version 3.0; acl \"Enable delegated "
    "access\"; allow (read,search, compare) groupdn=\"ldap:///%s\";)";
// The %s goes into userdn, so it names a user; the neighbouring delegated-access templates expect
// a group's DN.
const char DEFAULT_ADMINGRP4_ACI[] =
    "(targetattr=*)(version 3.0; acl \"Enable delegated access\"; allow (read,search,compare) "
    "userdn=\"ldap:///%s\";)";
const char DEFAULT_PRODUCT_ACI[] =
    "(targetattr=*)(targetfilter=(vqNickName=*))(version 3.0; acl \"Enable delegated access\"; "
    "allow (read,search, compare) groupdn=\"ldap:///%s\";)";
const char DEFAULT_SIE_ACI_1[] =
    "(targetattr=*)(version 3.0; acl \"Enable delegated access\"; allow (read, search, "
    "compare) groupdn=\"ldap:///%s\";)";
// Grants write alone, and only on the listed attributes of entries of class quenthalServer; read,
// search and compare are granted by DEFAULT_SIE_ACI_1.
const char DEFAULT_SIE_ACI_2[] =
    "(targetattr=\"uniquemember || serverProductName || administratorContactInfo || "
    "userpassword || description\")(targetfilter=(objectclass=quenthalServer))(version 3.0; acl "
    "\"Enable access delegation\"; allow (write) groupdn=\"ldap:///%s\";)";
const char DEFAULT_SIE_CONFIG_ACI[] =
    "(targetattr=*)(version 3.0; acl \"Enable Server configuration\"; allow (all) "
    "groupdn=\"ldap:///%s\";)";
const char DEFAULT_HOST_PREFS_ACI[] =
    "(targetattr=*)(version 3.0; acl \"Enable anonymous access\"; allow(read,search) "
    "userdn=\"ldap:///anyone\";)";
const char DEFAULT_ROOT_ACI_1[] =
    "(targetattr=*)(targetfilter=(o=QuenthalRoot))(version 3.0; acl \"Enable access by known "
    "users\"; allow (read,search) userdn=\"ldap:///all\";)";
// The %s is the parent DN of the administrators' group: "o=QuenthalRoot" gives "cn=Configuration
// Administrators,o=QuenthalRoot".
const char DEFAULT_ROOT_ACI_2[] =
    "(targetattr=*)(version 3.0; acl \"Configuration Administrator access rights\"; allow (all) "
    "groupdn = \"ldap:///cn=Configuration Administrators,%s\";)";
// The root DN is written into the URL, followed by the attribute and the search scope, so there is
// nothing to fill in.
const char DEFAULT_ROOT_ACI_3[] =
    "(targetattr=*)(version 3.0; acl \"Group expansion for access delegation\"; allow "
    "(read,search,compare) groupdnattr = \"ldap:///o=QuenthalRoot?uniquemember?sub\";)";

}  // extern "C"
