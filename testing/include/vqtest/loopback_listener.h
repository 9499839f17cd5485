// Ports for tests of network code: a listening TCP socket on a port the system picked free (a port
// in use, a peer that connects and is never answered, a check that nothing connected), and a
// loopback port nobody listens on.
#ifndef VQTEST_LOOPBACK_LISTENER_H
#define VQTEST_LOOPBACK_LISTENER_H

#include <sys/types.h>

namespace vqtest {

class LoopbackListener {
  public:
    enum class Address { kLoopback, kAny };  // 127.0.0.1, or every address (0.0.0.0)

    // Listens at once with the given backlog; listening() tells whether it could.
    explicit LoopbackListener(Address address = Address::kLoopback, int backlog = 1);
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    bool listening() const { return port_ > 0; }
    int port() const { return port_; }
    int fd() const { return fd_; }
    // Whether a connection waits to be accepted, after waiting up to waitMs for one. A connection
    // the peer has closed again still counts: the system queued it.
    bool pending(int waitMs = 0) const;
    // Hands the socket to a child process that holds it, still listening, until stop() or the
    // object goes: a port held by another process. The test's own descriptor is closed.
    bool holdInChild();
    // Closes the socket (or ends the child holding it): the port is free again.
    void stop();

  private:
    int fd_ = -1;
    int port_ = 0;
    pid_t holder_ = -1;
};

// A loopback port nobody listens on: one the system picked free, bound and released again.
int closedPort();

}  // namespace vqtest

#endif
