// The exported NLS_ functions, through the shared library as applications link it: argument
// checks, statuses, the buffer and capacity rules, and message arguments read from the list.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "nls_resource.h"
#include "res_test_support.h"
#include "unicode_locale.h"
#include "unicode_string.h"

namespace {

using vqres_test::utf8;

// Sets up and tears down through the exported functions themselves, with a small set of bundles: B
// with a German variant, and Msg without any variant.
class ResourcesInterface : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        unsetenv("LC_ALL");
        // Fixes the default locale that a null locale stands for. No bundle here has an en or
        // en_US variant, so the default ends at the base bundle.
        setenv("LANG", "en_US", 1);
    }
    void SetUp() override {
        vqres_test::useConverters();
        // The value of "wide" has one character that fits in Latin-1 and one that doesn't. The
        // pattern of Msg skips from {3} to {10} and {11} to test the limit of eleven arguments.
        vqres_test::writeTree(dir_.path(), {{"B.properties", "k=abcd\nwide=\\u00e9\\u20ac\n"},
                                            {"B_de.properties", "k=de\n"},
                                            {"Msg.properties", "m={0}|{1}|{2}|{3}|{10}|{11}\n"}});
        // A fatal failure in SetUp keeps the test body from running without a search path.
        ASSERT_EQ(NLS_ResInitialize(nullptr, "."), 1);
    }
    void TearDown() override { NLS_ResTerminate(); }
    vqres_test::WorkDir dir_;
};

TEST_F(ResourcesInterface, OpeningBundles) {
    PropertyResourceBundle* bundle = nullptr;
    const Locale german("de"), italian("it");
    // Status 1 means that the bundle of the requested locale itself was opened; 4 means that a
    // more general one was opened in its place.
    EXPECT_EQ(NLS_NewPropertyResourceBundle(&bundle, "B", &german), 1);
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(NLS_DeletePropertyResourceBundle(bundle), 1);
    bundle = nullptr;
    EXPECT_EQ(NLS_NewPropertyResourceBundle(&bundle, "B", &italian), 4);  // the base bundle
    ASSERT_NE(bundle, nullptr);
    // Later calls write new handles into bundle, so this one is kept aside to compare with after
    // the failed open and to delete at the end.
    PropertyResourceBundle* kept = bundle;
    EXPECT_EQ(NLS_NewPropertyResourceBundle(&bundle, "None", &italian), NLS_FUNCTION_FAILED);
    EXPECT_EQ(bundle, kept);                                             // left alone
    EXPECT_EQ(NLS_NewPropertyResourceBundle(&bundle, "B", nullptr), 4);  // the default, en_US
    NLS_DeletePropertyResourceBundle(bundle);
    NLS_DeletePropertyResourceBundle(kept);
    // de-AT has no file of its own and opens de, which is a fallback too and gives 4.
    EXPECT_EQ(NLS_NewPropertyResourceBundleFromAcceptLanguage(&bundle, "B", "de-AT"), 4);
    NLS_DeletePropertyResourceBundle(bundle);

    // Asks for the bundle of exactly this locale, without fallback: Italian gives 0 although
    // opening it succeeds through the base bundle, and a null locale doesn't stand for the default
    // here.
    EXPECT_EQ(NLS_PropertyResourceBundleExists("B", &german), 1);
    EXPECT_EQ(NLS_PropertyResourceBundleExists("B", &italian), 0);
    EXPECT_EQ(NLS_PropertyResourceBundleExists("B", nullptr), 0);
    EXPECT_EQ(NLS_PropertyResourceBundleExists(nullptr, &german), 0);

    EXPECT_EQ(NLS_NewPropertyResourceBundle(&bundle, nullptr, &german), NLS_PARAM_ERROR);
    EXPECT_EQ(NLS_NewPropertyResourceBundle(nullptr, "B", &german), NLS_PARAM_ERROR);
    EXPECT_EQ(NLS_NewPropertyResourceBundleFromAcceptLanguage(&bundle, "B", nullptr),
              NLS_PARAM_ERROR);
    EXPECT_EQ(NLS_NewPropertyResourceBundleFromAcceptLanguage(&bundle, nullptr, "de"),
              NLS_PARAM_ERROR);
    EXPECT_EQ(NLS_DeletePropertyResourceBundle(nullptr), NLS_PARAM_ERROR);
    // Both must accept NULL, because the calls that return a text give NULL when they fail.
    NLS_PropertyResourceBundleDeleteChar(nullptr);
    NLS_PropertyResourceBundleDeleteUniChar(nullptr);
}

// Both opening calls require their texts: NULL or empty gives -1009 before any bundle is looked
// for (a bundle file ".properties" and the base bundle B exist, so each would open) and leaves
// the out-handle alone.
TEST_F(ResourcesInterface, OpeningRequiresEveryText) {
    // Gives an empty name a file that it could match, so that only the argument check can produce
    // the error.
    vqres_test::writeTree(dir_.path(), {{".properties", "k=nameless\n"}});
    struct Case {
        const char* name;
        const char* acceptLanguage;  // "(locale)": the locale form with the default locale
    };
    // This mark is compared by address, not by its text, so the table must use this same pointer
    // to choose the locale form.
    const char* const kLocaleForm = "(locale)";
    const Case cases[] = {
        {"", kLocaleForm}, {nullptr, kLocaleForm}, {"B", ""}, {"B", nullptr},
        {"", "de"},        {nullptr, "de"},        {"", ""},  {"", nullptr},
    };
    // A non-null value that is only compared and never followed. Starting from NULL would hide a
    // call that clears the handle on failure.
    PropertyResourceBundle* const untouched = reinterpret_cast<PropertyResourceBundle*>(&dir_);
    for (const Case& c : cases) {
        PropertyResourceBundle* bundle = untouched;
        const bool localeForm = c.acceptLanguage == kLocaleForm;
        const long status = localeForm ? NLS_NewPropertyResourceBundle(&bundle, c.name, nullptr)
                                       : NLS_NewPropertyResourceBundleFromAcceptLanguage(
                                             &bundle, c.name, c.acceptLanguage);
        // Spells out NULL, since building a std::string from a null pointer is undefined.
        const std::string what = std::string(c.name ? c.name : "NULL") + " / " +
                                 (c.acceptLanguage ? c.acceptLanguage : "NULL");
        EXPECT_EQ(status, NLS_PARAM_ERROR) << what;
        EXPECT_EQ(bundle, untouched) << what;
    }
}

TEST_F(ResourcesInterface, ReadingValues) {
    PropertyResourceBundle* bundle = nullptr;
    const Locale italian("it");
    ASSERT_EQ(NLS_NewPropertyResourceBundle(&bundle, "B", &italian), 4);
    // The old content shows that a successful read replaces the string and doesn't append to it.
    UnicodeString result("old");
    EXPECT_EQ(NLS_PropertyResourceBundleGetString(bundle, "k", &result), 1);
    EXPECT_EQ(utf8(result), "abcd");
    // A missing key leaves the result as the previous call filled it.
    EXPECT_EQ(NLS_PropertyResourceBundleGetString(bundle, "none", &result), NLS_KEY_NOT_FOUND);
    EXPECT_EQ(utf8(result), "abcd");

    // The buffer: zero-filled to its capacity, always followed by a zero unit.
    const struct {
        // Capacity counts UTF-16 units and includes the terminator, so at most capacity - 1 units
        // of text fit. For "abcd" a capacity of 4 gives status 2 and length 3, and a capacity of 1
        // gives only the terminator and length 0.
        unsigned capacity;
        long status;
        unsigned length;
        std::vector<uint16_t> units;
    } cases[] = {
        {5, 1, 4, {'a', 'b', 'c', 'd', 0}},  // length + 1: all of it
        {4, 2, 3, {'a', 'b', 'c', 0}},       // the length: cut by one
        {2, 2, 1, {'a', 0}},
        {1, 2, 0, {0}},
        {8, 1, 4, {'a', 'b', 'c', 'd', 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        // The filler is not zero, so zero-filling up to the capacity can be seen, and the two
        // extra units reveal a write beyond it.
        std::vector<uint16_t> buffer(c.capacity + 2, 0x7777);
        unsigned length = 99;
        EXPECT_EQ(NLS_PropertyResourceBundleGetStringUniChar(bundle, "k", buffer.data(), c.capacity,
                                                             &length),
                  c.status)
            << c.capacity;
        EXPECT_EQ(length, c.length) << c.capacity;
        EXPECT_EQ(std::vector<uint16_t>(buffer.begin(), buffer.begin() + c.capacity), c.units)
            << c.capacity;
        EXPECT_EQ(buffer[c.capacity], 0x7777) << "written past the capacity " << c.capacity;
    }
    std::vector<uint16_t> untouched(4, 0x7777);
    unsigned length = 99;
    // A capacity of 0 has no room even for the terminator, so it is a parameter error and not a
    // cut text.
    EXPECT_EQ(NLS_PropertyResourceBundleGetStringUniChar(bundle, "k", untouched.data(), 0, &length),
              NLS_PARAM_ERROR);
    EXPECT_EQ(
        NLS_PropertyResourceBundleGetStringUniChar(bundle, "none", untouched.data(), 4, &length),
        NLS_KEY_NOT_FOUND);
    // Neither failure wrote to the buffer or to the length, so a caller can't rely on finding a
    // terminator there unless the status is 1 or 2.
    EXPECT_EQ(untouched, std::vector<uint16_t>(4, 0x7777));
    EXPECT_EQ(length, 99u);
    EXPECT_EQ(
        NLS_PropertyResourceBundleGetStringUniChar(nullptr, "k", untouched.data(), 4, &length),
        NLS_PARAM_ERROR);
    EXPECT_EQ(
        NLS_PropertyResourceBundleGetStringUniChar(bundle, nullptr, untouched.data(), 4, &length),
        NLS_PARAM_ERROR);
    EXPECT_EQ(NLS_PropertyResourceBundleGetStringUniChar(bundle, "k", nullptr, 4, &length),
              NLS_PARAM_ERROR);

    EXPECT_EQ(NLS_PropertyResourceBundleGetStringLength(bundle, "wide", &length), 1);
    // The length is in UTF-16 units: é and € take one each, although the UTF-8 text below has five
    // bytes.
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(NLS_PropertyResourceBundleGetStringLength(bundle, "none", &length),
              NLS_KEY_NOT_FOUND);
    EXPECT_EQ(NLS_PropertyResourceBundleGetStringLength(bundle, "k", nullptr), NLS_PARAM_ERROR);

    char* text = NLS_PropertyResourceBundleGetChar(bundle, "wide", "UTF-8");
    EXPECT_STREQ(text, "\xC3\xA9\xE2\x82\xAC");
    NLS_PropertyResourceBundleDeleteChar(text);
    // Without an encoding name é comes out as the single byte E9, and the euro sign, which has no
    // place there, becomes a question mark.
    text = NLS_PropertyResourceBundleGetChar(bundle, "wide", nullptr);
    EXPECT_STREQ(text, "\xE9?");
    NLS_PropertyResourceBundleDeleteChar(text);
    // With no status to return, a missing key and a null key both show as a null result.
    EXPECT_EQ(NLS_PropertyResourceBundleGetChar(bundle, "none", "UTF-8"), nullptr);
    EXPECT_EQ(NLS_PropertyResourceBundleGetChar(bundle, nullptr, "UTF-8"), nullptr);
    EXPECT_EQ(NLS_PropertyResourceBundleGetString(bundle, "k", nullptr), NLS_PARAM_ERROR);
    NLS_DeletePropertyResourceBundle(bundle);

    // One-shot lookups through an Accept-Language text.
    UnicodeString* value = NLS_PropertyResourceGetUnicodeResource("B", "de,fr", "k");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(utf8(*value), "de");
    delete value;
    EXPECT_EQ(NLS_PropertyResourceGetUnicodeResource("B", "de", "none"), nullptr);
    EXPECT_EQ(NLS_PropertyResourceGetUnicodeResource("None", "de", "k"), nullptr);
    EXPECT_EQ(NLS_PropertyResourceGetUnicodeResource("B", nullptr, "k"), nullptr);
    // No Italian bundle exists, so the base bundle answers.
    text = NLS_PropertyResourceGetCharResource("B", "it", "wide", "UTF-8");
    EXPECT_STREQ(text, "\xC3\xA9\xE2\x82\xAC");
    NLS_PropertyResourceBundleDeleteChar(text);
    EXPECT_EQ(NLS_PropertyResourceGetCharResource("B", "it", nullptr, "UTF-8"), nullptr);
}

// Arguments come from the variable list in (type, value) pairs; the list ends at -1 or after
// eleven pairs.
TEST_F(ResourcesInterface, MessageArguments) {
    const UnicodeString word("w");
    MessageString* message = nullptr;
    // The list carries no type information of its own, so each value must have the type that its
    // tag promises. The date has to be written as 86400000.0, because an int there would be read
    // as a double. The string is passed by address.
    ASSERT_EQ(
        NLS_NewMessageString(&message, "Msg", "m", NLS_MSG_LONG, int32_t{-5}, NLS_MSG_DOUBLE, 2.5,
                             NLS_MSG_DATE, 86400000.0, NLS_MSG_STRING, &word, NLS_MSG_END),
        1);
    // -5 is fffffffb as a 32-bit pattern. 86400000 milliseconds, one day, is the double
    // 4194997000000000, again written low word first.
    EXPECT_STREQ(NLS_MessageStringGetExportFormat(message),
                 "Msg m #count 4 #long fffffffb #double 0 40040000 #date 0 41949970 #string w");
    UnicodeString result;
    const Locale english("en");
    EXPECT_EQ(NLS_MessageStringGetStringFromLocale(message, &english, &result), 1);
    // One day after the start of 1970 gives January 2. Placeholders without an argument stay in
    // the text as written.
    EXPECT_EQ(utf8(result), "-5|2.5|1970-01-02 00:00:00|w|{10}|{11}");
    EXPECT_EQ(NLS_MessageStringGetStringFromAcceptLanguage(message, "de", &result), 1);
    // Msg has no German bundle, so the pattern is the base one, yet the decimal comma follows the
    // requested language.
    EXPECT_EQ(utf8(result), "-5|2,5|1970-01-02 00:00:00|w|{10}|{11}");
    EXPECT_EQ(NLS_DeleteMessageString(message), 1);

    // Twelve pairs: the first eleven become the arguments, the twelfth is not read.
    ASSERT_EQ(NLS_NewMessageString(&message, "Msg", "m", 2, 0, 2, 1, 2, 2, 2, 3, 2, 4, 2, 5, 2, 6,
                                   2, 7, 2, 8, 2, 9, 2, 10, 2, 11),
              1);
    EXPECT_EQ(NLS_MessageStringGetStringFromLocale(message, &english, &result), 1);
    EXPECT_EQ(utf8(result), "0|1|2|3|10|{11}");
    NLS_DeleteMessageString(message);

    MessageString* kept = nullptr;
    // The first pair is valid, but the type 7 in the second is unknown. That refuses the whole
    // message, and the out-handle stays null.
    EXPECT_EQ(NLS_NewMessageString(&kept, "Msg", "m", 2, 1, 7, 1.0, NLS_MSG_END), NLS_PARAM_ERROR);
    EXPECT_EQ(kept, nullptr);
    EXPECT_EQ(NLS_NewMessageString(&kept, "", "m", NLS_MSG_END), NLS_PARAM_ERROR);
    EXPECT_EQ(NLS_NewMessageString(&kept, "Msg", nullptr, NLS_MSG_END), NLS_PARAM_ERROR);
    EXPECT_EQ(NLS_NewMessageString(nullptr, "Msg", "m", NLS_MSG_END), NLS_PARAM_ERROR);

    ASSERT_EQ(NLS_NewMessageStringFromExportFormat(&message, "Msg m #count 1 #long 7"), 1);
    // A null locale is allowed and means the default one, whereas a null message or result is a
    // parameter error.
    EXPECT_EQ(NLS_MessageStringGetStringFromLocale(message, nullptr, &result), 1);
    EXPECT_EQ(utf8(result), "7|{1}|{2}|{3}|{10}|{11}");
    EXPECT_EQ(NLS_MessageStringGetStringFromLocale(nullptr, nullptr, &result), NLS_PARAM_ERROR);
    EXPECT_EQ(NLS_MessageStringGetStringFromLocale(message, nullptr, nullptr), NLS_PARAM_ERROR);
    EXPECT_EQ(NLS_MessageStringGetStringFromAcceptLanguage(message, nullptr, &result),
              NLS_PARAM_ERROR);
    NLS_DeleteMessageString(message);
    // Creating the message succeeds because the key isn't looked up until the text is formatted.
    ASSERT_EQ(NLS_NewMessageStringFromExportFormat(&message, "Msg missing #count 0"), 1);
    EXPECT_EQ(NLS_MessageStringGetStringFromLocale(message, nullptr, &result), NLS_KEY_NOT_FOUND);
    // A failed format empties the result, which held the previous text. Reading a missing key from
    // a bundle, in contrast, leaves its result alone.
    EXPECT_EQ(result.length(), 0);
    NLS_DeleteMessageString(message);
    EXPECT_EQ(NLS_NewMessageStringFromExportFormat(&message, ""), NLS_PARAM_ERROR);
    EXPECT_EQ(NLS_NewMessageStringFromExportFormat(&message, nullptr), NLS_PARAM_ERROR);
    EXPECT_EQ(NLS_DeleteMessageString(nullptr), NLS_PARAM_ERROR);
    // This call returns the text itself and has no status, so null is its only sign of a bad
    // handle.
    EXPECT_EQ(NLS_MessageStringGetExportFormat(nullptr), nullptr);
}

}  // namespace
