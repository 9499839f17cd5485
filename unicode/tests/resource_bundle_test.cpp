// Bundle lookup with fallback, the process-wide caches (each test uses its own directory, which is
// part of every cache key), the getters, the direct form, and file names made from locale names.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "unicode_test_support.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"
#include "vquni/lcid_map.h"
#include "vquni/resource_bundle.h"
#include "vquni/unicode_locale.h"

namespace {

using vquni_test::ascii;

UnicodeString u(const char* s) {
    return UnicodeString(s);
}

// The comma after fr_CA ends the last item and adds no empty one, so the list holds 4 names. Their
// order counts too: a test below expects fr_CA at index 3 and en_US at index 1.
const char kIndex[] = "Index {\n    InstalledLocales { de, en_US, fr, fr_CA, }\n}\n";
// The root block. It holds the Version that de, fr and fr_CA lack, and it has no LocaleString,
// which is why the root locale has an empty display language in the query test.
const char kDefault[] =
    "Default {\n    Version   { 1 }\n    Languages { de { German } en { English } fr { French } }\n"
    "    Countries { CA { Canada } DE { Germany } FR { France } US { \"United States\" } }\n}\n";
const char kDe[] =
    "de {\n    LocaleString  { de }\n    ShortLanguage { deu }\n    LocaleID      { 07 }\n"
    "    Languages { de { Deutsch } en { Englisch } fr { \"Franz\\u00f6sisch\" } }\n"
    "    Countries { CA { Kanada } DE { Deutschland } FR { Frankreich } US { \"Vereinigte "
    "Staaten\" } }\n}\n";
const char kFr[] =
    "fr {\n    LocaleString  { fr }\n    ShortLanguage { fra }\n    LocaleID      { 0C }\n"
    "    Languages { de { allemand } en { anglais } fr { \"fran\\u00e7ais\" } }\n"
    "    Countries { CA { Canada } DE { Allemagne } FR { France } US { \"\\u00c9tats-Unis\" } "
    "}\n}\n";
// Holds just three tags, so language and country names for fr_CA have to come from fr by fallback.
// LocaleID 0C0C is hexadecimal: 12 * 256 + 12 = 3084, the number the LCID test expects.
const char kFrCA[] =
    "fr_CA {\n    LocaleString { fr_CA }\n    ShortCountry { CAN }\n    LocaleID     { 0C0C }\n}\n";

// The fixture gives each test a fresh directory. Blocks cached by an earlier test are filed under
// another path, so they cannot satisfy a lookup here.
class UnicodeBundles : public ::testing::Test {
  protected:
    // The default locale is process-wide state and takes part in fallback, so it is set again
    // before each test. Without that, ja_JP could end at some other locale than en_US.
    void SetUp() override {
        short status = 0;
        Locale::setDefault(Locale("en_US"), status);
        ASSERT_EQ(::mkdir((dir_ / "locale31").c_str(), 0755), 0);
    }
    // The name is relative to locale31. A failed ASSERT returns from this helper alone: the test
    // is marked as failed but goes on running.
    void write(const std::string& name, const std::string& text) {
        ASSERT_TRUE(vqtest::writeFile(dir_ / ("locale31/" + name), text));
    }
    // The en_US block comes from the shared sample file, so the values expected of it here (Days,
    // Grid, Countries) must match that file. Setting the data directory lets Locale queries, which
    // take no path, read the same files as bundles built with path().
    void writeCompanionSet() {
        write("index.txt", kIndex);
        write("default.txt", kDefault);
        write("de.txt", kDe);
        write("fr.txt", kFr);
        write("fr_CA.txt", kFrCA);
        write("en_US.txt", vqtest::readFile(vqtest::dataFile("bundles/every_construct.txt")));
        Locale::setDataDirectory(dir_.path().c_str());
    }
    // Bundles take the locale31 directory itself, with its trailing slash, while
    // Locale::setDataDirectory takes the parent and adds locale31/ on its own.
    UnicodeString path() const { return UnicodeString((dir_.path() + "/locale31/").c_str()); }

    vqtest::TempDir dir_{"vquni-bundles"};
};

TEST_F(UnicodeBundles, FallbackStatusesAndRealNames) {
    writeCompanionSet();
    struct Case {
        const char* locale;
        short status;
        const char* real;
    };
    // Status 0 means a block of exactly the requested name, -128 a less specific one and -127 the
    // default locale. So fr_BE drops its country and finds fr, de_DE_PREEURO loses both variant
    // and country, and ja_JP has no block of its own and ends at en_US.
    const Case cases[] = {{"fr_BE", -128, "fr"},
                          {"ja_JP", -127, "en_US"},
                          {"fr_CA", 0, "fr_CA"},
                          {"de_DE_PREEURO", -128, "de"},
                          {"en_US", 0, "en_US"}};
    for (const Case& c : cases) {
        short status = 0;
        const ResourceBundle bundle(path(), Locale(c.locale), status);
        EXPECT_EQ(status, c.status) << c.locale;
        EXPECT_EQ(ascii(bundle.getRealLocaleName()), c.real) << c.locale;
    }
    // A tag only a less specific block has is found in a fallback slot.
    short status = 0;
    const ResourceBundle frCA(path(), Locale("fr_CA"), status);
    UnicodeString text;
    frCA.getString(u("ShortLanguage"), text, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ascii(text), "fra");
    // The fr block is asked before the root: the root also has Countries with DE, but there the
    // text is Germany.
    frCA.getTaggedArrayItem(u("Countries"), u("DE"), text, status);
    EXPECT_EQ(ascii(text), "Allemagne");
    frCA.getString(u("Version"), text, status);  // from the root block
    EXPECT_EQ(ascii(text), "1");
    frCA.getString(u("NoSuchTag"), text, status);
    EXPECT_EQ(status, 2);
    frCA.getString(u("Version"), text, status);  // an error status stops later lookups
    EXPECT_EQ(status, 2);
}

TEST_F(UnicodeBundles, GettersOfEveryKind) {
    writeCompanionSet();
    short status = 0;
    const ResourceBundle bundle(path(), Locale("en_US"), status);
    ASSERT_EQ(status, 0);
    // The text is "2." followed by the Version tag's value: the sample file has 3, which gives
    // 2.3.
    EXPECT_STREQ(bundle.getVersionNumber(), "2.3");
    // Days is a list of three, so reading it as a single string fails with 2 and must leave the
    // output string as it was.
    UnicodeString text("unchanged");
    bundle.getString(u("Days"), text, status);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(ascii(text), "unchanged");
    status = 0;
    int32_t count = 0;
    const UnicodeString* days = bundle.getStringArray(u("Days"), count, status);
    ASSERT_NE(days, nullptr);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(ascii(days[2]), "Wed");
    // A list with one item also reads as a plain string.
    bundle.getString(u("One"), text, status);
    EXPECT_EQ(ascii(text), "solo");
    // The indexes just outside the valid range 0 to 2. The status is cleared in each round because
    // a status left at 2 would stop the next lookup before it looked at the index.
    for (int32_t index : {-1, 3}) {
        status = 0;
        bundle.getArrayItem(u("Days"), index, text, status);
        EXPECT_EQ(status, 2) << index;
    }
    status = 0;
    bundle.getArrayItem(u("Days"), 1, text, status);
    EXPECT_EQ(ascii(text), "Tue");
    int32_t rows = 0, columns = 0;
    const UnicodeString* const* grid = bundle.get2dArray(u("Grid"), rows, columns, status);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(columns, 2);
    // The row comes first, then the column: in the grid a b / c d, row 1 and column 0 give c.
    bundle.get2dArrayItem(u("Grid"), 1, 0, text, status);
    EXPECT_EQ(ascii(text), "c");
    bundle.get2dArrayItem(u("Grid"), 2, 0, text, status);
    EXPECT_EQ(status, 2);
    status = 0;
    // Asking for a grid where the tag holds a plain list gives null and status 2, not a grid with
    // one row.
    EXPECT_EQ(bundle.get2dArray(u("Days"), rows, columns, status), nullptr);
    EXPECT_EQ(status, 2);
    status = 0;
    // getTaggedArray hands over two parallel arrays, where items[i] belongs to tags[i], and the
    // caller frees both with delete[]. The loop picks the expected text by tag, so the order of
    // the entries does not matter.
    UnicodeString* tags = nullptr;
    UnicodeString* items = nullptr;
    bundle.getTaggedArray(u("Countries"), tags, items, count, status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(count, 2);
    for (int32_t i = 0; i < count; ++i)
        EXPECT_EQ(ascii(items[i]), ascii(tags[i]) == "US" ? "United States" : "United Kingdom");
    delete[] tags;
    delete[] items;
    // The root block does have FR { France }, so a search that went on after finding the Countries
    // tag would succeed here.
    bundle.getTaggedArrayItem(u("Countries"), u("FR"), text, status);
    EXPECT_EQ(status, 2);  // the tag is found in slot 0, which lacks the item
    // The version text without a Version tag.
    status = 0;
    const ResourceBundle fr(path(), Locale("fr"), status);
    EXPECT_STREQ(fr.getVersionNumber(), "2.1");  // fr has none, the root block has 1
}

// The first bundle is destroyed and its file deleted before the second is built. The second can
// then succeed only if the parsed block lives in the cache, independent of the bundle that caused
// the parse.
TEST_F(UnicodeBundles, EachFileIsParsedOnce) {
    writeCompanionSet();
    short status = 0;
    { const ResourceBundle first(path(), Locale("de"), status); }
    ASSERT_EQ(status, 0);
    ASSERT_EQ(::unlink((dir_ / "locale31/de.txt").c_str()), 0);
    status = 0;
    const ResourceBundle second(path(), Locale("de"), status);
    EXPECT_EQ(status, 0);
    UnicodeString text;
    second.getString(u("ShortLanguage"), text, status);
    EXPECT_EQ(ascii(text), "deu");
    // Another directory never shares the blocks.
    vqtest::TempDir other("vquni-bundles");
    status = 0;
    // The other directory is empty, so neither de nor the default locale nor a root block can be
    // found, and the status is 2 instead of a fallback code.
    const ResourceBundle elsewhere(UnicodeString((other.path() + "/").c_str()), Locale("de"),
                                   status);
    EXPECT_EQ(status, 2);
    elsewhere.getString(u("ShortLanguage"), text, status);
    EXPECT_EQ(status, 2);
}

TEST_F(UnicodeBundles, BrokenFilesAndMissingOnes) {
    write("default.txt", kDefault);
    // The it block is complete, but the input ends inside tag C of it_IT. The parse therefore
    // fails with 3 after it has been delivered and before it_IT is.
    write("it.txt", "it { A { 1 } }\nit_IT { B { 2 } C { \n");
    short status = 0;
    { const ResourceBundle broken(path(), Locale("it"), status); }
    EXPECT_EQ(status, 3);
    // The block delivered before the error stays cached; the file is not read again.
    ASSERT_EQ(::unlink((dir_ / "locale31/it.txt").c_str()), 0);
    status = 0;
    const ResourceBundle again(path(), Locale("it"), status);
    EXPECT_EQ(status, 0);
    UnicodeString text;
    again.getString(u("A"), text, status);
    EXPECT_EQ(ascii(text), "1");

    vqtest::TempDir empty("vquni-bundles");
    status = 0;
    const ResourceBundle none(UnicodeString((empty.path() + "/").c_str()), Locale("fr"), status);
    EXPECT_EQ(status, 2);
    // With the status cleared, a lookup in a bundle that holds no blocks has to report 2 by
    // itself.
    status = 0;
    none.getString(u("A"), text, status);
    EXPECT_EQ(status, 2);
}

TEST_F(UnicodeBundles, BlocksComeFromWhicheverFileHeldThem) {
    // en.txt also holds en_US: later bundles of en_US use it without en_US.txt.
    write("en.txt", "en { A { en } }\nen_US { A { us } }\n");
    write("default.txt", kDefault);
    short status = 0;
    // There is no en_US.txt, so the block can only come from en.txt. The status is 0 and not -128,
    // because what counts is the name of the block and not the name of its file.
    const ResourceBundle us(path(), Locale("en_US"), status);
    EXPECT_EQ(status, 0);
    UnicodeString text;
    us.getString(u("A"), text, status);
    EXPECT_EQ(ascii(text), "us");
    // A later file with a block of the same name replaces it for later bundles; the first
    // bundle keeps its block.
    write("en_GB.txt", "en_US { A { replaced } }\nen_GB { B { gb } }\n");
    status = 0;
    { const ResourceBundle gb(path(), Locale("en_GB"), status); }
    status = 0;
    const ResourceBundle later(path(), Locale("en_US"), status);
    later.getString(u("A"), text, status);
    EXPECT_EQ(ascii(text), "replaced");
    status = 0;
    // The first bundle still reads its old block, so replacing a cached block must not destroy one
    // that a living bundle uses.
    us.getString(u("A"), text, status);
    EXPECT_EQ(ascii(text), "us");
}

// The order of the steps is the point. The root locale does not cause default.txt to be parsed, so
// the first bundle ends at en_US with -127. Once the ja bundle has brought the Default block into
// the cache, the same request finds it with status 0.
TEST_F(UnicodeBundles, TheRootLocaleDependsOnWhatWasParsed) {
    write("en_US.txt", "en_US { A { us } }\n");
    write("default.txt", "Default { A { root } }\n");
    short status = 0;
    const ResourceBundle first(path(), Locale(), status);
    EXPECT_EQ(status, -127);
    EXPECT_EQ(ascii(first.getRealLocaleName()), "en_US");
    status = 0;
    { const ResourceBundle ja(path(), Locale("ja"), status); }  // parses default.txt
    status = 0;
    const ResourceBundle second(path(), Locale(), status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ascii(second.getRealLocaleName()), "Default");
}

TEST_F(UnicodeBundles, InstalledLocalesAndTheDirectForm) {
    writeCompanionSet();
    // Starts at -1 so that a count the call failed to set would show.
    int32_t count = -1;
    const UnicodeString* ids = ResourceBundle::listInstalledLocales(path(), count);
    ASSERT_NE(ids, nullptr);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(ascii(ids[3]), "fr_CA");
    const Locale* locales = Locale::getAvailableLocales(count);
    EXPECT_EQ(count, 4);
    UnicodeString name;
    EXPECT_EQ(ascii(locales[1].getName(name)), "en_US");
    vqtest::TempDir empty("vquni-bundles");
    EXPECT_EQ(
        ResourceBundle::listInstalledLocales(UnicodeString((empty.path() + "/").c_str()), count),
        nullptr);
    EXPECT_EQ(count, 0);
    Locale::setDataDirectory(empty.path().c_str());
    // With no index file the list has no entries, yet the returned pointer can still be read at
    // index 0, where a locale with an empty name stands.
    EXPECT_EQ(Locale::getAvailableLocales(count)[0].getName(name).length(), 0);
    EXPECT_EQ(count, 0);
    Locale::getAvailableLocales(count);  // the empty list stays cached too
    EXPECT_EQ(count, 0);

    // The direct form: the file's first four blocks, without caches or fallback.
    write("many.txt", "a { t { 1 } } b { t { 2 } } c { t { 3 } } d { t { 4 } } e { t { 5 } }");
    short status = 0;
    const ResourceBundle direct(path(), u("many"), ".txt", status);
    EXPECT_EQ(status, 0);
    UnicodeString text;
    // All the blocks hold t, and the first one in the file answers.
    direct.getString(u("t"), text, status);
    EXPECT_EQ(ascii(text), "1");
    // Block a was parsed just above, so null here shows that the direct form puts nothing into the
    // cache.
    EXPECT_EQ(ResourceBundle::getFromCache(path(), u("a"), u(".txt")), nullptr);
    const ResourceBundle missing(path(), u("nothing"), ".txt", status);
    EXPECT_EQ(status, 2);
}

TEST_F(UnicodeBundles, LocaleNamesThatAreNotFileNamesOpenNothing) {
    write("default.txt", "Default { A { root } }\n");
    write("en_US.txt", "en_US { A { us } }\n");
    // This file lies one level above locale31, exactly where "../evil" would lead, so opening it
    // would show up as the text evil.
    ASSERT_TRUE(vqtest::writeFile(dir_ / "evil.txt", "evil { A { evil } }\n"));
    const unsigned short slashLow[] = {0x042F, 0};  // narrows to '/'
    const unsigned short nulLow[] = {0x0100, 0};    // narrows to a NUL
    const std::vector<Locale> hostile = {Locale("../evil"), Locale(".._evil"),
                                         Locale(u("en"), UnicodeString(slashLow), u("x")),  // en_/X
                                         Locale(u("en"), UnicodeString(nulLow))};
    for (const Locale& locale : hostile) {
        short status = 0;
        const ResourceBundle bundle(path(), locale, status);
        UnicodeString text;
        // The status is passed on as the constructor left it, so a fallback code in it must not
        // stop the lookup.
        bundle.getString(u("A"), text, status);
        EXPECT_NE(ascii(text), "evil");
        EXPECT_TRUE(ascii(text) == "us" || ascii(text) == "root") << ascii(text);
    }
    short status = 0;
    // The file named here exists and is well formed, so false means that the name itself was
    // refused.
    EXPECT_FALSE(ResourceBundle::parseIfUnparsed(path(), u("../evil"), u(".txt"), status));
}

// The direct form refuses the same names, whatever they would narrow to, with the status of a
// file that does not open.
TEST_F(UnicodeBundles, TheDirectFormOpensOnlyPlainFileNames) {
    write("evil", "evil { A { evil } }\n");  // what "evil" + U+0100 narrows to, without ".txt"
    write("plain.txt", "plain { A { plain } }\n");
    ASSERT_TRUE(vqtest::writeFile(dir_ / "evil.txt", "evil { A { evil } }\n"));
    struct Case {
        std::vector<unsigned short> name;
        const char* what;
    };
    // Widens each char to one unit, so that units above 0xFF can be mixed into names that are
    // otherwise plain text.
    auto units = [](const char* text) {
        std::vector<unsigned short> v(text, text + std::strlen(text));
        return v;
    };
    std::vector<unsigned short> nul = units("evil");
    nul.push_back(0x0100);
    // The low bytes are 2E 2E 2F, so after narrowing the units would spell "../". A check made on
    // the narrowed bytes alone and one made on the units see different names.
    std::vector<unsigned short> dots = {0x012E, 0x012E, 0x012F};
    for (unsigned short c : units("evil")) dots.push_back(c);
    const Case cases[] = {
        {nul, "evil + U+0100 (evil + NUL)"}, {dots, "U+012E U+012E U+012F evil (../evil)"},
        {units("../evil"), "../evil"},       {units(".hidden"), "a leading dot"},
        {units("a/b"), "a separator"},       {{}, "empty"},
    };
    for (const Case& c : cases) {
        short status = 0;
        // Built with an explicit length, so the name has exactly the listed units and may be
        // empty.
        const UnicodeString name(c.name.data(), static_cast<int32_t>(c.name.size()));
        const ResourceBundle bundle(path(), name, ".txt", status);
        EXPECT_EQ(status, 2) << c.what;
        UnicodeString text;
        bundle.getString(u("A"), text, status);
        EXPECT_NE(ascii(text), "evil") << c.what;
    }
    // A path that does not narrow to bytes opens nothing either.
    std::vector<unsigned short> wide;
    for (int32_t i = 0; i < path().length(); ++i) wide.push_back(path()[i]);
    wide.back() = 0x012F;  // the trailing '/' as a unit that narrows to it
    short status = 0;
    const ResourceBundle widePath(UnicodeString(wide.data(), static_cast<int32_t>(wide.size())),
                                  u("plain"), ".txt", status);
    EXPECT_EQ(status, 2);
    // The status is still 2 on entry, so 0 afterwards shows that the constructor sets the status
    // itself, while the getters stop on an earlier error.
    const ResourceBundle plain(path(), u("plain"), ".txt", status);
    EXPECT_EQ(status, 0);
}

TEST_F(UnicodeBundles, LocaleQueriesThroughTheBundles) {
    writeCompanionSet();
    UnicodeString text;
    // Read from the LocaleID tag of fr_CA; the next line checks that the built-in map gives the
    // same number for the name.
    EXPECT_EQ(Locale("fr_CA").getLCID(), 3084u);
    EXPECT_EQ(Locale("fr_CA").getLCID(), IGlobalLocales::convertToLCID("fr_CA"));
    EXPECT_EQ(ascii(Locale("fr_CA").getISO3Language(text)), "fra");
    EXPECT_EQ(ascii(Locale("fr_CA").getISO3Country(text)), "CAN");
    text = u("kept");
    EXPECT_EQ(ascii(Locale("de").getISO3Country(text)), "kept");  // no tag: left as it was
    // ascii() shows a unit outside ASCII as a question mark, so the next line checks the real unit
    // at index 5, after F r a n z.
    EXPECT_EQ(ascii(Locale("fr_CA").getDisplayName(Locale("de"), text)), "Franz?sisch (Kanada)");
    EXPECT_EQ(Locale("fr_CA").getDisplayName(Locale("de"), text)[5], 0x00F6);
    // fr_CA has no Languages or Countries, so both names come from fr.
    EXPECT_EQ(ascii(Locale("de_FR").getDisplayName(Locale("fr_CA"), text)), "allemand (France)");
    EXPECT_EQ(ascii(Locale("de").getDisplayName(Locale("de"), text)), "Deutsch");
    // The variant has no name in any block and appears as its code, after a comma inside the
    // parentheses.
    EXPECT_EQ(ascii(Locale("de_DE_PREEURO").getDisplayName(Locale("de"), text)),
              "Deutsch (Deutschland,PREEURO)");
    // Codes no bundle names fall back to the codes themselves.
    EXPECT_EQ(ascii(Locale("xx_YY").getDisplayName(Locale("fr"), text)), "xx (YY)");
    // Through the default locale en_US: en_US.txt has no Languages, so the root names them.
    EXPECT_EQ(ascii(Locale("fr").getDisplayLanguage(text)), "French");
    // The root locale takes its codes from "LocaleString", which the root block lacks.
    EXPECT_EQ(Locale().getDisplayLanguage(Locale("de"), text).length(), 0);

    // LocaleID texts: 1 to 4 hexadecimal units, all of them consumed.
    struct Case {
        const char* value;
        uint32_t lcid;
    };
    // 409 in hexadecimal is 4 * 256 + 9 = 1033, with or without the leading zero. Five digits, a
    // unit that is no digit, and an empty text each give 0, not the value of a usable prefix.
    const Case cases[] = {{"409", 1033}, {"0409", 1033}, {"40901", 0}, {"4G", 0}, {"", 0}};
    int n = 0;
    for (const Case& c : cases) {
        // A new name for each value, q0 to q4, because a locale already in the cache would answer
        // with the first file's block.
        const std::string name = "q" + std::to_string(n++);
        write(name + ".txt", name + " { LocaleID { \"" + c.value + "\" } }\n");
        EXPECT_EQ(Locale(name.c_str()).getLCID(), c.lcid) << c.value;
    }
}

// No fixture is needed, since the paths are only composed and compared and nothing is opened. A
// missing trailing slash is added. Null and the empty string both mean the environment variable,
// or the current directory when that is not set.
TEST(UnicodeLocaleDirectory, SettingTheDataDirectory) {
    Locale::setDataDirectory("/opt/nls");
    EXPECT_STREQ(Locale::getDataDirectory(), "/opt/nls/locale31/");
    Locale::setDataDirectory("/opt/nls/");
    EXPECT_STREQ(Locale::getDataDirectory(), "/opt/nls/locale31/");
    unsetenv("VQ_NLS_DATADIRECTORY");
    Locale::setDataDirectory(nullptr);
    EXPECT_STREQ(Locale::getDataDirectory(), "./locale31/");
    setenv("VQ_NLS_DATADIRECTORY", "/srv/data", 1);
    Locale::setDataDirectory("");
    EXPECT_STREQ(Locale::getDataDirectory(), "/srv/data/locale31/");
    Locale::terminateLibrary();
    EXPECT_STREQ(Locale::getDataDirectory(), "/srv/data/locale31/");  // computed again on use
    // Removed again so that code run later in this process does not pick up the path.
    unsetenv("VQ_NLS_DATADIRECTORY");
}

}  // namespace
