// Decimal text of numbers for the message format: grouping by thousands, at most a given
// number of fraction digits rounded half to even, and the separators of a locale.
#ifndef VQFMT_NUMBER_TEXT_H
#define VQFMT_NUMBER_TEXT_H

#include <cstdint>
#include <vector>

class Locale;

using Units = std::vector<unsigned short>;

struct NumberSymbols {
    unsigned short grouping;
    unsigned short decimal;
};

NumberSymbols symbolsFor(const Locale& locale);

// The double's shortest round-trip digits, rounded to maxFraction fraction digits; a tie of
// those digits is decided by the exact binary value. NaN is "NaN", infinities "∞" and "-∞".
void appendDouble(double value, int maxFraction, const NumberSymbols& symbols, Units& out);
void appendLong(int64_t value, const NumberSymbols& symbols, Units& out);

#endif
