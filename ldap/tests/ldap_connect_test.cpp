// Opening connections: the host list walked in order, refused and stalled connects, names
// resolved through the DNS hook, and the classic I/O layer, against slapd on loopback.
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <ldap.h>
#include <netdb.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "ldap_int.h"
#include "ldap_test_support.h"
#include "vqtest/loopback_listener.h"

using namespace vqldaptest;

namespace {

// The bind also opens the connection when the handle has none, so its result covers both
// connecting and logging in. The temporary strings live until the call returns.
int bindRoot(LDAP* ld, const SlapdEnv& env) {
    return ldap_simple_bind_s(ld, env.get("LDAPTEST_ROOTDN").c_str(),
                              env.get("LDAPTEST_ROOTPW").c_str());
}

// ldap_perror writes to stderr, so the stream is captured around the one call. The text ends with
// the system's error message, so call this before something else changes errno.
std::string perrorText(LDAP* ld, const char* prefix) {
    testing::internal::CaptureStderr();
    ldap_perror(ld, prefix);
    return testing::internal::GetCapturedStderr();
}

// A port written after the host takes the place of the one given to ldap_init, which is why tests
// can pass 389 there and still reach another port.
std::string local(int port) {
    return "127.0.0.1:" + std::to_string(port);
}

}  // namespace

TEST(LdapConnect, HostListFallsThroughAClosedPortToTheServer) {
    const SlapdEnv& env = sharedSlapd();
    ASSERT_FALSE(env.empty());
    std::string hosts = local(vqtest::closedPort()) + " " + local(env.portA());
    LDAP* ld = ldap_init(hosts.c_str(), 389);
    ASSERT_NE(ld, nullptr);
    EXPECT_EQ(bindRoot(ld, env), LDAP_SUCCESS);
    ASSERT_NE(ld->ld_defconn, nullptr);
    // A successful bind does not tell which host answered, so the socket itself is asked for its
    // peer. The port comes in network byte order and is turned round before it is compared.
    sockaddr_in peer{};
    socklen_t len = sizeof(peer);
    ASSERT_EQ(getpeername(vqldapi_sb_fd(ld->ld_defconn->lconn_sb),
                          reinterpret_cast<sockaddr*>(&peer), &len),
              0);
    EXPECT_EQ(ntohs(peer.sin_port), env.portA());
    ldap_unbind(ld);
}

TEST(LdapConnect, ClosedPortAloneIsAConnectError) {
    LDAP* ld = ldap_init("127.0.0.1", vqtest::closedPort());
    ASSERT_NE(ld, nullptr);
    EXPECT_EQ(ldap_simple_bind_s(ld, "", ""), LDAP_CONNECT_ERROR);
    EXPECT_EQ(ldap_get_lderrno(ld, nullptr, nullptr), LDAP_CONNECT_ERROR);
    EXPECT_EQ(perrorText(ld, "demo"),
              "demo: Can't connect to the LDAP server - Connection refused\n");
    // A failed connect must not leave a half-made default connection on the handle.
    EXPECT_EQ(ld->ld_defconn, nullptr);
    ldap_unbind(ld);
    // ldap_open connects before it returns, so the refusal shows as a null handle, where ldap_init
    // succeeded.
    EXPECT_EQ(ldap_open("127.0.0.1", vqtest::closedPort()), nullptr);
}

TEST(LdapConnect, OpenConnectsAtOnce) {
    const SlapdEnv& env = sharedSlapd();
    ASSERT_FALSE(env.empty());
    LDAP* ld = ldap_open("127.0.0.1", env.portA());
    ASSERT_NE(ld, nullptr);
    ASSERT_NE(ld->ld_defconn, nullptr);
    // Checked before the bind, so it is ldap_open itself that made the connection.
    EXPECT_EQ(ld->ld_defconn->lconn_status, LDAP_CONNST_CONNECTED);
    EXPECT_EQ(ld->ld_defconn->lconn_refcnt, 1);
    EXPECT_EQ(bindRoot(ld, env), LDAP_SUCCESS);
    ldap_unbind(ld);
}

TEST(LdapConnect, TimeoutBelowOneSecondIsReallyWaitedFor) {
    // A listener that never accepts, its backlog filled, leaves further connects unanswered.
    vqtest::LoopbackListener listener(vqtest::LoopbackListener::Address::kLoopback, 0);
    ASSERT_TRUE(listener.listening());
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(listener.port()));
    std::vector<int> fillers;
    // The sockets are non-blocking, so connect returns at once even when the listener leaves it
    // unanswered. They stay open until the end of the test: closing one could free a place in the
    // backlog.
    for (int i = 0; i < 3; ++i) {
        int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        fillers.push_back(s);
    }
    // Gives the kernel time to settle the fillers before the measured connect starts.
    usleep(100 * 1000);

    LDAP* ld = ldap_init("127.0.0.1", ntohs(a.sin_port));
    // In milliseconds. Cut down to whole seconds, 500 would become 0 and the connect would not be
    // waited for.
    int timeout = 500;
    ASSERT_EQ(ldap_set_option(ld, LDAP_X_OPT_CONNECT_TIMEOUT, &timeout), 0);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ldap_simple_bind_s(ld, "", ""), LDAP_CONNECT_ERROR);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - start)
                  .count();
    EXPECT_EQ(perrorText(ld, "t"), "t: Can't connect to the LDAP server - Connection timed out\n");
    // 50 ms below the time-out, to leave room for timer rounding.
    EXPECT_GE(ms, 450);  // it waited, rather than giving up before the first poll
    ldap_unbind(ld);
    for (int s : fillers) close(s);
}

namespace {

// Resolves only "slapd.test", to the loopback address; every other name does not exist.
hostent* fakeGethostbyname(const char* name, hostent* result, char* buffer, int buflen,
                           int* statusp, void*) {
    // The result needs four bytes for the address and, from offset 8, two pointers: 24 bytes with
    // 8-byte pointers, so 32 is enough.
    if (strcmp(name, "slapd.test") != 0 || buflen < 32) {
        *statusp = HOST_NOT_FOUND;
        return nullptr;
    }
    auto* addr = reinterpret_cast<in_addr*>(buffer);
    addr->s_addr = htonl(INADDR_LOOPBACK);
    // Offset 8 keeps the pointer list aligned and clear of the address. Nothing is allocated, so
    // the result is valid only as long as the caller's buffer and name are.
    char** list = reinterpret_cast<char**>(buffer + 8);
    list[0] = reinterpret_cast<char*>(addr);
    list[1] = nullptr;
    result->h_name = const_cast<char*>(name);
    result->h_aliases = nullptr;
    result->h_addrtype = AF_INET;
    result->h_length = sizeof(in_addr);
    result->h_addr_list = list;
    return result;
}

}  // namespace

TEST(LdapConnect, NamesResolveThroughTheDnsHookAndAnUnknownNameEndsTheWalk) {
    const SlapdEnv& env = sharedSlapd();
    ASSERT_FALSE(env.empty());
    // 64 is the size of the buffer the library hands to the hook, above the 32 bytes the hook
    // insists on.
    struct ldap_dns_fns dns = {nullptr, 64, fakeGethostbyname, nullptr};

    std::string good = "slapd.test:" + std::to_string(env.portA());
    LDAP* ld = ldap_init(good.c_str(), 389);
    ASSERT_EQ(ldap_set_option(ld, LDAP_OPT_DNS_FN_PTRS, &dns), 0);
    EXPECT_EQ(bindRoot(ld, env), LDAP_SUCCESS);
    ldap_unbind(ld);

    // The first name does not resolve: later hosts are not tried.
    std::string hosts = "nowhere.test " + local(env.portA());
    ld = ldap_init(hosts.c_str(), 389);
    ASSERT_EQ(ldap_set_option(ld, LDAP_OPT_DNS_FN_PTRS, &dns), 0);
    EXPECT_EQ(ldap_simple_bind_s(ld, "", ""), LDAP_CONNECT_ERROR);
    // Checked before other library calls can overwrite errno.
    EXPECT_EQ(errno, EHOSTUNREACH);
    ldap_unbind(ld);
}

// 99999 is above 65535, the highest port. Unlike a name that does not resolve, a bad port lets the
// walk go on to the next host.
TEST(LdapConnect, PortOutOfRangeFailsOnlyThatHost) {
    const SlapdEnv& env = sharedSlapd();
    ASSERT_FALSE(env.empty());
    std::string hosts = "127.0.0.1:99999 " + local(env.portA());
    LDAP* ld = ldap_init(hosts.c_str(), 389);
    EXPECT_EQ(bindRoot(ld, env), LDAP_SUCCESS);
    ldap_unbind(ld);
}

TEST(LdapConnect, SecureConnectionsAreNotSupported) {
    const SlapdEnv& env = sharedSlapd();
    ASSERT_FALSE(env.empty());
    LDAP* ld = ldap_init("127.0.0.1", env.portA());
    // Setting the option succeeds; the refusal comes when the bind tries to connect.
    ASSERT_EQ(ldap_set_option(ld, LDAP_OPT_SSL, LDAP_OPT_ON), 0);
    EXPECT_EQ(ldap_simple_bind_s(ld, "", ""), LDAP_CONNECT_ERROR);
    char* text = nullptr;
    // The text belongs to the handle: it is not freed here and must be read before ldap_unbind.
    ldap_get_lderrno(ld, nullptr, &text);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "secure mode not supported");
    ldap_unbind(ld);
}

// ---- The classic I/O layer -----------------------------------------------------------------

namespace {

// Shared by the tests of this layer, so each test resets the counters it checks.
int calls_socket = 0;
int calls_close = 0;

int cRead(int s, void* buf, int len) {
    return static_cast<int>(read(s, buf, len));
}
int cWrite(int s, const void* buf, int len) {
    // MSG_NOSIGNAL makes a write to a closed connection return an error, where a SIGPIPE would end
    // the whole test program.
    return static_cast<int>(send(s, buf, len, MSG_NOSIGNAL));
}
int cSelect(int n, fd_set* r, fd_set* w, fd_set* e, struct timeval* t) {
    return select(n, r, w, e, t);
}
int cSocket(int d, int t, int p) {
    ++calls_socket;
    return socket(d, t, p);
}
int cConnect(int s, struct sockaddr* a, int len) {
    return connect(s, a, static_cast<socklen_t>(len));
}
int cClose(int s) {
    ++calls_close;
    return close(s);
}
// Not a real descriptor, just a number above FD_SETSIZE (1024 on Linux). An fd_set has no bit for
// it, so using it with select would write outside the set.
int hugeSocket(int, int, int) {
    return 70000;
}
// Counts without closing, since the number from hugeSocket was never opened.
int fakeClose(int) {
    ++calls_close;
    return 0;
}

}  // namespace

TEST(LdapClassicIo, BindAndSearchThroughTheApplicationsFunctions) {
    const SlapdEnv& env = sharedSlapd();
    ASSERT_FALSE(env.empty());
    // The order of the members matters. The two null slots, for ioctl and for SSL, leave those
    // functions out.
    struct ldap_io_fns io = {cRead, cWrite, cSelect, cSocket, nullptr, cConnect, cClose, nullptr};
    LDAP* ld = ldap_init("127.0.0.1", env.portA());
    ASSERT_EQ(ldap_set_option(ld, LDAP_OPT_IO_FN_PTRS, &io), 0);
    calls_socket = calls_close = 0;
    EXPECT_EQ(bindRoot(ld, env), LDAP_SUCCESS);
    int msgid = sendSearch(ld, "ou=people,dc=a,dc=test", LDAP_SCOPE_ONELEVEL);
    LDAPMessage* res = nullptr;
    ASSERT_EQ(ldap_result(ld, msgid, 1, nullptr, &res), LDAP_RES_SEARCH_ENTRY);
    int entries = 0;
    // The chain holds the closing result message as well as the entries, so only messages of the
    // entry type are counted; each comparison adds 0 or 1.
    for (LDAPMessage* m = res; m != nullptr; m = m->lm_chain) {
        entries += m->lm_msgtype == LDAP_RES_SEARCH_ENTRY;
    }
    EXPECT_EQ(entries, 3);
    ldap_msgfree(res);
    EXPECT_EQ(ld->ld_iostatus->ios_type, LDAP_X_IOSTATUS_KIND_CALLBACK);
    ldap_unbind(ld);
    // One socket opened and one closed: bind and search shared a connection, and ldap_unbind
    // closed it through the application's function.
    EXPECT_EQ(calls_socket, 1);
    EXPECT_EQ(calls_close, 1);
}

TEST(LdapClassicIo, SocketsBeyondTheSelectLimitAreRefused) {
    struct ldap_io_fns io = {cRead,   cWrite,   cSelect,   hugeSocket,
                             nullptr, cConnect, fakeClose, nullptr};
    LDAP* ld = ldap_init("127.0.0.1", vqtest::closedPort());
    ASSERT_EQ(ldap_set_option(ld, LDAP_OPT_IO_FN_PTRS, &io), 0);
    calls_close = 0;
    EXPECT_EQ(ldap_simple_bind_s(ld, "", ""), LDAP_CONNECT_ERROR);
    char* text = nullptr;
    ldap_get_lderrno(ld, nullptr, &text);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "can't use socket >= FD_SETSIZE");
    // Even a refused socket is handed back to the application's close function, once, so it does
    // not leak.
    EXPECT_EQ(calls_close, 1);
    ldap_unbind(ld);
}
