// Date and time text (see date_text.h): the proleptic Gregorian calendar in UTC.
#include "date_text.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "unicode_string.h"

namespace {

// One instant broken into UTC calendar fields, filled by fieldsOf and read by appendField. The
// year is signed and counts a year 0, so the year before 1 is 0 and the one before that is -1.
struct Fields {
    int64_t year;
    int month;  // 1-12
    int day;
    int hour;
    int minute;
    int second;
};

// Rounds toward minus infinity, where C++ division truncates toward zero. Times before 1970 depend
// on it: floorDiv(-1, 1000) is -1, so one millisecond before the epoch falls in 23:59:59 of the
// previous day, not in 00:00:00. The divisor must not be zero.
int64_t floorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Days since 1970-01-01 to a civil date (the well-known era algorithm).
void civilFromDays(int64_t days, Fields& f) {
    // Moves day 0 to 1 March of year 0, so a leap day comes last in its year and month lengths
    // follow one formula.
    days += 719468;
    const int64_t era = floorDiv(days, 146097);
    const int64_t dayOfEra = days - era * 146097;
    // The corrections take out leap days before dividing by 365. For the last day of an era,
    // 146096 - 100 + 4 - 1 = 145999 gives year 399; the plain quotient would give 400.
    const int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months count from March as 0. Day 306 gives (1530 + 2) / 153 = 10, which is January, and the
    // day below becomes 306 - 306 + 1 = 1.
    const int64_t mp = (5 * dayOfYear + 2) / 153;
    f.day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    f.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the year that began the March before, so they need one more.
    f.year = yearOfEra + era * 400 + (f.month <= 2);
}

Fields fieldsOf(double millis) {
    // Whole milliseconds toward zero, within the range a 64-bit count holds.
    double whole = std::trunc(millis);
    // Written as a negated comparison so that NaN is caught too and becomes the lower bound.
    // Casting NaN or a value outside the 64-bit range to an integer is undefined.
    if (!(whole > -9.2e18)) whole = -9.2e18;
    if (whole > 9.2e18) whole = 9.2e18;
    const int64_t ms = static_cast<int64_t>(whole);
    // Each step floors, so secondOfDay stays in 0 to 86399. For -1500 ms, seconds is -2, days is
    // -1 and secondOfDay is 86398, or 23:59:58.
    const int64_t seconds = floorDiv(ms, 1000);
    const int64_t days = floorDiv(seconds, 86400);
    const int64_t secondOfDay = seconds - days * 86400;
    Fields f{};
    civilFromDays(days, f);
    f.hour = static_cast<int>(secondOfDay / 3600);
    f.minute = static_cast<int>(secondOfDay / 60 % 60);
    f.second = static_cast<int>(secondOfDay % 60);
    return f;
}

bool isAsciiLetter(unsigned short c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isSupportedField(unsigned short letter, int count) {
    switch (letter) {
        case 'y':
        case 'd':
        case 'H':
        case 'm':
        case 's':
            return true;
        case 'M':
            return count <= 2;  // three or more letters name the month in words
        default:
            return false;
    }
}

// The width is a minimum and leaves out the sign: -5 at width 4 gives "-0005", and 1970 at width 1
// stays "1970".
void appendPadded(int64_t value, int width, Units& out) {
    if (value < 0) {
        out.push_back('-');
        value = -value;
    }
    const std::string digits = std::to_string(value);
    for (int i = static_cast<int>(digits.size()); i < width; ++i) out.push_back('0');
    for (char c : digits) out.push_back(static_cast<unsigned short>(c));
}

void appendField(const Fields& f, unsigned short letter, int count, Units& out) {
    switch (letter) {
        // Adding 100 before the second remainder keeps a negative year within 0 to 99, so year -1
        // prints as 99.
        case 'y':
            // Two letters: the last two digits of the year; otherwise the whole year.
            if (count == 2)
                appendPadded(((f.year % 100) + 100) % 100, 2, out);
            else
                appendPadded(f.year, count, out);
            break;
        case 'M':
            appendPadded(f.month, count, out);
            break;
        case 'd':
            appendPadded(f.day, count, out);
            break;
        case 'H':
            appendPadded(f.hour, count, out);
            break;
        case 'm':
            appendPadded(f.minute, count, out);
            break;
        case 's':
            appendPadded(f.second, count, out);
            break;
    }
}

// Walks the pattern: fields go to `field`, literal units to `literal`. False for an
// unsupported letter or an unclosed quote.
template <typename FieldSink, typename LiteralSink>
bool walk(const UnicodeString& pattern, FieldSink field, LiteralSink literal) {
    const int32_t length = pattern.length();
    for (int32_t i = 0; i < length;) {
        const unsigned short c = pattern[i];
        if (c == '\'') {
            if (i + 1 < length && pattern[i + 1] == '\'') {
                literal('\'');
                i += 2;
                continue;
            }
            // Quoted text to the closing quote; '' inside is one quote.
            ++i;
            for (;;) {
                // The sinks may already have received earlier units when this fails, so a caller
                // that needs all or nothing must check the pattern first.
                if (i >= length) return false;
                if (pattern[i] == '\'') {
                    if (i + 1 < length && pattern[i + 1] == '\'') {
                        literal('\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                literal(pattern[i++]);
            }
        } else if (isAsciiLetter(c)) {
            int count = 0;
            // A run of one letter is a single field and a different letter starts the next, so
            // "yyyyMM" gives y with 4 and M with 2.
            while (i < length && pattern[i] == c) {
                ++count;
                ++i;
            }
            if (!isSupportedField(c, count)) return false;
            field(c, count);
        } else {
            literal(c);
            ++i;
        }
    }
    return true;
}

}  // namespace

// Runs the same walk as appendDate with sinks that do nothing, so checking and formatting cannot
// disagree about the grammar.
bool isSupportedDatePattern(const UnicodeString& pattern) {
    return walk(
        pattern, [](unsigned short, int) {}, [](unsigned short) {});
}

// The result of walk is not looked at, so the pattern must have passed isSupportedDatePattern;
// with another one the text would end at the first unsupported part.
void appendDate(double millis, const UnicodeString& pattern, Units& out) {
    const Fields f = fieldsOf(millis);
    walk(
        pattern, [&](unsigned short letter, int count) { appendField(f, letter, count, out); },
        [&](unsigned short unit) { out.push_back(unit); });
}
