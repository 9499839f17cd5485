// Formattable: one argument of a message format, a date, a double, a 32-bit long or a string.
#ifndef VQFMT_FORMATTABLE_H
#define VQFMT_FORMATTABLE_H

#include <cstdint>

#include "unicode_string.h"

class Formattable {
  public:
    enum Type { kDate = 0, kDouble = 1, kLong = 2, kString = 3 };
    // Tag of the date constructor: a date is a double of milliseconds since 1970-01-01 UTC.
    enum ISDATE { kIsDate };

    // The long 0.
    Formattable() = default;
    Formattable(double date, ISDATE) : fType(kDate), fDouble(date) {}
    Formattable(double value) : fType(kDouble), fDouble(value) {}
    Formattable(int32_t value) : fType(kLong), fLong(value) {}
    Formattable(const UnicodeString& text) : fType(kString), fString(text) {}

    Type getType() const { return fType; }
    // Each answers for its own kind and 0 or empty for another.
    double getDate() const { return fType == kDate ? fDouble : 0; }
    double getDouble() const { return fType == kDouble ? fDouble : 0; }
    int32_t getLong() const { return fType == kLong ? fLong : 0; }
    const UnicodeString& getString() const { return fString; }

  private:
    Type fType = kLong;
    double fDouble = 0;
    int32_t fLong = 0;
    UnicodeString fString;
};

#endif
