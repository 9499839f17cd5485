// The shipped locale bundles read through Locale: display names against the iso-codes gettext
// catalogues (read by Python), three-letter codes against glibc's locale sources, identifiers
// against the language-id map, and the installed list.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "vqtest/command.h"
#include "vquni/lcid_map.h"
#include "vquni/unicode_locale.h"

namespace {

// Compares what Locale reads from the source tree's bundles with the output of child processes,
// turning library text into UTF-8 so that both sides are plain byte strings. The fixture points
// Locale at those bundles and sets en_US as the default before each test. The conversion gives a
// buffer the caller frees, and a null one reads as empty text.
std::string utf8(const UnicodeString& s) {
    char* bytes = s.toCString("UTF-8");
    std::string out = bytes != nullptr ? bytes : "";
    delete[] bytes;
    return out;
}

class UnicodeShippedLocales : public ::testing::Test {
  protected:
    void SetUp() override {
        Locale::setDataDirectory(VQ_SOURCE_DIR "/unicode/data");
        // Has to start at 0, as setDefault ignores the locale when it is handed an error status.
        short status = 0;
        Locale::setDefault(Locale("en_US"), status);
    }
};

TEST_F(UnicodeShippedLocales, DisplayNamesAgreeWithTheGettextCatalogues) {
    const std::string script = R"PY(
import gettext, json
langs = {e['alpha_2']: e['name'] for e in json.load(open('/usr/share/iso-codes/json/iso_639-2.json'))['639-2'] if 'alpha_2' in e}
countries = {e['alpha_2']: e['name'] for e in json.load(open('/usr/share/iso-codes/json/iso_3166-1.json'))['3166-1']}
for ui, catalogue in (('de', 'de'), ('fr_CA', 'fr'), ('ja', 'ja'), ('zh_TW', 'zh_TW'), ('it_IT', 'it')):
    l = gettext.translation('iso_639-2', '/usr/share/locale', [catalogue]).gettext
    c = gettext.translation('iso_3166-1', '/usr/share/locale', [catalogue]).gettext
    for loc in ('fr_CA', 'de_DE', 'ja_JP', 'en_GB'):
        lang, country = loc.split('_')
        print(ui, loc, l(langs[lang]) + ' (' + c(countries[country]) + ')')
)PY";
    std::istringstream lines(
        vqtest::capture(std::string(VQ_PYTHON) + " -c " + vqtest::quote(script)));
    std::string ui, loc, expected;
    int checked = 0;
    while (lines >> ui >> loc && std::getline(lines, expected)) {
        // Reading loc stops at the space after it, so the rest of the line starts with that space;
        // names may hold spaces themselves, hence getline.
        expected.erase(0, 1);
        UnicodeString name;
        EXPECT_EQ(utf8(Locale(loc.c_str()).getDisplayName(Locale(ui.c_str()), name)), expected)
            << loc << " in " << ui;
        ++checked;
    }
    // Five interface languages times four locales; a missing catalogue ends the script early and
    // shows up here as a lower count.
    EXPECT_EQ(checked, 20);
}

TEST_F(UnicodeShippedLocales, CodesAndIdentifiers) {
    const char* locales[] = {"de_DE", "fr_CA", "ja_JP", "zh_TW", "en_GB", "it_IT", "en_US"};
    for (const char* id : locales) {
        const std::string loc(id);
        const std::string glibc =
            vqtest::capture("grep -E '^(lang_term|country_ab3)' /usr/share/i18n/locales/" + loc +
                            " | tr -d '\"' | awk '{print $2}' | tr '\\n' ' '");
        UnicodeString language, country;
        Locale(id).getISO3Language(language);
        Locale(id).getISO3Country(country);
        // Shaped like the pipeline's output, in which each newline became a space, so the last
        // code is followed by one too.
        const std::string ours = utf8(country) + " " + utf8(language) + " ";
        // glibc lists country_ab3 before lang_term.
        EXPECT_EQ(ours, glibc) << id;
        EXPECT_EQ(Locale(id).getLCID(), IGlobalLocales::convertToLCID(id)) << id;
    }
    int32_t count = 0;
    const Locale* installed = Locale::getAvailableLocales(count);
    EXPECT_EQ(count, 15);
    UnicodeString name;
    EXPECT_EQ(utf8(installed[0].getName(name)), "de");
}

}  // namespace
