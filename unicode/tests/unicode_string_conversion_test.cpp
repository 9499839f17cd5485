// UnicodeString to and from named character sets, checked against Python's codecs on the same
// texts, and the failure forms (invalid input, unknown names).
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include "nls.h"
#include "vqcck31.h"
#include "vqjpn31.h"

#include "unicode_test_support.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"
#include "vquni/unicode_string.h"

namespace {

using vquni_test::Units;
using vquni_test::unitsOf;

// The conversion library is set up once for the whole suite, not per test, so the tests share its
// state and must not change it. The order is fixed: write the data files, initialise with their
// directory, then register the two static sets.
class UnicodeConversion : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The static core with the Japanese and the Chinese/Korean sets, as the setup programs
        // link them, and a data directory holding only the shipped aliases (EUC-KR is one) after
        // an empty converter list.
        dataDir = new vqtest::TempDir("vquni-conv");
        // The subdirectory has to exist before the two files can be written into it, while
        // initialisation gets the directory above it.
        ASSERT_EQ(::mkdir((*dataDir / "conv31").c_str(), 0755), 0);
        ASSERT_TRUE(vqtest::writeFile(*dataDir / "conv31/encreg.txt", ""));
        ASSERT_TRUE(vqtest::writeFile(
            *dataDir / "conv31/aliasreg.txt",
            vqtest::readFile(std::string(VQ_SOURCE_DIR) + "/conversion/data/conv31/aliasreg.txt")));
        ASSERT_EQ(NLS_EncInitialize(nullptr, dataDir->path().c_str()), 1);
        ASSERT_EQ(NLS_RegisterStaticLibrary(_STATICLINK_VQJPN_), 1);
        ASSERT_EQ(NLS_RegisterStaticLibrary(_STATICLINK_VQCCK_), 1);
    }
    static void TearDownTestSuite() {
        // The library is shut down while its data directory still exists; deleting the TempDir
        // comes after.
        NLS_EncTerminate();
        delete dataDir;
    }
    // Static because gtest builds a new fixture object for each test, while this directory has to
    // last from the first test to the last.
    static vqtest::TempDir* dataDir;
};

vqtest::TempDir* UnicodeConversion::dataDir = nullptr;

// One text in three forms: the character set name given to UnicodeString, the bytes Python
// encoded, and the UTF-16 units both sides must agree on.
struct Sample {
    std::string charset;
    std::string bytes;
    Units units;
};

// Turns pairs of hex digits into bytes, so "6162" gives "ab"; a lone last digit is dropped.
std::string unhex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// Python encodes each text and lists its UTF-16 units: "charset bytes-hex unit unit ...".
std::vector<Sample> pythonSamples() {
    const std::string script = R"PY(
texts = [
    ('UTF-8', 'utf-8', 'h\u00e9llo w\u00f6rld \u20ac 100, \u65e5\u672c\u8a9e, \ud55c\uad6d\uc5b4 \uffe5'),
    ('ISO_8859-1:1987', 'latin-1', 'caf\u00e9 na\u00efve \u00ff \u00a0\u00bf\u00d7'),
    ('Shift_JIS', 'shift_jis', '\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8\u3001\u30ab\u30bf\u30ab\u30ca\u3002ABC\uff71'),
    ('EUC-KR', 'euc_kr', '\ud55c\uad6d\uc5b4 \ud14d\uc2a4\ud2b8\uc785\ub2c8\ub2e4. abc'),
]
for name, codec, text in texts:
    data = text.encode(codec)
    units = text.encode('utf-16-le')
    print(name, data.hex(), ' '.join(str(units[i] | units[i + 1] << 8) for i in range(0, len(units), 2)))
)PY";
    // The start value is not 0, so the check below cannot pass unless capture stores a status.
    int status = -1;
    const std::string out =
        vqtest::capture(std::string(VQ_PYTHON) + " -c " + vqtest::quote(script), &status);
    EXPECT_EQ(status, 0);
    std::vector<Sample> samples;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        Sample s;
        std::string hex;
        // The hex stays text here; what follows on the line is read as decimal units until the
        // fields run out.
        fields >> s.charset >> hex;
        s.bytes = unhex(hex);
        unsigned unit;
        while (fields >> unit) s.units.push_back(static_cast<unsigned short>(unit));
        samples.push_back(s);
    }
    return samples;
}

TEST_F(UnicodeConversion, RoundTripsAgreeWithPythonCodecs) {
    const std::vector<Sample> samples = pythonSamples();
    // Without this count a script that printed nothing would leave the loop empty and the test
    // would pass.
    ASSERT_EQ(samples.size(), 4u);
    for (const Sample& s : samples) {
        const UnicodeString text(s.bytes.c_str(), s.charset.c_str());
        EXPECT_FALSE(text.isBogus()) << s.charset;
        EXPECT_EQ(unitsOf(text), s.units) << s.charset;
        char* back = text.toCString(s.charset.c_str());
        // Building a std::string from null is undefined, so this check must end the test. The
        // returned array belongs to the caller and is released with delete[].
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(std::string(back), s.bytes) << s.charset;
        delete[] back;
    }
}

TEST_F(UnicodeConversion, FailuresKeepTheBytesWidened) {
    // A sequence cut short is invalid UTF-8: the string is bogus and holds the bytes as units,
    // and converting it back yields their Latin-1 reading.
    const UnicodeString cut("caf\xC3", "UTF-8");
    EXPECT_TRUE(cut.isBogus());
    EXPECT_EQ(unitsOf(cut), (Units{0x63, 0x61, 0x66, 0xC3}));
    char* utf8 = cut.toCString("UTF-8");
    // The stray byte 0xC3 was widened to U+00C3, whose UTF-8 form is C3 83. The result is
    // therefore longer than the input and does not restore it.
    EXPECT_STREQ(utf8, "caf\xC3\x83");
    delete[] utf8;

    const UnicodeString unknown("a\xE9", "no-such-charset");
    EXPECT_TRUE(unknown.isBogus());
    EXPECT_EQ(unitsOf(unknown), (Units{0x61, 0xE9}));
    // With no converter for the target each unit keeps its low byte: 0x0141 becomes 0x41, 'A'.
    const unsigned short units[] = {0x0141, 'x', 0};
    char* low = UnicodeString(units).toCString("no-such-charset");
    EXPECT_STREQ(low, "Ax");
    delete[] low;

    // A null name acts like an unknown one in both directions: bogus with the bytes widened, and
    // low bytes on the way back.
    const UnicodeString noName("ab", nullptr);
    EXPECT_TRUE(noName.isBogus());
    EXPECT_EQ(unitsOf(noName), (Units{'a', 'b'}));
    char* noTarget = noName.toCString(nullptr);
    EXPECT_STREQ(noTarget, "ab");
    delete[] noTarget;

    const UnicodeString empty("", "UTF-8");
    EXPECT_FALSE(empty.isBogus());
    EXPECT_EQ(empty.length(), 0);
    // Converting an empty string gives an allocated empty text and not null, so it has to be freed
    // like any other.
    char* nothing = UnicodeString().toCString("Shift_JIS");
    ASSERT_NE(nothing, nullptr);
    EXPECT_EQ(nothing[0], '\0');
    delete[] nothing;
    // A null text is an empty, normal string and does not count as a failed conversion.
    EXPECT_EQ(UnicodeString(nullptr, "UTF-8").length(), 0);
    EXPECT_FALSE(UnicodeString(nullptr, "UTF-8").isBogus());
}

TEST_F(UnicodeConversion, CaseInsensitiveCompareWithACharset) {
    // U+00C9 is the capital of U+00E9, which is C3 A9 in UTF-8 but the single byte E9 in Latin-1.
    // Both calls give 0 only if the bytes are decoded by the named set before case is ignored.
    // Against a plain 'e', 0x65, the accented letter is greater.
    const unsigned short units[] = {'C', 'A', 'F', 0x00C9, 0};
    EXPECT_EQ(UnicodeString(units).compareIgnoreCase("caf\xC3\xA9", "UTF-8"), 0);
    EXPECT_EQ(UnicodeString(units).compareIgnoreCase("caf\xE9", "ISO_8859-1:1987"), 0);
    EXPECT_EQ(UnicodeString(units).compareIgnoreCase("cafe", "UTF-8"), 1);
}

}  // namespace
