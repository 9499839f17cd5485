// HTTP/1.1 over loopback sockets for the tests of vq-httpd and its plug-ins: exact reply bytes,
// clients that stop reading, close their sending side or never finish a request, what follows a
// response's header section on its connection, and the server's sockets left waiting for a close.
#ifndef VQ_WEBHOST_RAW_HTTP_H
#define VQ_WEBHOST_RAW_HTTP_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace vqtest {

// A socket connected to the loopback port, or -1. A receive buffer given is set before the
// connection, so the client's window stays that small.
inline int connectLoopback(int port, int receiveBuffer = 0) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (receiveBuffer > 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

inline bool sendAll(int fd, const std::string& text) {
    for (size_t done = 0; done < text.size();) {
        ssize_t n = send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// Reads until the peer closes or the connection fails, or until the text holds `until` bytes.
inline std::string readFrom(int fd, std::string text = "", size_t until = std::string::npos) {
    char buf[65536];
    while (text.size() < until) {
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        text.append(buf, size_t(n));
    }
    return text;
}

// Reads one header section; its bytes up to "\r\n\r\n" go to head and what came after to rest.
// false when the connection ended first.
inline bool readHead(int fd, std::string& head, std::string& rest) {
    std::string text;
    char buf[4096];
    for (size_t end; (end = text.find("\r\n\r\n")) == std::string::npos;) {
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return false;
        text.append(buf, size_t(n));
    }
    size_t end = text.find("\r\n\r\n") + 4;
    head = text.substr(0, end);
    rest = text.substr(end);
    return true;
}

// The raw bytes of one exchange on a fresh connection that the server closes at the end.
inline std::string rawExchange(int port, const std::string& request) {
    int fd = connectLoopback(port);
    if (fd < 0) return "";
    std::string reply = sendAll(fd, request) ? readFrom(fd) : "";
    close(fd);
    return reply;
}

// One exchange on a fresh connection whose client closes its sending side once the request is
// sent (as nc -N and HTTP/1.0 scripts do), then reads until the server closes.
inline std::string halfClosedExchange(int port, const std::string& request) {
    int fd = connectLoopback(port);
    if (fd < 0) return "";
    std::string reply = sendAll(fd, request) && shutdown(fd, SHUT_WR) == 0 ? readFrom(fd) : "";
    close(fd);
    return reply;
}

// The replies of `clients` such clients at once, each sending the request `rounds` times in turn.
inline std::vector<std::string> halfClosedReplies(int port, const std::string& request, int clients,
                                                  int rounds) {
    std::vector<std::string> replies(size_t(clients) * size_t(rounds));
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            for (int r = 0; r < rounds; ++r)
                replies[size_t(c) * size_t(rounds) + size_t(r)] = halfClosedExchange(port, request);
        });
    for (std::thread& t : threads) t.join();
    return replies;
}

// How many TCP sockets on the loopback port are in CLOSE-WAIT: their peer has closed and the
// process holding them has not yet (-1 when /proc/net/tcp cannot be read).
inline int closeWaitSockets(int port) {
    std::ifstream table("/proc/net/tcp");
    if (!table) return -1;
    std::string line;
    std::getline(table, line);  // the column names
    int count = 0;
    // "sl local_address rem_address st ...": the local address as hex "0100007F:1F90".
    while (std::getline(table, line)) {
        char local[64], remote[64], state[8];
        if (std::sscanf(line.c_str(), "%*s %63s %63s %7s", local, remote, state) != 3) continue;
        const char* colon = std::strchr(local, ':');
        if (colon != nullptr && std::strtol(colon + 1, nullptr, 16) == port &&
            std::strcmp(state, "08") == 0)
            ++count;
    }
    return count;
}

// The status code of a reply's status line, 0 when there is none.
inline int statusOf(const std::string& reply) {
    return reply.compare(0, 9, "HTTP/1.1 ") == 0 ? std::atoi(reply.c_str() + 9) : 0;
}

// Whether a header section holds the field line (its name in any case).
inline bool hasField(const std::string& head, const std::string& line) {
    for (size_t at = head.find("\r\n"); at != std::string::npos; at = head.find("\r\n", at + 2))
        if (strncasecmp(head.c_str() + at + 2, line.c_str(), line.size()) == 0 &&
            head.compare(at + 2 + line.size(), 2, "\r\n") == 0)
            return true;
    return false;
}

// One response and what follows its header section on the connection: the request's header
// section goes to head; unless the server said it closes the connection, followUp is sent on it.
// The bytes after head are returned: none when the server closed, else the follow-up's reply.
inline std::string afterHead(int port, const std::string& request, const std::string& followUp,
                             std::string& head) {
    int fd = connectLoopback(port);
    std::string rest;
    if (fd < 0 || !sendAll(fd, request) || !readHead(fd, head, rest)) {
        if (fd >= 0) close(fd);
        return "no header section";
    }
    if (!hasField(head, "Connection: close")) sendAll(fd, followUp);
    rest = readFrom(fd, rest);
    close(fd);
    return rest;
}

// A client that sent a request and read the response's header section, then reads nothing more
// through a receive window of 4 KiB; rest holds what came with the header section.
struct StalledClient {
    int fd = -1;
    std::string head;
    std::string rest;
};

// count clients of the request: all send it first, then each reads its header section (an empty
// head when the connection ended first).
inline std::vector<StalledClient> stalledClients(int port, const std::string& request, int count) {
    std::vector<StalledClient> clients(static_cast<size_t>(count));
    for (StalledClient& c : clients) {
        c.fd = connectLoopback(port, 4096);
        if (c.fd >= 0) sendAll(c.fd, request);
    }
    for (StalledClient& c : clients)
        if (c.fd < 0 || !readHead(c.fd, c.head, c.rest)) c.head.clear();
    return clients;
}

// The content of a chunked body; false when it is not one.
inline bool dechunk(const std::string& body, std::string& content) {
    content.clear();
    for (size_t at = 0;;) {
        size_t eol = body.find("\r\n", at);
        if (eol == std::string::npos || eol == at) return false;
        char* end = nullptr;
        unsigned long size = std::strtoul(body.c_str() + at, &end, 16);
        if (end != body.c_str() + eol) return false;
        at = eol + 2;
        if (size == 0) return body.compare(at, std::string::npos, "\r\n") == 0;
        if (body.size() < at + size + 2 || body.compare(at + size, 2, "\r\n") != 0) return false;
        content.append(body, at, size);
        at += size + 2;
    }
}

}  // namespace vqtest

#endif
