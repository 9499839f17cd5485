// MessageString: a deferred message, a bundle name, a key and up to eleven typed arguments,
// held as one line of export text ("a.b k #count 2 #long a #string x%20y") and formatted later
// for any locale with the key's value as the pattern.
#ifndef VQRES_MESSAGE_STRING_H
#define VQRES_MESSAGE_STRING_H

class Formattable;
class Locale;
class PropertyResourceBundle;
class UnicodeString;

class MessageString {
  public:
    // Builds the export text; status kResSuccess, or NLS_MEMORY_ALLOCATION_FAILED.
    MessageString(const char* bundleName, const char* key, const Formattable* arguments, int count);
    // Keeps a copy of the export text without checking it; status kResSuccess, or
    // NLS_MEMORY_ALLOCATION_FAILED.
    explicit MessageString(const char* exportText);
    ~MessageString();
    MessageString(const MessageString&) = delete;
    MessageString& operator=(const MessageString&) = delete;

    long status() const { return status_; }
    operator const char*() const { return exportText_; }

    // The message formatted with the key's pattern from the bundle; a new string the caller
    // owns, empty on failure, which leaves its code in status(): the bundle's status for a
    // missing bundle or key, NLS_PARAM_ERROR or NLS_MESSAGE_FORMAT_ERROR for the format.
    UnicodeString* getString(PropertyResourceBundle* bundle, const Locale* locale);
    // Through the bundle of the locale, with fallback to the default locale.
    UnicodeString* getString(const Locale* locale);
    // Through the most preferred language of an Accept-Language text (none: the default locale).
    UnicodeString* getString(const char* acceptLanguage);

    // Escapes the 13 bytes % space ? # : + & * " < > CR LF as %xx into out (at least three
    // times the length of `in` plus one; allocated with malloc when null). Returns out.
    static char* util_escape(char* out, const char* in);
    // Replaces each %xx by its byte, in place.
    static void util_unescape(char* text);
    // "#count n" and one item per argument (malloc'ed), or null when memory ran out.
    static char* util_pack_formattable(const Formattable* arguments, int count);
    // The arguments of an export text: count + 1 values (delete[]), count at most 10,000.
    static Formattable* util_unpack_formattable(const char* exportText, int& count);
    // 1 when the text's "name key #count n" head agrees with its number of '#' items.
    int validate_resource(const char* text) const;

  private:
    UnicodeString* fail(long status);

    long status_;
    char* exportText_;
};

#endif
