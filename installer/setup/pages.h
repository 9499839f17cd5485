// The installer's own pages (welcome, license, console or servers, installation type, the two
// install locations, the end of the selection, host name and system user), their actions and the
// selection pages' next action. The pages exist for the whole run; their actions place the pages
// that follow while the user moves forward.
#ifndef VQ_INSTALLER_PAGES_H
#define VQ_INSTALLER_PAGES_H

#include "setupkit/dialog.h"
#include "setupkit/setup_bool.h"
#include "setupkit/vq_string.h"

namespace installer_pages {

extern DialogYesNo welcome;
extern DialogYesNo askLicense;
extern DialogInput askClientOrServer;
extern DialogInput askInstallType;
extern DialogInput askServerRoot;
extern DialogInput askClientRoot;
extern DialogYesNo finishSelection;
extern DialogInput askHostname;
extern DialogInput askFrwUser;

// The host name guessed once at start: the host-name page's first default and the express
// installation's "FullMachineName".
void setGuessedHostname(const VqString& host);

DialogAction welcomeNext(Dialog* page);
DialogAction askLicenseSetup(Dialog* page);
DialogAction askLicenseNext(Dialog* page);
DialogAction askClientOrServerSetup(Dialog* page);
DialogAction askClientOrServerNext(Dialog* page);
DialogAction askInstallTypeSetup(Dialog* page);
DialogAction askInstallTypeNext(Dialog* page);
DialogAction askServerRootSetup(Dialog* page);
DialogAction askClientRootSetup(Dialog* page);
DialogAction askServerRootNext(Dialog* page);
DialogAction finishSelectionSetup(Dialog* page);
DialogAction finishSelectionNext(Dialog* page);
DialogAction askHostNameSetup(Dialog* page);
DialogAction askHostNameNext(Dialog* page);
DialogAction askFrwUserSetup(Dialog* page);
DialogAction askFrwUserNext(Dialog* page);

// Applies a selection page's answer (with express, each picked component gets its default
// selection) and checks the choice: 0 (show again, after an alert for a failed check) or 2.
DialogAction verifySelection(Dialog* page, Bool express);
// Next action of every component-selection page.
DialogAction askSelectionNext(Dialog* page);

// The text of the question the license page asks before going on when the host's network domain
// is unknown.
extern const char kDomainWarning[];

}  // namespace installer_pages

#endif
