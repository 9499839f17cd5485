// Which displays may use direct graphics access: only those whose server runs on this machine,
// judged by the display name, a loopback peer, or the peer's and this host's addresses.
#include <X11/Xlib.h>
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <vector>

#include "glanthe_int.h"
#include "vq_sysinfo.h"

namespace glanthe {
namespace {

struct Address {
    int family;
    unsigned char bytes[16];
};

bool dgai_name_rule(const char* name) {
    if (name[0] == ':') return true;
    const char* colon = std::strrchr(name, ':');
    size_t n = colon ? static_cast<size_t>(colon - name) : std::strlen(name);
    // Any prefix of these words, or a longer name that starts with them (the rule trusts the name).
    if (std::strncmp(name, "unix", n < 4 ? n : 4) == 0) return true;
    if (std::strncmp(name, "localhost", n < 9 ? n : 9) == 0) return true;
    return false;
}

bool loopback(const sockaddr_storage& peer) {
    if (peer.ss_family == AF_INET) {
        auto* in = reinterpret_cast<const sockaddr_in*>(&peer);
        return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
    }
    if (peer.ss_family == AF_INET6) {
        auto* in6 = reinterpret_cast<const sockaddr_in6*>(&peer);
        return IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr);
    }
    return false;
}

// Every address of a host name; false when the lookup fails.
bool resolve(const char* host, std::vector<Address>& out) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &list) != 0) return false;
    for (addrinfo* a = list; a; a = a->ai_next) {
        Address ad{};
        ad.family = a->ai_family;
        if (a->ai_family == AF_INET) {
            std::memcpy(ad.bytes, &reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr, 4);
        } else if (a->ai_family == AF_INET6) {
            std::memcpy(ad.bytes, &reinterpret_cast<sockaddr_in6*>(a->ai_addr)->sin6_addr, 16);
        } else {
            continue;
        }
        out.push_back(ad);
    }
    freeaddrinfo(list);
    return true;
}

bool same(const Address& a, const Address& b) {
    if (a.family != b.family) return false;
    return std::memcmp(a.bytes, b.bytes, a.family == AF_INET ? 4 : 16) == 0;
}

}  // namespace

// The peer's host name (reverse lookup) and this host's name, each resolved forward; local when
// the two address lists meet. Any failed lookup answers no.
bool dgai_is_local_peer(const sockaddr_storage& peer, socklen_t len) {
    if (peer.ss_family != AF_INET && peer.ss_family != AF_INET6) return false;
    if (loopback(peer)) return true;
    char local[256];
    if (vq_gethostname(local, sizeof local) != 0) return false;
    local[sizeof local - 1] = '\0';
    char peer_name[NI_MAXHOST];
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&peer), len, peer_name, sizeof peer_name,
                    nullptr, 0, 0) != 0)
        return false;
    try {
        std::vector<Address> mine, theirs;
        if (!resolve(local, mine) || !resolve(peer_name, theirs)) return false;
        for (const Address& a : mine)
            for (const Address& b : theirs)
                if (same(a, b)) return true;
    } catch (...) {
        return false;
    }
    return false;
}

bool dgai_is_local_display_name(const char* name, int fd) {
    if (!name) return false;
    if (dgai_name_rule(name)) return true;
    if (fd < 0) return false;
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0) return false;
    return dgai_is_local_peer(peer, len);
}

bool dgai_is_local_display(Display* dpy) {
    return dgai_is_local_display_name(DisplayString(dpy), ConnectionNumber(dpy));
}

}  // namespace glanthe
