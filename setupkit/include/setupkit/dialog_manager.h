// DialogManager: what pages see of the page sequencer (the sequence operations, the answers store
// pages take defaults from, the installation mode and type, and the process-wide switch of
// full-screen mode); Wizard: the sequencer, a fixed array of page slots.
#ifndef VQ_DIALOG_MANAGER_H
#define VQ_DIALOG_MANAGER_H

#include "setupkit/nv_pair.h"

class Dialog;

class DialogManager {
  public:
    // mode: the installation mode (1 interactive, 2 silent, 4 binaries only); installType: 1
    // express, 2 typical, 3 custom.
    explicit DialogManager(int mode = 1, int installType = 2);
    virtual ~DialogManager();

    // Results of start and cont (the values are the design's): the pages finished, were aborted
    // or had nothing to show, or the user quit.
    enum RunResult : int { kFinished = 0, kAborted = -1, kQuit = -2 };
    virtual int start() = 0;
    virtual int cont() = 0;
    virtual void clear() = 0;
    virtual void add(Dialog* page) = 0;
    virtual void addLast(Dialog* page) = 0;
    virtual void resetLast() = 0;
    virtual void setParent(void* parent) = 0;
    virtual void* parent() const = 0;

    // The answers store (not owned).
    void setDefaultScript(NVPair* script) { defaultScript_ = script; }
    NVPair* getDefaultScript() const { return defaultScript_; }

    int mode() const { return installMode_; }
    void setMode(int mode) { installMode_ = mode; }
    int installType() const { return type_; }
    void setInstallType(int installType) { type_ = installType; }

    // Starts full-screen mode the first time, resumes it after that.
    static void enableWinMode();
    // Leaves full-screen mode when it was started.
    static void disableWinMode();
    // A new page, when full-screen mode was started.
    static void newPage();

    static int _winMode;  // 1 once full-screen mode was started

  private:
    NVPair* defaultScript_;
    int installMode_;
    int type_;
};

class Wizard : public DialogManager {
  public:
    enum { kMaxPages = 120 };

    explicit Wizard(int mode = 1, int installType = 2);

    int start() override;
    int cont() override;
    void clear() override;
    // Both refuse (and log) a page that would need a 121st slot.
    void add(Dialog* page) override;
    void addLast(Dialog* page) override;
    void resetLast() override;
    void setParent(void* p) override { parentObject_ = p; }
    void* parent() const override { return parentObject_; }

    int currentIndex() const { return current_; }
    int lastIndex() const { return last_; }
    // The page in a slot (null when empty or out of range), for those that check a sequence.
    Dialog* pageAt(int index) const {
        return index >= 0 && index < kMaxPages ? pages_[index] : nullptr;
    }

  private:
    int startDialog(int index);
    bool store(int slot, Dialog* page);

    Dialog* pages_[kMaxPages];
    int current_;
    int last_;
    void* parentObject_;
};

#endif
