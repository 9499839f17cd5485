// The network printer connection against the loopback printer in both of its conventions, over
// socket pairs where the block boundaries must be exact, and in network namespaces and under a
// system-call filter for the failures a working loopback cannot show.
#include <errno.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <signal.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "printer/tcpip_printer.h"
#include "printer_test_support.h"

namespace {

using tessmer::BasicDataStream;
using tessmer::TCPIPPrinter;
using tessmer_test::FakePrinter;
using tessmer_test::PairPrinter;
using tessmer_test::PrinterSeams;
using tessmer_test::readAll;

const std::string initPS = "%!\n";
const std::string setHandler =
    "errordict /handleerror get /.handleerror exch def errordict /handleerror {userdict "
    "/.handleerror get exec (<-eof->) print flush} put\n";
const std::string probe = std::string("<04> cvn {(sane!) print flush} def\n\x04 flush");
// The text on which the loopback printer answers with its property reply.
const std::string askProps = "ea (###) print flush\n";

void send(TCPIPPrinter& p, const std::string& text) {
    p.write(reinterpret_cast<const unsigned char*>(text.data()),
            static_cast<unsigned>(text.size()));
}

// The code of the stream error that step raises, or 0.
template <typename Step>
int errorCode(Step step, std::string* message = nullptr) {
    try {
        step();
    } catch (const BasicDataStream::error& e) {
        if (message != nullptr) *message = e.message().c_str();
        return e.code();
    }
    return 0;
}

class FontsPrinterConnection : public ::testing::Test {
  protected:
    void SetUp() override {
        PrinterSeams::forgetProbe();
        PrinterSeams::quickWaits();
    }
    void TearDown() override { PrinterSeams::defaultWaits(); }
};

TEST_F(FontsPrinterConnection, ProbesOncePerPrinterAndKeepsTheLastOneProbed) {
    FakePrinter ctrlD("ctrl-d");
    FakePrinter marker("marker", {}, "127.0.0.2");
    {
        TCPIPPrinter first("127.0.0.1", ctrlD.port(), 1);
        EXPECT_TRUE(first.CtrlDSupported());
        EXPECT_EQ(PrinterSeams::pauses(), std::vector<unsigned>{1});
    }
    EXPECT_EQ(ctrlD.connection(1), initPS + probe);
    EXPECT_EQ(ctrlD.connection(2), initPS);  // a Ctrl-D printer needs no error handler

    {
        TCPIPPrinter again("127.0.0.1", ctrlD.port(), 1);
        EXPECT_TRUE(again.CtrlDSupported());
    }
    EXPECT_EQ(ctrlD.connection(3), initPS);
    EXPECT_EQ(ctrlD.connections(), 3);

    {
        TCPIPPrinter other("127.0.0.2", marker.port(), 1);
        EXPECT_FALSE(other.CtrlDSupported());
    }
    EXPECT_EQ(marker.connection(1), initPS + probe);
    EXPECT_EQ(marker.connection(2), initPS + setHandler);

    // The cache now holds 127.0.0.2: the first printer is probed again.
    { TCPIPPrinter back("127.0.0.1", ctrlD.port(), 1); }
    EXPECT_EQ(ctrlD.connection(4), initPS + probe);
    EXPECT_EQ(ctrlD.connection(5), initPS);
    EXPECT_EQ(ctrlD.connections(), 5);
}

TEST_F(FontsPrinterConnection, SilentPrinterEndsTheProbeAfterItsBoundAsNoCtrlD) {
    PrinterSeams::quickWaits(300);
    FakePrinter silent("ctrl-d", {"--silent-probe"});
    TCPIPPrinter p("127.0.0.1", silent.port(), 1);
    EXPECT_FALSE(p.CtrlDSupported());
}

TEST_F(FontsPrinterConnection, RepliesEndAtTheirMarkOrWhenThePrinterHangsUp) {
    struct Case {
        const char* mode;
        std::vector<std::string> options;
        std::string reply;
    } cases[] = {
        {"marker", {"--props", "abc"}, "abc<-eof->"},
        {"marker", {"--props", "abc", "--split-marker"}, "abc<-eof->"},
        {"marker", {"--props", "abc", "--hang-up"}, "abc"},
        {"ctrl-d", {"--props", "abc\\x04xyz", "--raw"}, "abc"},
        {"ctrl-d", {"--props", "abc", "--hang-up"}, "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.options.back());
        FakePrinter printer(c.mode, c.options);
        TCPIPPrinter p(std::string(c.mode) == "ctrl-d", "127.0.0.1", printer.port(), 1);
        send(p, askProps);
        EXPECT_EQ(p.peek(), 'a');
        EXPECT_EQ(p.peek(), 'a');
        EXPECT_EQ(readAll(p), c.reply);
        EXPECT_EQ(p.read(), -1);
        EXPECT_EQ(p.peek(), -1);
    }
}

TEST_F(FontsPrinterConnection, EpilogueIsSentOnceAndEndsWritingUntilReopened) {
    for (bool ctrlD : {true, false}) {
        SCOPED_TRACE(ctrlD ? "ctrl-d" : "marker");
        FakePrinter printer(ctrlD ? "ctrl-d" : "marker");
        std::string prologue = initPS + (ctrlD ? "" : setHandler);
        std::string epilogue = ctrlD ? std::string("flush\n\x04") : "(<-eof->) print flush\n";
        {
            TCPIPPrinter p(ctrlD, "127.0.0.1", printer.port(), 1);
            send(p, "job1\n");
            p.writeeof();
            p.writeeof();
            EXPECT_EQ(errorCode([&] { send(p, "more"); }), 6);
            EXPECT_EQ(errorCode([&] { p.write('x'); }), 6);
            p.reopen();
            send(p, "job2\n");
            p.writeeof();
        }
        EXPECT_EQ(printer.connection(1), prologue + "job1\n" + epilogue);
        EXPECT_EQ(printer.connection(2), prologue + "job2\n" + epilogue);
    }
}

TEST_F(FontsPrinterConnection, ReopenStartsANewReply) {
    FakePrinter printer("marker", {"--props", "first"});
    TCPIPPrinter p(false, "127.0.0.1", printer.port(), 1);
    send(p, askProps);
    EXPECT_EQ(readAll(p), "first<-eof->");
    p.reopen();
    send(p, askProps);
    EXPECT_EQ(readAll(p), "first<-eof->");
}

TEST_F(FontsPrinterConnection, PrinterThatResetsOrStaysSilentGivesReadError7) {
    {
        FakePrinter resetting("marker", {"--reset"});
        TCPIPPrinter p(false, "127.0.0.1", resetting.port(), 1);
        send(p, askProps);
        std::string message;
        EXPECT_EQ(errorCode([&] { readAll(p); }, &message), 7);
        EXPECT_EQ(message, "error reading from the printer socket");
    }
    {
        PrinterSeams::quickWaits(5000, 300);
        FakePrinter silent("marker");
        TCPIPPrinter p(false, "127.0.0.1", silent.port(), 1);
        send(p, "a job that gets no reply\n");
        EXPECT_EQ(errorCode([&] { p.read(); }), 7);
    }
}

TEST_F(FontsPrinterConnection, PrinterGoneGivesWriteError5AndTheProcessLivesOn) {
    FakePrinter printer("ctrl-d");
    TCPIPPrinter p(true, "127.0.0.1", printer.port(), 1);
    printer.stop();
    std::string block(65536, 'x');
    std::string message;
    int code = errorCode(
        [&] {
            for (int i = 0; i < 1000; ++i) send(p, block);
        },
        &message);
    EXPECT_EQ(code, 5);
    EXPECT_EQ(message, "error writing to the socket");
}

TEST_F(FontsPrinterConnection, ConnectErrors) {
    std::string message;
    EXPECT_EQ(errorCode([&] { TCPIPPrinter p(nullptr, 9100, 1); }, &message), 2);
    EXPECT_EQ(message, "invalid printer name");

    // A port nobody listens on refuses every attempt.
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), len), 0);
    ASSERT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&a), &len), 0);
    close(s);
    EXPECT_EQ(errorCode([&] { TCPIPPrinter p(true, "127.0.0.1", ntohs(a.sin_port), 5); }, &message),
              3);
    EXPECT_EQ(message, "could not connect to the printer");
}

// In a network namespace of its own loopback is down and no name server can be reached, so both
// failures come at once.
TEST_F(FontsPrinterConnection, NameNotFoundAndNoRouteInANamespaceWithoutNetwork) {
    auto attempt = [](const char* name) {
        return tessmer_test::inChild([name] {
            if (unshare(CLONE_NEWNET) != 0) return std::string("unshare failed");
            std::string message;
            int code = errorCode([&] { TCPIPPrinter p(true, name, 9100, 3); }, &message);
            return std::to_string(code) + " " + message;
        });
    };
    EXPECT_EQ(attempt("printer.invalid"), "1 'printer.invalid' not found");
    EXPECT_EQ(attempt("127.0.0.1"), "4 error connecting to the printer");
}

// A connection attempt already in progress waits (180 s, recorded here) before the next attempt.
TEST_F(FontsPrinterConnection, AttemptInProgressWaitsBeforeEachRetry) {
    std::string result = tessmer_test::inChild([] {
        sock_filter program[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_connect, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EALREADY & SECCOMP_RET_DATA)),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0)
            return std::string("no filter");
        int code = errorCode([] { TCPIPPrinter p(true, "127.0.0.1", 9100, 4); });
        std::string out = std::to_string(code);
        for (unsigned s : PrinterSeams::pauses()) out += " " + std::to_string(s);
        return out;
    });
    EXPECT_EQ(result, "3 180 180 180 180");
}

TEST(FontsPrinterMatch, MatchStringFindsTheMarkerOrTheStartOfItAtTheEnd) {
    struct Case {
        const char* data;
        const char* pattern;
        int result;
    } cases[] = {
        {"abc<-eof->xyz", "<-eof->", 4},
        {"<-eof->", "<-eof->", 1},
        {"abc<-e", "<-eof->", -3},
        {"abc<", "<-eof->", -1},
        {"<-<", "<-eof->", -1},
        {"abc", "<-eof->", 0},
        {"", "<-eof->", 0},
        {"of->xyz", "of->", 1},
        {"xof->", "of->", 2},
        {"of", "of->", -2},
        {"<-eo<-eof->", "<-eof->", 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TCPIPPrinter::MatchString(c.data, static_cast<int>(strlen(c.data)), c.pattern,
                                            static_cast<int>(strlen(c.pattern))),
                  c.result)
            << c.data << " / " << c.pattern;
    }
}

// Each packet of a sequenced socket pair is exactly one read of the connection.
std::string deliver(bool ctrlD, const std::vector<std::string>& blocks) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) return "no socket pair";
    for (const std::string& b : blocks) {
        if (::send(sv[1], b.data(), b.size(), 0) != static_cast<ssize_t>(b.size()))
            return "short send";
    }
    shutdown(sv[1], SHUT_WR);
    PairPrinter p(ctrlD, sv[0]);
    std::string out = readAll(p);
    if (p.read() != -1) out += "(read after the end)";
    close(sv[1]);
    return out;
}

TEST(FontsPrinterBlocks, EndMarkerSplitOverBlocksEndsTheReplyWhereItCompletes) {
    struct Case {
        std::vector<std::string> blocks;
        std::string delivered;
    } cases[] = {
        {{"abc<-e", "of->xyz", "never"}, "abc<-eof->xyz"},
        {{"abc<-eof->", "never"}, "abc<-eof->"},
        {{"<", "-", "e", "o", "f", "-", ">", "never"}, "<-eof->"},
        {{"x<-eof", "->", "never"}, "x<-eof->"},
        {{"<-eo", "f-", ">", "never"}, "<-eof->"},
        {{"<-e", "X", "of->", "<-eof->", "never"}, "<-eXof-><-eof->"},
        {{"ab<-", "<-eof->", "never"}, "ab<-<-eof->"},
        {{"<-e", "of-", "x>"}, "<-eof-x>"},
        {{"<-e", "<-e", "of->", "never"}, "<-e<-eof->"},
        {{"abc"}, "abc"},
    };
    for (const Case& c : cases) EXPECT_EQ(deliver(false, c.blocks), c.delivered) << c.delivered;
}

TEST(FontsPrinterBlocks, CtrlDEndsTheReplyAndDropsTheRestOfItsBlock) {
    EXPECT_EQ(deliver(true, {"abc\x04xyz", "never"}), "abc");
    EXPECT_EQ(deliver(true, {"\x04", "never"}), "");
    EXPECT_EQ(deliver(true, {"ab", "c\x04", "never"}), "abc");
    EXPECT_EQ(deliver(true, {"<-eof->", "more"}), "<-eof->more");
}

// The reply ends in the block where the first whole marker completes, however the text is cut.
TEST(FontsPrinterBlocks, AnyCutOfTheReplyEndsWhereTheMarkerCompletes) {
    std::mt19937 random(20240601);
    const char alphabet[] = "<-eof>x";
    for (int round = 0; round < 400; ++round) {
        std::string text;
        int length = 5 + static_cast<int>(random() % 40);
        for (int i = 0; i < length; ++i) text += alphabet[random() % 7];
        if (random() % 2 == 0) text.insert(random() % text.size(), "<-eof->");
        std::vector<std::string> blocks;
        std::vector<size_t> ends;
        for (size_t at = 0; at < text.size();) {
            size_t n = 1 + random() % 6;
            blocks.push_back(text.substr(at, n));
            at += n;
            ends.push_back(std::min(at, text.size()));
        }
        std::string expected = text;
        size_t found = text.find("<-eof->");
        if (found != std::string::npos) {
            size_t last = found + 6;
            for (size_t end : ends) {
                if (end > last) {
                    expected = text.substr(0, end);
                    break;
                }
            }
        }
        ASSERT_EQ(deliver(false, blocks), expected) << text;
    }
}

void ignoreAlarm(int) {}

TEST(FontsPrinterBlocks, InterruptedReadEndsTheReply) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    struct sigaction action {};
    action.sa_handler = ignoreAlarm;  // no SA_RESTART: the read is interrupted
    struct sigaction old {};
    sigaction(SIGALRM, &action, &old);
    // Repeating, so that a signal that comes before the read is followed by one during it.
    itimerval timer{{0, 100000}, {0, 100000}};
    setitimer(ITIMER_REAL, &timer, nullptr);
    PairPrinter p(false, sv[0]);
    EXPECT_EQ(p.read(), -1);
    EXPECT_EQ(p.read(), -1);
    itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &old, nullptr);
    close(sv[1]);
}

}  // namespace
