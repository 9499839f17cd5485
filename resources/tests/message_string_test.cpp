// Message strings: the export text (escaping, the argument items, doubles as Python packs them),
// round trips through it, and formatting through a bundle's pattern compared with
// java.text.MessageFormat.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "formattable.h"
#include "message_string.h"
#include "nls_resource.h"
#include "property_resource_bundle.h"
#include "res_test_support.h"
#include "unicode_locale.h"
#include "vqtest/command.h"
#include "vqtest/files.h"

namespace {

using vqres_test::utf8;
using vqres_test::WorkDir;

// Builds a message and returns its export text. The const char* conversion is copied into the
// returned std::string before the local message is destroyed, so the result doesn't point into a
// dead object.
std::string exportText(const char* bundle, const char* key, const std::vector<Formattable>& args) {
    MessageString message(bundle, key, args.data(), static_cast<int>(args.size()));
    EXPECT_EQ(message.status(), 1);
    return static_cast<const char*>(message);
}

// The two 32-bit words of a little-endian double, as Python's struct module packs it.
std::string pythonWords(double value) {
    char program[256];
    // The doubled percent signs reach Python as single ones. %.17g gives enough digits to bring
    // back the same double, and '<' fixes little-endian order, so the words come out low first on
    // every host.
    std::snprintf(program, sizeof program,
                  "import struct; lo, hi = struct.unpack('<II', struct.pack('<d', %.17g)); "
                  "print('%%x %%x' %% (lo, hi))",
                  value);
    return vqtest::captureLine(VQ_PYTHON " -c " + vqtest::quote(program));
}

// Gives each test its own work folder with "." as the search path, so bundles written into dir_
// are found by name. The resource state is reset on both sides of a test to keep one test's
// bundles and path out of the next.
class ResourcesMessage : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // LC_ALL takes precedence over LANG, so it has to go before LANG can settle the default
        // locale that a text without any language falls back to.
        unsetenv("LC_ALL");
        setenv("LANG", "en", 1);
    }
    void SetUp() override {
        vqres_test::useConverters();
        vqres_test::resetResources();
        NLS_ResInitialize(nullptr, ".");
    }
    void TearDown() override { vqres_test::resetResources(); }
    WorkDir dir_;
};

TEST_F(ResourcesMessage, ExportTextsOfTheExamples) {
    // Each item is its type and its value: 10 is hex a, and the space in "x y" is escaped because
    // spaces separate the fields.
    EXPECT_EQ(exportText("a.b", "k", {Formattable(int32_t{10}), Formattable(UnicodeString("x y"))}),
              "a.b k #count 2 #long a #string x%20y");
    // 1.5 has the bits 3ff8000000000000, so the low word 0 comes first and 3ff80000 second.
    EXPECT_EQ(exportText("a.b", "k", {Formattable(1.5)}), "a.b k #count 1 #double 0 3ff80000");
    // A negative long is written as its 32-bit two's complement pattern, without a sign.
    EXPECT_EQ(exportText("a.b", "k", {Formattable(int32_t{-1})}), "a.b k #count 1 #long ffffffff");
    EXPECT_EQ(exportText("a.b", "k", {Formattable(int32_t{0})}), "a.b k #count 1 #long 0");
    // An escaped # keeps the string's own text from looking like the start of the next item.
    EXPECT_EQ(exportText("a.b", "k", {Formattable(UnicodeString("#1")), Formattable(int32_t{2})}),
              "a.b k #count 2 #string %231 #long 2");
    // The bundle name and the key are escaped in the same way as string arguments, and an empty
    // argument list still writes its count.
    EXPECT_EQ(exportText("my msgs", "a\rb", {}), "my%20msgs a%0db #count 0");
    // Bytes outside ASCII stay as plain UTF-8.
    EXPECT_EQ(exportText("a", "k", {Formattable(vqres_test::fromUtf8("caf\xC3\xA9"))}),
              "a k #count 1 #string caf\xC3\xA9");
    // The values cover a negative number, a large exponent, fractions that binary can't hold
    // exactly and a double whose two words are both zero.
    for (double value : {1.5, -0.1, 1e300, 1.7e12, 0.0}) {
        const std::string text = exportText("b", "k", {Formattable(value, Formattable::kIsDate)});
        EXPECT_EQ(text, "b k #count 1 #date " + pythonWords(value)) << value;
    }
}

TEST_F(ResourcesMessage, EscapingAndUnescaping) {
    // An escaped character takes three bytes. Here 13 of the 18 are escaped, which makes 44 bytes
    // and the terminator, so 64 are enough. The tab stays as it is.
    char out[64];
    EXPECT_STREQ(MessageString::util_escape(out, "% ?#:+&*\"<>\r\n-_.~\t"),
                 "%25%20%3f%23%3a%2b%26%2a%22%3c%3e%0d%0a-_.~\t");
    // With a null buffer the function allocates the result itself, and the caller releases it with
    // free, not delete[].
    char* made = MessageString::util_escape(nullptr, "a b");
    EXPECT_STREQ(made, "a%20b");
    free(made);
    // A % without two characters after it stays as it is. In "%%41" the first % takes the next two
    // characters, % and 4, as its digits and gives the one byte 54, which is T; the 1 is left
    // over.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"a%20b", "a b"}, {"%41%4a%4A%6a", "AJJj"}, {"%2", "%2"}, {"%", "%"},
                 {"x%", "x%"},     {"%%41", "T1"},           {"", ""}};
    for (const auto& c : cases) {
        std::string text = c.in;
        // Unescaping shortens the text in place, so it needs a writable copy. The string's size()
        // doesn't follow the change, which is why the check reads c_str() up to the new
        // terminator.
        MessageString::util_unescape(&text[0]);
        EXPECT_STREQ(text.c_str(), c.out) << c.in;
    }
}

TEST_F(ResourcesMessage, RoundTripsThroughTheExportText) {
    // One value for each kind of argument, with both signs of a long, the largest long, and a
    // string holding the separator, the item mark, the escape sign, a newline and a character
    // outside ASCII.
    const std::vector<Formattable> args = {
        Formattable(1.7e12, Formattable::kIsDate), Formattable(-2.25), Formattable(int32_t{-7}),
        Formattable(vqres_test::fromUtf8("a #b% \xE2\x82\xAC\n")),
        Formattable(int32_t{2147483647})};
    const std::string text = exportText("com.acme.M", "key", args);
    int count = 0;
    // Returns an array that the caller must release with delete[], and sets count from the text.
    Formattable* back = MessageString::util_unpack_formattable(text.c_str(), count);
    ASSERT_EQ(count, 5);
    EXPECT_EQ(back[0].getType(), Formattable::kDate);
    EXPECT_EQ(back[0].getDate(), 1.7e12);
    EXPECT_EQ(back[1].getDouble(), -2.25);
    // The text holds fffffff9, which has to be read back as a signed 32-bit number.
    EXPECT_EQ(back[2].getLong(), -7);
    EXPECT_EQ(utf8(back[3].getString()), "a #b% \xE2\x82\xAC\n");
    EXPECT_EQ(back[4].getLong(), 2147483647);
    // The array has one element more than count, so reading back[5] is within bounds; a default
    // Formattable is a long.
    EXPECT_EQ(back[5].getType(), Formattable::kLong);  // the extra default value
    delete[] back;

    // A lying count reads what is there; the rest stay default, and huge counts are bounded.
    back = MessageString::util_unpack_formattable("b k #count 3 #long 5", count);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(back[0].getLong(), 5);
    EXPECT_EQ(back[1].getLong(), 0);
    delete[] back;
    // The claimed count is cut to 10000, which also limits the array. The unknown #weird item
    // still uses up position 0, so the 9 that follows lands at index 1 and later arguments keep
    // their numbers.
    back = MessageString::util_unpack_formattable("b k #count 2147483647 #weird 1 #long 9", count);
    EXPECT_EQ(count, 10000);
    EXPECT_EQ(back[1].getLong(), 9);
    delete[] back;
    // Without a #count the result is zero arguments, and the returned pointer can still be passed
    // to delete[].
    back = MessageString::util_unpack_formattable("no items at all", count);
    EXPECT_EQ(count, 0);
    delete[] back;
}

TEST_F(ResourcesMessage, FormattingFindsTheBundleAndKeyAgain) {
    // The first two names hold a space and a carriage return, which are escaped in an export text,
    // so the lookup must get back to the plain file names. The Bad bundle has one pattern that
    // doesn't parse and one that parses but asks for a number.
    vqres_test::writeTree(dir_.path(),
                          {{"my msgs.properties", "k=[{0}|{1}]\n"},
                           {"odd\rname.properties", "k=odd {0}\n"},
                           {"Bad.properties", "broken=unclosed {0\nwrongkind={0,number}\n"}});
    const Locale english("en");
    const std::vector<Formattable> args = {Formattable(1234.5), Formattable(UnicodeString("x"))};
    MessageString spaced("my msgs", "k", args.data(), 2);
    // getString hands over a new string that the caller deletes.
    UnicodeString* text = spaced.getString(&english);
    EXPECT_EQ(utf8(*text), "[1,234.5|x]");
    delete text;
    // The count of 1 passes only the first element of args.
    MessageString odd("odd\rname", "k", args.data(), 1);
    text = odd.getString(&english);
    EXPECT_EQ(utf8(*text), "odd 1,234.5");
    EXPECT_EQ(odd.status(), 1);
    delete text;

    // The status tells the failures apart: a bundle that exists but lacks the key, a pattern that
    // can't be parsed or doesn't suit its argument, and a bundle that isn't found at all.
    const struct {
        const char* bundle;
        const char* key;
        long status;
    } failures[] = {{"Bad", "missing", NLS_KEY_NOT_FOUND},
                    {"Bad", "broken", NLS_MESSAGE_FORMAT_ERROR},
                    {"Bad", "wrongkind", NLS_MESSAGE_FORMAT_ERROR},  // a string where a number goes
                    {"Nowhere", "k", NLS_FUNCTION_FAILED}};
    const Formattable word(UnicodeString("w"));
    for (const auto& f : failures) {
        MessageString message(f.bundle, f.key, &word, 1);
        text = message.getString(&english);
        // Failure still returns an object, an empty string and not null, so callers must look at
        // status() to notice it and must delete the result as usual.
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->length(), 0) << f.key;
        EXPECT_EQ(message.status(), f.status) << f.key;
        delete text;
    }
    // A failure stays in the status through a later success.
    MessageString sticky("my msgs", "nokey", args.data(), 2);
    delete sticky.getString(&english);
    EXPECT_EQ(sticky.status(), NLS_KEY_NOT_FOUND);
}

TEST_F(ResourcesMessage, TheFirstLanguageOfAnAcceptLanguageText) {
    vqres_test::writeTree(dir_.path(), {{"M.properties", "k=base {0}\n"},
                                        {"M_de.properties", "k=de {0}\n"},
                                        {"M_fr.properties", "k=fr {0}\n"}});
    const Formattable number(1234.5);
    MessageString message("M", "k", &number, 1);
    // The order of preference comes from the q values first: de at 0.9 wins over fr at 0.5
    // although fr is written first. Without q values the earlier entry wins, as in "fr, de".
    const struct {
        const char* acceptLanguage;
        const char* text;
    } cases[] = {
        {"de-CH,fr;q=0.5", "de 1.234,5"},  // de_CH falls back to de; German separators
        {"fr;q=0.5,de;q=0.9", "de 1.234,5"},
        {"fr, de", "fr 1,234.5"},
        {"xx", "base 1,234.5"},  // no bundle of its own: the base bundle
        {"", "base 1,234.5"},    // no language at all: the default locale
        {"*;q=0.5", "base 1,234.5"},
    };
    for (const auto& c : cases) {
        UnicodeString* text = message.getString(c.acceptLanguage);
        EXPECT_EQ(utf8(*text), c.text) << c.acceptLanguage;
        delete text;
    }
    // The same message served all the cases, so this shows that falling back from de_CH to de, or
    // to the base bundle, counts as a success and leaves the status at 1.
    EXPECT_EQ(message.status(), 1);
}

TEST_F(ResourcesMessage, ValidatingTheHeadOfAText) {
    // Only an object to call the method on: the answers below depend on the text passed in, not on
    // the message's own text.
    const MessageString message("x k #count 0");
    // A text needs a bundle, a key and the # that starts the next part; "a k #" already passes.
    // When a count is given, the items must be there too, so a count of 2 with one #long is
    // refused.
    const struct {
        const char* text;
        int valid;
    } cases[] = {{"a k #count 0", 1},
                 {"a k #count 2 #long 1 #long 2", 1},
                 {"a k #count 2 #long 1", 0},
                 {"a k #count 1 #string %23", 1},
                 {"", 0},
                 {"a", 0},
                 {"a k", 0},
                 {"a k #", 1}};
    for (const auto& c : cases) EXPECT_EQ(message.validate_resource(c.text), c.valid) << c.text;
    EXPECT_EQ(message.validate_resource(nullptr), 0);
}

// The arguments as the Java peer reads them (see FormatMessages.java).
std::string javaArguments(const std::vector<Formattable>& args) {
    // Writes one field per argument, each with a leading tab and a letter for its type. Tabs and
    // newlines separate fields and cases in the peer's input, so string arguments must not contain
    // them.
    std::string out;
    char text[64];
    for (const Formattable& a : args) {
        switch (a.getType()) {
            case Formattable::kLong:
                std::snprintf(text, sizeof text, "\tL:%d", a.getLong());
                break;
            case Formattable::kDouble: {
                uint64_t bits;
                const double value = a.getDouble();
                // The double travels as its 64 bits in hex, so no decimal rounding on the way can
                // cause a difference. memcpy reads those bits without breaking the aliasing rules.
                std::memcpy(&bits, &value, sizeof bits);
                std::snprintf(text, sizeof text, "\tD:%" PRIx64, bits);
                break;
            }
            case Formattable::kDate:
                std::snprintf(text, sizeof text, "\tT:%.0f", a.getDate());
                break;
            case Formattable::kString:
                out += "\tS:" + utf8(a.getString());
                // Strings can be longer than the fixed buffer, so they are appended directly;
                // continue goes on to the next argument and skips the shared append below.
                continue;
        }
        out += text;
    }
    return out;
}

// Patterns from a bundle formatted through export texts, against the JVM's MessageFormat for
// Locale.ROOT, en and de in UTC.
TEST_F(ResourcesMessage, FormattingAgreesWithJavaMessageFormat) {
    struct Case {
        const char* line;     // the pattern as the .properties file writes it
        const char* pattern;  // the pattern itself, in UTF-8
        std::vector<Formattable> args;
    };
    // Besides plain values these cover number and date styles, quoting, where '' gives one
    // apostrophe and '{0}' stays literal, and a pattern that asks for argument 2 when only one was
    // given.
    const std::vector<Case> cases = {
        {"{0} files in {1}",
         "{0} files in {1}",
         {Formattable(int32_t{1234}), Formattable(UnicodeString("dir x"))}},
        {"{0,number} / {0,number,integer}",
         "{0,number} / {0,number,integer}",
         {Formattable(-9876.54321)}},
        {"on {0,date,dd.MM.yyyy} at {0,time,HH:mm:ss}",
         "on {0,date,dd.MM.yyyy} at {0,time,HH:mm:ss}",
         {Formattable(1.7e12, Formattable::kIsDate)}},
        {"It''s '{0}' {1}", "It''s '{0}' {1}", {Formattable(int32_t{1}), Formattable(0.5)}},
        {"{2} {0}", "{2} {0}", {Formattable(int32_t{3})}},
        {"caf\\u00e9 {0}", "caf\xC3\xA9 {0}", {Formattable(vqres_test::fromUtf8("\xE2\x82\xAC"))}},
    };
    const char* locales[] = {"root", "en", "de"};
    std::string properties;
    std::string input;
    for (size_t i = 0; i < cases.size(); ++i)
        properties += "m" + std::to_string(i) + "=" + cases[i].line + "\n";
    vqres_test::writeTree(dir_.path(), {{"Fmt.properties", properties}});
    // Input goes out by locale and then by case. The answers carry no key, so the checking loop
    // below must run in the same order to pair them up.
    for (const char* locale : locales) {
        for (const Case& c : cases)
            input += std::string(locale) + "\t" + c.pattern + javaArguments(c.args) + "\n";
    }
    ASSERT_TRUE(vqtest::writeFile(dir_ / "input", input));
    int status = -1;
    std::istringstream java(vqtest::capture(
        std::string(VQ_JAVA) + " " VQ_SOURCE_DIR
                               "/platform/vqfmt/tests/peers/FormatMessages.java < input",
        &status));
    ASSERT_EQ(status, 0) << "the Java peer did not run";
    for (const char* locale : locales) {
        // "root" is only the name used in the peer's input; here the root locale has an empty
        // name.
        const Locale loc(std::strcmp(locale, "root") == 0 ? "" : locale);
        for (size_t i = 0; i < cases.size(); ++i) {
            const std::string key = "m" + std::to_string(i);
            MessageString built("Fmt", key.c_str(), cases[i].args.data(),
                                static_cast<int>(cases[i].args.size()));
            // Formatting from the text alone shows that the export text carries everything the
            // arguments need.
            MessageString message(static_cast<const char*>(built));  // through the export text
            UnicodeString* text = message.getString(&loc);
            std::string expected;
            ASSERT_TRUE(std::getline(java, expected));
            // The peer starts each answer with "=", which has to be added here before comparing.
            EXPECT_EQ("=" + utf8(*text), expected) << locale << " " << cases[i].pattern;
            EXPECT_EQ(message.status(), 1);
            delete text;
        }
    }
}

}  // namespace
