// The static set of libvqcck31 and a program that links the library: the 19 rows as the registry
// knows them, and conversions through the registered set by canonical names and aliases,
// directly, in two stages and streamed in pieces through the facade.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "library_test_support.h"
#include "nls.h"
#include "nls_test_support.h"
#include "t_encoding_converter.h"
#include "vqcck31.h"
#include "vqtest/files.h"

namespace {

using Bytes = std::string;

constexpr const char* kUCS2 = "ISO-10646-UCS-2";

// The (source, target) pairs of the set's lines in the shipped registry file, which the generator
// writes from the library's exports and a test keeps equal to its output.
std::vector<std::pair<std::string, std::string>> shippedPairs() {
    std::istringstream lines(
        vqtest::readFile(std::string(VQ_SOURCE_DIR) + "/conversion/data/conv31/encreg.txt"));
    std::vector<std::pair<std::string, std::string>> pairs;
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string source, target, library;
        if (words >> source >> target >> library && library == "vqcck")
            pairs.emplace_back(source, target);
    }
    return pairs;
}

// Checks that do not restate the table: its rows are the set's lines of the shipped registry
// file, in order, with a null row after them, and each row's factory makes a working converter
// of its row's direction.
TEST(CckStaticSetTest, RowsAreTheShippedLinesAndMakeTheirConverters) {
    EXPECT_EQ(_STATICLINK_VQCCK_, _EXPORT_STATICLINK_VQCCK_);
    const auto shipped = shippedPairs();
    ASSERT_EQ(shipped.size(), 19u);
    size_t i = 0;
    for (; _EXPORT_STATICLINK_VQCCK_[i].factoryName != nullptr; ++i) {
        const NLS_StaticConverterEntry& row = _EXPORT_STATICLINK_VQCCK_[i];
        ASSERT_LT(i, shipped.size());
        EXPECT_EQ(row.source, shipped[i].first) << "row " << i;
        EXPECT_EQ(row.target, shipped[i].second) << "row " << i;
        ASSERT_NE(row.factory, nullptr) << "row " << i;
        TEncodingConverter* c = row.factory();
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->GetStatus(), 1);
        // Of the row's direction (the converters may call their set by another of its names).
        EXPECT_EQ(std::strcmp(c->fromName(), kUCS2) == 0, std::strcmp(row.source, kUCS2) == 0)
            << "row " << i;
        ReleaseEncodingConverter(c);
    }
    EXPECT_EQ(i, shipped.size());
    const NLS_StaticConverterEntry& end = _EXPORT_STATICLINK_VQCCK_[i];
    EXPECT_EQ(end.source, nullptr);
    EXPECT_EQ(end.target, nullptr);
    EXPECT_EQ(end.factory, nullptr);
}

class CckRegistered : public ::testing::Test {
  protected:
    void SetUp() override {
        // The shipped aliases, and no converter lines: everything comes from the static sets.
        // (The registry reads its files in order and stops at the first missing one.)
        dir_.write("encreg.txt", "/ no converter libraries\n");
        dir_.write("aliasreg.txt", vqtest::readFile(std::string(VQ_SOURCE_DIR) +
                                                    "/conversion/data/conv31/aliasreg.txt"));
        ASSERT_EQ(NLS_EncInitialize(nullptr, dir_.root().c_str()), 1);
        ASSERT_EQ(NLS_RegisterStaticLibrary(_STATICLINK_VQCCK_), 1);
    }
    void TearDown() override { NLS_EncTerminate(); }

    TempDataDir dir_;
};

// The registry finds each row's function through the row's factory name: every pair converts.
TEST_F(CckRegistered, EveryRowIsFoundByItsFactoryName) {
    for (size_t i = 0; _EXPORT_STATICLINK_VQCCK_[i].factoryName != nullptr; ++i) {
        const NLS_StaticConverterEntry& row = _EXPORT_STATICLINK_VQCCK_[i];
        EncodingConverter* c = nullptr;
        EXPECT_EQ(NLS_NewEncodingConverter(row.source, row.target, &c), 1)
            << row.source << " -> " << row.target;
        NLS_DeleteEncodingConverter(c);
    }
}

TEST_F(CckRegistered, ConvertsByNamesAndAliases) {
    const char* const kUtf8Hello = "\xE4\xBD\xA0\xE5\xA5\xBD";  // U+4F60 U+597D
    EXPECT_EQ(Convert("Big5", "UTF-8", "\xA7\x41\xA6\x6E"), kUtf8Hello);
    EXPECT_EQ(Convert("UTF-8", "EUC-CN", kUtf8Hello), "\xC4\xE3\xBA\xC3");
    EXPECT_EQ(Convert("UTF-8", "GBK", kUtf8Hello), "\xC4\xE3\xBA\xC3");
    EXPECT_EQ(Convert("EUC-TW", "UTF-8", "\x8E\xA2\xA1\xA1"), "\xE4\xB9\x82");  // U+4E42
    EXPECT_EQ(Convert("x-euc-tw", "cns11643_1", "\xA1\xA1"), "\xA1\xA1");
    EXPECT_EQ(Convert("HZ", "Big5", "~{\x30\x21~}a"),
              "\xB0\xDA"
              "a");  // U+554A
    EXPECT_EQ(Convert("UTF-8", "ISO-2022-CN-GB",
                      "\xE5\x95\x8A"
                      "a"),
              "\x1B$)A\x0E\x30\x21\x0F"
              "a");
    EXPECT_EQ(Convert("EUC-KR", "ISO-2022-KR", "\xB0\xA1"), "\x1B$)C\x0E\x30\x21");
    // Cp949 writes U+005C as 0x82 and reads 0x5C as U+20A9.
    EXPECT_EQ(Convert("ISO-2022-KR", "Cp949", "\x1B$)C\x0E\x30\x21\x0F\\"), "\xB0\xA1\x82");
    EXPECT_EQ(Convert("x-IBM949", "UTF-8", "\\"), "\xE2\x82\xA9");  // U+20A9
    // No plain ISO-2022-CN encoder exists: only the -GB and -CNS forms.
    EXPECT_EQ(NLS_EncodingConverterExists("ISO-10646-UCS-2", "ISO-2022-CN"), 0);
    EXPECT_NE(NLS_EncodingConverterExists("ISO-2022-CN", "UTF-8"), 0);
}

TEST_F(CckRegistered, StatefulTextStreamsThroughTheFacadeInPieces) {
    const Bytes text =
        "a\x1B$)A\x0E\x30\x21\x30\x22\x0F"
        "b\x1B$)G\x0E\x21\x21\x0F\n";
    EncodingConverter* converter = nullptr;
    ASSERT_EQ(NLS_NewEncodingConverter("ISO-2022-CN", "UTF-8", &converter), 1);
    Bytes out;
    for (size_t i = 0; i < text.size(); i += 3) {
        Bytes piece = text.substr(i, 3);
        unsigned char buffer[64];
        unsigned written = 0;
        long status = NLS_ConvertStreamBufferContinuous(
            converter, reinterpret_cast<const unsigned char*>(piece.data()),
            static_cast<unsigned>(piece.size()), buffer, sizeof buffer, &written);
        // A piece that ends inside a character or escape reports so; the facade keeps the rest.
        EXPECT_TRUE(status == 1 || status == 2 || status == NLS_CONVERSION_SOURCE_EXHAUSTED)
            << status;
        out.append(reinterpret_cast<char*>(buffer), written);
    }
    NLS_DeleteEncodingConverter(converter);
    EXPECT_EQ(out,
              "a\xE5\x95\x8A\xE9\x98\xBF"
              "b\xE3\x80\x80\n");  // U+554A U+963F, U+3000
}

}  // namespace
