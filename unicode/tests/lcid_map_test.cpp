// The language-id map: the listed conversions, and every pair of the map against Python's
// locale.windows_locale, except the older names the map keeps on purpose.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "vqtest/command.h"
#include "vquni/lcid_map.h"

namespace {

TEST(UnicodeLcidMap, ListedConversions) {
    struct ToPosix {
        uint32_t id;
        const char* posix;
    };
    const ToPosix toPosix[] = {{1033, "en_US"},    {2057, "en_GB"},  {1078, "af_ZA"},
                               {2068, "no_NO_NY"}, {9, "en_??"},     {10249, "en_??"},
                               {1109, "??_??"},    {2066, "ko_KR"},  {1042, "ko_KR"},
                               {1034, "es_ES_T"},  {0x0804, "zh_CN"}};
    for (const ToPosix& c : toPosix) EXPECT_STREQ(IGlobalLocales::convertToPosix(c.id), c.posix);

    struct ToLcid {
        const char* posix;
        uint32_t id;
    };
    // A known language with a short or unknown region yields the language id, so "en_U" and
    // "en_XX" both give 9. Matching is case-sensitive: "EN_US" gives 0.
    const ToLcid toLcid[] = {
        {"en_US", 1033},  {"en", 9},          {"en_U", 9},       {"en_XX", 9},    {"af_ZA", 1078},
        {"zh_TW", 1028},  {"no_NO_NY", 2068}, {"es_ES_T", 1034}, {"es_ES", 3082}, {"ko_KR", 2066},
        {"xx_YY", 0},     {"e", 0},           {"", 0},           {"EN_US", 0},    {"uk_UA", 1058},
        {"ar_AE", 14337}, {"ar_YE", 9217},    {"zh_CN", 2052}};
    for (const ToLcid& c : toLcid)
        EXPECT_EQ(IGlobalLocales::convertToLCID(c.posix), c.id) << c.posix;
    EXPECT_EQ(IGlobalLocales::convertToLCID(nullptr), 0u);
    EXPECT_EQ(IGlobalLocales::languageLCID(0x0C0C), 0x0C);

    // Built again on demand after a release.
    IGlobalLocales::terminateLibrary();
    EXPECT_EQ(IGlobalLocales::convertToLCID("fr_CA"), 3084u);
    IGlobalLocales::terminateLibrary();
    EXPECT_STREQ(IGlobalLocales::convertToPosix(3084), "fr_CA");
}

TEST(UnicodeLcidMap, RowsAndRegions) {
    ILcidPosixMap row;
    EXPECT_STREQ(row.posixLanguage(), "??");
    // The 2 is the room for regions, which makes the third addRegion below have no effect.
    row.initialize(0x09, "en", 2);
    row.addRegion(0x0809, "en_GB");
    row.addRegion(0x0409, "en_US");
    row.addRegion(0x0C09, "en_AU");  // no slot left: ignored
    EXPECT_EQ(row.hostID("en_US"), 0x0409u);
    EXPECT_EQ(row.hostID("en_AU"), 0x09u);
    EXPECT_STREQ(row.posixID(0x09), "en_??");
    EXPECT_STREQ(row.posixID(0x0C09), "en_??");
    const ILcidPosixMap copy(row);  // a copy keeps the language only
    EXPECT_EQ(copy.languageID(), 0x09);
    EXPECT_EQ(copy.hostID("en_US"), 0x09u);
    ILcidPosixMap single;
    // With one region the row splits both forms itself: 0x0436 leaves language 0x36, and "af_ZA"
    // leaves "af" for an id without a region.
    single.initialize(0x0436, "af_ZA", 1);
    EXPECT_EQ(single.languageID(), 0x36);
    EXPECT_STREQ(single.posixID(0x0436), "af_ZA");
    EXPECT_STREQ(single.posixID(0x36), "af_??");
}

TEST(UnicodeLcidMap, AgreesWithPythonsWindowsLocaleTable) {
    // Every identifier of the map, as Python names it.
    std::ostringstream ids;
    const uint32_t all[] = {
        0x0436, 0x3801, 0x3C01, 0x1401, 0x0C01, 0x0801, 0x2C01, 0x3401, 0x3001, 0x1001, 0x1801,
        0x2001, 0x4001, 0x0401, 0x2801, 0x1C01, 0x2401, 0x0423, 0x0402, 0x0403, 0x0405, 0x0406,
        0x0C07, 0x0807, 0x0407, 0x1407, 0x1007, 0x0408, 0x0C09, 0x1009, 0x0809, 0x1809, 0x2009,
        0x1409, 0x0409, 0x2409, 0x1C09, 0x2C0A, 0x400A, 0x340A, 0x240A, 0x140A, 0x1C0A, 0x300A,
        0x0C0A, 0x040A, 0x100A, 0x080A, 0x180A, 0x280A, 0x3C0A, 0x380A, 0x200A, 0x0425, 0x042D,
        0x0429, 0x040B, 0x080C, 0x0C0C, 0x100C, 0x040C, 0x140C, 0x041A, 0x040E, 0x0421, 0x040F,
        0x0810, 0x0410, 0x040D, 0x0411, 0x0812, 0x0412, 0x0427, 0x0426, 0x0813, 0x0413, 0x0414,
        0x0814, 0x0415, 0x0416, 0x0816, 0x0418, 0x0419, 0x041B, 0x0424, 0x041C, 0x041D, 0x041E,
        0x041F, 0x0422, 0x0804, 0x0C04, 0x1004, 0x0404};
    ASSERT_EQ(sizeof all / sizeof all[0], 94u);
    for (uint32_t id : all) ids << " " << id;
    // The "-" for an unknown id keeps two words on each line, which the paired read below relies
    // on to stay in step.
    const std::string script =
        "import locale, sys\n"
        "for a in sys.argv[1:]:\n"
        "    print(a, locale.windows_locale.get(int(a), '-'))";
    std::istringstream lines(
        vqtest::capture(std::string(VQ_PYTHON) + " -c " + vqtest::quote(script) + ids.str()));
    // The map's older names, kept as they are.
    const std::map<uint32_t, std::string> older = {
        {0x0405, "cs_CS"}, {0x2009, "en_JM"},   {0x2409, "en_VI"}, {0x040A, "es_ES_T"},
        {0x380A, "es_UY"}, {0x0421, "in_ID"},   {0x040D, "iw_IL"}, {0x0812, "ko_KR"},
        {0x0414, "no_NO"}, {0x0814, "no_NO_NY"}};
    uint32_t id = 0;
    std::string python;
    int compared = 0, kept = 0;
    while (lines >> id >> python) {
        const std::string ours = IGlobalLocales::convertToPosix(id);
        auto old = older.find(id);
        if (old != older.end()) {
            EXPECT_EQ(ours, old->second);
            // Fails once Python uses the same name, so an exception that is no longer one cannot
            // stay in the list unnoticed.
            EXPECT_NE(ours, python) << id;
            ++kept;
        } else {
            EXPECT_EQ(ours, python) << id;
            // Both Korean identifiers name ko_KR; the search answers the first probe, 2066.
            if (id != 0x0412) {
                EXPECT_EQ(IGlobalLocales::convertToLCID(python.c_str()), id) << python;
            }
            ++compared;
        }
    }
    // 84 and 10 add up to the 94 ids above; without these counts a Python run that printed nothing
    // would pass with no comparison made.
    EXPECT_EQ(compared, 84);
    EXPECT_EQ(kept, 10);
}

}  // namespace
