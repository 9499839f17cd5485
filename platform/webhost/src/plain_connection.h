// One plain-text HTTP/1.1 connection of the server's own event loop, from its accept to its
// close: the bytes of the request being read, and the answer going out, framed here and sent
// without blocking, by the worker while the socket takes it and by the loop after that.
#ifndef VQHOST_PLAIN_CONNECTION_H
#define VQHOST_PLAIN_CONNECTION_H

#include <netinet/in.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "answer_queue.h"
#include "host_internal.h"
#include "request_head.h"

namespace vqhost {

using PlainClock = std::chrono::steady_clock;

// What the loop's engine does for a connection's answer: its count of answers under way, and
// whether it stops.
class ServiceCount {
  public:
    virtual ~ServiceCount() = default;
    virtual void enter() = 0;
    virtual void leave() = 0;
    virtual bool stopping() const = 0;
};

enum class PlainStage {
    kIdle,     // between requests: nothing of the next one has come
    kHeader,   // a request header is being read
    kBody,     // its body is being read
    kServing,  // its answer is being made or sent
    kClosing   // the answer went and the connection ends: input is read and dropped
};

// What a request asked of its answer's framing.
struct AnswerFraming {
    int minorVersion = 1;
    bool head = false;          // a HEAD request: no content
    bool clientCloses = false;  // Connection: close, or HTTP/1.0 without keep-alive
};

// Every field is guarded by m; the loop that owns the connection reads and parses, a worker
// writes the answer through a PlainAnswer.
struct PlainConnection : std::enable_shared_from_this<PlainConnection> {
    std::mutex m;
    ServiceCount* service = nullptr;
    int epollFd = -1;
    int fd = -1;
    sockaddr_in peer = {};
    PlainStage stage = PlainStage::kIdle;
    PlainClock::time_point headerStart;
    PlainClock::time_point progress;  // the last byte read or sent
    std::string in;                   // received and not yet taken; empty while idle
    bool inputEnded = false;          // the client closed its sending side
    uint64_t serial = 0;              // of the request being answered
    bool addressed = false;           // the local address below is known
    unsigned short localPort = 0;
    uint32_t localAddr = 0;

    // The request being read (allocated per request; none while idle).
    struct Reading {
        RequestHead head;
        size_t scanned = 0;  // bytes of the header looked through for its end
        ExchangeInput input;
        AnswerFraming framing;
        bool chunked = false;
        uint64_t bodyLeft = 0;
        ChunkedDecoder decoder;
    };
    std::unique_ptr<Reading> reading;

    // The answer under way.
    AnswerFraming framing;
    std::string target;    // for the log
    bool counted = false;  // counts as an answer under way
    bool running = false;  // a worker has begun it (or the loop answers itself)
    bool committed = false;
    bool noBody = false;
    bool chunked = false;
    bool finished = false;
    bool closeAfter = false;
    bool blocked = false;  // the socket took no more: the loop sends the rest
    bool gone = false;     // the connection ended, or a stop dropped its request
    long long lengthLeft = -1;
    std::string pending;  // the head and bytes taken from the queue, not yet sent
    size_t pendingAt = 0;
    std::unique_ptr<AnswerQueue> queued;
    int fileFd = -1;
    off_t fileOffset = 0;
    long long fileLeft = 0;

    ~PlainConnection();

    // All with m held. Arms the connection's next event in its loop (one-shot).
    void arm(uint32_t events);
    // Frames status and headers; the head goes out with the first bytes after it.
    void commitHead(int status, const HeaderList& headers, long long length);
    // Sends what waits: true when all went, false when the socket is full (blocked, the loop
    // sends the rest) or the client is gone (gone).
    bool sendWaiting();
    // Appends content (framed as a chunk where the answer is chunked), sent at once where the
    // socket takes it; false when the client is gone.
    bool appendContent(const char* data, size_t size);
    // The answer's last bytes are queued: sends them, then the connection waits for its next
    // request or closes.
    void endAnswer();
    // The answer has gone whole (or cannot go on): ready for the next request, or closing.
    void answerDone();
    // The client cannot be written to: the loop closes the connection at its next event.
    void markGone();
    // An answer of the loop's own (an error page), after which the connection closes.
    void answerAndClose(int status, bool head);
};

// The ResponseOutput of one request on a plain connection; a stale one (its request over) writes
// nothing.
class PlainAnswer : public ResponseOutput {
  public:
    PlainAnswer(std::shared_ptr<PlainConnection> c, uint64_t serial)
        : c_(std::move(c)), serial_(serial) {}
    bool commitHeaders(int status, const std::string& reason, const HeaderList& headers,
                       long long contentLength) override;
    bool writeBody(const char* data, size_t size) override;
    void finish() override;
    void fail() override;
    bool commitFile(int status, const std::string& reason, const HeaderList& headers, int fd,
                    long long size) override;

  private:
    // The connection, locked, while this answer is its own and open; else null.
    PlainConnection* current(std::unique_lock<std::mutex>& lock);
    void end(bool failed);

    std::shared_ptr<PlainConnection> c_;
    uint64_t serial_;
};

// The text of a short answer the server makes itself (its own error page), closing.
std::string closingReply(int status, bool head);

}  // namespace vqhost

#endif
