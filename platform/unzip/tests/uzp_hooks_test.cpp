// The hook record as the setup kit fills it: coverage by length, the calls and their arguments,
// replacing old files (".deleteme"), the listing total, and signal dispositions around the call.
#include <gtest/gtest.h>

#include <signal.h>
#include <cerrno>

#include <cstddef>
#include <string>
#include <vector>

#include "busy_files.h"
#include "unzip_test_support.h"
#include "uzp_alt_main.h"

namespace {

using uzptest::archive;
using uzptest::freshDir;
using vqtest::capture;
using vqtest::exitCode;
using vqtest::quote;

// Drives UzpAltMain in process with a full hook record and checks what reaches the caller. record
// points userData at a Calls object, the callbacks store their arguments there, and extract runs
// one fixture archive with -o -qq. The tests then compare the stored calls with the exit status
// and the files on disk. They share the globals for user calls and signals, so a test that reads
// one resets it first.
struct Calls {
    std::vector<std::string> begins, ends, messages;
    std::vector<int> renamed;
    unsigned long total = 0;
    int users = 0;
    int raiseAt = -1;  // fileBegin raises this signal
};
// The message hook is not given userData, so it finds the current Calls object here.
Calls* gCalls = nullptr;
int gUserCalls = 0;
int gHandled = 0;

int onBegin(const char* path, void* user, unsigned long, long) {
    Calls* c = static_cast<Calls*>(user);
    c->begins.push_back(path);
    // raise returns only after the handler has run, so the signal has been dealt with before
    // fileBegin answers.
    if (c->raiseAt > 0) raise(c->raiseAt);
    return 0;
}
void onEnd(const char* path, void* user, unsigned long, int renamed) {
    Calls* c = static_cast<Calls*>(user);
    c->ends.push_back(path);
    c->renamed.push_back(renamed);
}
void onTotal(unsigned long total, void* user) {
    static_cast<Calls*>(user)->total = total;
}
void onUser() {
    ++gUserCalls;
}
void onSignal(int) {
    ++gHandled;
}
int onMessage(void*, const unsigned char* text, unsigned long length, int) {
    // Built from the length, not from a terminator.
    gCalls->messages.emplace_back(reinterpret_cast<const char*>(text), length);
    return 0;
}

// Also redirects gCalls, so messages go to the object of the latest record. interruptHandler stays
// null unless a test sets it.
UzpHooks record(Calls* calls) {
    UzpHooks h{};
    h.length = sizeof h;
    h.message = onMessage;
    h.userFunction = onUser;
    h.fileBegin = onBegin;
    h.fileEnd = onEnd;
    h.listingTotal = onTotal;
    h.userData = calls;
    gCalls = calls;
    return h;
}

int extract(const std::string& zip, const std::string& dest, const UzpHooks* hooks) {
    std::string a = archive(zip);
    std::vector<std::string> args = {"setup", "-o", "-qq", a, "-d", dest};
    std::vector<char*> argv;
    // The pointers lead into args, which must stay unchanged until the call returns.
    for (std::string& s : args) argv.push_back(&s[0]);
    return UzpAltMain(static_cast<int>(argv.size()), argv.data(), hooks);
}

TEST(UzpHooks, RecordIsSizedForPointers) {
    // The numbers hold for 8-byte pointers: 88 bytes are 11 slots, and 5 of them come before
    // userFunction.
    EXPECT_EQ(88u, sizeof(UzpHooks));
    EXPECT_EQ(40u, offsetof(UzpHooks, userFunction));
}

TEST(UzpHooks, LengthCoveringFiveFieldsCallsNoHook) {
    Calls calls;
    UzpHooks h = record(&calls);
    // The length is 40 here, while userFunction would need 48, so that hook and those behind it
    // read as null.
    h.length = offsetof(UzpHooks, userFunction);
    gUserCalls = 0;
    std::string dest = freshDir("five");
    EXPECT_EQ(0, extract("deflated.zip", dest, &h));
    EXPECT_TRUE(calls.begins.empty());
    EXPECT_TRUE(calls.ends.empty());
    EXPECT_EQ(0, gUserCalls);
    EXPECT_EQ(0, exitCode("test -f " + quote(dest + "/sub/deep/n")));
    // One member short of userData: the hooks run, with a null user datum never dereferenced.
    EXPECT_EQ(0, extract("deflated.zip", freshDir("null"), nullptr));
}

TEST(UzpHooks, UserFunctionOnceAndListingTotal) {
    Calls calls;
    UzpHooks h = record(&calls);
    gUserCalls = 0;
    std::string a = archive("sizes.zip");
    char* argv[] = {const_cast<char*>("setup"), const_cast<char*>("-l"), &a[0]};
    EXPECT_EQ(0, UzpAltMain(3, argv, &h));
    // The total is that of the two members, 1000 and 3000 bytes.
    EXPECT_EQ(4000u, calls.total);
    EXPECT_EQ(1, gUserCalls);
    EXPECT_TRUE(calls.begins.empty());
}

TEST(UzpHooks, ReplacingAFileRemovesIt) {
    Calls calls;
    UzpHooks h = record(&calls);
    std::string dest = freshDir("replace");
    ASSERT_EQ(0, extract("sizes.zip", dest, &h));
    ASSERT_EQ(0, extract("sizes.zip", dest, &h));
    EXPECT_EQ("thousand\nthree-thousand\n", capture("LC_ALL=C ls " + quote(dest)));
    // Two members in each of two runs. The second run could remove the old files, so no call
    // reports a rename, and the folder shows no .deleteme file.
    EXPECT_EQ((std::vector<int>{0, 0, 0, 0}), calls.renamed);
}

TEST(UzpHooks, AnOldFileThatCannotBeRemovedIsRenamedAside) {
    Calls calls;
    UzpHooks h = record(&calls);
    std::string dest = freshDir("aside");
    ASSERT_EQ(0, exitCode("echo old > " + quote(dest + "/thousand")));
    // Only the exact last component is busy, so thousand.deleteme can still be unlinked.
    uzptest::setBusyFileName("thousand");
    EXPECT_EQ(0, extract("sizes.zip", dest, &h));
    uzptest::setBusyFileName(nullptr);
    EXPECT_EQ("old\n", capture("cat " + quote(dest + "/thousand.deleteme")));
    EXPECT_EQ(1000u, capture("cat " + quote(dest + "/thousand")).size());
    ASSERT_EQ(2u, calls.renamed.size());
    EXPECT_EQ(1, calls.renamed[0]);
    EXPECT_EQ(1, calls.renamed[1]);  // the flag stays set for the rest of the call
}

TEST(UzpHooks, AnOldFileThatCanNeitherGoNorMoveIsAnError) {
    Calls calls;
    UzpHooks h = record(&calls);
    std::string dest = freshDir("stuck");
    // A folder with something in it stands at the .deleteme name, so renaming the old file onto it
    // fails as well.
    ASSERT_EQ(0, exitCode("echo old > " + quote(dest + "/thousand") + " && mkdir -p " +
                          quote(dest + "/thousand.deleteme/y")));
    uzptest::setBusyFileName("thousand");
    // The failure costs only this member: the run goes on, three-thousand is written, and the
    // error status 2 remains.
    EXPECT_EQ(2, extract("sizes.zip", dest, &h));
    uzptest::setBusyFileName(nullptr);
    // The reason shown is that of the failed unlink, not of the rename tried after it.
    EXPECT_EQ((std::vector<std::string>{"error:  cannot delete old " + dest +
                                        "/thousand\n        Text file busy\n"}),
              calls.messages);
    EXPECT_EQ("old\n", capture("cat " + quote(dest + "/thousand")));
    EXPECT_EQ((std::vector<std::string>{dest + "/three-thousand"}), calls.ends);
}

TEST(UzpHooks, SetupsdkUnlink) {
    std::string dir = freshDir("unlink");
    // Starts at 7 to prove that the call itself writes the 0.
    int renamed = 7;
    ASSERT_EQ(0, exitCode("touch " + quote(dir + "/f") + " && mkdir " + quote(dir + "/d")));
    EXPECT_EQ(0, setupsdk_unlink((dir + "/f").c_str(), &renamed));
    EXPECT_EQ(0, renamed);
    // A directory is never removed nor moved aside: it may hold files of its own.
    errno = 0;
    EXPECT_EQ(-1, setupsdk_unlink((dir + "/d").c_str(), &renamed));
    EXPECT_EQ(EISDIR, errno);
    EXPECT_EQ(0, renamed);
    EXPECT_EQ("d\n", capture("ls " + quote(dir)));
    EXPECT_EQ(-1, setupsdk_unlink((dir + "/none").c_str(), &renamed));
    EXPECT_EQ(0, renamed);
}

TEST(UzpHooks, OwnHandlerStopsWithInterruptAndRestoresDispositions) {
    struct sigaction mine {
    }, before{}, after{};
    mine.sa_handler = onSignal;
    sigaction(SIGINT, &mine, &before);
    Calls calls;
    UzpHooks h = record(&calls);
    calls.raiseAt = SIGINT;
    gHandled = 0;
    // The signal comes in the first fileBegin, so the loop takes no second member and no fileEnd
    // follows; 80 is the interrupt status.
    EXPECT_EQ(80, extract("deflated.zip", freshDir("interrupt"), &h));
    EXPECT_EQ(1u, calls.begins.size());
    EXPECT_TRUE(calls.ends.empty());
    EXPECT_EQ(0, gHandled);  // the caller's handler was not in force during the call
    // Puts the test program's own disposition back and, in the same call, fetches the one the
    // extractor left, which must be onSignal again.
    sigaction(SIGINT, &before, &after);
    EXPECT_EQ(reinterpret_cast<void*>(onSignal), reinterpret_cast<void*>(after.sa_handler));
}

TEST(UzpHooks, RecordHandlerIsInstalledForTheCall) {
    struct sigaction before {
    }, after{};
    sigaction(SIGTERM, nullptr, &before);
    Calls calls;
    UzpHooks h = record(&calls);
    // The given handler takes the place of the extractor's own, so the signal does not end the
    // run: both members are begun, each raises once, and gHandled reaches 2.
    h.interruptHandler = onSignal;
    calls.raiseAt = SIGTERM;
    gHandled = 0;
    EXPECT_EQ(0, extract("sizes.zip", freshDir("handler"), &h));
    EXPECT_EQ(2, gHandled);
    // A null action only reads the current disposition.
    sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(reinterpret_cast<void*>(before.sa_handler),
              reinterpret_cast<void*>(after.sa_handler));
}

TEST(UzpHooks, NeverOverwriteFromTheEnvironment) {
    Calls calls;
    UzpHooks h = record(&calls);
    std::string dest = freshDir("never");
    ASSERT_EQ(0, exitCode("echo kept > " + quote(dest + "/thousand")));
    // The flag comes from the environment alone; the command line below has neither -o nor -n.
    setenv("UNZIP", "-n", 1);
    std::vector<std::string> args = {"setup", archive("sizes.zip"), "-d", dest};
    std::vector<char*> argv;
    for (std::string& s : args) argv.push_back(&s[0]);
    // The result is 0 because -n keeps an old file without a warning; without it the kept file
    // would be noted as UZP_WARN.
    EXPECT_EQ(0, UzpAltMain(4, argv.data(), &h));
    // Removed at once, so that later tests in this process do not inherit it.
    unsetenv("UNZIP");
    EXPECT_EQ("kept\n", capture("cat " + quote(dest + "/thousand")));
    EXPECT_EQ((std::vector<std::string>{dest + "/three-thousand"}), calls.ends);
}

}  // namespace
