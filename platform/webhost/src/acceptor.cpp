// The listener's front door: one thread and one epoll set that accepts connections, and holds
// those of a TLS listener until their first byte, so a client that connects and sends nothing
// costs a descriptor and a record, not a thread; that byte is only peeked at, and the library
// reads it once the connection is handed on.
#include "acceptor.h"

#include <linux/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host_internal.h"

namespace vqhost {

namespace {

// How long accepting pauses after it failed for want of descriptors or memory, unless a
// connection ends first.
constexpr auto kRetryPause = std::chrono::milliseconds(100);
constexpr auto kSweepEvery = std::chrono::milliseconds(250);

bool isResourceShortage(int error) {
    return error == EMFILE || error == ENFILE || error == ENOMEM || error == ENOBUFS;
}

}  // namespace

uint64_t bytesReceived(int fd) {
    tcp_info info = {};
    socklen_t size = sizeof info;
    if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 ||
        size < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
        return 0;
    return info.tcpi_bytes_received;
}

Acceptor::~Acceptor() {
    stop();
    // Kept until here: connections handed on may still end (and wake a paused acceptor) after
    // the stop, until the library has stopped.
    for (int fd : {epollFd_, wakeFd_})
        if (fd >= 0) close(fd);
}

std::string Acceptor::start(int listenFd, const AcceptorSettings& settings, HandOver handOver,
                            Sweep sweep) {
    settings_ = settings;
    handOver_ = std::move(handOver);
    sweep_ = std::move(sweep);
    listenFd_ = listenFd;
    epollFd_ = epoll_create1(EPOLL_CLOEXEC);
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (epollFd_ < 0 || wakeFd_ < 0)
        return std::string("cannot watch connections: ") + strerror(errno);
    epoll_event ev = {};
    ev.events = EPOLLIN;
    ev.data.fd = wakeFd_;
    if (epoll_ctl(epollFd_, EPOLL_CTL_ADD, wakeFd_, &ev) != 0)
        return std::string("cannot watch connections: ") + strerror(errno);
    resumeAccepting();
    thread_ = std::thread([this] { run(); });
    return "";
}

void Acceptor::connectionEnded() {
    active_.fetch_sub(1);
    // Only a paused acceptor waits for this; a running one needs no wake-up per connection.
    if (paused_.load()) {
        uint64_t one = 1;
        (void)!write(wakeFd_, &one, sizeof one);
    }
}

void Acceptor::stop() {
    if (thread_.joinable()) {
        stopping_ = true;
        uint64_t one = 1;
        (void)!write(wakeFd_, &one, sizeof one);
        thread_.join();
    }
    paused_ = false;
    for (auto& entry : waiting_) close(entry.first);
    waiting_.clear();
    if (listenFd_ >= 0) close(listenFd_);
    listenFd_ = -1;
}

void Acceptor::run() {
    epoll_event events[256];
    SteadyClock::time_point lastSweep = SteadyClock::now();
    while (!stopping_) {
        int n = epoll_wait(epollFd_, events, 256, paused_ ? int(kRetryPause.count()) : 250);
        bool woken = false;
        for (int i = 0; i < n; ++i) {
            const int fd = events[i].data.fd;
            if (fd == listenFd_) {
                acceptAll();
            } else if (fd == wakeFd_) {
                uint64_t count = 0;
                (void)!read(wakeFd_, &count, sizeof count);
                woken = true;
            } else {
                examine(fd, (events[i].events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) != 0);
            }
        }
        const SteadyClock::time_point now = SteadyClock::now();
        if (paused_ && !stopping_ && (woken || now - pausedAt_ >= kRetryPause)) {
            resumeAccepting();
            acceptAll();
        }
        if (now - lastSweep >= kSweepEvery) {
            lastSweep = now;
            expire(now);
            sweep_(now);
        }
    }
}

void Acceptor::acceptAll() {
    while (!stopping_) {
        if (active_.load() >= settings_.capacity) {
            pauseAccepting(0);
            return;
        }
        sockaddr_in peer = {};
        socklen_t size = sizeof peer;
        int fd = accept4(listenFd_, reinterpret_cast<sockaddr*>(&peer), &size,
                         SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            if (isResourceShortage(errno) && pauseAccepting(errno)) return;
            continue;  // a connection gone before it was taken, a signal
        }
        logged_ = false;  // accepting works again: a later shortage is logged anew
        ++active_;
        if (settings_.atAccept) {
            handOver_(fd, peer, SteadyClock::time_point());
            continue;
        }
        Waiting w;
        w.peer = peer;
        w.accepted = w.progress = SteadyClock::now();
        waiting_[fd] = w;
        // Most clients send their request at once: it is often there already.
        examine(fd, false);
        auto held = waiting_.find(fd);
        if (held == waiting_.end()) continue;
        epoll_event ev = {};
        ev.events = EPOLLIN | EPOLLRDHUP | EPOLLET;
        ev.data.fd = fd;
        if (epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev) != 0) drop(fd);
    }
}

// Stops watching the listening socket; error 0 is the connection limit. Logged once a pause.
bool Acceptor::pauseAccepting(int error) {
    if (listening_) {
        epoll_ctl(epollFd_, EPOLL_CTL_DEL, listenFd_, nullptr);
        listening_ = false;
    }
    paused_ = true;
    pausedAt_ = SteadyClock::now();
    if (!logged_) {
        logged_ = true;
        if (error == 0)
            INTlog_ereport(VQ_LOG_WARN,
                           "all %zu connections allowed are in use; new connections wait until "
                           "one ends",
                           settings_.capacity);
        else
            INTlog_ereport(VQ_LOG_FAILURE,
                           "cannot accept a connection: %s; new connections wait until a "
                           "connection ends",
                           strerror(error));
    }
    return true;
}

void Acceptor::resumeAccepting() {
    paused_ = false;
    if (listening_) return;
    epoll_event ev = {};
    ev.events = EPOLLIN;
    ev.data.fd = listenFd_;
    listening_ = epoll_ctl(epollFd_, EPOLL_CTL_ADD, listenFd_, &ev) == 0;
}

void Acceptor::examine(int fd, bool hungUp) {
    auto it = waiting_.find(fd);
    if (it == waiting_.end()) return;
    Waiting& w = it->second;
    char first = 0;
    const ssize_t n = recv(fd, &first, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        if (hungUp) drop(fd);
        return;
    }
    if (n <= 0) return drop(fd);  // gone before it asked for anything
    const SteadyClock::time_point now = SteadyClock::now();
    w.firstByte = w.progress = now;
    hand(fd);
}

void Acceptor::hand(int fd) {
    auto it = waiting_.find(fd);
    const sockaddr_in peer = it->second.peer;
    const SteadyClock::time_point firstByte = it->second.firstByte;
    waiting_.erase(it);
    epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd, nullptr);
    handOver_(fd, peer, firstByte);
}

void Acceptor::drop(int fd) {
    waiting_.erase(fd);
    close(fd);
    connectionEnded();
}

void Acceptor::expire(SteadyClock::time_point now) {
    const auto idleLimit = std::chrono::seconds(settings_.connectionTimeout);
    std::vector<int> silent;
    for (auto& [fd, w] : waiting_)
        if (now - w.progress >= idleLimit) silent.push_back(fd);
    for (int fd : silent) drop(fd);
}

}  // namespace vqhost
