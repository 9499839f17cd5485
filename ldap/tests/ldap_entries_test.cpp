// Walking entries, attributes and values: in-memory entries for the exact rules (language
// subtypes, lengths from the server, argument errors) and slapd with ldapsearch as the judge of a
// whole subtree read back.
#include <gtest/gtest.h>
#include <ldap.h>
#include <unistd.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ldap_int.h"
#include "ldap_test_support.h"
#include "vqtest/command.h"

using namespace vqldaptest;

namespace {

using Attrs = std::vector<std::pair<std::string, std::vector<std::string>>>;

// The bytes of a search entry message with these attributes.
std::string entryBytes(const std::string& dn, const Attrs& attrs) {
    BerElement* ber = ber_alloc_t(LBER_USE_DER);
    // The format opens the message, writes id 7, and uses "t" to give the next sequence the search
    // entry tag. It then writes the DN and leaves the attribute list open for the loop.
    ber_printf(ber, "{it{s{", 7, (ber_tag_t)LDAP_RES_SEARCH_ENTRY, dn.c_str());
    for (const auto& [type, values] : attrs) {
        ber_printf(ber, "{s[", type.c_str());
        // "o" takes a pointer and a length, so values with zero bytes survive. The cast matters
        // because variadic arguments are not converted to the width the format expects.
        for (const auto& v : values) ber_printf(ber, "o", v.data(), (ber_len_t)v.size());
        ber_printf(ber, "]}");
    }
    // Closes, from the inside out, the attribute list, the entry and the message opened by the
    // first call.
    ber_printf(ber, "}}}");
    berval* bv = nullptr;
    ber_flatten(ber, &bv);
    // The bytes are copied with their length before both the flattened copy and the element are
    // freed.
    std::string out(bv->bv_val, bv->bv_len);
    ber_bvfree(bv);
    ber_free(ber, 1);
    return out;
}

// Null and an empty array both come back as an empty vector, so a test that must tell a failure
// apart also checks lastError or the raw pointer.
std::vector<std::string> strings(char** vals) {
    std::vector<std::string> out;
    for (char** p = vals; p != nullptr && *p != nullptr; ++p) out.push_back(*p);
    ldap_value_free(vals);
    return out;
}

int lastError(LDAP* ld) {
    return ldap_get_lderrno(ld, nullptr, nullptr);
}

class LdapEntries : public ::testing::Test {
  protected:
    // ldap_init makes a handle without connecting, so these in-memory tests need no server at that
    // port.
    void SetUp() override { ld_ = ldap_init("127.0.0.1", 389); }
    void TearDown() override {
        // entry_ is still null in a test that never called use(), so this free has to accept null.
        ldap_msgfree(entry_);
        ldap_unbind(ld_);
    }
    // Replaces the current entry, freeing the one before it. The DN is fixed at "cn=x,o=y", which
    // the DN check in the first test relies on.
    void use(const Attrs& attrs) {
        ldap_msgfree(entry_);
        entry_ = makeMessage(entryBytes("cn=x,o=y", attrs));
        ASSERT_NE(entry_, nullptr);
    }
    LDAP* ld_ = nullptr;
    LDAPMessage* entry_ = nullptr;
};

TEST_F(LdapEntries, ValuesByWholeTypeWithoutRegardToCase) {
    use({{"objectClass", {"top", "person"}},
         {"cn", {"Babs"}},
         {"cn;lang-fr", {"Babette"}},
         {"photo", {std::string("\0\x01\xff", 3)}}});
    // "CN" matches "cn" without regard to case but must not pick up "cn;lang-fr", whose options
    // make it a different type.
    EXPECT_EQ(strings(ldap_get_values(ld_, entry_, "CN")), std::vector<std::string>{"Babs"});
    EXPECT_EQ(lastError(ld_), LDAP_SUCCESS);
    // An absent attribute gives null with LDAP_DECODING_ERROR, the same code as for malformed
    // data, so the code alone does not tell the two apart.
    EXPECT_EQ(ldap_get_values(ld_, entry_, "sn"), nullptr);
    EXPECT_EQ(lastError(ld_), LDAP_DECODING_ERROR);
    // This value starts with a zero byte, so it can be checked only through the call that returns
    // lengths.
    berval** photo = ldap_get_values_len(ld_, entry_, "photo");
    ASSERT_EQ(ldap_count_values_len(photo), 1);
    EXPECT_EQ(std::string(photo[0]->bv_val, photo[0]->bv_len), std::string("\0\x01\xff", 3));
    ldap_value_free_len(photo);

    std::vector<std::string> types;
    BerElement* cursor = nullptr;
    // The first call creates the cursor and the later ones advance it. Each name is a separate
    // allocation that the loop frees.
    for (char* a = ldap_first_attribute(ld_, entry_, &cursor); a != nullptr;
         a = ldap_next_attribute(ld_, entry_, cursor)) {
        types.push_back(a);
        ldap_memfree(a);
    }
    // Null ends the loop both at the end of the list and on an error; LDAP_SUCCESS shows that it
    // was the end.
    EXPECT_EQ(lastError(ld_), LDAP_SUCCESS);
    // The 0 frees the cursor but not the buffer it walks, which still belongs to the entry and is
    // read again for the DN below.
    ldap_ber_free(cursor, 0);
    EXPECT_EQ(types, (std::vector<std::string>{"objectClass", "cn", "cn;lang-fr", "photo"}));
    char* dn = ldap_get_dn(ld_, entry_);
    EXPECT_STREQ(dn, "cn=x,o=y");
    ldap_memfree(dn);
}

TEST_F(LdapEntries, LanguageSubtypesPickTheBestMatch) {
    // The order matters, since the first of equal matches wins. "cnx;lang-en" is there to catch a
    // comparison that looks only at the leading "cn".
    use({{"cn", {"plain"}},
         {"cn;lang-en-US", {"us"}},
         {"cn;lang-en", {"en"}},
         {"cn;lang-fr;phonetic", {"fr-ph"}},
         {"cn;lang-fr", {"fr"}},
         {"cnx;lang-en", {"other type"}}});
    struct Case {
        const char* want;
        std::vector<std::string> values;
        const char* type;
    };
    // A wanted language falls back to a shorter one: "lang-en-GB" has no exact match, so the
    // values of "cn;lang-en" are returned. Options may come in any order and case, and the
    // reported type is spelled as in the entry, not as in the request.
    const Case cases[] = {
        {"cn;lang-en", {"en"}, "cn;lang-en"},
        {"CN;LANG-EN-us", {"us"}, "cn;lang-en-US"},
        {"cn;lang-en-GB", {"en"}, "cn;lang-en"},
        {"cn;phonetic;lang-fr", {"fr-ph"}, "cn;lang-fr;phonetic"},
        {"cn;lang-fr", {"fr-ph"}, "cn;lang-fr;phonetic"},  // the first of equal scores
        {"cn;lang-de", {}, nullptr},                       // untagged values never win
        {"cn", {"plain"}, "cn"},                           // no language: a plain fetch
        {"cn;lang-en;lang-fr", {}, "cn;lang-en;lang-fr"},  // two languages: taken as a type
    };
    for (const Case& c : cases) {
        char* type = nullptr;
        EXPECT_EQ(strings(ldap_get_lang_values(ld_, entry_, c.want, &type)), c.values) << c.want;
        // Without a match the type stays null along with the values, and the handle holds the
        // decoding error.
        if (c.type == nullptr) {
            EXPECT_EQ(type, nullptr) << c.want;
            EXPECT_EQ(lastError(ld_), LDAP_DECODING_ERROR);
        } else {
            EXPECT_STREQ(type, c.type) << c.want;
        }
        ldap_memfree(type);
    }
    // The type argument is optional: null means that the caller does not want the matched name.
    berval** v = ldap_get_lang_values_len(ld_, entry_, "cn;lang-en", nullptr);
    ASSERT_EQ(ldap_count_values_len(v), 1);
    EXPECT_EQ(std::string(v[0]->bv_val, v[0]->bv_len), "en");
    ldap_value_free_len(v);
}

TEST_F(LdapEntries, ArgumentErrorsAndEmptyValues) {
    use({{"cn", {"a"}}});
    BerElement* cursor = nullptr;
    // With no handle there is nowhere to store an error code, so the null return is all that can
    // be checked.
    EXPECT_EQ(ldap_first_attribute(nullptr, entry_, &cursor), nullptr);
    EXPECT_EQ(ldap_get_values(ld_, entry_, nullptr), nullptr);
    EXPECT_EQ(lastError(ld_), LDAP_PARAM_ERROR);
    EXPECT_EQ(ldap_first_attribute(ld_, entry_, nullptr), nullptr);
    EXPECT_EQ(lastError(ld_), LDAP_PARAM_ERROR);
    LDAPControl** ctrls = nullptr;
    EXPECT_EQ(ldap_get_entry_controls(nullptr, entry_, &ctrls), LDAP_PARAM_ERROR);
    // An entry without controls is a success with a null list, not an error.
    EXPECT_EQ(ldap_get_entry_controls(ld_, entry_, &ctrls), LDAP_SUCCESS);
    EXPECT_EQ(ctrls, nullptr);
    // The explicit length of 14 is needed because the bytes contain zeros, at which a string built
    // from the literal alone would end.
    LDAPMessage* result =
        makeMessage(std::string("\x30\x0c\x02\x01\x07\x65\x07\x0a\x01\x00\x04\x00\x04\x00", 14));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(ldap_get_dn(ld_, result), nullptr);
    EXPECT_EQ(lastError(ld_), LDAP_PARAM_ERROR);
    // A message that is not an entry counts as 0 entries, whereas a missing handle gives -1, so
    // callers can tell "none" from "failed".
    EXPECT_EQ(ldap_count_entries(ld_, result), 0);
    EXPECT_EQ(ldap_first_entry(ld_, result), nullptr);
    EXPECT_EQ(ldap_count_entries(nullptr, result), -1);
    ldap_msgfree(result);
    // The counting and freeing calls accept null, so cleanup code need not test for it first.
    EXPECT_EQ(ldap_count_values(nullptr), 0);
    ldap_value_free(nullptr);
    ldap_value_free_len(nullptr);
    ldap_mods_free(nullptr, 1);
}

// An attribute list whose length, as the server wrote it, runs past the message.
TEST_F(LdapEntries, ListLengthPastTheMessageIsADecodingError) {
    std::string good = entryBytes("cn=x", {{"cn", {"a"}}});
    // 30 LL 02 01 07 64 LL 04 04 "cn=x" 30 LL ...: the attribute list's length byte.
    size_t list = good.find("cn=x") + 4;
    // Makes sure the offset really lands on the sequence tag before the byte after it is
    // overwritten.
    ASSERT_EQ(static_cast<unsigned char>(good[list]), 0x30);
    // Both values have the high bit clear and so are complete one-byte lengths, 64 and 127, each
    // more than the bytes that follow.
    for (unsigned char bad : {0x40, 0x7f}) {
        std::string bytes = good;
        bytes[list + 1] = static_cast<char>(bad);
        LDAPMessage* lm = makeMessage(bytes);
        // The outer message is intact, so it must still load; only walking its attribute list may
        // fail.
        ASSERT_NE(lm, nullptr);
        BerElement* cursor = nullptr;
        EXPECT_EQ(ldap_first_attribute(ld_, lm, &cursor), nullptr);
        // The cursor stays null after the failure, which leaves the caller nothing to free.
        EXPECT_EQ(cursor, nullptr);
        EXPECT_EQ(lastError(ld_), LDAP_DECODING_ERROR);
        EXPECT_EQ(ldap_get_values(ld_, lm, "cn"), nullptr);
        EXPECT_EQ(lastError(ld_), LDAP_DECODING_ERROR);
        EXPECT_EQ(ldap_get_lang_values(ld_, lm, "cn;lang-en", nullptr), nullptr);
        EXPECT_EQ(lastError(ld_), LDAP_DECODING_ERROR);
        ldap_msgfree(lm);
    }
    // A value length inside the list that runs past it.
    std::string bytes = good;
    // The value "a" is the last element written, so the last such byte is its content and the byte
    // before it is its length. Changing that from 1 to 0x20 claims 32 bytes where one is left.
    size_t value = bytes.rfind('a');
    bytes[value - 1] = 0x20;
    LDAPMessage* lm = makeMessage(bytes);
    ASSERT_NE(lm, nullptr);
    EXPECT_EQ(ldap_get_values(ld_, lm, "cn"), nullptr);
    EXPECT_EQ(lastError(ld_), LDAP_DECODING_ERROR);
    ldap_msgfree(lm);
}

// ---- Against slapd ----

Dump dumpWithLibrary(LDAP* ld, LDAPMessage* chain) {
    // Reads the whole chain back through the public calls into the same shape as the ldapsearch
    // dump, so that the two can be compared with one equality.
    Dump out;
    for (LDAPMessage* e = ldap_first_entry(ld, chain); e != nullptr; e = ldap_next_entry(ld, e)) {
        char* dn = ldap_get_dn(ld, e);
        auto& attrs = out[dn];
        ldap_memfree(dn);
        BerElement* cursor = nullptr;
        for (char* a = ldap_first_attribute(ld, e, &cursor); a != nullptr;
             a = ldap_next_attribute(ld, e, cursor)) {
            // Values are fetched with their lengths because the subtree holds a binary photo.
            berval** vals = ldap_get_values_len(ld, e, a);
            for (int i = 0; vals != nullptr && vals[i] != nullptr; ++i)
                attrs[a].emplace_back(vals[i]->bv_val, vals[i]->bv_len);
            ldap_value_free_len(vals);
            ldap_memfree(a);
        }
        ldap_ber_free(cursor, 0);
    }
    return out;
}

TEST(LdapEntriesLive, SubtreeDumpEqualsLdapsearch) {
    const SlapdEnv& env = sharedSlapd();
    ASSERT_FALSE(env.empty());
    // A subtree of this run's own, with a binary value and a language subtype.
    const std::string ou = "ou=dump" + std::to_string(getpid()) + ",dc=a,dc=test";
    // The parent comes first, since a server refuses an entry whose parent does not exist. The
    // double colon marks a base64 value in LDIF.
    std::string ldif = "dn: " + ou + "\nobjectClass: organizationalUnit\n\n" + "dn: cn=Bin," + ou +
                       "\nobjectClass: inetOrgPerson\ncn: Bin\n" +
                       "cn;lang-en: Bin English\nsn: Bytes\n" +
                       "jpegPhoto:: /9j/AAEC/wDeYWJj\ndescription: caf\xC3\xA9\n";
    // Without -f, ldapadd reads the entries from its standard input.
    ASSERT_EQ(vqtest::runCommand("ldapadd -x -H " + vqtest::quote(env.get("LDAPTEST_URL_A")) +
                                     " -D " + vqtest::quote(env.get("LDAPTEST_ROOTDN")) + " -w " +
                                     vqtest::quote(env.get("LDAPTEST_ROOTPW")) + " >/dev/null",
                                 ldif)
                  .status,
              0);

    for (const std::string& base : {ou, std::string("ou=people,dc=a,dc=test")}) {
        Dump peer = ldapsearchEntries(env, base, "sub");
        // Guards against an empty match: two empty dumps would compare equal and prove nothing.
        ASSERT_GE(peer.size(), 2u);

        LDAP* ld = ldap_init("127.0.0.1", env.portA());
        // The version must be set before the bind, which announces it to the server.
        int version = LDAP_VERSION3;
        ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version);
        ASSERT_EQ(ldap_simple_bind_s(ld, env.get("LDAPTEST_ROOTDN").c_str(),
                                     env.get("LDAPTEST_ROOTPW").c_str()),
                  LDAP_SUCCESS);
        int msgid = sendSearch(ld, base.c_str(), LDAP_SCOPE_SUBTREE);
        ASSERT_GT(msgid, 0);
        LDAPMessage* chain = nullptr;
        // The 1 asks for the whole search as one chain, and the null time-out waits without limit.
        // A positive return is a message type.
        ASSERT_GT(ldap_result(ld, msgid, 1, nullptr, &chain), 0);
        EXPECT_EQ(ldap_count_entries(ld, chain), static_cast<int>(peer.size()));
        EXPECT_EQ(dumpWithLibrary(ld, chain), peer) << base;

        // Only this run's own subtree holds the entry with the language subtype.
        if (base == ou) {
            LDAPMessage* e = ldap_first_entry(ld, chain);
            while (e != nullptr && entryDn(e).rfind("cn=Bin", 0) != 0) e = ldap_next_entry(ld, e);
            ASSERT_NE(e, nullptr);
            char* type = nullptr;
            // The same fallback as in the in-memory test, here on an entry that came from a real
            // server.
            EXPECT_EQ(strings(ldap_get_lang_values(ld, e, "cn;lang-en-GB", &type)),
                      std::vector<std::string>{"Bin English"});
            EXPECT_STREQ(type, "cn;lang-en");
            ldap_memfree(type);
        }
        ldap_msgfree(chain);
        ldap_unbind(ld);
    }
}

}  // namespace
