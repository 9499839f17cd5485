// The default locale in child processes started with controlled environments, identifiers that do
// not follow a Turkish default, and the predefined locales used during static initialisation.
#include <gtest/gtest.h>

#include <string>

#include "unicode_test_support.h"
#include "vqtest/command.h"
#include "vquni/resource_bundle.h"
#include "vquni/unicode.h"
#include "vquni/unicode_locale.h"

namespace {

using vquni_test::nameOf;
using vquni_test::probe;

// Made while this file's statics are initialised, whatever the order of the files.
const std::string kItalyAtStartUp = nameOf(Locale::ITALY);
const std::string kUsAtStartUp = nameOf(Locale::US);
const bool kCacheAtStartUp =
    ResourceBundle::getFromCache(UnicodeString("/nonexistent/"), UnicodeString("en"),
                                 UnicodeString(".txt")) == nullptr;
const int kTypeAtStartUp = Unicode::getType(0x0041);

TEST(UnicodeDefaultLocale, ResolvedFromTheEnvironment) {
    EXPECT_EQ(probe("LANG=en_US.UTF-8", "default"), "[en_US.UTF-8|US.UTF-8][en_US.UTF-8|US.UTF-8]");
    EXPECT_EQ(probe("LANG=de_DE", "default"), "[de_DE|DE][de_DE|DE]");
    EXPECT_EQ(probe("LC_ALL=fr_CA LANG=de_DE", "default"), "[fr_CA|CA][fr_CA|CA]");
    // Set but empty: the root locale, resolved again at each call.
    EXPECT_EQ(probe("LC_ALL= LANG=de_DE", "default"), "[|][|]");
    EXPECT_EQ(probe("", "default"), "[C|][C|]");
}

TEST(UnicodeDefaultLocale, IdentifiersIgnoreATurkishDefault) {
    EXPECT_EQ(probe("LANG=tr_TR.UTF-8", "identifiers"), "[it_IT|it_IT]");
    short status = 0;
    Locale::setDefault(Locale("tr_TR"), status);
    EXPECT_EQ(nameOf(Locale(UnicodeString("it"), UnicodeString("it"))), "it_IT");
    // Text case mapping does follow the default's language.
    UnicodeString text("i");
    text.toUpper();
    EXPECT_EQ(text[0], 0x0130);
    status = 3;
    Locale::setDefault(Locale("de"), status);  // an error status changes nothing
    EXPECT_EQ(nameOf(Locale::getDefault()), "tr_TR");
}

TEST(UnicodeDefaultLocale, PredefinedLocalesExistBeforeStaticInitialisation) {
    EXPECT_EQ(kItalyAtStartUp, "it_IT");
    EXPECT_EQ(kUsAtStartUp, "en_US");
    EXPECT_TRUE(kCacheAtStartUp);
    EXPECT_EQ(kTypeAtStartUp, 1);
    const Locale* all[] = {&Locale::ENGLISH, &Locale::FRENCH,   &Locale::GERMAN,
                           &Locale::ITALIAN, &Locale::JAPANESE, &Locale::KOREAN,
                           &Locale::CHINESE, &Locale::SCHINESE, &Locale::TCHINESE,
                           &Locale::FRANCE,  &Locale::GERMANY,  &Locale::ITALY,
                           &Locale::JAPAN,   &Locale::KOREA,    &Locale::CHINA,
                           &Locale::PRC,     &Locale::TAIWAN,   &Locale::UK,
                           &Locale::US,      &Locale::CANADA,   &Locale::CANADA_FRENCH};
    std::string names;
    for (const Locale* l : all) names += nameOf(*l) + " ";
    EXPECT_EQ(names,
              "en fr de it ja ko zh zh_CN zh_TW fr_FR de_DE it_IT ja_JP ko_KR zh_CN zh_CN zh_TW "
              "en_GB en_US en_CA fr_CA ");
    // Copies of the constants are ordinary strings of their own.
    Locale copy(Locale::JAPAN);
    UnicodeString language;
    EXPECT_EQ(nameOf(Locale(copy.getLanguage(language))), "ja");
    EXPECT_EQ(Locale::US.getName(language).hashCode(), UnicodeString("en_US").hashCode());
}

}  // namespace
