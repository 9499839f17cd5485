// The server's HTTP/1.1 listener on one IPv4 address and port, in plain text or TLS.
#ifndef VQHOST_LISTENER_H
#define VQHOST_LISTENER_H

#include <cstddef>
#include <memory>
#include <string>

namespace vqhost {

// PEM texts of a TLS listener: its certificate chain and key, and the CA whose client
// certificates it asks for (empty: none asked for).
struct TlsSettings {
    std::string certificate;
    std::string key;
    std::string clientCA;
    bool enabled() const { return !certificate.empty(); }
};

struct ListenerSettings {
    size_t maxRequestBody = 1024 * 1024;
    // A connection that makes no progress this long is closed.
    unsigned connectionTimeout = 60;
    // A request header not whole this long after its first byte gets 408, its connection closed.
    unsigned headerTimeout = 30;
    // The most connections at once; 0: what the descriptor limit (raised to its hard limit) allows.
    unsigned maxConnections = 0;
};

class Listener {
  public:
    Listener();
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // Port 0 picks a free port (see port()). With TLS settings the listener speaks HTTPS. "" or
    // the reason it failed.
    std::string start(const std::string& address, int port, const ListenerSettings& settings,
                      const TlsSettings& tls = TlsSettings());
    int port() const;
    // Stops accepting and closes the connections whose request is still being read (or that
    // wait for one) or waits in the queue for a worker; requests in service finish (up to 30 s),
    // then everything is closed.
    void stop();

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace vqhost

#endif
