// The Japanese and single-byte converter libraries in their shared form: opened by file name from
// a data directory through the core's loader with generated registry lines, and exporting exactly
// the factories and sets the loader looks up, with no table or module symbol of their own.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "encoding_converter.h"
#include "encoding_registry.h"
#include "library_test_support.h"
#include "nls.h"
#include "nls_test_support.h"
#include "vqtest/files.h"

namespace {

class ConverterLibrariesShared : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_.write("encreg.txt", vqtest::readFile(VQ_LIBS_ENCREG));
        dir_.link("libvqcnv31.so", VQ_PROGRAM_VQCNV31);
        dir_.link("libvqjpn31.so", VQ_PROGRAM_VQJPN31);
        dir_.link("libvqsb31.so", VQ_PROGRAM_VQSB31);
        ASSERT_EQ(NLS_EncInitialize(nullptr, dir_.root().c_str()), 1);
    }
    void TearDown() override { NLS_EncTerminate(); }

    TempDataDir dir_;
};

TEST_F(ConverterLibrariesShared, ConvertThroughLibrariesOpenedByFileName) {
    EXPECT_EQ(loadedCopies("libvqjpn31.so"), 0);
    EXPECT_EQ(loadedCopies("libvqsb31.so"), 0);
    // Into and out of UCS-2 through the Japanese library, twice in one two-stage converter.
    EXPECT_EQ(Convert("Shift_JIS", "Extended_UNIX_Code_Packed_Format_for_Japanese", "\x82\xA0z"),
              "\xA4\xA2z");
    EXPECT_EQ(Convert("ISO-2022-JP", "UTF-8", "\x1B$B$\"\x1B(B!"), "\xE3\x81\x82!");
    EXPECT_EQ(Convert("UTF-8", "ISO-2022-JP", "\xEF\xBD\xB1"), "\x1B(I1\x1B(B");
    // The single-byte library.
    EXPECT_EQ(Convert("KOI8-R", "windows-1251", "\xC1\xC2"), "\xE0\xE1");
    EXPECT_EQ(Convert("UTF-8", "x-mac-dingbats", "\xE2\x9C\xA1"), "\x41");

    TDLLLinker& linker = EncodingConverter::getEncodingRegistry()->linker();
    EXPECT_NE(linker.NLS_FindLibrary("vqjpn"), nullptr);
    EXPECT_NE(linker.NLS_FindLibrary("vqsb"), nullptr);
    EXPECT_EQ(loadedCopies("libvqjpn31.so"), 1);
    EXPECT_EQ(loadedCopies("libvqsb31.so"), 1);
    EXPECT_EQ(loadedCopies("libvqcnv31.so"), 1);  // the libraries share the program's core
}

TEST(ConverterLibrariesExports, FactoriesAndSetsOnlyNoTablesOrModuleReference) {
    const std::set<std::string> jpn = dynamicSymbols(VQ_PROGRAM_VQJPN31);
    for (const char* name :
         {"NEWEUCJPTOUNICODEENCODINGCONVERTER", "NEWUNICODETOEUCJPENCODINGCONVERTER",
          "NEWSJISTOUNICODEENCODINGCONVERTER", "NEWUNICODETOSJISENCODINGCONVERTER",
          "NEWISO2022JPTOUNICODEENCODINGCONVERTER", "NEWUNICODETOISO2022JPENCODINGCONVERTER",
          "NEWEUCJPDETECTOR", "NEWSHIFTJISDETECTOR", "NEWJISDETECTOR", "_EXPORT_STATICLINK_VQJPN_",
          "_STATICLINK_VQJPN_"})
        EXPECT_TRUE(jpn.count(name)) << name;
    const std::set<std::string> sb = dynamicSymbols(VQ_PROGRAM_VQSB31);
    for (const char* name :
         {"NEWLATIN2TOUNICODEENCODINGCONVERTER", "NEWUNICODETOKOI8RENCODINGCONVERTER",
          "NEWDINGBATTOUNICODEENCODINGCONVERTER", "NEWUNICODETOSYMBOLENCODINGCONVERTER",
          "_EXPORT_STATICLINK_VQSB_", "_STATICLINK_VQSB_",
          "NLS_GetSingleByteStaticConverterRegistry"})
        EXPECT_TRUE(sb.count(name)) << name;
    size_t sbFactories = 0;
    for (const std::string& name : sb) sbFactories += name.rfind("NEW", 0) == 0;
    EXPECT_EQ(sbFactories, 46u);
    for (const auto* lib : {&jpn, &sb}) {
        for (const std::string& name : *lib) {
            EXPECT_EQ(name.find("Init_ResModule"), std::string::npos) << name;
            EXPECT_EQ(name.find("Ucs2"), std::string::npos) << name;   // generated tables
            EXPECT_EQ(name.find("vqjpn"), std::string::npos) << name;  // internal accessors
        }
    }
}

}  // namespace
