// Product: loading a suite and its products from information files, the product queries,
// selection and the version checks against an installed product.
#include "setupkit/product.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "product_keys.h"
#include "setupkit/components.h"
#include "setupkit/extraction_log.h"
#include "setupkit/inet.h"
#include "setupkit/inst_util.h"
#include "setupkit/setup_log.h"
#include "setupkit/setup_version.h"

namespace keys = vq::keys;

// While this is 0, checkSecurity answers 1 without looking at either product's Security value.
int Product::_needSecurity = 1;

namespace {

// The slash goes in whatever the parts hold: a null dir with "a.inf" gives "/a.inf", and a null
// file leaves "dir/".
std::string joinPath(const VqString& dir, const char* file) {
    std::string path = dir.data() ? dir.data() : "";
    return path + "/" + (file ? file : "");
}

// The items of a list value, read through the store's implicit list conversion.
std::vector<std::string> listItems(NVPair* store, const char* name) {
    // The items are copied into strings before the raw list is freed, so callers may keep them and
    // may change the store while looping. A null raw list gives an empty vector.
    std::vector<std::string> items;
    char** raw = store->getListItems(name);
    for (char** item = raw; item && *item; ++item) items.push_back(*item);
    NVPair::freeListItems(raw);
    return items;
}

const char* const kInheritedFlags[] = {keys::kVisible, keys::kMandatory, keys::kChecked};

}  // namespace

// Both pointers must be null before init runs, because init starts with clean, which deletes
// whatever they hold.
Product::Product() : info(nullptr), children(nullptr), extractionLog(nullptr) {
    init();
}

// The description is only borrowed here, since ownedInfo_ stays empty. A caller that wants the
// product to free it fills ownedInfo_ afterwards, as addChildOver does.
Product::Product(NVPair* description)
    : info(description), children(nullptr), extractionLog(nullptr) {
    init();
}

Product::~Product() {
    clean();
    // Components view sections of this product's store, so the store goes after them.
    ownedInfo_.reset();
}

// Brings the product back to an empty state with a fresh, empty child list, so the other methods
// can use children without a null check. It leaves info and ownedInfo_ alone: a loader calls it
// first, so that the old children are gone before the store they view is replaced.
void Product::init() {
    selected = failed = preconfigured = installed = older = identical = 0;
    compatible = securityCompatible = 1;
    archiveSize = 0;
    clean();
    children = new Components();
}

// The pointers are nulled so that a second call deletes nothing twice. Afterwards children stays
// null until init makes a new list.
void Product::clean() {
    delete children;
    children = nullptr;
    delete extractionLog;
    extractionLog = nullptr;
}

// The reset destroys the store of an earlier load, so no child may still view it; the loaders make
// sure of that by calling init first.
void Product::adoptInfo(NVPair* store) {
    info = store;
    ownedInfo_.reset(store);
}

// Ownership of the view object passes to the child, while the data it shows stays in this
// product's store. Callers must not delete the view.
void Product::addChildOver(NVPair* view) {
    Product* child = new Product(view);
    child->ownedInfo_.reset(view);
    children->addComponent(child);
}

// Loads a suite: each name in Components leads to a section, and its ComponentInfoFile to a
// product file in the same folder. An entry that can't be loaded is dropped without failing the
// rest; the result is -1 only when the suite file is unusable or no product loads.
int Product::retrieveFarrowend(const VqString& dir, const char* file) {
    init();
    adoptInfo(new NVPair(joinPath(dir, file).c_str()));
    if (info->isEmpty() || info->numSections() == 0) return -1;
    std::vector<std::string> names = listItems(info, keys::kComponents);
    for (const std::string& name : names) {
        std::unique_ptr<NVPair> section(info->getSection(name.c_str()));
        if (!section) continue;
        const char* infoFile = section->get("ComponentInfoFile");
        if (!infoFile) continue;
        Product* product = new Product();
        if (product->retrieveProduct(dir, infoFile, name.c_str()) == 0)
            children->addComponent(product);
        else
            delete product;
    }
    if (children->count == 0) return -1;
    children->topLevel = 1;
    return 0;
}

int Product::retrieveProduct(const VqString& dir, const char* file, const char* nickName) {
    init();
    adoptInfo(new NVPair(joinPath(dir, file).c_str()));
    if (info->isEmpty()) return -1;
    // A NickName in the file itself wins; the caller's name, which is the section name when a
    // suite is loaded, only fills the gap.
    if (!info->get(keys::kNickName) && nickName) info->set(keys::kNickName, nickName);
    const std::string nick = info->get(keys::kNickName) ? info->get(keys::kNickName) : "";
    // These paths are relative, with the nick name as both folder and file name: "base" gives
    // SetupDir "base" and InfFile "base/base.inf".
    const std::string record = nick + "/" + nick + ".inf";
    info->set(keys::kSetupDir, nick.c_str());
    info->set(keys::kInfFile, record.c_str());

    // A file without sections leaves the child list empty, and the other methods treat such a
    // product as a leaf. A missing Archive is only logged, and the load still succeeds.
    if (info->numSections() == 0) {
        // The product is its own single component.
        if (!info->get(keys::kArchive)) {
            const char* name = info->get("Name");
            setupLogMessage(WARN, "Setup", "Archive is not defined in %s", name ? name : "");
        }
        info->set(keys::kLogFile, (nick + "/" + nick + ".log").c_str());
        return 0;
    }

    std::vector<std::string> names = listItems(info, keys::kComponents);
    if (names.empty()) return -1;
    for (const std::string& name : names) {
        NVPair* section = info->getSection(name.c_str());
        if (!section) continue;
        // The product's flags serve as defaults: with Visible "False" on the product, a section
        // without Visible gets "False", while one that says "True" keeps it. This must happen
        // before the child is made over the section.
        for (const char* flag : kInheritedFlags) {
            const char* own = info->get(flag);
            if (own && !section->get(flag)) section->set(flag, own);
        }
        const char* componentNick = section->get(keys::kNickName);
        // Components share the product's folder and inf file, but each has its own log. For
        // product "suite" and component "core" that is "suite/core.log" beside "suite/suite.inf";
        // without a NickName the section name is used.
        const std::string logNick = componentNick ? componentNick : name;
        section->set(keys::kSetupDir, nick.c_str());
        section->set(keys::kLogFile, (nick + "/" + logNick + ".log").c_str());
        section->set(keys::kInfFile, record.c_str());
        addChildOver(section);
    }
    return 0;
}

int Product::retrieveDownloadProduct(NVPair* description) {
    init();
    // Frees the store of an earlier load, which is possible only now that init has removed its
    // children. The new description stays the caller's and must outlive this product.
    ownedInfo_.reset();
    info = description;
    if (!info || info->isEmpty() || info->numSections() == 0) return -1;
    std::vector<std::string> packages = listItems(info, "Packages");
    if (packages.empty()) return -1;
    for (const std::string& name : packages)
        if (NVPair* section = info->getSection(name.c_str())) addChildOver(section);
    for (int i = 0; i < children->count; ++i) {
        Product* package = children->getComponent(i);
        // A package lists its components by name, but their sections are looked up in the whole
        // description, not inside the package's section. The result is a tree of two levels.
        for (const std::string& name : listItems(package->info, keys::kComponents))
            if (NVPair* section = info->getSection(name.c_str())) package->addChildOver(section);
    }
    children->topLevel = 1;
    return 0;
}

int Product::download(Inet& inet, const char* source, const char* destination) {
    const char* files = get("Files");
    // A missing, non-numeric or negative count means there is nothing to fetch, which is a
    // success, and no folder is made.
    int count = files ? std::atoi(files) : 0;
    if (count <= 0) return 0;
    std::string base = source ? source : "";
    if (const char* location = get("Location")) base += std::string("/") + location;
    std::string target = destination ? destination : "";
    if (const char* where = get("Destination")) target += std::string("/") + where;
    int made = InstUtil::createDirectory(target.c_str(), 0755);
    if (made != 0) return made;

    int result = 0;
    for (int i = 1; i <= count; ++i) {
        // Keys are numbered from 1, so Files "2" reads File1 and File2; a missing number is
        // skipped.
        const std::string key = "File" + std::to_string(i);
        const char* file = get(key.c_str());
        if (!file) continue;
        const std::string local = target + "/" + file;
        inet.retrieveURL(VqString((base + "/" + file).c_str()), VqString(local.c_str()));
        // The transfer's code says nothing about the file: it arrived when it is there.
        if (InstUtil::fileExists(local.c_str())) {
            chmod(local.c_str(), 0770);
            result = 0;
        } else {
            result = -1;
        }
    }
    return result;
}

const char* Product::get(const char* key) const {
    return info ? info->get(key) : nullptr;
}

void Product::set(const char* key, const char* value) {
    if (info) info->set(key, value);
}

// The section of the answers named after this product's NickName comes first; a key it lacks falls
// back to the description.
const char* Product::getInfo(NVPair* answers, const char* key) {
    const char* nick = get(keys::kNickName);
    if (answers && nick) {
        std::unique_ptr<NVPair> section(answers->getSection(nick));
        if (section) {
            if (const char* answer = section->get(key)) return answer;
        }
    }
    return get(key);
}

Bool Product::isChecked() const {
    return keys::isTrue(get(keys::kChecked));
}

Bool Product::isMandatory() const {
    return keys::isTrue(get(keys::kMandatory));
}

Bool Product::isVisible() const {
    const char* visible = get(keys::kVisible);
    // A missing Visible counts as visible, but a value other than "True" hides the product
    // whatever its children say.
    if (visible && !keys::isTrue(visible)) return 0;
    if (children->count == 0) return 1;
    return numVisibleComponents() > 0 ? 1 : 0;
}

PackageType Product::packageType() const {
    const char* type = get("Type");
    if (!type) return kPackageNormal;
    if (strcasecmp(type, "Patch") == 0) return kPackagePatch;
    if (strcasecmp(type, "Update") == 0) return kPackageUpdate;
    return kPackageNormal;
}

int Product::numComponents() const {
    return children->count;
}

// Works in recursion with isVisible: a parent whose children are all hidden or failed is itself
// not visible, and so isn't counted one level up.
int Product::numVisibleComponents() const {
    int n = 0;
    for (int i = 0; i < children->count; ++i) {
        const Product* child = children->getComponent(i);
        if (child->isVisible() && !child->failed) ++n;
    }
    return n;
}

Product* Product::getComponent(int i) const {
    if (i < 0 || i >= children->count) return nullptr;
    return children->getComponent(i);
}

Product* Product::getComponent(const char* nickName) const {
    return children->getComponent(nickName);
}

// Flattens the tree to its leaves: a suite of A (with A1 and A2) and B (without children) yields
// A1, A2, B. The products still belong to the tree, so ownership is switched off while the list is
// empty, before the first one is added.
void Product::getAllComponents(Components& out) {
    if (out.count == 0) out.setOwnsProducts(0);
    if (children->count == 0) {
        out.addComponent(this);
        return;
    }
    for (int i = 0; i < children->count; ++i) children->getComponent(i)->getAllComponents(out);
}

// Returns a new store that the caller must delete, or null when the key lists nothing.
NVPair* Product::dependencies(const char* key) const {
    if (!info || !key) return nullptr;
    std::vector<std::string> items = listItems(info, key);
    if (items.empty()) return nullptr;
    NVPair* result = new NVPair();
    for (const std::string& item : items) {
        // Nick names of any length are kept whole.
        size_t slash = item.find('/');
        std::string nick = item.substr(0, slash);
        // An item reads "nick/version": "admin/4.1" sets admin to 4.1, and plain "admin" asks for
        // 4.0.
        std::string version = slash == std::string::npos ? "4.0" : item.substr(slash + 1);
        result->set(nick.c_str(), version.c_str());
    }
    return result;
}

void Product::selectDefaults() {
    // Only a leaf can be passed over here; a parent is selected regardless and its children decide
    // for themselves. A leaf passed over keeps its earlier selection, so this adds to a selection
    // and doesn't reset it.
    if (!isChecked() && !isMandatory() && children->count == 0) return;
    selected = 1;
    for (int i = 0; i < children->count; ++i) children->getComponent(i)->selectDefaults();
}

// Hidden and failed components are selected too, as neither state is looked at.
void Product::selectAll() {
    selected = 1;
    for (int i = 0; i < children->count; ++i) children->getComponent(i)->selectAll();
}

void Product::deSelectAll() {
    selected = 0;
    for (int i = 0; i < children->count; ++i) children->getComponent(i)->deSelectAll();
}

// This product is the one to install and other the installed one. With Version 6.0 and Compatible
// 5.0, an installed 4.5 is too old, while an installed 5.0 may be upgraded.
int Product::checkCompatibility(const Product* other, Bool compareBuilds) const {
    int v = setupVersionCompare(get(keys::kVersion), other->get(keys::kVersion));
    if (v > 0) {
        // Newer: the installed version must not be older than the oldest this one upgrades.
        const bool tooOld =
            setupVersionCompare(get(keys::kCompatible), other->get(keys::kVersion)) > 0;
        return tooOld ? kInstalledTooOld : kUpgradeAllowed;
    }
    if (v < 0) return kThisIsOlder;
    if (!compareBuilds) return kSameVersion;
    // For equal versions the build comparison's own result is returned in place of one of the
    // named codes.
    return setupBuildCompare(get(keys::kBuildNumber), other->get(keys::kBuildNumber));
}

int Product::checkSecurity(const Product* other) const {
    if (_needSecurity == 0) return 1;
    return setupSecurityCompare(get(keys::kSecurity), other->get(keys::kSecurity));
}

Bool Product::isIdentical(const Product* other) const {
    // Version, security, build number and revision must all compare as 0; one difference is enough
    // for a no.
    return setupVersionCompare(get(keys::kVersion), other->get(keys::kVersion)) == 0 &&
                   checkSecurity(other) == 0 &&
                   setupBuildCompare(get(keys::kBuildNumber), other->get(keys::kBuildNumber)) ==
                       0 &&
                   setupRevisionCompare(get(keys::kRevision), other->get(keys::kRevision)) == 0
               ? 1
               : 0;
}
