// UnicodeString: the library's text value, a growable array of UTF-16 units with value
// semantics. It counts and indexes units and never interprets surrogate pairs. Allocation and
// conversion failures leave it "bogus" instead of throwing; callers test isBogus().
#ifndef VQUNI_UNICODE_STRING_H
#define VQUNI_UNICODE_STRING_H

#include <atomic>
#include <climits>
#include <cstdint>
#include <iosfwd>

class Locale;

class UnicodeString {
  public:
    static constexpr int32_t kInvalidHashCode = 0;
    static constexpr int32_t kEmptyHashCode = 1;

    constexpr UnicodeString()
        : chars_(nullptr),
          length_(0),
          capacity_(0),
          hashCode_(kEmptyHashCode),
          notOwned_(false),
          bogus_(false) {}
    UnicodeString(const UnicodeString& other);
    // NUL-terminated UTF-16 text; null gives an empty string.
    UnicodeString(const unsigned short* text);
    // `count` units of text; a negative count or a null text gives an empty string.
    UnicodeString(const unsigned short* text, int32_t count);
    // Each byte becomes the unit of the same value 0-255 (no character-set conversion).
    UnicodeString(const char* text);
    // Aliases the caller's buffer: written in place while the text fits, never freed; when the
    // text outgrows it, the string moves to a buffer of its own.
    UnicodeString(unsigned short* buffer, int32_t length, int32_t capacity);
    // Text in a named character set, converted to UTF-16. On failure the string is bogus and
    // holds the bytes widened one by one.
    UnicodeString(const char* text, const char* charset);
    UnicodeString& operator=(const UnicodeString& other);
    ~UnicodeString();

    // ---- state and units ----
    int32_t length() const { return length_; }
    int32_t capacity() const { return capacity_; }
    bool isBogus() const { return bogus_; }
    // True while the buffer belongs to the caller of the aliasing constructor.
    bool isAliased() const { return notOwned_; }
    unsigned short operator[](int32_t offset) const { return chars_[offset]; }
    // The unit buffer itself (null while the capacity is 0). Writing units up to length() is
    // allowed; a writer that changes units must change the length through resize(), which also
    // drops the cached hash.
    unsigned short* buffer() { return chars_; }
    const unsigned short* buffer() const { return chars_; }

    // ---- comparison: -1, 0 or 1 by unsigned unit order, a proper prefix being less ----
    bool operator==(const UnicodeString& other) const;
    bool operator!=(const UnicodeString& other) const { return !(*this == other); }
    int8_t compare(const UnicodeString& text) const;
    int8_t compare(int32_t start, int32_t length, const UnicodeString& text, int32_t textStart,
                   int32_t textLength) const;
    int8_t compareBetween(int32_t start, int32_t limit, const UnicodeString& text,
                          int32_t textStart, int32_t textLimit) const;
    int8_t compare(const unsigned short* text) const;
    int8_t compare(const unsigned short* text, int32_t length) const;
    int8_t compare(const char* text) const;
    int32_t compareIgnoreCase(const UnicodeString& text) const;
    int32_t compareIgnoreCase(const unsigned short* text) const;
    int32_t compareIgnoreCase(const unsigned short* text, int32_t length) const;
    int32_t compareIgnoreCase(const char* text) const;
    int32_t compareIgnoreCase(const char* text, const char* charset) const;

    // ---- search: unit offsets, -1 when absent or when either string is bogus ----
    int32_t indexOf(const UnicodeString& text, int32_t start = 0, int32_t length = -1) const;
    int32_t indexOf(unsigned short unit, int32_t start = 0, int32_t length = -1) const;
    // The window ends before limit (negative or too large: the length) and covers length units
    // (negative or more than limit: all units before limit).
    int32_t lastIndexOf(const UnicodeString& text, int32_t limit = -1, int32_t length = -1) const;
    int32_t lastIndexOf(unsigned short unit, int32_t limit = -1, int32_t length = -1) const;
    bool startsWith(const UnicodeString& text) const;
    bool endsWith(const UnicodeString& text) const;

    // ---- extraction ----
    UnicodeString& extract(int32_t start, int32_t length, UnicodeString& target) const;
    UnicodeString& extractBetween(int32_t start, int32_t limit, UnicodeString& target) const;
    // Copies the units of the range that lie inside the string, without a terminator.
    void extract(int32_t start, int32_t length, unsigned short* dst) const;
    // The same, keeping the low byte of each unit.
    void extract(int32_t start, int32_t length, char* dst) const;

    // ---- modification ----
    UnicodeString& replace(int32_t start, int32_t length, const UnicodeString& text,
                           int32_t textStart = 0, int32_t textLength = INT32_MAX);
    UnicodeString& replace(int32_t start, int32_t length, const unsigned short* text);
    UnicodeString& replace(int32_t start, int32_t length, const unsigned short* text,
                           int32_t count);
    UnicodeString& replace(int32_t start, int32_t length, const char* text);
    UnicodeString& replaceBetween(int32_t start, int32_t limit, const UnicodeString& text,
                                  int32_t textStart = 0, int32_t textLimit = INT32_MAX);
    UnicodeString& operator+=(const UnicodeString& text);
    UnicodeString& insert(int32_t position, const UnicodeString& text);
    UnicodeString& remove(int32_t start = 0, int32_t length = INT32_MAX);
    UnicodeString& removeBetween(int32_t start, int32_t limit = INT32_MAX);
    // Replaces every oldText in the window, left to right; an empty oldText changes nothing.
    void findAndReplace(const UnicodeString& oldText, const UnicodeString& newText,
                        int32_t start = 0, int32_t length = -1);
    // Drops leading and trailing units at or below U+0020 and space separators.
    UnicodeString& trim();
    UnicodeString& trim(UnicodeString& result) const;
    bool padLeading(int32_t targetLength, unsigned short pad = 0x0020);
    bool padTrailing(int32_t targetLength, unsigned short pad = 0x0020);
    bool truncate(int32_t targetLength);
    UnicodeString& reverse();
    UnicodeString& reverse(int32_t start, int32_t limit);
    // Sets the length, growing the buffer to length * 3 / 2 + 64 units when length reaches the
    // capacity; units beyond the old length are undefined. Ignored on a bogus string.
    UnicodeString& resize(int32_t length);
    // Case mapping with the language rules of "tr", "el" and "de"; without an argument, those
    // of the default locale.
    UnicodeString& toLower();
    UnicodeString& toUpper();
    UnicodeString& toLower(const Locale& locale);
    UnicodeString& toUpper(const Locale& locale);
    void setToBogus();

    // ---- access ----
    // The units followed by a NUL; null for a bogus string. The terminator is written only when
    // missing, so strings with room (every string grown by this class) are not written to.
    const unsigned short* getUniChars() const;
    operator const unsigned short*() const { return getUniChars(); }
    // Hands the buffer to the caller (freed with delete[]); the string becomes empty.
    unsigned short* orphanStorage();
    int32_t hashCode() const;
    int32_t numDisplayCells(int32_t start = 0, int32_t length = INT32_MAX,
                            bool ambiguousIsWide = true) const;
    // New NUL-terminated text in the named character set (delete[]); the low bytes when the
    // conversion fails.
    char* toCString(const char* charset) const;
    // New text of the low byte of every unit and a NUL (delete[]); null when memory is short.
    char* toCStringTruncate() const;

    // ---- helpers on plain arrays ----
    static int32_t lengthOf(const unsigned short* text);
    static int32_t lengthOf(const char* text);
    // Safe for overlapping ranges.
    static void copy(const unsigned short* src, unsigned short* dst, int32_t count);
    static void copy(const char* src, unsigned short* dst, int32_t count);
    static void copy(const unsigned short* src, char* dst, int32_t count);

  private:
    friend class Locale;
    // Read-only text in static storage, NUL-terminated after `length` units: usable during
    // constant initialisation (the predefined locales), never written or freed.
    constexpr UnicodeString(const unsigned short* staticText, int32_t length, bool)
        : chars_(const_cast<unsigned short*>(staticText)),
          length_(length),
          capacity_(length + 1),
          hashCode_(kInvalidHashCode),
          notOwned_(true),
          bogus_(false) {}

    void caseMap(const Locale& locale, bool upper);
    UnicodeString& replaceUnits(int32_t start, int32_t length, const unsigned short* units,
                                int32_t count);
    void releaseBuffer();
    void dropHash() { hashCode_.store(kInvalidHashCode, std::memory_order_relaxed); }
    void terminateIfRoom();

    unsigned short* chars_;
    int32_t length_;
    int32_t capacity_;
    // Relaxed atomic: hashCode() const fills it, and strings shared from caches may be hashed by
    // several threads at once.
    mutable std::atomic<int32_t> hashCode_;
    bool notOwned_;
    bool bogus_;
};

// Units U+0020..U+007E and U+000A as characters, others as "[$" hex "]".
std::ostream& operator<<(std::ostream& stream, const UnicodeString& text);

#endif
