// DN strings and string arrays: splitting DNs and RDNs, the user-friendly form, DNS-style names,
// and the array helpers.
#include <gtest/gtest.h>
#include <ldap.h>
#include <string.h>

#include <string>
#include <vector>

#include "vqtest/c_handle.h"

namespace {

// The array as strings, or {"<null>"} for a refused name; the array is freed.
std::vector<std::string> take(char** a) {
    // A refused name and an array with no strings must stay distinct. Null becomes the one string
    // "<null>", while an array that holds just its terminator becomes an empty vector.
    if (a == nullptr) return {"<null>"};
    std::vector<std::string> out;
    for (char** p = a; *p != nullptr; ++p) out.push_back(*p);
    // The strings were copied above, so the result outlives the library's array. Callers hand over
    // ownership and must not free it again.
    ldap_value_free(a);
    return out;
}

using V = std::vector<std::string>;
const V kNull{"<null>"};

// Each name is split twice, first with types kept (0) and then with types stripped (1), and a
// refusal is expected to be the same both ways.
TEST(LdapDn, ExplodeDn) {
    struct Case {
        const char* dn;
        V typed, untyped;
    };
    // Commas and semicolons separate components, and blanks around them are trimmed. A quoted or
    // escaped comma does not separate. An untyped piece is refused after a typed one, yet "foo"
    // alone passes. Empty and null input give one empty component, not an empty array. A plus sign
    // is no separator here, so stripping "cn=a+sn=b" removes just the first type and leaves
    // "a+sn=b".
    const Case cases[] = {
        {"cn=Babs, o=Ace", {"cn=Babs", "o=Ace"}, {"Babs", "Ace"}},
        {"  cn=Babs  ;o=Ace  ", {"cn=Babs", "o=Ace"}, {"Babs", "Ace"}},
        {"cn=a, b, o=c", kNull, kNull},
        {"foo", {"foo"}, {"foo"}},
        {"", {""}, {""}},
        {nullptr, {""}, {""}},
        {"cn=\"Jensen, Babs\", o=c", {"cn=\"Jensen, Babs\"", "o=c"}, {"Jensen, Babs", "c"}},
        // The blanks before a closing quote stay when the quote goes.
        {"cn=\"a b  \", o=c", {"cn=\"a b  \"", "o=c"}, {"a b  ", "c"}},
        {"cn=a\\, b, o=c", {"cn=a\\, b", "o=c"}, {"a\\, b", "c"}},
        {"cn=a+sn=b, o=c", {"cn=a+sn=b", "o=c"}, {"a+sn=b", "c"}},
        {"cn=\xC3\xA9t\xC3\xA9,o=\xE2\x82\xAC",
         {"cn=\xC3\xA9t\xC3\xA9", "o=\xE2\x82\xAC"},
         {"\xC3\xA9t\xC3\xA9", "\xE2\x82\xAC"}},
        // An open quote at the end drops the last component.
        {"cn=a, o=\"open", {"cn=a"}, {"a"}},
        {"cn=\"open", kNull, kNull},
        {"cn=a,,o=b", kNull, kNull},
    };
    for (const Case& c : cases) {
        const char* name = c.dn != nullptr ? c.dn : "(null)";
        EXPECT_EQ(take(ldap_explode_dn(c.dn, 0)), c.typed) << name;
        EXPECT_EQ(take(ldap_explode_dn(c.dn, 1)), c.untyped) << name;
    }
    // More components than the first allocation holds.
    std::string many;
    // Builds "dc=d0,dc=d1" and so on up to "dc=d19"; the comma is left out just for i = 0, since a
    // leading one would add an empty component.
    for (int i = 0; i < 20; ++i) many += (i ? "," : "") + std::string("dc=d") + std::to_string(i);
    V got = take(ldap_explode_dn(many.c_str(), 1));
    // The size is asserted, not merely expected, because the next line indexes element 19.
    ASSERT_EQ(got.size(), 20u);
    EXPECT_EQ(got[19], "d19");
}

// One level below the DN split: here the plus sign separates, and each part needs its own type.
TEST(LdapDn, ExplodeRdn) {
    struct Case {
        const char* rdn;
        V typed, untyped;
    };
    // An unquoted comma means the text is a whole DN, so it is refused, and so is "cn=a+b", whose
    // second part has no type. Quotes protect both separators and go when the types go; a
    // backslash escape stays in the value either way.
    const Case cases[] = {
        {"cn=a+sn=b", {"cn=a", "sn=b"}, {"a", "b"}},
        {"cn=a,o=b", kNull, kNull},
        {"cn=a+b", kNull, kNull},
        {"cn=\"x+y,z\"+sn=b", {"cn=\"x+y,z\"", "sn=b"}, {"x+y,z", "b"}},
        {"cn=a\\+b", {"cn=a\\+b"}, {"a\\+b"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(take(ldap_explode_rdn(c.rdn, 0)), c.typed) << c.rdn;
        EXPECT_EQ(take(ldap_explode_rdn(c.rdn, 1)), c.untyped) << c.rdn;
    }
}

TEST(LdapDn, UserFriendlyNames) {
    struct Case {
        const char* dn;
        const char* ufn;
    };
    // The rows show cn, ou, o, uid and dc being dropped in either case, while mail keeps its type.
    // A semicolon turns into a comma, but the spacing stays as given: "uid=b;DC=example;dc=com"
    // becomes "b,example,com". Text inside quotes is left alone, and a lone backslash at the end
    // disappears.
    const Case cases[] = {
        {"cn=Babs Jensen, ou=Product Development, o=Ace", "Babs Jensen, Product Development, Ace"},
        {"cn=x, mail=y", "x, mail=y"},
        {"uid=b;DC=example;dc=com", "b,example,com"},
        {"cn=\"a, b=c\", o=d", "\"a, b=c\", d"},
        {"cn=a\\,b, o=c", "a\\,b, c"},
        {"cn=a\\", "a"},
        {"example.com", "example.com"},
        {"no type here", "no type here"},
        {"", ""},
        {nullptr, ""},
        {"cn=\xC3\xA9, o=\xE2\x82\xAC", "\xC3\xA9, \xE2\x82\xAC"},
        // The type scan stops at the start of the text.
        {"=x=y", "x=y"},
        {"cn=o=x", "x"},
    };
    for (const Case& c : cases) {
        vqtest::CHandle<char, ldap_memfree> ufn(ldap_dn2ufn(c.dn));
        // Null input is expected to give an empty string too, so a null result is wrong for every
        // row.
        ASSERT_NE(ufn.get(), nullptr);
        EXPECT_STREQ(ufn.get(), c.ufn) << (c.dn ? c.dn : "(null)");
    }
}

// Both the dot and the at sign separate, and empty pieces are skipped: "..a@@b." leaves a and b.
// Null gives an empty array here, unlike ldap_explode_dn, which gives one empty component.
TEST(LdapDn, DnsStyleNames) {
    EXPECT_EQ(take(ldap_explode_dns("babs@ace.com")), (V{"babs", "ace", "com"}));
    EXPECT_EQ(take(ldap_explode_dns("..a@@b.")), (V{"a", "b"}));
    EXPECT_EQ(take(ldap_explode_dns("a.b.c.d.e.f.g.h.i.j")).size(), 10u);
    EXPECT_EQ(take(ldap_explode_dns(nullptr)), V{});
    // An equals sign or a comma rules out the DNS style, and so does having no text at all.
    EXPECT_EQ(ldap_is_dns_dn("ace.com"), 1);
    EXPECT_EQ(ldap_is_dns_dn("o=ace"), 0);
    EXPECT_EQ(ldap_is_dns_dn("a,b"), 0);
    EXPECT_EQ(ldap_is_dns_dn(""), 0);
    EXPECT_EQ(ldap_is_dns_dn(nullptr), 0);
}

// Allocates with the library's own allocator, because the arrays these strings go into are
// released by the library.
char* dup(const char* s) {
    char* p = static_cast<char*>(ldap_x_malloc(strlen(s) + 1));
    strcpy(p, s);
    return p;
}

TEST(LdapCharray, AddMergeDupSearch) {
    char** a = nullptr;
    // Adding to a null array creates it. The array takes over the string, so the test keeps no
    // pointer to free.
    ASSERT_EQ(ldap_charray_add(&a, dup("one")), 0);
    ASSERT_EQ(ldap_charray_add(&a, dup("Two")), 0);
    // Three slots for two strings: the zeroed last one is the terminator that the merge stops at.
    char** more = static_cast<char**>(ldap_x_calloc(3, sizeof(char*)));
    more[0] = dup("three");
    more[1] = dup("four");
    ASSERT_EQ(ldap_charray_merge(&a, more), 0);
    ldap_x_free(more);  // the strings now belong to a
    EXPECT_EQ(ldap_charray_merge(&a, nullptr), 0);
    // Positions count from 0 and case is ignored, so "TWO" finds "Two" at 1; -1 means absent.
    EXPECT_EQ(ldap_charray_position(a, "TWO"), 1);
    EXPECT_EQ(ldap_charray_position(a, "five"), -1);
    EXPECT_EQ(ldap_charray_inlist(a, "Four"), 1);
    EXPECT_EQ(ldap_charray_inlist(nullptr, "x"), 0);
    // The copy must own its strings, since the source array is freed before the copy is read.
    char** copy = ldap_charray_dup(a);
    ldap_charray_free(a);
    EXPECT_EQ(take(copy), (V{"one", "Two", "three", "four"}));
}

TEST(LdapCharray, Str2charrayKeepsNonEmptyTokens) {
    char text[] = ",a,,b c,";
    // Each character of the second argument is a separator by itself, so the blank splits "b c" as
    // the commas split the rest. Leading, doubled and trailing separators yield no empty strings.
    EXPECT_EQ(take(ldap_str2charray(text, ", ")), (V{"a", "b", "c"}));
    char empty[] = "";
    EXPECT_EQ(take(ldap_str2charray(empty, ",")), V{});
}

}  // namespace
