// SetUp: the working directories, the user's defaults, loading the suite installed under a
// server root, the configuration-directory checks of the shared pages, and the orderly end.
#include "setupkit/set_up.h"
#include "setupkit/kit_memory.h"

#include <ldap.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "setupkit/answer_keys.h"
#include "setupkit/charset_seam.h"
#include "setupkit/inst_util.h"
#include "setupkit/ldap_connection.h"
#include "setupkit/page_texts.h"
#include "setupkit/setup_directory.h"
#include "setupkit/setup_functions.h"

namespace {

using namespace vq::answers;

// Holds what a setup run shares: the working directories, the user's defaults, the answers and a
// view of the suite already installed. getInstalledProducts loads that suite from a server root
// and records the root in serverRoot, which existingLdapCheck needs before it can copy the
// recorded directory settings into the answers. The two verify methods try a directory URL or a
// user and turn the error codes into text for the user. The constructor makes both component lists
// and the destructor frees them, while answers and wizard start as null and are not freed here.
constexpr char kDefaultsFile[] = ".vqsetup-default";

using vq::HeapText;

// The server root's recorded configuration directory.
struct RecordedDirectory {
    // The lookup hands over up to three strings through raw pointers. They start as null so that a
    // value it does not fill stays an empty HeapText, which is how the callers tell that nothing
    // was recorded.
    explicit RecordedDirectory(const char* root) {
        char *u = nullptr, *a = nullptr, *d = nullptr;
        setupGetDefaultLdapInfo(root, &u, &a, &d);
        url.reset(u);
        adminId.reset(a);
        domain.reset(d);
    }
    HeapText url, adminId, domain;
};

// A directory URL as the user reads it: in the local character set.
std::string localText(const char* utf8) {
    // A null URL is converted as empty text, and a conversion that yields nothing gives an empty
    // string, so the messages can be formatted in either case.
    HeapText local(vqCharsetToLocal(utf8 != nullptr ? utf8 : ""));
    return local ? local.get() : "";
}

// Two unset strings do not count as the same, so the first call of getInstalledProducts, when
// serverRoot has no data yet, goes on to load the suite.
bool same(const VqString& a, const VqString& b) {
    return a.data() != nullptr && b.data() != nullptr && a == b;
}

}  // namespace

SetUp::SetUp()
    : answers(nullptr),
      wizard(nullptr),
      newComponents(nullptr),
      oldComponents(nullptr),
      installerServices_(nullptr) {
    currentDir = InstUtil::getCurrentDir();
    // The current directory serves for temporary files when it can be written to; otherwise the
    // system's choice is taken.
    tempDir = InstUtil::dirWritable(currentDir.data()) ? currentDir : InstUtil::tempDirectory();
    newComponents = new Components();
    oldComponents = new Components();
    initUserDefault();
}

// The answers store and the sequencer belong to the derived class. The component lists are views
// of the suites' products, so they go first.
SetUp::~SetUp() {
    delete newComponents;
    delete oldComponents;
}

void SetUp::initUserDefault() {
    const char* home = std::getenv("HOME");
    // Without HOME there is no defaults file to look for, and userDefaults stays empty.
    if (home == nullptr) return;
    std::string path = std::string(home) + "/" + kDefaultsFile;
    userDefaults.setFormat(1);
    userDefaults.read(path.c_str());
}

const char* SetUp::defaultAdminPassword() const {
    const char* password = userDefaults.get("ConfigDirectoryAdminPwd");
    if (password == nullptr) password = VQ_DEFAULT_ADMIN_PASSWORD;
    // An empty password counts as no default, so callers have to test for null only.
    return *password != '\0' ? password : nullptr;
}

// Returns 0 when the suite's components are in oldComponents and -1 when the root has no usable
// suite. A root equal to serverRoot is not read again. For a different root the earlier view,
// suite and installedInfo are cleared first, so nothing of the former root mixes with the new one.
int SetUp::getInstalledProducts(const VqString& root) {
    if (root.data() == nullptr || !InstUtil::dirExists(root.data())) return -1;
    if (same(serverRoot, root)) return 0;
    if (serverRoot.data() != nullptr) {
        // The view of the earlier suite goes before the suite it shows.
        delete oldComponents;
        oldComponents = new Components();
        oldSuite_.init();
    }
    serverRoot = root;
    installedInfo.clear();
    std::string setupDir = std::string(root.data()) + "/setup";
    if (oldSuite_.retrieveFarrowend(VqString(setupDir.c_str()), "setup.inf") != 0) return -1;
    if (oldSuite_.numComponents() == 0) return -1;
    // The list receives views of products that oldSuite_ owns, so it must not outlive the suite's
    // next init.
    oldSuite_.getAllComponents(*oldComponents);
    installedInfo.set(kServerRoot, root.data());
    RecordedDirectory recorded(root.data());
    if (recorded.url) installedInfo.set(kLdapUrl, recorded.url.get());
    if (recorded.adminId) installedInfo.set(kAdminId, recorded.adminId.get());
    if (recorded.domain) installedInfo.set(kAdminDomain, recorded.domain.get());
    return 0;
}

// Answers are written only after the recorded URL has been found and parsed, so a return of -1
// leaves them as they were.
int SetUp::existingLdapCheck() {
    if (answers == nullptr || serverRoot.data() == nullptr) return -1;
    RecordedDirectory recorded(serverRoot.data());
    if (!recorded.url) return -1;
    LDAPURLDesc* parsed = nullptr;
    if (ldap_url_parse(recorded.url.get(), &parsed) != 0) return -1;
    // The parse is only a check of the form; the answers take the recorded text itself, not the
    // parsed parts.
    ldap_free_urldesc(parsed);
    answers->set(kLdapUrl, recorded.url.get());
    if (recorded.domain) answers->set(kAdminDomain, recorded.domain.get());
    if (recorded.adminId) answers->set(kAdminId, recorded.adminId.get());
    return 0;
}

VqString SetUp::verifyLdapServer(const char* url) {
    int code = verifyLdapUrl(url, searchDN.data(), searchPassword.data());
    const std::string shown = localText(url);
    switch (code) {
        case kLdapBadUrl:
            return formatText("The URL \"%s\" is not of valid format.\n", {shown.c_str()});
        case kLdapNoBaseSuffix:
            return formatText(
                "setup cannot verify the base suffix as specified in\n"
                "            \"%s\".\n"
                "       Please check the base suffix and re-enter the URL.\n",
                {shown.c_str()});
        case kLdapServerDown:
            return formatText(
                "Cannot connect to URL \"%s\".\n"
                "       The server may have been down. Please fix the problem\n"
                "       before proceeding with installation.\n",
                {shown.c_str()});
        default:
            return VqString();
    }
}

// The connection lives in a block of its own: the constructor leaves its result in error, and the
// connection is closed before any message is built.
VqString SetUp::verifyLdapUser(const char* url, const char* user, const char* password) {
    LdapError error;
    { Ldap connection(error, url, user, password, searchDN.data(), searchPassword.data()); }
    switch (error.code) {
        case 0:
            return VqString();
        case kLdapArgumentMissing:
            return getResource("message_verifyldapuser1");
        case kLdapBadUrl: {
            const std::string shown = localText(url);
            VqString format = getResource("message_verifyldapuser2");
            return formatText(format.data(), {shown.c_str()});
        }
        case kLdapAccessRefused:
            return getResource("message_verifyldapuser3");
        case kLdapNoSuchUser:
            return getResource("message_verifyldapuser5");
        case kLdapServerDown:
            return getResource("message_verifyldapuser4");
        default:
            return getResource("message_verifyldapuser6");
    }
}

void SetUp::terminate(int status) {
    // std::exit does not unwind the stack, so the temporary answer file is removed here and not
    // left to a destructor of some caller's local object.
    if (tempAnswerFile.data() != nullptr && *tempAnswerFile.data() != '\0')
        unlink(tempAnswerFile.data());
    DialogManager::disableWinMode();
    std::exit(status);
}
