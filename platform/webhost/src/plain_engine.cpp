// The loops of the plain-text listener: each waits on its epoll set for the connections it owns
// (one-shot, so a connection's events go to one thread at a time), reads and checks their
// requests, hands each whole request to the worker pool, sends what a worker's answer left, and
// closes connections at their time-outs, at their client's close, and at a stop.
#include "plain_engine.h"

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <strings.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "request_rules.h"
#include "vqtp.h"

namespace vqhost {

namespace {

constexpr size_t kReadPiece = 64 * 1024;
constexpr auto kSweepEvery = std::chrono::milliseconds(250);
// How long a connection whose answer went may go on sending before it is closed regardless.
constexpr auto kLinger = std::chrono::seconds(2);

struct PlainJob {
    std::shared_ptr<PlainConnection> c;
    uint64_t serial = 0;
    std::string host;
    ExchangeInput input;
};

void runPlainJob(void* raw) {
    std::unique_ptr<PlainJob> job(static_cast<PlainJob*>(raw));
    {
        // A request whose connection is gone (a stop dropped it from the queue) is not begun.
        std::lock_guard<std::mutex> guard(job->c->m);
        if (job->c->gone || job->c->serial != job->serial) return;
        job->c->running = true;
    }
    auto answer = std::make_shared<PlainAnswer>(job->c, job->serial);
    Exchange exchange(Host::instance().chooseServer(job->host), std::move(job->input), answer);
    exchange.serve();
    // An exchange ends its answer; one that did not is not framed as whole.
    answer->fail();
}

// The Content-Length value's number (the rules have made sure its elements agree); more than
// any body allowed when it does not fit.
uint64_t lengthOf(const FieldLine& f) {
    uint64_t n = 0;
    for (size_t i = 0; i < f.valueSize && f.value[i] >= '0' && f.value[i] <= '9'; ++i) {
        if (n > (UINT64_MAX - 9) / 10) return UINT64_MAX;
        n = n * 10 + uint64_t(f.value[i] - '0');
    }
    return n;
}

size_t countFields(const RequestHead& head, const char* name) {
    size_t n = 0;
    const size_t length = std::strlen(name);
    for (const FieldLine& f : head.fields)
        n += f.nameSize == length && strncasecmp(f.name, name, length) == 0;
    return n;
}

bool isHead(const PlainConnection& c) {
    return c.reading != nullptr && c.reading->input.method == "HEAD";
}

}  // namespace

PlainEngine::PlainEngine(const ListenerSettings& settings, std::function<void()> ended)
    : settings_(settings), ended_(std::move(ended)) {}

PlainEngine::~PlainEngine() {
    if (!quit_) stop(std::chrono::seconds(0));
    for (auto& loop : loops_)
        for (int fd : {loop->epollFd, loop->wakeFd})
            if (fd >= 0) ::close(fd);
}

std::string PlainEngine::start(unsigned loops) {
    for (unsigned i = 0; i < loops; ++i) {
        auto loop = std::make_unique<Loop>();
        loop->epollFd = epoll_create1(EPOLL_CLOEXEC);
        loop->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        epoll_event ev = {};
        ev.events = EPOLLIN;
        ev.data.ptr = nullptr;
        if (loop->epollFd < 0 || loop->wakeFd < 0 ||
            epoll_ctl(loop->epollFd, EPOLL_CTL_ADD, loop->wakeFd, &ev) != 0)
            return std::string("cannot watch connections: ") + strerror(errno);
        loops_.push_back(std::move(loop));
    }
    for (auto& loop : loops_) {
        Loop* l = loop.get();
        loop->thread = std::thread([this, l] { run(*l); });
    }
    return "";
}

void PlainEngine::take(int fd, const sockaddr_in& peer) {
    // Answers go out as they are written: small last pieces are not held back for an ack.
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    auto c = std::make_shared<PlainConnection>();
    Loop& loop = *loops_[next_.fetch_add(1) % loops_.size()];
    c->service = this;
    c->epollFd = loop.epollFd;
    c->fd = fd;
    c->peer = peer;
    c->progress = PlainClock::now();
    {
        std::lock_guard<std::mutex> guard(loop.m);
        loop.conns.emplace(c.get(), c);
    }
    epoll_event ev = {};
    ev.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
    ev.data.ptr = c.get();
    if (epoll_ctl(loop.epollFd, EPOLL_CTL_ADD, fd, &ev) == 0) return;
    release(loop, c.get());
}

void PlainEngine::enter() {
    std::lock_guard<std::mutex> guard(m_);
    ++inService_;
}

void PlainEngine::leave() {
    std::lock_guard<std::mutex> guard(m_);
    if (--inService_ == 0) idle_.notify_all();
}

void PlainEngine::stop(std::chrono::seconds grace) {
    if (loops_.empty() || quit_) return;
    stopping_ = true;
    wakeAll();
    {
        std::unique_lock<std::mutex> guard(m_);
        idle_.wait_for(guard, grace, [this] { return inService_ == 0; });
    }
    abandoning_ = true;
    quit_ = true;
    wakeAll();
    for (auto& loop : loops_)
        if (loop->thread.joinable()) loop->thread.join();
}

void PlainEngine::wakeAll() {
    for (auto& loop : loops_) {
        uint64_t one = 1;
        (void)!write(loop->wakeFd, &one, sizeof one);
    }
}

void PlainEngine::run(Loop& loop) {
    epoll_event events[256];
    PlainClock::time_point lastSweep = PlainClock::now();
    while (!quit_) {
        const int n = epoll_wait(loop.epollFd, events, 256, int(kSweepEvery.count()));
        for (int i = 0; i < n; ++i) {
            if (events[i].data.ptr == nullptr) {
                uint64_t count = 0;
                (void)!read(loop.wakeFd, &count, sizeof count);
                continue;
            }
            advance(loop, static_cast<PlainConnection*>(events[i].data.ptr));
        }
        if (stopping_ && !loop.stopSeen) {
            loop.stopSeen = true;
            stopLoop(loop, false);
        }
        const PlainClock::time_point now = PlainClock::now();
        if (now - lastSweep >= kSweepEvery) {
            lastSweep = now;
            sweep(loop, now);
        }
    }
    stopLoop(loop, true);
}

void PlainEngine::advance(Loop& loop, PlainConnection* c) {
    bool keep = true;
    {
        std::lock_guard<std::mutex> guard(c->m);
        if (c->fd < 0) return;
        switch (c->stage) {
            case PlainStage::kIdle:
            case PlainStage::kHeader:
            case PlainStage::kBody:
                keep = readRequest(*c);
                break;
            case PlainStage::kServing:
                if (!c->blocked) break;
                if (c->sendWaiting()) {
                    if (c->finished) c->answerDone();
                } else if (c->blocked) {
                    c->arm(EPOLLOUT);
                }
                break;
            case PlainStage::kClosing: {
                // Input after the answer is read and dropped until the client closes.
                thread_local char sink[kReadPiece];
                ssize_t n;
                while ((n = recv(c->fd, sink, sizeof sink, MSG_DONTWAIT)) > 0) {
                }
                keep = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
                if (keep) c->arm(EPOLLIN | EPOLLRDHUP);
                break;
            }
        }
        if (!keep) close(*c);
    }
    if (!keep) release(loop, c);
}

// false: the connection ends.
bool PlainEngine::readRequest(PlainConnection& c) {
    thread_local char buffer[kReadPiece];
    const ssize_t n = recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
        if (c.stage == PlainStage::kIdle) {
            c.stage = PlainStage::kHeader;
            c.headerStart = PlainClock::now();
        }
        c.in.append(buffer, size_t(n));
        c.progress = PlainClock::now();
    } else if (n == 0) {
        c.inputEnded = true;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        // Nothing new; a request sent behind the last answer may wait whole in the buffer.
        if (c.in.empty()) {
            c.arm(EPOLLIN | EPOLLRDHUP);
            return true;
        }
    } else {
        return false;
    }
    // A stop takes no further requests.
    if (stopping_) return false;
    process(c);
    // A client gone before its request was whole has nothing to wait for.
    return !(c.inputEnded && c.stage != PlainStage::kServing && c.stage != PlainStage::kClosing);
}

void PlainEngine::process(PlainConnection& c) {
    if (c.stage == PlainStage::kHeader && !readHeader(c)) return;
    if (c.stage == PlainStage::kBody && !readBody(c)) return;
    if (c.stage == PlainStage::kBody) dispatch(c);
}

// Reads the header section; false when it is not whole yet (the connection waits for more) or
// was answered.
bool PlainEngine::readHeader(PlainConnection& c) {
    if (c.reading == nullptr) c.reading = std::make_unique<PlainConnection::Reading>();
    // Parsed once its end has come (or it is too long), not again at every byte trickled in.
    size_t& scanned = c.reading->scanned;
    const std::string_view text(c.in);
    const size_t from = scanned > 3 ? scanned - 3 : 0;
    const bool ended = text.find("\n\n", from) != std::string_view::npos ||
                       text.find("\n\r\n", from) != std::string_view::npos;
    scanned = text.size();
    if (!ended && text.size() < kMaxHeaderSection) {
        if (!c.inputEnded) c.arm(EPOLLIN | EPOLLRDHUP);
        return false;
    }
    const HeadParse verdict = parseRequestHead(c.in.data(), c.in.size(), c.reading->head);
    if (verdict == HeadParse::kDone) return startRequest(c);
    if (verdict == HeadParse::kIncomplete) {
        if (!c.inputEnded) c.arm(EPOLLIN | EPOLLRDHUP);
        return false;
    }
    c.answerAndClose(verdict == HeadParse::kVersion       ? 505
                     : verdict == HeadParse::kLineTooLong ? 414
                     : verdict == HeadParse::kTooLong     ? 431
                                                          : 400,
                     false);
    return false;
}

// The request's fields checked and taken; its body comes next. false when it was answered.
bool PlainEngine::startRequest(PlainConnection& c) {
    PlainConnection::Reading& r = *c.reading;
    const RequestHead& h = r.head;
    ExchangeInput& in = r.input;
    in = ExchangeInput();
    in.method.assign(h.method, h.methodSize);
    in.target.assign(h.target, h.targetSize);
    in.protocol = h.minorVersion == 0 ? "HTTP/1.0" : "HTTP/1.1";
    const bool head = in.method == "HEAD";
    r.framing.minorVersion = h.minorVersion == 0 ? 0 : 1;
    r.framing.head = head;
    const FieldLine* connection = findField(h, "connection");
    r.framing.clientCloses =
        connection != nullptr
            ? hasToken(connection->value, connection->valueSize, "close") ||
                  (h.minorVersion == 0 &&
                   !hasToken(connection->value, connection->valueSize, "keep-alive"))
            : h.minorVersion == 0;
    for (const FieldLine& f : h.fields)
        in.headers.emplace_back(std::string(f.name, f.nameSize), std::string(f.value, f.valueSize));
    std::string authority;
    if (!fieldsAreWellFormed(h.fields, reinterpret_cast<uintptr_t>(h.target),
                             h.minorVersion >= 1) ||
        !toOriginForm(in.target, authority)) {
        c.answerAndClose(400, head);
        return false;
    }
    if (!authority.empty()) useAuthority(in.headers, authority);
    const FieldLine* length = findField(h, "content-length");
    const size_t encodings = countFields(h, "transfer-encoding");
    r.chunked = encodings > 0;
    r.bodyLeft = length != nullptr ? lengthOf(*length) : 0;
    if (encodings > 0) {
        const FieldLine* te = findField(h, "transfer-encoding");
        // A body framed two ways, or by a coding this server does not know, is not read.
        if (length != nullptr || encodings > 1) {
            c.answerAndClose(400, head);
            return false;
        }
        if (te->valueSize != 7 || strncasecmp(te->value, "chunked", 7) != 0) {
            c.answerAndClose(501, head);
            return false;
        }
    }
    // Refused before "100 Continue" goes out, so the client need not send the body at all.
    if (r.bodyLeft > settings_.maxRequestBody) {
        c.answerAndClose(413, head);
        return false;
    }
    const FieldLine* expect = findField(h, "expect");
    if (expect != nullptr && h.minorVersion >= 1 && (r.chunked || r.bodyLeft > 0) &&
        c.in.size() == h.size && hasToken(expect->value, expect->valueSize, "100-continue")) {
        static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
        (void)!send(c.fd, kContinue, sizeof kContinue - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    c.in.erase(0, h.size);
    r.head.fields.clear();
    c.stage = PlainStage::kBody;
    return true;
}

// Takes the body's bytes received; true once it is whole. false when more must come or the
// request was answered.
bool PlainEngine::readBody(PlainConnection& c) {
    PlainConnection::Reading& r = *c.reading;
    std::string& body = r.input.body;
    if (!r.chunked) {
        const size_t part = size_t(std::min<uint64_t>(r.bodyLeft, c.in.size()));
        body.append(c.in, 0, part);
        c.in.erase(0, part);
        r.bodyLeft -= part;
    } else {
        size_t used = 0;
        const ChunkedDecoder::Result result =
            r.decoder.feed(c.in.data(), c.in.size(), used, body, settings_.maxRequestBody);
        c.in.erase(0, used);
        if (result == ChunkedDecoder::Result::kBad) {
            c.answerAndClose(400, isHead(c));
            return false;
        }
        if (result == ChunkedDecoder::Result::kMore) r.bodyLeft = 1;
        if (result == ChunkedDecoder::Result::kDone) {
            r.bodyLeft = 0;
            // Too large a body is read to its end, then refused.
            if (r.decoder.dropped() > 0 || body.size() > settings_.maxRequestBody) {
                c.answerAndClose(413, isHead(c));
                return false;
            }
        }
    }
    if (r.bodyLeft == 0) return true;
    if (!c.inputEnded) c.arm(EPOLLIN | EPOLLRDHUP);
    return false;
}

// Hands the whole request to the worker pool; the connection waits, out of its loop's sight,
// until the answer needs the loop or is done.
void PlainEngine::dispatch(PlainConnection& c) {
    auto job = std::make_unique<PlainJob>();
    PlainConnection::Reading& r = *c.reading;
    if (!c.addressed) {
        c.addressed = true;
        sockaddr_in local = {};
        socklen_t size = sizeof local;
        if (getsockname(c.fd, reinterpret_cast<sockaddr*>(&local), &size) == 0 &&
            local.sin_family == AF_INET) {
            c.localPort = ntohs(local.sin_port);
            c.localAddr = local.sin_addr.s_addr;
        }
    }
    char ip[INET_ADDRSTRLEN];
    if (inet_ntop(AF_INET, &c.peer.sin_addr, ip, sizeof ip) != nullptr) r.input.clientIp = ip;
    r.input.localPort = c.localPort;
    r.input.localAddr = c.localAddr;
    for (auto& h : r.input.headers)
        if (strcasecmp(h.first.c_str(), "host") == 0) job->host = h.second;
    c.framing = r.framing;
    c.target = r.input.target;
    job->input = std::move(r.input);
    c.reading.reset();
    if (c.in.empty()) std::string().swap(c.in);
    c.stage = PlainStage::kServing;
    job->serial = ++c.serial;
    c.running = c.committed = c.noBody = c.chunked = c.finished = false;
    c.closeAfter = c.blocked = false;
    c.lengthLeft = -1;
    if (!c.counted) enter();
    c.counted = true;
    job->c = c.shared_from_this();
    if (VQTP_Submit(poolTable[0].pool, runPlainJob, job.get()) == 0) {
        job.release();
        return;
    }
    c.answerAndClose(503, c.framing.head);
}

void PlainEngine::close(PlainConnection& c) {
    c.gone = true;
    if (c.counted) leave();
    c.counted = false;
    if (c.fd >= 0) ::close(c.fd);
    c.fd = -1;
    c.stage = PlainStage::kClosing;
    c.reading.reset();
    c.queued.reset();
    std::string().swap(c.in);
    std::string().swap(c.pending);
    if (c.fileFd >= 0) ::close(c.fileFd);
    c.fileFd = -1;
}

// The connection is closed (close() done): its record goes, and the acceptor may take another.
void PlainEngine::release(Loop& loop, PlainConnection* c) {
    {
        std::lock_guard<std::mutex> guard(c->m);
        close(*c);
    }
    std::shared_ptr<PlainConnection> last;
    {
        std::lock_guard<std::mutex> guard(loop.m);
        auto it = loop.conns.find(c);
        if (it == loop.conns.end()) return;
        last = std::move(it->second);
        loop.conns.erase(it);
    }
    ended_();
}

// Closes the loop's connections for which `ends` (called with the connection locked) says so.
void PlainEngine::closeWhere(Loop& loop, const std::function<bool(PlainConnection&)>& ends) {
    std::vector<std::shared_ptr<PlainConnection>> ended;
    {
        std::lock_guard<std::mutex> guard(loop.m);
        for (auto it = loop.conns.begin(); it != loop.conns.end();) {
            PlainConnection& c = *it->first;
            bool end;
            {
                std::lock_guard<std::mutex> hold(c.m);
                end = ends(c);
                if (end) close(c);
            }
            if (!end) {
                ++it;
                continue;
            }
            ended.push_back(std::move(it->second));
            it = loop.conns.erase(it);
        }
    }
    for (size_t i = 0; i < ended.size(); ++i) ended_();
}

void PlainEngine::sweep(Loop& loop, PlainClock::time_point now) {
    const auto idleLimit = std::chrono::seconds(settings_.connectionTimeout);
    const auto headerLimit = std::chrono::seconds(settings_.headerTimeout);
    closeWhere(loop, [&](PlainConnection& c) {
        const bool still = now - c.progress >= idleLimit;
        switch (c.stage) {
            case PlainStage::kHeader:
                if (now - c.headerStart < headerLimit) return still;
                c.answerAndClose(408, false);
                return false;
            case PlainStage::kIdle:
            case PlainStage::kBody:
                return still;
            case PlainStage::kServing:
                // A client that reads nothing of its answer.
                return c.blocked && still;
            case PlainStage::kClosing:
                return now - c.progress >= kLinger || c.fd < 0;
        }
        return false;
    });
}

// At a stop: closes the connections not in service, and those whose request waits in the queue
// (never to be begun); with everything, every connection.
void PlainEngine::stopLoop(Loop& loop, bool everything) {
    closeWhere(loop, [everything](PlainConnection& c) {
        return everything || c.stage != PlainStage::kServing || !c.running;
    });
}

}  // namespace vqhost
