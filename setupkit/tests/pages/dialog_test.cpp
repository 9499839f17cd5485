// Pages on a curses screen with scripted keys: what a page draws, how its answer is read and
// kept, and what each kind gives the sequencer, including the actions it runs.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "scripted_screen.h"
#include "setupkit/charset_seam.h"
#include "setupkit/dialog.h"
#include "setupkit/dialog_manager.h"

namespace {

using scripted::keys;
using scripted::script;

// Runs single pages without a sequencer: a test queues keys with script, calls execute, then
// compares the returned action, the text on the screen and the answer kept. The three action
// functions append a letter to gActions, so the string shows which ran and in what order. What the
// setup and next actions return is set through globals, which SetUp puts back before each test.
// The character set converters are put back by the test that sets them.
constexpr int kCtrlB = 2;

std::string gActions;  // the actions run, in order: S(etup), N(ext), P(rev)
DialogAction gSetupResult = kDialogSame;
DialogAction gNextResult = kDialogNext;

DialogAction setupAction(Dialog*) {
    gActions += 'S';
    return gSetupResult;
}
DialogAction nextAction(Dialog*) {
    gActions += 'N';
    return gNextResult;
}
DialogAction prevAction(Dialog*) {
    gActions += 'P';
    return kDialogFinish;  // ignored by the page
}

class Pages : public ScriptedScreen {
  protected:
    void SetUp() override {
        clear();
        gActions.clear();
        gSetupResult = kDialogSame;
        gNextResult = kDialogNext;
        enableScreenBack();
        _w_isendwin = 0;  // the screen is curses' own, started without w_initscr
    }
};

TEST_F(Pages, InputPageDrawsItsTextsAndTakesTheDefault) {
    DialogInput page("First text", "Components", "All", setupAction, nextAction, prevAction);
    page.setText2("Second text");
    // An arbitrary number shows that execute returns the next action's result unchanged.
    gNextResult = static_cast<DialogAction>(7);
    script(keys("\n"));
    EXPECT_EQ(7, page.execute());
    EXPECT_EQ("SN", gActions);
    EXPECT_STREQ("All", page.answer());
    const std::string shown = drawn();
    EXPECT_NE(std::string::npos, shown.find("First text\n\nSecond text\n\nComponents [All]:"))
        << shown;
    EXPECT_NE(std::string::npos, shown.find(std::string(80, '-')));
}

TEST_F(Pages, PromptWithoutDefaultEndsInColonAndEmptiesTheAnswer) {
    DialogInput page("Text", "Name", nullptr, nullptr, nullptr, nullptr);
    // With no default to fall back on, a bare Return replaces "old" by a null answer instead of
    // keeping it.
    page.setAnswer("old");
    script(keys("\n"));
    EXPECT_EQ(kDialogNext, page.execute());
    EXPECT_EQ(nullptr, page.answer());
    EXPECT_NE(std::string::npos, drawn().find("Text\n\nName:"));
    script(keys("typed\n"));
    EXPECT_EQ(kDialogNext, page.execute());
    EXPECT_STREQ("typed", page.answer());
}

TEST_F(Pages, CtrlBGoesBackRunsThePreviousActionAndKeepsTheAnswer) {
    DialogInput page("Text", "Name", "dflt", setupAction, nextAction, prevAction);
    page.setAnswer("kept");
    // The four typed letters are dropped: Ctrl-B leaves the page before they become the answer,
    // and the next action does not run.
    script(keys("half") + std::vector<int>{kCtrlB});
    EXPECT_EQ(kDialogPrev, page.execute());
    EXPECT_EQ("SP", gActions);
    EXPECT_STREQ("kept", page.answer());
}

TEST_F(Pages, SetupActionAndSkipFlagPassThePageWithoutDrawing) {
    DialogInput page("Never drawn", "Prompt", nullptr, setupAction, nextAction, prevAction);
    // A setup action's non-zero result: not drawn, and 2 runs the next action.
    gSetupResult = kDialogNext;
    script({});
    EXPECT_EQ(kDialogNext, page.execute());
    EXPECT_EQ("SN", gActions);
    gActions.clear();
    // Abort is returned as it is, but the previous action runs on the way out, not the next one.
    gSetupResult = kDialogAbort;
    EXPECT_EQ(kDialogAbort, page.execute());
    EXPECT_EQ("SP", gActions);
    // A skipped page counts as next: its next action runs on the answer it has.
    gActions.clear();
    gSetupResult = kDialogSame;
    // The setup action still runs on a skipped page, hence "SN" and not "N" alone.
    page.setSkip(1);
    EXPECT_EQ(kDialogNext, page.execute());
    EXPECT_EQ("SN", gActions);
    EXPECT_EQ(std::string::npos, drawn().find("Never drawn"));
    EXPECT_TRUE(scripted::scriptUsedUp());
}

TEST_F(Pages, StandAloneYesNoJudgesItself) {
    struct Case {
        const char* typed;
        int result;
    };
    // A bare Return takes the default "No" and so gives 0, like "no" and "x". 2 equals kDialogNext
    // and 0 kDialogSame, so without a yes a Wizard shows the page again.
    const Case cases[] = {{"yes\n", 2}, {"Y\n", 2}, {"no\n", 0}, {"x\n", 0}, {"\n", 0}};
    for (const Case& c : cases) {
        DialogYesNo page("Really?", "No");
        script(keys(c.typed));
        EXPECT_EQ(c.result, page.execute()) << c.typed;
        EXPECT_NE(std::string::npos, drawn().find("Really?\n\nDo you want to continue [No]:"));
    }
    DialogYesNo noDefault("Really?", nullptr);
    script(keys("\n"));
    EXPECT_EQ(0, noDefault.execute());
    // Five characters at most: "yes" and Return fit.
    DialogYesNo withActions("Text", "Go on?", "Yes", nullptr, nextAction, nullptr);
    // With a next action the typed "no" does not hold the page; the action's own result is what
    // execute returns.
    gNextResult = kDialogQuit;
    script(keys("no\n"));
    EXPECT_EQ(kDialogQuit, withActions.execute());
    EXPECT_EQ("N", gActions);
}

TEST_F(Pages, AlertWaitsForAKeyAndShowsAgain) {
    DialogAlert alert("Something happened");
    script(keys("q"));
    EXPECT_EQ(kDialogSame, alert.execute());
    EXPECT_NE(std::string::npos, drawn().find("Something happened\n\nPress any key to continue."));
    EXPECT_TRUE(scripted::scriptUsedUp());
}

TEST_F(Pages, UserData) {
    DialogInput page(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    long value = 42;
    // An unknown key gives -1 and leaves value at 42, so a caller can preset a default.
    EXPECT_EQ(-1, page.getUserData("Components", value));
    EXPECT_EQ(42, value);
    page.setUserData("Components", 3L);
    page.setUserData("Label", "text");
    EXPECT_EQ(0, page.getUserData("Components", value));
    EXPECT_EQ(3, value);
    EXPECT_STREQ("text", page.getUserData("Label"));
    EXPECT_EQ(nullptr, page.getUserData("None"));
}

TEST_F(Pages, SetAnswerIsCutToTheBuffer) {
    DialogInput page(nullptr, nullptr, "d", nullptr, nullptr, nullptr);
    page.setAnswer(std::string(600, 'a').c_str());
    EXPECT_EQ(std::string(511, 'a'), page.answer());
    page.setAnswer(nullptr);
    EXPECT_STREQ("d", page.answer());
}

TEST_F(Pages, PauseReadsALine) {
    script(keys("anything\n"));
    Dialog::pause(nullptr);
    EXPECT_NE(std::string::npos, drawn().find("Press Return to continue..."));
    EXPECT_TRUE(scripted::scriptUsedUp());
}

// Latin-1 as the local character set, through glibc's iconv.
std::string gShownDefault;
// Returns a calloc'ed block that passes to the caller. The output may take four bytes for each
// input byte plus one, and one more zeroed byte ends the string: 5 input bytes give room for 21 in
// a block of 22.
char* convert(const char* text, const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    size_t inLeft = std::strlen(text), outLeft = inLeft * 4 + 1;
    char* out = static_cast<char*>(std::calloc(outLeft + 1, 1));
    // iconv moves the pointers it is given, so it works on o while out keeps the start of the
    // block.
    char *in = const_cast<char*>(text), *o = out;
    iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    return out;
}
char* latin1ToUtf8(const char* text) {
    return convert(text, "UTF-8", "ISO-8859-1");
}
// Also records the converted text, which is how the test sees the bytes the default had on its way
// to the screen.
char* utf8ToLatin1(const char* text) {
    char* out = convert(text, "ISO-8859-1", "UTF-8");
    gShownDefault = out;
    return out;
}

TEST_F(Pages, Utf8PageShowsLocalTextAndKeepsUtf8) {
    vqSetCharsetConverters(latin1ToUtf8, utf8ToLatin1);
    DialogInput page("Text", "Name", "caf\xc3\xa9", nullptr, nullptr, nullptr, 1);
    // The single typed byte ef comes back as the two bytes c3 af in the answer.
    script(keys("na\xefve\n"));
    EXPECT_EQ(kDialogNext, page.execute());
    EXPECT_EQ("caf\xe9", gShownDefault);
    EXPECT_STREQ("na\xc3\xafve", page.answer());
    // Without the flag nothing is converted.
    DialogInput plain("Text", "Name", nullptr, nullptr, nullptr, nullptr);
    script(keys("na\xefve\n"));
    plain.execute();
    EXPECT_STREQ("na\xefve", plain.answer());
    vqSetCharsetConverters(nullptr, nullptr);
}

TEST_F(Pages, ProgressClearsOnceThenPrints) {
    DialogProgress progress;
    EXPECT_EQ(kDialogSame, progress.execute());
    // Printed after execute and still gone later, so the clearing belongs to the first
    // showProgress; the second adds to its line.
    w_print_text("old text");
    progress.showProgress("Extracting ");
    progress.showProgress("done");
    std::string shown = drawn();
    EXPECT_EQ(std::string::npos, shown.find("old text"));
    EXPECT_NE(std::string::npos, shown.find("Extracting done"));
}

TEST_F(Pages, InitDisplaySetsTheHead) {
    Dialog::initDisplay("Suite", "Vendor Inc", "Setup");
    EXPECT_STREQ("Suite", Dialog::_product.data());
    EXPECT_STREQ("Vendor Inc", Dialog::_title.data());
    EXPECT_STREQ("Vendor Inc", title);
    EXPECT_STREQ("Suite Setup", header);
    // With the product alone, the title stays from the call before, but the header's second part
    // does not: "Setup" gives way to the default wording.
    Dialog::initDisplay("Other");
    EXPECT_STREQ("Other Installation/Uninstallation", header);
    EXPECT_STREQ("Vendor Inc", title);
}

}  // namespace
