// Locale: a language, optionally narrowed to a country and a variant, held as one identifier
// text such as "en", "fr_CA" or "de_DE_PREEURO". The empty identifier is the root locale.
#ifndef VQUNI_LOCALE_H
#define VQUNI_LOCALE_H

#include "vquni/unicode_string.h"

class Locale {
  public:
    enum EPOSIXPortion { kLanguage = 0, kCountry = 1, kVariant = 2 };

    // The root locale.
    Locale();
    // Built from parts: the language is lower-cased and the country and variant upper-cased
    // with the language-neutral rules, so identifiers never depend on the default locale. An
    // empty country adds nothing: de, "" and x give de_X.
    explicit Locale(const UnicodeString& language);
    Locale(const UnicodeString& language, const UnicodeString& country);
    Locale(const UnicodeString& language, const UnicodeString& country,
           const UnicodeString& variant);
    // Parses an identifier text (first 100 bytes; '_' and white space separate at most three
    // words); the language keeps its case, the other words are upper-cased. Null gives the root.
    Locale(const char* id);
    Locale(const Locale& other);
    Locale& operator=(const Locale& other);
    ~Locale();

    bool operator==(const Locale& other) const { return fullName == other.fullName; }
    bool operator!=(const Locale& other) const { return !(*this == other); }

    UnicodeString& getLanguage(UnicodeString& out) const;
    UnicodeString& getCountry(UnicodeString& out) const;
    UnicodeString& getVariant(UnicodeString& out) const;
    UnicodeString& getName(UnicodeString& out) const;

    // out = the portion of id between the portion's opening underscore (or the start) and the
    // next underscore (or the end); empty when id has fewer underscores.
    static UnicodeString& parsePOSIXID(const UnicodeString& id, UnicodeString& out,
                                       EPOSIXPortion portion);

  private:
    void build(const UnicodeString& language, const UnicodeString& country,
               const UnicodeString& variant);

    UnicodeString fullName;
};

#endif
