// The host's access control without a request: rules and the URLs and methods they cover, list
// concatenation and reference counts, user databases of crypt(3) hashes made by openssl, and the
// evaluation codes of ACL_Authorize.
#include <gtest/gtest.h>

#include <string>

#include "vqapi.h"
#include "vqhost_seam.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"

namespace {

class WebhostAclTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir = new vqtest::TempDir("webhost-acl");
        std::string carol = vqtest::captureLine("openssl passwd -6 -salt carolsalt 'pa:ss word'");
        std::string dave = vqtest::captureLine("openssl passwd -5 -salt davesalt other");
        vqtest::writeFile(dir->file("users"), "carol:" + carol + ":editor,viewer\r\ndave:" + dave +
                                                  ":viewer\nlocked:*:editor\nnoroles:" + dave +
                                                  "\n");
        startError = vqhost::startFromText(
            "VirtualServer id=vs1 userdb-users=users userdb-gone=missing-file\n", dir->path());
    }
    void SetUp() override { ASSERT_EQ(startError, ""); }
    static VqVirtualServer* vs() { return conf_get_vs(0); }

    static vqtest::TempDir* dir;
    static std::string startError;
};

vqtest::TempDir* WebhostAclTest::dir = nullptr;
std::string WebhostAclTest::startError;

TEST_F(WebhostAclTest, UserDatabases) {
    void* handle = nullptr;
    EXPECT_EQ(ACL_UserDBLookup(nullptr, vs(), "users", &handle), -1);
    EXPECT_NE(handle, nullptr);
    EXPECT_EQ(ACL_UserDBLookup(nullptr, vs(), "others", nullptr), -2);
    EXPECT_EQ(ACL_UserDBLookup(nullptr, vs(), nullptr, nullptr), -2);

    struct {
        const char* user;
        const char* password;
        const char* database;
        int answer;
    } const logins[] = {
        {"carol", "pa:ss word", "users", 1},  // SHA-512 hash, ':' in the password
        {"dave", "other", "users", 1},        // SHA-256 hash
        {"carol", "pa:ss wor", "users", 0},
        {"carol", "", "users", 0},
        {"car", "pa:ss word", "users", 0},  // a prefix of a name is no name
        {"locked", "", "users", 0},
        {"locked", "*", "users", 0},
        {"carol", "pa:ss word", "gone", -1},  // the file cannot be read
        {"carol", "pa:ss word", "others", -1},
    };
    for (const auto& l : logins)
        EXPECT_EQ(ACL_Authenticate(l.user, l.password, vs(), l.database, 1), l.answer)
            << l.user << " " << l.password << " " << l.database;
    EXPECT_EQ(ACL_IsUserInRole(vs(), "users", "carol", "viewer"), 1);
    EXPECT_EQ(ACL_IsUserInRole(vs(), "users", "dave", "editor"), 0);
    EXPECT_EQ(ACL_IsUserInRole(vs(), "users", "noroles", "viewer"), 0);
    EXPECT_EQ(ACL_IsUserInRole(vs(), "users", "nobody", "viewer"), 0);
}

TEST_F(WebhostAclTest, RulesListsAndVerdicts) {
    // Editors for /shop/admin/ and below (GET and POST only); any user for *.jsp under /shop.
    ACLListHandle* list =
        ACL_GenerateWebAppACL(nullptr, "/shop", "/admin/*", "basic", "Shop", "users", "GET, POST",
                              "editor", nullptr, nullptr, nullptr);
    ASSERT_NE(list, nullptr);
    ACLListHandle* jsp = ACL_GenerateWebAppACL(nullptr, "/shop", "*.jsp", "basic", nullptr, "users",
                                               nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(jsp, nullptr);
    EXPECT_EQ(ACL_ListConcat(nullptr, list, jsp, 0), 2);
    ACL_ListDecrement(nullptr, jsp);
    EXPECT_EQ(ACL_ListConcat(nullptr, list, nullptr, 0), -1);
    // No pattern gives no list.
    EXPECT_EQ(ACL_GenerateWebAppACL(nullptr, "/shop", nullptr, "basic", nullptr, "users", nullptr,
                                    nullptr, nullptr, nullptr, nullptr),
              nullptr);

    struct {
        const char* uri;
        const char* method;
        const char* user;
        int required, verdict;
    } const cases[] = {
        {"/shop/admin", "GET", "carol", 1, 0},
        {"/shop/admin/users", "POST", "carol", 1, 0},
        {"/shop/admin/users", "GET", "dave", 1, 1},  // no editor role
        {"/shop/admin/users", "GET", nullptr, 1, 1},
        {"/shop/admin/users", "DELETE", nullptr, 0, 0},  // a method the rule does not cover
        {"/shop/administrators", "GET", nullptr, 0, 0},
        {"/shop/page.jsp", "GET", "dave", 1, 0},
        {"/shop/page.jsp", "GET", "nobody", 1, 1},
        {"/shopping/page.jsp", "GET", nullptr, 0, 0},  // another context
        {"/shop/page.jspx", "GET", nullptr, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        EXPECT_EQ(ACL_IsAuthRequired(list, c.uri, c.method), c.required);
        EXPECT_EQ(ACL_Authorize(list, vs(), c.uri, c.method, c.user), c.verdict);
    }

    // A method the server cannot check refuses everyone under its pattern, whatever the login
    // (and only there).
    for (const char* method : {"digest", "CLIENT-CERT", "ssl"}) {
        SCOPED_TRACE(method);
        ACLListHandle* unchecked =
            ACL_GenerateWebAppACL(nullptr, "/vault", "/*", method, nullptr, "users", nullptr,
                                  nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(unchecked, nullptr);
        EXPECT_EQ(ACL_IsAuthRequired(unchecked, "/vault/x", "GET"), 1);
        for (const char* user : {"carol", "dave", static_cast<const char*>(nullptr)})
            EXPECT_EQ(ACL_Authorize(unchecked, vs(), "/vault/x", "GET", user), 1);
        EXPECT_EQ(ACL_IsAuthRequired(unchecked, "/vaults", "GET"), 0);
        EXPECT_EQ(ACL_Authorize(unchecked, vs(), "/vaults", "GET", nullptr), 0);
        ACL_ListDecrement(nullptr, unchecked);
    }

    // A database that cannot be read is an evaluation error, not a refusal.
    ACLListHandle* gone = ACL_GenerateWebAppACL(nullptr, "", "/", "basic", nullptr, "gone", nullptr,
                                                nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(ACL_Authorize(gone, vs(), "/any", "GET", "carol"), 2);
    // A rule without a login method lets everything through.
    ACLListHandle* open = ACL_GenerateWebAppACL(nullptr, "", "/", nullptr, nullptr, nullptr,
                                                nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(ACL_IsAuthRequired(open, "/any", "GET"), 0);
    EXPECT_EQ(ACL_Authorize(open, vs(), "/any", "GET", nullptr), 0);

    // The virtual server keeps a reference of its own: the list outlives the creator's.
    INTvs_set_acllist(vs(), list);
    ACL_ListDecrement(nullptr, list);
    EXPECT_EQ(ACL_IsAuthRequired(static_cast<ACLListHandle*>(INTvs_get_acllist(vs())),
                                 "/shop/x.jsp", "GET"),
              1);
    INTvs_set_acllist(vs(), gone);  // drops the last reference of the first list
    ACL_ListDecrement(nullptr, gone);
    INTvs_set_acllist(vs(), nullptr);
    ACL_ListDecrement(nullptr, open);
}

}  // namespace
