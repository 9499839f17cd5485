// TPlatformUtilities: what the text library needs from the operating system and the
// floating-point unit: the clock, byte order, IEEE 754 special values, a few math helpers,
// decimal-digit counting, the time zone, and where locale data and the default locale id come
// from.
#ifndef VQUNI_PLATFORM_UTILITIES_H
#define VQUNI_PLATFORM_UTILITIES_H

#include <cstdint>

class TPlatformUtilities {
  public:
    // ln 10, a constant so that it is right even during other files' static initialisation.
    static constexpr double LOG10 = 2.302585092994045684017991454684364208;

    // Seconds since 1970-01-01 UTC in 32 bits: the interface's width, which ends in 2038.
    static int32_t getUTCtime();
    static int32_t time();

    static bool isBigEndian();
    static bool isNaN(double number);
    static bool isInfinite(double number);
    static double getNaN();
    static double getInfinity();

    static double floor(double x);
    static double fabs(double x);
    static double modf(double x, double* integer);
    static double fmod(double x, double y);
    static double pow10(int32_t n);
    // The decimal exponent of x; INT16_MIN for zero, negative numbers and NaN, INT16_MAX for
    // infinity.
    static int16_t log10(double x);
    // The decimal places x shows when printed with "%.9g" (negative for large exponents).
    static int32_t digitsAfterDecimal(double x);
    // The adjacent double toward positive (true) or negative infinity.
    static double nextDouble(double d, bool positive);

    static void t_tzset();
    // Seconds west of UTC of the local standard time.
    static long t_timezone();
    // 0: standard, 1: daylight-saving time-zone name; null for any other n.
    static const char* t_tzname(int n);

    // $HOME + "/intlwork/data/locales/", built once; null when HOME is unset or memory ran out.
    static const char* getDefaultDataDirectory();
    // $LC_ALL (set, even empty), else $LANG, else the C library's current locale name; not
    // copied, possibly null. A composite name (categories set differently) gives the
    // character-type category's name instead.
    static const char* getDefaultLocaleID();
};

#endif
