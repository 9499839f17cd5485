// The installed suite's records under the server root's "setup" folder (read back by later runs
// and by the uninstaller), the version attributes in the configuration directory, and the
// clean-up at the end of a run.
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "installer.h"
#include "setupkit/inst_util.h"
#include "setupkit/ldap_connection.h"
#include "setupkit/ldap_entry.h"
#include "setupkit/page_texts.h"
#include "setupkit/setup_directory.h"
#include "setupkit/setup_functions.h"
#include "setupkit/whole_file.h"
#include "text_helpers.h"

using installtext::present;
using installtext::text;

namespace {

constexpr char kComponents[] = "Components";
constexpr char kNickName[] = "NickName";

// The version attributes of a product entry and the information keys they come from.
const char* const kVersionAttributes[][2] = {
    {"vqVendor", "Vendor"},           {"vqProductVersion", "Version"},
    {"vqRevisionNumber", "Revision"}, {"vqBuildNumber", "BuildNumber"},
    {"vqBuildSecurity", "Security"},  {"vqLdapSchemaVersion", "LdapSchemaVersion"},
};

std::vector<std::string> listItems(const NVPair& store, const char* name) {
    std::vector<std::string> items;
    char** raw = store.getListItems(name);
    for (char** item = raw; item != nullptr && *item != nullptr; ++item) items.push_back(*item);
    NVPair::freeListItems(raw);
    return items;
}

// A password key: the cache never holds one.
bool isPasswordKey(const char* name) {
    size_t n = name != nullptr ? std::strlen(name) : 0;
    return n >= 3 && strcasecmp(name + n - 3, "Pwd") == 0;
}

void removePasswords(NVPair& store) {
    std::vector<std::string> names;
    for (int i = 0; i < store.numName(); ++i)
        if (isPasswordKey(store.name(i))) names.push_back(store.name(i));
    for (const std::string& name : names) store.remove(name.c_str());
}

}  // namespace

void Installer::writeRecord(NVPair& record, const std::string& path) {
    // The folder is made here, not left to extraction: a product without archives still gets
    // its records, so the uninstaller can find it.
    InstUtil::createDirectory(InstUtil::dirName(path.c_str()).data(), 0755);
    record.setFormat(1);
    // A later run and the uninstaller read what was installed from here: a record that could not
    // be written fails the run.
    if (record.write(path.c_str()) != 0)
        logFatal(formatText("Can't write to %s\n", {path.c_str()}));
}

void Installer::updateFarrowendInfo() {
    const std::string path = text(serverRoot) + "/setup/setup.inf";
    NVPair record(path.c_str());
    // The installed list is kept as it was; the new suite's own list names what it offers, not
    // what was installed.
    const std::vector<std::string> installed = listItems(record, kComponents);
    record.addSection(nullptr, newSuite.info);
    record.delList(kComponents);
    record.remove(kComponents);
    for (const std::string& nick : installed) record.add(kComponents, nick.c_str());
    for (int i = 0; i < newSuite.numComponents(); ++i) {
        Product* p = newSuite.getComponent(i);
        if (!chosen(p) || p->packageType() != kPackageNormal) continue;
        const char* nick = p->get(kNickName);
        if (!present(nick)) continue;
        std::unique_ptr<NVPair> section(newSuite.info->getSection(nick));
        if (section != nullptr) record.addSection(nick, section.get());
        record.add(kComponents, nick);
        answers->add(kComponents, nick);
    }
    writeRecord(record, path);
    updateModuleInfo(newSuite, nullptr);
}

void Installer::updateModuleInfo(const Product& p, NVPair* record) {
    if (!chosen(&p)) return;
    const char* parentNick = p.get(kNickName);
    for (int i = 0; i < p.numComponents(); ++i) {
        Product* c = p.getComponent(i);
        if (!chosen(c)) continue;
        if (c->packageType() == kPackagePatch) {
            updatePatchInfo(c, record);
            continue;
        }
        const char* nick = c->get(kNickName);
        if (record != nullptr) {
            if (present(nick)) {
                record->addSection(nick, c->info);
                if (present(parentNick)) answers->add(parentNick, kComponents, nick);
            }
            updateModuleInfo(*c, record);
            updateVersionInfo(c);
            continue;
        }
        const char* infFile = c->get("InfFile");
        if (!present(infFile)) continue;
        const std::string path = text(serverRoot) + "/setup/" + infFile;
        NVPair module(path.c_str());
        module.addSection(nullptr, c->info);
        updateModuleInfo(*c, &module);
        updateVersionInfo(c);
        writeRecord(module, path);
    }
}

void Installer::updatePatchInfo(Product* patch, NVPair* record) {
    if (patch == nullptr) return;
    if (record == nullptr) {
        // A patch at the top of the suite belongs to no module: there is no section to mark,
        // nor a module folder for its file.
        logWarning(formatText("Patch %s has no module to record it in; not recorded",
                              {text(patch->get("Name")).c_str()}));
        return;
    }
    std::unique_ptr<NVPair> targets(patch->dependencies("ApplyTo"));
    if (targets == nullptr || targets->numName() == 0) return;
    const char* target = targets->name(0);
    if (oldComponents->getComponent(target) == nullptr) return;

    const char* nick = patch->get(kNickName);
    const std::string identity =
        present(nick) ? text(nick) + "/" + text(patch->get("PatchID")) : "";
    if (std::unique_ptr<NVPair> section{record->getSection(target)}) {
        if (!identity.empty()) section->add("Patches", identity.c_str());
        if (const char* version = patch->get("Version")) section->set("Version", version);
    }

    const char* setupDir = record->get("SetupDir");
    const char* moduleNick = record->get("nickname");
    if (!present(setupDir) || !present(moduleNick) || !present(nick)) return;
    const std::string path =
        text(serverRoot) + "/setup/" + setupDir + "/" + moduleNick + "-patch.inf";
    NVPair file(path.c_str());
    char* applied = setupAddNameToList(file.get(kComponents), nick);
    file.delList(kComponents);
    file.set(kComponents, applied);
    setupFree(applied);
    file.addSection(nick, patch->info);
    writeRecord(file, path);
}

void Installer::updateVersionInfo(const Product* p) {
    if (p == nullptr || p->get("UseLDAP") == nullptr || strcasecmp(p->get("UseLDAP"), "True") != 0)
        return;
    const char* url = answers->get("ConfigDirectoryLdapURL");
    if (url == nullptr) return;
    LdapError error;
    Ldap connection(error, url, answers->get("ConfigDirectoryAdminID"),
                    answers->get("ConfigDirectoryAdminPwd"), searchDN.data(),
                    searchPassword.data());
    if (error.code != 0) return;
    LdapEntry values(&connection);
    for (const auto& attribute : kVersionAttributes)
        values.setAttribute(attribute[0], p->get(attribute[1]));
    updateISIEVersionInfo(&connection, &values, p->get("Name"), answers->get("FullMachineName"),
                          answers->get("ServerRoot"), answers->get("AdminDomain"));
}

void Installer::cleanUp() {
    for (int i = 0; i < newComponents->count; ++i) {
        Product* p = newComponents->getComponent(i);
        if (!chosen(p)) continue;
        // Where extraction put (and protected) the files.
        const char* destination = p->getInfo(answers, "Destination");
        p->restoreFiles(present(destination) ? VqString(destination) : serverRoot);
    }
    if (mode != kInstallSilent) writeInstallCache();
    removeTempAnswerFile();
}

void Installer::writeInstallCache() {
    const std::string dir = text(serverRoot) + "/setup";
    InstUtil::createDirectory(dir.c_str(), 0755);
    // The cache has the shape of a silent answer file; the run's own answers stay as they are.
    NVPair cache(*answers);
    for (const char* key :
         {"SetupType", "InstallType", "InstallWhich", "SelectedComponents", "InstalledComponents"})
        cache.remove(key);
    cache.toLocal("ConfigDirectoryLdapURL");
    if (const char* url = cache.get("ConfigDirectoryLdapURL")) {
        char* stripped = stripConfigLdapURL(url);
        cache.set("ConfigDirectoryLdapURL", stripped);
        setupFree(stripped);
    }
    cache.toLocal("AdminDomain");
    cache.toLocal("ConfigDirectoryAdminID");
    const Product* slapd = newComponents->getComponent("slapd");
    if (!needUserDirAuth() && (slapd == nullptr || !chosen(slapd))) {
        for (const char* key : {"UserDirectoryLdapURL", "UserDirectoryAdminID"}) cache.remove(key);
    }
    cache.toLocal("UserDirectoryLdapURL");
    cache.toLocal("UserDirectoryAdminID");
    // No password goes into the cache (the two directory passwords, nor a product's own): whoever
    // runs it as an answer file adds them.
    removePasswords(cache);
    for (int i = 0; i < cache.numSections(); ++i) {
        std::unique_ptr<NVPair> section(cache.getSection(i));
        if (section != nullptr) removePasswords(*section);
    }

    const std::string path = dir + "/install.inf";
    cache.setFormat(1);
    // Owner-only from its first byte, never through a link put in its place, and replaced whole:
    // a cache that cannot be written leaves the last one as it was.
    const int written = vq::replacePrivateFile(
        path, 0600, [&cache](FILE* out) { return cache.writeTo(fileno(out)) == 0; });
    if (written != 0) logWarning(formatText("Can't write to %s\n", {path.c_str()}));
    if (mode == kInstallInteractive && !keepCache) unlink(path.c_str());
}
