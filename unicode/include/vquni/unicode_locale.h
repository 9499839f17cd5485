// Locale: a language, optionally narrowed to a country and a variant, held as one identifier
// text such as "en", "fr_CA" or "de_DE_PREEURO". The empty identifier is the root locale. The
// class also keeps the process default locale, the locale data directory and the list of
// installed locales; queries that need locale data read the bundles of that directory.
#ifndef VQUNI_UNICODE_LOCALE_H
#define VQUNI_UNICODE_LOCALE_H

#include <cstdint>

#include "unicode_string.h"

class Locale {
  public:
    enum EPOSIXPortion { kLanguage = 0, kCountry = 1, kVariant = 2 };

    // The root locale.
    constexpr Locale() : fullName_() {}
    // Built from parts: the language is lower-cased and the country and variant upper-cased
    // with the language-neutral rules, so identifiers never depend on the default locale. An
    // empty country adds nothing: de, "" and x give de_X.
    explicit Locale(const UnicodeString& language);
    Locale(const UnicodeString& language, const UnicodeString& country);
    Locale(const UnicodeString& language, const UnicodeString& country,
           const UnicodeString& variant);
    // Parses an identifier text (first 100 bytes; '_' and white space separate at most three
    // words); the language keeps its case, the other words are upper-cased. Null gives the root.
    // White space is the C library's isspace in the current character type.
    Locale(const char* id);
    Locale(const Locale& other);
    Locale& operator=(const Locale& other);
    ~Locale();

    bool operator==(const Locale& other) const { return fullName_ == other.fullName_; }
    bool operator!=(const Locale& other) const { return !(*this == other); }

    UnicodeString& getLanguage(UnicodeString& out) const;
    UnicodeString& getCountry(UnicodeString& out) const;
    UnicodeString& getVariant(UnicodeString& out) const;
    UnicodeString& getName(UnicodeString& out) const;

    // out = the portion of id between the portion's opening underscore (or the start) and the
    // next underscore (or the end); empty when id has fewer underscores.
    static UnicodeString& parsePOSIXID(const UnicodeString& id, UnicodeString& out,
                                       EPOSIXPortion portion);

    // ---- from the locale data (the bundles of getDataDirectory()) ----
    // Tags "ShortLanguage" and "ShortCountry"; out is left as it was when missing.
    UnicodeString& getISO3Language(UnicodeString& out) const;
    UnicodeString& getISO3Country(UnicodeString& out) const;
    // Tag "LocaleID": 1 to 4 hexadecimal units, else 0.
    uint32_t getLCID() const;
    UnicodeString& getDisplayLanguage(const Locale& inLocale, UnicodeString& out) const;
    UnicodeString& getDisplayCountry(const Locale& inLocale, UnicodeString& out) const;
    UnicodeString& getDisplayVariant(const Locale& inLocale, UnicodeString& out) const;
    // "language (country,variant)", the parenthesis only when there is a country or variant.
    UnicodeString& getDisplayName(const Locale& inLocale, UnicodeString& out) const;
    UnicodeString& getDisplayLanguage(UnicodeString& out) const;
    UnicodeString& getDisplayCountry(UnicodeString& out) const;
    UnicodeString& getDisplayVariant(UnicodeString& out) const;
    UnicodeString& getDisplayName(UnicodeString& out) const;

    // ---- process-wide state ----
    // Resolved on first use from $LC_ALL, else $LANG, else the C library's locale, else "en",
    // taken whole (en_US.UTF-8 stays so). An empty answer leaves the default empty, to be
    // resolved again at the next call.
    static const Locale& getDefault();
    // Nothing happens when status is above 0. A set-up operation: not while other threads use
    // the default.
    static void setDefault(const Locale& locale, short& status);
    // The directory of the bundle files, ending in "locale31/"; null when memory ran out.
    static const char* getDataDirectory();
    // path, else $VQ_NLS_DATADIRECTORY, else "."; then "/" when missing and "locale31/". Drops
    // the list of installed locales. A set-up operation. The installed shared libraries need
    // neither path nor variable: in place of "." they use the data directory of their
    // installation (`pkg-config --variable=converterdatadir vqcnv31`).
    static void setDataDirectory(const char* path);
    // The installed locales (from the index bundle), owned by Locale; null with count 0 when
    // memory ran out.
    static const Locale* getAvailableLocales(int32_t& count);
    // Releases the default locale, the data directory and the locale list. A shut-down operation.
    static void terminateLibrary();

    static const char kDefaultLocaleOfLastResort[];  // "en"
    static const char kLanguages[];                  // "Languages"
    static const char kCountries[];                  // "Countries"
    static const char kLocaleID[];                   // "LocaleID"
    static const char kShortLanguage[];              // "ShortLanguage"
    static const char kShortCountry[];               // "ShortCountry"
    static const char kLocaleString[];               // "LocaleString"
    static const char SUB_PATH[];                    // "locale31/"

    // The predefined locales. They are constants in static storage, ready before any code of
    // the program runs, so other files' static constructors may use them.
    static const Locale ENGLISH;
    static const Locale FRENCH;
    static const Locale GERMAN;
    static const Locale ITALIAN;
    static const Locale JAPANESE;
    static const Locale KOREAN;
    static const Locale CHINESE;
    static const Locale SCHINESE;
    static const Locale TCHINESE;
    static const Locale FRANCE;
    static const Locale GERMANY;
    static const Locale ITALY;
    static const Locale JAPAN;
    static const Locale KOREA;
    static const Locale CHINA;
    static const Locale PRC;
    static const Locale TAIWAN;
    static const Locale UK;
    static const Locale US;
    static const Locale CANADA;
    static const Locale CANADA_FRENCH;

  private:
    constexpr Locale(const unsigned short* staticName, int32_t length)
        : fullName_(staticName, length, true) {}
    void build(const UnicodeString& language, const UnicodeString& country,
               const UnicodeString& variant);
    UnicodeString& displayPart(const Locale& inLocale, bool country, UnicodeString& out) const;

    static Locale defaultLocale;

    UnicodeString fullName_;
};

#endif
