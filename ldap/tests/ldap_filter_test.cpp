// The string filter translated into the BER Filter choice, byte for byte, and the filters the
// grammar refuses.
#include <gtest/gtest.h>
#include <ldap.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ldap_int.h"

namespace {

// The Filter written for the text as hex, or "bad" (with the code) when it is refused.
std::string encode(const char* filter, int options = LBER_USE_DER) {
    BerElement* ber = ber_alloc_t(options);
    int rc = vqldapi_put_filter(ber, filter);
    std::string out;
    if (rc != LDAP_SUCCESS) {
        out = "bad " + std::to_string(rc);
    } else {
        berval* bv = nullptr;
        ber_flatten(ber, &bv);
        static const char kHex[] = "0123456789abcdef";
        for (ber_len_t i = 0; i < bv->bv_len; ++i) {
            unsigned char c = static_cast<unsigned char>(bv->bv_val[i]);
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
        ber_bvfree(bv);
    }
    ber_free(ber, 1);
    return out;
}

TEST(LdapFilter, EncodesEachKindByteForByte) {
    struct Case {
        const char* filter;
        const char* hex;
    };
    const Case cases[] = {
        {"(cn=*)", "8702636e"},
        {"(cn=\\2a)", "a3070402636e04012a"},
        {"(cn=\\*)", "a3070402636e04012a"},
        {"(cn=a\\q)", "a3080402636e04026171"},
        {"(cn=a\\\\b)", "a3090402636e0403615c62"},
        {"cn=a", "a3070402636e040161"},
        {"(cn=a*b*c)", "a40f0402636e3009800161810162820163"},
        {"(cn=**)", "a4060402636e3000"},
        {"(cn=*abc*)",
         "a40b0402636e3005810361626"
         "3"},
        {"(cn=ab*)",
         "a40a0402636e30048002616"
         "2"},
        {"(cn=*ab)",
         "a40a0402636e30048202616"
         "2"},
        {"(cn=a\\2A*)", "a40a0402636e30048002612a"},
        {"(uid>=k)", "a508040375696404016b"},
        {"(uid<=c)", "a6080403756964040163"},
        {"(sn~=x)", "a8070402736e040178"},
        {"(cn:dn:2.5.13.5:=Jensen)",
         "a91981083"
         "22e352e31332e358202636e83064a656e73656e8401ff"},
        {"(:2.5.13.5:=x)",
         "a9108108322e352e31332e358301788401"
         "00"},
        {"(cn:dn:=x)", "a90a8202636e8301788401ff"},
        {"(&)", "a000"},
        {"(&(a=1)(b=2))",
         "a010a30604016104013"
         "1a306040162040132"},
        {"(& (a=1)  (b=2) )",
         "a010a30604016104013"
         "1a306040162040132"},
        {"(|(a=1)(!(b=2)))", "a112a306040161040131a208a306040162040132"},
        {"(!(a=1)(b=2))",
         "a210a30604016104013"
         "1a306040162040132"},
        {" (a=1) ", "a306040161040131"},
        {"(cn=\\28x\\29)", "a3090402636e0403287829"},
    };
    for (const Case& c : cases) EXPECT_EQ(encode(c.filter), c.hex) << c.filter;
    // Without DER every and/or/not length takes the 0x84 form with four bytes.
    EXPECT_EQ(
        encode("(&(|(a=1))(!(b=2)))", 0),
        "a08400000024a1840000000ca38400000006040161040131a2840000000ca38400000006040162040132");
}

std::string repeat(const std::string& piece, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += piece;
    return s;
}

// Shortest-form tag and length of an and, as hex.
std::string andHeader(size_t length) {
    char head[32];
    if (length < 0x80)
        snprintf(head, sizeof head, "a0%02zx", length);
    else if (length < 0x10000)
        snprintf(head, sizeof head, length < 0x100 ? "a081%02zx" : "a082%04zx", length);
    else
        snprintf(head, sizeof head, "a083%06zx", length);
    return head;
}

TEST(LdapFilter, DeepNestingIsEncodedWhole) {
    // Far deeper than a call per level could go: built from the inside out, each level's header
    // before the ones inside it.
    const size_t levels = 100000;
    std::string inner = "a3070402636e040178";  // (cn=x)
    std::vector<std::string> headers;
    for (size_t size = inner.size() / 2, i = 0; i < levels; ++i) {
        headers.push_back(andHeader(size));
        size += headers.back().size() / 2;
    }
    std::string expected;
    for (auto h = headers.rbegin(); h != headers.rend(); ++h) expected += *h;
    expected += inner;
    const std::string open = repeat("(&", levels), close(levels, ')');
    EXPECT_EQ(encode((open + "(cn=x)" + close).c_str()), expected);

    const std::string refused[] = {
        open + "(cn=x)" + close.substr(1),        // one level left open
        open + "(cn=x)" + close + ")",            // one ")" too many
        open + "(c n=x)" + close,                 // a bad item at the bottom
        open + "(cn=x)" + close.substr(1) + "x",  // a bare text inside a list
    };
    for (const std::string& f : refused) EXPECT_EQ(encode(f.c_str()), "bad 87");
}

TEST(LdapFilter, RefusesWhatBreaksTheGrammar) {
    const char* bad[] = {
        "( cn=a)",       "(cn=a))", "(cn=a",          "(cn=a\\4g)", "(cn:=x)", "(cn:xx:2.5:=x)",
        "(=x)",          "(cn)",    "(&(cn=a)",       ")",          "(cn=a)(", "(cn=(x\\29)",
        "(c\xC3\xA9=x)", "(c n=x)", "(|(cn=a)(sn=b)", "(cn=a)\\",
    };
    for (const char* f : bad) EXPECT_EQ(encode(f), "bad 87") << f;
}

}  // namespace
