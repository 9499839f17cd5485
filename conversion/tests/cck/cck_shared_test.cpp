// libvqcck31 in its shared form: opened by file name from a data directory through the shared
// core's loader with the generated registry lines, exporting its factories and sets and no table.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "library_test_support.h"
#include "nls.h"
#include "nls_test_support.h"
#include "vqtest/files.h"

namespace {

TEST(CckSharedTest, ConvertsThroughTheLibraryOpenedByFileName) {
    TempDataDir dir;
    dir.write("encreg.txt", vqtest::readFile(VQ_CORE_ENCREG));
    dir.write("aliasreg.txt", vqtest::readFile(std::string(VQ_SOURCE_DIR) +
                                               "/conversion/data/conv31/aliasreg.txt"));
    dir.link("libvqcnv31.so", VQ_PROGRAM_VQCNV31);
    dir.link("libvqcck31.so", VQ_PROGRAM_VQCCK31);
    ASSERT_EQ(NLS_EncInitialize(nullptr, dir.root().c_str()), 1);
    EXPECT_EQ(Convert("EUC-TW", "UTF-8", "\x8E\xA2\xA1\xA1\xA1\xA1"), "\xE4\xB9\x82\xE3\x80\x80");
    EXPECT_EQ(Convert("UTF-8", "ISO-2022-CN-CNS", "\xE4\xB9\x82"), "\x1B$*H\x1BN\x21\x21\x0F");
    EXPECT_EQ(Convert("GBK", "KS_C_5601-1987", "\xA1\xA1"), "\xA1\xA1");  // U+3000
    EXPECT_EQ(Convert("UTF-8", "hz-gb-2312", "~"), "~~");
    NLS_EncTerminate();
}

TEST(CckSharedTest, ExportsFactoriesAndSetsOnly) {
    const std::set<std::string> symbols = dynamicSymbols(VQ_PROGRAM_VQCCK31);
    size_t factories = 0;
    for (const std::string& name : symbols) {
        factories += name.rfind("NEW", 0) == 0;
        EXPECT_EQ(name.find("Ucs2"), std::string::npos) << name;  // generated tables
        EXPECT_EQ(name.find("Init_ResModule"), std::string::npos) << name;
    }
    EXPECT_EQ(factories, 19u);
    EXPECT_TRUE(symbols.count("_EXPORT_STATICLINK_VQCCK_"));
    EXPECT_TRUE(symbols.count("_STATICLINK_VQCCK_"));
}

}  // namespace
