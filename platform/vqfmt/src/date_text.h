// Date and time text for the message format: numeric fields of a date pattern, in UTC.
#ifndef VQFMT_DATE_TEXT_H
#define VQFMT_DATE_TEXT_H

#include "number_text.h"

class UnicodeString;

// True when the pattern holds only the supported numeric fields (y, M up to two letters, d, H,
// m, s), quoted text and characters that are not ASCII letters, with every quote closed.
bool isSupportedDatePattern(const UnicodeString& pattern);

// Appends the date (milliseconds since 1970-01-01 00:00 UTC, whole milliseconds toward zero)
// through a supported pattern.
void appendDate(double millis, const UnicodeString& pattern, Units& out);

#endif
