// The Accept-Language stand-in: splitting by quality, the tags it refuses, and locales from tags.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "nls_locale_spec.h"
#include "unicode_locale.h"
#include "unicode_string.h"

namespace {

// Exercises the C interface from header text to tags, and from tags to locale names. The split
// helper turns the caller-supplied buffers into a vector, so the table-driven tests can compare
// whole results, order included. The locale test frees what it creates through NLS_DeleteLocale.
std::vector<std::string> split(const char* text, int maxTags = NLS_ACCEPT_LANG_MAX) {
    char tags[NLS_ACCEPT_LANG_MAX][NLS_ACCEPT_LANG_TAG_SIZE];
    // Filling with a non-NUL byte makes a tag copied without its terminator show up as trailing x
    // characters.
    std::memset(tags, 'x', sizeof tags);
    const int count = NLS_AcceptLangList(text, maxTags, tags);
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.emplace_back(tags[i]);
    return out;
}

using Tags = std::vector<std::string>;

// In the third row c has no q and counts as 1000, level with d, so both precede a and b at 500,
// and each pair stays in header order. The last two rows yield empty tags, which are refused.
TEST(LocaleSpecAcceptLanguage, SplitsByQualityKeepingTheOrderOfTies) {
    const struct {
        const char* text;
        Tags tags;
    } cases[] = {
        {"de-CH,fr;q=0.5", {"de-CH", "fr"}},
        {"fr;q=0.5, de-CH , en;q=0.7", {"de-CH", "en", "fr"}},
        {"a;q=0.5,b;q=0.5,c,d;q=1", {"c", "d", "a", "b"}},
        {"en;q=1.000,de;q=0.001", {"en", "de"}},
        {"en ; q=0.8", {"en"}},
        {"EN;Q=0.3", {"EN"}},
        {"", {}},
        {" , ,", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(split(c.text), c.tags) << c.text;
}

// Most rows end in a valid tag to show that a refused item does not stop the parsing. "0.1234"
// fails on length, being six characters where five are allowed, while "1de" fails because a digit
// cannot appear in the first subtag.
TEST(LocaleSpecAcceptLanguage, LeavesOutWhatIsNotALanguageRangeWithAWeight) {
    const struct {
        const char* text;
        Tags tags;
    } cases[] = {
        {"de;q=0,fr", {"fr"}},  // q=0: not acceptable
        {"de;q=0.000,fr", {"fr"}},
        {"de;q=1.5,fr", {"fr"}},  // malformed weights drop the tag
        {"de;q=0.1234,fr", {"fr"}},
        {"de;q=,fr", {"fr"}},
        {"de;q=abc,fr", {"fr"}},
        {"de;level=1,fr", {"fr"}},  // only q is a parameter here
        {"*,fr;q=0.1", {"fr"}},
        {"1de,de-1,d_e,de-,-de,de--CH", {"de-1"}},
        {"de-CH-1996", {"de-CH-1996"}},
        {"abcdefgh-ijklmnop", {"abcdefgh-ijklmnop"}},  // 17 bytes: the NUL fits in 18
        {"abcdefgh-ijklmnopq,en", {"en"}},             // 18 bytes do not
        {"d\xc3\xa9,en", {"en"}},
    };
    for (const auto& c : cases) EXPECT_EQ(split(c.text), c.tags) << c.text;
}

TEST(LocaleSpecAcceptLanguage, KeepsAtMostSixteenOrTheCallersNumber) {
    std::string text;
    // The std::string around the separator makes each + append a character; on a bare literal it
    // would be pointer arithmetic. The result is 26 tags, "aa" to "zz".
    for (char c = 'a'; c <= 'z'; ++c) text += std::string(text.empty() ? "" : ",") + c + c;
    const Tags all = split(text.c_str());
    ASSERT_EQ(all.size(), 16u);
    EXPECT_EQ(all.front(), "aa");
    // With equal qualities the header order stands, so the sixteenth tag is "pp".
    EXPECT_EQ(all.back(), "pp");
    EXPECT_EQ(split(text.c_str(), 2), (Tags{"aa", "bb"}));
    EXPECT_EQ(split(nullptr), Tags{});
}

TEST(LocaleSpecLocales, TagsBecomeLocaleIdentifiers) {
    const struct {
        const char* tag;
        const char* id;  // null: no locale
    } cases[] = {
        {"de-CH", "de_CH"},           {"DE-ch", "de_CH"}, {"fr", "fr"},
        {"zh-hant-tw", "zh_HANT_TW"}, {"*", nullptr},     {"", nullptr},
        {"de_CH", nullptr},           {"de-", nullptr},   {"../x", nullptr},
    };
    for (const auto& c : cases) {
        Locale* locale = NLS_NewNamedLocaleFromLocaleSpec(c.tag);
        if (c.id == nullptr) {
            EXPECT_EQ(locale, nullptr) << c.tag;
            continue;
        }
        // ASSERT rather than EXPECT, because the lines below dereference the pointer.
        ASSERT_NE(locale, nullptr) << c.tag;
        UnicodeString name;
        locale->getName(name);
        EXPECT_TRUE(name == UnicodeString(c.id)) << c.tag << " gave " << name;
        NLS_DeleteLocale(locale);
    }
    EXPECT_EQ(NLS_NewNamedLocaleFromLocaleSpec(nullptr), nullptr);
    // Deleting a null pointer does nothing, so a caller may pass on a failed creation's result.
    NLS_DeleteLocale(nullptr);
}

}  // namespace
