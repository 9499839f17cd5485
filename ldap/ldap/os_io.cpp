// Opening and closing a connection's socket: the walk over the host list and its addresses,
// the connect with a time-out, and the platform socket functions.
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <chrono>

#include "lber_int.h"
#include "ldap_int.h"

namespace {

// Turns a host list into one connected socket: hosts are tried in order, each resolved to numeric
// addresses, and each address gets its own socket until a connect succeeds.
// vqldapi_connect_to_host is the way in; it uses the handle's connect callback if one is set,
// otherwise vqldapi_try_each_host with the platform functions below. The descriptor ends up in
// sb_sd, where a negative value means no open socket, and vqldapi_close_connection puts it back to
// -1. Failures travel as -1 plus errno, so cleanup steps save errno and put it back.
struct Address {
    sockaddr_storage sa;
    socklen_t len;
};

// Resolving yields addresses without a port, so the port is written here, in network byte order,
// just before each connect.
void vqldapi_set_port(Address& a, int port) {
    if (a.sa.ss_family == AF_INET) {
        reinterpret_cast<sockaddr_in*>(&a.sa)->sin_port = htons(static_cast<uint16_t>(port));
    } else if (a.sa.ss_family == AF_INET6) {
        reinterpret_cast<sockaddr_in6*>(&a.sa)->sin6_port = htons(static_cast<uint16_t>(port));
    }
}

// The addresses of a host, in memory from the handle's allocator.
class AddressList {
  public:
    AddressList() = default;
    // The list owns its array and frees it here. Copying is deleted because two lists holding the
    // same pointer would free it twice.
    ~AddressList() { ldap_x_free(items_); }
    AddressList(const AddressList&) = delete;
    AddressList& operator=(const AddressList&) = delete;
    // False when memory ran out.
    bool append(const Address& a) {
        if (count_ == capacity_) {
            // Capacity goes 4, 8, 16 and so on: the fifth address finds count_ and capacity_ both
            // 4 and grows the array to 8. Growing may move the array, so pointers from begin() do
            // not outlive an append.
            size_t more = capacity_ == 0 ? 4 : 2 * capacity_;
            auto* grown = static_cast<Address*>(ldap_x_realloc(items_, more * sizeof(Address)));
            // items_ is left as it was on failure, so the addresses already held stay valid and
            // the destructor still frees them.
            if (grown == nullptr) return false;
            items_ = grown;
            capacity_ = more;
        }
        items_[count_++] = a;
        return true;
    }
    bool empty() const { return count_ == 0; }
    // With nothing appended, begin() and end() are both null, so a range loop over an empty list
    // runs zero times.
    Address* begin() { return items_; }
    Address* end() { return items_ + count_; }

  private:
    Address* items_ = nullptr;
    size_t count_ = 0;
    size_t capacity_ = 0;
};

// False when memory ran out (an address of another family is passed over).
bool vqldapi_add_address(AddressList& out, int family, const void* bytes) {
    Address a{};
    if (family == AF_INET) {
        auto* in = reinterpret_cast<sockaddr_in*>(&a.sa);
        in->sin_family = AF_INET;
        memcpy(&in->sin_addr, bytes, sizeof(in->sin_addr));
        // The length is that of the family's own structure, not of the larger sockaddr_storage,
        // because connect is given it as the address size.
        a.len = sizeof(sockaddr_in);
    } else if (family == AF_INET6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&a.sa);
        in6->sin6_family = AF_INET6;
        memcpy(&in6->sin6_addr, bytes, sizeof(in6->sin6_addr));
        a.len = sizeof(sockaddr_in6);
    } else {
        return true;
    }
    return out.append(a);
}

// The addresses of one host: a literal as it is, otherwise through the handle's DNS function
// or getaddrinfo. An empty result means the name does not resolve. -1 on no memory.
int resolve(LDAP* ld, const char* host, AddressList& out) {
    // Sized for an IPv6 address, 16 bytes, which also has room for the 4 bytes of an IPv4 one.
    unsigned char buf[sizeof(in6_addr)];
    if (inet_pton(AF_INET, host, buf) == 1) return vqldapi_add_address(out, AF_INET, buf) ? 0 : -1;
    if (inet_pton(AF_INET6, host, buf) == 1)
        return vqldapi_add_address(out, AF_INET6, buf) ? 0 : -1;

    const struct ldap_dns_fns dns = vqldapi_option(ld, ld->ld_dnsfn);
    if (dns.lddnsfn_gethostbyname != nullptr) {
        int size = dns.lddnsfn_bufsize > 0 ? dns.lddnsfn_bufsize : 0;
        // At least one byte is requested even when the callback wants no buffer, so a null result
        // can be read as out of memory. The callback is still told the real size, 0.
        auto* dnsbuf = static_cast<char*>(ldap_x_malloc(size > 0 ? size : 1));
        if (dnsbuf == nullptr) return -1;
        hostent he{};
        int status = 0;
        hostent* hp =
            dns.lddnsfn_gethostbyname(host, &he, dnsbuf, size, &status, dns.lddnsfn_extradata);
        bool added = true;
        if (hp != nullptr && hp->h_addr_list != nullptr) {
            // The entries may point into dnsbuf, so they are copied into the list before the
            // buffer is freed. The loop ends at the null entry or at the first failed append.
            for (char** a = hp->h_addr_list; added && *a != nullptr; ++a)
                added = vqldapi_add_address(out, hp->h_addrtype, *a);
        }
        ldap_x_free(dnsbuf);
        return added ? 0 : -1;
    }

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Asking for stream sockets keeps getaddrinfo from returning the same address once per socket
    // type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    // A failed lookup returns 0 with the list untouched; the caller recognises it by the list
    // being empty.
    if (getaddrinfo(host, nullptr, &hints, &res) != 0) return 0;
    bool added = true;
    for (addrinfo* ai = res; added && ai != nullptr; ai = ai->ai_next) {
        if (ai->ai_family == AF_INET) {
            added = vqldapi_add_address(out, AF_INET,
                                        &reinterpret_cast<sockaddr_in*>(ai->ai_addr)->sin_addr);
        } else if (ai->ai_family == AF_INET6) {
            added = vqldapi_add_address(out, AF_INET6,
                                        &reinterpret_cast<sockaddr_in6*>(ai->ai_addr)->sin6_addr);
        }
    }
    freeaddrinfo(res);
    return added ? 0 : -1;
}

int vqldapi_plain_connect(int s, struct sockaddr* name, int namelen) {
    return connect(s, name, static_cast<socklen_t>(namelen));
}

// Connect with the alarm, I/O and child signals held back, so that none of them interrupts it.
int vqldapi_connect_blocked(LDAP* ld, int s, Address& a, VQLDAP_CONNECT_TO_FN connectwithtofn,
                            VQLDAP_CONNECT_FN connectfn) {
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGALRM);
    sigaddset(&block, SIGIO);
    sigaddset(&block, SIGCHLD);
    // The mask is changed for the calling thread alone, and the previous one is kept so that
    // signals the caller had already blocked stay blocked.
    pthread_sigmask(SIG_BLOCK, &block, &old);
    int rc;
    const int msec_timeout = vqldapi_option(ld, ld->ld_connect_timeout);
    if (msec_timeout != LDAP_X_IO_TIMEOUT_NO_TIMEOUT && connectwithtofn != nullptr) {
        rc = connectwithtofn(s, reinterpret_cast<sockaddr*>(&a.sa), static_cast<int>(a.len),
                             msec_timeout);
    } else {
        rc = connectfn(s, reinterpret_cast<sockaddr*>(&a.sa), static_cast<int>(a.len));
    }
    // Restoring the mask can deliver a signal that was held back, and its handler may change
    // errno, which the caller reads to learn why the connect failed.
    int saved = errno;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = saved;
    return rc;
}

}  // namespace

int vqldapi_try_each_host(LDAP* ld, const char* hostlist, int defport, int secure,
                          VQLDAP_SOCKET_FN socketfn, VQLDAP_IOCTL_FN ioctlfn,
                          VQLDAP_CONNECT_TO_FN connectwithtofn, VQLDAP_CONNECT_FN connectfn,
                          VQLDAP_CLOSE_FN closefn) {
    if (connectfn == nullptr) connectfn = vqldapi_plain_connect;
    char* host = nullptr;
    int port = 0;
    ldap_x_hostlist_status* status = nullptr;
    int s = -1;
    const bool async = vqldapi_option_on(ld, LDAP_BITOPT_ASYNC);
    int rc = ldap_x_hostlist_first(hostlist, defport, &host, &port, &status);
    while (rc == LDAP_SUCCESS && host != nullptr && s < 0) {
        AddressList addrs;
        // The list stays empty in this case, so the address loop below is skipped and the walk
        // moves on to the next host.
        if (port < 0) {
            // A port that is not a number in range fails this host, as an unreachable one does.
            errno = EINVAL;
        } else if (resolve(ld, host, addrs) != 0) {
            vqldapi_set_error(ld, LDAP_NO_MEMORY, nullptr, nullptr);
            break;
        } else if (addrs.empty()) {
            vqldapi_set_error(ld, LDAP_CONNECT_ERROR, nullptr, nullptr);
            vqldapi_set_errno(ld, EHOSTUNREACH);
            break;
        }
        bool stop = false;
        for (Address& a : addrs) {
            vqldapi_set_port(a, port);
            int fd = socketfn(ld, secure, a.sa.ss_family, SOCK_STREAM, 0);
            if (fd < 0) {
                // A failure to get a socket ends the whole walk, not just this address, and leaves
                // in place the error that socketfn may have set on the handle.
                stop = true;
                break;
            }
            // Non-blocking mode has to be set before the connect, or the connect itself could
            // block.
            if (async) {
                int on = 1;
                if (ioctlfn != nullptr) ioctlfn(fd, FIONBIO, &on);
            }
            if (vqldapi_connect_blocked(ld, fd, a, connectwithtofn, connectfn) == 0) {
                s = fd;
                break;
            }
            int e = errno;
            // Each address gets a fresh socket, so the failed one is closed first; errno is kept
            // because close may overwrite it.
            closefn(fd);
            errno = e;
            if (async && (e == EWOULDBLOCK || e == EINPROGRESS)) {
                // A connect still in progress is not waited for here.
                stop = true;
                break;
            }
        }
        ldap_memfree(host);
        // Cleared after freeing so that the free after the loop does not release the same string
        // again when the loop is left here.
        host = nullptr;
        if (stop || s >= 0) break;
        rc = ldap_x_hostlist_next(&host, &port, status);
    }
    int e = errno;
    ldap_memfree(host);
    ldap_x_hostlist_statusfree(status);
    errno = e;
    return s;
}

int vqldapi_connect_to_host(LDAP* ld, Sockbuf* sb, const char* hostlist, int defport, int secure,
                            char** krbinstancep) {
    // A clean state, so that a text left by this attempt's socket step is told from older ones.
    vqldapi_set_error(ld, LDAP_SUCCESS, nullptr, nullptr);
    int s;
    const struct ldap_x_ext_io_fns io = vqldapi_option(ld, ld->ld_io);
    if (io.lextiof_connect != nullptr) {
        unsigned long opts = 0;
        if (secure) opts |= LDAP_X_EXTIOF_OPT_SECURE;
        if (vqldapi_option_on(ld, LDAP_BITOPT_ASYNC)) opts |= LDAP_X_EXTIOF_OPT_NONBLOCKING;
        // The callback works on a local copy of the argument, and the Sockbuf takes the new value
        // only on success, so a failed attempt leaves the old one in place.
        void* socketarg = sb->sb_ext_io_fns.lbextiofn_socket_arg;
        s = io.lextiof_connect(hostlist, defport, vqldapi_option(ld, ld->ld_connect_timeout), opts,
                               io.lextiof_session_arg, &socketarg);
        if (s >= 0) sb->sb_ext_io_fns.lbextiofn_socket_arg = socketarg;
    } else {
        s = vqldapi_try_each_host(ld, hostlist, defport, secure, vqldapi_os_socket,
                                  vqldapi_os_ioctl, vqldapi_os_connect_with_to, nullptr,
                                  vqldapi_os_closesocket);
    }
    if (s < 0) {
        // Read before the error is rewritten and stored again afterwards, so the handle keeps the
        // errno of the failed attempt.
        int e = vqldapi_get_errno(ld);
        char* text = nullptr;
        int current = ldap_get_lderrno(ld, nullptr, &text);
        // Keep a more precise text set below (refused socket, secure mode), else just 91.
        if (current == LDAP_LOCAL_ERROR && text != nullptr) {
            vqldapi_set_error(ld, LDAP_CONNECT_ERROR, nullptr, text);
        } else {
            vqldapi_set_error(ld, LDAP_CONNECT_ERROR, nullptr, nullptr);
        }
        vqldapi_set_errno(ld, e);
        return -1;
    }
    sb->sb_sd = s;
    if (krbinstancep != nullptr) *krbinstancep = nullptr;
    return 0;
}

// May be called repeatedly: a null Sockbuf or a negative descriptor returns at once, and sb_sd is
// set to -1 after closing. The Sockbuf itself is not freed.
void vqldapi_close_connection(LDAP* ld, Sockbuf* sb) {
    if (sb == nullptr || sb->sb_sd < 0) return;
    const LDAP_X_EXTIOF_CLOSE_CALLBACK close_fn = vqldapi_option(ld, ld->ld_io).lextiof_close;
    if (close_fn != nullptr) {
        // The callback receives the socket argument that the connect callback left in the Sockbuf,
        // so both refer to the same connection.
        close_fn(sb->sb_sd, sb->sb_ext_io_fns.lbextiofn_socket_arg);
    } else {
        vqldapi_os_closesocket(sb->sb_sd);
    }
    sb->sb_sd = -1;
}

int vqldapi_os_socket(LDAP* ld, int secure, int domain, int type, int protocol) {
    if (secure) {
        vqldapi_set_error(ld, LDAP_LOCAL_ERROR, nullptr, "secure mode not supported");
        return -1;
    }
    int s = socket(domain, type, protocol);
    if (s < 0) {
        // Setting the error text could disturb errno, so the reason socket() gave is carried
        // across it.
        int e = errno;
        vqldapi_set_error(ld, LDAP_LOCAL_ERROR, nullptr, "unable to create a socket");
        errno = e;
    }
    return s;
}

// FIONBIO is the one request accepted; arg points to an int, where non-zero turns non-blocking
// mode on.
int vqldapi_os_ioctl(int s, int request, void* arg) {
    if (request != FIONBIO) return -1;
    return ioctl(s, FIONBIO, arg);
}

// Makes the socket non-blocking for the connect, waits with poll, then reads the outcome from the
// socket. Returns 0 or -1 with errno set.
int vqldapi_os_connect_with_to(int s, struct sockaddr* name, int namelen, int msec_timeout) {
    int flags = fcntl(s, F_GETFL, 0);
    if (flags < 0 || fcntl(s, F_SETFL, flags | O_NONBLOCK) < 0) return -1;
    // Every exit after the mode change goes through here. The original flags come back, so a
    // socket that was already non-blocking stays so, and errno is set last because fcntl may
    // change it.
    auto restore = [&](int rc, int e) {
        fcntl(s, F_SETFL, flags);
        errno = e;
        return rc;
    };
    if (connect(s, name, static_cast<socklen_t>(namelen)) == 0) return restore(0, 0);
    // EINPROGRESS means the connect has started and can be waited for; another error is final.
    if (errno != EINPROGRESS) return restore(-1, errno);

    // poll has no descriptor-number limit, and waits the milliseconds asked for.
    if (msec_timeout < 0) msec_timeout = -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(msec_timeout);
    pollfd pfd{s, POLLIN | POLLOUT, 0};
    int rc;
    for (;;) {
        int wait = msec_timeout;
        if (msec_timeout >= 0) {
            // The wait is recomputed after each interruption so that signals cannot stretch the
            // time-out: with 5000 ms and a signal after about 1200 ms, the next poll waits about
            // 3800 ms.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            // Clamped to 0 once the deadline has passed, since a negative value would make poll
            // wait without limit.
            wait = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
        rc = poll(&pfd, 1, wait);
        if (rc >= 0 || errno != EINTR) break;
    }
    if (rc < 0) return restore(-1, errno);
    if (rc == 0) return restore(-1, ETIMEDOUT);
    int err = 0;
    socklen_t len = sizeof(err);
    // Readiness does not mean success, because a refused connect also wakes poll. SO_ERROR tells
    // them apart: 0 when connected, otherwise the errno value of the failure.
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) < 0) return restore(-1, errno);
    if (err != 0) return restore(-1, err);
    return restore(0, 0);
}

int vqldapi_os_closesocket(int s) {
    return close(s);
}

int vqldapi_sb_fd(Sockbuf* sb) {
    return sb != nullptr ? sb->sb_sd : -1;
}

void* vqldapi_sb_socketarg(Sockbuf* sb) {
    return sb != nullptr ? sb->sb_ext_io_fns.lbextiofn_socket_arg : nullptr;
}
