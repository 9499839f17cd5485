// The static set of libvqsb31: its rows in their published order, each row's factory making the
// converter the row names, and registration in a program that links the library statically.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "converter_test_support.h"
#include "nls.h"
#include "vqsb31.h"

namespace {

struct Set {
    const char* shortName;
    const char* name;
};

// The published order: each set into UCS-2 then out of it, but both Macintosh font sets into
// UCS-2 first (Dingbat, Symbol), then both out of it.
std::vector<std::pair<std::string, std::string>> expectedRows() {
    const Set before[] = {
        {"Latin2", "ISO_8859-2:1987"}, {"Latin3", "ISO_8859-3:1988"}, {"Latin4", "ISO_8859-4:1988"},
        {"Latin5", "ISO_8859-5:1988"}, {"Latin6", "ISO_8859-6:1987"}, {"Latin7", "ISO_8859-7:1987"},
        {"Latin8", "ISO_8859-8:1988"}, {"Latin9", "ISO_8859-9:1989"}, {"Latin15", "ISO_8859-15"}};
    const Set after[] = {
        {"CP1250", "windows-1250"}, {"CP1251", "windows-1251"}, {"CP1252", "windows-1252"},
        {"CP1253", "windows-1253"}, {"CP1254", "windows-1254"}, {"CP1255", "windows-1255"},
        {"CP1256", "windows-1256"}, {"CP1257", "windows-1257"}, {"CP1258", "windows-1258"},
        {"CP874", "Cp874"},         {"CP866", "Cp866"},         {"KOI8R", "KOI8-R"}};
    std::vector<std::pair<std::string, std::string>> rows;  // {factory name, encoding name}
    auto in = [&](const Set& s) {
        rows.push_back({std::string("New") + s.shortName + "ToUnicodeEncodingConverter", s.name});
    };
    auto out = [&](const Set& s) {
        rows.push_back({std::string("NewUnicodeTo") + s.shortName + "EncodingConverter", s.name});
    };
    for (const Set& s : before) in(s), out(s);
    const Set dingbat{"Dingbat", "x-mac-dingbats"}, symbol{"Symbol", "x-mac-symbol"};
    in(dingbat), in(symbol), out(dingbat), out(symbol);
    for (const Set& s : after) in(s), out(s);
    return rows;
}

TEST(SingleByteStaticSet, HasTheRowsInOrderEndedByANullRow) {
    NLS_StaticConverterEntry* rows = NLS_GetSingleByteStaticConverterRegistry();
    ASSERT_EQ(rows, _EXPORT_STATICLINK_VQSB_);
    ASSERT_EQ(_STATICLINK_VQSB_, _EXPORT_STATICLINK_VQSB_);
    unsigned count = 0;
    while (rows[count].factoryName != nullptr) ++count;
    EXPECT_EQ(count, 46u);
    EXPECT_EQ(rows[count].source, nullptr);
    EXPECT_EQ(rows[count].target, nullptr);
    EXPECT_EQ(rows[count].factory, nullptr);

    auto expected = expectedRows();
    ASSERT_EQ(expected.size(), 46u);
    for (unsigned i = 0; i < count && i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(rows[i].factoryName, expected[i].first);
        bool into = expected[i].first.find("ToUnicode") != std::string::npos;
        EXPECT_EQ(rows[i].source, into ? expected[i].second : "ISO-10646-UCS-2");
        EXPECT_EQ(rows[i].target, into ? "ISO-10646-UCS-2" : expected[i].second);
        // The factory is the one whose name is the row's name in capitals, and it makes a
        // converter for the row's pair.
        ConverterPtr conv(rows[i].factory());
        ASSERT_NE(conv, nullptr);
        EXPECT_EQ(conv->GetStatus(), 1);
        EXPECT_STREQ(conv->fromName(), rows[i].source);
        EXPECT_STREQ(conv->toName(), rows[i].target);
        EXPECT_EQ(conv->direction(), into ? kIntoUCS2 : kOutOfUCS2);
    }
}

TEST(SingleByteStaticSet, RegisteredSetConvertsThroughTheFunctionInterface) {
    ASSERT_EQ(NLS_EncInitialize(nullptr, "/nonexistent-vq-data"), 1);
    ASSERT_EQ(NLS_RegisterStaticLibrary(NLS_GetSingleByteStaticConverterRegistry()), 1);
    unsigned char out[64];
    unsigned written = 0;
    // KOI8-R to windows-1251 in two stages through UCS-2.
    ASSERT_EQ(NLS_ConvertBuffer("KOI8-R", "windows-1251",
                                reinterpret_cast<const unsigned char*>("\xC1\xC2\xD7"), 3, out,
                                sizeof out, &written),
              1);
    EXPECT_EQ(Bytes(reinterpret_cast<char*>(out), written), "\xE0\xE1\xE2");
    NLS_EncTerminate();
}

}  // namespace
