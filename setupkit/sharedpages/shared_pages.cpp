// The pages both setup programs show: the configuration-directory chain (URL, administration
// domain, administrator with password, user directory URL and administrator) and the helpers
// the programs build their own pages with.
#include "setupkit/shared_pages.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "setupkit/answer_keys.h"
#include "setupkit/dialog_manager.h"
#include "setupkit/installer_services.h"
#include "setupkit/kit_memory.h"
#include "setupkit/local_charset.h"
#include "setupkit/page_texts.h"
#include "setupkit/set_up.h"
#include "setupkit/setup_directory.h"
#include "setupkit/setup_functions.h"

namespace {

using namespace vq::answers;

using vq::HeapText;

// The cast is unchecked: it holds only for a page that already has a manager whose parent is a
// SetUp.
SetUp* app(Dialog* page) {
    return static_cast<SetUp*>(page->manager()->parent());
}

NVPair* answers(Dialog* page) {
    return page->manager()->getDefaultScript();
}

// A missing key reads as "", so callers can compare or pass on the result without a null test.
// Code that must tell missing from empty asks the script itself, as for "SetupType".
const char* stored(Dialog* page, const char* key) {
    const char* value = answers(page)->get(key);
    return value != nullptr ? value : "";
}

// The checks return their verdict as text; null and "" both mean that there was no complaint.
bool empty(const VqString& s) {
    return s.data() == nullptr || s.data()[0] == '\0';
}

void showError(const char* message) {
    DialogAlert alert(message);
    alert.execute();
}

// Callers test the message with empty() first, since a null text could not be made into a string
// here. The result keeps the user on the same page.
DialogAction refuse(const VqString& message) {
    showError(("ERROR: " + std::string(message.data())).c_str());
    return kDialogSame;
}

void setTexts(Dialog* page, const char* text, const char* prompt) {
    page->setText(getResource(text).data());
    page->setPrompt(getResource(prompt).data());
}

// "    " and the URL in the local character set, under the administrator pages' text.
void setUrlLine(Dialog* page, const char* url) {
    HeapText local(UTF8ToLocal(url));
    page->setText2(("    " + std::string(local.get() != nullptr ? local.get() : "")).c_str());
}

// The password just read is in the page's answer buffer; once it is stored (or refused) the
// buffer is wiped and given the ID back, which the page shows when it comes again.
void forgetPassword(Dialog* page, const std::string& id) {
    page->wipeAnswer();
    page->setAnswer(id.c_str());
}

// The default is the stored URL in its stripped form; askLdapInfoNext forms the full URL again
// from whatever is confirmed.
DialogAction askLdapInfoSetup(Dialog* page) {
    setTexts(page, "dialog_ldapinfo_text", "dialog_ldapinfo_prompt");
    if (*stored(page, kLdapUrl) != '\0') {
        HeapText shown(stripConfigLdapURL(stored(page, kLdapUrl)));
        if (shown.get() != nullptr) page->setDefaultAns(shown.get());
    }
    return kDialogSame;
}

DialogAction askLdapInfoNext(Dialog* page) {
    HeapText url(formConfigLdapURL(page->answer() != nullptr ? page->answer() : ""));
    // An answer that forms no URL at all brings the page back without a message.
    if (url.get() == nullptr) return kDialogSame;
    // The default shows only host and port, so the URL it forms is what is compared with the
    // stored one: confirming the same directory again needs no new check.
    if (page->isDone() && strcasecmp(url.get(), stored(page, kLdapUrl)) == 0) return kDialogNext;
    DialogAction result = verifyLdapInfo(page, url.get(), kLdapUrl);
    if (result != kDialogNext) return result;
    answers(page)->set(kLdapUrl, url.get());
    // A guessed domain replaces the stored one, so the next page offers the domain that belongs to
    // the directory just chosen. Without a guess the stored domain stays.
    HeapText domain(guessAdminDomainName(url.get(), nullptr, nullptr));
    if (domain.get() != nullptr && domain.get()[0] != '\0')
        answers(page)->set(kAdminDomain, domain.get());
    // The following page is registered only after the check has passed, so a refused URL adds
    // nothing to the chain.
    askInstallDN()->registerDialogNext(page->manager());
    page->setDone(1);
    return result;
}

DialogAction askInstallDNSetup(Dialog* page) {
    setTexts(page, "dialog_installdn_text", "dialog_installdn_prompt");
    dialogSetup(page, kAdminDomain);
    return kDialogSame;
}

// The cheap syntax test comes before the services are asked, and the domain is stored only when
// both accept it. Without installer services the syntax test alone decides.
DialogAction askInstallDNNext(Dialog* page) {
    const char* domain = page->answer();
    if (domain == nullptr || domain[0] == '\0') return kDialogSame;
    // The domain is put into a distinguished name: it must not add or end a part of it.
    if (std::strpbrk(domain, "=,") != nullptr) {
        showError(getResource("message_askinstalldnnext1").data());
        return kDialogSame;
    }
    InstallerServices* services = app(page)->getInstallerServices();
    if (services != nullptr) {
        VqString message = services->verifyInstallDomain(stored(page, kLdapUrl), domain);
        if (!empty(message)) return refuse(message);
    }
    answers(page)->set(kAdminDomain, domain);
    askLdapUser()->registerDialogNext(page->manager());
    return kDialogNext;
}

DialogAction askLdapUserSetup(Dialog* page) {
    setTexts(page, "dialog_ldapuser_text", "dialog_ldapuser_prompt");
    dialogSetup(page, kAdminId);
    HeapText shown(stripConfigLdapURL(stored(page, kLdapUrl)));
    setUrlLine(page, shown.get() != nullptr ? shown.get() : "");
    return kDialogSame;
}

// Two checks follow each other: getLdapPassword logs in as the user, then verifyInstallPrivilege
// asks whether that user may install in the stored domain. Each way out after the password prompt
// passes through forgetPassword, so the buffer does not keep the password.
DialogAction askLdapUserNext(Dialog* page) {
    // The ID is taken before the password is read into the same buffer.
    const std::string id = page->answer() != nullptr ? page->answer() : "";
    // The ID is stored before it is checked, so a refused one is offered again by
    // askLdapUserSetup.
    answers(page)->set(kAdminId, id.c_str());
    const std::string url = stored(page, kLdapUrl);
    DialogAction result = getLdapPassword(page, url.c_str(), id.c_str());
    if (result != kDialogNext) {
        forgetPassword(page, id);
        return result;
    }
    result = verifyInstallPrivilege(page, url.c_str(), id.c_str(), page->answer(),
                                    stored(page, kAdminDomain));
    if (result != kDialogNext) {
        forgetPassword(page, id);
        return result;
    }
    // The password has to be stored before the buffer is wiped, and before
    // mayAskUserDirectoryInfo, which reads it from the answers.
    answers(page)->set(kAdminPwd, page->answer());
    forgetPassword(page, id);
    page->setDone(1);
    if (answers(page)->get("SetupType") == nullptr) return kDialogFinish;  // the uninstaller
    // The user directory starts out as the configuration directory with the same administrator.
    // mayAskUserDirectoryInfo may then replace the URL, and the later pages can replace both.
    answers(page)->set(kUserLdapUrl, url.c_str());
    answers(page)->set(kUserAdminId, id.c_str());
    return mayAskUserDirectoryInfo(page) ? kDialogNext : kDialogFinish;
}

DialogAction askUserDirectoryInfoSetup(Dialog* page) {
    setTexts(page, "dialog_userdirectoryinfo_text", "dialog_userdirectoryinfo_prompt");
    dialogSetup(page, kUserLdapUrl);
    return kDialogSame;
}

// Unlike askLdapInfoNext, this page passes the answer on as typed, without forming a configuration
// URL. verifyLdapInfo itself stores it under the key, so no further set is needed.
DialogAction askUserDirectoryInfoNext(Dialog* page) {
    DialogAction result =
        verifyLdapInfo(page, page->answer() != nullptr ? page->answer() : "", kUserLdapUrl);
    if (result == kDialogNext) {
        askUserDirectoryAdmin()->registerDialogNext(page->manager());
        page->setDone(1);
    }
    return result;
}

DialogAction askUserDirectoryAdminSetup(Dialog* page) {
    setTexts(page, "dialog_userdirectoryadmin_text", "dialog_userdirectoryadmin_prompt");
    dialogSetup(page, kUserAdminId);
    setUrlLine(page, stored(page, kUserLdapUrl));
    return kDialogSame;
}

// The last page of the chain: a successful login is turned into kDialogFinish. No install
// privilege is asked for here. The password is stored on success only, and the buffer is wiped
// whatever the result.
DialogAction askUserDirectoryAdminNext(Dialog* page) {
    const std::string id = page->answer() != nullptr ? page->answer() : "";
    answers(page)->set(kUserAdminId, id.c_str());
    const std::string url = stored(page, kUserLdapUrl);
    DialogAction result = getLdapPassword(page, url.c_str(), id.c_str());
    if (result == kDialogNext) {
        answers(page)->set(kUserAdminPwd, page->answer());
        page->setDone(1);
        result = kDialogFinish;
    }
    forgetPassword(page, id);
    return result;
}

// Text and prompt are null because each page's setup function fills them from the resources.
Dialog* sharedPage(const char* defaultAns, DialogActionFunc setup, DialogActionFunc next) {
    return new DialogInput(nullptr, nullptr, defaultAns, setup, next, nullptr, 1);
}

}  // namespace

// Tells whether the answer amounts to the default word. Anything not starting with y or Y counts
// as "No", so "maybe" matches the default "No" and "yes" does not. An empty answer or a bare
// newline is the default, even when no default word is given.
Bool isDefault(const char* answer, const char* defaultWord) {
    if (answer == nullptr || answer[0] == '\0' || answer[0] == '\n') return 1;
    const char* word = answer[0] == 'y' || answer[0] == 'Y' ? "Yes" : "No";
    return defaultWord != nullptr && strcasecmp(word, defaultWord) == 0;
}

// True for an empty answer and for everything that does not begin with y: a true result means no.
Bool yesNoDefaultNo(const char* answer) {
    return isDefault(answer, "No");
}

// True for an empty answer and for one that begins with y: a true result means yes.
Bool yesNoDefaultYes(const char* answer) {
    return isDefault(answer, "Yes");
}

// A stored value takes the place of the page's built-in default, such as "admin"; a missing or
// empty one leaves that default alone. The value goes from the local character set to UTF-8 on the
// way.
void dialogSetup(Dialog* page, const char* key) {
    const char* value = answers(page)->get(key);
    if (value == nullptr || value[0] == '\0') return;
    HeapText utf8(localToUTF8(value));
    page->setDefaultAns(utf8.get());
}

// A URL beginning with "ldaps", in any case, is refused without being stored. Any other is stored
// under the key before the server is tried, so a URL that fails is there as the default when its
// page is shown again.
DialogAction verifyLdapInfo(Dialog* page, const char* url, const char* key) {
    VqString message;
    if (strncasecmp(url, "ldaps", 5) == 0) {
        message = getResource("message_verifyldapinfo1");
    } else {
        answers(page)->set(key, url);
        message = app(page)->verifyLdapServer(url);
    }
    return empty(message) ? kDialogNext : refuse(message);
}

// Asks until something is typed, then tries the login. A zero from getPassword leads to the
// previous page; a failed login shows its message and stays on the page. On success the password
// is still in the answer buffer, and the caller has to store and wipe it.
DialogAction getLdapPassword(Dialog* page, const char* url, const char* user) {
    for (;;) {
        Dialog::showString("Password: ");
        if (page->getPassword() == 0) return kDialogPrev;
        // answer() falls back to the default when nothing was typed: that is no password.
        const char* typed = page->answer();
        // Pointers are compared, not letters, so a typed password that happens to spell the
        // default is still accepted.
        if (typed != nullptr && typed[0] != '\0' && typed != page->defaultAns()) break;
    }
    VqString message = app(page)->verifyLdapUser(url, user, page->answer());
    return empty(message) ? kDialogNext : refuse(message);
}

// Without installer services there is nobody to ask, and the page goes on.
DialogAction verifyInstallPrivilege(Dialog* page, const char* url, const char* user,
                                    const char* password, const char* domain) {
    InstallerServices* services = app(page)->getInstallerServices();
    if (services == nullptr) return kDialogNext;
    VqString message = services->verifyInstallPrivilege(url, user, password, domain);
    return empty(message) ? kDialogNext : refuse(message);
}

// Returns 1 when it has registered a further page and 0 when the chain can end. The
// administrator's ID, password and domain must already be among the answers, since the lookup uses
// them.
Bool mayAskUserDirectoryInfo(Dialog* page) {
    InstallerServices* services = app(page)->getInstallerServices();
    if (services == nullptr || !services->needUserDirAuth()) return 0;
    char* found = nullptr;
    VqString message = services->getUserDirectory(
        stored(page, kLdapUrl), stored(page, kAdminId), stored(page, kAdminPwd),
        stored(page, kAdminDomain), &found, nullptr, nullptr);
    // The holder is made only after the call, because it takes the pointer that the lookup filled
    // in.
    HeapText url(found);
    // When the lookup fails the user is asked for the directory URL. When it succeeds the URL is
    // known, and only the administrator is asked for.
    if (!empty(message)) {
        askUserDirectoryInfo()->registerDialogNext(page->manager());
    } else {
        if (url.get() != nullptr) answers(page)->set(kUserLdapUrl, url.get());
        askUserDirectoryAdmin()->registerDialogNext(page->manager());
    }
    return 1;
}

// The flag, "true" in any case, puts one prefix before all three resource names, so the prefixed
// and the plain texts are never mixed on one page.
DialogAction welcomeSetup(Dialog* page) {
    const char* flag = answers(page)->get("KesmarVandrel");
    const bool kesmar = flag != nullptr && strcasecmp(flag, "true") == 0;
    const std::string prefix = kesmar ? "kesmar_" : "";
    page->setText(getResource((prefix + "dialog_welcome_text").c_str()).data());
    page->setText2(getResource((prefix + "dialog_welcome_text2").c_str()).data());
    page->setPrompt(getResource((prefix + "dialog_welcome_prompt").c_str()).data());
    return kDialogSame;
}

// Made on the first call and the same object ever after, so registering the page again keeps its
// done mark and its defaults. The other page functions below work alike.
Dialog* askLdapInfo() {
    static Dialog* page = sharedPage(nullptr, askLdapInfoSetup, askLdapInfoNext);
    return page;
}
Dialog* askInstallDN() {
    static Dialog* page = sharedPage(nullptr, askInstallDNSetup, askInstallDNNext);
    return page;
}
// "admin" is offered until dialogSetup finds a stored ID.
Dialog* askLdapUser() {
    static Dialog* page = sharedPage("admin", askLdapUserSetup, askLdapUserNext);
    return page;
}
Dialog* askUserDirectoryInfo() {
    static Dialog* page = sharedPage(nullptr, askUserDirectoryInfoSetup, askUserDirectoryInfoNext);
    return page;
}
Dialog* askUserDirectoryAdmin() {
    static Dialog* page =
        sharedPage("admin", askUserDirectoryAdminSetup, askUserDirectoryAdminNext);
    return page;
}
