// The server's own event loop for plain-text HTTP/1.1: a few threads, each with an epoll set,
// own every plain connection for its whole life. A connection waiting for a request costs its
// record and its descriptor only; a request read whole goes to the worker pool, whose worker
// writes the answer while the socket takes it and leaves the rest to the loop.
#ifndef VQHOST_PLAIN_ENGINE_H
#define VQHOST_PLAIN_ENGINE_H

#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "listener.h"
#include "plain_connection.h"

namespace vqhost {

class PlainEngine : public ServiceCount {
  public:
    // ended is called once for each connection taken, when it closes.
    PlainEngine(const ListenerSettings& settings, std::function<void()> ended);
    ~PlainEngine() override;
    PlainEngine(const PlainEngine&) = delete;
    PlainEngine& operator=(const PlainEngine&) = delete;

    // Starts the loops; "" or why they cannot run.
    std::string start(unsigned loops);
    // A connection just accepted (non-blocking), from the acceptor's thread.
    void take(int fd, const sockaddr_in& peer);
    // Closes the connections waiting for or reading a request and drops the requests not yet
    // begun; those in service finish within the grace, then every connection closes.
    void stop(std::chrono::seconds grace);

    void enter() override;
    void leave() override;
    bool stopping() const override { return stopping_.load(); }

  private:
    struct Loop {
        int epollFd = -1;
        int wakeFd = -1;
        std::thread thread;
        std::mutex m;  // guards conns
        std::unordered_map<PlainConnection*, std::shared_ptr<PlainConnection>> conns;
        bool stopSeen = false;  // on the loop's thread only
    };

    void run(Loop& loop);
    void advance(Loop& loop, PlainConnection* c);
    bool readRequest(PlainConnection& c);
    void process(PlainConnection& c);
    bool readHeader(PlainConnection& c);
    bool startRequest(PlainConnection& c);
    bool readBody(PlainConnection& c);
    void dispatch(PlainConnection& c);
    void release(Loop& loop, PlainConnection* c);
    void close(PlainConnection& c);
    void closeWhere(Loop& loop, const std::function<bool(PlainConnection&)>& ends);
    void sweep(Loop& loop, PlainClock::time_point now);
    void stopLoop(Loop& loop, bool everything);
    void wakeAll();

    ListenerSettings settings_;
    std::function<void()> ended_;
    std::vector<std::unique_ptr<Loop>> loops_;
    std::atomic<size_t> next_{0};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> abandoning_{false};
    std::atomic<bool> quit_{false};
    std::mutex m_;  // guards inService_
    std::condition_variable idle_;
    int inService_ = 0;
};

}  // namespace vqhost

#endif
