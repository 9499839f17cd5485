// The installer's checks shared by the silent road and the pages: server root, compatibility,
// dependencies, system user and group, the configuration directory, and the marking and
// selection of components.
#include <strings.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "installer.h"
#include "setupkit/inst_util.h"
#include "setupkit/ldap_connection.h"
#include "setupkit/page_texts.h"
#include "setupkit/setup_directory.h"
#include "setupkit/setup_functions.h"

namespace {

// Decides whether the chosen components can go into a server root, and works out the selection and
// disk space that follow. checkServerRoot reads the products installed there and has
// skipInvalidComponents mark misfits as failed; a component counts as chosen while it is selected
// and not failed, so misfits drop out of the dependency, directory and disk checks. checkInstalled
// leaves the marks that checkInstallable, checkUpdate and the selection read, so it must run
// before them. Checks with a text result return an empty text on success. A missing attribute is
// read as an empty string, so it can be compared and printed.
const char* nick(const Product* p) {
    const char* n = p->get("NickName");
    return n != nullptr ? n : "";
}

const char* name(const Product* p) {
    const char* n = p->get("Name");
    return n != nullptr ? n : "";
}

// A missing attribute counts as false, and so does a value such as "yes" or "1"; letter case does
// not matter.
Bool isTrue(const char* value) {
    return value != nullptr && strcasecmp(value, "True") == 0;
}

// Hands each chosen (by the predicate) component of the list whose dependency check fails to
// describe(component, the check's code, the missing name); the text of the last failing component
// is the message.
template <typename Describe>
VqString forEachUnmetDependency(Components* list, bool (*chosen)(const Product*),
                                Describe describe) {
    // Stays empty when no dependency is unmet, which callers take as passed.
    VqString message;
    for (int i = 0; i < list->count; ++i) {
        Product* p = list->getComponent(i);
        if (!chosen(p)) continue;
        VqString missing;
        int code = list->checkProductDependencies(p, missing);
        if (code != Components::kDependencyMissing && code != Components::kDependencyNotSelected)
            continue;
        VqString text = describe(p, code, missing.data() != nullptr ? missing.data() : "");
        // describe can decline to report a case by returning an empty text; the message of an
        // earlier component then survives.
        if (text.data() != nullptr) message = text;
    }
    return message;
}

}  // namespace

// Reduces the outcome to one code: 0 usable, -3 not writable, -4 neither a server root nor empty,
// or createDirectory's own code when the folder is not there. On 0 it also updates the failed
// marks. Those marks are added and not cleared, so before another root is tried refreshNewProducts
// has to reset them.
VqString Installer::checkServerRoot(const char* path) {
    if (path == nullptr) path = "";
    // rmdir refuses a directory with content, so an existing installation stays in place and the
    // result can be ignored.
    rmdir(path);  // an empty root is made again below, at mode 0755
    int code;
    if (InstUtil::dirExists(path)) {
        code = InstUtil::isServerRoot(path) || InstUtil::dirEmpty(path) ? 0 : -4;
        // Tested last so that it overrides -4: a folder with foreign content that is also
        // read-only is reported as not writable.
        if (!InstUtil::dirWritable(path)) code = -3;
    } else {
        code = InstUtil::createDirectory(path, 0755);
    }
    if (code == 0) {
        // The installed products must be read first, because skipInvalidComponents judges the new
        // ones against them.
        getInstalledProducts(VqString(path));
        skipInvalidComponents();
    }
    switch (code) {
        case 0:
            return VqString();
        case -1:
            return formatText("Can't create directory %s\n", {path});
        case -2:
            return formatText("%s exists and is not a directory.\n", {path});
        case -3:
            return formatText("Can't write to %s\n", {path});
        default:
            return formatText(getResource("message_checkserverroot1").data(), {path});
    }
}

// The last component with an incompatible version supplies the message, but a security conflict
// ends the loop and wins. With A and C incompatible by version and B, between them, by security,
// the user reads about B.
VqString Installer::checkInstallable(Components* list) {
    VqString message;
    for (int i = 0; i < list->count; ++i) {
        Product* p = list->getComponent(i);
        // Selected is enough: the failed mark of an incompatible product (set when the server
        // root was checked) must not hide it, or the user's choice would be dropped unsaid.
        if (!p->selected || (p->compatible && p->securityCompatible)) continue;
        // Here the version is the sole cause; a component that fails both tests gets the security
        // message.
        if (p->securityCompatible) {
            message = formatText(
                "You are installing %s over an\nexisting installation that is "
                "incompatible.\nInstallation over an incompatible version is "
                "not\nallowed.\n",
                {name(p)});
        } else {
            message = formatText(
                "You are installing %s over an\nexisting installation that is "
                "of a higher security level.\nInstallation over an incompatible "
                "security level is not\nsupported.\n",
                {name(p)});
            break;
        }
    }
    return message;
}

// Reports an unselected dependency wherever it stands in the suite, unlike the overload with
// later, which looks at the order.
VqString Installer::checkComponentsDependency(Components* list) {
    return forEachUnmetDependency(list, chosen, [&](Product* p, int code, const char* m) {
        if (code == Components::kDependencyMissing)
            return formatText("Error: Can't find component %s in the package\n", {m});
        if (code == Components::kDependencyNotSelected)
            return formatText(getResource("message_checkcomponentdependency2").data(),
                              {name(p), m, m});
        return VqString();
    });
}

// An unselected dependency that stands earlier in the suite than the component is reported in
// either case, one that stands later just when later is nonzero. With later 0, a component at
// location 17 that needs an unselected one at 33 gets no message.
VqString Installer::checkComponentsDependency(Components* list, int later) {
    return forEachUnmetDependency(list, chosen, [&](Product* p, int code, const char* m) {
        if (code == Components::kDependencyMissing)
            return formatText("Can't find component: %s\n", {m});
        if (code == Components::kDependencyNotSelected) {
            // A dependency that getUILocation cannot find has location -1 and so counts as prior
            // to a component that it can find.
            if (getUILocation(m) < getUILocation(nick(p)))
                return formatText("%s's prior component %s is not selected\n", {nick(p), m});
            if (later != 0)
                return formatText("%s's later component %s is not selected\n", {nick(p), m});
        }
        return VqString();
    });
}

// The location is 16 times the top-level index plus the sub-component index: the third
// sub-component of the second top-level component gives 16 * 1 + 2 = 18. The numbers follow the
// suite order as long as a top-level component has at most 16 sub-components. Top-level nicknames
// are not searched and give -1.
int Installer::getUILocation(const char* nickName) const {
    if (nickName == nullptr) return -1;
    for (int i = 0; i < newSuite.numComponents(); ++i) {
        const Product* top = newSuite.getComponent(i);
        for (int j = 0; j < top->numComponents(); ++j) {
            if (strcasecmp(nick(top->getComponent(j)), nickName) == 0) return 16 * i + j;
        }
    }
    return -1;
}

VqString Installer::verifyFrwUser(const char* user) {
    switch (InstUtil::availUser(user)) {
        case InstUtil::kUserUnknown:
            return formatText(getResource("message_verifyfrwuser1").data(), {user});
        case InstUtil::kUserCannotOwnFiles:
            return formatText(getResource("message_verifyfrwuser2").data(), {user});
        default:
            return VqString();
    }
}

// The user is needed as well as the group, since membership is part of the test; each message
// names the half of the pair, or both, that it concerns.
VqString Installer::verifyFrwGroup(const char* user, const char* group) {
    switch (InstUtil::availGroup(user, group)) {
        case InstUtil::kGroupUserUnknown:
            return formatText(getResource("message_verifyfrwgroup1").data(), {user});
        case InstUtil::kGroupUnknown:
            return formatText(getResource("message_verifyfrwgroup2").data(), {group});
        case InstUtil::kGroupUserNotMember:
            return formatText(getResource("message_verifyfrwgroup3").data(), {user, group});
        case InstUtil::kGroupCannotOwnFiles:
            return formatText(getResource("message_verifyfrwgroup4").data(), {user, group});
        default:
            return VqString();
    }
}

// Also stores its result in configDirectoryNeeded, which needUserDirAuth reads, so this call comes
// first. When no chosen component has UseLDAP "True" it returns 0 and leaves that field as it was.
Bool Installer::needLdapInfo() {
    bool any = false;
    for (int i = 0; i < newComponents->count && !any; ++i) {
        const Product* p = newComponents->getComponent(i);
        any = chosen(p) && isTrue(p->get("UseLDAP"));
    }
    if (!any) return 0;
    configDirectoryNeeded = needLdapCheck(newComponents->getComponent("slapd"), newSuite.children);
    return configDirectoryNeeded;
}

// Without a recorded directory (existingLdapCheck not 0) the result is 0 if ds is chosen and 1 if
// not. With one, an unchosen ds gives 1; a chosen ds gives 0 when it is the single selected
// top-level component or is not installed yet, and otherwise its own UseLDAP decides. A null ds
// counts as not chosen, and a null topLevel skips the count.
Bool Installer::needLdapCheck(const Product* ds, const Components* topLevel) {
    bool recorded = existingLdapCheck() == 0;
    bool dsChosen = ds != nullptr && chosen(ds);
    if (!recorded) return dsChosen ? 0 : 1;
    if (!dsChosen) return 1;
    if (topLevel != nullptr && topLevel->numSelectedComponents() == 1) return 0;
    if (!ds->installed) return 0;
    return isTrue(ds->get("UseLDAP"));
}

Bool Installer::needUserDirAuth() {
    for (int i = 0; i < newComponents->count; ++i) {
        const Product* p = newComponents->getComponent(i);
        if (chosen(p) && isTrue(p->get("UserDirectoryAuth")) && configDirectoryNeeded) return 1;
    }
    return 0;
}

VqString Installer::verifyInstallPrivilege(const char* url, const char* adminID,
                                           const char* adminPwd, const char* domain) {
    LdapError error;
    int code;
    {
        // A connection error takes precedence, and setupInstallFramework runs just on a connection
        // without one. The inner block destroys the connection before a message is chosen, which
        // is why error and code are declared outside it.
        Ldap connection(error, url, adminID, adminPwd, searchDN.data(), searchPassword.data());
        code = error.code != 0 ? error.code : setupInstallFramework(&connection, domain);
    }
    if (code == 0) return VqString();
    if (code == kLdapNoConfigRoot) return getResource("message_verifyinstallprivilege1");
    if (code == kLdapNoAdminDomain) {
        if (domain == nullptr)
            return formatText(getResource("message_verifyinstallprivilege2").data(),
                              {"ou=QuenthalServers", "o=QuenthalRoot"});
        return formatText(getResource("message_verifyinstallprivilege3").data(), {domain});
    }
    return formatText(getResource("message_verifyinstallprivilege4").data(),
                      {adminID != nullptr ? adminID : ""});
}

// Sets failed but does not clear it. Updates are judged by the identical mark, so checkInstalled
// must already have run against the same installed products; patches and other packages are
// compared with oldComponents directly.
void Installer::skipInvalidComponents() {
    for (int i = 0; i < newComponents->count; ++i) {
        Product* p = newComponents->getComponent(i);
        switch (p->packageType()) {
            case kPackageUpdate:
                if (!checkUpdate(p)) p->failed = 1;
                break;
            case kPackagePatch:
                if (checkPatch(p) != kPatchApplies) p->failed = 1;
                break;
            default: {
                const Product* old = oldComponents->getComponent(nick(p));
                // A component with no installed counterpart has nothing to conflict with. Negative
                // results mean a conflict; zero and positive ones pass.
                if (old != nullptr &&
                    (p->checkCompatibility(old, compareBuilds) < 0 || p->checkSecurity(old) < 0))
                    p->failed = 1;
            }
        }
    }
}

void Installer::checkInstalled() {
    for (int i = 0; i < newComponents->count; ++i) {
        Product* p = newComponents->getComponent(i);
        // These marks are reset because the same Product objects are compared again when the
        // installed products change.
        p->installed = 0;
        p->identical = 0;
        p->compatible = 1;
        p->securityCompatible = 1;
        const Product* old = oldComponents->getComponent(nick(p));
        if (old == nullptr) continue;
        p->installed = 1;
        if (p->isIdentical(old)) {
            p->identical = 1;
            // An identical product keeps the compatible marks set above and needs no further
            // comparison.
            continue;
        }
        int compatibility = p->checkCompatibility(old, compareBuilds);
        if (compatibility < 0) {
            p->compatible = 0;
            if (compatibility == Product::kThisIsOlder) p->older = 1;
        }
        if (p->checkSecurity(old) < 0) p->securityCompatible = 0;
    }
}

Bool Installer::checkUpdate(Product* p) {
    return p->identical;
}

// Reads just the first ApplyTo entry: its name is the target component, its value the version that
// must be installed. Versions are compared as text, so "4.2" and "4.20" differ and give
// kPatchVersionDiffers.
int Installer::checkPatch(Product* p) {
    std::unique_ptr<NVPair> targets(p->dependencies("ApplyTo"));
    if (!targets || targets->numName() == 0) return kPatchTargetMissing;
    const char* target = targets->name(0);
    const char* version = targets->get(target);
    const Product* old = oldComponents->getComponent(target);
    if (old == nullptr) return kPatchTargetMissing;
    const char* installedVersion = old->get("Version");
    if (installedVersion == nullptr || version == nullptr ||
        strcasecmp(installedVersion, version) != 0)
        return kPatchVersionDiffers;
    // Stricter than the test for full packages in skipInvalidComponents: there a positive
    // difference passes, here it refuses the patch.
    if (p->checkSecurity(old) != 0) return kPatchSecurityDiffers;
    return kPatchApplies;
}

// Completes the selection in steps that build on each other: mandatory components, hidden
// sub-components of chosen parents, dependencies, then the parents of whatever was added.
void Installer::selectComponentDependency(Components* chosenList, Components* installedList) {
    chosenList->selectMandatoryComponents();
    for (int i = 0; i < newSuite.numComponents(); ++i) {
        Product* top = newSuite.getComponent(i);
        if (!chosen(top)) continue;
        for (int j = 0; j < top->numComponents(); ++j) {
            Product* sub = top->getComponent(j);
            // A checked sub-component that is not visible follows its chosen parent, unless it is
            // incompatible with what is installed.
            if (sub->isChecked() && !sub->isVisible() && sub->compatible) sub->selected = 1;
        }
    }
    // Runs after the hidden sub-components are selected, so that it sees them too.
    chosenList->selectInstallDependency();
    for (int i = 0; i < newSuite.numComponents(); ++i) {
        Product* top = newSuite.getComponent(i);
        if (chosen(top)) continue;
        for (int j = 0; j < top->numComponents(); ++j) {
            if (chosen(top->getComponent(j))) {
                // A dependency may have selected a sub-component whose parent was not selected;
                // the parent is selected with it. A parent marked failed keeps that mark and
                // remains not chosen.
                top->selected = 1;
                break;
            }
        }
    }
    // Silent and binary runs leave the answers as they are.
    if (mode != kInstallInteractive) return;
    std::string selected, installedNames;
    for (int i = 0; i < chosenList->count; ++i) {
        const Product* p = chosenList->getComponent(i);
        if (!chosen(p)) continue;
        if (!selected.empty()) selected += ",";
        selected += nick(p);
    }
    // With nothing chosen the former SelectedComponents answer stays, whereas InstalledComponents
    // below is written even when empty.
    if (!selected.empty()) answers->set("SelectedComponents", selected.c_str());
    for (int i = 0; i < installedList->count; ++i) {
        if (!installedNames.empty()) installedNames += ",";
        installedNames += nick(installedList->getComponent(i));
    }
    answers->set("InstalledComponents", installedNames.c_str());
}

long Installer::requiredDiskSpace() {
    long sum = 0;
    for (int i = 0; i < newComponents->count; ++i) {
        Product* p = newComponents->getComponent(i);
        if (!chosen(p)) continue;
        // The kit adds each archive's size to what the product holds: counted afresh each time.
        p->setArchiveSize(0);
        sum += p->requiredDiskSpace(loadedSourceDir, answers);
    }
    return sum;
}

// Measures the file system of serverRoot, which must therefore be set beforehand; free space
// exactly equal to the need is enough.
Bool Installer::checkDiskSpace() {
    return setupGetDiskFreeSpace(serverRoot.data()) >= requiredDiskSpace() ? 1 : 0;
}
