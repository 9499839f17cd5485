// The codec against a real directory server: requests built with ber_printf go to slapd over a
// raw socket through ber_flush, its responses come back through ber_get_next and ber_scanf, and
// what was found is compared with ldapsearch's view of the same search.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "lber.h"
#include "ldap_test_support.h"
#include "vqtest/command.h"

namespace {

// Runs a bind and a subtree search against a live slapd and checks that the decoded entries and
// references equal what ldapsearch prints for the same query. RawConnection joins a loopback
// socket to a Sockbuf; the test encodes each request, sends it and decodes the replies, finishing
// the bind before it searches. Both views are collected in a std::set and joined the same way, so
// the order in which the server returns entries does not matter. Tags given to ber_printf are cast
// first, because a variadic call does not convert them to the type that 't' reads.
constexpr ber_tag_t tg(unsigned v) {
    return static_cast<ber_tag_t>(v);
}

// Owns the descriptor and the Sockbuf. sb_ is set only once connect has succeeded, so check ok()
// before calling send or receive.
class RawConnection {
  public:
    explicit RawConnection(int port) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<uint16_t>(port));
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) {
            sb_ = ber_sockbuf_alloc();
            ber_sockbuf_set_option(sb_, LBER_SOCKBUF_OPT_DESC, &fd_);
        }
    }
    ~RawConnection() {
        ber_sockbuf_free(sb_);
        if (fd_ >= 0) close(fd_);
    }
    bool ok() const { return sb_ != nullptr; }
    // The 1 lets ber_flush free the element after sending it, so callers must not touch it after a
    // return of 0.
    int send(BerElement* ber) { return ber_flush(sb_, ber, 1); }
    // The next message's contents (message id onwards), or null.
    BerElement* receive(ber_tag_t* tag) {
        // Each message gets a fresh element, which the caller must free. ber_get_next takes the
        // outer tag and length itself, which is why callers scan from the message id with no
        // leading '{'.
        BerElement* ber = ber_alloc_t(LBER_USE_DER);
        ber_len_t len = 0;
        *tag = ber_get_next(sb_, &len, ber);
        if (*tag == LBER_ERROR) {
            ber_free(ber, 1);
            return nullptr;
        }
        return ber;
    }

  private:
    int fd_ = -1;
    Sockbuf* sb_ = nullptr;
};

// Must stay equal to the filter encoded by hand in the test below, as "cn mail" in the command
// must stay equal to attrs.
const char* kFilter =
    "(&(objectClass=person)(|(cn=Babs*)(sn=Carter)(telephoneNumber=*))(!(cn=Kim Lee)))";

std::string ldapsearchView(const vqldaptest::SlapdEnv& env) {
    const std::string cmd = "ldapsearch -x -LLL -o ldif-wrap=no -H " +
                            vqtest::quote(env.get("LDAPTEST_URL_A")) + " -D " +
                            vqtest::quote(env.get("LDAPTEST_ROOTDN")) + " -w " +
                            vqtest::quote(env.get("LDAPTEST_ROOTPW")) + " -b dc=a,dc=test " +
                            vqtest::quote(kFilter) + " cn mail";
    int status = -1;
    const std::string out = vqtest::capture(cmd, &status);
    // Cannot equal the test's own text, which is empty or ends in "--", so a failed command fails
    // the comparison.
    if (status != 0) return "ldapsearch failed";
    std::set<std::string> entries;
    std::istringstream lines(out);
    std::string line, current;
    while (std::getline(lines, line)) {
        if (line.empty()) {
            if (!current.empty()) entries.insert(current);
            current.clear();
        } else {
            current += line + "\n";
        }
    }
    // The last record may end with the output instead of a blank line.
    if (!current.empty()) entries.insert(current);
    std::string all;
    for (const auto& e : entries) all += e + "--\n";
    return all;
}

}  // namespace

TEST(BerWithSlapd, BindAndSearchOverARawSocket) {
    const vqldaptest::SlapdEnv& env = vqldaptest::sharedSlapd();
    ASSERT_FALSE(env.empty());
    RawConnection conn(env.portA());
    ASSERT_TRUE(conn.ok());

    BerElement* bind = ber_alloc_t(LBER_USE_DER);
    // Each 't' replaces the tag of the element that follows: 0x60 marks the '{' as a bind request,
    // and 0x80 marks the last string as the simple password.
    ASSERT_GT(ber_printf(bind, "{it{ists}}", 1, tg(0x60), 3, env.get("LDAPTEST_ROOTDN").c_str(),
                         tg(0x80), env.get("LDAPTEST_ROOTPW").c_str()),
              0);
    ASSERT_EQ(conn.send(bind), 0);
    ber_tag_t tag = 0;
    BerElement* resp = conn.receive(&tag);
    ASSERT_NE(resp, nullptr);
    EXPECT_EQ(tag, LBER_SEQUENCE);
    ber_int_t id = 0, code = -1;
    ber_tag_t op = 0;
    char *matched = nullptr, *text = nullptr;
    // 't' only looks at the next tag, so the '{' after it can still enter the same element. Each
    // 'a' allocates a string that the caller frees.
    ASSERT_NE(ber_scanf(resp, "it{eaa}", &id, &op, &code, &matched, &text), LBER_ERROR);
    EXPECT_EQ(id, 1);
    EXPECT_EQ(op, 0x61u);
    EXPECT_EQ(code, 0) << text;
    ldap_memfree(matched);
    ldap_memfree(text);
    ber_free(resp, 1);

    // and, or, not, substrings, equality and presence in one filter; two attributes asked for.
    const char* attrs[] = {"cn", "mail", nullptr};
    BerElement* search = ber_alloc_t(LBER_USE_DER);
    // The tags follow the filter's nesting: 0xa0 opens the and, 0xa1 the or and 0xa2 the not,
    // while 0xa3, 0xa4 and 0x87 are equality, substrings and presence. The 2 after the base asks
    // for the whole subtree.
    ASSERT_GT(ber_printf(search, "{it{seeiibt{t{ss}t{t{s{ts}}t{ss}ts}t{t{ss}}}{v}}}", 2, tg(0x63),
                         "dc=a,dc=test", 2, 0, 0, 0, 0, tg(0xa0), tg(0xa3), "objectClass", "person",
                         tg(0xa1), tg(0xa4), "cn", tg(0x80), "Babs", tg(0xa3), "sn", "Carter",
                         tg(0x87), "telephoneNumber", tg(0xa2), tg(0xa3), "cn", "Kim Lee", attrs),
              0);
    ASSERT_EQ(conn.send(search), 0);
    std::set<std::string> entries;
    size_t references = 0;  // the referral objects below the base come back as references
    for (;;) {
        BerElement* msg = conn.receive(&tag);
        ASSERT_NE(msg, nullptr);
        ASSERT_NE(ber_scanf(msg, "it", &id, &op), LBER_ERROR);
        EXPECT_EQ(id, 2);
        if (op == 0x65) {  // done
            ASSERT_NE(ber_scanf(msg, "{eaa}", &code, &matched, &text), LBER_ERROR);
            EXPECT_EQ(code, 0);
            ldap_memfree(matched);
            ldap_memfree(text);
            ber_free(msg, 1);
            break;
        }
        if (op == 0x73) {  // a reference
            char** urls = nullptr;
            EXPECT_NE(ber_scanf(msg, "{v}", &urls), LBER_ERROR);
            std::string ref;  // as ldapsearch shows a reference
            for (size_t i = 0; urls && urls[i]; ++i) ref += std::string("# ref") + urls[i] + "\n";
            entries.insert(ref);
            ber_svecfree(urls);
            ++references;
            ber_free(msg, 1);
            continue;
        }
        ASSERT_EQ(op, 0x64u);
        char* dn = nullptr;
        // The sequence is left open on purpose: the cursor then stands at the attribute list,
        // where ber_first_element starts.
        ASSERT_NE(ber_scanf(msg, "{a", &dn), LBER_ERROR);
        std::string entry = std::string("dn: ") + dn + "\n";
        ldap_memfree(dn);
        ber_len_t len;
        char* last;
        // last marks the end of the list. The body must consume one whole attribute, or
        // ber_next_element would start in the middle of it.
        for (ber_tag_t t = ber_first_element(msg, &len, &last); t != LBER_END_OF_SEQORSET;
             t = ber_next_element(msg, &len, last)) {
            ASSERT_NE(t, LBER_ERROR);
            char* attr = nullptr;
            berval** vals = nullptr;
            ASSERT_NE(ber_scanf(msg, "{a[V]}", &attr, &vals), LBER_ERROR);
            for (size_t i = 0; vals && vals[i]; ++i)
                entry +=
                    std::string(attr) + ": " + std::string(vals[i]->bv_val, vals[i]->bv_len) + "\n";
            ldap_memfree(attr);
            ber_bvecfree(vals);
        }
        entries.insert(entry);
        ber_free(msg, 1);
    }
    std::string all;
    for (const auto& e : entries) all += e + "--\n";
    // References sit in the same set as entries, so they are subtracted: one reference and two
    // entries give 3 - 1 = 2. This needs the references to differ from each other, as the set
    // keeps equal ones once.
    EXPECT_EQ(entries.size() - references, 2u);
    EXPECT_GT(references, 0);
    EXPECT_EQ(all, ldapsearchView(env));
}
