// A process forked while its threads convert through glibc's iconv(3): the child converts too, as
// it does with glibc's own BIG5-HKSCS, whatever the threads held at the fork. Run in the tree
// without sanitizers, beside the other tests of the gconv form.
#include <gtest/gtest.h>
#include <iconv.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "hesquin_gconv_support.h"

namespace {

using HesquinFork = hesquintest::GconvTest;

constexpr size_t kThreads = 64;
constexpr int kChildren = 8;
// A bound against a child that hangs, not a timing check: its conversion is of one character.
constexpr auto kChildBound = std::chrono::seconds(20);

// "中" converted with cd: true when it gives Big5's A4 A4.
bool convertsOneCharacter(iconv_t cd) {
    char in[] = "\xE4\xB8\xAD";
    char out[8];
    char* inp = in;
    char* outp = out;
    size_t inleft = 3, outleft = sizeof out;
    return iconv(cd, &inp, &inleft, &outp, &outleft) == 0 && outp - out == 2 && out[0] == '\xA4' &&
           out[1] == '\xA4';
}

// Converts text with cd until told to stop.
void convertUntil(const std::atomic<bool>* stop, iconv_t cd, const std::string* text) {
    std::string buf(text->size() * 2, '\0');
    while (!stop->load()) {
        char* in = const_cast<char*>(text->data());
        size_t inleft = text->size();
        char* out = &buf[0];
        size_t outleft = buf.size();
        iconv(cd, &in, &inleft, &out, &outleft);
    }
}

// How many of the children forked while the threads convert did not end within the bound (they
// are killed), and how many ended otherwise than with a whole conversion.
struct Children {
    int hung = 0;
    int failed = 0;
};

Children forkWhileConverting(const char* tocode) {
    std::string text;
    for (int i = 0; i < 200; ++i) text += "\xE4\xB8\xAD\xE6\x96\x87 abc ";
    std::vector<iconv_t> cds;
    for (size_t i = 0; i <= kThreads; ++i) cds.push_back(iconv_open(tocode, "UTF-8"));
    for (iconv_t cd : cds) EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (size_t i = 0; i < kThreads; ++i) threads.emplace_back(convertUntil, &stop, cds[i], &text);
    std::vector<pid_t> children;
    for (int i = 0; i < kChildren; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const pid_t pid = fork();
        if (pid == 0) _exit(convertsOneCharacter(cds[kThreads]) ? 0 : 1);
        if (pid > 0) children.push_back(pid);
    }
    stop = true;
    for (std::thread& t : threads) t.join();
    for (iconv_t cd : cds) iconv_close(cd);

    Children result;
    const auto deadline = std::chrono::steady_clock::now() + kChildBound;
    for (const pid_t pid : children) {
        int status = 0;
        pid_t ended = 0;
        while ((ended = waitpid(pid, &status, WNOHANG)) == 0 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (ended == 0) {
            ++result.hung;
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            continue;
        }
        if (ended != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) ++result.failed;
    }
    EXPECT_EQ(children.size(), static_cast<size_t>(kChildren));
    return result;
}

TEST_F(HesquinFork, ChildForkedWhileThreadsConvertConverts) {
    for (const char* tocode : {"BIG5-HKSCS", "HESQUIN"}) {
        SCOPED_TRACE(tocode);
        const Children children = forkWhileConverting(tocode);
        EXPECT_EQ(children.hung, 0);
        EXPECT_EQ(children.failed, 0);
    }
}

}  // namespace
