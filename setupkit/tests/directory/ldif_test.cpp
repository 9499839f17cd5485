// The LDIF reader on its own (the kit's deliberate differences from RFC 2849 included), and
// loading LDIF files into slapd: compared with ldapadd loading the same records, merged or
// replacing, and a failing record logged while the rest load.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "kit_directory.h"
#include "setupkit/ldap_connection.h"
#include "setupkit/ldif_entry.h"
#include "setupkit/setup_directory.h"
#include "setupkit/setup_log.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"

namespace {

using kitdirtest::kitDirectory;
using Record = std::map<std::string, std::vector<std::string>>;

// Checks the LDIF reader alone and then the loaders built on it. For the reader, readAll() turns a
// piece of text into maps that compare directly with the expected ones. For the loaders, the
// fixture binds as the administrator and prepares two empty subtrees, ou=d for the kit and ou=p
// for the same records loaded by the directory helper. The records carry DNs relative to a base,
// which the loader appends. Results are then judged by return code, by the install log and by the
// helper's searches.
bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// read() delivers the first record and nextEntry() each later one, both returning 0 as long as
// there is one. A file that cannot be read would look like an empty one here, as both give no
// records.
std::vector<Record> readAll(const std::string& content, std::vector<bool>* refused = nullptr) {
    vqtest::TempDir dir("vqkit-ldif");
    vqtest::writeFile(dir / "in.ldif", content);
    LdifEntry ldif;
    std::vector<Record> records;
    for (int rc = ldif.read((dir / "in.ldif").c_str()); rc == 0; rc = ldif.nextEntry()) {
        // The record is copied out before the next one is read. The map sorts by name, so the
        // order of attributes is not compared, but the order of the values under one name is.
        Record r;
        for (int i = 0; i < ldif.numList(); ++i) {
            const char* name = ldif.list(i);
            for (int k = 0; k < ldif.numListItems(name); ++k)
                r[name].push_back(ldif.getListItem(name, k));
        }
        records.push_back(r);
        // The refusal is asked for record by record, inside the loop, since it describes the
        // current record.
        if (refused != nullptr) refused->push_back(ldif.refusal() != nullptr);
    }
    return records;
}

// records is the complete expected result, so one record too many fails just like a wrong value.
struct ReaderCase {
    const char* what;
    const char* content;
    std::vector<Record> records;
};

// RFC 2849 drops one blank from a continuation line; this reader drops them all, so "abc" followed
// by "  xyz" gives "abcxyz" and not "abc xyz". A base64 value is joined across its lines before it
// is decoded. After a line without a colon, the continuation that follows is ignored as well and
// does not reach the earlier attribute. Repeated values differing only in case are kept once, and
// "CN: b" joins the list under the first spelling, cn.
TEST(SetupkitLdif, ReaderCases) {
    const ReaderCase cases[] = {
        {"blank lines and a comment between records do not split the first",
         "dn: cn=a\ncn: a\n# inside\nsn: s\n\n\n# between\ndn: cn=b\n",
         {{{"dn", {"cn=a"}}, {"cn", {"a"}}, {"sn", {"s"}}}, {{"dn", {"cn=b"}}}}},
        {"a continuation drops all its leading white space",
         "description: abc\n  xyz\n",
         {{{"description", {"abcxyz"}}}}},
        {"names are trimmed, values keep trailing blanks", "cn : Name \n", {{{"cn", {"Name "}}}}},
        {"a last line without a line feed",
         "dn: cn=a\ncn: xyz",
         {{{"dn", {"cn=a"}}, {"cn", {"xyz"}}}}},
        {"CRLF line ends",
         "dn: cn=a\r\ncn: x\r\n  y\r\n\r\ndn: cn=b\r\n",
         {{{"dn", {"cn=a"}}, {"cn", {"xy"}}}, {{"dn", {"cn=b"}}}}},
        {"base64 values are decoded",
         "dn:: Y249YQ==\ndescription:: aGVsbG8g\n d29ybGQ=\n",
         {{{"dn", {"cn=a"}}, {"description", {"hello world"}}}}},
        {"a line without a colon ends the attribute",
         "description: a\nnocolon\n more\ncn: c\n",
         {{{"description", {"a"}}, {"cn", {"c"}}}}},
        {"values are kept once, without regard to case",
         "cn: A\ncn: a\nCN: b\n",
         {{{"cn", {"A", "b"}}}}},
        {"blank lines before a record are skipped", "\n \t\n\ncn: x\n", {{{"cn", {"x"}}}}},
        {"an empty file has no record", "", {}},
    };
    for (const ReaderCase& c : cases) EXPECT_EQ(readAll(c.content), c.records) << c.what;
}

TEST(SetupkitLdif, ValuesNotReadAreRefused) {
    std::vector<bool> refused;
    auto records = readAll(
        "dn: cn=a\njpegPhoto:< file:///etc/passwd\n\ndn: cn=b\ncn:: %%%\n\n"
        "dn: cn=c\ncn: c\n",
        &refused);
    // A refused value does not end the reading: all three records arrive, the first two flagged,
    // and the flag is clear again for the third.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(refused, (std::vector<bool>{true, true, false}));
    // A value given by URL is left out of the record entirely and is not stored as text.
    EXPECT_EQ(records[0].count("jpegPhoto"), 0u);
}

TEST(SetupkitLdif, BlankHelpers) {
    EXPECT_TRUE(LdifEntry::isBlank(" \t\r\n\v\f"));
    EXPECT_TRUE(LdifEntry::isBlank(""));
    // The byte 0xa0 is the no-break space in Latin-1. It counts as content, so a line holding it
    // is not a blank one.
    EXPECT_FALSE(LdifEntry::isBlank(" \xa0"));
    // stripBlank() works in place, so it needs writable arrays and not string literals.
    char both[] = "  a b \t";
    // 1 strips both ends and 0 just the front, the way values keep their trailing blanks in the
    // reader. The blank between a and b stays in either case.
    LdifEntry::stripBlank(both, 1);
    EXPECT_STREQ(both, "a b");
    char lead[] = "\t a b ";
    LdifEntry::stripBlank(lead, 0);
    EXPECT_STREQ(lead, "a b ");
    LdifEntry none;
    // Without a file read first there is no next record; the answer is -1, as it is for a null or
    // missing path.
    EXPECT_EQ(none.nextEntry(), -1);
    EXPECT_EQ(none.read(nullptr), -1);
    EXPECT_EQ(none.read("/nonexistent/file.ldif"), -1);
}

class SetupkitLdifLoad : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok);
        // Both subtrees are removed and made anew, so entries left by an interrupted run can
        // neither block an add nor show up in a comparison.
        for (const char* ou : {"ou=d,o=QuenthalRoot", "ou=p,o=QuenthalRoot"}) {
            dir_.removeTree(ou);
            ASSERT_EQ(dir_.modify(std::string("dn: ") + ou + "\nobjectClass: organizationalUnit\n"),
                      0);
        }
        LdapError error;
        ld_ = new Ldap(error, dir_.urlFor("o=QuenthalRoot").c_str(), "admin",
                       dir_.userPassword.c_str(), nullptr, nullptr);
        ASSERT_EQ(error.code, 0);
    }
    void TearDown() override {
        // ld_ starts as null, so this is harmless when SetUp stopped before connecting.
        delete ld_;
        dir_.removeTree("ou=d,o=QuenthalRoot");
        dir_.removeTree("ou=p,o=QuenthalRoot");
    }
    // Makes the two subtrees comparable: where their DNs or their own ou value differ, both get
    // the same placeholder, so any difference left comes from the loading.
    std::string tree(const std::string& base) const {
        // "*" asks for the user attributes only. Operational ones, such as creation times, would
        // differ between the two loads.
        std::string out = dir_.search(base, "sub", "(objectClass=*)", "'*'");
        out = std::regex_replace(out, std::regex("ou=[dp],o=QuenthalRoot"), "<base>");
        return std::regex_replace(out, std::regex("\nou: [dp]\n"), "\nou: <base>\n");
    }

    const kitdirtest::KitDirectory& dir_ = kitDirectory();
    Ldap* ld_ = nullptr;
    vqtest::TempDir tmp_{"vqkit-ldif"};
};

TEST_F(SetupkitLdifLoad, LoadsAsLdapaddDoes) {
    std::string ldif =
        vqtest::readFile(std::string(VQ_TEST_DATA_DIR) + "/directory/product-entries.ldif");
    // ldapadd reads the records with their whole DNs; the kit reads them with CRLF line ends
    // and puts them below its base.
    std::string whole =
        std::regex_replace(ldif, std::regex("\ndn: (.*)\n"), "\ndn: $1,ou=p,o=QuenthalRoot\n");
    ASSERT_EQ(dir_.modify(whole), 0);
    std::string crlf = std::regex_replace(ldif, std::regex("\n"), "\r\n");
    vqtest::writeFile(tmp_ / "crlf.ldif", crlf);
    // The base is written with a blank after the comma, and the entries still have to land below
    // ou=d as searched for without it.
    EXPECT_EQ(
        setupUpdateLdifEntries(ld_, "ou=d, o=QuenthalRoot", (tmp_ / "crlf.ldif").c_str(), nullptr),
        0);
    std::string kit = tree("ou=d,o=QuenthalRoot");
    std::string peer = tree("ou=p,o=QuenthalRoot");
    EXPECT_EQ(kit, peer);
    // Two empty trees would also be equal, so this and the next check make sure there was content.
    // The double colon is how ldapsearch marks a value it prints as base64.
    EXPECT_TRUE(has(kit, "description:: R3LDvMOfZSwgd29ybGQ=")) << kit;
    EXPECT_TRUE(has(kit, "description: first line of a long text that goes on and on")) << kit;
}

TEST_F(SetupkitLdifLoad, MergesOrReplacesExistingEntries) {
    ASSERT_EQ(dir_.modify("dn: cn=g,ou=d,o=QuenthalRoot\nobjectClass: groupOfUniqueNames\n"
                          "objectClass: vqApplication\ncn: g\ndescription: kept by a merge\n"
                          "uniqueMember: cn=a,o=QuenthalRoot\n"),
              0);
    vqtest::writeFile(
        tmp_ / "g.ldif",
        "dn: cn=g\nuniquemember: cn=b,o=QuenthalRoot\nvqClassname: com.example.Main\n");
    // The older name merges.
    EXPECT_EQ(
        insertLdifEntries(ld_, "ou=d, o=QuenthalRoot", (tmp_ / "g.ldif").c_str(), "suite-1.0"), 0);
    std::string merged = dir_.search("cn=g,ou=d,o=QuenthalRoot");
    EXPECT_TRUE(has(merged, "uniqueMember: cn=a,o=QuenthalRoot")) << merged;
    EXPECT_TRUE(has(merged, "uniqueMember: cn=b,o=QuenthalRoot")) << merged;
    EXPECT_TRUE(has(merged, "description: kept by a merge")) << merged;
    EXPECT_TRUE(has(merged, "vqClassname: com.example.Main@suite-1.0")) << merged;

    // A replacing record must bring its own objectClass, since the old content goes. It need not
    // bring cn, which names the entry and stays.
    vqtest::writeFile(tmp_ / "r.ldif",
                      "dn: cn=g\nobjectClass: groupOfUniqueNames\nseeAlso: cn=s\n");
    EXPECT_EQ(
        setupReplaceLdifEntries(ld_, "ou=d, o=QuenthalRoot", (tmp_ / "r.ldif").c_str(), nullptr),
        0);
    std::string replaced = dir_.search("cn=g,ou=d,o=QuenthalRoot");
    EXPECT_TRUE(has(replaced, "cn: g")) << replaced;
    EXPECT_TRUE(has(replaced, "seeAlso: cn=s")) << replaced;
    EXPECT_FALSE(has(replaced, "uniqueMember")) << replaced;
    EXPECT_FALSE(has(replaced, "description")) << replaced;
}

TEST_F(SetupkitLdifLoad, AFailingRecordIsLoggedAndTheRestLoad) {
    std::string log = tmp_ / "install.log";
    ASSERT_EQ(setupSetLogFile(log.c_str()), 1);
    // Records one and three are good, two has an attribute the server does not know, and four has
    // a value given by URL, which is refused.
    vqtest::writeFile(
        tmp_ / "three.ldif",
        "dn: cn=one\nobjectClass: vqResourceRef\ncn: one\n\n"
        "dn: cn=two\nobjectClass: vqResourceRef\ncn: two\nnoSuchAttribute: x\n\n"
        "dn: cn=three\nobjectClass: vqResourceRef\ncn: three\n\n"
        "dn: cn=four\nobjectClass: vqResourceRef\ncn: four\nphoto:< file:///etc/passwd\n");
    // The result is the last record's: here the refused one.
    EXPECT_EQ(
        setupUpdateLdifEntries(ld_, "ou=d, o=QuenthalRoot", (tmp_ / "three.ldif").c_str(), nullptr),
        21);
    std::string text = vqtest::readFile(log);
    // The log names the full DN, with the base joined on after a comma and a blank.
    EXPECT_TRUE(has(text, "[ldif] Fatal updating dn: cn=two, ou=d, o=QuenthalRoot")) << text;
    EXPECT_TRUE(has(text, "cn=four, ou=d, o=QuenthalRoot")) << text;
    std::string loaded = dir_.search("ou=d,o=QuenthalRoot", "one", "(objectClass=*)", "1.1");
    EXPECT_TRUE(has(loaded, "cn=one")) << loaded;
    EXPECT_FALSE(has(loaded, "cn=two")) << loaded;
    EXPECT_TRUE(has(loaded, "cn=three")) << loaded;
    // A refused record is left out whole: cn=four is not loaded without its photo either.
    EXPECT_FALSE(has(loaded, "cn=four")) << loaded;

    // Without its fourth record the file's result is the third's.
    vqtest::writeFile(tmp_ / "two.ldif",
                      "dn: cn=five\nobjectClass: vqResourceRef\ncn: five\nnoSuchAttribute: x\n\n"
                      "dn: cn=six\nobjectClass: vqResourceRef\ncn: six\n");
    // The result is 0 although cn=five failed. A 0 therefore speaks for the last record alone, and
    // earlier failures have to be looked up in the log.
    EXPECT_EQ(
        setupUpdateLdifEntries(ld_, "ou=d, o=QuenthalRoot", (tmp_ / "two.ldif").c_str(), nullptr),
        0);
    // Without a connection nothing is loaded. The missing file below gives the same 144, so the
    // code alone does not tell the two apart.
    EXPECT_EQ(setupUpdateLdifEntries(nullptr, nullptr, (tmp_ / "two.ldif").c_str(), nullptr), 144);
    EXPECT_EQ(setupUpdateLdifEntries(ld_, nullptr, (tmp_ / "missing.ldif").c_str(), nullptr), 144);
}

TEST_F(SetupkitLdifLoad, PluginLoaderConnectsLoadsAndDisconnects) {
    vqtest::writeFile(tmp_ / "plugin.ldif",
                      "dn: cn=plugin\nobjectClass: vqResourceRef\ncn: plugin\n");
    std::string url = dir_.urlFor("o=QuenthalRoot");
    // This loader makes its own connection from the URL, so a wrong password comes back as the
    // connection's 146 and no record is tried.
    EXPECT_EQ(setupInsertPluginLdifEntries(url.c_str(), "ou=d, o=QuenthalRoot", "admin", "wrong",
                                           (tmp_ / "plugin.ldif").c_str()),
              146);
    EXPECT_EQ(insertPluginLdifEntries(url.c_str(), "ou=d, o=QuenthalRoot", "admin",
                                      dir_.userPassword.c_str(), (tmp_ / "plugin.ldif").c_str()),
              0);
    // The record said just "cn=plugin"; finding it below ou=d shows that the base was appended
    // here too.
    EXPECT_TRUE(has(dir_.search("cn=plugin,ou=d,o=QuenthalRoot"), "cn: plugin"));
}

}  // namespace
