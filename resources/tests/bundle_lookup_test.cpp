// The bundle search path and bundle lookup: the order of directories and jars, fallback along
// the candidate names and to the default locale, the
// process-wide cache, the Accept-Language road and the encoding forms of the values. The
// default locale is fixed at its first use: this program sets LANG=fr_FR before that.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "hash_node.h"
#include "hash_table_ref.h"
#include "nls_resource.h"
#include "path_info.h"
#include "property_resource_bundle.h"
#include "res_test_support.h"
#include "unicode_locale.h"
#include "vqtest/files.h"

namespace {

using vqres_test::WorkDir;
using vqres_test::writeTree;

// Copies the live search list into strings, front to back, so that a test can compare kinds, paths
// and order in one step. A null list gives an empty vector.
std::vector<std::string> elements() {
    std::vector<std::string> out;
    for (const pathInfo* e = PropertyResourceBundle::searchList(); e != nullptr; e = e->next)
        out.push_back(std::string(e->isJar ? "jar " : "dir ") + e->path);
    return out;
}

std::string value(PropertyResourceBundle& bundle, const char* key) {
    const UnicodeString* text = bundle.getString(key);
    return text != nullptr ? vqres_test::utf8(*text) : "<none>";
}

// Walks the cache's own list without asking for a bundle, so looking at a node neither creates it
// nor changes its reference count. Null means that the name has no node at all, which differs from
// a node recorded as kNoSuchBundle.
HashNode* node(const char* name) {
    for (HashNode* n = HashTableRef::fgRoot; n != nullptr; n = n->next)
        if (std::string(n->name) == name) return n;
    return nullptr;
}

// The cache and the search path belong to the process, so each test clears them before and after
// itself. The tests pass relative search paths, which match the files written under dir_ only
// while that is the working directory.
class ResourcesLookup : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // LC_ALL takes precedence over LANG, so a value inherited from the caller's environment
        // would hide the one set next.
        unsetenv("LC_ALL");
        setenv("LANG", "fr_FR", 1);
    }
    void SetUp() override {
        vqres_test::useConverters();
        vqres_test::resetResources();
        // Stops the test here if the default locale was fixed earlier to something else; the
        // fallback results below would otherwise fail for a misleading reason.
        ASSERT_EQ(Locale::getDefault(), Locale("fr_FR"));
    }
    // Bundles local to the test body are already destroyed here, so none still refers to a cached
    // node, while dir_ lives on until the fixture is destroyed.
    void TearDown() override { vqres_test::resetResources(); }
    WorkDir dir_;
};

TEST_F(ResourcesLookup, AFolderComesBeforeItsJarsAndTheBuiltInElementsAfterThePath) {
    // The empty files x and y serve only to make the java/classes and java/download folders exist.
    writeTree(dir_.path(), {{"src/Msg.properties", "k=jar\n"},
                            {"lib/Msg.properties", "k=folder\n"},
                            {"java/classes/x", ""},
                            {"java/download/y", ""}});
    // The jar's path is taken from the source folder: ../lib/a.jar seen from src lands in
    // lib/a.jar.
    vqres_test::makeJar(dir_ / "src", "../lib/a.jar", "Msg.properties");
    vqres_test::makeJar(dir_ / "src", "../java/download/d.jar", "Msg.properties");
    ASSERT_TRUE(vqtest::writeFile(dir_ / "lib/broken.jar", "not an archive"));
    ASSERT_EQ(mkdir((dir_ / "lib/folder.jar").c_str(), 0755), 0);
    // The first lib yields lib/ and the jar inside it, missing yields nothing, and lib/ and the
    // last lib/a.jar repeat elements already listed. ./lib/a.jar stays because it is spelled
    // differently, although it names the same file. Neither broken.jar nor folder.jar gets an
    // element.
    NLS_ResInitialize(nullptr, "lib:missing:lib/:./lib/a.jar::lib/a.jar");
    EXPECT_STREQ(NLS_ResGetSearchPath(), "lib:missing:lib/:./lib/a.jar::lib/a.jar");
    // The cast selects the overload with the fallback flag; a plain 0 could equally convert to the
    // pointer parameter of the other overloads.
    PropertyResourceBundle bundle("Msg", static_cast<char>(0));
    ASSERT_EQ(bundle.status(), 1);
    EXPECT_EQ(value(bundle, "k"), "folder");  // lib/ before lib/a.jar
    const std::vector<std::string> expected = {
        "dir lib/",
        "jar lib/a.jar",
        "jar ./lib/a.jar",
        "dir ./java/classes/",
        "dir ./java/download/",
        "jar ./java/download/d.jar",
        "dir ./",
    };
    EXPECT_EQ(elements(), expected);
}

TEST_F(ResourcesLookup, WithoutASetPathOnlyTheBuiltInElementsAreSearched) {
    // Set before the first lookup to show that the lookup itself takes no element from CLASSPATH.
    setenv("CLASSPATH", "elsewhere", 1);
    writeTree(dir_.path(), {{"Msg.properties", "k=here\n"}});
    {
        // The block ends the bundle before resetResources clears the cache it refers to.
        PropertyResourceBundle bundle("Msg", static_cast<char>(0));
        EXPECT_EQ(bundle.status(), 1);
        EXPECT_EQ(elements(), (std::vector<std::string>{"dir ./"}));  // no java/ here
    }
    // Asking for the path sets it from CLASSPATH; the list follows after an addition only.
    EXPECT_STREQ(NLS_ResGetSearchPath(), "elsewhere");
    vqres_test::resetResources();
    unsetenv("CLASSPATH");
    EXPECT_EQ(NLS_ResInitialize(nullptr, nullptr), 1);
    EXPECT_STREQ(NLS_ResGetSearchPath(), "./");
}

TEST_F(ResourcesLookup, AFileInAFolderBeatsALaterJar) {
    writeTree(dir_.path(), {{"jarsrc/com/acme/Msg.properties", "k=jar\nonly=in jar\n"},
                            {"dir/com/acme/Msg.properties", "k=file\n"}});
    vqres_test::makeJar(dir_ / "jarsrc", "../m.jar", "com");
    NLS_ResInitialize(nullptr, "m.jar");
    {
        // With the jar alone on the path its value is found, so the file's win further down is due
        // to the order and not to an unreadable jar.
        PropertyResourceBundle fromJar("com.acme.Msg", static_cast<char>(0));
        ASSERT_EQ(fromJar.status(), 1);
        EXPECT_EQ(value(fromJar, "k"), "jar");
    }
    // Without this the cached bundle from the jar would answer the next lookup, and the new path
    // would never be tried.
    vqres_test::resetResources();
    NLS_ResInitialize(nullptr, "dir:m.jar");
    PropertyResourceBundle fromFile("com.acme.Msg", static_cast<char>(0));
    ASSERT_EQ(fromFile.status(), 1);
    EXPECT_EQ(value(fromFile, "k"), "file");
    EXPECT_EQ(value(fromFile, "only"), "<none>");  // the found file ends the search
    EXPECT_EQ(fromFile.status(), NLS_KEY_NOT_FOUND);
}

TEST_F(ResourcesLookup, AnAddedElementIsSearchedAfterAFailedLookup) {
    writeTree(dir_.path(), {{"later/Late.properties", "k=found\n"}});
    NLS_ResInitialize(nullptr, "nothing");
    PropertyResourceBundle missing("Late", static_cast<char>(0));
    EXPECT_EQ(missing.status(), NLS_FUNCTION_FAILED);
    // The failure is cached too. Adding an element therefore has to drop such nodes, or the new
    // folder would not be looked at for this name.
    ASSERT_NE(node("Late"), nullptr);
    EXPECT_EQ(node("Late")->state, HashNode::kNoSuchBundle);
    EXPECT_EQ(NLS_ResAddSearchPath("later"), 1);
    EXPECT_EQ(node("Late"), nullptr);  // forgotten, to be searched again
    EXPECT_STREQ(NLS_ResGetSearchPath(), "nothing:later");
    PropertyResourceBundle found("Late", static_cast<char>(0));
    ASSERT_EQ(found.status(), 1);
    EXPECT_EQ(value(found, "k"), "found");
    EXPECT_EQ(elements().back(), "dir later/");  // after ./, in the order of addition
    EXPECT_EQ(NLS_ResAddSearchPath(nullptr), NLS_PARAM_ERROR);
    EXPECT_EQ(NLS_ResAddSearchPath(""), 1);
    EXPECT_STREQ(NLS_ResGetSearchPath(), "nothing:later:.");
}

TEST_F(ResourcesLookup, FallbackAlongTheCandidatesAndItsCache) {
    writeTree(dir_.path(),
              {{"Messages.properties", "base=b\nk=base\n"}, {"Messages_de.properties", "k=de\n"}});
    NLS_ResInitialize(nullptr, ".");
    const Locale swiss("de_CH");
    PropertyResourceBundle first("Messages", &swiss);
    // Status 4 reports a bundle found under a shorter name than the one asked for: Messages_de_CH
    // has no file, so Messages_de answers. A bundle found under the full name gives 1.
    EXPECT_EQ(first.status(), 4);
    ASSERT_NE(node("Messages_de_CH"), nullptr);
    EXPECT_EQ(node("Messages_de_CH")->state, HashNode::kAlias);
    // The link has two uses: in an alias it leads to the node that stands in for it, in a loaded
    // node to the next node of the fallback chain. Here that is Messages_de_CH to Messages_de,
    // then on to Messages.
    EXPECT_EQ(node("Messages_de_CH")->other, node("Messages_de"));
    EXPECT_EQ(node("Messages_de")->state, HashNode::kLoaded);
    EXPECT_EQ(node("Messages_de")->other, node("Messages"));
    EXPECT_EQ(value(first, "k"), "de");
    EXPECT_EQ(value(first, "base"), "b");  // through the chain
    EXPECT_EQ(first.status(), 1);
    EXPECT_EQ(value(first, "absent"), "<none>");
    EXPECT_EQ(first.status(), NLS_KEY_NOT_FOUND);

    // Parsed once: the files may go.
    ASSERT_EQ(std::remove((dir_ / "Messages_de.properties").c_str()), 0);
    PropertyResourceBundle second("Messages", &swiss);
    EXPECT_EQ(second.status(), 4);
    EXPECT_EQ(value(second, "k"), "de");
    const Locale german("de");
    PropertyResourceBundle exact("Messages", &german);
    EXPECT_EQ(exact.status(), 1);
    // The three holders are first, second and exact. The first two asked for Messages_de_CH but
    // are counted on the node the alias leads to.
    EXPECT_EQ(node("Messages_de")->refCount, 3);

    // A copy shares the cached node and adds one reference, taking the count from 3 to 4.
    PropertyResourceBundle copy(exact);
    EXPECT_EQ(copy.status(), 1);
    EXPECT_EQ(node("Messages_de")->refCount, 4);
    EXPECT_EQ(value(copy, "k"), "de");

    // A cached node in a state that cannot be.
    node("Messages_de")->state = 7;
    PropertyResourceBundle odd("Messages", &german);
    EXPECT_EQ(odd.status(), NLS_INTERNAL_PROGRAM_ERROR);
    // The real state is put back before the bundles above let go of the node and the cache is
    // reset.
    node("Messages_de")->state = HashNode::kLoaded;
}

TEST_F(ResourcesLookup, TheDefaultLocaleAndLongLocaleIds) {
    writeTree(dir_.path(), {{"Only_fr_FR.properties", "k=fr_FR\n"},
                            {"Gen.properties", "k=base\n"},
                            {"Gen_fr.properties", "k=fr\n"},
                            {"Long.properties", "k=base\n"},
                            {"Long_fr.properties", "k=fr\n"},
                            {"my_msgs.properties", "k=mine\n"}});
    NLS_ResInitialize(nullptr, ".");
    const Locale german("de");
    // No form for de and no base: the default locale's own file.
    PropertyResourceBundle onlyDefault("Only", &german);
    EXPECT_EQ(onlyDefault.status(), 1);
    EXPECT_EQ(value(onlyDefault, "k"), "fr_FR");
    // In these three calls exists gives 1 just where a locale's full name has a file, as
    // Only_fr_FR does. Gen is found for both locales, but under a shortened name, and gives 0.
    EXPECT_EQ(PropertyResourceBundle::exists("Only", &german), 1);
    EXPECT_EQ(PropertyResourceBundle::exists("Gen"), 0);  // fr_FR comes from Gen_fr
    EXPECT_EQ(PropertyResourceBundle::exists("Gen", &german), 0);
    // Without the fallback flag, nothing.
    PropertyResourceBundle none("Only", static_cast<char>(0));
    EXPECT_EQ(none.status(), NLS_FUNCTION_FAILED);

    // Four parts: the most specific four names only, so the base is not reached.
    const Locale four(UnicodeString("de"), UnicodeString("CH"), UnicodeString("X_Y"));
    // The four names are Long_de_CH_X_Y, Long_de_CH_X, Long_de_CH and Long_de. Long would be the
    // fifth, so this fails although Long.properties exists.
    HashTableRef longId("Long", "Long_de_CH_X_Y");
    EXPECT_EQ(longId.status(), NLS_FUNCTION_FAILED);
    EXPECT_EQ(node("Long_de")->state, HashNode::kNoSuchBundle);
    PropertyResourceBundle viaDefault("Long", &four);
    // After those four names fail, the default locale is tried: Long_fr_FR has no file and Long_fr
    // has one, hence 4. Reaching the base would have given "base" instead of "fr".
    EXPECT_EQ(viaDefault.status(), 4);
    EXPECT_EQ(value(viaDefault, "k"), "fr");

    // A bundle name holding "_" stops the cutting at itself.
    PropertyResourceBundle mine("my_msgs", &german);
    EXPECT_EQ(mine.status(), 4);
    // A name that was tried and failed leaves a node, so the absence of one shows that my_msgs_de
    // was cut to my_msgs and no further.
    EXPECT_EQ(node("my"), nullptr);
    EXPECT_EQ(value(mine, "k"), "mine");

    PropertyResourceBundle unnamed(nullptr, &german);
    EXPECT_EQ(unnamed.status(), NLS_PARAM_ERROR);
    HashTableRef empty("x", "");
    EXPECT_EQ(empty.status(), NLS_PARAM_ERROR);
}

TEST_F(ResourcesLookup, ValuesInAnEncodingAndTheTargetEncodingKey) {
    // The doubled backslashes put the escapes themselves into the files, leaving their decoding to
    // the properties parser. Enc_de has no encoding key of its own.
    writeTree(dir_.path(), {{"Enc.properties", "$TARGET_ENCODING$=UTF-8\n"},
                            {"Enc_de.properties", "k=gr\\u00FC\\u00DF \\u20AC\n"},
                            {"Plain.properties", "k=gr\\u00FC\\u00DF\n"}});
    NLS_ResInitialize(nullptr, ".");
    const Locale german("de");
    PropertyResourceBundle bundle("Enc", &german);
    ASSERT_EQ(bundle.status(), 1);
    // This overload returns a new array that the caller frees with delete[], and null when the key
    // is missing.
    char* text = bundle.getString("k", nullptr);
    EXPECT_STREQ(text, "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC");  // the key of the chain's base
    delete[] text;
    text = bundle.getString("k", "ISO_8859-1:1987");
    // ISO 8859-1 has one byte each for the two German letters but no euro sign, which becomes a
    // question mark.
    EXPECT_STREQ(text, "gr\xFC\xDF ?");  // the named encoding wins
    delete[] text;
    text = bundle.getString("k", "");
    EXPECT_STREQ(text, "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC");
    delete[] text;
    EXPECT_EQ(bundle.getString("missing", nullptr), nullptr);
    EXPECT_EQ(bundle.status(), NLS_KEY_NOT_FOUND);
    EXPECT_EQ(bundle.getString(nullptr, nullptr), nullptr);
    EXPECT_EQ(bundle.status(), NLS_PARAM_ERROR);

    PropertyResourceBundle plain("Plain", &german);
    text = plain.getString("k", nullptr);
    EXPECT_STREQ(text, "gr\xFC\xDF");  // ISO 8859-1 without the key
    delete[] text;
}

TEST_F(ResourcesLookup, TheAcceptLanguageRoad) {
    writeTree(dir_.path(), {{"Messages_de.properties", "k=de\n"}, {"Base.properties", "k=base\n"}});
    NLS_ResInitialize(nullptr, ".");
    PropertyResourceBundle bundle("Messages", "xx,de;q=0.5");
    // A tag without a q value has quality 1, so xx is tried before de at 0.5. Nothing exists for
    // xx, not even a base file, and the search moves on to Messages_de.
    EXPECT_EQ(bundle.status(), 1);
    EXPECT_EQ(value(bundle, "k"), "de");
    ASSERT_NE(node("Messages_xx"), nullptr);  // the first attempt found nothing
    EXPECT_EQ(node("Messages_xx")->state, HashNode::kNoSuchBundle);
    HashTableRef first("Messages", "Messages_xx");
    EXPECT_EQ(first.status(), NLS_FUNCTION_FAILED);

    // The most preferred language with a bundle wins; the base bundle counts as found.
    PropertyResourceBundle base("Base", "de-CH;q=0.9,*;q=0.1");
    EXPECT_EQ(base.status(), 4);
    EXPECT_EQ(value(base, "k"), "base");
    // No usable language at all: the default locale, with its fallback.
    PropertyResourceBundle garbage("Messages", "<script>, ../..;q=2");
    // The default fr_FR leads to Messages_fr_FR, Messages_fr and Messages, none of which has a
    // file. Messages_de exists but is not among these candidates.
    EXPECT_EQ(garbage.status(), NLS_FUNCTION_FAILED);
    PropertyResourceBundle noTags("Base", "");
    EXPECT_EQ(noTags.status(), 4);
}

TEST_F(ResourcesLookup, TerminateForgetsBundlesAndThePath) {
    writeTree(dir_.path(), {{"T.properties", "k=one\n"}});
    NLS_ResInitialize(nullptr, ".");
    {
        PropertyResourceBundle bundle("T", static_cast<char>(0));
        EXPECT_EQ(value(bundle, "k"), "one");
    }
    EXPECT_EQ(NLS_ResTerminate(), 1);
    EXPECT_EQ(HashTableRef::fgRoot, nullptr);
    EXPECT_EQ(PropertyResourceBundle::searchList(), nullptr);
    writeTree(dir_.path(), {{"T.properties", "k=two\n"}});
    // No path is set again after the termination; the file is found through the built-in ./
    // element. The value "two" shows that it was read anew.
    PropertyResourceBundle again("T", static_cast<char>(0));
    EXPECT_EQ(value(again, "k"), "two");
}

}  // namespace
