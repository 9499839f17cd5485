// The listener's front door: accepts connections on the listening socket and hands each one on,
// at once (plain text: the server's own loop reads it) or once its first byte has come (TLS,
// held here without a thread until then; one that sends nothing is closed at the connection
// time-out). Accepting pauses while every connection allowed is in use, and while accept fails
// for want of descriptors or memory.
#ifndef VQHOST_ACCEPTOR_H
#define VQHOST_ACCEPTOR_H

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace vqhost {

using SteadyClock = std::chrono::steady_clock;

struct AcceptorSettings {
    unsigned connectionTimeout = 60;  // seconds without a byte before a silent close
    size_t capacity = 1024;           // connections held here and handed on, at most
    bool atAccept = true;             // false (TLS): hand a connection on at its first byte
};

// Bytes the kernel has received on a TCP socket since it was opened; 0 when it cannot tell.
uint64_t bytesReceived(int fd);

class Acceptor {
  public:
    // Takes a connection (fd, the client's address, when its first byte came); the connection
    // then counts against the capacity until connectionEnded().
    using HandOver = std::function<void(int, const sockaddr_in&, SteadyClock::time_point)>;
    // Called about every quarter of a second on the acceptor's thread.
    using Sweep = std::function<void(SteadyClock::time_point)>;

    Acceptor() = default;
    ~Acceptor();
    Acceptor(const Acceptor&) = delete;
    Acceptor& operator=(const Acceptor&) = delete;

    // Takes the listening socket (closed by stop()); "" or why it cannot run.
    std::string start(int listenFd, const AcceptorSettings& settings, HandOver handOver,
                      Sweep sweep);
    // A connection handed on has ended.
    void connectionEnded();
    // Stops accepting, closes the listening socket and the connections held here.
    void stop();

  private:
    struct Waiting {
        sockaddr_in peer = {};
        SteadyClock::time_point accepted;
        SteadyClock::time_point firstByte;  // epoch until a byte came
        SteadyClock::time_point progress;   // the last time more bytes came
    };

    void run();
    void acceptAll();
    bool pauseAccepting(int error);
    void resumeAccepting();
    void examine(int fd, bool hungUp);
    void hold(int fd, const Waiting& w);
    void hand(int fd);
    void drop(int fd);
    void expire(SteadyClock::time_point now);

    AcceptorSettings settings_;
    HandOver handOver_;
    Sweep sweep_;
    int listenFd_ = -1;
    int epollFd_ = -1;
    int wakeFd_ = -1;  // an eventfd: a connection ended, or a stop
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> paused_{false};
    std::atomic<size_t> active_{0};  // held here and handed on
    bool listening_ = false;         // the listening socket is in the epoll set
    bool logged_ = false;            // this pause has been logged
    SteadyClock::time_point pausedAt_;
    std::unordered_map<int, Waiting> waiting_;
};

}  // namespace vqhost

#endif
