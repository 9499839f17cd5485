// The shared test helpers: folders are removed with odd names and planted links inside, commands
// report output and status, listeners hold their ports, captures see what was printed.
#include <arpa/inet.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "vqtest/c_handle.h"
#include "vqtest/child.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/hex.h"
#include "vqtest/loopback_listener.h"
#include "vqtest/peer_process.h"
#include "vqtest/program.h"
#include "vqtest/stdout_capture.h"
#include "vqtest/temp_dir.h"

namespace {

// Exercises the test helpers with real files, shell commands, forked children and sockets. Inner
// scopes make destructors run before their effect is checked. Where a peer is to be signalled or
// stopped, it first prints a line that the test reads, so the shell is known to have got that far.
// What happens only at process exit is run in a forked child and checked from the parent. The
// socket functions near the end give the listener tests a client's view of a port.
TEST(TestingSupport, TempDirRemovesItsTreeButNotWhatLinksPointAt) {
    vqtest::TempDir outside;
    ASSERT_TRUE(vqtest::writeFile(outside / "keep", "kept"));
    std::string path;
    {
        vqtest::TempDir dir("odd name's");
        path = dir.path();
        ASSERT_FALSE(path.empty());
        ASSERT_EQ(0, vqtest::exitCode("mkdir -p " + vqtest::quote(dir / "a b/c")));
        ASSERT_TRUE(vqtest::writeFile(dir / "a b/c/f", "x"));
        // Removal that followed this link would delete "keep" in the other folder.
        ASSERT_EQ(0, symlink(outside.path().c_str(), (dir / "link").c_str()));
    }
    EXPECT_FALSE(vqtest::fileExists(path));
    EXPECT_EQ("kept", vqtest::readFile(outside / "keep"));
}

TEST(TestingSupport, FilesRoundTripBytes) {
    vqtest::TempDir dir;
    // The explicit length keeps the bytes after the embedded zero.
    std::string bytes("a\0b\xff\n", 5);
    ASSERT_TRUE(vqtest::writeFile(dir / "f", bytes, 0600));
    EXPECT_EQ(bytes, vqtest::readFile(dir / "f"));
    // The parent folder does not exist, and writeFile creates only the file itself.
    EXPECT_FALSE(vqtest::writeFile(dir / "missing/f", "x"));
    EXPECT_FALSE(vqtest::fileExists(dir / "nothing"));
}

TEST(TestingSupport, ReportValuesAfterTheFirstEqualsSign) {
    auto values = vqtest::reportOf("a=1\nno equals\nb=x=y\n=empty name\na=2\nlast=");
    // The keys are a, b, the empty name and last; the line without '=' adds none.
    EXPECT_EQ(values.size(), 4u);
    EXPECT_EQ(values["a"], "2");  // a later line wins
    EXPECT_EQ(values["b"], "x=y");
    EXPECT_EQ(values[""], "empty name");
    EXPECT_EQ(values["last"], "");
}

TEST(TestingSupport, CommandsGiveOutputAndStatus) {
    vqtest::CommandResult r = vqtest::runCommand("printf 'one\\ntwo\\n'; exit 3");
    EXPECT_EQ(3, r.status);
    EXPECT_EQ("one\ntwo\n", r.out);
    int status = 0;
    // captureLine drops the newline that printf adds, and quote carries the apostrophe through the
    // shell.
    EXPECT_EQ("it's", vqtest::captureLine("printf '%s\\n' " + vqtest::quote("it's"), &status));
    EXPECT_EQ(0, status);
    // The shell kills itself, so there is no exit code to report.
    EXPECT_EQ(-1, vqtest::exitCode("kill -9 $$"));
}

TEST(TestingSupport, CommandReadsTheGivenInput) {
    // The text has 13 bytes; the length 14 takes in the literal's closing zero as well, so zeros
    // both inside and at the end are tested.
    std::string bytes("line one\n\0two", 14);
    // wc uses up the input and cat finds none left; wc gets the input at all only because the
    // redirection covers both commands.
    vqtest::CommandResult r = vqtest::runCommand("wc -c; cat >/dev/null", bytes);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("14\n", r.out);
    EXPECT_EQ(bytes, vqtest::runCommand("cat", bytes).out);
}

TEST(TestingSupport, ProgramKeepsItsStreamsApartAndRunsWhereAndHowItIsTold) {
    vqtest::TempDir dir;
    // Set here so that the nullptr entry below has something to remove; ${VQTEST_REMOVED-unset}
    // prints "unset" only for a variable that is missing, not for an empty one.
    setenv("VQTEST_REMOVED", "set", 1);
    vqtest::ProgramOptions options;
    options.input = "in\n";
    options.workdir = dir.path();
    options.environment = {{"VQTEST_SET", "a b"}, {"VQTEST_REMOVED", nullptr}};
    vqtest::ProgramResult r = vqtest::runProgram(
        {"/bin/sh", "-c",
         "cat; pwd; echo \"$VQTEST_SET|${VQTEST_REMOVED-unset}\"; echo oops >&2; exit 4"},
        options);
    unsetenv("VQTEST_REMOVED");
    EXPECT_EQ(4, r.status);
    char real[4096];
    // The temporary folder may be reached through a link, while pwd in the program gives the
    // resolved path.
    ASSERT_NE(nullptr, realpath(dir.path().c_str(), real));
    EXPECT_EQ("in\n" + std::string(real) + "\na b|unset\n", r.out);
    EXPECT_EQ("oops\n", r.err);
    // execv fails in the child, which then ends with 127.
    EXPECT_EQ(127, vqtest::runProgram({dir / "missing"}).status);
    // The runner's own descriptors of the streams (the lowest free ones) stay with the runner.
    const int next = dup(0);
    // dup takes the lowest free number, which must lie above the three standard streams for the
    // check below to mean anything.
    ASSERT_GE(next, 3);
    close(next);
    // The child opens its stream files from this number up. If one stayed open across execv, ls
    // would find it and print its path.
    EXPECT_EQ("", vqtest::runProgram(
                      {"/bin/sh", "-c", "ls /proc/$$/fd/" + std::to_string(next) + " 2>/dev/null"})
                      .out);
}

TEST(TestingSupport, PeerProcessAnnouncesItselfAndIsStoppedOrFinished) {
    {
        vqtest::PeerProcess peer({"/bin/sh", "-c", "echo 4242; echo rest; echo more"});
        ASSERT_TRUE(peer.started());
        EXPECT_EQ("4242", peer.readLine());
        // readLine took only the first line, so the other two are still in the pipe.
        EXPECT_EQ("rest\nmore\n", peer.finish());
        EXPECT_FALSE(peer.started());
    }
    vqtest::TempDir dir;
    std::string mark = dir / "ran-on";
    {
        // Still running when the object goes: stopped, so the rest of it never runs.
        vqtest::PeerProcess peer({"/bin/sh", "-c", "echo up; sleep 5; touch " + mark});
        // Reading this line shows that the shell is running before the scope ends and stops it.
        EXPECT_EQ("up", peer.readLine());
    }
    EXPECT_FALSE(vqtest::fileExists(mark));
}

TEST(TestingSupport, PeerProcessReadsItsInputAndGivesUpOnASilentPeer) {
    vqtest::PeerProcess peer({"/bin/sh", "-c", "echo ready; read a; echo \"got $a\"; cat"}, true);
    EXPECT_EQ("ready", peer.readLine());
    // The shell's read takes "one" and cat passes on "two", so a single write brings two replies.
    ASSERT_TRUE(peer.write("one\ntwo\n"));
    EXPECT_EQ("got one", peer.readLine());
    EXPECT_EQ("two", peer.readLine());
    // Nothing more comes until the input closes: the wait ends empty-handed.
    EXPECT_EQ("", peer.readLine(100));
    // End of input ends cat; only then can finish read to the end of the output.
    peer.closeInput();
    // Refused without touching a descriptor, since the input is already closed.
    EXPECT_FALSE(peer.write("late"));
    EXPECT_EQ("", peer.finish());
}

TEST(TestingSupport, ChildGivesItsOutputAndHowItEnded) {
    // exit flushes stdio, so text without a newline still reaches the pipe, and the 7 replaces the
    // 0 that runInChild gives on a normal return.
    vqtest::ChildResult exited = vqtest::runInChild([] {
        std::printf("buffered ");
        std::exit(7);
    });
    EXPECT_EQ(7, exited.status);
    EXPECT_EQ("buffered ", exited.out);

    // Here the function returns, and runInChild itself flushes the text and ends the child.
    vqtest::ChildResult returned = vqtest::runInChild([] { std::printf("done"); });
    EXPECT_EQ(0, returned.status);
    EXPECT_EQ("done", returned.out);

    pid_t seen = 0;
    // The callback runs in the parent while the child sleeps in pause. Without the kill, the
    // parent's read of the pipe would never end.
    vqtest::ChildResult killed = vqtest::runInChild([] { pause(); },
                                                    [&](pid_t pid) {
                                                        seen = pid;
                                                        kill(pid, SIGKILL);
                                                    });
    EXPECT_GT(seen, 0);
    EXPECT_EQ(-1, killed.status);
}

TEST(TestingSupport, HexGivesTwoLowerCaseDigitsAByte) {
    EXPECT_EQ("", vqtest::hex(""));
    // The length 4 keeps the leading zero byte, and 0xff checks that high bytes are not taken as
    // negative.
    EXPECT_EQ("00ff7f0a", vqtest::hex(std::string("\0\xff\x7f\n", 4)));
}

TEST(TestingSupport, OutputCaptureSeesBothStdioAndDescriptorWrites) {
    vqtest::OutputCapture capture;
    std::printf("stdio ");
    // Without this flush the stdio text could stay buffered until restore and land after the raw
    // bytes.
    std::fflush(stdout);
    ASSERT_EQ(5, write(1, "raw\n\n", 5));
    // Ends the capture before the check, so a failure message goes to the real output.
    capture.restore();
    EXPECT_EQ("stdio raw\n\n", capture.text());
}

// The free function is a template argument and carries no state, so the count is kept outside it.
int freed = 0;
void countingFree(int* p) {
    ++freed;
    delete p;
}

TEST(TestingSupport, CHandleCallsItsFreeFunctionOnce) {
    { vqtest::CHandle<int, countingFree> h(new int(1)); }
    { vqtest::CHandle<int, countingFree> none; }
    // Two handles were destroyed, but the empty one had nothing to free.
    EXPECT_EQ(1, freed);
}

TEST(TestingSupport, PeerProcessInAFolderWithItsEnvironmentEndsOnASignal) {
    vqtest::TempDir dir("peer folder");
    vqtest::ProgramOptions options;
    options.workdir = dir.path();
    options.environment = {{"VQTEST_PEER", "value"}, {"HOME", nullptr}};
    vqtest::PeerProcess peer({"/bin/sh", "-c",
                              "echo \"$(pwd -P)|$VQTEST_PEER|${HOME-unset}\"; "
                              "trap 'echo caught; exit 3' INT; echo armed; "
                              "while :; do sleep 0.1; done"},
                             options);
    ASSERT_TRUE(peer.started());
    // pwd -P prints the path without links, so the expected one is resolved too.
    EXPECT_EQ(peer.readLine(), std::filesystem::canonical(dir.path()).string() + "|value|unset");
    // Printed after the trap is set: a signal sent earlier could end the shell with no "caught".
    EXPECT_EQ(peer.readLine(), "armed");
    EXPECT_TRUE(peer.signal(SIGINT));
    // The shell runs the trap once its current short sleep is over, then exits with 3.
    EXPECT_EQ(peer.finish(), "caught\n");
    EXPECT_EQ(peer.status(), 3);
    // finish has reaped the peer, so there is no process left to signal.
    EXPECT_FALSE(peer.signal(SIGINT));
}

// A server's peer: its output goes to a file the test reads, and the test watches for its end
// (a bounded wait that gives up while it runs, then its exit status once it has ended).
TEST(TestingSupport, PeerProcessWritesItsOutputToAFileAndIsWatchedForItsEnd) {
    vqtest::TempDir dir;
    std::string release = dir / "release";
    vqtest::ProgramOptions options;
    options.outputFile = dir / "out.txt";
    // Existing text shows that the output file is appended to, not cut.
    vqtest::writeFile(options.outputFile, "earlier\n");
    vqtest::PeerProcess peer({"/bin/sh", "-c",
                              "echo out; echo err >&2; while [ ! -e \"$0\" ]; do sleep 0.05; "
                              "done; exit 4",
                              release},
                             options);
    ASSERT_TRUE(peer.started());
    EXPECT_GT(peer.pid(), 0);
    // The shell loops until the release file exists, so it is bound to outlast this wait.
    EXPECT_FALSE(peer.ended(100));
    // The shell tests only for the name, passed to it as $0, so an empty file will do.
    vqtest::writeFile(release, "");
    EXPECT_TRUE(peer.ended(60000));
    EXPECT_EQ(peer.status(), 4);
    EXPECT_EQ(peer.pid(), -1);
    EXPECT_EQ(vqtest::readFile(options.outputFile), "earlier\nout\nerr\n");
    // The peer's output went to the file and the pipe has no writer left, so this meets end of
    // file.
    EXPECT_EQ(peer.readLine(), "");
}

TEST(TestingSupport, ProcessTempDirLastsUntilTheProcessExits) {
    // The folders go in an exit handler, so a separate process has to exit before their removal
    // can be seen.
    vqtest::ChildResult r = vqtest::runInChild([] {
        const std::string& first = vqtest::processTempDir("vqtest-process");
        vqtest::writeFile(first + "/f", "x");
        const bool same = vqtest::processTempDir("vqtest-process") == first;
        const bool other = vqtest::processTempDir("vqtest-other") != first;
        std::printf("%s\n%d %d %d\n", first.c_str(), same, other,
                    vqtest::fileExists(first + "/f") ? 1 : 0);
        std::fflush(stdout);
        // Returning instead would end the child through _exit, which skips exit handlers and would
        // leave the folders behind.
        std::exit(0);
    });
    ASSERT_EQ(r.status, 0);
    const std::string path = r.out.substr(0, r.out.find('\n'));
    ASSERT_FALSE(path.empty());
    // The three flags stand for the same folder on a second call, a different one for another
    // prefix, and the file still there before exit.
    EXPECT_EQ(r.out.substr(path.size() + 1), "1 1 1\n");
    EXPECT_FALSE(vqtest::fileExists(path));
}

// Takes host and port in host byte order and converts both to network order.
sockaddr_in address(uint32_t host, int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(host);
    a.sin_port = htons(static_cast<uint16_t>(port));
    return a;
}

// A client connection to 127.0.0.1:port; -1 when it was refused.
int connectTo(int port) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in a = address(INADDR_LOOPBACK, port);
    if (connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) return s;
    // close may change errno, and the caller reads the reason for the refusal from it.
    const int error = errno;
    close(s);
    errno = error;
    return -1;
}

// Binds a fresh socket to the port on every address; the errno of the failure, or 0.
int bindError(int port) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in a = address(INADDR_ANY, port);
    int error = bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 ? 0 : errno;
    // Frees the port again, so a successful try does not disturb a later one.
    close(s);
    return error;
}

TEST(TestingSupport, LoopbackListenerSeesAConnectionWaiting) {
    vqtest::LoopbackListener listener;
    ASSERT_TRUE(listener.listening());
    EXPECT_GT(listener.port(), 0);
    EXPECT_FALSE(listener.pending());
    int client = connectTo(listener.port());
    ASSERT_GE(client, 0);
    close(client);  // still queued
    // The system completes the connection without an accept, and it stays in the queue after the
    // client closes.
    EXPECT_TRUE(listener.pending(30000));
    listener.stop();
    EXPECT_FALSE(listener.pending());
    // port still gives the old number after stop, which makes this second try possible.
    EXPECT_EQ(connectTo(listener.port()), -1);
}

TEST(TestingSupport, PortHeldInAChildIsInUseUntilStopped) {
    vqtest::LoopbackListener listener(vqtest::LoopbackListener::Address::kAny);
    ASSERT_TRUE(listener.listening());
    ASSERT_TRUE(listener.holdInChild());
    // The parent has closed its own copy, so only the child's inherited one keeps the port taken.
    EXPECT_EQ(listener.fd(), -1);
    EXPECT_EQ(bindError(listener.port()), EADDRINUSE);
    // Waits for the killed child, so its socket is gone before the port is tried again.
    listener.stop();
    EXPECT_EQ(bindError(listener.port()), 0);
}

TEST(TestingSupport, ClosedPortRefusesConnections) {
    const int port = vqtest::closedPort();
    ASSERT_GT(port, 0);
    EXPECT_EQ(connectTo(port), -1);
    // Relies on connectTo keeping errno across its close.
    EXPECT_EQ(errno, ECONNREFUSED);
}

}  // namespace
