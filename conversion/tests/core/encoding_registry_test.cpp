// The encoding registry: built-in set, registry files, name normalisation, listing, registered
// static sets and the refusal of code from directories nobody named.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <functional>
#include <string>

#include "builtin_factories.h"
#include "encoding_converter.h"
#include "encoding_registry.h"
#include "nls.h"
#include "nls_test_support.h"

namespace {

// Gives each test a data directory of its own. The environment variable is cleared first because
// it would supply the directory when a test passes none, and terminating afterwards keeps one
// test's registry from reaching the next.
class EncodingRegistryTest : public ::testing::Test {
  protected:
    void SetUp() override { unsetenv("VQ_NLS_DATADIRECTORY"); }
    void TearDown() override { NLS_EncTerminate(); }

    // Registry files go into dir before this is called. The reference is to the registry shared
    // through EncodingConverter, so facade calls made later in the test see the same entries.
    TEncodingRegistry& start(const TempDataDir& dir) {
        NLS_EncInitialize(nullptr, dir.root().c_str());
        return *EncodingConverter::getEncodingRegistry();
    }

    TempDataDir dir_;
};

}  // namespace

TEST_F(EncodingRegistryTest, BuiltInSetAndAliases) {
    TEncodingRegistry& reg = start(dir_);
    EXPECT_EQ(reg.GetStatus(), 1);
    // Later counts build on these 14 entries: one extra line in encreg.txt makes 15 and two make
    // 16.
    EXPECT_EQ(reg.EncodingCount(), 14);
    EXPECT_EQ(TEncodingRegistry::fStaticAliasListLength, 39u);
    EXPECT_STREQ(reg.NormalizeEncodingName("LATIN1"), "ISO_8859-1:1987");
    EXPECT_STREQ(reg.NormalizeEncodingName("us-ascii"), "ISO_8859-1:1987");
    EXPECT_STREQ(reg.NormalizeEncodingName("EUC_JP"),
                 "Extended_UNIX_Code_Packed_Format_for_Japanese");
    // The registry answers a null name with an empty string, while the facade answers with "*",
    // the wildcard that the enumeration understands.
    EXPECT_STREQ(reg.NormalizeEncodingName(nullptr), "");
    EXPECT_STREQ(EncodingConverter::normalizedEncodingName(nullptr), "*");
    const TEncodingEntry* row = reg.findEncodingEntry("utf-8", "ISO-10646-UCS-2");
    ASSERT_NE(row, nullptr);
    // Built-in rows carry this marker in place of a library name, and the linker resolves their
    // factories under it.
    EXPECT_STREQ(row->library(), "@@staticconvertersINTERNAL@@");
    EXPECT_STREQ(row->factory(), "NewUTF8ToUnicodeEncodingConverter");
    EXPECT_STREQ(row->detector(), "#");
}

TEST(EncodingRegistryEdgeCases, Table) {
    // "UTF-8" and 59 more characters make 64 bytes, one over the limit. Since the name begins with
    // a known encoding, a careless prefix match would show up.
    const std::string name64 = "UTF-8" + std::string(59, 'x');
    // Each case gets its own directory and its own initialise and terminate pair. A null text
    // leaves the file out altogether, which differs from an empty file.
    struct Case {
        const char* what;
        const char* encreg;    // null: no such file
        const char* aliasreg;  // null: no such file
        std::function<void(TEncodingRegistry&)> check;
    } cases[] = {
        {"aliases resolve without regard to case", nullptr, nullptr,
         [](TEncodingRegistry& r) {
             EXPECT_STREQ(r.NormalizeEncodingName("LATIN1"), "ISO_8859-1:1987");
         }},
        {"unknown names are learnt in their first spelling", nullptr, nullptr,
         [](TEncodingRegistry& r) {
             const int aliases = r.AliasCount();
             const char* first = r.NormalizeEncodingName("My-Charset");
             EXPECT_STREQ(first, "My-Charset");
             // This compares pointers, not text: the second spelling must return the string stored
             // for the first. The alias count therefore grows by one, not two.
             EXPECT_EQ(r.NormalizeEncodingName("MY-CHARSET"), first);
             EXPECT_EQ(r.AliasCount(), aliases + 1);
         }},
        {"a null name", nullptr, nullptr,
         [](TEncodingRegistry& r) {
             EXPECT_STREQ(r.NormalizeEncodingName(nullptr), "");
             EXPECT_STREQ(EncodingConverter::normalizedEncodingName(nullptr), "*");
         }},
        {"names over 63 bytes are refused, not learnt or truncated", nullptr, nullptr,
         [&name64](TEncodingRegistry& r) {
             const int aliases = r.AliasCount();
             EXPECT_STREQ(r.NormalizeEncodingName(name64.c_str()), "");
             EXPECT_EQ(r.AliasCount(), aliases);
             EncodingConverter c(name64.c_str(), "ISO-10646-UCS-2");
             // The refused name reaches the converter as not found instead of being shortened to
             // some encoding that exists.
             EXPECT_EQ(c.status(), NLS_ENCODING_NOT_FOUND);
             const std::string fits(63, 'y');
             // 63 bytes is the longest name accepted, and it comes back whole.
             EXPECT_STREQ(r.NormalizeEncodingName(fits.c_str()), fits.c_str());
         }},
        {"a missing encreg.txt stops the reading of aliasreg.txt", nullptr, "one X-One\n",
         [](TEncodingRegistry& r) {
             EXPECT_EQ(r.GetStatus(), 1);
             // Had aliasreg.txt been read, "one" would give "X-One". It is returned as itself
             // because it was learnt as an unknown name.
             EXPECT_STREQ(r.NormalizeEncodingName("one"), "one");
         }},
        {"a final comment line without newline ends the file", "X-A ISO-10646-UCS-2 l F #\n/ end",
         "a X-A\n/x",
         [](TEncodingRegistry& r) {
             // 14 built-in rows and the one from the file. The unfinished comment line adds no
             // entry.
             EXPECT_EQ(r.EncodingCount(), 15);
             EXPECT_STREQ(r.NormalizeEncodingName("A"), "X-A");
         }},
        {"an entry cut short by the end of the file is dropped", "X-A ISO-10646-UCS-2 lib", nullptr,
         [](TEncodingRegistry& r) { EXPECT_EQ(r.EncodingCount(), 14); }},
        {"a file line hides the built-in row of its pair",
         "UTF-8 ISO-10646-UCS-2 vqcnv NEWUTF8TOUNICODEENCODINGCONVERTER #\n", nullptr,
         [](TEncodingRegistry& r) {
             EXPECT_STREQ(r.findEncodingEntry("UTF-8", "ISO-10646-UCS-2")->library(), "vqcnv");
         }},
        {"both names \"*\" list every entry, the built-in rows included",
         "X-A ISO-10646-UCS-2 l F #\n", nullptr,
         [](TEncodingRegistry& r) {
             EXPECT_EQ(r.EnumerateEncodingConverters("*", "*"), 15u);
             // The listing and the entry count must agree, so the wildcard listing adds no
             // two-stage pairs of its own.
             EXPECT_EQ(r.EnumerateEncodingConverters("*", "*"),
                       static_cast<unsigned>(r.EncodingCount()));
         }},
        {"a pair reached in two stages counts once", nullptr, nullptr,
         [](TEncodingRegistry& r) {
             // No built-in row joins these two directly. The pair exists through UCS-2, and its
             // two rows are reported as one conversion.
             EXPECT_EQ(r.EnumerateEncodingConverters("ISO_8859-1:1987", "UTF-8"), 1u);
         }},
    };
    // These cases run outside the fixture, so the variable that could redirect the data directory
    // has to be cleared here.
    unsetenv("VQ_NLS_DATADIRECTORY");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDataDir dir;
        if (c.encreg != nullptr) dir.write("encreg.txt", c.encreg);
        if (c.aliasreg != nullptr) dir.write("aliasreg.txt", c.aliasreg);
        // The files must be in place before this call, and the terminate at the end of the loop
        // discards names learnt by the case, so the cases do not depend on their order.
        NLS_EncInitialize(nullptr, dir.root().c_str());
        c.check(*EncodingConverter::getEncodingRegistry());
        NLS_EncTerminate();
    }
}

TEST_F(EncodingRegistryTest, DataDirectoryGivesItsConv31Folder) {
    const char* missing = "/nonexistent-vq-data";
    EncodingConverter::setDataDirectory(missing);
    EXPECT_STREQ(EncodingConverter::getDataDirectory(), "/nonexistent-vq-data/conv31/");
    EncodingConverter::setDataDirectory("/nonexistent-vq-data/");
    // A trailing slash on the given directory is not doubled, so both spellings lead to the same
    // folder.
    EXPECT_STREQ(EncodingConverter::getDataDirectory(), "/nonexistent-vq-data/conv31/");
    EncodingConverter::setDataDirectory(nullptr);
    // A null directory stands for the working directory. It counts as not named by anybody, which
    // the flag below records.
    EXPECT_STREQ(EncodingConverter::getDataDirectory(), "./conv31/");
    EXPECT_FALSE(EncodingConverter::fgConverterPathExplicit);

    // A relative directory is made absolute: what is loaded must not depend on a later chdir.
    char cwd[PATH_MAX];
    // The working directory belongs to the whole process, so it is saved here and restored before
    // later tests run.
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir_.root().c_str()), 0);
    NLS_EncInitialize(nullptr, "conv31");
    // The argument conv31 is resolved against the temporary root, and the library then adds its
    // own conv31 folder, so the name appears twice in the path.
    EXPECT_EQ(std::string(EncodingConverter::getDataDirectory()), dir_.conv31() + "conv31/");
    EXPECT_TRUE(EncodingConverter::fgConverterPathExplicit);
    ASSERT_EQ(chdir(cwd), 0);

    // With a null argument the environment variable supplies the directory, and that counts as
    // explicitly named. SetUp clears the variable again for the next test.
    setenv("VQ_NLS_DATADIRECTORY", dir_.root().c_str(), 1);
    NLS_EncInitialize(nullptr, nullptr);
    EXPECT_EQ(std::string(EncodingConverter::getDataDirectory()), dir_.conv31());
    EXPECT_TRUE(EncodingConverter::fgConverterPathExplicit);
}

TEST_F(EncodingRegistryTest, RegistryFiles) {
    dir_.write("encreg.txt",
               "/ converters\n"
               "X-One ISO-10646-UCS-2 vqnone NEWXONE #\n"
               "UTF-8 ISO-10646-UCS-2 vqcnv NEWUTF8TOUNICODEENCODINGCONVERTER #\n"
               "/ last line without newline");
    // The second alias is 64 bytes long, one over the limit. The status checked below shows that
    // such a line does not make loading fail.
    dir_.write("aliasreg.txt", "one X-One\n" + std::string(64, 'a') + " X-One\n");
    // Each line gives the Java name first and the encoding name second, and the lookups below use
    // the pairs in both directions.
    dir_.write("javareg.txt", "UTF8 UTF-8\nJavaOne X-One\n");
    TEncodingRegistry& reg = start(dir_);
    EXPECT_EQ(reg.GetStatus(), 1);
    // 14 built-in rows and two from the file make 16. The built-in UTF-8 row is hidden from lookup
    // by the file's row but is still counted.
    EXPECT_EQ(reg.EncodingCount(), 16);
    EXPECT_STREQ(reg.NormalizeEncodingName("ONE"), "X-One");
    // The file line hides the built-in row for the same pair.
    const TEncodingEntry* utf8 = reg.findEncodingEntry("UTF-8", "ISO-10646-UCS-2");
    ASSERT_NE(utf8, nullptr);
    EXPECT_STREQ(utf8->library(), "vqcnv");
    // The Java name matches without regard to case. A name with no line in javareg.txt gives null
    // in either direction, as the last two checks show.
    EXPECT_STREQ(NLS_GetEncodingNameFromJava("utf8"), "UTF-8");
    EXPECT_STREQ(NLS_GetJavaEncodingName("X-One"), "JavaOne");
    EXPECT_EQ(NLS_GetJavaEncodingName("UTF-16"), nullptr);
    EXPECT_EQ(NLS_GetEncodingNameFromJava("Nope"), nullptr);
}

TEST_F(EncodingRegistryTest, CountingAndListing) {
    TEncodingRegistry& reg = start(dir_);
    EXPECT_EQ(reg.EnumerateEncodingConverters("ISO_8859-1:1987", "UTF-8"), 1u);  // two stages
    EXPECT_EQ(reg.EnumerateEncodingConverters("latin1", "ISO-10646-UCS-2"), 1u);
    EXPECT_EQ(reg.EnumerateEncodingConverters("latin1", "no-such"), 0u);
    EXPECT_EQ(reg.EnumerateEncodingConverters("*", "*"), 14u);
    // Seven of the 14 rows lead into UCS-2. A wildcard on one side restricts the listing by the
    // other side alone.
    EXPECT_EQ(reg.EnumerateEncodingConverters("*", "ISO-10646-UCS-2"), 7u);

    EncondingConverterList* all = nullptr;
    // A null source name lists the same 14 entries as "*" does.
    ASSERT_EQ(NLS_NewEncodingConverterEnumeration(nullptr, "*", &all), 1);
    unsigned count = 0;
    EXPECT_EQ(NLS_CountEncodingConverters(all, &count), 1);
    EXPECT_EQ(count, 14u);
    // Each buffer holds the longest accepted name, 63 bytes, and its terminating zero.
    char from[64];
    char to[64];
    EXPECT_EQ(NLS_GetEncodingConverterListItem(all, 0, from, to), 1);
    EXPECT_NE(from[0], '\0');
    // Valid indexes run from 0 to count - 1. A refused index also empties both strings, so names
    // from the earlier call cannot be mistaken for a result.
    EXPECT_EQ(NLS_GetEncodingConverterListItem(all, count, from, to), NLS_PARAM_ERROR);
    EXPECT_STREQ(from, "");
    EXPECT_STREQ(to, "");
    // The caller owns the enumeration and has to hand it back, also when the list holds a single
    // pair as below.
    EXPECT_EQ(NLS_DeleteEncodingConverterEnumeration(all), 1);

    EncondingConverterList* twoStage = nullptr;
    ASSERT_EQ(NLS_NewEncodingConverterEnumeration("latin1", "utf-8", &twoStage), 1);
    ASSERT_EQ(NLS_CountEncodingConverters(twoStage, &count), 1);
    ASSERT_EQ(count, 1u);
    ASSERT_EQ(NLS_GetEncodingConverterListItem(twoStage, 0, from, to), 1);
    // Items carry normalised names rather than the spellings asked for, and a two-stage pair shows
    // its two ends without the UCS-2 step between them.
    EXPECT_STREQ(from, "ISO_8859-1:1987");
    EXPECT_STREQ(to, "UTF-8");
    NLS_DeleteEncodingConverterEnumeration(twoStage);

    EXPECT_EQ(NLS_GetEncodingConverterListItem(nullptr, 0, from, to), NLS_PARAM_ERROR);
    EXPECT_EQ(NLS_DeleteEncodingConverterEnumeration(nullptr), NLS_PARAM_ERROR);
}

TEST_F(EncodingRegistryTest, RegisteredStaticSetsHideEarlierRowsAndAreFoundByName) {
    start(dir_);
    // The set has no length field: a row of nulls ends it. The Latin-1 factories are borrowed for
    // X-Static, so its bytes convert exactly as Latin-1 bytes do.
    NLS_StaticConverterEntry set[] = {
        {"X-Static", "ISO-10646-UCS-2", "NewXStaticToUnicode", NEWLATIN1TOUNICODEENCODINGCONVERTER},
        {"ISO-10646-UCS-2", "X-Static", "NewUnicodeToXStatic", NEWUNICODETOLATIN1ENCODINGCONVERTER},
        {nullptr, nullptr, nullptr, nullptr},
    };
    EXPECT_EQ(NLS_RegisterStaticLibrary(nullptr), NLS_PARAM_ERROR);
    ASSERT_EQ(NLS_RegisterStaticLibrary(set), 1);
    unsigned char out[16];
    unsigned written = 0;
    const unsigned char e9[] = {0xE9};
    // Through UCS-2 in two stages, both stages from the registered set.
    EXPECT_EQ(NLS_ConvertBuffer("x-static", "UTF-8", e9, 1, out, sizeof out, &written), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), written), "\xC3\xA9");

    TDLLLinker& linker = EncodingConverter::getEncodingRegistry()->linker();
    long status = 0;
    // Factories of a registered set are found under the same library marker as the built-in ones.
    EXPECT_NE(linker.NLS_FindSymbolInLibrary("@@staticconvertersINTERNAL@@", "newxstatictounicode",
                                             &status),
              nullptr);  // the cache is case-blind
    EXPECT_EQ(
        linker.NLS_FindSymbolInLibrary("@@staticconvertersINTERNAL@@", "NoSuchFactory", &status),
        nullptr);
    // This status tells a missing factory in a known library apart from a library that was not
    // found.
    EXPECT_EQ(status, NLS_LIBRARY_SYMBOL_NOT_FOUND);
}

TEST_F(EncodingRegistryTest, TheImplicitDirectoryIsReadButNeverLoadsCode) {
    // A planted registry in the working directory may redirect a pair to a library of its own.
    dir_.write("encreg.txt",
               "UTF-8 ISO-10646-UCS-2 evil NEWEVIL #\n"
               "X-Slash ISO-10646-UCS-2 ../evil NEWEVIL #\n");
    dir_.write("libevil31.so", "not a library, and never opened");
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // Passing null below selects the working directory, since SetUp has cleared the environment
    // variable. Entering the temporary root first makes its planted files the ones that are read.
    ASSERT_EQ(chdir(dir_.root().c_str()), 0);
    NLS_EncInitialize(nullptr, nullptr);
    // The old directory is restored at once. The planted row is still found afterwards, so the
    // registry does not depend on staying in that directory.
    ASSERT_EQ(chdir(cwd), 0);
    TEncodingRegistry& reg = *EncodingConverter::getEncodingRegistry();
    const TEncodingEntry* planted = reg.findEncodingEntry("UTF-8", "ISO-10646-UCS-2");
    ASSERT_NE(planted, nullptr);
    EXPECT_STREQ(planted->library(), "evil");  // the text registry was read
    long status = 0;
    // Finding a row and creating a converter from it are separate steps. The planted row is
    // returned, but creation gives null, and the built-in converter that the row hides is not used
    // in its place.
    EXPECT_EQ(reg.CreateEncodingConverter(planted, &status), nullptr);
    EXPECT_EQ(status, NLS_LIB_NOT_FOUND);
    // The linker gives the same refusal when it is asked for the library by name, without going
    // through a registry row.
    EXPECT_EQ(reg.linker().NLS_FindLibrary("evil"), nullptr);
}
