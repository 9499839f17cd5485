// Decimal text of numbers (see number_text.h).
#include "number_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "unicode_locale.h"

namespace {

const unsigned short kInfinity = 0x221E;

// The integer digits and fraction digits of a non-negative decimal, grouped and separated.
void appendDigits(const std::string& integer, const std::string& fraction,
                  const NumberSymbols& symbols, Units& out) {
    for (size_t i = 0; i < integer.size(); ++i) {
        if (i > 0 && (integer.size() - i) % 3 == 0) out.push_back(symbols.grouping);
        out.push_back(static_cast<unsigned short>(integer[i]));
    }
    if (fraction.empty()) return;
    out.push_back(symbols.decimal);
    for (char c : fraction) out.push_back(static_cast<unsigned short>(c));
}

// Adds one unit in the last place of a digit string; true when it carried out of the front.
bool incrementDigits(std::string& digits) {
    for (size_t i = digits.size(); i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return false;
        }
        digits[i] = '0';
    }
    digits.insert(digits.begin(), '1');
    return true;
}

}  // namespace

NumberSymbols symbolsFor(const Locale& locale) {
    UnicodeString language;
    locale.getLanguage(language);
    if (language.compareIgnoreCase("de") == 0) return {'.', ','};
    return {',', '.'};
}

void appendLong(int64_t value, const NumberSymbols& symbols, Units& out) {
    if (value < 0) out.push_back('-');
    const uint64_t magnitude =
        value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    appendDigits(std::to_string(magnitude), "", symbols, out);
}

void appendDouble(double value, int maxFraction, const NumberSymbols& symbols, Units& out) {
    if (std::isnan(value)) {
        for (char c : std::string("NaN")) out.push_back(static_cast<unsigned short>(c));
        return;
    }
    if (std::signbit(value)) out.push_back('-');
    const double magnitude = std::fabs(value);
    if (std::isinf(magnitude)) {
        out.push_back(kInfinity);
        return;
    }
    // Shortest round-trip form d.ddde±x: the digits, and how many of them precede the point.
    char text[64];
    const auto written =
        std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific);
    const std::string scientific(text, written.ptr);
    const size_t e = scientific.find('e');
    std::string digits = scientific.substr(0, e);
    if (digits.size() > 1) digits.erase(1, 1);  // the point
    long point = std::strtol(scientific.c_str() + e + 1, nullptr, 10) + 1;
    if (magnitude == 0) {
        digits = "0";
        point = 1;
    }
    // Round at maxFraction places after the point.
    const long keep = point + maxFraction;
    if (static_cast<long>(digits.size()) > keep) {
        bool up = false;
        if (keep >= 0) {
            const char first = digits[static_cast<size_t>(keep)];
            const bool restNonZero =
                digits.find_first_not_of('0', static_cast<size_t>(keep) + 1) != std::string::npos;
            if (first > '5' || (first == '5' && restNonZero)) {
                up = true;
            } else if (first == '5') {
                // A tie of the shortest digits: the exact binary value decides, as correctly
                // rounded printf output shows (the value has fraction digits, so it is far below
                // 2^53 and its integer digits are exact there).
                char exact[400];
                std::snprintf(exact, sizeof exact, "%.*f", maxFraction, magnitude);
                std::string all(exact);
                const size_t dot = all.find('.');
                std::string integer = all.substr(0, dot);
                std::string fraction = dot == std::string::npos ? "" : all.substr(dot + 1);
                while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
                appendDigits(integer, fraction, symbols, out);
                return;
            }
        }
        digits.resize(keep > 0 ? static_cast<size_t>(keep) : 0);
        if (up) {
            if (incrementDigits(digits)) ++point;
        } else if (digits.empty()) {
            digits = "0";
            point = 1;
        }
    }
    std::string integer;
    std::string fraction;
    if (point <= 0) {
        integer = "0";
        fraction = std::string(static_cast<size_t>(-point), '0') + digits;
    } else if (static_cast<size_t>(point) >= digits.size()) {
        integer = digits + std::string(static_cast<size_t>(point) - digits.size(), '0');
    } else {
        integer = digits.substr(0, static_cast<size_t>(point));
        fraction = digits.substr(static_cast<size_t>(point));
    }
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    if (integer.empty()) integer = "0";
    appendDigits(integer, fraction, symbols, out);
}
