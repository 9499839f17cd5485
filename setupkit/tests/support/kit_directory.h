// The directory tests' slapd: one instance per test program, configured for the suite (its test
// schema, the configuration root with a writing and a reading administrator, a user directory),
// started on first use on a free loopback port and stopped at exit; and ldapsearch/ldapmodify as
// the peer that shows what the kit wrote.
#ifndef VQ_SETUPKIT_KIT_DIRECTORY_H
#define VQ_SETUPKIT_KIT_DIRECTORY_H

#include <string>

namespace kitdirtest {

struct KitDirectory {
    bool ok = false;
    int port = 0;
    std::string url;  // ldap://127.0.0.1:PORT/
    std::string rootDN = "cn=Manager,o=QuenthalRoot";
    std::string rootPassword;
    std::string userPassword;  // of uid=admin, uid=viewer, "cn=Dup Two" and uid=juser
    std::string adminDN = "uid=admin,ou=Administrators,ou=TopologyManagement,o=QuenthalRoot";
    std::string viewerDN = "uid=viewer,ou=Administrators,ou=TopologyManagement,o=QuenthalRoot";

    // url + base.
    std::string urlFor(const std::string& base) const { return url + base; }
    // ldapsearch -LLL as the root, long lines unwrapped; empty when nothing matches. The attributes
    // are words for the shell.
    std::string search(const std::string& base, const std::string& scope = "base",
                       const std::string& filter = "(objectClass=*)",
                       const std::string& attributes = "'*' aci") const;
    // ldapmodify -a as the root; its exit status.
    int modify(const std::string& ldif) const;
    // ldapdelete -r as the root (missing entries are no error).
    void removeTree(const std::string& dn) const;
    // What an administration server makes for an installation (kit-slapd.sh seed): the host
    // entry under example.test made anew, with a server group whose vqConfigRoot is serverRoot and
    // the sample suite's product entries ("Demo Base", "Demo Admin"); the domain's cn=UserDirectory
    // when missing. Its exit status.
    int seedInstallation(const std::string& serverRoot,
                         const std::string& host = "demo.example.test") const;

    std::string stateDir;  // the fixture script's STATE_DIR
};

// Fails the test (ok false) when slapd cannot be started.
const KitDirectory& kitDirectory();

}  // namespace kitdirtest

#endif
