// Add, modify, rename and delete against slapd, each confirmed by ldapsearch; the checks that
// refuse a request before anything is sent.
#include <gtest/gtest.h>
#include <ldap.h>
#include <unistd.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "ldap_test_support.h"
#include "vqtest/command.h"
#include "vqtest/files.h"

using namespace vqldaptest;

namespace {

// Changes the directory through the library and reads the outcome back with ldapsearch, so the
// library is not its own witness. Each case gets a bound handle here, describes entries or changes
// as Mod values, and lets ModList turn them into the null-terminated pointer arrays the C calls
// expect; a ModList must outlive the call that uses it. Names contain the process id, so runs
// against the same server do not collide, and the cases that create entries delete them at the
// end.
LDAP* openBound(const SlapdEnv& env, int version) {
    LDAP* ld = ldap_init("127.0.0.1", env.portA());
    ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version);
    // This is an EXPECT because a fatal assertion returns without a value, which a function
    // returning a handle cannot do. A failed bind is recorded and the handle is still returned.
    EXPECT_EQ(ldap_simple_bind_s(ld, env.get("LDAPTEST_ROOTDN").c_str(),
                                 env.get("LDAPTEST_ROOTPW").c_str()),
              LDAP_SUCCESS);
    return ld;
}

// One modification or attribute with string values.
struct Mod {
    // A 0 here is the same as LDAP_MOD_ADD with string values; LDAP_MOD_BVALUES is or-ed in when
    // the values carry their own length.
    int op;
    std::string type;
    std::vector<std::string> values;
};

// Owns an LDAPMod list made from Mods; byte-string modifications (op with 0x80) use bervals.
class ModList {
  public:
    // The C structures point into src_, this object's own copy, so the list passed in may be a
    // temporary.
    explicit ModList(const std::vector<Mod>& mods) : src_(mods) {
        for (auto& m : src_) {
            auto mod = std::make_unique<LDAPMod>();
            mod->mod_op = m.op;
            mod->mod_type = &m.type[0];
            // List elements stay where they are as more are added, so the arrays that earlier
            // LDAPMods point to remain valid while later ones are built.
            auto& strs = strs_.emplace_back();
            auto& bvs = bvs_.emplace_back();
            auto& bvptrs = bvptrs_.emplace_back();
            for (auto& v : m.values) {
                strs.push_back(&v[0]);
                bvs.push_back(berval{static_cast<ber_len_t>(v.size()), &v[0]});
            }
            strs.push_back(nullptr);
            // Addresses of the bervals are taken only after bvs is complete, because a push_back
            // during filling could reallocate it and leave them dangling.
            for (auto& b : bvs) bvptrs.push_back(&b);
            bvptrs.push_back(nullptr);
            // The two value members share one union, so just the one that matches the flag may be
            // set.
            if (m.op & LDAP_MOD_BVALUES) {
                mod->mod_bvalues = bvptrs.data();
            } else {
                mod->mod_values = strs.data();
            }
            // The raw pointer is taken before the move; moving the unique_ptr does not move the
            // LDAPMod it owns.
            ptrs_.push_back(mod.get());
            mods_.push_back(std::move(mod));
        }
        ptrs_.push_back(nullptr);
    }
    LDAPMod** get() { return ptrs_.data(); }

  private:
    std::vector<Mod> src_;
    // Having unique_ptr members also makes the class non-copyable. A copied list would still point
    // at the strings of the original.
    std::vector<std::unique_ptr<LDAPMod>> mods_;
    std::list<std::vector<char*>> strs_;
    std::list<std::vector<berval>> bvs_;
    std::list<std::vector<berval*>> bvptrs_;
    std::vector<LDAPMod*> ptrs_;
};

using Values = std::vector<std::string>;

TEST(LdapUpdate, AddModifyRenameDeleteAsLdapsearchSeesThem) {
    const SlapdEnv& env = sharedSlapd();
    ASSERT_FALSE(env.empty());
    LDAP* ld = openBound(env, LDAP_VERSION3);
    const std::string ou = "ou=upd" + std::to_string(getpid()) + ",dc=a,dc=test";
    const std::string ou2 = "ou=upd2-" + std::to_string(getpid()) + ",dc=a,dc=test";
    for (const auto& dn : {ou, ou2}) {
        // An entry must contain the value that names it, so the value is cut from the DN: in
        // "ou=upd42,dc=a,dc=test" the comma is at 8, and substr(3, 5) gives "upd42".
        ModList unit({{0, "objectClass", {"organizationalUnit"}},
                      {0, "ou", {dn.substr(3, dn.find(',') - 3)}}});
        ASSERT_EQ(ldap_add_s(ld, dn.c_str(), unit.get()), LDAP_SUCCESS);
    }
    const std::string ann = "cn=Ann," + ou;
    ModList person({{0, "objectClass", {"inetOrgPerson"}},
                    {0, "cn", {"Ann"}},
                    {LDAP_MOD_BVALUES, "sn", {"Lee"}},
                    {0, "mail", {"ann@a.test", "al@a.test"}}});
    ASSERT_EQ(ldap_add_s(ld, ann.c_str(), person.get()), LDAP_SUCCESS);
    Dump seen = ldapsearchEntries(env, ann, "base");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[ann]["sn"], Values{"Lee"});
    EXPECT_EQ(seen[ann]["mail"], (Values{"ann@a.test", "al@a.test"}));
    // The calls leave the list usable, so the same one can be sent again to provoke the duplicate
    // error.
    EXPECT_EQ(ldap_add_s(ld, ann.c_str(), person.get()), LDAP_ALREADY_EXISTS);

    // The explicit length is needed because of the zero byte at offset 3, where construction from
    // a plain C string would stop.
    const std::string binary("\xff\xd8\xff\x00\x10 bin\x80", 10);
    // All three changes travel in one request. The delete names a value, so only that address is
    // removed and the other mail value stays.
    ModList changes({{LDAP_MOD_REPLACE | LDAP_MOD_BVALUES, "jpegPhoto", {binary}},
                     {LDAP_MOD_DELETE, "mail", {"al@a.test"}},
                     {LDAP_MOD_ADD, "telephoneNumber", {"+1 555 0100"}}});
    ASSERT_EQ(ldap_modify_s(ld, ann.c_str(), changes.get()), LDAP_SUCCESS);
    seen = ldapsearchEntries(env, ann, "base");
    EXPECT_EQ(seen[ann]["jpegPhoto"], Values{binary});
    EXPECT_EQ(seen[ann]["mail"], Values{"ann@a.test"});
    EXPECT_EQ(seen[ann]["telephoneNumber"], Values{"+1 555 0100"});
    // The binary value went out as base64 in ldapsearch's own words.
    std::string raw = vqtest::capture("ldapsearch -x -LLL -o ldif-wrap=no -H " +
                                      vqtest::quote(env.get("LDAPTEST_URL_A")) + " -D " +
                                      vqtest::quote(env.get("LDAPTEST_ROOTDN")) + " -w " +
                                      vqtest::quote(env.get("LDAPTEST_ROOTPW")) + " -b " +
                                      vqtest::quote(ann) + " -s base jpegPhoto");
    // The double colon marks a base64 value in LDIF. Ten bytes encode to 16 characters including
    // the padding, so a value cut at the zero byte would not match.
    EXPECT_NE(raw.find("jpegPhoto:: /9j/ABAgYmlugA=="), std::string::npos) << raw;

    // ldap_modrdn_s removes the old RDN value.
    ASSERT_EQ(ldap_modrdn_s(ld, ann.c_str(), "cn=Anna"), LDAP_SUCCESS);
    const std::string anna = "cn=Anna," + ou;
    seen = ldapsearchEntries(env, anna, "base");
    EXPECT_EQ(seen[anna]["cn"], Values{"Anna"});
    // A move under the other unit, keeping the old RDN value this time.
    ASSERT_EQ(ldap_rename_s(ld, anna.c_str(), "cn=Ana", ou2.c_str(), 0, nullptr, nullptr),
              LDAP_SUCCESS);
    const std::string moved = "cn=Ana," + ou2;
    seen = ldapsearchEntries(env, moved, "base");
    // With 0 as the delete-old-RDN argument, "Anna" stays as an ordinary value beside the new
    // naming value "Ana".
    EXPECT_EQ(seen[moved]["cn"], (Values{"Anna", "Ana"}));
    EXPECT_TRUE(ldapsearchEntries(env, ou, "one").empty());

    // The moved entry is now below this unit, and the server deletes only leaf entries. That also
    // fixes the order of the next line: child first, then the two units.
    EXPECT_EQ(ldap_delete_s(ld, ou2.c_str()), LDAP_NOT_ALLOWED_ON_NONLEAF);
    for (const auto& dn : {moved, ou2, ou}) ASSERT_EQ(ldap_delete_s(ld, dn.c_str()), LDAP_SUCCESS);
    EXPECT_TRUE(ldapsearchEntries(env, ou2, "base").empty());
    EXPECT_EQ(ldap_delete_s(ld, ou.c_str()), LDAP_NO_SUCH_OBJECT);
    ldap_unbind(ld);
}

TEST(LdapUpdate, VersionTwoRenamesWithoutANewParent) {
    const SlapdEnv& env = sharedSlapd();
    ASSERT_FALSE(env.empty());
    LDAP* ld = openBound(env, LDAP_VERSION2);
    const std::string dn = "cn=Vtwo" + std::to_string(getpid()) + ",dc=a,dc=test";
    ModList person({{0, "objectClass", {"person"}},
                    {0, "cn", {dn.substr(3, dn.find(',') - 3)}},
                    {0, "sn", {"Two"}}});
    ASSERT_EQ(ldap_add_s(ld, dn.c_str(), person.get()), LDAP_SUCCESS);
    int msgid = 0;
    // A version 2 rename request has no field for a new parent. The refusal leaves the entry under
    // its old DN, which the rename below relies on.
    EXPECT_EQ(ldap_rename(ld, dn.c_str(), "cn=X", "dc=a,dc=test", 1, nullptr, nullptr, &msgid),
              LDAP_NOT_SUPPORTED);
    EXPECT_EQ(ldap_rename_s(ld, dn.c_str(), "cn=X", "dc=a,dc=test", 1, nullptr, nullptr),
              LDAP_NOT_SUPPORTED);
    const std::string renamed = "cn=Vtwo-renamed" + std::to_string(getpid()) + ",dc=a,dc=test";
    // The call takes only the new RDN, so the DN is cut at its first comma. The temporary string
    // lives until the call has returned.
    ASSERT_EQ(ldap_modrdn2_s(ld, dn.c_str(), renamed.substr(0, renamed.find(',')).c_str(), 1),
              LDAP_SUCCESS);
    EXPECT_EQ(ldapsearchEntries(env, renamed, "base").size(), 1u);
    EXPECT_EQ(ldap_delete_s(ld, renamed.c_str()), LDAP_SUCCESS);
    ldap_unbind(ld);
}

TEST(LdapUpdate, RefusedBeforeSendingAndTheEmptyDn) {
    const SlapdEnv& env = sharedSlapd();
    ASSERT_FALSE(env.empty());
    LDAP* ld = openBound(env, LDAP_VERSION3);
    // A list holding nothing but its terminator is an empty list, which is refused just like the
    // null list below.
    LDAPMod* none[] = {nullptr};
    EXPECT_EQ(ldap_add_s(ld, "cn=x,dc=a,dc=test", none), LDAP_PARAM_ERROR);
    EXPECT_EQ(ldap_modify_s(ld, "cn=x,dc=a,dc=test", nullptr), LDAP_PARAM_ERROR);
    EXPECT_EQ(ldap_add(ld, "cn=x,dc=a,dc=test", none), -1);
    EXPECT_EQ(ldap_rename(ld, "cn=x", nullptr, nullptr, 1, nullptr, nullptr, nullptr),
              LDAP_PARAM_ERROR);
    EXPECT_EQ(ldap_delete_ext(nullptr, "cn=x", nullptr, nullptr, nullptr), LDAP_PARAM_ERROR);
    // A delete of the null DN goes out as a delete of "".
    int msgid = ldap_delete(ld, nullptr);
    ASSERT_GT(msgid, 0) << ldap_get_lderrno(ld, nullptr, nullptr);
    LDAPMessage* res = nullptr;
    ASSERT_EQ(ldap_result(ld, msgid, 1, nullptr, &res), LDAP_RES_DELETE);
    // Which error the server chooses is left open; what matters is that the request was answered
    // and did not succeed.
    EXPECT_NE(ldap_result2error(ld, res, 1), LDAP_SUCCESS);
    bool logged = false;
    // The reply can arrive before the log line is written, so the log is read again every 100 ms,
    // for about 10 seconds at most.
    for (int i = 0; i < 100 && !logged; ++i) {
        logged = !logLines(vqtest::readFile(env.get("LDAPTEST_LOG_A")), {"DEL dn=\"\""}).empty();
        if (!logged) usleep(100 * 1000);
    }
    EXPECT_TRUE(logged);
    ldap_unbind(ld);
}

}  // namespace
