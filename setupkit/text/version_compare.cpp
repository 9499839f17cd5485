// Version, build, revision and security-level comparison of products.
// The quirks (".5" above ".12", "10.0" below "9.0", undotted builds) are the products' own rules.
#include "setupkit/setup_version.h"

#include <cstdlib>

#include "setupkit/ascii_text.h"
#include "setupkit/line_break_unescape.h"

using vq::asciiCaseCompare;
using vq::asciiDigit;

namespace {

int sign(int n) {
    return n < 0 ? -1 : n > 0 ? 1 : 0;
}

// Reads the minor value (up to two digits, one digit d counting d*10) and leaves `rest` behind it.
int minorValue(const char* afterDot, const char** rest) {
    const char* p = afterDot;
    int value = 0;
    if (asciiDigit(p[0]) && asciiDigit(p[1])) {
        value = (p[0] - '0') * 10 + (p[1] - '0');
        p += 2;
    } else if (asciiDigit(p[0])) {
        value = (p[0] - '0') * 10;
        p += 1;
    }
    *rest = p;
    return value;
}

struct Build {
    long year;
    const char* text;
};

Build splitBuild(const char* build, const char* undottedText) {
    const char* dot = build;
    while (*dot != '\0' && *dot != '.') ++dot;
    if (*dot == '\0') return {90, undottedText};
    long year = strtol(build, nullptr, 10);  // only the digits before the '.' can be read
    return {year, dot + 1};
}

long fullYear(long year) {
    if (year < 90) return year + 2000;
    if (year <= 99) return year + 1900;
    return year;
}

}  // namespace

extern "C" int setupVersionCompare(const char* a, const char* b) {
    if (a == nullptr) a = "4.0";
    if (b == nullptr) b = "4.0";
    bool oneDigitMajors =
        asciiDigit(a[0]) && a[1] == '.' && asciiDigit(b[0]) && b[1] == '.' && a[0] == b[0];
    if (!oneDigitMajors) return sign(asciiCaseCompare(a, b));

    const char* restA;
    const char* restB;
    int minorA = minorValue(a + 2, &restA);
    int minorB = minorValue(b + 2, &restB);
    if (minorA != minorB) return minorA < minorB ? -1 : 1;
    if (asciiCaseCompare(restA, restB) == 0) return 0;
    if (*restA == '\0') return 1;
    if (*restB == '\0') return -1;
    return sign(asciiCaseCompare(restA, restB));
}

extern "C" int setupBuildCompare(const char* a, const char* b) {
    if (a == nullptr) return b == nullptr ? 1 : -1;
    if (b == nullptr) return 1;
    // Of two builds without a '.', the first counts as the newer.
    Build buildA = splitBuild(a, "001.0002");
    Build buildB = splitBuild(b, "001.0001");
    long yearA = fullYear(buildA.year);
    long yearB = fullYear(buildB.year);
    if (yearA != yearB) return yearA > yearB ? 1 : -1;
    return sign(asciiCaseCompare(buildA.text, buildB.text));
}

extern "C" int setupRevisionCompare(const char* a, const char* b) {
    return asciiCaseCompare(a != nullptr ? a : "0", b != nullptr ? b : "0");
}

extern "C" int setupSecurityCompare(const char* a, const char* b) {
    return -asciiCaseCompare(a != nullptr ? a : "{none}", b != nullptr ? b : "{none}");
}

extern "C" char* setupRawText2String(const char* text) {
    return vqUnescapeLineBreaks(text);
}
