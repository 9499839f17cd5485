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
    Formattable(double date, ISDATE) : type_(kDate), double_(date) {}
    Formattable(double value) : type_(kDouble), double_(value) {}
    Formattable(int32_t value) : type_(kLong), long_(value) {}
    Formattable(const UnicodeString& text) : type_(kString), string_(text) {}

    Type getType() const { return type_; }
    // Each answers for its own kind and 0 or empty for another.
    double getDate() const { return type_ == kDate ? double_ : 0; }
    double getDouble() const { return type_ == kDouble ? double_ : 0; }
    int32_t getLong() const { return type_ == kLong ? long_ : 0; }
    const UnicodeString& getString() const { return string_; }

  private:
    Type type_ = kLong;
    double double_ = 0;
    int32_t long_ = 0;
    UnicodeString string_;
};

#endif
