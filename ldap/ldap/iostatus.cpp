// The handle's I/O status (which sockets the result wait watches, and the wait itself), and
// the classic I/O layer adapted to the extended I/O functions.
#include <errno.h>
#include <limits.h>
#include <poll.h>
#include <stddef.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <unistd.h>

#include <type_traits>

#include "lber_int.h"
#include "ldap_int.h"

namespace {

// Creates the table on first use; callers hold LDAP_IOSTATUS_LOCK. The kind is chosen once, from
// whether a poll callback is set at that moment, and decides which of the two tables is used from
// then on.
LDAPIOStatus* vqldapi_iostatus_get(LDAP* ld) {
    if (ld->ld_iostatus != nullptr) return ld->ld_iostatus;
    auto* ios = static_cast<LDAPIOStatus*>(ldap_x_calloc(1, sizeof(LDAPIOStatus)));
    if (ios == nullptr) return nullptr;
    ios->ios_type = vqldapi_option(ld, ld->ld_io).lextiof_poll != nullptr
                        ? LDAP_X_IOSTATUS_KIND_CALLBACK
                        : LDAP_X_IOSTATUS_KIND_OS;
    ld->ld_iostatus = ios;
    return ios;
}

// Index of the socket's entry, or -1.
int vqldapi_find_entry(LDAPIOStatus* ios, int fd, void* socketarg) {
    // System entries are matched by descriptor alone, callback entries by descriptor and socket
    // argument together, so two callback sockets may share a descriptor number.
    for (int i = 0; i < ios->ios_table_size; ++i) {
        if (ios->ios_type == LDAP_X_IOSTATUS_KIND_OS) {
            if (ios->ios_osinfo[i].fd == fd) return i;
        } else if (ios->ios_cbinfo[i].lpoll_fd == fd &&
                   ios->ios_cbinfo[i].lpoll_socketarg == socketarg) {
            return i;
        }
    }
    return -1;
}

// Adds LDAP_IOSTATUS_GROWTH free entries at the end. Indexes stay valid afterwards, but pointers
// and references into the table do not, as realloc may move it.
int grow(LDAPIOStatus* ios) {
    int n = ios->ios_table_size + LDAP_IOSTATUS_GROWTH;
    if (ios->ios_type == LDAP_X_IOSTATUS_KIND_OS) {
        auto* t = static_cast<pollfd*>(ldap_x_realloc(ios->ios_osinfo, n * sizeof(pollfd)));
        // On failure the old table and its size are still in place, because both are updated only
        // after the realloc has worked.
        if (t == nullptr) return -1;
        // Descriptor -1 marks a free entry, and poll skips negative descriptors, so free entries
        // can stay in the array it is given.
        for (int i = ios->ios_table_size; i < n; ++i) t[i] = pollfd{-1, 0, 0};
        ios->ios_osinfo = t;
    } else {
        auto* t =
            static_cast<LDAP_X_PollFD*>(ldap_x_realloc(ios->ios_cbinfo, n * sizeof(LDAP_X_PollFD)));
        if (t == nullptr) return -1;
        for (int i = ios->ios_table_size; i < n; ++i) t[i] = LDAP_X_PollFD{-1, nullptr, 0, 0};
        ios->ios_cbinfo = t;
    }
    ios->ios_table_size = n;
    return 0;
}

// The reference points into the table, so it must be used under the lock and before the next grow.
short& vqldapi_events_of(LDAPIOStatus* ios, int i) {
    return ios->ios_type == LDAP_X_IOSTATUS_KIND_OS ? ios->ios_osinfo[i].events
                                                    : ios->ios_cbinfo[i].lpoll_events;
}

short vqldapi_revents_of(LDAPIOStatus* ios, int i) {
    return ios->ios_type == LDAP_X_IOSTATUS_KIND_OS ? ios->ios_osinfo[i].revents
                                                    : ios->ios_cbinfo[i].lpoll_revents;
}

// Registers the socket for one direction, given as POLLIN or POLLOUT. An existing entry is reused
// first, then a free one, and the table grows only when neither is found.
int vqldapi_add_interest(LDAP* ld, Sockbuf* sb, short bit) {
    VqldapLock iostatus(ld, LDAP_IOSTATUS_LOCK);
    LDAPIOStatus* ios = vqldapi_iostatus_get(ld);
    if (ios == nullptr) {
        // The lock is released first, so other threads don't wait for the table while the error is
        // recorded.
        iostatus.unlock();
        vqldapi_set_error(ld, LDAP_NO_MEMORY, nullptr, nullptr);
        return -1;
    }
    int fd = vqldapi_sb_fd(sb);
    void* arg = vqldapi_sb_socketarg(sb);
    int i = vqldapi_find_entry(ios, fd, arg);
    if (i < 0) {
        i = vqldapi_find_entry(ios, -1, nullptr);
        // The search above also compares the socket argument, so it would miss a free callback
        // entry whose argument is not null. This pass goes by descriptor alone.
        if (i < 0 && ios->ios_type == LDAP_X_IOSTATUS_KIND_CALLBACK) {
            for (int k = 0; k < ios->ios_table_size; ++k) {
                if (ios->ios_cbinfo[k].lpoll_fd == -1) {
                    i = k;
                    break;
                }
            }
        }
        if (i < 0) {
            // The old size is the index of the first new entry once grow succeeds: a full table of
            // 10 entries gives 10.
            i = ios->ios_table_size;
            if (grow(ios) != 0) {
                iostatus.unlock();
                vqldapi_set_error(ld, LDAP_NO_MEMORY, nullptr, nullptr);
                return -1;
            }
        }
        if (ios->ios_type == LDAP_X_IOSTATUS_KIND_OS) {
            ios->ios_osinfo[i] = pollfd{fd, 0, 0};
        } else {
            ios->ios_cbinfo[i] = LDAP_X_PollFD{fd, arg, 0, 0};
        }
    }
    // The reference is taken only now, because grow may have moved the table.
    short& ev = vqldapi_events_of(ios, i);
    // The counts hold sockets per direction, so registering the same direction twice must not
    // count twice; vqldapi_iostatus_interest_clear subtracts one for each bit set.
    if ((ev & bit) == 0) {
        ev |= bit;
        if (bit == POLLIN) {
            ++ios->ios_read_count;
        } else {
            ++ios->ios_write_count;
        }
    }
    return 0;
}

}  // namespace

int vqldapi_iostatus_interest_write(LDAP* ld, Sockbuf* sb) {
    return vqldapi_add_interest(ld, sb, POLLOUT);
}
int vqldapi_iostatus_interest_read(LDAP* ld, Sockbuf* sb) {
    return vqldapi_add_interest(ld, sb, POLLIN);
}

// Drops both directions at once and frees the entry. The lookup uses the buffer's current
// descriptor, so call this before that descriptor changes. A socket that was not registered is no
// error.
int vqldapi_iostatus_interest_clear(LDAP* ld, Sockbuf* sb) {
    VqldapLock iostatus(ld, LDAP_IOSTATUS_LOCK);
    LDAPIOStatus* ios = vqldapi_iostatus_get(ld);
    if (ios == nullptr) {
        iostatus.unlock();
        vqldapi_set_error(ld, LDAP_NO_MEMORY, nullptr, nullptr);
        return -1;
    }
    int i = vqldapi_find_entry(ios, vqldapi_sb_fd(sb), vqldapi_sb_socketarg(sb));
    if (i >= 0) {
        short& ev = vqldapi_events_of(ios, i);
        // The counts are lowered while the event bits can still be read; the lines below wipe the
        // entry.
        if (ev & POLLOUT) --ios->ios_write_count;
        if (ev & POLLIN) --ios->ios_read_count;
        ev = 0;
        if (ios->ios_type == LDAP_X_IOSTATUS_KIND_OS) {
            ios->ios_osinfo[i] = pollfd{-1, 0, 0};
        } else {
            ios->ios_cbinfo[i] = LDAP_X_PollFD{-1, nullptr, 0, 0};
        }
    }
    return 0;
}

// Answers from the events noted by the last poll without waiting. No table yet means not ready.
static int vqldapi_is_ready(LDAP* ld, Sockbuf* sb, short ignored) {
    VqldapLock iostatus(ld, LDAP_IOSTATUS_LOCK);
    LDAPIOStatus* ios = ld->ld_iostatus;
    if (ios == nullptr) return 0;
    int i = vqldapi_find_entry(ios, vqldapi_sb_fd(sb), vqldapi_sb_socketarg(sb));
    // Error and hang-up count as ready both ways, so the read or write sees the failure.
    return i >= 0 && (vqldapi_revents_of(ios, i) & ~ignored) != 0;
}

// Ignoring POLLIN leaves POLLOUT and the failure bits: input alone gives 0, while POLLIN with
// POLLOUT gives 1.
int vqldapi_iostatus_is_write_ready(LDAP* ld, Sockbuf* sb) {
    return vqldapi_is_ready(ld, sb, POLLIN);
}
int vqldapi_iostatus_is_read_ready(LDAP* ld, Sockbuf* sb) {
    return vqldapi_is_ready(ld, sb, POLLOUT);
}

// Returns what the wait returned, with errno kept for -1. A null timeout waits without limit. The
// results are left in the table for the two readiness functions above.
int vqldapi_iostatus_poll(LDAP* ld, struct timeval* timeout) {
    int msec = -1;
    if (timeout != nullptr) {
        // The sum is made in long long so that large second counts don't overflow int: 2 s and
        // 500000 us give 2500. Fractions of a millisecond are dropped. A negative sum becomes 0,
        // since poll would take a negative value as no limit.
        long long ms = static_cast<long long>(timeout->tv_sec) * 1000 + timeout->tv_usec / 1000;
        msec = ms < 0 ? 0 : ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
    }
    // Wait on a copy of the table, so that other threads can register sockets meanwhile.
    VqldapLock copying(ld, LDAP_IOSTATUS_LOCK);
    LDAPIOStatus* ios = ld->ld_iostatus;
    // With no socket registered the call returns at once, even for a null timeout; otherwise
    // nothing could end the wait.
    if (ios == nullptr || (ios->ios_read_count <= 0 && ios->ios_write_count <= 0)) return 0;
    // The kind and size are kept in locals because another thread may grow the table once the lock
    // is released.
    const int type = ios->ios_type;
    const int n = ios->ios_table_size;
    const size_t entry = type == LDAP_X_IOSTATUS_KIND_OS ? sizeof(pollfd) : sizeof(LDAP_X_PollFD);
    void* copy = ldap_x_malloc(n > 0 ? static_cast<size_t>(n) * entry : 1);
    if (copy == nullptr) {
        copying.unlock();
        errno = ENOMEM;
        return -1;
    }
    auto* os = static_cast<pollfd*>(copy);
    auto* cb = static_cast<LDAP_X_PollFD*>(copy);
    memcpy(copy,
           type == LDAP_X_IOSTATUS_KIND_OS ? static_cast<void*>(ios->ios_osinfo)
                                           : static_cast<void*>(ios->ios_cbinfo),
           static_cast<size_t>(n) * entry);
    // The functions are copied before the unlock, so the callback and its session argument come
    // from the same moment.
    const struct ldap_x_ext_io_fns io = vqldapi_option(ld, ld->ld_io);
    LDAP_X_EXTIOF_POLL_CALLBACK pollfn = io.lextiof_poll;
    void* session = io.lextiof_session_arg;
    copying.unlock();

    int rc;
    if (type == LDAP_X_IOSTATUS_KIND_OS) {
        rc = poll(os, static_cast<nfds_t>(n), msec);
    } else {
        // A callback table whose callback has since been removed acts like a timeout, with nothing
        // ready.
        rc = pollfn != nullptr ? pollfn(cb, n, msec, session) : 0;
    }
    // Locking and freeing below may change errno, so it is saved here and restored before the
    // return.
    int e = errno;

    VqldapLock noting(ld, LDAP_IOSTATUS_LOCK);
    // The table is read again because it may have grown or moved during the wait.
    ios = ld->ld_iostatus;
    // Results are matched by socket, not by index, since entries may have been cleared or reused
    // meanwhile. A socket registered during the wait is not in the copy and gets no events until
    // the next poll.
    for (int i = 0; ios != nullptr && i < ios->ios_table_size; ++i) {
        if (type == LDAP_X_IOSTATUS_KIND_OS) {
            pollfd& t = ios->ios_osinfo[i];
            t.revents = 0;
            for (int k = 0; k < n; ++k) {
                // The test for a non-negative descriptor keeps free entries from matching the free
                // entries of the copy.
                if (os[k].fd == t.fd && t.fd >= 0) t.revents = os[k].revents;
            }
        } else {
            LDAP_X_PollFD& t = ios->ios_cbinfo[i];
            t.lpoll_revents = 0;
            for (int k = 0; k < n; ++k) {
                const LDAP_X_PollFD& p = cb[k];
                if (p.lpoll_fd == t.lpoll_fd && p.lpoll_socketarg == t.lpoll_socketarg &&
                    t.lpoll_fd >= 0)
                    t.lpoll_revents = p.lpoll_revents;
            }
        }
    }
    noting.unlock();
    ldap_x_free(copy);
    errno = e;
    return rc;
}

// An application's poll callback walks the table as an array of these.
static_assert(std::is_standard_layout<LDAP_X_PollFD>::value &&
                  offsetof(LDAP_X_PollFD, lpoll_fd) == 0 &&
                  offsetof(LDAP_X_PollFD, lpoll_socketarg) > offsetof(LDAP_X_PollFD, lpoll_fd) &&
                  offsetof(LDAP_X_PollFD, lpoll_events) >
                      offsetof(LDAP_X_PollFD, lpoll_socketarg) &&
                  offsetof(LDAP_X_PollFD, lpoll_revents) > offsetof(LDAP_X_PollFD, lpoll_events),
              "LDAP_X_PollFD keeps its published field order");

// ---- Classic I/O layer ------------------------------------------------------------------

namespace {

// The handle whose classic functions the current connect uses; the ioctl and close steps of
// the host walk take no handle.
thread_local LDAP* compat_ld = nullptr;

// The descriptor passed in is ignored: the socket record made by vqldapi_compat_connect supplies
// both the descriptor and the handle whose classic functions to call.
int vqldapi_compat_read(int, void* buf, int len, void* socketarg) {
    auto* sock = static_cast<LDAPCompatSocket*>(socketarg);
    return sock->lcs_ld->ld_io_fns_ptr->liof_read(sock->lcs_fd, buf, len);
}

int vqldapi_compat_write(int, const void* buf, int len, void* socketarg) {
    auto* sock = static_cast<LDAPCompatSocket*>(socketarg);
    return sock->lcs_ld->ld_io_fns_ptr->liof_write(sock->lcs_fd, buf, len);
}

// Turns a poll request into one liof_select call: wanted events become bits in two sets, and the
// bits left after the call become returned events.
int vqldapi_compat_poll(LDAP_X_PollFD fds[], int nfds, int timeout, void* sessionarg) {
    auto* session = static_cast<LDAPCompatSession*>(sessionarg);
    struct ldap_io_fns* iof = session->lcs_ld->ld_io_fns_ptr;
    if (iof->liof_select == nullptr) {
        errno = EINVAL;
        return -1;
    }
    fd_set readfds, writefds;
    FD_ZERO(&readfds);
    FD_ZERO(&writefds);
    int maxfd = -1;
    for (int i = 0; i < nfds; ++i) {
        fds[i].lpoll_revents = 0;
        if (fds[i].lpoll_fd < 0) continue;
        // fd_set holds FD_SETSIZE bits: a larger descriptor would be written past its end.
        if (fds[i].lpoll_fd >= FD_SETSIZE) {
            errno = EINVAL;
            return -1;
        }
        if (fds[i].lpoll_events & LDAP_X_POLLIN) FD_SET(fds[i].lpoll_fd, &readfds);
        if (fds[i].lpoll_events & LDAP_X_POLLOUT) FD_SET(fds[i].lpoll_fd, &writefds);
        if (fds[i].lpoll_fd > maxfd) maxfd = fds[i].lpoll_fd;
    }
    // 2500 ms becomes 2 s and 500000 us. A negative timeout passes a null pointer instead, which
    // select takes as no limit.
    timeval tv{timeout / 1000, (timeout % 1000) * 1000};
    int rc = iof->liof_select(maxfd + 1, &readfds, &writefds, nullptr, timeout < 0 ? nullptr : &tv);
    // On timeout or error the sets are not read, and the returned events stay at the zeros set in
    // the first loop.
    if (rc <= 0) return rc;
    for (int i = 0; i < nfds; ++i) {
        if (fds[i].lpoll_fd < 0) continue;
        if (FD_ISSET(fds[i].lpoll_fd, &readfds)) fds[i].lpoll_revents |= LDAP_X_POLLIN;
        if (FD_ISSET(fds[i].lpoll_fd, &writefds)) fds[i].lpoll_revents |= LDAP_X_POLLOUT;
    }
    return rc;
}

// Makes one socket for the host walk, with the classic function if set and the system's otherwise.
// A failure after creation closes the socket before returning -1.
int vqldapi_compat_socket(LDAP* ld, int secure, int domain, int type, int protocol) {
    struct ldap_io_fns* iof = ld->ld_io_fns_ptr;
    int s = iof->liof_socket != nullptr ? iof->liof_socket(domain, type, protocol)
                                        : vqldapi_os_socket(ld, 0, domain, type, protocol);
    if (s < 0) return s;
    // The limit matters only when select will do the waiting. Refusing the descriptor here fails
    // the connect early instead of failing a later wait in vqldapi_compat_poll.
    if (iof->liof_select != nullptr && s >= FD_SETSIZE) {
        if (iof->liof_close != nullptr) {
            iof->liof_close(s);
        } else {
            close(s);
        }
        vqldapi_set_error(ld, LDAP_LOCAL_ERROR, nullptr, "can't use socket >= FD_SETSIZE");
        return -1;
    }
    // liof_ssl_enable is not null here when secure is set, because vqldapi_compat_connect turns
    // such a request away before the walk starts.
    if (secure && iof->liof_ssl_enable(s) < 0) {
        if (iof->liof_close != nullptr) {
            iof->liof_close(s);
        } else {
            close(s);
        }
        vqldapi_set_error(ld, LDAP_LOCAL_ERROR, nullptr, "failed to enable secure mode");
        return -1;
    }
    return s;
}

// Finds the handle through compat_ld, which holds a value only while vqldapi_compat_connect runs
// on this thread; without it the system call is used.
int vqldapi_compat_ioctl(int s, int request, void* arg) {
    if (compat_ld != nullptr && compat_ld->ld_io_fns_ptr->liof_ioctl != nullptr)
        return compat_ld->ld_io_fns_ptr->liof_ioctl(s, request, arg);
    return vqldapi_os_ioctl(s, request, arg);
}

int vqldapi_compat_close_fd(int s) {
    if (compat_ld != nullptr && compat_ld->ld_io_fns_ptr->liof_close != nullptr)
        return compat_ld->ld_io_fns_ptr->liof_close(s);
    return close(s);
}

// Walks the host list with the classic functions and returns the connected descriptor or a
// negative value. On success the caller receives a socket record that must later go to
// vqldapi_compat_close.
int vqldapi_compat_connect(const char* hostlist, int port, int, unsigned long options,
                           void* sessionarg, void** socketargp) {
    auto* session = static_cast<LDAPCompatSession*>(sessionarg);
    LDAP* ld = session->lcs_ld;
    struct ldap_io_fns* iof = ld->ld_io_fns_ptr;
    int secure = (options & LDAP_X_EXTIOF_OPT_SECURE) != 0;
    if (secure && iof->liof_ssl_enable == nullptr) {
        errno = EINVAL;
        return -1;
    }
    // The previous value is put back at the end, so a connect started on this thread from within
    // another one does not disturb the outer handle.
    LDAP* saved = compat_ld;
    compat_ld = ld;
    // Exactly one of the two connect functions passed is non-null: the classic one if set,
    // otherwise the system one with a timeout.
    int s = vqldapi_try_each_host(
        ld, hostlist, port, secure, vqldapi_compat_socket, vqldapi_compat_ioctl,
        iof->liof_connect != nullptr ? nullptr : vqldapi_os_connect_with_to, iof->liof_connect,
        vqldapi_compat_close_fd);
    if (s >= 0) {
        auto* sock = static_cast<LDAPCompatSocket*>(ldap_x_calloc(1, sizeof(LDAPCompatSocket)));
        if (sock == nullptr) {
            // This close has to come before compat_ld is restored, since it picks the handle's own
            // close function through that variable.
            vqldapi_compat_close_fd(s);
            vqldapi_set_error(ld, LDAP_NO_MEMORY, nullptr, nullptr);
            s = -1;
        } else {
            sock->lcs_fd = s;
            sock->lcs_ld = ld;
            *socketargp = sock;
        }
    }
    compat_ld = saved;
    return s;
}

// Frees the socket record whatever the close returns, so the argument must not be used again. A
// null record falls back to the system close.
int vqldapi_compat_close(int s, void* socketarg) {
    auto* sock = static_cast<LDAPCompatSocket*>(socketarg);
    int rc;
    if (sock != nullptr && sock->lcs_ld->ld_io_fns_ptr->liof_close != nullptr) {
        rc = sock->lcs_ld->ld_io_fns_ptr->liof_close(s);
    } else {
        rc = close(s);
    }
    ldap_x_free(sock);
    return rc;
}

// The connect function serves as the layer's mark: vqldapi_install_compat_io_fns sets it together
// with a session that the library allocated.
bool vqldapi_is_compat_layer(LDAP* ld) {
    return ld->ld_io.lextiof_connect == vqldapi_compat_connect;
}

}  // namespace

// Also undoes the classic layer. Pointers are cleared after being freed, so a second call finds
// nothing left to release.
void vqldapi_iostatus_free(LDAP* ld) {
    if (ld == nullptr) return;
    // The session argument is freed only when this layer allocated it; with extended functions set
    // by an application it is not the library's to free.
    if (vqldapi_is_compat_layer(ld)) {
        ldap_x_free(ld->ld_io.lextiof_session_arg);
        memset(&ld->ld_io, 0, sizeof(ld->ld_io));
    }
    ldap_x_free(ld->ld_io_fns_ptr);
    ld->ld_io_fns_ptr = nullptr;
    if (ld->ld_iostatus != nullptr) {
        // The table of the kind not in use is still null from the calloc that made the status.
        ldap_x_free(ld->ld_iostatus->ios_osinfo);
        ldap_x_free(ld->ld_iostatus->ios_cbinfo);
        ldap_x_free(ld->ld_iostatus);
        ld->ld_iostatus = nullptr;
    }
}

// Copies the handle's read, write and writev functions into the socket buffer. Without a buffer
// there is nothing to do and the result is 0; ldap_init calls this again once it has made one.
int vqldapi_install_lber_extiofns(LDAP* ld, Sockbuf* sb) {
    if (sb == nullptr) return 0;
    // Fields not set below stay null from the value initialization.
    lber_x_ext_io_fns rec{};
    rec.lbextiofn_size = LBER_X_EXTIO_FNS_SIZE;
    rec.lbextiofn_read = ld->ld_io.lextiof_read;
    rec.lbextiofn_write = ld->ld_io.lextiof_write;
    rec.lbextiofn_socket_arg = ld->ld_io.lextiof_session_arg;
    rec.lbextiofn_writev = ld->ld_io.lextiof_writev;
    return ber_sockbuf_set_option(sb, LBER_SOCKBUF_OPT_EXT_IO_FNS, &rec) == 0 ? 0
                                                                              : LDAP_LOCAL_ERROR;
}

// Lets classic functions serve a library that otherwise calls the extended ones: the caller's
// table is copied into the handle, and adapters are installed that look it up on each call.
int vqldapi_install_compat_io_fns(LDAP* ld, struct ldap_io_fns* iofns) {
    if (iofns == nullptr) return LDAP_PARAM_ERROR;
    LDAPCompatSession* session = nullptr;
    // Installing a second time reuses the session, which would otherwise be lost when ld_io is
    // cleared below.
    if (ld->ld_io_fns_ptr != nullptr && vqldapi_is_compat_layer(ld)) {
        session = static_cast<LDAPCompatSession*>(ld->ld_io.lextiof_session_arg);
    } else {
        session = static_cast<LDAPCompatSession*>(ldap_x_calloc(1, sizeof(LDAPCompatSession)));
        if (session == nullptr) return LDAP_NO_MEMORY;
        if (ld->ld_io_fns_ptr == nullptr) {
            ld->ld_io_fns_ptr =
                static_cast<struct ldap_io_fns*>(ldap_x_calloc(1, sizeof(struct ldap_io_fns)));
            if (ld->ld_io_fns_ptr == nullptr) {
                // The session is not linked to the handle yet, so nothing else would free it.
                ldap_x_free(session);
                return LDAP_NO_MEMORY;
            }
        }
    }
    session->lcs_fd = -1;
    session->lcs_ld = ld;
    *ld->ld_io_fns_ptr = *iofns;
    // This must follow the choice of session above, which reads ld_io. Hooks not set afterwards,
    // such as those for new and disposed handles, stay null and are skipped by their callers.
    memset(&ld->ld_io, 0, sizeof(ld->ld_io));
    ld->ld_io.lextiof_size = LDAP_X_EXTIO_FNS_SIZE;
    ld->ld_io.lextiof_read = vqldapi_compat_read;
    ld->ld_io.lextiof_write = vqldapi_compat_write;
    ld->ld_io.lextiof_poll = vqldapi_compat_poll;
    ld->ld_io.lextiof_connect = vqldapi_compat_connect;
    ld->ld_io.lextiof_close = vqldapi_compat_close;
    ld->ld_io.lextiof_session_arg = session;
    // A buffer that already exists gets the new functions at once; on a failure here the handle
    // keeps the layer and its session.
    return vqldapi_install_lber_extiofns(ld, ld->ld_sbp);
}
