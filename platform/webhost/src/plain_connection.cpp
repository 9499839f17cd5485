// Answers on a plain-text connection: the head framed as HTTP/1.1 frames it (Date, the
// message's length or chunks, and when the connection closes), the content sent without
// blocking, whole files with sendfile, and what the socket does not take at once waiting in
// memory up to 1 MiB, the rest in a temporary file, until the loop sends it.
#include "plain_connection.h"

#include <strings.h>
#include <sys/epoll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace vqhost {

namespace {

constexpr size_t kSendPiece = 64 * 1024;

// The reason phrases of RFC 9110 for the status line.
const char* statusText(int status) {
    static const struct {
        int status;
        const char* text;
    } kTexts[] = {{100, "Continue"},
                  {101, "Switching Protocols"},
                  {200, "OK"},
                  {201, "Created"},
                  {202, "Accepted"},
                  {203, "Non-Authoritative Information"},
                  {204, "No Content"},
                  {205, "Reset Content"},
                  {206, "Partial Content"},
                  {300, "Multiple Choices"},
                  {301, "Moved Permanently"},
                  {302, "Found"},
                  {303, "See Other"},
                  {304, "Not Modified"},
                  {305, "Use Proxy"},
                  {307, "Temporary Redirect"},
                  {308, "Permanent Redirect"},
                  {400, "Bad Request"},
                  {401, "Unauthorized"},
                  {402, "Payment Required"},
                  {403, "Forbidden"},
                  {404, "Not Found"},
                  {405, "Method Not Allowed"},
                  {406, "Not Acceptable"},
                  {407, "Proxy Authentication Required"},
                  {408, "Request Timeout"},
                  {409, "Conflict"},
                  {410, "Gone"},
                  {411, "Length Required"},
                  {412, "Precondition Failed"},
                  {413, "Content Too Large"},
                  {414, "URI Too Long"},
                  {415, "Unsupported Media Type"},
                  {416, "Range Not Satisfiable"},
                  {417, "Expectation Failed"},
                  {421, "Misdirected Request"},
                  {422, "Unprocessable Content"},
                  {426, "Upgrade Required"},
                  {428, "Precondition Required"},
                  {429, "Too Many Requests"},
                  {431, "Request Header Fields Too Large"},
                  {500, "Internal Server Error"},
                  {501, "Not Implemented"},
                  {502, "Bad Gateway"},
                  {503, "Service Unavailable"},
                  {504, "Gateway Timeout"},
                  {505, "HTTP Version Not Supported"}};
    for (const auto& t : kTexts)
        if (t.status == status) return t.text;
    return "Unknown";
}

// "HTTP/1.1 200 OK\r\nDate: ...\r\n": the date made once a second per thread.
void statusLine(std::string& out, int status) {
    thread_local time_t made = 0;
    thread_local char date[64];
    const time_t now = time(nullptr);
    if (now != made) {
        tm parts = {};
        gmtime_r(&now, &parts);
        strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S GMT", &parts);
        made = now;
    }
    char line[160];
    snprintf(line, sizeof line, "HTTP/1.1 %03d %s\r\nDate: %s\r\n", status, statusText(status),
             date);
    out += line;
}

bool isConnectionClose(const std::pair<std::string, std::string>& h) {
    return strcasecmp(h.first.c_str(), "connection") == 0 &&
           hasToken(h.second.data(), h.second.size(), "close");
}

bool wouldBlock(int error) {
    return error == EAGAIN || error == EWOULDBLOCK;
}

}  // namespace

std::string closingReply(int status, bool head) {
    const std::string page = hostErrorPage(status);
    std::string out;
    statusLine(out, status);
    out += "Connection: close\r\nContent-Type: text/html\r\nContent-Length: " +
           std::to_string(page.size()) + "\r\n\r\n";
    if (!head) out += page;
    return out;
}

PlainConnection::~PlainConnection() {
    if (fileFd >= 0) close(fileFd);
    if (fd >= 0) close(fd);
}

void PlainConnection::arm(uint32_t events) {
    if (fd < 0) return;
    epoll_event ev = {};
    ev.events = events | EPOLLONESHOT;
    ev.data.ptr = this;
    epoll_ctl(epollFd, EPOLL_CTL_MOD, fd, &ev);
}

void PlainConnection::commitHead(int status, const HeaderList& headers, long long length) {
    committed = true;
    const bool interim = status < 200;
    // A HEAD or 304 answer of unknown length ends at its head: nothing can say how long the
    // content it stands for is, so the connection closes after it.
    const bool endsAtHead = length < 0 && (framing.head || status == 304);
    noBody = framing.head || interim || status == 204 || status == 304;
    bool userCloses = false;
    for (const auto& h : headers) userCloses = userCloses || isConnectionClose(h);
    closeAfter = closeAfter || framing.clientCloses || userCloses || endsAtHead ||
                 (length < 0 && !noBody && framing.minorVersion == 0) || service->stopping();
    pending.clear();
    pendingAt = 0;
    statusLine(pending, status);
    if (closeAfter && !userCloses)
        pending += "Connection: close\r\n";
    else if (!closeAfter && framing.minorVersion == 0)
        pending += "Connection: Keep-Alive\r\n";
    for (const auto& h : headers) pending += h.first + ": " + h.second + "\r\n";
    chunked = false;
    if (interim || status == 204 || endsAtHead) {
        // no framing at all
    } else if (length >= 0) {
        pending += "Content-Length: " + std::to_string(length) + "\r\n";
    } else if (framing.minorVersion >= 1) {
        pending += "Transfer-Encoding: chunked\r\n";
        chunked = !noBody;
    }
    pending += "\r\n";
    lengthLeft = noBody ? 0 : length;
}

bool PlainConnection::sendWaiting() {
    for (;;) {
        if (fd < 0 || gone) return false;
        ssize_t n = 0;
        if (pendingAt < pending.size()) {
            // The head of a file answer waits for the file's first bytes.
            const int more = fileLeft > 0 ? MSG_MORE : 0;
            n = send(fd, pending.data() + pendingAt, pending.size() - pendingAt,
                     MSG_NOSIGNAL | MSG_DONTWAIT | more);
            if (n > 0) pendingAt += size_t(n);
        } else if (queued != nullptr && !queued->empty()) {
            pending.resize(kSendPiece);
            const ssize_t got = queued->take(&pending[0], kSendPiece);
            if (got < 0) {
                INTlog_ereport(VQ_LOG_FAILURE,
                               "the answer to %s is cut short: cannot read its temporary file: %s",
                               target.c_str(), strerror(errno));
                closeAfter = true;
                queued.reset();
                pending.clear();
            } else {
                pending.resize(size_t(got));
            }
            pendingAt = 0;
            continue;
        } else if (fileLeft > 0) {
            n = sendfile(fd, fileFd, &fileOffset, size_t(std::min<long long>(fileLeft, 1 << 30)));
            if (n > 0) fileLeft -= n;
            // A file that shrank under its answer cannot fill the length that went out.
            if (n == 0) {
                closeAfter = true;
                fileLeft = 0;
                continue;
            }
        } else {
            pending.clear();
            pendingAt = 0;
            blocked = false;
            return true;
        }
        if (n > 0) {
            progress = PlainClock::now();
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && wouldBlock(errno)) {
            blocked = true;
            return false;
        }
        markGone();
        return false;
    }
}

bool PlainConnection::appendContent(const char* data, size_t size) {
    if (gone) return false;
    if (noBody || size == 0) return true;
    // Never past the length that went out.
    if (lengthLeft >= 0) {
        if (size > size_t(lengthLeft)) size = size_t(lengthLeft);
        lengthLeft -= static_cast<long long>(size);
        if (size == 0) return true;
    }
    char prefix[24];
    int prefixSize = chunked ? snprintf(prefix, sizeof prefix, "%zX\r\n", size) : 0;
    static const char kSuffix[] = "\r\n";
    // Sent at once only when nothing waits before it; the head not yet sent goes first.
    const bool direct = !blocked && (queued == nullptr || queued->empty());
    const iovec parts[] = {{&pending[0] + pendingAt, direct ? pending.size() - pendingAt : 0},
                           {prefix, size_t(prefixSize)},
                           {const_cast<char*>(data), size},
                           {const_cast<char*>(kSuffix), chunked ? size_t(2) : 0}};
    size_t sent = 0;
    if (direct) {
        msghdr msg = {};
        msg.msg_iov = const_cast<iovec*>(parts);
        msg.msg_iovlen = 4;
        ssize_t n;
        do {
            n = sendmsg(fd, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
        } while (n < 0 && errno == EINTR);
        if (n < 0 && !wouldBlock(errno)) {
            markGone();
            return false;
        }
        if (n > 0) {
            progress = PlainClock::now();
            sent = size_t(n);
        }
    }
    // What the socket did not take waits, in order.
    std::string why;
    if (queued == nullptr) queued = std::make_unique<AnswerQueue>();
    bool kept = true;
    for (const iovec& part : parts) {
        const size_t skip = std::min(sent, part.iov_len);
        sent -= skip;
        if (part.iov_len > skip)
            kept = kept && queued->append(static_cast<const char*>(part.iov_base) + skip,
                                          part.iov_len - skip, why);
    }
    if (direct) {
        pending.clear();
        pendingAt = 0;
    }
    if (!kept) {
        INTlog_ereport(VQ_LOG_FAILURE, "the answer to %s is cut short: %s", target.c_str(),
                       why.c_str());
        return false;
    }
    if (!queued->empty() && !blocked) {
        blocked = true;
        arm(EPOLLOUT);
    }
    return true;
}

void PlainConnection::endAnswer() {
    finished = true;
    if (blocked || gone) return;
    if (sendWaiting())
        answerDone();
    else if (blocked)
        arm(EPOLLOUT);
}

void PlainConnection::answerDone() {
    if (fileFd >= 0) close(fileFd);
    fileFd = -1;
    fileLeft = 0;
    queued.reset();
    std::string().swap(pending);
    pendingAt = 0;
    blocked = false;
    // Short of its length: what follows could not be read as the next answer.
    if (lengthLeft > 0) closeAfter = true;
    if (counted) service->leave();
    counted = false;
    if (closeAfter || inputEnded || service->stopping()) {
        // Its unread input is read and dropped until the client closes: a close with input
        // unread would reset the connection, and the client might lose the answer.
        shutdown(fd, SHUT_WR);
        stage = PlainStage::kClosing;
        progress = PlainClock::now();
        arm(EPOLLIN | EPOLLRDHUP);
        return;
    }
    if (in.empty()) {
        std::string().swap(in);
        stage = PlainStage::kIdle;
        arm(EPOLLIN | EPOLLRDHUP);
        return;
    }
    // A request sent behind the last one is read at once.
    stage = PlainStage::kHeader;
    headerStart = PlainClock::now();
    arm(EPOLLIN | EPOLLOUT);
}

void PlainConnection::markGone() {
    if (gone) return;
    gone = true;
    if (counted) service->leave();
    counted = false;
    if (fd < 0) return;
    shutdown(fd, SHUT_RDWR);
    stage = PlainStage::kClosing;
    arm(EPOLLIN | EPOLLRDHUP);
}

void PlainConnection::answerAndClose(int status, bool head) {
    stage = PlainStage::kServing;
    reading.reset();
    if (!counted) service->enter();
    counted = running = committed = finished = true;
    closeAfter = true;
    pending = closingReply(status, head);
    pendingAt = 0;
    lengthLeft = 0;
    endAnswer();
}

PlainConnection* PlainAnswer::current(std::unique_lock<std::mutex>& lock) {
    lock = std::unique_lock<std::mutex>(c_->m);
    if (c_->serial != serial_ || c_->stage != PlainStage::kServing || c_->finished) return nullptr;
    return c_.get();
}

bool PlainAnswer::commitHeaders(int status, const std::string&, const HeaderList& headers,
                                long long contentLength) {
    std::unique_lock<std::mutex> lock;
    PlainConnection* c = current(lock);
    if (c == nullptr || c->gone) return false;
    c->commitHead(status, headers, contentLength);
    return true;
}

bool PlainAnswer::writeBody(const char* data, size_t size) {
    std::unique_lock<std::mutex> lock;
    PlainConnection* c = current(lock);
    if (c == nullptr) return false;
    if (c->appendContent(data, size)) return true;
    // A temporary file that cannot take the rest fails this answer: it is never framed as
    // whole.
    if (!c->gone) {
        c->closeAfter = true;
        c->chunked = false;
        c->lengthLeft = 0;
        c->endAnswer();
    }
    return false;
}

void PlainAnswer::end(bool failed) {
    std::unique_lock<std::mutex> lock;
    PlainConnection* c = current(lock);
    if (c == nullptr) return;
    if (!c->committed) c->commitHead(500, {}, 0);
    if (failed) {
        // Without its last chunk, or short of its length: the client sees it cut short.
        c->closeAfter = true;
        if (c->lengthLeft > 0) c->lengthLeft = 0;
    } else if (c->chunked) {
        c->chunked = false;
        static const char kLast[] = "0\r\n\r\n";
        if (!c->appendContent(kLast, sizeof kLast - 1)) c->closeAfter = true;
    }
    if (failed || c->gone) c->chunked = false;
    c->endAnswer();
}

void PlainAnswer::finish() {
    end(false);
}

void PlainAnswer::fail() {
    end(true);
}

bool PlainAnswer::commitFile(int status, const std::string&, const HeaderList& headers, int fd,
                             long long size) {
    std::unique_lock<std::mutex> lock;
    PlainConnection* c = current(lock);
    if (c == nullptr || c->gone) {
        close(fd);
        return false;
    }
    c->commitHead(status, headers, size);
    c->fileFd = fd;
    c->fileOffset = 0;
    c->fileLeft = c->noBody ? 0 : size;
    c->lengthLeft = 0;
    c->endAnswer();
    return !c->gone;
}

}  // namespace vqhost
