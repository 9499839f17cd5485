// The formatting stand-in against java.text.MessageFormat on a table of patterns, arguments
// and locales (root, en, de in UTC), and its own answers outside the set Java is compared on.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "message_format.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"

namespace {

// One argument as the test writes it: longArg int, doubleArg double, dateArg date (ms), textArg
// text (ASCII/UTF-8); its kind is the letter L, D, T or S.
struct Arg {
    char kind;
    // Holds the value of the L, D and T kinds alike; an S argument leaves it at 0. Every int32_t
    // is exact in a double, so an integer comes back unchanged from the cast in toFormattable and
    // javaField.
    double number;
    std::string text;
};

Arg longArg(int32_t v) {
    return {'L', static_cast<double>(v), ""};
}
Arg doubleArg(double v) {
    return {'D', v, ""};
}
Arg dateArg(double ms) {
    return {'T', ms, ""};
}
Arg textArg(const std::string& s) {
    return {'S', 0, s};
}

// UTF-8 and UTF-16 of BMP text, so that the test needs no converter data.
UnicodeString fromUtf8(const std::string& text) {
    std::vector<unsigned short> units;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The lead byte gives the number of continuation bytes: none below 0x80, one below 0xE0,
        // otherwise two. Four-byte sequences have no branch, and a sequence must be complete
        // because text[i + k] is read without a length test.
        const int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : 2;
        unsigned value = extra == 0 ? c : extra == 1 ? c & 0x1F : c & 0x0F;
        // Each continuation byte adds its low six bits. For E2 82 AC, value goes from 0x2 to 0x82
        // and then to 0x20AC, the euro sign.
        for (int k = 1; k <= extra; ++k) value = value << 6 | (text[i + k] & 0x3F);
        units.push_back(static_cast<unsigned short>(value));
        i += 1 + extra;
    }
    return UnicodeString(units.data(), static_cast<int32_t>(units.size()));
}

// The inverse of fromUtf8. Each unit is encoded by itself, so surrogate pairs would not be joined;
// the infinity sign 0x221E becomes E2 88 9E.
std::string utf8(const UnicodeString& s) {
    std::string out;
    for (int32_t i = 0; i < s.length(); ++i) {
        const unsigned u = s[i];
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | u >> 6);
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | u >> 12);
            out += static_cast<char>(0x80 | (u >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

// D and T both carry a double, so only the kIsDate flag tells a date from a plain number.
Formattable toFormattable(const Arg& a) {
    switch (a.kind) {
        case 'L':
            return Formattable(static_cast<int32_t>(a.number));
        case 'D':
            return Formattable(a.number);
        case 'T':
            return Formattable(a.number, Formattable::kIsDate);
        default:
            return Formattable(fromUtf8(a.text));
    }
}

// Writes one argument as a field of the peer's input line, with the kind letter ahead of the
// colon.
std::string javaField(const Arg& a) {
    char text[64];
    switch (a.kind) {
        case 'L':
            std::snprintf(text, sizeof text, "L:%d", static_cast<int32_t>(a.number));
            return text;
        case 'D': {
            // The bit pattern travels as hex, so Java gets exactly the same double, including -0.0
            // and NaN, with no decimal conversion in between. For example, 0.5 is sent as
            // D:3fe0000000000000.
            uint64_t bits;
            std::memcpy(&bits, &a.number, sizeof bits);
            std::snprintf(text, sizeof text, "D:%" PRIx64, bits);
            return text;
        }
        case 'T':
            // Prints whole milliseconds, so a date argument in the peer cases must have no
            // fraction.
            std::snprintf(text, sizeof text, "T:%.0f", a.number);
            return text;
        default:
            // The text goes in unescaped, so it must not contain the tab that separates fields or
            // the newline that ends a case.
            return "S:" + a.text;
    }
}

// "=" and the text, or "!" when refused: the form the Java peer prints.
std::string ours(const char* locale, const std::string& pattern, const std::vector<Arg>& args) {
    short status = 0;
    const Locale loc(std::strcmp(locale, "root") == 0 ? "" : locale);
    MessageFormat format(fromUtf8(pattern), loc, status);
    // A pattern refused by the constructor ends here; format is not called with a status that is
    // already an error.
    if (status != 0) return "!";
    std::vector<Formattable> values;
    for (const Arg& a : args) values.push_back(toFormattable(a));
    UnicodeString result;
    FieldPosition position(0);
    // The status is used again because a valid pattern can still fail on its argument, as
    // "{0,number}" does with text. With no arguments the count is 0 and data() may be null.
    format.format(values.data(), static_cast<int32_t>(values.size()), result, position, status);
    return status != 0 ? "!" : "=" + utf8(result);
}

struct Case {
    std::string pattern;
    std::vector<Arg> args;
};

// Joins a fixed table with 179 generated cases. The seed is constant, but the standard leaves the
// distributions' algorithms open, so the drawn values can differ between standard libraries.
std::vector<Case> peerCases() {
    const double day = 86400000.0;
    std::vector<Case> cases = {
        {"plain text", {}},
        {"{0} and {1}", {textArg("x y"), longArg(42)}},
        {"{1}{0}{1}", {longArg(1), longArg(2)}},
        {"{0} of {3}", {longArg(1)}},  // beyond the count: "{3}"
        {"{0}", {longArg(-2147483647 - 1)}},
        {"{0}", {longArg(1234567)}},
        {"{0,number}", {longArg(-1234567)}},
        {"{0,number}", {doubleArg(1234567.8915)}},
        {"{0, NUMBER }", {doubleArg(0.5)}},
        {"{0,number,integer}", {doubleArg(2.5)}},
        {"{0,number,integer}", {doubleArg(3.5)}},
        {"{0,number,integer}", {doubleArg(-0.4)}},
        {"{0,number,integer}", {longArg(1000000)}},
        {"{0,number, Integer}", {doubleArg(1234.5678)}},
        {"{0}", {doubleArg(1e20)}},
        {"{0}", {doubleArg(1.0e300)}},
        {"{0}", {doubleArg(-0.0)}},
        {"{0}", {doubleArg(-0.0001)}},
        {"{0}", {doubleArg(0.0015)}},
        {"{0}", {doubleArg(1.0005)}},
        {"{0}", {doubleArg(0.125)}},
        {"{0}", {doubleArg(1.0625)}},
        {"{0}", {doubleArg(999.9995)}},
        {"{0}", {doubleArg(999999.9999)}},
        {"{0}", {doubleArg(123456789012.3456)}},
        {"{0}", {doubleArg(std::nan(""))}},
        {"{0}", {doubleArg(INFINITY)}},
        {"{0}", {doubleArg(-INFINITY)}},
        {"{0}", {doubleArg(5e-324)}},
        {"{0,date,yyyy-MM-dd HH:mm:ss}", {dateArg(0)}},
        {"{0,date,yyyy-MM-dd HH:mm:ss}", {dateArg(1700000000123.0)}},
        {"{0,date,d.M.yy H:m:s}", {dateArg(951782400000.0 + 3723000)}},  // 2000-02-29 01:02:03
        {"{0,time,HH:mm}", {dateArg(day * 365 * 30 + 59 * 60000.0)}},
        {"{0,date,dd/MM/yyyy}", {dateArg(-day)}},
        {"{0,date,yyyy}", {dateArg(-12219292800000.0 + day * 365)}},  // 1583
        {"{0,date,yyyyy ddd}", {dateArg(day * 40)}},
        {"{0,date,'on' yyyy 'at' HH''mm}", {dateArg(day * 1000)}},
        {"{0,date,''yy''}", {dateArg(day * 20000)}},
        {"{0,date,yyyy}", {longArg(0)}},  // a number as a date
        {"{0,date,yyyy-MM-dd}", {doubleArg(1.6e12)}},
        {"It''s {0}", {textArg("ok")}},
        {"'{0}' is {0}", {longArg(5)}},
        {"'{'{0}'}'", {longArg(5)}},
        {"a } b {0}", {longArg(1)}},
        {"unclosed 'quote {0}", {longArg(1)}},
        {"{0}", {textArg("caf\xC3\xA9 \xE2\x82\xAC")}},
        {"{0,}", {longArg(7)}},
        // refused by both
        {"{0", {longArg(1)}},
        {"{x}", {longArg(1)}},
        {"{}", {longArg(1)}},
        {"{-1}", {longArg(1)}},
        {"{ 0}", {longArg(1)}},
        {"{0,number}", {textArg("text")}},
        {"{0,date,yyyy}", {textArg("text")}},
        {"{0,date,'open}", {dateArg(0)}},
    };
    // Doubles of many sizes below 2^53 (above it, whole numbers are printed by the JVM with
    // more digits than their shortest form), and ties at the third fraction digit.
    std::mt19937_64 random(20240601);
    // The largest magnitude is 10 * 10^14 = 1e15, which stays below 2^53 (about 9.0e15). Raising
    // either limit could leave the range in which the two sides are comparable.
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    std::uniform_int_distribution<int> exponent(-6, 14);
    for (int i = 0; i < 120; ++i)
        cases.push_back({"{0}", {doubleArg(mantissa(random) * std::pow(10.0, exponent(random)))}});
    // An odd multiple of 0.0005 has a 5 as its fourth fraction digit: i = 1 gives 1.0015 and i = 2
    // gives 2.0025. Most such values are not exact in binary, so the side of the tie on which the
    // double lies matters.
    for (int i = 1; i < 40; ++i) cases.push_back({"{0}", {doubleArg((2 * i + 1) * 0.0005 + i)}});
    // Halves are exact in binary, so these are true ties and go to the even neighbour: 0.5 gives
    // 0, 1.5 gives 2 and 2.5 gives 2.
    for (int i = 0; i < 20; ++i) cases.push_back({"{0,number,integer}", {doubleArg(i + 0.5)}});
    return cases;
}

TEST(VqfmtMessageFormat, AgreesWithJavaOnPatternsArgumentsAndLocales) {
    // Built once and walked twice in the same order, locale by locale, because answers are matched
    // to cases by position alone.
    const std::vector<Case> cases = peerCases();
    const char* locales[] = {"root", "en", "de"};
    vqtest::TempDir dir("vqfmt");
    std::string input;
    for (const char* locale : locales) {
        for (const Case& c : cases) {
            // One line per case: locale, pattern, then the arguments, separated by tabs. A pattern
            // with a tab or newline would break this form.
            input += std::string(locale) + "\t" + c.pattern;
            for (const Arg& a : c.args) input += "\t" + javaField(a);
            input += "\n";
        }
    }
    ASSERT_TRUE(vqtest::writeFile(dir / "input", input));
    // Starts non-zero, so that a 0 below can only have come from the command.
    int status = -1;
    // All cases go through a single Java run. The path is quoted because the command uses shell
    // redirection.
    const std::string output =
        vqtest::capture(std::string(VQ_JAVA) +
                            " " VQ_SOURCE_DIR "/platform/vqfmt/tests/peers/FormatMessages.java < " +
                            vqtest::quote(dir / "input"),
                        &status);
    ASSERT_EQ(status, 0) << "the Java peer did not run";
    std::istringstream lines(output);
    std::string java;
    size_t compared = 0;
    for (const char* locale : locales) {
        for (const Case& c : cases) {
            // Stops at the first absent line, since otherwise each remaining case would be
            // compared with a stale answer.
            ASSERT_TRUE(std::getline(lines, java)) << "Java answered fewer lines";
            // The message shows the first argument in its wire form, so a failing double can be
            // rebuilt from its bits; the empty check guards args[0].
            EXPECT_EQ(ours(locale, c.pattern, c.args), java)
                << locale << " " << c.pattern << " "
                << (c.args.empty() ? "" : javaField(c.args[0]));
            ++compared;
        }
    }
    // The 3 is the length of locales and must change with that array.
    EXPECT_EQ(compared, cases.size() * 3);
}

// Where the stand-in and the JVM differ on purpose: the JVM rounds 0.0005 (a binary value just
// above the tie) down to 0 when the tie digit is the first significant one, and prints whole
// numbers above 2^53 with more digits than they need.
TEST(VqfmtMessageFormat, RoundsTheBinaryValueAndPrintsShortestDigits) {
    // The shortest digits are "5" with point -3, so keep is 0 and the tie branch of appendDouble
    // runs. The exact value lies just above 0.0005, and "%.3f" gives 0.001.
    EXPECT_EQ(ours("root", "{0}", {doubleArg(0.0005)}), "=0.001");
    EXPECT_EQ(ours("root", "{0}", {doubleArg(0.0015)}), "=0.002");
    // The shortest form has 16 digits, 7055647650437606, while point is 17, so a zero is padded on
    // and the final 4 of the literal does not appear.
    EXPECT_EQ(ours("root", "{0}", {doubleArg(70556476504376064.0)}), "=70,556,476,504,376,060");
}

TEST(VqfmtMessageFormat, DefaultDateAndTimeForms) {
    // One day, 3 hours, 4 minutes and 5 seconds after the epoch.
    const double ms = 86400000.0 + 3 * 3600000.0 + 4 * 60000.0 + 5000.0;
    EXPECT_EQ(ours("en", "{0,date}", {dateArg(ms)}), "=1970-01-02");
    EXPECT_EQ(ours("en", "{0,time}", {dateArg(ms)}), "=03:04:05");
    EXPECT_EQ(ours("de", "{0}", {dateArg(ms)}), "=1970-01-02 03:04:05");
    // One millisecond before the epoch belongs to the previous day; rounding towards zero would
    // give 1970-01-01.
    EXPECT_EQ(ours("en", "{0,date}", {dateArg(-1)}), "=1969-12-31");
}

TEST(VqfmtMessageFormat, RefusesFormatsOutsideItsSet) {
    // The constructor is called directly here because ours() turns every error into "!", which
    // would hide the difference between an unsupported format and a syntax error.
    const struct {
        const char* pattern;
        short status;
    } cases[] = {
        {"{0,number,percent}", MessageFormat::kUnsupportedFormat},
        {"{0,number,#,##0.0}", MessageFormat::kUnsupportedFormat},
        {"{0,date,short}", MessageFormat::kUnsupportedFormat},
        {"{0,date,EEE}", MessageFormat::kUnsupportedFormat},
        {"{0,date,MMM}", MessageFormat::kUnsupportedFormat},
        {"{0,choice,0#none|1#one}", MessageFormat::kUnsupportedFormat},
        {"{0,spellout}", MessageFormat::kUnsupportedFormat},
        {"{0", MessageFormat::kSyntaxError},
        {"{10000}", MessageFormat::kSyntaxError},
        {"{99999999999999999999}", MessageFormat::kSyntaxError},
    };
    for (const auto& c : cases) {
        // Reset for each pattern, as an error left from the previous one would stop the next
        // constructor.
        short status = 0;
        MessageFormat format(UnicodeString(c.pattern), Locale("en"), status);
        EXPECT_EQ(status, c.status) << c.pattern;
    }
}

TEST(VqfmtMessageFormat, AnErrorStatusGoingInStopsTheCall) {
    short status = MessageFormat::kSyntaxError;
    MessageFormat format(UnicodeString("{0}"), Locale("en"), status);
    // Text already present shows that a stopped call neither appends to the result nor clears it.
    UnicodeString result("kept");
    FieldPosition position;
    const Formattable argument(int32_t{1});
    format.format(&argument, 1, result, position, status);
    EXPECT_TRUE(result == UnicodeString("kept"));
    EXPECT_EQ(status, MessageFormat::kSyntaxError);

    // The error has to be cleared first, or this second format would be stopped as well.
    status = 0;
    MessageFormat good(UnicodeString("n={0}"), Locale("de"), status);
    ASSERT_EQ(status, 0);
    // Under "de" the number would read 1.234,5, so the expected 1,234.5 proves that the later
    // locale replaces the constructor's.
    good.setLocale(Locale("en"));
    const Formattable value(1234.5);
    good.format(&value, 1, result, position, status);
    EXPECT_EQ(utf8(result), "keptn=1,234.5");  // appended, with the locale set last
}

}  // namespace
