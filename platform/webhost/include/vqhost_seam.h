// Test support of the web server stand-in: run requests through the server's road in memory,
// set the server clock and a pool's statistics words. Not for plug-ins.
#ifndef VQHOST_SEAM_H
#define VQHOST_SEAM_H

#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vqapi.h"

namespace vqhost {

// Fixes what ft_time answers; 0 goes back to the real clock.
void setClock(time_t seconds);
// Writes one statistics word of the pool in table entry index (as the pool itself would).
void setPoolStatWord(int index, int word, long value);

// Loads a configuration text as the server does from a file (relative paths taken from folder),
// loads its libraries and runs the Init phases and the virtual-server init callbacks, without a
// listener. Returns an empty text on success, else the reason (also logged).
std::string startFromText(const std::string& configText, const std::string& folder);
// Reconfiguration with a new text: new virtual servers, init callbacks (new, old), old destroyed.
std::string reconfigureFromText(const std::string& configText, const std::string& folder);
// Runs the shutdown hooks and the destroy callbacks, as SIGTERM does.
void shutdownServer();

struct TestRequest {
    std::string method = "GET";
    std::string target = "/";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string clientIp = "127.0.0.1";
    // A PEM certificate the session presents as the peer's (as on a TLS connection), with the
    // cipher's key size in bits; empty and 0 for plain HTTP.
    std::string clientCertPem;
    int keySize = 0;
    void* ssiBlock = nullptr;
    void* ssiInitBlock = nullptr;
    VqPblock* extraParams = nullptr;
};

// One request on a virtual server, with no socket: its response bytes collect in memory.
class RequestRun {
  public:
    RequestRun(VqVirtualServer* vs, const TestRequest& request);
    ~RequestRun();
    RequestRun(const RequestRun&) = delete;
    RequestRun& operator=(const RequestRun&) = delete;

    // Only the NameTrans stage; the request's result.
    int nameTrans();
    // The whole road, ending the response; the request's result.
    int serve();

    VqSession* session();
    VqRequest* request();
    std::string var(const std::string& name) const;  // "" when unset
    bool hasVar(const std::string& name) const;
    // The exact bytes the client would get: status line, headers, blank line, body.
    std::string response() const;
    std::string body() const;
    std::vector<std::pair<std::string, std::string>> tracePoints() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vqhost

#endif
