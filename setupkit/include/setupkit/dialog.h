// Dialog: one text-mode page of a setup program (a text, a second text, a prompt with a default
// answer and one line of input) with the setup, next and previous actions that decide what
// follows it; and the four kinds of page: input, yes/no, message and progress.
#ifndef VQ_DIALOG_H
#define VQ_DIALOG_H

#include "setupkit/nv_pair.h"
#include "setupkit/setup_bool.h"
#include "setupkit/vq_string.h"

// What a page or one of its actions asks the sequencer to do. Actions may return other values;
// the sequencer shows the page again for them, so the type holds any int.
enum DialogAction : int {
    kDialogSame = 0,    // show the same page again
    kDialogPrev = 1,    // back to the previous page
    kDialogNext = 2,    // on to the next page
    kDialogFinish = 3,  // the sequence ends successfully
    kDialogAbort = 4,
    kDialogQuit = 5,
};

class Dialog;
class DialogManager;
typedef DialogAction (*DialogActionFunc)(Dialog* page);

class Dialog {
  public:
    enum { kAnswerSize = 512 };

    // Null texts are empty; the input field is 512 characters; the flags are 0.
    Dialog(const char* text, const char* prompt, const char* defaultAns, DialogActionFunc setup,
           DialogActionFunc next, DialogActionFunc prev);
    virtual ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    virtual DialogAction execute() = 0;

    // Setters ignore a null text.
    void setText(const char* text);
    void setText2(const char* text);
    void setPrompt(const char* text);
    // With the UTF-8 flag the default answer is expected in UTF-8.
    void setDefaultAns(const char* text);
    void setInputLen(int len);
    void setSetupAction(DialogActionFunc action) { setupAction_ = action; }
    void setNextAction(DialogActionFunc action) { nextAction_ = action; }
    void setPrevAction(DialogActionFunc action) { prevAction_ = action; }

    const char* text() const { return pageText_.data(); }
    const char* text2() const { return pageText2_.data(); }
    const char* prompt() const { return pagePrompt_.data(); }
    const char* defaultAns() const { return defaultAnswer_.data(); }
    // The answer typed last when it is not empty, else the default answer (null when none).
    const char* answer() const;
    // Puts text in the answer buffer as if it had been typed (cut to 511 bytes); null empties it.
    void setAnswer(const char* text);
    // Overwrites the whole answer buffer with zeros (a password read into it must not linger).
    void wipeAnswer();

    // The done ("visited") flag, set by next actions once the page's answer was accepted, and the
    // skip flag: a skipped page is passed over forward (its next action still runs) and back.
    int isDone() const { return done_; }
    void setDone(int value) { done_ = value; }
    int isSkipped() const { return skip_; }
    void setSkip(int value) { skip_ = value; }
    Bool isUTF8() const { return utf8_; }

    DialogManager* manager() const { return pageManager_; }

    void setUserData(const char* name, const char* value);
    void setUserData(const char* name, long value);
    const char* getUserData(const char* name) const;
    // Reads the named value as a number ("%ld"): 0, or -1 (value unchanged) when absent.
    int getUserData(const char* name, long& value) const;

    // Records the manager and puts this page right after its current page (add) or at the end
    // of its sequence (addLast).
    void registerDialogNext(DialogManager* manager);
    void registerDialogLast(DialogManager* manager);

    // Runs the setup action, draws the page and reads the answer: the setup action's non-zero
    // result, 2 for a skipped page, 1 when the user went back, 2 on Return.
    DialogAction show();
    DialogAction next();  // the next action's result, 2 without one
    void prev();          // runs the previous action; its result is not used
    int getInput();       // 1 Return, 0 back
    int getPassword();    // the same, without echo and without conversion
    void showText();      // the texts and "Press any key to continue.", waiting for a key

    // The page head: each given argument replaces its part, then the head is set up.
    static void initDisplay(const char* product, const char* title, const char* extra);
    static void initDisplay(const char* product, const char* title);
    static void initDisplay(const char* product);
    static void showString(const char* text);
    static void showProgress(const char* text);
    // Shows message (or "Press Return to continue...") and waits for a line.
    static void pause(const char* message);
    static void disableBackPage();

    static VqString _product;  // "Farrowend" at start
    static VqString _title;    // "Orlen-Quenthal Alliance" at start

  protected:
    int done_;
    int skip_;
    int utf8_;
    char answerBuffer_[kAnswerSize];
    VqString pageText_;
    VqString pageText2_;
    VqString pagePrompt_;
    VqString defaultAnswer_;
    int inputLen_;
    DialogActionFunc setupAction_;
    DialogActionFunc nextAction_;
    DialogActionFunc prevAction_;
    DialogManager* pageManager_;
    NVPair userData_;
};

// A free-text page; with utf8 the answer is kept in UTF-8.
class DialogInput : public Dialog {
  public:
    DialogInput(const char* text, const char* prompt, const char* defaultAns,
                DialogActionFunc setup, DialogActionFunc next, DialogActionFunc prev,
                Bool utf8 = 0);
    DialogAction execute() override;
};

// A yes/no page (input field of 5). Made with actions, its next action judges the answer; the
// two-argument form asks "Do you want to continue" and judges itself: yes gives 2, anything
// else 0.
class DialogYesNo : public Dialog {
  public:
    DialogYesNo(const char* text, const char* prompt, const char* defaultAns,
                DialogActionFunc setup, DialogActionFunc next, DialogActionFunc prev);
    DialogYesNo(const char* text, const char* defaultAns);
    DialogAction execute() override;

  private:
    int judgesItself_;
};

// A message page: shows its texts, waits for a key, gives 0.
class DialogAlert : public Dialog {
  public:
    explicit DialogAlert(const char* text);
    DialogAction execute() override;
};

// A progress page, used through showProgress: the first call clears the page, each call prints
// its text in place.
class DialogProgress : public Dialog {
  public:
    DialogProgress();
    DialogAction execute() override;
    void showProgress(const char* text);

  private:
    int cleared_;
};

#endif
