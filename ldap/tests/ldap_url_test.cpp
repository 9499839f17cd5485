// LDAP URLs: the parser's table of cases, ldapurl's reading of plain URLs, and a search straight
// from a URL against slapd.
#include <gtest/gtest.h>
#include <ldap.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ldap_int.h"
#include "ldap_test_support.h"
#include "vqtest/command.h"

using namespace vqldaptest;

namespace {

// The defaults are markers for what a parse left out: "<null>" tells a null part from an empty
// string, and -9 is no scope value, so it differs even from the -1 that the internal parser
// leaves. After a failed parse only rc is set.
struct Parsed {
    int rc = -1;
    std::string host = "<null>";
    int port = 0;
    std::string dn = "<null>";
    std::vector<std::string> attrs;
    int scope = -9;
    std::string filter = "<null>";
    bool secure = false;
};

// Runs one of the two parsers and copies the descriptor's parts into strings the result owns, so
// the descriptor can be freed before returning. With internal set, vqldapi_url_parse is called
// with its DN requirement off, which changes both what is accepted and which error comes back.
Parsed parse(const char* url, bool internal = false) {
    Parsed p;
    LDAPURLDesc* lud = nullptr;
    p.rc = internal ? vqldapi_url_parse(url, &lud, 0) : ldap_url_parse(url, &lud);
    if (p.rc != 0) {
        // A failed parse must hand over no descriptor, as nothing on this path would free one.
        EXPECT_EQ(lud, nullptr);
        return p;
    }
    if (lud->lud_host) p.host = lud->lud_host;
    p.port = lud->lud_port;
    if (lud->lud_dn) p.dn = lud->lud_dn;
    for (char** a = lud->lud_attrs; a != nullptr && *a != nullptr; ++a) p.attrs.push_back(*a);
    p.scope = lud->lud_scope;
    if (lud->lud_filter) p.filter = lud->lud_filter;
    p.secure = (lud->lud_options & LDAP_URL_OPT_SECURE) != 0;
    ldap_free_urldesc(lud);
    return p;
}

using V = std::vector<std::string>;

TEST(LdapUrl, ParsesTheTableOfCases) {
    // The escape %2A in the filter comes back as a plain asterisk, so (cn=a%2A) is read as
    // (cn=a*).
    Parsed p = parse("ldap://h:389/o=Ace?cn,mail?sub?(cn=a%2A)");
    EXPECT_EQ(p.rc, 0);
    EXPECT_EQ(p.host, "h");
    EXPECT_EQ(p.port, 389);
    EXPECT_EQ(p.dn, "o=Ace");
    EXPECT_EQ(p.attrs, (V{"cn", "mail"}));
    EXPECT_EQ(p.scope, LDAP_SCOPE_SUBTREE);
    EXPECT_EQ(p.filter, "(cn=a*)");
    EXPECT_FALSE(p.secure);

    EXPECT_EQ(parse("ldap://host").rc, LDAP_URL_ERR_NODN);
    p = parse("ldap:///");
    EXPECT_EQ(p.rc, 0);
    EXPECT_EQ(p.host, "<null>");
    EXPECT_EQ(p.port, 0);
    EXPECT_EQ(p.dn, "<null>");
    EXPECT_EQ(p.scope, LDAP_SCOPE_BASE);
    EXPECT_EQ(p.filter, "(objectclass=*)");

    // The "<URL:" wrapper and its closing bracket are stripped, and the scheme is matched without
    // regard to case.
    p = parse("<URL:LDAPS://h/o=x>");
    EXPECT_EQ(p.rc, 0);
    EXPECT_TRUE(p.secure);
    EXPECT_EQ(p.dn, "o=x");

    // The literal is split because two question marks followed by an exclamation mark form a
    // trigraph. Joined, it has empty attributes, scope and filter, then the extension "!ext",
    // whose mark makes it critical. The public parser reports that as a plain parameter error.
    EXPECT_EQ(parse("ldap://h/o=x??"
                    "??"
                    "!ext")
                  .rc,
              LDAP_URL_ERR_PARAM);
    // The same URL through the internal parser keeps the specific error code.
    EXPECT_EQ(parse("ldap://h/o=x??"
                    "??"
                    "!ext",
                    true)
                  .rc,
              LDAP_URL_UNRECOGNIZED_CRITICAL_EXTENSION);
    // Without the exclamation mark the extension is not critical, so not knowing it does not fail
    // the parse.
    EXPECT_EQ(parse("ldap://h/o=x????ext").rc, 0);
    // One question mark fewer puts "!ext" in the filter's place, where it is kept as it stands and
    // not checked as a filter.
    EXPECT_EQ(parse("ldap://h/o=x??"
                    "?"
                    "!ext")
                  .filter,
              "!ext");
    EXPECT_EQ(parse("ldap://h/o=x?cn?bad").rc, LDAP_URL_ERR_BADSCOPE);

    // The colons inside the brackets do not start a port: only the one after the closing bracket
    // does, giving 1389 here and 0 in the next case. The brackets stay part of the host.
    p = parse("ldap://[::1]:1389/o=x");
    EXPECT_EQ(p.host, "[::1]");
    EXPECT_EQ(p.port, 1389);
    p = parse("ldap://[::1]/o=x");
    EXPECT_EQ(p.host, "[::1]");
    EXPECT_EQ(p.port, 0);
    // A space does not end the host, so "a b" stays in one piece and the port is still split off.
    p = parse("ldap://a b:1389/");
    EXPECT_EQ(p.host, "a b");
    EXPECT_EQ(p.port, 1389);
    // An empty host becomes null, yet the port after it is read.
    p = parse("ldap://:636/o=x");
    EXPECT_EQ(p.host, "<null>");
    EXPECT_EQ(p.port, 636);
    // Names are unescaped twice: once as a whole, once each.
    p = parse("ldap://h/o=a%2Cb?c%252Cd,e?one");
    // For the attributes, the first pass turns "c%252Cd,e" into "c%2Cd,e", the split at the comma
    // gives "c%2Cd" and "e", and the second pass makes the first "c,d". A comma escaped only once
    // would already separate two names.
    EXPECT_EQ(p.dn, "o=a,b");
    EXPECT_EQ(p.attrs, (V{"c,d", "e"}));
    EXPECT_EQ(p.scope, LDAP_SCOPE_ONELEVEL);
    // An escape cut short at the end of the text is dropped, not kept literally.
    EXPECT_EQ(parse("ldap://h/o=x%4").dn, "o=x");
    // Without a DN the internal parser still reads the host.
    p = parse("ldap://h:1", true);
    EXPECT_EQ(p.rc, 0);
    EXPECT_EQ(p.host, "h");
    EXPECT_EQ(p.dn, "<null>");
    EXPECT_EQ(p.scope, -1);

    EXPECT_EQ(parse("http://h/o=x").rc, LDAP_URL_ERR_NOTLDAP);
    EXPECT_EQ(parse(nullptr).rc, LDAP_URL_ERR_PARAM);
    // The prefix test accepts an opening bracket or "URL:" with no closing bracket, but needs both
    // slashes after the scheme.
    EXPECT_EQ(ldap_is_ldap_url("URL:ldap://h"), 1);
    EXPECT_EQ(ldap_is_ldap_url("<ldaps://h/"), 1);
    EXPECT_EQ(ldap_is_ldap_url("ldap:/h"), 0);
    EXPECT_EQ(ldap_is_ldap_url(nullptr), 0);
    ldap_free_urldesc(nullptr);
}

// ldapurl -H prints the parts of a plain URL; both readings must agree.
TEST(LdapUrl, AgreesWithLdapurl) {
    const char* urls[] = {
        "ldap://h.example:1389/o=Ace?cn,mail?sub?(cn=a*)",
        "ldap://h/dc=a%20b,dc=test?cn?one",
        "ldaps://h:1636/o=x??base?(objectClass=person)",
        "ldap://127.0.0.1/ou=people,dc=b,dc=test??sub",
    };
    for (const char* url : urls) {
        std::string out = vqtest::capture("ldapurl -H " + vqtest::quote(url));
        Parsed p = parse(url);
        // This has to stop the test: a failed parse leaves scope at -9, which would index outside
        // kScopes below.
        ASSERT_EQ(p.rc, 0) << url;
        EXPECT_NE(out.find("host: " + p.host + "\n"), std::string::npos) << out;
        // Port 0 means the URL names none, as in the fourth case, so there is no number to
        // compare.
        if (p.port != 0) {
            EXPECT_NE(out.find("port: " + std::to_string(p.port)), std::string::npos);
        }
        EXPECT_NE(out.find("dn: " + p.dn + "\n"), std::string::npos) << out;
        for (const auto& a : p.attrs)
            EXPECT_NE(out.find("selector: " + a + "\n"), std::string::npos) << out;
        // Indexed by the scope constants, whose values are base 0, one level 1 and subtree 2.
        static const char* kScopes[] = {"base", "one", "sub"};
        EXPECT_NE(out.find(std::string("scope: ") + kScopes[p.scope] + "\n"), std::string::npos)
            << out;
        // This is the filter the parser fills in when the URL has none, so it is not looked for in
        // the tool's output.
        if (p.filter != "(objectclass=*)") {
            EXPECT_NE(out.find("filter: " + p.filter + "\n"), std::string::npos) << out;
        }
        EXPECT_NE(out.find(std::string("scheme: ") + (p.secure ? "ldaps" : "ldap")),
                  std::string::npos);
    }
}

TEST(LdapUrl, SearchesFromAUrl) {
    const SlapdEnv& env = sharedSlapd();
    ASSERT_FALSE(env.empty());
    LDAP* ld = ldap_init("127.0.0.1", 389);  // the URL names the server
    int version = LDAP_VERSION3;
    ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version);
    // The referral objects below dc=a,dc=test come back as references, handed over as they are.
    ldap_set_option(ld, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
    std::string url = "ldap://127.0.0.1:" + env.get("LDAPTEST_PORT_A") +
                      "/dc=a,dc=test?cn,mail?sub?(uid=bjensen)";
    LDAPMessage* res = nullptr;
    ASSERT_EQ(ldap_url_search_s(ld, url.c_str(), 0, &res), LDAP_SUCCESS);
    ASSERT_EQ(ldap_count_entries(ld, res), 1);
    LDAPMessage* e = ldap_first_entry(ld, res);
    std::vector<std::string> types;
    BerElement* cursor = nullptr;
    for (char* a = ldap_first_attribute(ld, e, &cursor); a != nullptr;
         a = ldap_next_attribute(ld, e, cursor)) {
        types.push_back(a);
        // Each returned name is the caller's to free, and the vector already holds a copy.
        ldap_memfree(a);
    }
    // The 0 frees the cursor but not the buffer it walks, which belongs to the message and goes
    // with ldap_msgfree.
    ldap_ber_free(cursor, 0);
    // Subtypes of a requested type come with it, as slapd sends them.
    EXPECT_EQ(types, (V{"cn", "cn;lang-en", "mail"}));
    ldap_msgfree(res);

    timeval zero{0, 0};
    // A zero timeout is refused as a bad parameter, not taken as a poll.
    EXPECT_EQ(ldap_url_search_st(ld, url.c_str(), 0, &zero, &res), LDAP_PARAM_ERROR);
    // The asynchronous form returns a message id, so failure is -1 and the reason has to be read
    // from the handle.
    EXPECT_EQ(ldap_url_search(ld, "http://x/", 0), -1);
    EXPECT_EQ(ldap_get_lderrno(ld, nullptr, nullptr), LDAP_PARAM_ERROR);
    ldap_unbind(ld);
}

}  // namespace
