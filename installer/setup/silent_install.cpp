// The silent road: every choice comes from the answer file, checked in a fixed order; each
// failure is one Fatal line of the install log.
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "installer.h"
#include "setupkit/page_texts.h"
#include "setupkit/setup_functions.h"
#include "setupkit/setup_log.h"
#include "vqcommon/vq_assert.h"

namespace {

// The checks here answer with a message, so a null or zero-length text means that the check
// passed.
bool empty(const VqString& s) {
    return s.data() == nullptr || *s.data() == '\0';
}

// The directories are reached over plain LDAP only; any other scheme (ldaps:// among them) is
// refused before a connection is tried.
VqString refuseScheme(const char* url) {
    if (strncasecmp(url, "ldap://", 7) == 0) return VqString();
    return formatText(getResource("message_verifyldapuser2").data(), {url});
}

}  // namespace

// Runs the checks from the cheapest facts to the directory logins. A kRefused ends the run at
// once, while a kMarked from the host check is held back so that the directory answers are still
// checked and their failures logged too.
int Installer::doSilentInstall() {
    if (checkSilentBasics() == AnswerCheck::kRefused) return kAnswersRefused;
    if (selectFromAnswers() == AnswerCheck::kRefused) return kAnswersRefused;
    const AnswerCheck host = checkHostAndUser();
    if (host == AnswerCheck::kRefused) return kAnswersRefused;
    // The configuration directory's answers are read only when needLdapInfo() asks for them, so a
    // file without those keys can still pass.
    if (needLdapInfo() && checkConfigDirectoryAnswers() == AnswerCheck::kRefused)
        return kAnswersRefused;
    if (needUserDirAuth() && checkUserDirectoryAnswers() == AnswerCheck::kRefused)
        return kAnswersRefused;
    // With only FullMachineName missing, every other check has passed by now, and the run is still
    // refused here.
    return host == AnswerCheck::kMarked ? kAnswersRefused : kAnswersAccepted;
}

Installer::AnswerCheck Installer::checkSilentBasics() {
    // Suite, components and server root: all three are reported before giving up.
    bool failed = false;
    if (newSuite.numComponents() == 0) {
        logFatal("Either setup.inf is missing or no installable components found");
        failed = true;
    }
    if (answers->numListItems("Components") == 0) {
        logFatal("No components are specified to be installed.");
        failed = true;
    }
    const char* root = answers->get("ServerRoot");
    if (root == nullptr) {
        logFatal("ServerRoot is not specified.");
        failed = true;
    } else {
        // Set before the check, so the member also holds a root that checkServerRoot objects to.
        // Only the returned result tells whether it is usable.
        serverRoot = root;
        VqString message = checkServerRoot(root);
        if (!empty(message)) {
            logFatal(message);
            failed = true;
        }
    }
    return failed ? AnswerCheck::kRefused : AnswerCheck::kPassed;
}

// Turns the names in the answers into selected flags on the suite's products, on two levels: the
// listed components, then the modules named in each one's own section.
Installer::AnswerCheck Installer::selectFromAnswers() {
    // Entered only once the suite has components and the answers name some.
    VQ_ASSERT(newSuite.numComponents() > 0 && answers->numListItems("Components") > 0);
    int listed = answers->numListItems("Components");
    for (int i = 0; i < listed; ++i) {
        const char* item = answers->getListItem("Components", i);
        Product* top = item != nullptr ? newSuite.children->getComponent(item) : nullptr;
        // A name the suite does not have is passed over without a log line.
        if (top == nullptr) continue;
        // Selected provisionally: the flag is taken back below if the component's section lists no
        // modules.
        top->selected = 1;
        if (top->numComponents() == 0) continue;
        const char* nickName = top->get("NickName");
        // A view of the answers' section: this code owns the view object.
        std::unique_ptr<NVPair> section(nickName != nullptr ? answers->getSection(nickName)
                                                            : nullptr);
        // Without a section of its own the component stays selected, and the flags of its modules
        // are left as they were.
        if (section == nullptr) continue;
        if (section->numListItems("Components") > 0) {
            int subs = section->numListItems("Components");
            for (int j = 0; j < subs; ++j) {
                const char* sub = section->getListItem("Components", j);
                if (Product* p = sub != nullptr ? top->getComponent(sub) : nullptr) p->selected = 1;
            }
        } else {
            logWarning(formatText("No selected module for %s", {nickName}));
            logWarning(formatText("Skip %s", {nickName}));
            // Only this component is dropped. The loop goes on, and the run is not refused for it
            // here.
            top->selected = 0;
        }
    }
    VqString message = checkInstallable(newSuite.children);
    // The dependencies are checked only if the first check had no message, so at most one Fatal
    // line comes from this pair.
    if (empty(message)) message = checkComponentsDependency(newComponents);
    if (!empty(message)) {
        logFatal(message);
        return AnswerCheck::kRefused;
    }
    return AnswerCheck::kPassed;
}

// A missing host name or a refused group gives kMarked. A missing or refused user gives kRefused,
// because the group check needs a verified user, and a missing group leaves nothing to verify.
Installer::AnswerCheck Installer::checkHostAndUser() {
    // Host, system user and group: some failures are noted and the checks go on.
    bool marked = false;
    if (answers->get("FullMachineName") == nullptr) {
        logFatal("FullMachineName is not specified");
        marked = true;
    }
    const char* user = answers->get("FarrowendUserID");
    if (user == nullptr) {
        logFatal("FarrowendUserID is not specified");
        return AnswerCheck::kRefused;
    }
    VqString message = verifyFrwUser(user);
    if (!empty(message)) {
        logFatal(message);
        return AnswerCheck::kRefused;
    }
    const char* group = answers->get("FarrowendGroup");
    if (group == nullptr) {
        logFatal("FarrowendGroup is not specified");
        return AnswerCheck::kRefused;
    }
    message = verifyFrwGroup(user, group);
    if (!empty(message)) {
        logFatal(message);
        marked = true;
    }
    return marked ? AnswerCheck::kMarked : AnswerCheck::kPassed;
}

Installer::AnswerCheck Installer::checkConfigDirectoryAnswers() {
    const char* given = answers->get("ConfigDirectoryLdapURL");
    if (given == nullptr) {
        logFatal("ConfigDirectoryLdapURL is not specified");
        return AnswerCheck::kRefused;
    }
    char* normal = formConfigLdapURL(given);
    // A null result leaves the given URL in place. Otherwise the new form goes back into the
    // answers, where updateVersionInfo and writeInstallCache read it later, and the returned
    // string is released here.
    if (normal != nullptr) {
        answers->set("ConfigDirectoryLdapURL", normal);
        std::free(normal);
    }
    // Read again because the set above may have replaced the value; given is not used after that.
    VqString url(answers->get("ConfigDirectoryLdapURL"));
    const char* id = nullptr;
    const char* pwd = nullptr;
    // On success id and pwd are both non-null, so the privilege check below can take them without
    // another test.
    if (!checkDirectoryLogin(url.data(), "ConfigDirectoryAdminID", "ConfigDirectoryAdminPwd", &id,
                             &pwd))
        return AnswerCheck::kRefused;
    const char* domain = answers->get("AdminDomain");
    if (domain == nullptr) {
        logFatal("AdminDomain is not specified");
        return AnswerCheck::kRefused;
    }
    VqString message = verifyInstallPrivilege(url.data(), id, pwd, domain);
    if (!empty(message)) {
        logFatal(message);
        return AnswerCheck::kRefused;
    }
    return AnswerCheck::kPassed;
}

// Unlike the configuration directory, the URL is used as given, and a working login is enough: no
// domain or install privilege is asked for.
Installer::AnswerCheck Installer::checkUserDirectoryAnswers() {
    const char* url = answers->get("UserDirectoryLdapURL");
    if (url == nullptr) {
        logFatal("UserDirectoryLdapUrl not specified");
        return AnswerCheck::kRefused;
    }
    const char* id = nullptr;
    const char* pwd = nullptr;
    if (!checkDirectoryLogin(url, "UserDirectoryAdminID", "UserDirectoryAdminPwd", &id, &pwd))
        return AnswerCheck::kRefused;
    return AnswerCheck::kPassed;
}

// Checks the scheme, server, id, password and login in that order, and logs one Fatal line for the
// first failure. The outputs are filled along the way, so a caller may use them only after true.
bool Installer::checkDirectoryLogin(const char* url, const char* idKey, const char* pwdKey,
                                    const char** id, const char** pwd) {
    VqString message = refuseScheme(url);
    // The server is tried only if the scheme was accepted; otherwise this call would overwrite the
    // refusal.
    if (empty(message)) message = verifyLdapServer(url);
    if (!empty(message)) {
        logFatal(message);
        return false;
    }
    *id = answers->get(idKey);
    if (*id == nullptr) {
        logFatal(formatText("%s is not specified", {idKey}));
        return false;
    }
    *pwd = answers->get(pwdKey);
    // An empty password counts as missing: an LDAP simple bind with a name but no password is
    // unauthenticated and may succeed without proving who the user is.
    if (*pwd == nullptr || **pwd == '\0') {
        logFatal(formatText("%s is not specified", {pwdKey}));
        return false;
    }
    message = verifyLdapUser(url, *id, *pwd);
    if (!empty(message)) {
        logFatal(message);
        return false;
    }
    return true;
}
