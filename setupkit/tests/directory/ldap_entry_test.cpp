// LdapEntry against slapd: reads and walks, the four ways of writing, renaming and deleting
// subtrees, each write checked with ldapsearch.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "kit_directory.h"
#include "setupkit/ldap_connection.h"
#include "setupkit/ldap_entry.h"
#include "setupkit/setup_directory.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"

namespace {

using kitdirtest::kitDirectory;

// Drives LdapEntry over a bound connection and, where something is written, looks at the outcome
// through the directory helper's own search, so that a mistake in the class cannot hide itself.
// The fixture gives a test its own ou below o=QuenthalRoot, seeded through modify; the
// subtree-dropping test has no fixture and manages ou=dz by itself. Seeding has to come before the
// call under test. One LdapEntry often goes through several calls, so later checks depend on what
// earlier ones left in it.
bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// An administrator's connection and a subtree of its own below the root, removed afterwards.
class SetupkitLdapEntry : public ::testing::Test {
  protected:
    // A fatal failure in here makes gtest skip the test body, so the tests use ld_ and base_
    // without checking them again.
    void SetUp() override {
        ASSERT_TRUE(dir_.ok);
        // UpdateMerges, for example, works below ou=UpdateMerges,o=QuenthalRoot. RenameAndPrint
        // spells its own name out in an expected DN, so renaming that test means changing the
        // literal too.
        base_ =
            "ou=" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
            ",o=QuenthalRoot";
        // Leftovers of a run that ended before TearDown would make the add below fail because the
        // ou already exists.
        dir_.removeTree(base_);
        ASSERT_EQ(dir_.modify("dn: " + base_ + "\nobjectClass: organizationalUnit\n"), 0);
        LdapError error;
        // The constructor reports through error, so the object exists even when the bind failed
        // and only the code tells the difference.
        ld_ = std::make_unique<Ldap>(error, dir_.urlFor("o=QuenthalRoot").c_str(), "admin",
                                     dir_.userPassword.c_str(), nullptr, nullptr);
        ASSERT_EQ(error.code, 0);
    }
    void TearDown() override { dir_.removeTree(base_); }

    // The DN is joined without a blank after the comma, which matters where entryDN() is compared
    // as exact text.
    std::string at(const std::string& rdn) const { return rdn + "," + base_; }

    const kitdirtest::KitDirectory& dir_ = kitDirectory();
    std::string base_;
    std::unique_ptr<Ldap> ld_;
};

TEST_F(SetupkitLdapEntry, ReadsAndWalks) {
    ASSERT_EQ(dir_.modify("dn: " + at("cn=a") + "\nobjectClass: vqResourceRef\ncn: a\n\ndn: " +
                          at("cn=b") + "\nobjectClass: vqResourceRef\ncn: b\n"),
              0);
    LdapEntry entry(ld_.get());
    // A read that finds nothing gives 153, the same code that next() gives at the end of a walk.
    EXPECT_EQ(entry.retrieve(at("cn=missing").c_str()).code, 153);
    ASSERT_EQ(entry.retrieve(at("cn=a").c_str()).code, 0);
    EXPECT_EQ(entry.numEntries(), 1);
    // The only entry is already the current one, so the first next() is past the end.
    EXPECT_EQ(entry.next().code, 153);
    // A miss keeps what was loaded.
    EXPECT_EQ(entry.retrieve(at("cn=gone").c_str()).code, 153);
    EXPECT_STREQ(entry.entryDN(), at("cn=a").c_str());
    // The entry holds "cn: a": neither the name nor the value is compared by letter case.
    EXPECT_TRUE(entry.checkAttribute("CN", "A"));

    ASSERT_EQ(
        entry.retrieve("(objectclass=vqResourceRef)", LDAP_SCOPE_ONELEVEL, base_.c_str()).code, 0);
    EXPECT_EQ(entry.numEntries(), 2);
    // retrieve() has already made the first match current. The walk therefore reads entryDN()
    // before it calls next(), and two matches take one successful next() and then one 153.
    std::vector<std::string> seen{entry.entryDN()};
    ASSERT_EQ(entry.next().code, 0);
    seen.push_back(entry.entryDN());
    EXPECT_EQ(entry.next().code, 153);
    // The comparison is ordered and relies on slapd returning cn=a, which was added first, before
    // cn=b.
    EXPECT_EQ(seen, (std::vector<std::string>{at("cn=a"), at("cn=b")}));
    EXPECT_EQ(entry.numEntries(), 2);

    EXPECT_TRUE(entry.exists(at("cn=b").c_str()));
    EXPECT_FALSE(entry.exists(at("cn=c").c_str()));
}

TEST_F(SetupkitLdapEntry, AttributesInMemory) {
    LdapEntry entry(ld_.get());
    EXPECT_EQ(entry.getAttributeNames(), nullptr);
    entry.addAttribute("description", "One");
    // Differs from the value before it only in letter case, in name and in text, so it is dropped
    // and the list stays at "One".
    entry.addAttribute("DESCRIPTION", "one");
    char** values = entry.getAttributes("description");
    ASSERT_NE(values, nullptr);
    EXPECT_STREQ(values[0], "One");
    EXPECT_EQ(values[1], nullptr);
    // The array from getAttributes() belongs to the caller and goes back through freeAttributes();
    // the single string from getAttribute() is released with free().
    LdapEntry::freeAttributes(values);
    // Values with commas and blanks stay whole.
    entry.setAttribute("uniquemember", "cn=x, o=y");
    char* first = entry.getAttribute("uniquemember");
    EXPECT_STREQ(first, "cn=x, o=y");
    free(first);
    std::vector<std::string> many;
    for (int i = 0; i < 600; ++i) many.push_back("v" + std::to_string(i));
    std::vector<char*> list;
    // The pointers lead into the strings of many, so they are taken only once that vector has
    // stopped growing. A reallocation would leave them dangling.
    for (auto& v : many) list.push_back(&v[0]);
    list.push_back(nullptr);
    entry.addAttributes("seeAlso", list.data());
    // Of the 600 values offered 500 are kept: a list is capped there, and addAttributes() drops
    // the rest without failing here.
    EXPECT_EQ(entry.values().numListItems("seeAlso"), 500);
    // A null value removes the attribute altogether, which is why seeAlso is missing from the
    // names below.
    entry.setAttribute("seeAlso", nullptr);
    EXPECT_EQ(entry.getAttribute("seeAlso"), nullptr);
    char** names = entry.getAttributeNames();
    ASSERT_NE(names, nullptr);
    EXPECT_STREQ(names[0], "description");
    EXPECT_STREQ(names[1], "uniquemember");
    EXPECT_EQ(names[2], nullptr);
    LdapEntry::freeAttributeNames(names);
}

TEST_F(SetupkitLdapEntry, InsertAddsTopAndRefusesAnEmptyEntry) {
    LdapEntry entry(ld_.get());
    // An entry without attributes is refused with 148, and the same object can be filled and
    // inserted afterwards.
    EXPECT_EQ(entry.insert(at("cn=empty").c_str()).code, 148);
    entry.addAttribute("objectclass", "vqResourceRef");
    entry.addAttribute("cn", "x");
    ASSERT_EQ(entry.insert(at("cn=x").c_str()).code, 0);
    EXPECT_EQ(entry.numEntries(), 1);
    EXPECT_STREQ(entry.entryDN(), at("cn=x").c_str());
    // Nobody supplied "top": insert() adds it to the entry in memory as well as to what it sends.
    EXPECT_TRUE(entry.checkAttribute("objectclass", "top"));
    std::string seen = dir_.search(at("cn=x"));
    EXPECT_TRUE(has(seen, "objectClass: top")) << seen;
    // 68 is LDAP's own "entry already exists", handed through unchanged, unlike the kit's codes
    // such as 148.
    EXPECT_EQ(entry.insert(at("cn=x").c_str()).code, 68);
}

// update() leaves alone what the new content does not name (cn), adds to what it does name
// (uniqueMember), and creates attributes the entry lacked (seeAlso).
TEST_F(SetupkitLdapEntry, UpdateMerges) {
    ASSERT_EQ(dir_.modify("dn: " + at("cn=g") +
                          "\nobjectClass: groupOfUniqueNames\ncn: g\ndescription: old\n"
                          "uniqueMember: cn=a,o=QuenthalRoot\nuniqueMember: cn=b,o=QuenthalRoot\n"),
              0);
    LdapEntry entry(ld_.get());
    entry.addAttribute("description", "x");
    // A missing entry is reported, not created.
    EXPECT_EQ(entry.update(at("cn=none").c_str()).code, 153);
    LdapEntry merge(ld_.get());
    // The server's own spelling of a member and a new one in the kit's spelling.
    merge.addAttribute("uniquemember", "cn=b, o=QuenthalRoot");
    merge.addAttribute("uniquemember", "cn=x, o=QuenthalRoot");
    // An empty value asks for removal: the stored "description: old" has to be gone afterwards.
    merge.addAttribute("description", "");
    merge.addAttribute("seeAlso", "cn=s");
    ASSERT_EQ(merge.update(at("cn=g").c_str()).code, 0);
    std::string seen = dir_.search(at("cn=g"));
    EXPECT_TRUE(has(seen, "uniqueMember: cn=a,o=QuenthalRoot")) << seen;
    EXPECT_TRUE(has(seen, "uniqueMember: cn=b,o=QuenthalRoot")) << seen;
    EXPECT_TRUE(has(seen, "uniqueMember: cn=x,o=QuenthalRoot")) << seen;
    // Both spellings of cn=b sent would have been refused (20) as one value given twice.
    size_t members = 0;
    // The search resumes one character after the last hit, or it would find the same one forever.
    // The count is three, for cn=a, cn=b and cn=x, because the respelled cn=b adds nothing.
    for (size_t at = seen.find("uniqueMember:"); at != std::string::npos;
         at = seen.find("uniqueMember:", at + 1))
        ++members;
    EXPECT_EQ(members, 3u) << seen;
    EXPECT_FALSE(has(seen, "description")) << seen;
    EXPECT_TRUE(has(seen, "seeAlso: cn=s")) << seen;
    EXPECT_TRUE(has(seen, "cn: g")) << seen;
}

TEST_F(SetupkitLdapEntry, ReplaceLeavesExactlyTheNewContent) {
    ASSERT_EQ(dir_.modify("dn: " + at("cn=r") +
                          "\nobjectClass: groupOfUniqueNames\ncn: r\ndescription: old\n"
                          "aci: (targetattr=*)(version 3.0; acl \"a\"; allow(read) "
                          "userdn=\"ldap:///anyone\";)\n"),
              0);
    LdapEntry entry(ld_.get());
    // No cn is given, yet "cn: r" must survive: it names the entry, and LDAP requires an entry to
    // contain the values of its RDN.
    entry.addAttribute("objectclass", "groupOfUniqueNames");
    entry.addAttribute("seeAlso", "cn=new");
    ASSERT_EQ(entry.replace(at("cn=r").c_str()).code, 0);
    std::string seen = dir_.search(at("cn=r"));
    EXPECT_FALSE(has(seen, "aci:")) << seen;
    EXPECT_FALSE(has(seen, "description")) << seen;
    EXPECT_TRUE(has(seen, "cn: r")) << seen;
    EXPECT_TRUE(has(seen, "seeAlso: cn=new")) << seen;
    EXPECT_EQ(entry.replace(at("cn=none").c_str()).code, 153);
}

TEST_F(SetupkitLdapEntry, RenameAndPrint) {
    ASSERT_EQ(dir_.modify("dn: " + at("cn=old") + "\nobjectClass: vqResourceRef\ncn: old\n"), 0);
    LdapEntry entry(ld_.get());
    // The refused call leaves the entry where it is, so the rename after it still finds cn=old.
    EXPECT_EQ(entry.rename(at("cn=old").c_str(), nullptr).code, 144);
    ASSERT_EQ(entry.rename(at("cn=old").c_str(), "cn=new").code, 0);
    // entryDN() comes back with a blank after each comma here, so the text of at() would not
    // match.
    EXPECT_STREQ(entry.entryDN(), ("cn=new, ou=RenameAndPrint, o=QuenthalRoot"));
    EXPECT_TRUE(has(dir_.search(at("cn=new"), "base", "(objectClass=*)", "cn"), "cn: new"));
    EXPECT_EQ(dir_.search(at("cn=old")), "");

    ASSERT_EQ(entry.retrieve(at("cn=new").c_str()).code, 0);
    vqtest::TempDir tmp("vqkit-print");
    std::string path = tmp / "entry.txt";
    // The file exists beforehand with other text and a wider mode. Printing must discard both,
    // which a fresh file could not show.
    vqtest::writeFile(path, "old content\n");
    chmod(path.c_str(), 0644);
    ASSERT_EQ(entry.printEntry(path.c_str()), 0);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string printed = vqtest::readFile(path);
    EXPECT_TRUE(has(printed, "new")) << printed;
    EXPECT_FALSE(has(printed, "old content")) << printed;
}

TEST(SetupkitLdapEntryDrop, DropAllGoesChildrenFirstAndStopsAtARefusal) {
    const auto& dir = kitDirectory();
    ASSERT_TRUE(dir.ok);
    const std::string dz = "ou=dz,o=QuenthalRoot";
    dir.removeTree(dz);
    // cn=a, cn=a1 and cn=a2 form a chain three levels deep, beside cn=locked and a sibling with a
    // longer RDN. That last one is reached after the refusal, so its survival shows that the walk
    // stopped instead of skipping.
    ASSERT_EQ(dir.modify("dn: " + dz +
                         "\nobjectClass: organizationalUnit\n\n"
                         "dn: cn=a," +
                         dz +
                         "\nobjectClass: vqResourceRef\ncn: a\n\n"
                         "dn: cn=a1,cn=a," +
                         dz +
                         "\nobjectClass: vqResourceRef\ncn: a1\n\n"
                         "dn: cn=a2,cn=a1,cn=a," +
                         dz +
                         "\nobjectClass: vqResourceRef\ncn: a2\n\n"
                         "dn: cn=locked," +
                         dz +
                         "\nobjectClass: vqResourceRef\ncn: locked\n\n"
                         "dn: cn=zzzzzzzzzz," +
                         dz + "\nobjectClass: vqResourceRef\ncn: zzzzzzzzzz\n"),
              0);
    Ldap* ld = nullptr;
    ASSERT_EQ(setupCreateLdap(&ld, dir.urlFor("o=QuenthalRoot").c_str(), "admin",
                              dir.userPassword.c_str(), nullptr, nullptr),
              0);
    // The administrator may not delete cn=locked: the walk stops there. (slapd gives children
    // shorter RDNs first.)
    EXPECT_EQ(setupDropAllLdapEntries(ld, dz.c_str()), 50);
    // "1.1" asks for no attributes, so the output holds DNs and no attribute values could match by
    // chance.
    std::string left = dir.search(dz, "sub", "(objectClass=*)", "1.1");
    // "cn=a" is also the start of cn=a1 and cn=a2, so one check covers the whole chain.
    EXPECT_FALSE(has(left, "cn=a")) << left;
    EXPECT_TRUE(has(left, "cn=locked")) << left;
    EXPECT_TRUE(has(left, "cn=zzzzzzzzzz")) << left;
    EXPECT_TRUE(has(left, "dn: ou=dz")) << left;
    dir.removeTree("cn=locked," + dz);
    EXPECT_EQ(setupDropAllLdapEntries(ld, dz.c_str()), 0);
    EXPECT_EQ(dir.search(dz), "");
    // Deleting a missing entry gives the server's own 32, not the 153 of a read; without a
    // connection the answer is 144.
    EXPECT_EQ(setupDropLdapEntry(ld, dz.c_str()), 32);
    EXPECT_EQ(setupDropLdapEntry(nullptr, dz.c_str()), 144);
    destroyLdap(ld);
}

}  // namespace
