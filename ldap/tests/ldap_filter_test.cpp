// The string filter translated into the BER Filter choice, byte for byte, and the filters the
// grammar refuses.
#include <gtest/gtest.h>
#include <ldap.h>

#include <string>

#include "ldap_int.h"

namespace {

// The Filter written for the text as hex, or "bad" (with the code) when it is refused.
std::string encode(const char* filter) {
    BerElement* ber = ber_alloc_t(LBER_USE_DER);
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
