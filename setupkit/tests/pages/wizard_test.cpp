// The page sequencer with scripted pages: each page's execute gives the next of its scripted
// actions and may run a hook first (registering pages as next actions do).
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "setupkit/dialog.h"
#include "setupkit/dialog_manager.h"

namespace {

std::string gShown;  // the names of the pages executed, in order

class ScriptedPage : public Dialog {
  public:
    ScriptedPage(char name, std::deque<int> actions, std::function<void()> hook = {})
        : Dialog(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
          name_(name),
          actions_(std::move(actions)),
          hook_(std::move(hook)) {}
    DialogAction execute() override {
        gShown += name_;
        if (hook_) hook_();
        if (isSkipped()) return kDialogNext;
        if (actions_.empty()) return kDialogAbort;  // a script that ran out ends the test run
        int a = actions_.front();
        actions_.pop_front();
        return static_cast<DialogAction>(a);
    }

  private:
    char name_;
    std::deque<int> actions_;
    std::function<void()> hook_;
};

class WizardTest : public testing::Test {
  protected:
    void SetUp() override { gShown.clear(); }
    Wizard wizard_;
};

TEST_F(WizardTest, EmptySequenceShowsNothing) {
    EXPECT_EQ(-1, wizard_.start());
    EXPECT_EQ(-1, wizard_.cont());
    EXPECT_EQ("", gShown);
}

TEST_F(WizardTest, SinglePageFinishesAfterOneShowing) {
    ScriptedPage a('a', {2});
    a.registerDialogLast(&wizard_);
    EXPECT_EQ(&wizard_, a.manager());
    EXPECT_EQ(0, wizard_.start());
    EXPECT_EQ("a", gShown);
}

TEST_F(WizardTest, ResultsOfTheActions) {
    struct Case {
        std::deque<int> actions;
        int result;
        const char* shown;
    };
    const Case cases[] = {
        {{0, 7, -3, 2}, 0, "aaaa"},  // 0 and any other value show the page again
        {{3}, 0, "a"},
        {{4}, -1, "a"},
        {{5}, -2, "a"},
        {{1, 2}, 0, "aa"},  // back from the first page shows it again
    };
    for (const Case& c : cases) {
        gShown.clear();
        wizard_.clear();
        ScriptedPage a('a', c.actions);
        a.registerDialogLast(&wizard_);
        EXPECT_EQ(c.result, wizard_.start());
        EXPECT_EQ(c.shown, gShown);
    }
}

TEST_F(WizardTest, NextActionsExtendTheSequence) {
    ScriptedPage b('b', {2}), c('c', {2}), stale('x', {2});
    ScriptedPage a('a', {2}, [&] {
        wizard_.resetLast();
        b.registerDialogLast(&wizard_);
        c.registerDialogLast(&wizard_);
    });
    a.registerDialogLast(&wizard_);
    stale.registerDialogLast(&wizard_);  // dropped by the first page's resetLast
    stale.setDone(1);
    EXPECT_EQ(0, wizard_.start());
    EXPECT_EQ("abc", gShown);
    EXPECT_EQ(0, stale.isDone());
    EXPECT_EQ(2, wizard_.lastIndex());
}

TEST_F(WizardTest, AddPutsThePageAfterTheCurrentOneAndDropsTheRest) {
    ScriptedPage x('x', {2}), y('y', {2}), z('z', {2});
    ScriptedPage a('a', {2}, [&] { z.registerDialogNext(&wizard_); });
    a.registerDialogLast(&wizard_);
    x.registerDialogLast(&wizard_);
    y.registerDialogLast(&wizard_);
    EXPECT_EQ(0, wizard_.start());
    EXPECT_EQ("az", gShown);
}

TEST_F(WizardTest, BackShowsSlotZeroEvenWhenSkipped) {
    ScriptedPage s('s', {}), t('t', {1, 2});
    s.registerDialogLast(&wizard_);
    t.registerDialogLast(&wizard_);
    s.setSkip(1);
    // Executing the skipped first page moves on at once, so the user is on t again.
    EXPECT_EQ(0, wizard_.start());
    EXPECT_EQ("stst", gShown);
}

TEST_F(WizardTest, BackFromAPageAfterSkippedOnesSkipsThemAll) {
    ScriptedPage a('a', {2, 2}), b('b', {}), c('c', {}), d('d', {1, 2});
    for (Dialog* p : std::vector<Dialog*>{&a, &b, &c, &d}) p->registerDialogLast(&wizard_);
    b.setSkip(1);
    c.setSkip(1);
    EXPECT_EQ(0, wizard_.start());
    // Forward the skipped pages run (and move on); back lands on a directly.
    EXPECT_EQ("abcdabcd", gShown);
}

TEST_F(WizardTest, ContGoesOnAfterTheLastEnd) {
    ScriptedPage a('a', {2}), b('b', {2});
    a.registerDialogLast(&wizard_);
    EXPECT_EQ(0, wizard_.start());
    b.registerDialogLast(&wizard_);
    EXPECT_EQ(0, wizard_.cont());
    EXPECT_EQ("ab", gShown);
    EXPECT_EQ(-1, wizard_.cont());  // nothing after b
}

TEST_F(WizardTest, HoldsAtMostOneHundredTwentyPages) {
    std::vector<std::unique_ptr<ScriptedPage>> pages;
    for (int i = 0; i < 121; ++i) {
        pages.push_back(std::make_unique<ScriptedPage>('p', std::deque<int>{2}));
        pages.back()->registerDialogLast(&wizard_);
    }
    EXPECT_EQ(119, wizard_.lastIndex());
    EXPECT_EQ(0, wizard_.start());
    EXPECT_EQ(std::string(120, 'p'), gShown);
    // add after the last slot is refused too.
    ScriptedPage extra('e', {2});
    extra.registerDialogNext(&wizard_);
    EXPECT_EQ(119, wizard_.lastIndex());
}

TEST_F(WizardTest, CarriesModeInstallTypeScriptAndParent) {
    Wizard silent(2, 3);
    EXPECT_EQ(2, silent.mode());
    EXPECT_EQ(3, silent.installType());
    silent.setInstallType(1);
    EXPECT_EQ(1, silent.installType());
    EXPECT_EQ(1, wizard_.mode());
    EXPECT_EQ(2, wizard_.installType());
    NVPair answers;
    int parent = 0;
    silent.setDefaultScript(&answers);
    silent.setParent(&parent);
    DialogManager& manager = silent;
    EXPECT_EQ(&answers, manager.getDefaultScript());
    EXPECT_EQ(&parent, manager.parent());
}

}  // namespace
