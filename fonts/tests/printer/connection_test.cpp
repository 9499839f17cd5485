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
#include "vqtest/loopback_listener.h"

namespace {

using tessmer::BasicDataStream;
using tessmer::TCPIPPrinter;
using tessmer_test::FakePrinter;
using tessmer_test::PairPrinter;
using tessmer_test::PrinterSeams;
using tessmer_test::readAll;

// Each connection below opens with this text, before the handler, the probe or the job.
const std::string kInitPS = "%!\n";
// The old handler is saved under a name in the current dictionary and later fetched from userdict,
// so the two must be the same dictionary when this runs. After an error the new handler runs the
// old one and then prints the marker, so a failed job still ends its reply.
const std::string kSetHandler =
    "errordict /handleerror get /.handleerror exch def errordict /handleerror {userdict "
    "/.handleerror get exec (<-eof->) print flush} put\n";
// The hex string 04 turned into a name becomes a procedure that prints "sane!". The raw Ctrl-D on
// the next line then tells the two kinds apart: a printer that takes it as the end of the job
// prints nothing from it, while one that takes it as an ordinary character runs the procedure.
const std::string kProbe = std::string("<04> cvn {(sane!) print flush} def\n\x04 flush");
// The text on which the loopback printer answers with its property reply.
const std::string kAskProps = "ea (###) print flush\n";

// Hides the socket call of the same name in this namespace, which is why the socket tests below
// write ::send.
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
        // Only a raised error changes the text; after a step that succeeds, message keeps whatever
        // an earlier call left in it. Exceptions of other types pass through and fail the test.
        if (message != nullptr) *message = e.message().c_str();
        return e.code();
    }
    return 0;
}

// The probe result and the wait times outlive a printer object, so they are set afresh before each
// test and the waits are put back after it. Tests declared with plain TEST get none of this.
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
    // A second loopback address makes this printer differ from the first by host as well as by
    // port.
    FakePrinter marker("marker", {}, "127.0.0.2");
    {
        TCPIPPrinter first("127.0.0.1", ctrlD.port(), 1);
        EXPECT_TRUE(first.CtrlDSupported());
        // One pause is recorded over the probe and the connection that follows it.
        EXPECT_EQ(PrinterSeams::pauses(), std::vector<unsigned>{1});
    }
    // The probe uses a connection of its own, and the printing connection is opened after it;
    // connections are numbered from 1.
    EXPECT_EQ(ctrlD.connection(1), kInitPS + kProbe);
    EXPECT_EQ(ctrlD.connection(2), kInitPS);  // a Ctrl-D printer needs no error handler

    {
        TCPIPPrinter again("127.0.0.1", ctrlD.port(), 1);
        EXPECT_TRUE(again.CtrlDSupported());
    }
    // The remembered answer saves the probe, so this object adds one connection, not two: 2 + 1 =
    // 3.
    EXPECT_EQ(ctrlD.connection(3), kInitPS);
    EXPECT_EQ(ctrlD.connections(), 3);

    {
        TCPIPPrinter other("127.0.0.2", marker.port(), 1);
        EXPECT_FALSE(other.CtrlDSupported());
    }
    EXPECT_EQ(marker.connection(1), kInitPS + kProbe);
    // Without Ctrl-D a failed job could not end its reply, so the handler follows the prologue
    // here.
    EXPECT_EQ(marker.connection(2), kInitPS + kSetHandler);

    // The cache now holds 127.0.0.2: the first printer is probed again.
    { TCPIPPrinter back("127.0.0.1", ctrlD.port(), 1); }
    EXPECT_EQ(ctrlD.connection(4), kInitPS + kProbe);
    EXPECT_EQ(ctrlD.connection(5), kInitPS);
    EXPECT_EQ(ctrlD.connections(), 5);
}

TEST_F(FontsPrinterConnection, SilentPrinterEndsTheProbeAfterItsBoundAsNoCtrlD) {
    PrinterSeams::quickWaits(300);
    // The loopback printer is in its Ctrl-D mode but does not answer the probe, so the expected
    // false comes from the silence and not from its mode.
    FakePrinter silent("ctrl-d", {"--silent-probe"});
    TCPIPPrinter p("127.0.0.1", silent.port(), 1);
    EXPECT_FALSE(p.CtrlDSupported());
}

TEST_F(FontsPrinterConnection, RepliesEndAtTheirMarkOrWhenThePrinterHangsUp) {
    struct Case {
        const char* mode;
        std::vector<std::string> options;
        // A marker is delivered as part of the reply, whereas a Ctrl-D is removed together with
        // what follows it. A hang-up leaves just the text received so far.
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
        // The constructor that takes the convention as its first argument does not probe, so the
        // job is on connection 1.
        TCPIPPrinter p(std::string(c.mode) == "ctrl-d", "127.0.0.1", printer.port(), 1);
        send(p, kAskProps);
        // Peeking twice and then reading the full reply shows that peek consumes nothing.
        EXPECT_EQ(p.peek(), 'a');
        EXPECT_EQ(p.peek(), 'a');
        EXPECT_EQ(readAll(p), c.reply);
        // The end is lasting: further calls keep giving -1 and do not wait for more data.
        EXPECT_EQ(p.read(), -1);
        EXPECT_EQ(p.peek(), -1);
    }
}

TEST_F(FontsPrinterConnection, EpilogueIsSentOnceAndEndsWritingUntilReopened) {
    for (bool ctrlD : {true, false}) {
        SCOPED_TRACE(ctrlD ? "ctrl-d" : "marker");
        FakePrinter printer(ctrlD ? "ctrl-d" : "marker");
        std::string prologue = kInitPS + (ctrlD ? "" : kSetHandler);
        // The Ctrl-D form flushes before the end character, and the marker form prints the marker
        // itself so that the reply can be recognised as finished.
        std::string epilogue = ctrlD ? std::string("flush\n\x04") : "(<-eof->) print flush\n";
        {
            TCPIPPrinter p(ctrlD, "127.0.0.1", printer.port(), 1);
            send(p, "job1\n");
            p.writeeof();
            // The second call must send nothing; the comparison below would show a repeated
            // epilogue.
            p.writeeof();
            // Both overloads of write have to refuse data after the epilogue, the block form and
            // the single character.
            EXPECT_EQ(errorCode([&] { send(p, "more"); }), 6);
            EXPECT_EQ(errorCode([&] { p.write('x'); }), 6);
            // Opens connection 2, sends the prologue again and allows writing once more.
            p.reopen();
            send(p, "job2\n");
            p.writeeof();
        }
        // Compared only after the printer object is gone, so that both connections are finished.
        EXPECT_EQ(printer.connection(1), prologue + "job1\n" + epilogue);
        EXPECT_EQ(printer.connection(2), prologue + "job2\n" + epilogue);
    }
}

TEST_F(FontsPrinterConnection, ReopenStartsANewReply) {
    FakePrinter printer("marker", {"--props", "first"});
    TCPIPPrinter p(false, "127.0.0.1", printer.port(), 1);
    send(p, kAskProps);
    EXPECT_EQ(readAll(p), "first<-eof->");
    // The first reply was read to its end, so without a reset of that state the next read would
    // give -1 at once.
    p.reopen();
    send(p, kAskProps);
    EXPECT_EQ(readAll(p), "first<-eof->");
}

TEST_F(FontsPrinterConnection, PrinterThatResetsOrStaysSilentGivesReadError7) {
    {
        FakePrinter resetting("marker", {"--reset"});
        TCPIPPrinter p(false, "127.0.0.1", resetting.port(), 1);
        send(p, kAskProps);
        std::string message;
        EXPECT_EQ(errorCode([&] { readAll(p); }, &message), 7);
        EXPECT_EQ(message, "error reading from the printer socket");
    }
    {
        // The second value bounds the wait for a reply, so the silent printer costs a fraction of
        // a second.
        PrinterSeams::quickWaits(5000, 300);
        FakePrinter silent("marker");
        TCPIPPrinter p(false, "127.0.0.1", silent.port(), 1);
        // This text is not the property request, so the loopback printer has nothing to answer.
        send(p, "a job that gets no reply\n");
        EXPECT_EQ(errorCode([&] { p.read(); }), 7);
    }
}

// A job ends with the printer's whole answer: the printer reads the whole job, even one it
// refused at its first line (the loopback printer then pauses before it reads on, so that a
// connection closed at once would reset it and cut the job), and its error text fails the job.
TEST_F(FontsPrinterConnection, AJobEndsWithThePrintersAnswerAndIsNeverCut) {
    // The expected message is this text exactly; the line end that the printer sends after it is
    // not part of the error.
    const std::string refusal = "%%[ Error: invalidaccess; OffendingCommand: startjob ]%%";
    std::string job = "true (wrong) startjob pop\n";
    while (job.size() < 1000000) job += "% a line of the job, long enough to fill the buffers\n";
    struct Case {
        const char* what;
        std::vector<std::string> options;
        bool reopen;  // ended by reopen rather than endJob
        int code;
    } cases[] = {
        {"a printer that takes the job", {}, false, 0},
        {"a printer that refuses it", {"--job-error", refusal + "\\r\\n"}, false, 8},
        {"refused, ended by reopen", {"--job-error", refusal + "\\r\\n"}, true, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakePrinter printer("ctrl-d", c.options);
        TCPIPPrinter p(true, "127.0.0.1", printer.port(), 1);
        send(p, job);
        std::string message;
        // Both ways of ending the job must wait for the answer and report it in the same way.
        EXPECT_EQ(errorCode([&] { c.reopen ? p.reopen() : p.endJob(); }, &message), c.code);
        if (c.code == 8) {
            EXPECT_EQ(message, refusal);
        }
        // Neither ending adds an epilogue: the printer sees the prologue and the job alone.
        // Comparing inside EXPECT_TRUE keeps a megabyte of text out of a failure report, which
        // gives the sizes instead.
        EXPECT_TRUE(printer.connection(1) == kInitPS + job)
            << "the printer received " << printer.connection(1).size() << " of "
            << kInitPS.size() + job.size() << " bytes";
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
            // A write to a closed peer can still succeed until the reset arrives, so the block is
            // sent up to 1000 times, about 65 MB, and the first failure ends the loop. An
            // unhandled SIGPIPE would kill the test process here.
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
    const int port = vqtest::closedPort();
    ASSERT_GT(port, 0);
    EXPECT_EQ(errorCode([&] { TCPIPPrinter p(true, "127.0.0.1", port, 5); }, &message), 3);
    EXPECT_EQ(message, "could not connect to the printer");
}

// In a network namespace of its own loopback is down and no name server can be reached, so both
// failures come at once.
TEST_F(FontsPrinterConnection, NameNotFoundAndNoRouteInANamespaceWithoutNetwork) {
    auto attempt = [](const char* name) {
        // A process cannot simply undo its move to another namespace for the tests that follow, so
        // the attempt is made in a child and its result comes back as text.
        return tessmer_test::inChild([name] {
            // Where the system does not permit a new namespace, this text fails the comparison
            // below.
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
    // A system-call filter cannot be removed once installed, so it must live and die with a child
    // process. The recorded pauses are in the child's memory too and return as text.
    std::string result = tessmer_test::inChild([] {
        // Loads the system call number and compares it with connect. On a match the jump of 0
        // falls through to the return of EALREADY; otherwise the jump of 1 skips to the return
        // that allows the call. No connection attempt therefore reaches the network.
        sock_filter program[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_connect, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EALREADY & SECCOMP_RET_DATA)),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        // The length counts instructions, not bytes: 4 here.
        sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
        // Without this flag an unprivileged process may not install a filter, so the order of the
        // two calls matters.
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0)
            return std::string("no filter");
        int code = errorCode([] { TCPIPPrinter p(true, "127.0.0.1", 9100, 4); });
        std::string out = std::to_string(code);
        for (unsigned s : PrinterSeams::pauses()) out += " " + std::to_string(s);
        return out;
    });
    // Error 3, then one pause of 180 for each of the 4 given as the last constructor argument.
    EXPECT_EQ(result, "3 180 180 180 180");
}

// A positive result is the position of the whole pattern counted from 1, so index 3 gives 4. A
// negative one is the length of a pattern start that ends the data: "abc<-e" ends with 3 matching
// characters and gives -3. Zero means neither, so a reader knows how much to carry into the next
// block.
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

// A sequenced socket pair whose far end has sent the blocks, one packet each, and shut down for
// writing: each packet is exactly one read at the near end. On failure both ends are -1 and
// failure says why.
struct SentBlocks {
    int nearEnd = -1;
    int farEnd = -1;
    std::string failure;
};

// Everything is sent before anyone reads, so the blocks together must fit the socket's buffer or
// the send would wait forever. No block may be empty, because a packet of length zero reads like
// the end of the stream.
SentBlocks sendBlocks(const std::vector<std::string>& blocks) {
    SentBlocks sent;
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) {
        sent.failure = "no socket pair";
        return sent;
    }
    for (const std::string& b : blocks) {
        if (::send(sv[1], b.data(), b.size(), 0) != static_cast<ssize_t>(b.size())) {
            close(sv[0]);
            close(sv[1]);
            sent.failure = "short send";
            return sent;
        }
    }
    // After the last packet the reader gets an end of stream instead of waiting, though the far
    // end stays open until the caller closes it.
    shutdown(sv[1], SHUT_WR);
    sent.nearEnd = sv[0];
    sent.farEnd = sv[1];
    return sent;
}

std::string deliver(bool ctrlD, const std::vector<std::string>& blocks) {
    SentBlocks sent = sendBlocks(blocks);
    if (sent.nearEnd < 0) return sent.failure;
    PairPrinter p(ctrlD, sent.nearEnd);
    std::string out = readAll(p);
    // A reader that went on to the next block after the end would return a byte of it here.
    if (p.read() != -1) out += "(read after the end)";
    // Only the far end is closed here; the near end was handed to the printer object.
    close(sent.farEnd);
    return out;
}

TEST(FontsPrinterBlocks, EndMarkerSplitOverBlocksEndsTheReplyWhereItCompletes) {
    // A block named "never" must stay undelivered, while text behind the marker in the same block
    // is kept. A false start must not hide a real marker: after "ab<-" the block "<-eof->" does
    // not continue the match but begins a new one, and the reply still ends there.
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
    // Unlike the marker, the Ctrl-D is not delivered, nor is "xyz" behind it.
    EXPECT_EQ(deliver(true, {"abc\x04xyz", "never"}), "abc");
    EXPECT_EQ(deliver(true, {"\x04", "never"}), "");
    EXPECT_EQ(deliver(true, {"ab", "c\x04", "never"}), "abc");
    // In the Ctrl-D convention the marker is ordinary text, so the reply runs on to the end of the
    // stream.
    EXPECT_EQ(deliver(true, {"<-eof->", "more"}), "<-eof->more");
}

// The reply ends in the block where the first whole marker completes, however the text is cut.
TEST(FontsPrinterBlocks, AnyCutOfTheReplyEndsWhereTheMarkerCompletes) {
    // The fixed seed makes every run test the same texts and cuts.
    std::mt19937 random(20240601);
    const char alphabet[] = "<-eof>x";
    for (int round = 0; round < 400; ++round) {
        std::string text;
        int length = 5 + static_cast<int>(random() % 40);
        // The modulus 7 leaves out the string's closing zero byte. The letters are nearly all from
        // the marker, so false starts are frequent.
        for (int i = 0; i < length; ++i) text += alphabet[random() % 7];
        if (random() % 2 == 0) text.insert(random() % text.size(), "<-eof->");
        std::vector<std::string> blocks;
        std::vector<size_t> ends;
        for (size_t at = 0; at < text.size();) {
            // Blocks have 1 to 6 bytes and the marker has 7, so no marker ever arrives whole in
            // one block.
            size_t n = 1 + random() % 6;
            blocks.push_back(text.substr(at, n));
            at += n;
            // The last step may run past the text, so the recorded end is held to its size.
            ends.push_back(std::min(at, text.size()));
        }
        std::string expected = text;
        size_t found = text.find("<-eof->");
        if (found != std::string::npos) {
            // Index of the marker's last byte; the first block end beyond it ends the reply. With
            // "x<-eof->xx" cut at 6 and 10, the marker's last byte is at 7, so the end is 10 and
            // the "xx" is still delivered.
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

// What endJob makes of a printer's answer that arrives in the blocks given (each one read of a
// sequenced socket pair), after the reply reader took readFirst bytes: "8 " and the error text,
// "ended" for an answer without an error, or another error's code.
std::string answerOf(const std::vector<std::string>& blocks, int readFirst = 0) {
    SentBlocks sent = sendBlocks(blocks);
    if (sent.nearEnd < 0) return sent.failure;
    PairPrinter p(false, sent.nearEnd);
    // These bytes are dropped; they only make the reply reader fill its buffer before endJob looks
    // at the answer.
    for (int i = 0; i < readFirst; ++i) p.read();
    std::string message;
    int code = errorCode([&] { p.endJob(); }, &message);
    close(sent.farEnd);
    if (code == 0) return "ended";
    return std::to_string(code) + (code == 8 ? " " + message : "");
}

TEST(FontsPrinterBlocks, TheFirstErrorOfTheAnswerEndsTheJobWithItsText) {
    // Opens with the same "%%[" as an error but is not one, so it must not fail the job.
    const std::string flushing =
        "%%[ Flushing: rest of job (to end-of-file) will be ignored ]%%\r\n";
    struct Case {
        std::vector<std::string> blocks;
        int readFirst;
        // An error starts at "%%[ Error:" and runs to "]%%", or to the end of the stream if it is
        // never closed. At most 1023 characters are kept: the opening takes 11, which leaves 1012
        // of the 1400 filler letters. In the last case "(props)###" is the 10 bytes read first.
        std::string result;
    } cases[] = {
        {{}, 0, "ended"},
        {{"page 1\n", flushing}, 0, "ended"},
        {{"%%[ Error: invalidaccess; OffendingCommand: startjob ]%%\r\n" + flushing},
         0,
         "8 %%[ Error: invalidaccess; OffendingCommand: startjob ]%%"},
        {{"ok\n%%[ Err", "or: undefined; Offending", "Command: x ]", "%%\r\n",
          "%%[ Error: second ]%%"},
         0,
         "8 %%[ Error: undefined; OffendingCommand: x ]%%"},
        {{"%", "%", "[", " Error: a ]%", "%"}, 0, "8 %%[ Error: a ]%%"},
        {{"%%[ Error: never closed"}, 0, "8 %%[ Error: never closed"},
        {{"%%[ Error: " + std::string(700, 'y'), std::string(700, 'y'), " ]%%"},
         0,
         "8 %%[ Error: " + std::string(1023 - 11, 'y')},
        // The reply reader took the whole block into its buffer; the rest is still the answer.
        {{"(props)###%%[ Error: late ]%%"}, 10, "8 %%[ Error: late ]%%"},
    };
    for (const Case& c : cases) EXPECT_EQ(answerOf(c.blocks, c.readFirst), c.result) << c.result;
}

TEST(FontsPrinterBlocks, AnAnswerThatDoesNotEndGivesReadError7) {
    PrinterSeams::quickWaits(5000, 300);
    int sv[2];
    // The far end stays open and is not shut down, so the answer has begun but no end of stream
    // comes and only the time limit can stop the wait.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    PairPrinter p(false, sv[0]);
    ASSERT_EQ(::send(sv[1], "still printing\n", 15, 0), 15);
    EXPECT_EQ(errorCode([&] { p.endJob(); }), 7);
    close(sv[1]);
    // There is no fixture to restore the waits for this test.
    PrinterSeams::defaultWaits();
}

// Must be a real function: a signal set to be ignored would not interrupt a read.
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
    // Nothing is ever sent, so only the signal can end this read. The second call shows that the
    // reply then stays ended.
    EXPECT_EQ(p.read(), -1);
    EXPECT_EQ(p.read(), -1);
    itimerval off{};
    // The timer must stop before the old action returns, since a late alarm under the default
    // action would end the process.
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &old, nullptr);
    close(sv[1]);
}

}  // namespace
