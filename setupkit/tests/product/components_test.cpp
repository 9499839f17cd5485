// Components: lookup and selection by nick name, the cross-product questions, the installation
// order (with its table of sort cases and the cycle exit) and the dependency checks.
#include "setupkit/components.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <new>
#include <string>
#include <vector>

#include "setupkit/product.h"

// The program's allocation functions, on malloc and free as the defaults are, so that a test can
// count how often one object is released.
namespace {
void* gWatched = nullptr;
int gWatchedReleases = 0;
}  // namespace

void* operator new(std::size_t size) {
    if (void* p = std::malloc(size != 0 ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    if (p != nullptr && p == gWatched) ++gWatchedReleases;
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    operator delete(p);
}

namespace {

std::string str(const char* s) {
    return s ? s : "<null>";
}
std::string str(const VqString& s) {
    return str(s.data());
}

// Replaces a product's dependencies: once read, the value is a list that set() would not touch.
void setDependencies(Product* p, const char* list) {
    p->info->delList("Dependencies");
    p->set("Dependencies", list);
}

// Owns the description stores of loose products; the products themselves belong to `list`.
class Shelf {
  public:
    Product* add(const std::string& nick, const std::string& deps = "",
                 const std::string& version = "4.5") {
        stores.emplace_back();
        NVPair& store = stores.back();
        store.set("NickName", nick.c_str());
        store.set("Version", version.c_str());
        if (!deps.empty()) store.set("Dependencies", deps.c_str());
        Product* p = new Product(&store);
        list.addComponent(p);
        return p;
    }
    std::vector<std::string> order() const {
        std::vector<std::string> out;
        for (int i = 0; i < list.count; ++i)
            out.push_back(str(list.getComponent(i)->get("NickName")));
        return out;
    }
    // Members are destroyed in reverse: the list (and its products) before their stores.
    std::deque<NVPair> stores;
    Components list;
};

TEST(Components, LookupIgnoresCase) {
    Shelf s;
    Product* base = s.add("base");
    s.add("mail");
    EXPECT_EQ(s.list.getComponent("BASE"), base);
    EXPECT_EQ(s.list.getComponent(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_EQ(s.list.getComponent("news"), nullptr);
    EXPECT_EQ(s.list.getComponent(1)->get("NickName"), std::string("mail"));
    EXPECT_EQ(s.list.items[2], nullptr);  // the list stays null-terminated
}

TEST(Components, SelectionRespectsCompatibilityAndFailure) {
    Shelf s;
    Product* a = s.add("a");
    Product* b = s.add("b");
    Product* a2 = s.add("A");
    b->compatible = 0;
    s.list.selectComponent("a");
    s.list.selectComponent("B");
    EXPECT_EQ(a->selected, 1);
    EXPECT_EQ(a2->selected, 1);  // every product of that nick name
    EXPECT_EQ(b->selected, 0);
    EXPECT_EQ(s.list.numSelectedComponents(), 2);
    a2->failed = 1;
    EXPECT_EQ(s.list.numSelectedComponents(), 1);
    s.list.deselectComponent("A");
    EXPECT_EQ(a->selected + a2->selected, 0);
}

TEST(Components, LdapAndUserDirectoryNeeds) {
    Shelf s;
    Product* ldap = s.add("dir");
    ldap->set("UseLDAP", "true");
    Product* users = s.add("users");
    users->set("UserDirectoryAuth", "True");
    EXPECT_EQ(s.list.useLdap(), 0);  // nothing selected
    ldap->selected = users->selected = 1;
    EXPECT_EQ(s.list.useLdap(), 1);
    EXPECT_EQ(s.list.userDirAuth(), 1);
    ldap->failed = users->failed = 1;  // a failed product does not count
    EXPECT_EQ(s.list.useLdap(), 0);
    EXPECT_EQ(s.list.userDirAuth(), 0);
}

TEST(Components, HasVisible) {
    Shelf s;
    EXPECT_EQ(s.list.hasVisible(), 0);
    Product* hidden = s.add("hidden");
    hidden->set("Visible", "False");
    EXPECT_EQ(s.list.hasVisible(), 0);
    Product* shown = s.add("shown");
    EXPECT_EQ(s.list.hasVisible(), 1);  // visible and not selected
    shown->selected = 1;
    EXPECT_EQ(s.list.hasVisible(), 0);
    shown->failed = 1;
    EXPECT_EQ(s.list.hasVisible(), 1);  // selected but failed
}

TEST(Components, SearchProductHonoursTheVersion) {
    Shelf s;
    s.add("mail", "", "4.5");
    s.add("news", "", "4.0");
    EXPECT_EQ(s.list.searchProduct("MAIL", "4.0"), 0);
    EXPECT_EQ(s.list.searchProduct("mail", "4.5"), 0);
    EXPECT_EQ(s.list.searchProduct("mail", "5.0"), -1);
    EXPECT_EQ(s.list.searchProduct("news", nullptr), 1);
    EXPECT_EQ(s.list.searchProduct("calendar", "4.0"), -1);
}

TEST(Components, CheckProductDependencies) {
    Shelf s;
    Product* user = s.add("user", "lib, tool/4.0");
    Product* lib = s.add("lib", "", "4.5");
    Product* tool = s.add("tool", "", "4.5");
    VqString missing;
    EXPECT_EQ(s.list.checkProductDependencies(user, missing),
              Components::kDependencyNotSelected);  // lib: visible, unselected
    EXPECT_EQ(str(missing), "lib");
    lib->failed = 1;  // a failed dependency counts as satisfied
    EXPECT_EQ(s.list.checkProductDependencies(user, missing), Components::kDependencyNotSelected);
    EXPECT_EQ(str(missing), "tool");
    tool->set("Visible", "False");  // an invisible one too
    missing = "";
    EXPECT_EQ(s.list.checkProductDependencies(user, missing), Components::kDependenciesMet);
    EXPECT_EQ(missing.data(), nullptr);

    setDependencies(user, "lib/5.0");  // listed at 4.5 only
    EXPECT_EQ(s.list.checkProductDependencies(user, missing), Components::kDependencyMissing);
    EXPECT_EQ(str(missing), "lib");
    setDependencies(user, "absent");
    EXPECT_EQ(s.list.checkProductDependencies(user, missing), Components::kDependencyMissing);
    EXPECT_EQ(str(missing), "absent");
    lib->failed = 0;
    lib->selected = 1;
    setDependencies(user, "lib");
    EXPECT_EQ(s.list.checkProductDependencies(user, missing), Components::kDependenciesMet);
}

TEST(Components, CheckInstallDependency) {
    Shelf s;
    Product* lib = s.add("lib", "", "4.5");
    Product* app = s.add("app", "lib/4.5, extra");
    Product* late = s.add("late", "app");
    Shelf installed;
    installed.add("extra", "", "4.0");

    // lib comes earlier but is visible and unselected; the installed list has no lib.
    EXPECT_EQ(str(s.list.checkInstallDependency(app, &installed.list)), "lib");
    // Each way for an earlier product to satisfy it.
    const std::vector<std::pair<const char*, Bool Product::*>> flags = {
        {"older", &Product::older},
        {"selected", &Product::selected},
        {"identical", &Product::identical}};
    for (const auto& f : flags) {
        lib->*(f.second) = 1;
        EXPECT_EQ(s.list.checkInstallDependency(app, &installed.list).data(), nullptr) << f.first;
        lib->*(f.second) = 0;
    }
    lib->installed = 1;  // installed and compatible
    EXPECT_EQ(s.list.checkInstallDependency(app, &installed.list).data(), nullptr);
    lib->compatible = 0;
    EXPECT_EQ(str(s.list.checkInstallDependency(app, &installed.list)), "lib");
    lib->installed = 0;
    lib->compatible = 1;
    lib->set("Visible", "False");
    EXPECT_EQ(s.list.checkInstallDependency(app, &installed.list).data(), nullptr);
    lib->set("Visible", "True");
    lib->selected = 1;
    lib->failed = 1;  // selected but failed is not selected
    EXPECT_EQ(str(s.list.checkInstallDependency(app, &installed.list)), "lib");
    lib->failed = 0;

    // Too old in this list, but installed at the version needed.
    lib->set("Version", "4.0");
    installed.add("lib", "", "4.5");
    EXPECT_EQ(s.list.checkInstallDependency(app, &installed.list).data(), nullptr);
    // Only the first unsatisfied dependency is examined: "extra" is never looked at.
    setDependencies(app, "lib/4.5, nowhere");
    EXPECT_EQ(s.list.checkInstallDependency(app, &installed.list).data(), nullptr);
    lib->set("Version", "4.5");
    EXPECT_EQ(str(s.list.checkInstallDependency(app, &installed.list)), "nowhere");
    EXPECT_EQ(str(s.list.checkInstallDependency(app, nullptr)), "nowhere");

    // Products after the one asked about do not count.
    EXPECT_EQ(s.list.checkInstallDependency(lib, &installed.list).data(), nullptr);
    late->selected = 1;
    setDependencies(lib, "late");
    EXPECT_EQ(str(s.list.checkInstallDependency(lib, &installed.list)), "late");
}

TEST(Components, SelectInstallDependencyWalksForwardOnce) {
    Shelf s;
    Product* c = s.add("c");
    Product* a = s.add("a", "b, c");
    Product* b = s.add("b", "d");
    Product* d = s.add("d");
    Product* e = s.add("e", "c");
    Product* x = s.add("x", "e");
    a->selected = 1;
    s.list.selectInstallDependency();
    EXPECT_EQ(b->selected, 1);  // later in the list: its own dependency d follows
    EXPECT_EQ(d->selected, 1);
    EXPECT_EQ(c->selected, 1);
    EXPECT_EQ(e->selected + x->selected, 0);

    // A dependency that comes earlier is selected, but its own dependencies are not.
    Shelf t;
    Product* early = t.add("early", "base");
    Product* base = t.add("base");
    Product* late = t.add("late", "early");
    late->selected = 1;
    t.list.selectInstallDependency();
    EXPECT_EQ(early->selected, 1);
    EXPECT_EQ(base->selected, 0);
}

TEST(Components, SelectMandatoryComponents) {
    Shelf s;
    struct Flags {
        const char* nick;
        const char* visible;
        const char* mandatory;
        const char* checked;
        Bool compatible;
        Bool expected;
    };
    const Flags cases[] = {
        {"hidden", "False", "True", "True", 1, 1},
        {"shown", "True", "True", "True", 1, 0},
        {"optional", "False", "False", "True", 1, 0},
        {"unchecked", "False", "True", "False", 1, 0},
        {"incompatible", "False", "True", "true", 0, 0},
    };
    std::vector<Product*> products;
    for (const auto& c : cases) {
        Product* p = s.add(c.nick);
        p->set("Visible", c.visible);
        p->set("Mandatory", c.mandatory);
        p->set("Checked", c.checked);
        p->compatible = c.compatible;
        products.push_back(p);
    }
    s.list.selectMandatoryComponents();
    for (size_t i = 0; i < products.size(); ++i)
        EXPECT_EQ(products[i]->selected, cases[i].expected) << cases[i].nick;
}

// ---------------------------------------------------------------- sorting

struct SortCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> products;  // nick name, dependencies
    std::vector<std::string> expected;
};

TEST(ComponentsSort, Table) {
    const SortCase cases[] = {
        {"empty", {}, {}},
        {"no dependencies keep their order", {{"x", ""}, {"y", ""}, {"z", ""}}, {"x", "y", "z"}},
        {"X on A and B", {{"X", "A, B"}, {"A", ""}, {"B", ""}}, {"B", "A", "X"}},
        {"dependency already in front", {{"A", ""}, {"X", "A"}}, {"A", "X"}},
        {"chain", {{"c", "b"}, {"b", "a"}, {"a", ""}}, {"a", "b", "c"}},
        {"versioned and missing dependencies",
         {{"app", "lib/4.5, absent"}, {"lib", ""}},
         {"lib", "app"}},
        {"server products first, in the kit's order",
         {{"tool", ""}, {"admin", ""}, {"extra", ""}, {"base", ""}},
         {"base", "admin", "extra", "tool"}},
        {"server product after its dependency",
         {{"plugin", ""}, {"directory", "plugin"}, {"base", ""}},
         {"base", "plugin", "directory"}},
    };
    for (const auto& c : cases) {
        Shelf s;
        for (const auto& p : c.products) s.add(p.first, p.second);
        s.list.sortComponents();
        EXPECT_EQ(s.order(), c.expected) << c.name;
        EXPECT_EQ(s.list.items[static_cast<size_t>(s.list.count)], nullptr) << c.name;
    }
}

std::vector<std::string> numbered(const char* prefix, int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(prefix + std::to_string(i));
    return out;
}

TEST(ComponentsSort, LargeSuitesSortWithoutEndingTheProgram) {
    // Sixty components without dependencies, sorted twice, then a list of forty after them in
    // the same process: no limit adds up across sorts.
    Shelf wide;
    for (const std::string& nick : numbered("w", 60)) wide.add(nick);
    wide.list.sortComponents();
    wide.list.sortComponents();
    EXPECT_EQ(wide.order(), numbered("w", 60));
    Shelf leaves;
    for (const std::string& nick : numbered("l", 40)) leaves.add(nick);
    leaves.list.sortComponents();
    EXPECT_EQ(leaves.order(), numbered("l", 40));

    // The longest dependency chain, listed backwards, and more than a hundred products.
    Shelf chain;
    const int n = 120;
    for (int i = n - 1; i >= 0; --i)
        chain.add("c" + std::to_string(i), i ? "c" + std::to_string(i - 1) : "");
    chain.list.sortComponents();
    EXPECT_EQ(chain.order(), numbered("c", n));
}

TEST(ComponentsSortDeathTest, CyclesEndTheProgramWithError) {
    // The message goes to standard output; the death test reads standard error.
    auto sortWithOutputOnStderr = [](Shelf& s) {
        dup2(2, 1);
        s.list.sortComponents();
    };
    {
        Shelf s;
        s.add("A", "B");
        s.add("B", "A");
        EXPECT_EXIT(sortWithOutputOnStderr(s), ::testing::ExitedWithCode(1), "^ERROR\n$");
    }
    {
        Shelf s;
        s.add("free");
        s.add("self", "self");
        EXPECT_EXIT(sortWithOutputOnStderr(s), ::testing::ExitedWithCode(1), "ERROR");
    }
    {
        Shelf s;
        for (const std::string& nick : numbered("w", 60)) s.add(nick);
        s.add("p", "q");
        s.add("q", "r");
        s.add("r", "p");
        EXPECT_EXIT(sortWithOutputOnStderr(s), ::testing::ExitedWithCode(1), "ERROR");
    }
}

// The fixture suite the way the setup programs walk it: sort the top level, collect and sort the
// leaves, select the defaults and then what the selection depends on.
TEST(ComponentsSuite, FixtureSuiteSelectionAndDependencies) {
    Product suite;
    ASSERT_EQ(suite.retrieveFarrowend(VqString(VQ_TEST_DATA_DIR "/suite"), "setup.inf"), 0);
    suite.children->sortComponents();
    Components leaves;
    suite.getAllComponents(leaves);
    leaves.sortComponents();
    std::vector<std::string> order;
    for (int i = 0; i < leaves.count; ++i)
        order.push_back(str(leaves.getComponent(i)->get("NickName")));
    EXPECT_EQ(order, (std::vector<std::string>{"corebase", "coreadmin", "cli", "gui", "extras"}));

    suite.selectDefaults();
    EXPECT_EQ(leaves.numSelectedComponents(), 4);  // all but cli
    EXPECT_EQ(leaves.useLdap(), 1);                // corebase
    EXPECT_EQ(leaves.userDirAuth(), 1);            // coreadmin
    VqString missing;
    EXPECT_EQ(leaves.checkProductDependencies(leaves.getComponent("gui"), missing),
              Components::kDependencyNotSelected);
    EXPECT_EQ(str(missing), "cli");
    EXPECT_EQ(str(leaves.checkInstallDependency(leaves.getComponent("gui"), nullptr)), "cli");

    leaves.selectInstallDependency();
    EXPECT_EQ(leaves.getComponent("cli")->selected, 1);
    EXPECT_EQ(leaves.checkProductDependencies(leaves.getComponent("gui"), missing),
              Components::kDependenciesMet);
    EXPECT_EQ(leaves.checkInstallDependency(leaves.getComponent("gui"), nullptr).data(), nullptr);
    // extras needs the product "tools", which only the top-level list holds.
    EXPECT_EQ(leaves.checkProductDependencies(leaves.getComponent("extras"), missing),
              Components::kDependencyMissing);
    EXPECT_EQ(str(missing), "tools");
    EXPECT_EQ(suite.children->checkProductDependencies(suite.getComponent("extras"), missing),
              Components::kDependenciesMet);
}

TEST(Components, NonOwningListLeavesProductsAlone) {
    NVPair store;
    store.set("NickName", "shared");
    Product* p = new Product(&store);
    gWatched = p;
    gWatchedReleases = 0;
    {
        Components view(0);
        view.addComponent(p);
        EXPECT_EQ(view.ownsProducts(), 0);
    }
    EXPECT_EQ(gWatchedReleases, 0) << "a list that does not own its products released one";
    {
        Components owner;
        owner.addComponent(p);
    }
    EXPECT_EQ(gWatchedReleases, 1) << "the owning list releases its product exactly once";
    gWatched = nullptr;
}

}  // namespace
