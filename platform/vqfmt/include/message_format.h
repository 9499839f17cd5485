// MessageFormat: a pattern of literal text and numbered arguments, formatted for a locale.
//   {n}                     the argument as it is: numbers as {n,number}, strings unchanged,
//                           dates as yyyy-MM-dd HH:mm:ss
//   {n,number}              grouping, at most 3 fraction digits, rounded half to even
//   {n,number,integer}      the same without fraction digits
//   {n,date} / {n,time}     yyyy-MM-dd / HH:mm:ss
//   {n,date,P} / {n,time,P} the pattern P of the numeric fields yyyy, yy, M, MM, d, dd, H, HH,
//                           m, mm, s, ss, quoted text and other characters
// Text between single quotes is literal ('' is one quote). An argument index beyond the count
// given to format() prints "{n}". Dates are milliseconds since 1970, shown in UTC. Numbers
// group with "," and show "." for the root locale, English and every other language except
// German, which uses "." and ",". Statuses: 0 is success; a status above 0 is an error, and
// a call given one returns at once.
#ifndef VQFMT_MESSAGE_FORMAT_H
#define VQFMT_MESSAGE_FORMAT_H

#include <cstdint>
#include <vector>

#include "field_position.h"
#include "formattable.h"
#include "unicode_locale.h"
#include "unicode_string.h"

class MessageFormat {
  public:
    static constexpr short kSyntaxError = 1;        // an unmatched brace or a bad argument index
    static constexpr short kUnsupportedFormat = 2;  // a format type or pattern outside the set
    static constexpr short kIllegalArgument = 3;    // an argument of the wrong kind for its format

    // Parses the pattern for the default locale.
    MessageFormat(const UnicodeString& pattern, short& status);
    MessageFormat(const UnicodeString& pattern, const Locale& locale, short& status);
    virtual ~MessageFormat();
    MessageFormat(const MessageFormat&) = default;
    MessageFormat& operator=(const MessageFormat&) = default;

    virtual void setLocale(const Locale& locale);
    virtual const Locale& getLocale() const;

    // Appends the formatted text to result. The position is not filled in.
    UnicodeString& format(const Formattable* arguments, int32_t count, UnicodeString& result,
                          FieldPosition& position, short& status) const;

  private:
    enum class Kind { kLiteral, kPlain, kNumber, kInteger, kDate, kTime };
    struct Element {
        Kind kind;
        UnicodeString text;  // the literal, or the date pattern (empty: the default)
        int32_t index;
    };

    void applyPattern(const UnicodeString& pattern, short& status);
    void addArgument(const UnicodeString& index, const UnicodeString& type,
                     const UnicodeString& modifier, short& status);

    std::vector<Element> elements_;
    Locale locale_;
};

#endif
