// Locale identifiers: parsing identifier texts, building from parts with language-neutral case
// mapping, and taking the parts apart.
#include <gtest/gtest.h>

#include <string>

#include "unicode_test_support.h"
#include "vquni/unicode_locale.h"

namespace {

using vquni_test::ascii;
using vquni_test::nameOf;

// Follows an identifier from text or separate parts to its normalised name and back to its parts.
// An empty country leaves no gap in the name, so in "de__X" the X is read back as the country.
TEST(UnicodeLocaleId, ParsingIdentifierTexts) {
    struct Case {
        const char* text;
        const char* name;
    };
    // The language keeps its case here while the later parts are capitalised; blanks and tabs
    // separate like underscores, and a fourth part is dropped.
    const Case cases[] = {
        {"en_US", "en_US"},
        {"EN_us", "EN_US"},
        {"de__PREEURO", "de_PREEURO"},
        {"a_b_c_d", "a_B_C"},
        {"", ""},
        {"  fr \t ca  ", "fr_CA"},
        {"de_DE_PREEURO", "de_DE_PREEURO"},
        {"_", ""},
        {"en_US.UTF-8", "en_US.UTF-8"},
    };
    for (const Case& c : cases) EXPECT_EQ(nameOf(Locale(c.text)), c.name) << c.text;
    EXPECT_EQ(nameOf(Locale(static_cast<const char*>(nullptr))), "");
    const std::string longId(150, 'x');
    // Only the first 100 of the 150 characters are kept.
    EXPECT_EQ(nameOf(Locale(longId.c_str())), std::string(100, 'x'));
    // Bytes widen through unsigned char.
    UnicodeString name;
    // Byte 0xE9 becomes U+00E9 and is capitalised to U+00C9; through a signed char it would become
    // 0xFFE9.
    Locale("de_\xE9").getName(name);
    ASSERT_EQ(name.length(), 4);
    EXPECT_EQ(name[3], 0x00C9);
}

TEST(UnicodeLocaleId, BuildingFromParts) {
    // A single string is taken whole as the language, so the part after the underscore is
    // lowercased too.
    EXPECT_EQ(nameOf(Locale(UnicodeString("EN_us"))), "en_us");
    EXPECT_EQ(nameOf(Locale(UnicodeString("De"), UnicodeString("de"))), "de_DE");
    EXPECT_EQ(nameOf(Locale(UnicodeString("de"), UnicodeString(""), UnicodeString("x"))), "de_X");
    EXPECT_EQ(nameOf(Locale(UnicodeString("en"), UnicodeString("us"), UnicodeString("posix"))),
              "en_US_POSIX");
    // Identifier parts are mapped without language rules: i stays I, never a dotted capital.
    UnicodeString country;
    Locale(UnicodeString("it"), UnicodeString("it")).getCountry(country);
    EXPECT_EQ(ascii(country), "IT");
    EXPECT_EQ(nameOf(Locale(UnicodeString("TR"), UnicodeString("tr"))), "tr_TR");
}

TEST(UnicodeLocaleId, Portions) {
    struct Case {
        const char* id;
        const char* language;
        const char* country;
        const char* variant;
    };
    const Case cases[] = {
        {"de_DE_PREEURO_X", "de", "DE", "PREEURO"},
        {"de", "de", "", ""},
        {"de__X", "de", "X", ""},
        {"", "", "", ""},
        {"en_US.UTF-8", "en", "US.UTF-8", ""},
    };
    for (const Case& c : cases) {
        const Locale locale(c.id);
        UnicodeString part;
        EXPECT_EQ(ascii(locale.getLanguage(part)), c.language) << c.id;
        EXPECT_EQ(ascii(locale.getCountry(part)), c.country) << c.id;
        EXPECT_EQ(ascii(locale.getVariant(part)), c.variant) << c.id;
    }
    UnicodeString id("a_b_c"), out("junk");
    EXPECT_EQ(ascii(Locale::parsePOSIXID(id, out, Locale::kVariant)), "c");
    // The same string is input and output: "a_b_c" has to be read before it is overwritten with
    // "b".
    EXPECT_EQ(ascii(Locale::parsePOSIXID(id, id, Locale::kCountry)), "b");
    const Locale original("fr_CA");
    Locale copy(original);
    Locale assigned;
    assigned = copy;
    // Assigning to itself must keep the text, which the comparison with the original confirms.
    assigned = assigned;
    EXPECT_TRUE(assigned == original);
    EXPECT_TRUE(Locale("fr") != original);
}

}  // namespace
