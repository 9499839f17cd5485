// The pages both setup programs show and the helpers they build their own pages with: yes/no
// judging, default answers from the answers store, and the chain of configuration-directory pages
// (directory URL, administration domain, administrator and password, the user directory pair).
// The pages work on the sequencer's answers store and ask their parent, a SetUp, for the checks.
#ifndef VQ_SHARED_PAGES_H
#define VQ_SHARED_PAGES_H

#include "setupkit/dialog.h"
#include "setupkit/setup_bool.h"

// True for an empty answer, one beginning with a newline, or one whose word ("Yes" when it
// begins with y/Y, else "No") equals defaultWord without regard to case.
Bool isDefault(const char* answer, const char* defaultWord);
Bool yesNoDefaultNo(const char* answer);
Bool yesNoDefaultYes(const char* answer);

// A non-empty stored answer for key becomes the page's default, converted from the local
// character set to UTF-8.
void dialogSetup(Dialog* page, const char* key);

// Refuses an "ldaps" URL; else stores it under key and checks the server. 2 when it passed, else
// the error is shown and 0.
DialogAction verifyLdapInfo(Dialog* page, const char* url, const char* key);
// Reads a password without echo into the page's answer buffer (Return alone asks again) and
// checks it for user at url: 2 when it binds, 1 for "go back", 0 after showing the error. On
// every result but 2 the buffer no longer holds what was typed.
DialogAction getLdapPassword(Dialog* page, const char* url, const char* user);
// The parent's installer check of the same name: 2, or 0 after showing the error.
DialogAction verifyInstallPrivilege(Dialog* page, const char* url, const char* user,
                                    const char* password, const char* domain);
// Puts the user-directory page that applies right after page, when the parent needs one.
Bool mayAskUserDirectoryInfo(Dialog* page);
// Setup action of the installer's welcome page.
DialogAction welcomeSetup(Dialog* page);

// The five shared pages; each exists once for the whole run and keeps its answers and flags.
Dialog* askLdapInfo();
Dialog* askInstallDN();
Dialog* askLdapUser();
Dialog* askUserDirectoryInfo();
Dialog* askUserDirectoryAdmin();

#endif
