// TPlatformUtilities against Python (math.nextafter, '%.9g', log10, time.timezone) and the
// default locale id and data directory in child processes with controlled environments.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "unicode_test_support.h"
#include "vqtest/command.h"
#include "vquni/platform_utilities.h"

namespace {

using vquni_test::probe;

using P = TPlatformUtilities;

// Equality on doubles treats 0.0 and -0.0 as the same and a NaN as unequal to itself, so the exact
// checks below compare representations instead. The copy through memcpy avoids the undefined
// behaviour of reading a double through an integer pointer.
uint64_t bitsOf(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return bits;
}

// Runs a Python snippet over the numbers (passed as exact hexadecimal floats) and reads one
// answer per number.
std::vector<std::string> python(const std::string& expression, const std::vector<double>& xs) {
    std::ostringstream args;
    // "%a" loses no bits, so float.fromhex rebuilds the same double; infinities travel as "inf"
    // and "-inf", which it also accepts. Negative numbers are not taken for interpreter options,
    // because Python hands everything after the -c script to sys.argv.
    for (double x : xs) {
        char hex[64];
        std::snprintf(hex, sizeof hex, "%a", x);
        args << " " << hex;
    }
    const std::string script =
        "import math, sys\n"
        "for a in sys.argv[1:]:\n"
        "    x = float.fromhex(a)\n"
        "    print(" +
        expression + ")";
    std::istringstream out(
        vqtest::capture(std::string(VQ_PYTHON) + " -c " + vqtest::quote(script) + args.str()));
    std::vector<std::string> answers;
    std::string line;
    while (std::getline(out, line)) answers.push_back(line);
    // A mismatch is recorded without stopping the test, which is why the callers' loops are also
    // bounded by the number of answers.
    EXPECT_EQ(answers.size(), xs.size());
    return answers;
}

// The set holds both ends of the range, the smallest subnormal and the largest finite double, and
// values on either side of a power of ten, such as 99999.0 and 100000.0.
const std::vector<double> kSamples = {1.0,      10.0,     1000.0, 0.001,    0.5,
                                      9.999999, 1e-300,   1e300,  123.456,  7e-5,
                                      99999.0,  100000.0, 1e23,   4.9e-324, 1.7976931348623157e308,
                                      0.1,      0.3,      2.5e-7, 1.5e10};

TEST(UnicodePlatformUtilities, DecimalExponentAgreesWithPython) {
    // Python's log10 is exact at powers of ten, which the floor of ln(x)/ln(10) is not; the
    // correction step must make up for that. (1e23 is left out: the double nearest to it lies
    // below 10^23, and Python's rounded logarithm answers 23 where the exponent is 22.)
    std::vector<double> xs;
    for (double x : kSamples)
        if (x != 1e23) xs.push_back(x);
    const std::vector<std::string> expected = python("math.floor(math.log10(x))", xs);
    for (size_t i = 0; i < xs.size() && i < expected.size(); ++i)
        EXPECT_EQ(std::to_string(P::log10(xs[i])), expected[i]) << xs[i];
    EXPECT_EQ(P::log10(1e23), 22);
    EXPECT_EQ(P::log10(1000.0), 3);
    EXPECT_EQ(P::log10(0.001), -3);
    // The logarithm is about -0.301, so this separates rounding down (-1) from truncation (0).
    EXPECT_EQ(P::log10(0.5), -1);
    // Outside the logarithm's domain: defined answers, no undefined conversion.
    EXPECT_EQ(P::log10(0.0), INT16_MIN);
    EXPECT_EQ(P::log10(-5.0), INT16_MIN);
    EXPECT_EQ(P::log10(P::getNaN()), INT16_MIN);
    EXPECT_EQ(P::log10(P::getInfinity()), INT16_MAX);
}

TEST(UnicodePlatformUtilities, DecimalPlacesFollowPythonsFormatting) {
    // The lambda takes the digits after the point in the mantissa and subtracts the exponent:
    // 1.25e-7 prints as "1.25e-07", giving 2 + 7 = 9, and 1.5e10 prints as "1.5e+10", giving 1 -
    // 10 = -9. Text without a point counts as 0 even with an exponent, so 7e-5 ("7e-05") gives 0.
    const std::vector<std::string> expected = python(
        "(lambda t: 0 if '.' not in t else (len(t.split('e')[0].split('.')[1]) - "
        "(int(t.split('e')[1]) if 'e' in t else 0)))('%.9g' % abs(x))",
        kSamples);
    for (size_t i = 0; i < kSamples.size() && i < expected.size(); ++i)
        EXPECT_EQ(std::to_string(P::digitsAfterDecimal(kSamples[i])), expected[i]) << kSamples[i];
    EXPECT_EQ(P::digitsAfterDecimal(0.5), 1);
    EXPECT_EQ(P::digitsAfterDecimal(0.125), 3);
    EXPECT_EQ(P::digitsAfterDecimal(-0.125), 3);
    EXPECT_EQ(P::digitsAfterDecimal(1.25e-7), 9);
    EXPECT_EQ(P::digitsAfterDecimal(1.5e10), -9);
    EXPECT_EQ(P::digitsAfterDecimal(100.0), 0);
}

TEST(UnicodePlatformUtilities, AdjacentDoublesAgreeWithMathNextafter) {
    const double inf = P::getInfinity();
    std::vector<double> xs = kSamples;
    // These add the crossings around zero, the smallest normal double, whose lower neighbour is
    // subnormal, and the infinities.
    for (double x : {0.0, -0.0, -1.0, -4.9e-324, 2.2250738585072014e-308, inf, -inf})
        xs.push_back(x);
    const std::vector<std::string> up = python("math.nextafter(x, math.inf).hex()", xs);
    const std::vector<std::string> down = python("math.nextafter(x, -math.inf).hex()", xs);
    for (size_t i = 0; i < xs.size() && i < up.size() && i < down.size(); ++i) {
        // Python writes zero's neighbours the same way: compare the values it names.
        const double expectUp = std::strtod(up[i].c_str(), nullptr);
        const double expectDown = std::strtod(down[i].c_str(), nullptr);
        const std::string pyUp = up[i] == "inf" ? "inf" : up[i];
        // Comparing bits makes the sign of zero count: one step up from -4.9e-324 must give -0.0,
        // not 0.0.
        EXPECT_EQ(bitsOf(P::nextDouble(xs[i], true)),
                  bitsOf(pyUp == "inf" ? inf : (up[i] == "-inf" ? -inf : expectUp)))
            << xs[i];
        EXPECT_EQ(bitsOf(P::nextDouble(xs[i], false)),
                  bitsOf(down[i] == "-inf" ? -inf : (down[i] == "inf" ? inf : expectDown)))
            << xs[i];
    }
    // Stepping outward from infinity stays there, while stepping inward lands on the largest
    // finite double.
    EXPECT_EQ(P::nextDouble(inf, true), inf);
    EXPECT_EQ(P::nextDouble(inf, false), std::numeric_limits<double>::max());
    EXPECT_TRUE(P::isNaN(P::nextDouble(P::getNaN(), true)));
}

TEST(UnicodePlatformUtilities, SpecialValuesAndByteOrder) {
    EXPECT_TRUE(P::isNaN(P::getNaN()));
    EXPECT_FALSE(P::isInfinite(P::getNaN()));
    EXPECT_TRUE(P::isInfinite(P::getInfinity()));
    EXPECT_TRUE(P::isInfinite(-P::getInfinity()));
    EXPECT_FALSE(P::isNaN(P::getInfinity()));
    EXPECT_FALSE(P::isNaN(1.0));
    // The shift keeps the sign, the 11 exponent bits and the top four fraction bits; 0x7FF8 is a
    // quiet NaN with its sign clear.
    EXPECT_EQ(bitsOf(P::getNaN()) >> 48, 0x7FF8u);
    EXPECT_EQ(bitsOf(P::getInfinity()), 0x7FF0000000000000ull);
    // The sign bit must not affect NaN detection.
    EXPECT_TRUE(P::isNaN(-std::nan("")));
    // This holds only on a little-endian host.
    EXPECT_FALSE(P::isBigEndian());
    // LOG10 is the natural logarithm of ten, the divisor that turns ln(x) into a decimal
    // logarithm.
    EXPECT_DOUBLE_EQ(P::LOG10, std::log(10.0));
    EXPECT_EQ(P::pow10(3), 1000.0);
    EXPECT_EQ(P::pow10(-2), 0.01);
    double integer = 0;
    EXPECT_EQ(P::modf(2.75, &integer), 0.75);
    EXPECT_EQ(integer, 2.0);
    EXPECT_EQ(P::fmod(7.5, 2.0), 1.5);
    EXPECT_EQ(P::floor(-1.5), -2.0);
    EXPECT_EQ(P::fabs(-1.5), 1.5);
    // The clock may tick between the two readings, hence the tolerance of one second.
    const int32_t now = P::getUTCtime();
    EXPECT_LE(std::abs(static_cast<long>(now) - static_cast<long>(std::time(nullptr))), 1L);
}

TEST(UnicodePlatformUtilities, TimeZoneAgreesWithPython) {
    const std::string zone = "America/New_York";
    // The TZ prefix applies to the child alone, so its answer does not depend on this process's
    // own zone.
    const std::string expected = vqtest::captureLine(
        "TZ=" + zone + " " + VQ_PYTHON +
        " -c 'import time; print(time.timezone, time.tzname[0], time.tzname[1])'");
    // The variable has to change before t_tzset, which makes the new zone take effect for the
    // calls below.
    setenv("TZ", zone.c_str(), 1);
    P::t_tzset();
    std::ostringstream ours;
    ours << P::t_timezone() << " " << P::t_tzname(0) << " " << P::t_tzname(1);
    EXPECT_EQ(ours.str(), expected);
    // The offset counts seconds west of UTC, so five hours behind is +18000; names come with
    // standard time first, then daylight time.
    EXPECT_EQ(ours.str(), "18000 EST EDT");
    EXPECT_EQ(P::t_tzname(2), nullptr);
    // The environment is shared by the whole process, so New York would otherwise carry over into
    // later tests.
    setenv("TZ", "UTC", 1);
    P::t_tzset();
}

TEST(UnicodePlatformUtilities, DefaultLocaleIdInChildProcesses) {
    EXPECT_EQ(probe("LANG=de_DE", "id"), "[de_DE]");
    // LC_ALL takes precedence over LANG.
    EXPECT_EQ(probe("LC_ALL=fr_FR LANG=de_DE", "id"), "[fr_FR]");
    // Set but empty counts as set.
    EXPECT_EQ(probe("LC_ALL= LANG=x", "id"), "[]");
    EXPECT_EQ(probe("", "id"), "[C]");
    // The encoding suffix stays part of the id.
    EXPECT_EQ(probe("LANG=en_US.UTF-8", "id"), "[en_US.UTF-8]");
    // Only the character type set: the composite name gives way to that category's name.
    EXPECT_EQ(probe("LC_CTYPE=C.UTF-8", "ctype-id"), "[C.UTF-8]");
    // The directory is built from HOME; with no HOME, the next check expects a null result, not a
    // relative path.
    EXPECT_EQ(probe("HOME=/home/tester", "datadir"), "[/home/tester/intlwork/data/locales/]");
    EXPECT_EQ(probe("", "datadir"), "[(null)]");
}

}  // namespace
