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

// The constructor returns early when a step fails, which leaves directory.ok false for
// kitDirectory() to report.
struct Instance {
    vqtest::TempDir dir{"vqkit-slapd"};
    KitDirectory directory;

    // Set before the start script runs, so even a failed start is followed by a stop in the
    // destructor.
    bool own = false;

    Instance() {
        std::string env = KIT_SLAPD_SHARED_ENV;
        directory.stateDir = KIT_SLAPD_SHARED_STATE;
        // The instance of the CTest fixture, or one of this program's own.
        if (!vqtest::fileExists(env)) {
            own = true;
            env = dir / "state/env";
            directory.stateDir = dir.path();
            if (vqtest::exitCode("sh " +
                                 quote(VQ_SOURCE_DIR "/setupkit/tests/support/kit-slapd.sh") +
                                 " start " + quote(dir.path()) + " >&2") != 0)
                return;
        }
        vqldaptest::SlapdEnv values;
        // Both routes meet here: the env file, shared or just started, supplies the port, URL and
        // passwords.
        if (!values.load(env)) return;
        directory.port = std::atoi(values.get("LDAPTEST_PORT").c_str());
        directory.url = values.get("LDAPTEST_URL");
        directory.rootPassword = values.get("LDAPTEST_ROOTPW");
        directory.userPassword = values.get("LDAPTEST_USERPW");
        directory.ok = true;
    }
    // Members are destroyed after this body, so dir still exists while the stop script uses its
    // path. A shared instance is left running.
    ~Instance() {
        if (own)
            vqtest::exitCode("sh " + quote(VQ_SOURCE_DIR "/setupkit/tests/support/kit-slapd.sh") +
                             " stop " + quote(dir.path()) + " >&2");
    }
};

// Starts with a space so that callers can append it straight to a command name or option.
std::string rootArgs(const KitDirectory& d) {
    return " -x -H " + quote(d.url) + " -D " + quote(d.rootDN) + " -w " + quote(d.rootPassword);
}

}  // namespace

std::string KitDirectory::search(const std::string& base, const std::string& scope,
                                 const std::string& filter, const std::string& attributes) const {
    // attributes goes in unquoted so the shell splits it into words: the default "'*' aci" becomes
    // the two arguments * and aci. Error output is dropped.
    return vqtest::capture("ldapsearch -LLL -o ldif-wrap=no" + rootArgs(*this) + " -s " + scope +
                           " -b " + quote(base) + " " + quote(filter) + " " + attributes +
                           " 2>/dev/null");
}

// With -a, a record without a changetype is added as a new entry.
int KitDirectory::modify(const std::string& ldif) const {
    return vqtest::runCommand("ldapmodify -a" + rootArgs(*this) + " >/dev/null 2>&1", ldif).status;
}

void KitDirectory::removeTree(const std::string& dn) const {
    vqtest::exitCode("ldapdelete -r" + rootArgs(*this) + " " + quote(dn) + " >/dev/null 2>&1");
}

int KitDirectory::seedInstallation(const std::string& serverRoot, const std::string& host) const {
    return vqtest::exitCode("sh " + quote(VQ_SOURCE_DIR "/setupkit/tests/support/kit-slapd.sh") +
                            " seed " + quote(stateDir) + " " + quote(serverRoot) + " " +
                            quote(host) + " >&2");
}

const KitDirectory& kitDirectory() {
    // Kept after a failed start too, so later calls don't try again but each adds a failure.
    static Instance* instance = nullptr;
    if (instance == nullptr) {
        instance = new Instance();
        std::atexit([] { delete instance; });
    }
    // ADD_FAILURE doesn't end the test, so the caller still gets the reference and carries on with
    // ok false.
    if (!instance->directory.ok) ADD_FAILURE() << "slapd could not be started for the kit";
    return instance->directory;
}

}  // namespace kitdirtest
