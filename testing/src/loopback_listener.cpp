// The test listener: a socket bound to port 0, so the system picks a free port, and read back with
// getsockname; the child that holds it in another process ends with the test program.
#include "vqtest/loopback_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vqtest {

namespace {

// A TCP socket bound to a free port of the address; its port through *port. -1 when that failed.
int boundSocket(LoopbackListener::Address address, int* port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr =
        htonl(address == LoopbackListener::Address::kAny ? INADDR_ANY : INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        close(fd);
        return -1;
    }
    *port = ntohs(a.sin_port);
    return fd;
}

}  // namespace

LoopbackListener::LoopbackListener(Address address, int backlog) {
    int port = 0;
    fd_ = boundSocket(address, &port);
    if (fd_ >= 0 && listen(fd_, backlog) == 0) port_ = port;
}

LoopbackListener::~LoopbackListener() {
    stop();
}

bool LoopbackListener::pending(int waitMs) const {
    if (fd_ < 0) return false;
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, waitMs) == 1 && (p.revents & POLLIN) != 0;
}

bool LoopbackListener::holdInChild() {
    if (!listening() || holder_ > 0) return false;
    fflush(nullptr);
    holder_ = fork();
    if (holder_ == 0) {
        // A test program that dies (a crash, a time-out) takes the holder with it.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        for (;;) pause();
    }
    if (holder_ < 0) return false;
    close(fd_);
    fd_ = -1;
    return true;
}

void LoopbackListener::stop() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (holder_ > 0) {
        kill(holder_, SIGKILL);
        waitpid(holder_, nullptr, 0);
    }
    holder_ = -1;
}

int closedPort() {
    int port = 0;
    int fd = boundSocket(LoopbackListener::Address::kLoopback, &port);
    if (fd < 0) return -1;
    close(fd);
    return port;
}

}  // namespace vqtest
