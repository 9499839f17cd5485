// Product: loading the fixture suite, inherited flags, visibility, selection, dependencies,
// answers, download descriptions and the version checks against an installed product.
#include "setupkit/product.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <deque>
#include <sstream>
#include <string>
#include <vector>

#include "setupkit/components.h"
#include "setupkit/inet.h"
#include "setupkit/inst_util.h"
#include "setupkit/setup_log.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"

namespace {

using vqtest::readFile;
using vqtest::TempDir;
using vqtest::writeFile;

// Loads product trees and checks what their lookups, flags, selection, downloads and version
// checks give back. One group of tests runs on the fixture suite, which SetUp loads afresh for
// each test, so flags or selections changed in one test do not reach the next. The others write
// small information files into a temporary directory, or wrap an NVPair filled in memory in a
// Product. A wrapped store belongs to the test and is declared before its product, so that it
// outlives it.
const VqString kSuiteDir(VQ_TEST_DATA_DIR "/suite");

// Makes a missing value comparable and printable: constructing a std::string from a null pointer
// is undefined, so null becomes the text "<null>", which the tables below also use as an expected
// value.
std::string str(const char* s) {
    return s ? s : "<null>";
}

// Keeps the list's own order, so one vector comparison checks the names, their number and their
// sequence together.
std::vector<std::string> nicks(const Components& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.count; ++i) out.push_back(str(list.getComponent(i)->get("NickName")));
    return out;
}

class ProductSuite : public ::testing::Test {
  protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests may use
    // suite_.children without checking again that the load worked.
    void SetUp() override { ASSERT_EQ(suite_.retrieveFarrowend(kSuiteDir, "setup.inf"), 0); }
    Product* product(const char* nick) { return suite_.getComponent(nick); }
    // The product is dereferenced unchecked, so productNick must name a product of the suite.
    Product* component(const char* productNick, const char* nick) {
        return product(productNick)->getComponent(nick);
    }
    // Pointers from product() and component() lead into this tree and must not be kept beyond the
    // test.
    Product suite_;
};

TEST_F(ProductSuite, LoadsTheProductsSetupInfNames) {
    EXPECT_EQ(nicks(*suite_.children), (std::vector<std::string>{"core", "tools", "extras"}));
    EXPECT_EQ(suite_.children->topLevel, 1);
    EXPECT_EQ(str(suite_.get("Name")), "Farrowend Test Suite");
    // The three products have indexes 0 to 2, so 3 is the first one past the end. A bad index and
    // an unknown nickname both give null.
    EXPECT_EQ(suite_.getComponent(3), nullptr);
    EXPECT_EQ(suite_.getComponent("missing"), nullptr);
}

TEST_F(ProductSuite, RecordPathsFollowTheNickName) {
    // Each product's record file is where setup.inf says its information file is.
    NVPair setupInf((std::string(VQ_TEST_DATA_DIR) + "/suite/setup.inf").c_str());
    // setup.inf was read a second time as a plain store, so each path is compared with the file as
    // well as with the nickname pattern: for core, both must give core/core.inf.
    for (const char* nick : {"core", "tools", "extras"}) {
        Product* p = product(nick);
        ASSERT_NE(p, nullptr) << nick;
        // The unique_ptr takes ownership of the section that getSection returns and deletes it at
        // the end of each pass.
        std::unique_ptr<NVPair> section(setupInf.getSection(nick));
        EXPECT_EQ(str(p->get("InfFile")), std::string(nick) + "/" + nick + ".inf");
        EXPECT_EQ(str(p->get("InfFile")), str(section->get("ComponentInfoFile")));
        EXPECT_EQ(str(p->get("SetupDir")), nick);
    }
    // A component's log is named after the component but lies in its product's directory, while
    // its InfFile stays the product's: core/coreadmin.log beside core/core.inf.
    EXPECT_EQ(str(component("core", "coreadmin")->get("LogFile")), "core/coreadmin.log");
    EXPECT_EQ(str(component("core", "coreadmin")->get("InfFile")), "core/core.inf");
    EXPECT_EQ(str(component("tools", "gui")->get("SetupDir")), "tools");
    EXPECT_EQ(str(product("extras")->get("LogFile")), "extras/extras.log");
}

// The flag fields hold the text that str() must return, so "<null>" means that the flag is absent
// after loading, which differs from "False".
struct FlagCase {
    const char* product;
    const char* component;  // null: the product itself
    const char* visible;
    const char* mandatory;
    const char* checked;
};

TEST_F(ProductSuite, ComponentsInheritTheProductsFlags) {
    const FlagCase cases[] = {
        {"core", "corebase", "False", "True", "True"},
        {"core", "coreadmin", "True", "True", "False"},
        {"tools", "cli", "True", "<null>", "False"},
        {"tools", "gui", "False", "True", "False"},
        {"extras", nullptr, "True", "<null>", "True"},
    };
    for (const auto& c : cases) {
        // The extras row has a null component, so the flags are read from the product itself.
        Product* p = c.component ? component(c.product, c.component) : product(c.product);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(str(p->get("Visible")), c.visible) << c.product << "/" << str(c.component);
        EXPECT_EQ(str(p->get("Mandatory")), c.mandatory) << str(c.component);
        EXPECT_EQ(str(p->get("Checked")), c.checked) << str(c.component);
    }
}

TEST_F(ProductSuite, Visibility) {
    EXPECT_EQ(component("core", "corebase")->isVisible(), 0);
    EXPECT_EQ(component("core", "coreadmin")->isVisible(), 1);
    EXPECT_EQ(product("core")->isVisible(), 1);
    // Of core's two components only coreadmin counts, because corebase has Visible "False".
    EXPECT_EQ(product("core")->numVisibleComponents(), 1);
    // A failed component does not make its product visible.
    component("core", "coreadmin")->failed = 1;
    // With coreadmin failed, the hidden corebase is all that remains, so core has nothing left to
    // show.
    EXPECT_EQ(product("core")->isVisible(), 0);
    // Cleared before the next step so that the result there depends on "Visible" alone.
    component("core", "coreadmin")->failed = 0;
    // A product whose components are all invisible is invisible.
    component("core", "coreadmin")->set("Visible", "false");
    EXPECT_EQ(product("core")->isVisible(), 0);
    // No components and no "Visible": visible.
    NVPair bare;
    Product loose(&bare);
    EXPECT_EQ(loose.isVisible(), 1);
}

TEST_F(ProductSuite, SelectDefaults) {
    // Walks the whole tree and derives each selection from the flags. In the table below cli is
    // the one left at 0: its Checked is "False" and it has no Mandatory, whereas gui, also
    // unchecked, is selected because it is mandatory.
    suite_.selectDefaults();
    EXPECT_EQ(suite_.selected, 1);
    struct {
        Product* p;
        Bool selected;
    } expected[] = {
        {product("core"), 1},
        {component("core", "corebase"), 1},   // checked
        {component("core", "coreadmin"), 1},  // mandatory
        {product("tools"), 1},                // has components
        {component("tools", "cli"), 0},       // neither
        {component("tools", "gui"), 1},       // mandatory
        {product("extras"), 1},               // checked
    };
    for (const auto& e : expected)
        EXPECT_EQ(e.p->selected, e.selected) << str(e.p->get("NickName"));
}

TEST_F(ProductSuite, SelectAllAndDeSelectAll) {
    product("tools")->selectAll();
    // The sum reaches 3 when the product and both of its components are each set to 1.
    EXPECT_EQ(product("tools")->selected + component("tools", "cli")->selected +
                  component("tools", "gui")->selected,
              3);
    // Selecting one product stays within its own subtree.
    EXPECT_EQ(product("core")->selected, 0);
    // Everything is selected first; otherwise core and extras would already be 0 and deSelectAll
    // would have nothing to prove on them.
    suite_.selectAll();
    suite_.deSelectAll();
    Components all;
    suite_.getAllComponents(all);
    for (int i = 0; i < all.count; ++i) EXPECT_EQ(all.getComponent(i)->selected, 0);
    // The list above holds leaves, so the suite at the root has to be checked separately.
    EXPECT_EQ(suite_.selected, 0);
}

TEST_F(ProductSuite, AllComponentsAreTheLeavesDepthFirst) {
    Components all;
    suite_.getAllComponents(all);
    // The walk finishes one product before the next: core's two components, then those of tools.
    // The product extras has no components and therefore appears as a leaf itself.
    EXPECT_EQ(nicks(all),
              (std::vector<std::string>{"corebase", "coreadmin", "cli", "gui", "extras"}));
    // The leaves belong to their products: this list must not delete them.
    EXPECT_EQ(all.ownsProducts(), 0);
    // Comparing pointers shows that the list refers to the objects in the tree and not to copies.
    EXPECT_EQ(all.getComponent(0), component("core", "corebase"));
}

TEST_F(ProductSuite, PackageTypes) {
    EXPECT_EQ(product("extras")->packageType(), kPackageUpdate);
    // "Patch" and "pATCH" give the same type, so case does not matter, and an empty type counts as
    // normal.
    const std::pair<const char*, PackageType> cases[] = {
        {"Patch", kPackagePatch},   {"pATCH", kPackagePatch}, {"update", kPackageUpdate},
        {"Normal", kPackageNormal}, {"", kPackageNormal},
    };
    for (const auto& c : cases) {
        // Each set replaces the type from the previous pass, so one product can serve all the
        // rows.
        product("core")->set("Type", c.first);
        EXPECT_EQ(product("core")->packageType(), c.second) << c.first;
    }
    EXPECT_EQ(product("tools")->packageType(), kPackageNormal);
}

TEST_F(ProductSuite, AnswersSectionWinsInGetInfo) {
    NVPair answers;
    answers.set("Archive", "top-level-is-ignored.zip");
    // The three-argument form stores the value in the section "coreadmin", which is where getInfo
    // looks for a product of that nickname.
    answers.set("coreadmin", "Archive", "answer.zip");
    Product* coreadmin = component("core", "coreadmin");
    EXPECT_EQ(str(coreadmin->getInfo(&answers, "Archive")), "answer.zip");
    // The coreadmin section exists but has no "Name", so the lookup falls back to the product's
    // own value. The same happens for cli below, which has no section at all, even though the
    // answers hold a top-level "Archive".
    EXPECT_EQ(str(coreadmin->getInfo(&answers, "Name")), "Core Administration");
    EXPECT_EQ(str(component("tools", "cli")->getInfo(&answers, "Archive")), "cli.zip");
    // Null answers are accepted and leave just the product's own value.
    EXPECT_EQ(str(coreadmin->getInfo(nullptr, "Archive")), "coreadmin.zip, coreadmin-help.zip");
}

TEST(ProductDependencies, ItemsMapNickNameToVersion) {
    struct Case {
        std::string list;
        std::vector<std::pair<std::string, std::string>> expected;
    };
    // Much longer than the other nicknames, to show that a long name comes back whole.
    const std::string longNick(60, 'n');
    // An item without a version gets "4.0". The version is all that follows the first slash, so
    // core/4.5/beta gives "4.5/beta". A repeated nickname keeps its first position but takes the
    // last version: mail stays ahead of base and ends at 6.0.
    const Case cases[] = {
        {"base, mail/4.5", {{"base", "4.0"}, {"mail", "4.5"}}},
        {"mail/4.5,base/5.0, mail/6.0", {{"mail", "6.0"}, {"base", "5.0"}}},
        {"core/4.5/beta", {{"core", "4.5/beta"}}},
        {longNick + "/7.0", {{longNick, "7.0"}}},
    };
    for (const auto& c : cases) {
        NVPair store;
        store.set("Dependencies", c.list.c_str());
        Product p(&store);
        // The returned store is new and belongs to the caller, hence the unique_ptr.
        std::unique_ptr<NVPair> deps(p.dependencies("Dependencies"));
        ASSERT_NE(deps, nullptr) << c.list;
        ASSERT_EQ(deps->numName(), static_cast<int>(c.expected.size())) << c.list;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(str(deps->name(static_cast<int>(i))), c.expected[i].first) << c.list;
            EXPECT_EQ(str(deps->get(c.expected[i].first.c_str())), c.expected[i].second);
        }
    }
    NVPair none;
    Product p(&none);
    // A missing list and an empty one both give null instead of an empty store, so a caller must
    // test the pointer before using it.
    EXPECT_EQ(p.dependencies("Dependencies"), nullptr);
    none.set("Dependencies", "");
    EXPECT_EQ(p.dependencies("Dependencies"), nullptr);
}

// ---------------------------------------------------------------- loading edge cases

TEST(ProductLoading, SectionsWithoutInfoFileAreSkipped) {
    TempDir dir;
    ASSERT_EQ(vqtest::captureLine("cp -r " +
                                  vqtest::quote(std::string(VQ_TEST_DATA_DIR) + "/suite/core") +
                                  " " + vqtest::quote(dir.path())),
              "");
    ASSERT_TRUE(writeFile(dir / "setup.inf",
                          "Components   nofile, core, gone, nosection\n\n"
                          "[nofile]\nName   No info file\n\n"
                          "[core]\nComponentInfoFile   core/core.inf\n\n"
                          "[gone]\nComponentInfoFile   gone/gone.inf\n"));
    Product suite;
    ASSERT_EQ(suite.retrieveFarrowend(VqString(dir.path().c_str()), "setup.inf"), 0);
    EXPECT_EQ(nicks(*suite.children), (std::vector<std::string>{"core"}));

    // Passing over entries is accepted as long as one product remains. Here none does, so the load
    // returns -1.
    ASSERT_TRUE(writeFile(dir / "setup.inf",
                          "Components   nofile, gone\n\n[nofile]\nName   x\n\n"
                          "[gone]\nComponentInfoFile   gone/gone.inf\n"));
    EXPECT_EQ(suite.retrieveFarrowend(VqString(dir.path().c_str()), "setup.inf"), -1);
    // The core directory is still there, but without a [core] section nothing leads to its
    // information file.
    ASSERT_TRUE(writeFile(dir / "setup.inf", "Components   core\n"));
    EXPECT_EQ(suite.retrieveFarrowend(VqString(dir.path().c_str()), "setup.inf"), -1);
    EXPECT_EQ(suite.retrieveFarrowend(VqString(dir.path().c_str()), "missing.inf"), -1);
}

TEST(ProductLoading, ProductWithoutArchiveIsLoggedAndLoads) {
    TempDir dir;
    // The log must be set before the product is loaded, because the warning is written during
    // retrieveProduct.
    ASSERT_EQ(setupSetLogFile((dir / "setup.log").c_str()), 1);
    ASSERT_TRUE(writeFile(dir / "lone.inf", "Name   Lone Product\nVersion   4.0\n"));
    Product p;
    ASSERT_EQ(p.retrieveProduct(VqString(dir.path().c_str()), "lone.inf", "lone"), 0);
    // The file gives no NickName, so the third argument supplies it.
    EXPECT_EQ(str(p.get("NickName")), "lone");
    EXPECT_EQ(str(p.get("LogFile")), "lone/lone.log");
    // The path is composed from the nickname and not from where the file was found: lone.inf lies
    // directly in the directory, yet the value is lone/lone.inf.
    EXPECT_EQ(str(p.get("InfFile")), "lone/lone.inf");
    EXPECT_EQ(p.numComponents(), 0);
    const std::string log = readFile(dir / "setup.log");
    // The search text starts at the closing bracket, so whatever the log puts before it on the
    // line does not matter. The warning uses the product's Name, not its nickname.
    EXPECT_NE(log.find("] - [Setup] Warning Archive is not defined in Lone Product\n"),
              std::string::npos)
        << log;
}

TEST(ProductLoading, SectionedProductNeedsItsComponentList) {
    TempDir dir;
    ASSERT_TRUE(writeFile(dir / "p.inf", "NickName   p\n\n[a]\nNickName   a\n"));
    Product p;
    // Unlike the flat file of the previous test, this one has a section, and without "Components"
    // nothing says which sections are components, so the load fails.
    EXPECT_EQ(p.retrieveProduct(VqString(dir.path().c_str()), "p.inf", "p"), -1);
    EXPECT_EQ(p.retrieveProduct(VqString(dir.path().c_str()), "none.inf", "p"), -1);
    // A listed component without a section is left out.
    ASSERT_TRUE(writeFile(dir / "p.inf", "NickName   p\nComponents   a, b\n\n[a]\nNickName   a\n"));
    ASSERT_EQ(p.retrieveProduct(VqString(dir.path().c_str()), "p.inf", "other"), 0);
    // The NickName in the file wins over the argument "other".
    EXPECT_EQ(str(p.get("NickName")), "p");
    EXPECT_EQ(nicks(*p.children), (std::vector<std::string>{"a"}));
}

TEST(ProductLoading, DownloadDescriptionBuildsAPackageTree) {
    NVPair description;
    // Packages and components are all sections of one flat store, linked by name: "Packages" leads
    // to pkg1 and pkg2, and pkg1's "Components" to c1 and c2. The name absent has no section and
    // is dropped.
    description.set("Packages", "pkg1, pkg2, absent");
    description.set("pkg1", "NickName", "pkg1");
    description.set("pkg1", "Components", "c1, c2");
    description.set("pkg2", "NickName", "pkg2");
    description.set("c1", "NickName", "c1");
    description.set("c2", "NickName", "c2");
    {
        // The inner scope destroys the product while the store is still alive, so the count after
        // it shows what the destructor left.
        Product p;
        ASSERT_EQ(p.retrieveDownloadProduct(&description), 0);
        // The product uses the caller's store itself, not a copy.
        EXPECT_EQ(p.info, &description);
        EXPECT_EQ(p.children->topLevel, 1);
        EXPECT_EQ(nicks(*p.children), (std::vector<std::string>{"pkg1", "pkg2"}));
        EXPECT_EQ(nicks(*p.getComponent("pkg1")->children), (std::vector<std::string>{"c1", "c2"}));
        EXPECT_EQ(p.getComponent("pkg2")->numComponents(), 0);
    }
    // The caller's store outlives the product and keeps its sections.
    EXPECT_EQ(description.numSections(), 4);
    NVPair empty;
    Product q;
    EXPECT_EQ(q.retrieveDownloadProduct(&empty), -1);
    NVPair noPackages;
    noPackages.set("pkg1", "NickName", "pkg1");
    EXPECT_EQ(q.retrieveDownloadProduct(&noPackages), -1);
}

TEST(ProductLoading, DownloadChecksThatEachFileArrived) {
    TempDir dir;
    Inet inet;
    NVPair description;
    description.set("Location", "pkgs");
    description.set("Destination", "incoming/new");
    Product p(&description);
    // Without "Files" the call succeeds at once and does not even create the destination, as the
    // empty listing shows.
    EXPECT_EQ(p.download(inet, "http://127.0.0.1:1/dist", dir.path().c_str()), 0);  // no "Files"
    EXPECT_EQ(vqtest::captureLine("ls " + vqtest::quote(dir.path())), "");

    // "Files" is a count, and the names follow in numbered keys from File1 up to that count.
    description.set("Files", "2");
    description.set("File1", "a.zip");
    description.set("File2", "b.zip");
    // The stub transfers nothing: a file that is not already there never arrives.
    EXPECT_EQ(p.download(inet, "http://127.0.0.1:1/dist", dir.path().c_str()), -1);
    // The destination is created under the given directory, both levels of it, before a missing
    // file is reported.
    EXPECT_TRUE(InstUtil::dirExists((dir / "incoming/new").c_str()));
    ASSERT_TRUE(writeFile(dir / "incoming/new/b.zip", "zip"));
    EXPECT_EQ(p.download(inet, "http://127.0.0.1:1/dist", dir.path().c_str()), 0);
    // The file in the destination ends up with mode 770, set by the download.
    EXPECT_EQ(vqtest::captureLine("stat -c %a " + vqtest::quote(dir / "incoming/new/b.zip")),
              "770");
    ASSERT_TRUE(writeFile(dir / "plain", "x"));
    // The base path is an ordinary file, so no directory can be made below it. This gives -2,
    // distinct from the -1 for files that did not arrive.
    EXPECT_EQ(p.download(inet, "http://127.0.0.1:1/dist", (dir / "plain").c_str()), -2);
}

// ---------------------------------------------------------------- version checks

struct VersionFacts {
    const char* version;
    const char* compatible;
    const char* build;
    const char* revision;
    const char* security;
};

// Skips null fields instead of storing empty strings, so a Product on this store sees the key as
// absent.
void describe(NVPair& store, const VersionFacts& f) {
    if (f.version) store.set("Version", f.version);
    if (f.compatible) store.set("Compatible", f.compatible);
    if (f.build) store.set("BuildNumber", f.build);
    if (f.revision) store.set("Revision", f.revision);
    if (f.security) store.set("Security", f.security);
}

// The check is called on fresh with old as its argument, so the sign of expected is seen from the
// new product.
struct CompatibilityCase {
    VersionFacts fresh, old;
    Bool compareBuilds;
    int expected;
};

TEST(ProductVersions, CheckCompatibility) {
    // Version 5.0 compatible from 4.5 rejects an installed 4.0 with -1, but accepts it with 1 when
    // compatible from 4.0. An installed version newer than the fresh one gives -2. With equal
    // versions the build decides, if compareBuilds is set: 1101 over 1100 gives 1, the reverse -1,
    // and equal builds 0.
    const CompatibilityCase cases[] = {
        {{"5.0", "4.5", 0, 0, 0}, {"4.0", 0, 0, 0, 0}, 0, -1},
        {{"5.0", "4.0", 0, 0, 0}, {"4.0", 0, 0, 0, 0}, 0, 1},
        {{"4.0", 0, 0, 0, 0}, {"5.0", 0, 0, 0, 0}, 0, -2},
        {{"4.5", 0, "2001.312.1101", 0, 0}, {"4.5", 0, "2001.312.1100", 0, 0}, 1, 1},
        {{"4.5", 0, "2001.312.1100", 0, 0}, {"4.5", 0, "2001.312.1101", 0, 0}, 1, -1},
        {{"4.5", 0, "2001.312.1100", 0, 0}, {"4.5", 0, "2001.312.1101", 0, 0}, 0, 0},
        {{"4.5", 0, "01.100", 0, 0}, {"4.5", 0, "01.100", 0, 0}, 1, 0},
    };
    for (const auto& c : cases) {
        NVPair a, b;
        describe(a, c.fresh);
        describe(b, c.old);
        // Declared after the stores, so the products are destroyed before the data they point to.
        Product fresh(&a), old(&b);
        EXPECT_EQ(fresh.checkCompatibility(&old, c.compareBuilds), c.expected)
            << c.fresh.version << " vs " << c.old.version;
    }
}

TEST(ProductVersions, SecurityAndIdentity) {
    NVPair a, b;
    describe(a, {"4.5", 0, "2001.312.1101", "2", "domestic"});
    describe(b, {"4.5", 0, "2001.312.1101", "2", "domestic"});
    Product fresh(&a), old(&b);
    EXPECT_EQ(fresh.checkSecurity(&old), 0);
    EXPECT_EQ(fresh.isIdentical(&old), 1);

    // The products read their stores at each call, so changing b is enough to change what old
    // reports.
    b.set("Revision", "3");
    EXPECT_EQ(fresh.isIdentical(&old), 0);
    // Put back first, so that Security is the one difference in the checks that follow.
    b.set("Revision", "2");
    b.set("Security", "export");
    // The level that sorts first is the stronger: "domestic" before "export" is positive.
    EXPECT_GT(fresh.checkSecurity(&old), 0);
    EXPECT_LT(old.checkSecurity(&fresh), 0);
    EXPECT_EQ(fresh.isIdentical(&old), 0);
    b.set("Security", "domestic");

    // A static member, shared by all products in the process; it is set back to 1 below so that
    // later tests run with security checks on.
    Product::_needSecurity = 0;
    EXPECT_EQ(fresh.checkSecurity(&old), 1);
    EXPECT_EQ(fresh.isIdentical(&old), 0);  // with security checks off nothing is identical
    Product::_needSecurity = 1;
}

}  // namespace
