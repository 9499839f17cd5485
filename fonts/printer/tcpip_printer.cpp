// TCPIPPrinter: connecting with retries, the Ctrl-D probe and its one-printer cache, reading
// replies up to their end, and writing jobs.
#include "printer/tcpip_printer.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace tessmer {
namespace {

// Carries jobs to a printer over a TCP socket and reads back its replies. Each successful connect
// sends this header first; the connection is then either probed or told by the caller how the
// printer ends a job, and ctrlD_ keeps that answer. It decides the rest: whether SetHandler is
// sent, which epilogue writeeof sends, and whether the reader looks for byte 0x04 or for the text
// marker. Reads pull one block at a time through ReadPrim, and reopen starts the next job on a new
// connection with the same answer.
const char initPS[] = "%!\n";
// Runs the printer's own error handler, then prints the end marker, so that a failing job still
// ends its reply.
const char SetHandler[] =
    "errordict /handleerror get /.handleerror exch def errordict /handleerror {userdict "
    "/.handleerror get exec (<-eof->) print flush} put\n";
const char marker[] = "<-eof->";
constexpr int kMarkerLength = sizeof marker - 1;
const char OtherEpilogue[] = "(<-eof->) print flush\n";
const char CtrlDEpilogue[] = "flush\n\x04";
// Defines the one-byte name 0x04 as a procedure printing "sane!", then sends that byte: a printer
// that ends jobs at Ctrl-D answers 0x04, any other runs the procedure.
const char kProbeText[] = "<04> cvn {(sane!) print flush} def\n\x04 flush";
constexpr size_t kProbeAnswerSize = 100;

BasicDataStream::error writeError() {
    return BasicDataStream::error(5, "error writing to the socket");
}

}  // namespace

// Guards the cached name and answer as a pair, so that no thread reads one printer's name with
// another's answer.
std::mutex TCPIPPrinter::CtrlDMutex;
string TCPIPPrinter::NameCached;
bool TCPIPPrinter::CtrlDCached = false;

TCPIPPrinter::Timing& TCPIPPrinter::timing() {
    static Timing t;
    return t;
}

TCPIPPrinter::TCPIPPrinter(const char* name, int port, int attempts)
    : name_(name), attempts_(attempts) {
    // No destructor runs for an object whose constructor fails: the socket is closed here.
    try {
        open(name, port, true);
    } catch (...) {
        terminate();
        throw;
    }
}

TCPIPPrinter::TCPIPPrinter(bool ctrlD, const char* name, int port, int attempts)
    : name_(name), attempts_(attempts), ctrlD_(ctrlD) {
    try {
        open(name, port, false);
    } catch (...) {
        terminate();
        throw;
    }
}

// SetHandler has to come last: the probe drops the connection that init made and opens another,
// which would not know the handler.
void TCPIPPrinter::open(const char* name, int port, bool probe) {
    init(name, port);
    if (probe) probeOrRecall();
    if (!ctrlD_) sendText(SetHandler);
}

// Two threads that miss the cache together both probe, and the later answer stays.
void TCPIPPrinter::probeOrRecall() {
    bool cached = false;
    {
        std::lock_guard<std::mutex> lock(CtrlDMutex);
        if (NameCached.compare(name_) == 0) {
            ctrlD_ = CtrlDCached;
            cached = true;
        }
    }
    if (!cached) {
        // The probe may take seconds; other connections must not wait for it.
        ctrlD_ = ProbeCtrlD();
        std::lock_guard<std::mutex> lock(CtrlDMutex);
        NameCached = name_;
        CtrlDCached = ctrlD_;
    }
}

// Takes over a socket that is already connected: neither initPS nor SetHandler is sent here, and
// the destructor closes it.
TCPIPPrinter::TCPIPPrinter(bool ctrlD, int connectedSocket)
    : socket_(connectedSocket), ctrlD_(ctrlD), receive_(new unsigned char[kReceiveSize]) {
    setIdleWait();
}

TCPIPPrinter::~TCPIPPrinter() {
    terminate();
}

void TCPIPPrinter::init(const char* name, int port) {
    if (name == nullptr) throw error(2, "invalid printer name");
    address_ = sockaddr_in{};
    address_.sin_family = AF_INET;
    address_.sin_port = htons(static_cast<uint16_t>(port));
    // A dotted address is used as it stands; only other names are looked up, and the first IPv4
    // result is taken.
    if (inet_pton(AF_INET, name, &address_.sin_addr) != 1) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr)
            throw error(1, string("'") + name + "' not found");
        address_.sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
        freeaddrinfo(found);
    }
    receive_.reset(new unsigned char[kReceiveSize]);
    connect();
}

// Only a timeout, a refusal or EALREADY leads to another attempt, the last after a wait of 180
// seconds. Any other failure throws 4 at once; using up the attempts throws 3.
void TCPIPPrinter::connect() {
    for (int attempt = 0; attempt < attempts_; ++attempt) {
        int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (s < 0) throw error(4, "error connecting to the printer");
        if (::connect(s, reinterpret_cast<const sockaddr*>(&address_), sizeof address_) == 0) {
            socket_ = s;
            setIdleWait();
            sendText(initPS);
            return;
        }
        // Saved at once, since the pause and the close may change errno.
        int e = errno;
        if (e == EALREADY) pause(180);
        ::close(s);
        if (e != ETIMEDOUT && e != ECONNREFUSED && e != EALREADY)
            throw error(4, "error connecting to the printer");
    }
    throw error(3, "could not connect to the printer");
}

// 2500 ms becomes 2 s and 500000 µs. When the wait runs out, a read throws error 7 and a write
// error 5.
void TCPIPPrinter::setIdleWait() {
    int ms = timing().idleWaitMs;
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(socket_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

void TCPIPPrinter::pause(unsigned seconds) {
    if (timing().delay != nullptr)
        timing().delay(seconds);
    else
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
}

// The probe text spoils the connection for a job, so it is closed and replaced whatever the
// answer. Silence, a closed connection and "sane!" all count as no Ctrl-D.
bool TCPIPPrinter::ProbeCtrlD() {
    // A failed write shows itself as no answer.
    (void)::send(socket_, kProbeText, sizeof kProbeText - 1, MSG_NOSIGNAL);
    bool ctrlD = false;
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timing().probeWaitMs);
    pollfd p{socket_, POLLIN, 0};
    for (;;) {
        // Measured against a fixed deadline, so that interrupted waits do not lengthen the probe.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        // A negative timeout would make poll wait without end.
        int ready = ::poll(&p, 1, static_cast<int>(std::max<long>(left, 0)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready > 0) {
            unsigned char answer[kProbeAnswerSize];
            ssize_t n = ::recv(socket_, answer, sizeof answer, MSG_DONTWAIT);
            ctrlD = n > 0 && std::memchr(answer, 0x04, static_cast<size_t>(n)) != nullptr;
        }
        break;
    }
    terminate();
    pause(1);
    connect();
    return ctrlD;
}

void TCPIPPrinter::terminate() {
    if (socket_ >= 0) ::close(socket_);
    // Makes a second call harmless: the descriptor number may belong to another file by then.
    socket_ = -1;
}

void TCPIPPrinter::reopen() {
    endJob();
    terminate();
    // Everything known about the old reply is cleared before connecting; a leftover carry_ could
    // complete a marker that the new reply never sent.
    endWritten_ = false;
    endRead_ = false;
    carry_ = 0;
    readPos_ = 0;
    received_ = 0;
    connect();
    if (!ctrlD_) sendText(SetHandler);
}

bool TCPIPPrinter::receiveBlock() {
    ssize_t n = ::recv(socket_, receive_.get(), receiveSize_, 0);
    if (n < 0 && errno != EINTR) throw error(7, "error reading from the printer socket");
    // An interrupted read, and a printer that closed the connection, end the reply.
    if (n <= 0) {
        endRead_ = true;
        return false;
    }
    received_ = static_cast<unsigned>(n);
    return true;
}

// Neither the 0x04 nor what follows it in the block reaches the reader: "ok" and 0x04 leave
// received_ at 2.
void TCPIPPrinter::NextBlockCtrlD() {
    if (endRead_ || !receiveBlock()) return;
    auto* end = static_cast<unsigned char*>(std::memchr(receive_.get(), 0x04, received_));
    if (end != nullptr) {
        endRead_ = true;
        received_ = static_cast<unsigned>(end - receive_.get());
    }
}

// The marker may be split between blocks. If one ends in "<-e", carry_ becomes 3, and a next block
// starting with "of->" ends the reply. received_ is not shortened, so the marker's bytes are
// handed out too.
void TCPIPPrinter::NextBlockNoCtrlD() {
    if (endRead_ || !receiveBlock()) return;
    const char* data = reinterpret_cast<const char*>(receive_.get());
    int length = static_cast<int>(received_);
    if (carry_ != 0) {
        // The previous block ended with the first carry_ bytes of the marker.
        int rest = kMarkerLength - static_cast<int>(carry_);
        int found = MatchString(data, length, marker + carry_, rest);
        if (found == 1)
            endRead_ = true;
        else if (found == -length)
            carry_ += static_cast<unsigned>(length);
        else
            carry_ = 0;
    }
    int found = MatchString(data, length, marker, kMarkerLength);
    if (found > 0)
        endRead_ = true;
    else if (found < 0)
        carry_ = static_cast<unsigned>(-found);
}

// Bytes already received are handed out before endRead_ is looked at, so the end shows only after
// the last of them. Without consume the same byte comes again next time.
int TCPIPPrinter::ReadPrim(bool consume) {
    while (readPos_ >= received_) {
        readPos_ = 0;
        received_ = 0;
        if (endRead_) return -1;
        if (ctrlD_)
            NextBlockCtrlD();
        else
            NextBlockNoCtrlD();
    }
    int c = receive_[readPos_];
    if (consume) ++readPos_;
    return c;
}

// Gives the position counted from 1 for a full match, minus the number of matching bytes when the
// data ends inside the pattern, and 0 for none: "ab<-eof->" gives 3, "ab<-e" gives -3.
int TCPIPPrinter::MatchString(const char* data, int length, const char* pattern,
                              int patternLength) {
    for (int i = 0; i < length; ++i) {
        int n = std::min(patternLength, length - i);
        if (std::memcmp(data + i, pattern, static_cast<size_t>(n)) == 0)
            return n == patternLength ? i + 1 : -n;
    }
    return 0;
}

void TCPIPPrinter::sendAll(const unsigned char* data, size_t length) {
    while (length > 0) {
        // May take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed connection
        // into an error return instead of a SIGPIPE.
        ssize_t n = ::send(socket_, data, length, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw writeError();
        }
        data += n;
        length -= static_cast<size_t>(n);
    }
}

void TCPIPPrinter::sendText(const char* text) {
    sendAll(reinterpret_cast<const unsigned char*>(text), std::strlen(text));
}

void TCPIPPrinter::write(unsigned char c) {
    write(&c, 1);
}

void TCPIPPrinter::write(const unsigned char* data, unsigned length) {
    if (endWritten_) throw error(6, "no data can be written after EOF");
    sendAll(data, length);
}

// Further calls do nothing. The flag is set only after the epilogue went out, so a failed send
// leaves the job open.
void TCPIPPrinter::writeeof() {
    if (endWritten_) return;
    if (ctrlD_)
        sendAll(reinterpret_cast<const unsigned char*>(CtrlDEpilogue), sizeof CtrlDEpilogue - 1);
    else
        sendText(OtherEpilogue);
    endWritten_ = true;
}

}  // namespace tessmer
