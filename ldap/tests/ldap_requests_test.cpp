// Request and connection records against a peer that only listens: reference counts of a
// shared connection, child requests freed with their parent, and the I/O status table.
#include <gtest/gtest.h>
#include <ldap.h>
#include <sys/socket.h>
#include <unistd.h>

#include "lber_int.h"
#include "ldap_int.h"
#include "ldap_test_support.h"

using namespace vqldaptest;

namespace {

LDAPServer* server(int port) {
    auto* srv = static_cast<LDAPServer*>(ldap_x_calloc(1, sizeof(LDAPServer)));
    srv->lsrv_host = vqldapi_strdup("127.0.0.1");
    srv->lsrv_port = port;
    return srv;
}

// A request to send: a delete of cn=x, closed by the controls encoder.
BerElement* request(LDAP* ld, int msgid) {
    BerElement* ber = nullptr;
    vqldapi_alloc_ber_with_options(ld, &ber);
    ber_printf(ber, "{its", msgid, (ber_tag_t)LDAP_REQ_DELETE, "cn=x");
    vqldapi_put_controls(ld, nullptr, 1, ber);
    return ber;
}

}  // namespace

TEST(LdapRequests, SharedConnectionClosesAfterItsLastRequest) {
    FakeServer fake("silent");
    ASSERT_GT(fake.port(), 0);
    LDAP* ld = ldap_init("127.0.0.1", fake.port());
    LDAPServer* list = server(fake.port());
    vqldapi_mutex_lock(ld, LDAP_CONN_LOCK);
    LDAPConn* lc =
        vqldapi_new_connection(ld, &list, VQLDAP_OWN_SOCKBUF, VQLDAP_CONNECT, VQLDAP_NO_BIND);
    ASSERT_NE(lc, nullptr);
    EXPECT_EQ(list, nullptr);  // the server entry that connected now belongs to the connection
    EXPECT_EQ(lc->lconn_refcnt, 0);

    int id1 = vqldapi_next_msgid(ld);
    ASSERT_EQ(vqldapi_send_server_request(ld, request(ld, id1), id1, nullptr, nullptr, lc, nullptr,
                                          VQLDAP_NO_BIND),
              id1);
    LDAPRequest* parent = vqldapi_find_request_by_msgid(ld, id1);
    ASSERT_NE(parent, nullptr);
    // A child of the first request on the same connection, and a grandchild.
    int id2 = vqldapi_next_msgid(ld);
    ASSERT_EQ(vqldapi_send_server_request(ld, request(ld, id2), id2, parent, nullptr, lc, nullptr,
                                          VQLDAP_NO_BIND),
              id2);
    LDAPRequest* child = vqldapi_find_request_by_msgid(ld, id2);
    int id3 = vqldapi_next_msgid(ld);
    ASSERT_EQ(vqldapi_send_server_request(ld, request(ld, id3), id3, child, nullptr, lc, nullptr,
                                          VQLDAP_NO_BIND),
              id3);
    EXPECT_EQ(lc->lconn_refcnt, 3);
    EXPECT_EQ(parent->lr_outrefcnt, 1);
    EXPECT_EQ(child->lr_parentcnt, 1);
    EXPECT_EQ(child->lr_origid, id1);
    EXPECT_EQ(vqldapi_find_request_by_msgid(ld, id3)->lr_parentcnt, 2);

    int id4 = vqldapi_next_msgid(ld);
    ASSERT_EQ(vqldapi_send_server_request(ld, request(ld, id4), id4, nullptr, nullptr, lc, nullptr,
                                          VQLDAP_NO_BIND),
              id4);
    EXPECT_EQ(lc->lconn_refcnt, 4);

    // Freeing the parent frees its subtree and releases the connection three times.
    vqldapi_mutex_lock(ld, LDAP_REQ_LOCK);
    vqldapi_free_request(ld, parent, VQLDAP_RELEASE_CONN);
    EXPECT_EQ(vqldapi_find_request_by_msgid(ld, id2), nullptr);
    EXPECT_EQ(vqldapi_find_request_by_msgid(ld, id3), nullptr);
    EXPECT_EQ(lc->lconn_refcnt, 1);
    EXPECT_EQ(ld->ld_conns, lc);
    vqldapi_free_request(ld, vqldapi_find_request_by_msgid(ld, id4), VQLDAP_RELEASE_CONN);
    vqldapi_mutex_unlock(ld, LDAP_REQ_LOCK);
    EXPECT_EQ(ld->ld_conns, nullptr);  // closed with its last request
    EXPECT_EQ(ld->ld_requests, nullptr);
    vqldapi_mutex_unlock(ld, LDAP_CONN_LOCK);
    ldap_unbind(ld);
    // The peer saw the four requests and the unbind sent on closing.
    std::string seen = fake.finish();
    EXPECT_NE(seen.find("op=0x4a"), std::string::npos) << seen;
    EXPECT_NE(seen.find("op=0x42"), std::string::npos) << seen;
}

TEST(LdapIoStatus, InterestIsCountedOncePerSocket) {
    LDAP* ld = ldap_init("h", 0);
    struct timeval zero = {0, 0};
    EXPECT_EQ(vqldapi_iostatus_poll(ld, &zero), 0);  // nothing registered: at once
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    ld->ld_sbp->sb_sd = fds[0];
    ASSERT_EQ(vqldapi_iostatus_interest_read(ld, ld->ld_sbp), 0);
    ASSERT_EQ(vqldapi_iostatus_interest_read(ld, ld->ld_sbp), 0);
    EXPECT_EQ(ld->ld_iostatus->ios_read_count, 1);
    EXPECT_EQ(vqldapi_iostatus_poll(ld, &zero), 0);
    EXPECT_FALSE(vqldapi_iostatus_is_read_ready(ld, ld->ld_sbp));
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    EXPECT_EQ(vqldapi_iostatus_poll(ld, &zero), 1);
    EXPECT_TRUE(vqldapi_iostatus_is_read_ready(ld, ld->ld_sbp));
    EXPECT_FALSE(vqldapi_iostatus_is_write_ready(ld, ld->ld_sbp));
    // A hang-up counts as ready both ways, so the next read or write sees the failure.
    close(fds[1]);
    ASSERT_EQ(vqldapi_iostatus_interest_write(ld, ld->ld_sbp), 0);
    EXPECT_EQ(ld->ld_iostatus->ios_write_count, 1);
    EXPECT_EQ(vqldapi_iostatus_poll(ld, &zero), 1);
    EXPECT_TRUE(vqldapi_iostatus_is_write_ready(ld, ld->ld_sbp));
    EXPECT_TRUE(vqldapi_iostatus_is_read_ready(ld, ld->ld_sbp));
    ASSERT_EQ(vqldapi_iostatus_interest_clear(ld, ld->ld_sbp), 0);
    EXPECT_EQ(ld->ld_iostatus->ios_read_count, 0);
    EXPECT_EQ(ld->ld_iostatus->ios_write_count, 0);
    EXPECT_EQ(vqldapi_iostatus_poll(ld, &zero), 0);
    close(fds[0]);
    ld->ld_sbp->sb_sd = -1;
    ldap_unbind(ld);
}
