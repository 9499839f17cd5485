// The page-text table: the built-in list, product overrides, line-break unescaping, the suite's
// name in the welcome texts, and the formatter that fills outside texts without printf.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "setupkit/nv_pair.h"
#include "setupkit/page_texts.h"

namespace {

// Checks the process-wide table of page texts from both ends: texts enter through
// registerStringTable, initResource and setResource, and come back through getResource. Around
// each test the fixture empties the table and registers null, which brings back the built-in list,
// so overrides do not leak into the next test. The helper turns a string with null data into "",
// so a missing text and an empty one compare alike here.
std::string text(const VqString& s) {
    return s.data() ? s.data() : "";
}

class PageTexts : public testing::Test {
  protected:
    void SetUp() override {
        globalResource.clear();
        registerStringTable(nullptr);
    }
    void TearDown() override {
        globalResource.clear();
        registerStringTable(nullptr);
    }
};

TEST_F(PageTexts, BuiltInListHasTheRowsInOrder) {
    int rows = 0;
    while (string_table[rows].key != nullptr) ++rows;
    // The row with the null key ends the list and is not counted, so the last index is 68. ASSERT
    // stops the test before fixed indices are read from a shorter list.
    ASSERT_EQ(69, rows);
    EXPECT_STREQ("Vendor", string_table[0].key);
    EXPECT_STREQ("dialog_license_text", string_table[8].key);
    EXPECT_STREQ("message_askinstalldnnext1", string_table[43].key);
    EXPECT_STREQ("message_uninst_verifyselection1", string_table[68].key);
    for (int i = 0; i < rows; ++i) {
        ASSERT_NE(nullptr, string_table[i].text) << string_table[i].key;
        EXPECT_NE('\0', string_table[i].text[0]) << string_table[i].key;
    }
}

TEST_F(PageTexts, BuiltInTextsWithTheNameFilledIn) {
    EXPECT_EQ("Marquil Server Products", text(getResource("Name")));
    EXPECT_EQ("Orlen-Quenthal Alliance", text(getResource("Vendor")));
    // rfind from position 0 can match just at the start, so 0 means the text begins with this
    // line.
    EXPECT_EQ(0, text(getResource("dialog_welcome_text"))
                     .rfind("Welcome to the Marquil Server Products installation program\n", 0));
    EXPECT_EQ("Marquil Server Products components:", text(getResource("DIALOG_SELECTION_TEXT1")));
    // Other texts keep their places for the code that shows them.
    EXPECT_EQ("%s components:", text(getResource("dialog_selection_text2")));
    EXPECT_EQ("Invalid URL \"%s\".\n", text(getResource("message_verifyldapuser2")));
    EXPECT_EQ("", text(getResource("no_such_key")));
    EXPECT_EQ("", text(getResource(nullptr)));
}

TEST_F(PageTexts, ProductInformationOverrides) {
    NVPair info;
    info.set("Name", "Example Servers");
    // The space, backslash and n come back as one line feed, so the space before the break is
    // gone; the prompt below, without that space, keeps its backslash and n.
    info.set("dialog_ldapinfo_text", "Line one \\nLine two");
    info.set("dialog_ldapinfo_prompt", "Line one\\nLine two");
    // An empty override is ignored and the built-in prompt stays.
    info.set("dialog_license_prompt", "");
    info.set("NotAPageText", "kept");
    initResource(&info);
    EXPECT_EQ("Example Servers", text(getResource("Name")));
    EXPECT_EQ(0, text(getResource("kesmar_dialog_welcome_text"))
                     .rfind("Welcome to the Example Servers configuration program\n", 0));
    EXPECT_EQ("Line one\nLine two", text(getResource("dialog_ldapinfo_text")));
    EXPECT_EQ("Line one\\nLine two", text(getResource("dialog_ldapinfo_prompt")));
    EXPECT_EQ("Do you agree to the license terms?", text(getResource("dialog_license_prompt")));
    EXPECT_EQ("kept", text(getResource("NotAPageText")));
    // A later call with nothing leaves the overrides.
    initResource(nullptr);
    EXPECT_EQ("Example Servers", text(getResource("Name")));
}

TEST_F(PageTexts, OverriddenFormatsAreNeverPrintfFormats) {
    NVPair info;
    // The name has percent signs of its own: its "%s" must not be taken as a place once it has
    // been filled in.
    info.set("Name", "%n%s %d");
    info.set("dialog_welcome_text", "Hello %s and %s, 100%% %n %x");
    initResource(&info);
    // One argument: the second place stays as written, every other '%' is a character.
    EXPECT_EQ("Hello %n%s %d and %s, 100%% %n %x", text(getResource("dialog_welcome_text")));
}

TEST_F(PageTexts, FormatterFillsPlacesInOrder) {
    struct Case {
        const char* format;
        std::initializer_list<const char*> args;
        const char* expected;
    };
    // Arguments are strings even for %d, so "50" fills it. "%%" is not shortened, "%n", "%p" and a
    // lone final "%" stay, a surplus argument is dropped and a null one fills in as nothing.
    const Case cases[] = {
        {"%s depends on %s. Select %s.", {"a", "b", "c"}, "a depends on b. Select c."},
        {"%d%% of %s", {"50", "disk"}, "50%% of disk"},
        {"%s and %s", {"one"}, "one and %s"},
        {"%n%p%", {"x"}, "%n%p%"},
        {"no places", {"x"}, "no places"},
        {"%s!", {nullptr}, "!"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, text(formatText(c.format, c.args)));
    EXPECT_EQ("", text(formatText(nullptr, {"x"})));
}

TEST_F(PageTexts, RegisteredListFillsTheTable) {
    static const StringTableEntry kOwn[] = {
        {"Name", "Own Suite"}, {"only_here", "x"}, {nullptr, nullptr}};
    registerStringTable(kOwn);
    EXPECT_EQ("x", text(getResource("only_here")));
    EXPECT_EQ("", text(getResource("Vendor")));
    // Neither null nor "" overwrites a text, so "x" survives both calls.
    setResource("only_here", nullptr);
    setResource("only_here", "");
    EXPECT_EQ("x", text(getResource("only_here")));
    char* raw = getResourceString(globalResource, "missing");
    EXPECT_EQ(nullptr, raw);
}

}  // namespace
