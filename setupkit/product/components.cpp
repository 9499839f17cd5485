// Components: the product list with selection by nick name, the cross-product questions, the
// installation order and the dependency checks.
#include "setupkit/components.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "product_keys.h"
#include "setupkit/product.h"
#include "setupkit/setup_version.h"

namespace keys = vq::keys;

namespace {

// The suite's own server products, installed before everything else and in this order.
const char* const product_order[] = {
    "base",  "security", "ldapclient", "directory", "admin", "console",  "certificate",
    "proxy", "mail",     "messaging",  "news",      "web",   "calendar", nullptr,
};

// Nick names match without regard to case, and a missing name on either side matches nothing.
bool sameNick(const Product* product, const char* nickName) {
    const char* nick = product->get(keys::kNickName);
    return nick && nickName && strcasecmp(nick, nickName) == 0;
}

bool isSelected(const Product* product) {
    return product->selected && !product->failed;
}

// Version of `product` is not older than `version`.
bool recentEnough(const Product* product, const char* version) {
    return setupVersionCompare(product->get(keys::kVersion), version) != -1;
}

// A product's dependencies in list order, as (nick name, version) pairs.
std::vector<std::pair<std::string, std::string>> dependencyList(const Product* product) {
    std::vector<std::pair<std::string, std::string>> deps;
    std::unique_ptr<NVPair> store(product->dependencies(keys::kDependencies));
    if (!store) return deps;
    for (int i = 0; i < store->numName(); ++i) {
        const char* nick = store->name(i);
        const char* version = store->get(nick);
        // A dependency named without a version asks for 4.0. The pairs are copies, so they outlive
        // the store freed on return.
        deps.emplace_back(nick, version ? version : "4.0");
    }
    return deps;
}

}  // namespace

// items starts as a lone null terminator. addComponent() overwrites it and appends a new one, so
// items holds count + 1 entries: after two products, A, B, null. dependencySort() needs that null
// to find the end.
Components::Components(Bool ownsProducts)
    : count(0), items(1, nullptr), topLevel(0), owns_(ownsProducts) {}

Components::~Components() {
    if (!owns_) return;
    for (int i = 0; i < count; ++i) delete items[static_cast<size_t>(i)];
}

void Components::addComponent(Product* product) {
    items.back() = product;
    items.push_back(nullptr);
    ++count;
}

Product* Components::getComponent(const char* nickName) const {
    if (!nickName) return nullptr;
    for (int i = 0; i < count; ++i)
        if (sameNick(getComponent(i), nickName)) return getComponent(i);
    return nullptr;
}

// Products of that name are all marked, not just the first one as getComponent() would find; an
// incompatible one is left as it is.
void Components::selectComponent(const char* nickName) {
    for (int i = 0; i < count; ++i) {
        Product* p = getComponent(i);
        if (sameNick(p, nickName) && p->compatible) p->selected = 1;
    }
}

void Components::deselectComponent(const char* nickName) {
    for (int i = 0; i < count; ++i) {
        Product* p = getComponent(i);
        if (sameNick(p, nickName)) p->selected = 0;
    }
}

int Components::numSelectedComponents() const {
    int n = 0;
    for (int i = 0; i < count; ++i)
        if (isSelected(getComponent(i))) ++n;
    return n;
}

Bool Components::useLdap() const {
    for (int i = 0; i < count; ++i)
        if (isSelected(getComponent(i)) && keys::isTrue(getComponent(i)->get("UseLDAP"))) return 1;
    return 0;
}

Bool Components::userDirAuth() const {
    for (int i = 0; i < count; ++i)
        if (isSelected(getComponent(i)) && keys::isTrue(getComponent(i)->get("UserDirectoryAuth")))
            return 1;
    return 0;
}

Bool Components::hasVisible() const {
    for (int i = 0; i < count; ++i) {
        const Product* p = getComponent(i);
        // An invisible product hides its children as well. A visible one counts while it is
        // unselected or failed, or when its children hold such a product; children must not be
        // null.
        if (!p->isVisible()) continue;
        if (p->children->count > 0 && p->children->hasVisible()) return 1;
        if (!p->selected || p->failed) return 1;
    }
    return 0;
}

void Components::sortComponents() {
    int front = 0;
    for (const char* const* name = product_order; *name; ++name) {
        // Slots before front are settled. With web, base, proxy, base is swapped to the front,
        // then proxy with web, giving base, proxy, web. A swap can move unlisted products about,
        // and one product per name is placed.
        for (int i = front; i < count; ++i) {
            if (!sameNick(getComponent(i), *name)) continue;
            std::swap(items[static_cast<size_t>(front)], items[static_cast<size_t>(i)]);
            ++front;
            break;
        }
    }
    // Runs last, so a dependency outranks the fixed order.
    dependencySort(items.data());
}

// Sorts the null-terminated list in place so that dependencies stand before the products needing
// them. If A depends on B and the list is A, B, position 0 becomes B, is checked again for B's own
// dependencies and only then passed: three steps in all, against a limit of 6. Names not in the
// list are ignored.
int Components::dependencySort(Product** list) {
    size_t n = 0;
    while (list[n]) ++n;
    // Without a cycle, each position is revisited at most once per product still behind it, so
    // this many steps always suffice; only a cycle or a self-dependence runs past it.
    const size_t limit = n * (n + 1) / 2 + n + 1;
    size_t steps = 0;
    size_t pos = 0;
    for (;;) {
        if (!list[pos]) return 0;
        if (++steps > limit) {
            std::fputs("ERROR\n", stdout);
            std::fflush(stdout);
            std::exit(1);
        }
        bool found = false;
        for (const auto& dep : dependencyList(list[pos])) {
            // The search starts at pos because a dependency in front of it is already in place.
            // The product itself is included, so a self-dependence is found every time and ends at
            // the step limit.
            for (size_t k = pos; list[k]; ++k) {
                if (!sameNick(list[k], dep.first.c_str())) continue;
                std::swap(list[pos], list[k]);
                found = true;
                break;
            }
        }
        if (!found) ++pos;
    }
}

int Components::searchProduct(const char* nickName, const char* version) const {
    for (int i = 0; i < count; ++i) {
        if (!sameNick(getComponent(i), nickName)) continue;
        // The first product of the name decides: if it is too old, later ones are not tried.
        return recentEnough(getComponent(i), version) ? i : -1;
    }
    return -1;
}

int Components::checkProductDependencies(Product* product, VqString& missing) {
    for (const auto& dep : dependencyList(product)) {
        int index = searchProduct(dep.first.c_str(), dep.second.c_str());
        if (index < 0) {
            missing = dep.first.c_str();
            return kDependencyMissing;
        }
        const Product* found = getComponent(index);
        // An invisible product meets the dependency merely by being in the list at a recent enough
        // version.
        if (found->failed || found->selected || !found->isVisible()) continue;
        missing = dep.first.c_str();
        return kDependencyNotSelected;
    }
    return kDependenciesMet;
}

VqString Components::checkInstallDependency(Product* product, Components* installedList) {
    int pos = 0;
    while (pos < count && getComponent(pos) != product) ++pos;
    for (const auto& dep : dependencyList(product)) {
        const char* nick = dep.first.c_str();
        const char* version = dep.second.c_str();
        bool satisfied = false;
        // Only products in front of this one count, since list order is installation order, so the
        // list has to be sorted first. A product not in the list leaves pos at count, and the
        // whole list is searched.
        for (int i = pos - 1; i >= 0 && !satisfied; --i) {
            const Product* p = getComponent(i);
            if (!sameNick(p, nick) || !recentEnough(p, version)) continue;
            satisfied = p->older || isSelected(p) || p->identical || !p->isVisible() ||
                        (p->installed && p->compatible);
        }
        if (satisfied) continue;
        // Only the first unsatisfied dependency is looked for among the installed products.
        if (installedList && installedList->searchProduct(nick, version) >= 0) return VqString();
        return VqString(nick);
    }
    return VqString();
}

void Components::selectInstallDependency() {
    for (int i = 0; i < count; ++i) {
        Product* p = getComponent(i);
        if (!isSelected(p)) continue;
        // selectComponent() passes over incompatible products. A dependency further down the list
        // is reached later in this same pass, and its own dependencies are then selected too.
        for (const auto& dep : dependencyList(p)) selectComponent(dep.first.c_str());
    }
}

void Components::selectMandatoryComponents() {
    for (int i = 0; i < count; ++i) {
        Product* p = getComponent(i);
        // A mandatory product that is visible is not touched here.
        if (!p->isVisible() && p->isMandatory() && p->isChecked() && p->compatible) p->selected = 1;
    }
}
