// TPlatformUtilities over glibc and libm. Caches are function-local statics, built once and
// safe to read from any thread.
#include "vquni/platform_utilities.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <new>

namespace {

// Supplies time, floating-point and environment services on top of the C library. The tests and
// steps on doubles work on the raw 64 bits, which bitsOf and fromBits copy in and out and the
// three masks divide into sign, exponent and fraction. The time zone and locale functions read
// state owned by the C library or the environment, so their results follow changes made there.
uint64_t bitsOf(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return bits;
}

// Copies the bytes, because reading a double through an integer pointer would break the aliasing
// rules.
double fromBits(uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// The layout of an IEEE 754 double: 1 sign bit, 11 exponent bits and 52 fraction bits. An exponent
// of all ones marks an infinity if the fraction is zero and a NaN otherwise.
const uint64_t kExponentMask = 0x7FF0000000000000ull;
const uint64_t kFractionMask = 0x000FFFFFFFFFFFFFull;
const uint64_t kSignMask = 0x8000000000000000ull;

}  // namespace

int32_t TPlatformUtilities::getUTCtime() {
    return static_cast<int32_t>(std::time(nullptr));
}

int32_t TPlatformUtilities::time() {
    return getUTCtime();
}

bool TPlatformUtilities::isBigEndian() {
    // The lowest byte in memory of the value 1 is 0 only when the high byte comes first.
    static const bool kBigEndian = [] {
        const uint16_t probe = 1;
        unsigned char first;
        std::memcpy(&first, &probe, 1);
        return first == 0;
    }();
    return kBigEndian;
}

bool TPlatformUtilities::isNaN(double number) {
    const uint64_t bits = bitsOf(number);
    return (bits & kExponentMask) == kExponentMask && (bits & kFractionMask) != 0;
}

bool TPlatformUtilities::isInfinite(double number) {
    const uint64_t bits = bitsOf(number);
    return (bits & kExponentMask) == kExponentMask && (bits & kFractionMask) == 0;
}

double TPlatformUtilities::getNaN() {
    static const double kNaN = fromBits(0x7FF8000000000000ull);
    return kNaN;
}

double TPlatformUtilities::getInfinity() {
    static const double kInfinity = fromBits(0x7FF0000000000000ull);
    return kInfinity;
}

double TPlatformUtilities::floor(double x) {
    return std::floor(x);
}
double TPlatformUtilities::fabs(double x) {
    return std::fabs(x);
}
double TPlatformUtilities::modf(double x, double* integer) {
    return std::modf(x, integer);
}
double TPlatformUtilities::fmod(double x, double y) {
    return std::fmod(x, y);
}
double TPlatformUtilities::pow10(int32_t n) {
    return std::pow(10.0, n);
}

// Gives the decimal exponent of x, so 250 gives 2 and 0.05 gives -2. Zero, negative numbers and
// NaN give the smallest 16-bit value, positive infinity the largest.
int16_t TPlatformUtilities::log10(double x) {
    // floor() of an infinity or NaN does not fit 16 bits: answer those cases first.
    if (std::isnan(x) || x <= 0) return std::numeric_limits<int16_t>::min();
    if (std::isinf(x)) return std::numeric_limits<int16_t>::max();
    const double b = std::log(x) / LOG10;
    const int16_t e = static_cast<int16_t>(std::floor(b));
    // The quotient can come out just under a whole number: if 1000 yields 2.9999999999999996,
    // floor says 2, and the comparison with 10^3 corrects it to 3.
    if (b > 0 && x >= pow10(e + 1)) return static_cast<int16_t>(e + 1);
    // The opposite case below 1, where rounding has lifted the quotient to an exponent that x does
    // not reach.
    if (b < 0 && x < pow10(e)) return static_cast<int16_t>(e - 1);
    return e;
}

int32_t TPlatformUtilities::digitsAfterDecimal(double x) {
    char text[20];
    std::snprintf(text, sizeof text, "%.9g", std::fabs(x));
    const char* point = std::strchr(text, '.');
    if (point == nullptr) return 0;
    const char* exponent = std::strchr(point, 'e');
    int32_t places = static_cast<int32_t>(
        (exponent != nullptr ? exponent : point + std::strlen(point)) - point - 1);
    // A negative exponent adds places: 1.5e-7 prints as "1.5e-07", so 1 - (-7) = 8.
    if (exponent != nullptr) places -= static_cast<int32_t>(std::strtol(exponent + 1, nullptr, 10));
    return places;
}

// Steps to the neighbouring double, upwards if positive is true. Without the sign, neighbouring
// doubles have neighbouring bit patterns, so 1.0 (0x3FF0000000000000) is followed by
// 0x3FF0000000000001. NaN is returned as it is.
double TPlatformUtilities::nextDouble(double d, bool positive) {
    if (isNaN(d)) return d;
    const uint64_t bits = bitsOf(d);
    const uint64_t sign = bits & kSignMask;
    uint64_t magnitude = bits & ~kSignMask;
    // From either zero the next value is the smallest subnormal, with the sign of the direction.
    if (magnitude == 0) return fromBits((positive ? 0 : kSignMask) | 1);
    const bool negative = sign != 0;
    // The step leads towards zero, so the magnitude shrinks; from an infinity it reaches the
    // largest finite value.
    if (negative == positive) {
        --magnitude;
    } else if (magnitude != kExponentMask) {
        ++magnitude;
    }
    return fromBits(sign | magnitude);
}

void TPlatformUtilities::t_tzset() {
    tzset();
}

// Seconds west of UTC, as glibc keeps them; t_tzset must have run first to set them.
long TPlatformUtilities::t_timezone() {
    return timezone;
}

const char* TPlatformUtilities::t_tzname(int n) {
    return n == 0 || n == 1 ? tzname[n] : nullptr;
}

// The result is kept for the life of the process, so later changes of HOME have no effect, and a
// null is kept too.
const char* TPlatformUtilities::getDefaultDataDirectory() {
    // Made once; null without HOME or when memory ran out.
    static const char* const kDirectory = []() -> const char* {
        const char* home = std::getenv("HOME");
        if (home == nullptr) return nullptr;
        const char kBelowHome[] = "/intlwork/data/locales/";
        const size_t length = std::strlen(home);
        // sizeof counts the terminator, so no extra byte is needed.
        char* text = new (std::nothrow) char[length + sizeof kBelowHome];
        if (text == nullptr) return nullptr;
        std::memcpy(text, home, length);
        std::memcpy(text + length, kBelowHome, sizeof kBelowHome);
        return text;
    }();
    return kDirectory;
}

// LC_ALL wins over LANG, and a variable that is set but empty is returned as an empty string. The
// text belongs to the environment or the C library, so callers should copy it.
const char* TPlatformUtilities::getDefaultLocaleID() {
    if (const char* all = std::getenv("LC_ALL")) return all;
    if (const char* lang = std::getenv("LANG")) return lang;
    // A null argument only queries. When the categories differ, glibc answers with a list such as
    // "LC_CTYPE=...;...", which is no locale name, so the single category is asked for instead.
    const char* current = std::setlocale(LC_ALL, nullptr);
    if (current != nullptr &&
        (std::strchr(current, ';') != nullptr || std::strchr(current, '=') != nullptr))
        current = std::setlocale(LC_CTYPE, nullptr);
    return current;
}
