// The shared core with converter libraries opened by file name from a data directory: the
// generated registry lines, one load per library, the loader's failure statuses, and the
// exports each library must offer to the loader.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "encoding_converter.h"
#include "encoding_registry.h"
#include "library_test_support.h"
#include "nls.h"
#include "nls_test_support.h"
#include "vqtest/command.h"
#include "vqtest/files.h"

namespace {

using Bytes = std::string;
// Gives the bytes in the type the NLS calls take. The pointer is good only while b lives, which
// for a literal means until the call returns.
const unsigned char* u(const Bytes& b) {
    return reinterpret_cast<const unsigned char*>(b.data());
}

// Every test gets a data directory of its own. As a member, dir_ outlives TearDown, so the library
// is shut down before its directory object is destroyed.
class SharedCoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The extra rows follow the file's text directly, so that text must end with a newline or
        // the first row would run into its last line. A row reads source, target, library,
        // factory, detector, and each of these four fails in the loader for its own reason.
        dir_.write(
            "encreg.txt",
            vqtest::readFile(VQ_TEST_ENCREG) +
                "X-MISSING ISO-10646-UCS-2 vqmissing NEWX #\n"
                "X-NOSYM ISO-10646-UCS-2 vqtest NOSUCHFACTORY #\n"
                "X-MIXED ISO-10646-UCS-2 vqtest NewVqTestToUnicodeEncodingConverter #\n"
                "X-SLASH ISO-10646-UCS-2 ../conv31/vqtest NEWVQTESTTOUNICODEENCODINGCONVERTER #\n");
        // A row names a library by its short name: "vqtest" stands for the file libvqtest31.so in
        // the data directory.
        dir_.link("libvqcnv31.so", VQ_PROGRAM_VQCNV31);
        dir_.link("libvqtest31.so", VQ_PROGRAM_VQTEST31);
        NLS_EncInitialize(nullptr, dir_.root().c_str());
    }
    void TearDown() override { NLS_EncTerminate(); }

    TempDataDir dir_;
};

}  // namespace

TEST_F(SharedCoreTest, ConvertsThroughLibrariesOpenedByFileName) {
    EncodingConverter* first = nullptr;
    ASSERT_EQ(NLS_NewEncodingConverter("X-VQ-TEST", "UTF-8", &first), 1);
    unsigned char out[16];
    unsigned n = 0;
    // This set's bytes 0x40 and 0x42 map to U+3040 and U+3042, each three bytes in UTF-8.
    EXPECT_EQ(NLS_ConvertStreamBuffer(first, u("\x40\x42"), 2, out, sizeof out, &n), 1);
    EXPECT_EQ(Bytes(reinterpret_cast<char*>(out), n), "\xE3\x81\x80\xE3\x81\x82");

    EncodingConverter* second = nullptr;
    ASSERT_EQ(NLS_NewEncodingConverter("UTF-8", "X-VQ-TEST", &second), 1);
    // Four bytes hold two characters. U+3040 goes back to 0x40, while the exclamation mark has no
    // place in the set and becomes a question mark, with the status still 1.
    EXPECT_EQ(NLS_ConvertStreamBuffer(second, u("\xE3\x81\x80!"), 4, out, sizeof out, &n), 1);
    EXPECT_EQ(Bytes(reinterpret_cast<char*>(out), n), "\x40?");

    TDLLLinker& linker = EncodingConverter::getEncodingRegistry()->linker();
    NLS_Library* plugin = linker.NLS_FindLibrary("vqtest");
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->refCount, 1);  // the second converter reused the open library
    EXPECT_EQ(loadedCopies("libvqtest31.so"), 1);
    // The core's own lines open the very file this program links: no second core.
    EXPECT_EQ(loadedCopies("libvqcnv31.so"), 1);
    NLS_DeleteEncodingConverter(first);
    NLS_DeleteEncodingConverter(second);
}

// Named by nothing (no argument, no variable, no installation beside the build tree's core), the
// data directory is the current one: its registry files are read, but no library opens from it.
TEST_F(SharedCoreTest, TheCurrentDirectoryNeverServesCode) {
    // SetUp has already named a directory, so the library is shut down first and the next
    // initialisation chooses again from nothing.
    NLS_EncTerminate();
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir_.root().c_str()), 0);
    const char* variable = std::getenv("VQ_NLS_DATADIRECTORY");
    // Copied before the variable is removed, since the pointer from getenv may not survive a
    // change of the environment.
    const std::string saved = variable != nullptr ? variable : "";
    unsetenv("VQ_NLS_DATADIRECTORY");
    NLS_EncInitialize(nullptr, nullptr);
    // The path is relative, so it follows the working directory of the process; this is what tells
    // the case apart from a directory someone named.
    EXPECT_STREQ(EncodingConverter::getDataDirectory(), "./conv31/");
    EXPECT_NE(
        EncodingConverter::getEncodingRegistry()->findEncodingEntry("X-VQ-TEST", "ISO-10646-UCS-2"),
        nullptr);  // the lines were read
    EncodingConverter* converter = nullptr;
    // The row was found, but its library was not opened, so the first half of the conversion, from
    // the set into UCS-2, could not be made.
    EXPECT_EQ(NLS_NewEncodingConverter("X-VQ-TEST", "UTF-8", &converter), NLS_NO_FROM_ENCODING);
    EXPECT_EQ(EncodingConverter::getEncodingRegistry()->linker().NLS_FindLibrary("vqtest"),
              nullptr);
    EXPECT_EQ(loadedCopies("libvqtest31.so"), 0);
    // A variable that was not set before needs nothing here: it is already absent.
    if (variable != nullptr) setenv("VQ_NLS_DATADIRECTORY", saved.c_str(), 1);
    // Goes back before the fixture ends, so the process is not left standing in the temporary
    // directory.
    ASSERT_EQ(chdir(previous), 0);
}

TEST_F(SharedCoreTest, LoaderFailures) {
    TEncodingRegistry& reg = *EncodingConverter::getEncodingRegistry();
    // Each source is one of the rows added in SetUp, with the status the loader itself gives for
    // it. X-MIXED names a factory that exists only under its upper-case name.
    struct {
        const char* source;
        long status;
    } cases[] = {
        {"X-MISSING", NLS_LIB_NOT_FOUND},
        {"X-NOSYM", NLS_LIBRARY_SYMBOL_NOT_FOUND},
        {"X-MIXED", NLS_LIBRARY_SYMBOL_NOT_FOUND},  // symbols are looked up case-sensitively
        {"X-SLASH", NLS_LIB_NOT_FOUND},             // a path in a library name is refused
    };
    // The same failure is asked for three ways. The registry tells the exact cause, the public
    // call for the single step says only that the encoding was not found, and the call on to UTF-8
    // says which half failed.
    for (const auto& c : cases) {
        long status = 0;
        EXPECT_EQ(reg.CreateEncodingConverter(reg.findEncodingEntry(c.source, "ISO-10646-UCS-2"),
                                              &status),
                  nullptr);
        EXPECT_EQ(status, c.status) << c.source;
        // A non-null marker, so the null below proves that the failed call cleared the handle.
        EncodingConverter* conv = reinterpret_cast<EncodingConverter*>(1);
        EXPECT_EQ(NLS_NewEncodingConverter(c.source, "ISO-10646-UCS-2", &conv),
                  NLS_ENCODING_NOT_FOUND);
        EXPECT_EQ(conv, nullptr);
        EXPECT_EQ(NLS_NewEncodingConverter(c.source, "UTF-8", &conv), NLS_NO_FROM_ENCODING);
    }
    // Failed opens are not remembered.
    EXPECT_EQ(reg.linker().NLS_FindLibrary("vqmissing"), nullptr);
    // Asking by name again tries the file again and gives the same status; unloading a library
    // that was never loaded gives it too.
    EXPECT_EQ(reg.linker().NLS_LoadLibrary("vqmissing"), NLS_LIB_NOT_FOUND);
    EXPECT_EQ(reg.linker().NLS_UnloadLibrary("vqmissing"), NLS_LIB_NOT_FOUND);
}

TEST(SharedCore, BuiltInRowsCarryNoFunctions) {
    TempDataDir empty;
    NLS_EncInitialize(nullptr, empty.root().c_str());
    EncodingConverter* c = nullptr;
    // With no registry file, the pair is known from the built-in rows alone, and they have no
    // factory to call.
    EXPECT_EQ(NLS_NewEncodingConverter("UTF-8", "ISO-10646-UCS-2", &c), NLS_ENCODING_NOT_FOUND);
    long status = 0;
    TEncodingRegistry& reg = *EncodingConverter::getEncodingRegistry();
    EXPECT_EQ(
        reg.CreateEncodingConverter(reg.findEncodingEntry("UTF-8", "ISO-10646-UCS-2"), &status),
        nullptr);
    // The status names a missing symbol and not a missing library, which tells this case from a
    // library file that is absent.
    EXPECT_EQ(status, NLS_LIBRARY_SYMBOL_NOT_FOUND);
    NLS_EncTerminate();
}

TEST(SharedCore, ShippedEncregIsTheGeneratedOne) {
    // Compared byte for byte, so even a changed comment or space in either file fails the test.
    EXPECT_EQ(vqtest::readFile(std::string(VQ_SOURCE_DIR) + "/conversion/data/conv31/encreg.txt"),
              vqtest::readFile(VQ_CORE_ENCREG))
        << "regenerate conversion/data/conv31/encreg.txt from the build's conv31/encreg.txt";
}

TEST(SharedCore, LibrariesExportWhatTheLoaderLooksUp) {
    const std::set<std::string> core = dynamicSymbols(VQ_PROGRAM_VQCNV31);
    const char* coreExports[] = {
        "NLS_EncInitialize",
        "NLS_EncTerminate",
        "NLS_RegisterStaticLibrary",
        "NLS_EncodingConverterExists",
        "NLS_NewEncodingConverter",
        "NLS_DeleteEncodingConverter",
        "NLS_ConvertBuffer",
        "NLS_ConvertStreamBuffer",
        "NLS_ConvertStreamBufferContinuous",
        "NLS_GetConversionOverflowSize",
        "NLS_ConverterGetOverflow",
        "NLS_ResetEncodingConverter",
        "NLS_GetConversionRemSize",
        "NLS_GetConversionRem",
        "NLS_GetResultBufferSize",
        "NLS_NewEncodingConverterEnumeration",
        "NLS_DeleteEncodingConverterEnumeration",
        "NLS_CountEncodingConverters",
        "NLS_GetEncodingConverterListItem",
        "NLS_GetNormalizedEncodingName",
        "NLS_GetEncodingNameFromJava",
        "NLS_GetJavaEncodingName",
        "NLS_DetectEncodingForBuffer",
        "NLS_DetectEncodingForUCS2",
        "isSJIS",
        "isEUCJP",
        "detect_JCSID",
        "AutoDetect_UTF8",
        "AutoDetect_JIS",
        "UCS2_To_Other",
        "PeekMetaCharsetTag",
        "NLS_GetString",
        "StrAllocCopy",
        "StrAllocCat",
        "__strcmpi",
        "NEWUTF8ENCODINGDETECTOR",
    };
    for (const char* name : coreExports) EXPECT_TRUE(core.count(name)) << name;
    // The table spells factory names in mixed case while the library exports them in upper case,
    // so each name is folded before the search. Walking the table itself means a new static entry
    // is checked without a change here.
    for (unsigned i = 0; i < TEncodingRegistry::fStaticEntryListLength; ++i) {
        std::string symbol = TEncodingRegistry::fStaticEntryList[i].factoryName;
        // The inner cast matters: toupper is undefined for negative values, which a plain char may
        // hold.
        for (char& ch : symbol)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_TRUE(core.count(symbol)) << symbol;
    }
    const std::set<std::string> plugin = dynamicSymbols(VQ_PROGRAM_VQTEST31);
    for (const char* name :
         {"NEWVQTESTTOUNICODEENCODINGCONVERTER", "NEWUNICODETOVQTESTENCODINGCONVERTER",
          "_EXPORT_STATICLINK_VQTEST_", "_STATICLINK_VQTEST_"}) {
        EXPECT_TRUE(plugin.count(name)) << name;
    }
    // readelf prints needed libraries in square brackets. The open bracket and the dot after "so"
    // match a versioned name of the core, which shows that the converter library leans on the
    // shared core and brings no copy of its own.
    EXPECT_NE(
        vqtest::capture(std::string("readelf -d ") + VQ_PROGRAM_VQTEST31).find("[libvqcnv31.so."),
        std::string::npos);
}

TEST(SharedCore, EveryShippedLineNamesASymbolItsLibraryExports) {
    // The first of each pair is the name used in the library column of the registry lines, the
    // second the built file to inspect.
    const std::pair<const char*, const char*> libraries[] = {{"vqcnv", VQ_PROGRAM_VQCNV31},
                                                             {"vqcck", VQ_PROGRAM_VQCCK31},
                                                             {"vqjpn", VQ_PROGRAM_VQJPN31},
                                                             {"vqsb", VQ_PROGRAM_VQSB31}};
    std::map<std::string, std::set<std::string>> exports;
    // The symbols are read once for each library and kept, rather than once for each registry
    // line.
    for (const auto& [name, path] : libraries) exports[name] = dynamicSymbols(path);
    std::map<std::string, int> rows;
    std::istringstream lines(vqtest::readFile(VQ_CORE_ENCREG));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string source, target, library, factory, detector;
        // Blank and short lines fail the read and are skipped, as are comments. The test of
        // source[0] comes last, so it runs only when source holds a word.
        if (!(words >> source >> target >> library >> factory >> detector) || source[0] == '/')
            continue;
        // This must stop the test: the subscript below would quietly create an empty set for an
        // unknown library and report a missing factory instead.
        ASSERT_TRUE(exports.count(library)) << line;
        EXPECT_TRUE(exports[library].count(factory)) << line;
        ++rows[library];
    }
    // Exact counts, 85 rows in all, so a row lost from the shipped file is noticed as well as a
    // wrong one. Adding or removing a converter means changing the number here.
    EXPECT_EQ(rows["vqcnv"], 14);
    EXPECT_EQ(rows["vqcck"], 19);
    EXPECT_EQ(rows["vqjpn"], 6);
    EXPECT_EQ(rows["vqsb"], 46);
    // The tag is the upper-case part that a library's two static-link symbols carry in their
    // names.
    const struct {
        const char* library;
        const char* tag;
        const char* path;
    } sets[] = {{"vqcck", "VQCCK", VQ_PROGRAM_VQCCK31},
                {"vqjpn", "VQJPN", VQ_PROGRAM_VQJPN31},
                {"vqsb", "VQSB", VQ_PROGRAM_VQSB31}};
    for (const auto& set : sets) {
        EXPECT_TRUE(exports[set.library].count(std::string("_EXPORT_STATICLINK_") + set.tag + "_"));
        EXPECT_TRUE(exports[set.library].count(std::string("_STATICLINK_") + set.tag + "_"));
        EXPECT_NE(vqtest::capture(std::string("readelf -d ") + set.path).find("[libvqcnv31.so."),
                  std::string::npos)
            << set.library << " must name the core as a needed library";
    }
    EXPECT_TRUE(exports["vqsb"].count("NLS_GetSingleByteStaticConverterRegistry"));
}

// The shipped registry lines with the converter libraries as an installation lays them out.
TEST(SharedCore, Big5ThroughTheConverterLibraryOpenedByFileName) {
    TempDataDir dir;
    dir.write("encreg.txt", vqtest::readFile(VQ_CORE_ENCREG));
    dir.link("libvqcnv31.so", VQ_PROGRAM_VQCNV31);
    dir.link("libvqcck31.so", VQ_PROGRAM_VQCCK31);
    dir.link("libvqjpn31.so", VQ_PROGRAM_VQJPN31);
    dir.link("libvqsb31.so", VQ_PROGRAM_VQSB31);
    NLS_EncInitialize(nullptr, dir.root().c_str());

    EncodingConverter* big5 = nullptr;
    ASSERT_EQ(NLS_NewEncodingConverter("Big5", "UTF-8", &big5), 1);
    unsigned char out[16];
    unsigned n = 0;
    // A4 40 is U+4E00, which takes the three bytes E4 B8 80 in UTF-8; the converter made next
    // takes them back.
    EXPECT_EQ(NLS_ConvertStreamBuffer(big5, u("\xA4\x40"), 2, out, sizeof out, &n), 1);
    EXPECT_EQ(Bytes(reinterpret_cast<char*>(out), n), "\xE4\xB8\x80");

    EncodingConverter* back = nullptr;
    // Spelled in capitals on purpose or not, the name finds the same set, since names are compared
    // without regard to case.
    ASSERT_EQ(NLS_NewEncodingConverter("UTF-8", "BIG5", &back), 1);
    EXPECT_EQ(NLS_ConvertStreamBuffer(back, u("\xE4\xB8\x80"), 3, out, sizeof out, &n), 1);
    EXPECT_EQ(Bytes(reinterpret_cast<char*>(out), n), "\xA4\x40");
    NLS_Library* cck = EncodingConverter::getEncodingRegistry()->linker().NLS_FindLibrary("vqcck");
    ASSERT_NE(cck, nullptr);
    // Both directions come from one open library, and making the second converter did not raise
    // its count.
    EXPECT_EQ(cck->refCount, 1);
    EXPECT_EQ(loadedCopies("libvqcck31.so"), 1);
    EXPECT_EQ(loadedCopies("libvqcnv31.so"), 1);

    // A library the registry names but the directory lacks.
    unlink((dir.conv31() + "libvqsb31.so").c_str());
    EncodingConverter* missing = reinterpret_cast<EncodingConverter*>(1);
    // Nothing above has used this set, so its library was not yet open and deleting the file is
    // enough to make the open fail.
    EXPECT_EQ(NLS_NewEncodingConverter("KOI8-R", "ISO-10646-UCS-2", &missing),
              NLS_ENCODING_NOT_FOUND);
    EXPECT_EQ(missing, nullptr);
    long status = 0;
    TEncodingRegistry& reg = *EncodingConverter::getEncodingRegistry();
    EXPECT_EQ(
        reg.CreateEncodingConverter(reg.findEncodingEntry("KOI8-R", "ISO-10646-UCS-2"), &status),
        nullptr);
    // The public call above hides the cause; the registry shows that the file was missing, not the
    // row or the symbol.
    EXPECT_EQ(status, NLS_LIB_NOT_FOUND);

    // Both converters are deleted while the library is still set up, before the shutdown that ends
    // the test.
    NLS_DeleteEncodingConverter(big5);
    NLS_DeleteEncodingConverter(back);
    NLS_EncTerminate();
}
