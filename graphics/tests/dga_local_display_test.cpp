// Which displays count as local: the name rules, a loopback peer (over real TCP to the scripted
// server), and the address lookups against a host name the test sets.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <cstring>
#include <string>

#include "fake_x_server.h"
#include "glanthe.h"
#include "glanthe_int.h"
#include "vq_sysinfo.h"
#include "x_session.h"

namespace {

class DgaLocalDisplay : public ::testing::Test {
  protected:
    void TearDown() override { vq_set_host_name(nullptr); }
};

sockaddr_storage peer(int family, const char* text) {
    sockaddr_storage ss{};
    if (family == AF_INET) {
        auto* in = reinterpret_cast<sockaddr_in*>(&ss);
        in->sin_family = AF_INET;
        in->sin_port = htons(6001);
        EXPECT_EQ(inet_pton(AF_INET, text, &in->sin_addr), 1);
    } else {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&ss);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(6001);
        EXPECT_EQ(inet_pton(AF_INET6, text, &in6->sin6_addr), 1);
    }
    return ss;
}

socklen_t lengthOf(int family) {
    return family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
}

TEST_F(DgaLocalDisplay, NamesThatAreLocalWithoutLookups) {
    // No connection: a lookup could only answer no.
    for (const char* name : {":0", ":12.1", "unix:0", "un:0", "u:3", "localhost:0", "localhostx:0",
                             "local:0", "unixbox:0"}) {
        EXPECT_TRUE(glanthe::dgai_is_local_display_name(name, -1)) << name;
    }
    for (const char* name : {"remote:0", "x:0", "192.0.2.1:0", "nix:0"}) {
        EXPECT_FALSE(glanthe::dgai_is_local_display_name(name, -1)) << name;
    }
}

TEST_F(DgaLocalDisplay, PeersByAddress) {
    struct Case {
        int family;
        const char* peer;
        const char* host;  // this machine's name, as the test sets it
        bool local;
    } table[] = {
        {AF_INET, "127.0.0.1", "no-such-host.invalid", true},  // loopback needs no lookup
        {AF_INET, "127.5.6.7", "no-such-host.invalid", true},
        {AF_INET6, "::1", "no-such-host.invalid", true},
        {AF_INET, "192.0.2.77", "192.0.2.77", true},     // the peer resolves to this host's address
        {AF_INET, "192.0.2.77", "198.51.100.9", false},  // to another address
        {AF_INET, "192.0.2.77", "no-such-host.invalid", false},  // this host's lookup fails
        {AF_INET6, "2001:db8::5", "2001:db8::5", true},
        {AF_INET6, "2001:db8::5", "2001:db8::6", false},
        {AF_INET, "192.0.2.77", "::ffff:192.0.2.78", false},  // another family never matches
    };
    for (const Case& c : table) {
        SCOPED_TRACE(std::string(c.peer) + " as " + c.host);
        vq_set_host_name(c.host);
        sockaddr_storage ss = peer(c.family, c.peer);
        EXPECT_EQ(glanthe::dgai_is_local_peer(ss, lengthOf(c.family)), c.local);
    }
}

TEST_F(DgaLocalDisplay, LoopbackTcpDisplayIsLocal) {
    dgatest::FakeXOptions o;
    o.tcp = true;
    dgatest::FakeXServer server(o);
    ASSERT_TRUE(server.ok());
    server.script(18, dgatest::Answer::reply(0).with(8, 3));
    server.script(11, dgatest::Answer::reply(0x3131));
    // A host name that resolves nowhere: only the loopback rule can make this display local.
    vq_set_host_name("no-such-host.invalid");
    auto dpy = dgatest::openDisplay(server.tcpName());
    ASSERT_TRUE(dpy) << server.tcpName();
    EXPECT_TRUE(glanthe::dgai_is_local_display(dpy.get()));
    dga_init_version(1);
    EXPECT_EQ(XDgaGrabWindow(dpy.get(), 0x400001), 0x3131);
    EXPECT_EQ(XDgaUnGrabWindow(dpy.get(), 0x400001), 0);  // default answer: nothing ungrabbed
}

}  // namespace
