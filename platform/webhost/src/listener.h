// The server's HTTP/1.1 listener on one IPv4 address and port.
#ifndef VQHOST_LISTENER_H
#define VQHOST_LISTENER_H

#include <cstddef>
#include <memory>
#include <string>

namespace vqhost {

class Listener {
  public:
    Listener();
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // Port 0 picks a free port (see port()). "" or the reason it failed.
    std::string start(const std::string& address, int port, size_t maxRequestBody);
    int port() const;
    // Stops accepting, lets requests in service finish (up to 30 s), then closes everything.
    void stop();

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace vqhost

#endif
