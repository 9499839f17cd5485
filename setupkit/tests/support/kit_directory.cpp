// The directory tests' slapd, through the LDAP library's fixture script, and the command-line
// peers that read and write it as the root.
#include "kit_directory.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "ldap_test_support.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"

namespace kitdirtest {

namespace {

using vqtest::quote;

struct Instance {
    vqtest::TempDir dir{"vqkit-slapd"};
    KitDirectory directory;

    Instance() {
        const std::string data = std::string(KIT_DIRECTORY_DATA);
        // The kit adds a group's members after the group: its copy of the core schema makes
        // "uniqueMember" of groupOfUniqueNames optional.
        const std::string core = dir / "core.schema";
        if (vqtest::exitCode("sed -e '/NAME .groupOfUniqueNames./,/MAY/{s/MUST ( uniqueMember \\$ "
                             "cn )/MUST cn/;s/MAY ( businessCategory/MAY ( uniqueMember $ "
                             "businessCategory/}' /etc/ldap/schema/core.schema > " +
                             quote(core)) != 0)
            return;
        const std::string conf = dir / "slapd.conf.in";
        if (vqtest::exitCode("sed -e " + quote("s|@CORE@|" + core + "|") + " -e " +
                             quote("s|@DATA@|" + data + "|") + " " +
                             quote(data + "/kit-slapd.conf.in") + " > " + quote(conf)) != 0)
            return;
        std::string state = dir / "state";
        std::string command = "sh " + quote(KIT_SLAPD_FIXTURE) + " serve " + quote(state) + " " +
                              quote(conf) + " o=QuenthalRoot " + quote(data + "/seed-root.ldif") +
                              " dc=users,dc=test " + quote(data + "/seed-users.ldif") + " >&2";
        if (vqtest::exitCode(command) != 0) return;
        vqldaptest::SlapdEnv env;
        if (!env.load(state + "/env")) return;
        directory.port = std::atoi(env.get("LDAPTEST_PORT").c_str());
        directory.url = env.get("LDAPTEST_URL");
        directory.rootPassword = env.get("LDAPTEST_ROOTPW");
        directory.userPassword = env.get("LDAPTEST_USERPW");
        directory.ok = true;
    }
    ~Instance() {
        vqtest::exitCode("sh " + quote(KIT_SLAPD_FIXTURE) + " stop " + quote(dir / "state") +
                         " >&2");
    }
};

std::string rootArgs(const KitDirectory& d) {
    return " -x -H " + quote(d.url) + " -D " + quote(d.rootDN) + " -w " + quote(d.rootPassword);
}

}  // namespace

std::string KitDirectory::search(const std::string& base, const std::string& scope,
                                 const std::string& filter, const std::string& attributes) const {
    return vqtest::capture("ldapsearch -LLL -o ldif-wrap=no" + rootArgs(*this) + " -s " + scope +
                           " -b " + quote(base) + " " + quote(filter) + " " + attributes +
                           " 2>/dev/null");
}

int KitDirectory::modify(const std::string& ldif) const {
    return vqtest::runCommand("ldapmodify -a" + rootArgs(*this) + " >/dev/null 2>&1", ldif).status;
}

void KitDirectory::removeTree(const std::string& dn) const {
    vqtest::exitCode("ldapdelete -r" + rootArgs(*this) + " " + quote(dn) + " >/dev/null 2>&1");
}

const KitDirectory& kitDirectory() {
    static Instance* instance = nullptr;
    if (instance == nullptr) {
        instance = new Instance();
        std::atexit([] { delete instance; });
    }
    if (!instance->directory.ok) ADD_FAILURE() << "slapd could not be started for the kit";
    return instance->directory;
}

}  // namespace kitdirtest
