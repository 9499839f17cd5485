// The setup function interface: files and directories, settings, the server root's directory
// settings, URL and domain forms, hosts and ports, programs, time and name lists. Peers: df for
// free space, a Python socket holding a port, date -u, ldapurl, and the LDAP tests' slapd.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "ldap_test_support.h"
#include "setupkit/setup_functions.h"
#include "setupkit/setup_log.h"
#include "vq_sysinfo.h"
#include "vqtest/c_handle.h"
#include "vqtest/child.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/loopback_listener.h"
#include "vqtest/temp_dir.h"

// Declared by hand with C linkage, because the definition is compiled as C and its name would not
// link otherwise.
extern "C" int vqSetupApiFromC(void);

namespace {

using vqtest::capture;
using vqtest::captureLine;
using vqtest::fileExists;
using vqtest::quote;
using vqtest::readFile;
using vqtest::TempDir;
using vqtest::writeFile;
using Text = vqtest::CHandle<char, setupFree>;

// Takes ownership: the text is freed when the holder goes out of scope, after the copy is made.
// Null becomes "(null)", so the tables below can expect null and tell it from an empty text. A
// text may be passed here once only.
std::string take(char* text) {
    Text held(text);
    return held ? std::string(held.get()) : std::string("(null)");
}

TEST(SetupkitFunctionsC, HeadersServeC) {
    // A failure shows the number of the first check that failed on the C side.
    EXPECT_EQ(vqSetupApiFromC(), 0);
}

// ---- Files and directories ----

TEST(SetupkitFunctionsFiles, TestsCreationAndListings) {
    TempDir dir;
    writeFile(dir / "file", "x");
    mkdir((dir / "empty").c_str(), 0755);
    EXPECT_EQ(setupFileExists((dir / "file").c_str()), 1);
    // A directory exists but is not a file, so the answer is 0, the same as for a missing name.
    EXPECT_EQ(setupFileExists(dir.path().c_str()), 0);
    EXPECT_EQ(setupFileExists((dir / "none").c_str()), 0);
    EXPECT_EQ(setupDirExists(dir.path().c_str()), 1);
    EXPECT_EQ(setupDirExists((dir / "file").c_str()), 0);
    EXPECT_EQ(setupIsDirEmpty((dir / "empty").c_str()), 1);
    EXPECT_EQ(setupIsDirEmpty(dir.path().c_str()), 0);

    // Missing parents are made as well: neither a nor a/b exists yet.
    EXPECT_EQ(setupCreateDir((dir / "a/b/c").c_str(), 0750), 0);
    struct stat st;
    ASSERT_EQ(stat((dir / "a/b/c").c_str(), &st), 0);
    // The comparison is exact, so it needs a umask that takes nothing from 0750, such as 022 or
    // 027.
    EXPECT_EQ(st.st_mode & 0777, 0750u);
    EXPECT_EQ(setupCreateDir((dir / "a/b/c").c_str(), 0750), 0);  // already there
    // A plain file in the middle of the path gives -2, a different code from the missing write
    // permission below.
    EXPECT_EQ(setupCreateDir((dir / "file/b/c").c_str(), 0755), -2);
    // Not writable: only an unprivileged user sees it.
    chmod((dir / "a").c_str(), 0755);
    // The child may run under another user ID, so the temporary directory must let others through
    // to reach "a".
    chmod(dir.path().c_str(), 0755);
    const vqtest::ChildResult child = vqtest::runInChild([&] {
        // Root could write anywhere, so it gives up its rights first. The group goes before the
        // user, since after setuid the process may no longer change its group. Status 100 marks a
        // failed change and cannot be taken for a result of the call.
        if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
        // An exit status cannot carry a negative number, so the result is negated: -3 arrives as
        // 3.
        _exit(-setupCreateDir((dir / "a").c_str(), 0755));
    });
    EXPECT_EQ(child.status, 3);

    std::set<std::string> files, subdirs, prefixed;
    // Room for the longest file name and its terminating null.
    char name[NAME_MAX + 1];
    // A first argument of 0 starts a listing and 1 continues it; a zero result ends the loop. Sets
    // are compared because the order of directory entries is not fixed. Subdirectories are listed
    // too, but "." and ".." are not.
    for (int next = 0; setupGetNextFileInDirectory(next, dir.path().c_str(), name); next = 1)
        files.insert(name);
    EXPECT_EQ(files, (std::set<std::string>{"a", "empty", "file"}));
    // Continuing after the end must go on giving 0.
    EXPECT_EQ(setupGetNextFileInDirectory(1, dir.path().c_str(), name), 0);  // ended
    for (int next = 0; setupGetNextSubDirectory(next, dir.path().c_str(), name, nullptr); next = 1)
        subdirs.insert(name);
    EXPECT_EQ(subdirs, (std::set<std::string>{"a", "empty"}));
    // The last argument keeps only names that begin with it: "em" leaves "empty" and drops "a".
    for (int next = 0; setupGetNextSubDirectory(next, dir.path().c_str(), name, "em"); next = 1)
        prefixed.insert(name);
    EXPECT_EQ(prefixed, (std::set<std::string>{"empty"}));
    EXPECT_EQ(setupGetNextFileInDirectory(0, (dir / "none").c_str(), name), 0);

    char to[32];
    // The input holds both kinds of slash, so each direction has one to change and one to leave: 1
    // turns all into backslashes, 0 into forward slashes.
    EXPECT_EQ(setupConvertPathSlashes("a/b\\c", to, 1), 1);
    EXPECT_STREQ(to, "a\\b\\c");
    EXPECT_EQ(setupConvertPathSlashes("a/b\\c", to, 0), 1);
    EXPECT_STREQ(to, "a/b/c");
    EXPECT_EQ(setupConvertPathSlashes(nullptr, to, 0), 0);
}

// The tree to delete holds links to a directory and to a file outside it. The links must go while
// their targets keep their contents.
TEST(SetupkitFunctionsFiles, DeleteDirNeverFollowsLinks) {
    TempDir dir;
    const std::string outside = dir / "outside", tree = dir / "tree";
    ASSERT_EQ(setupCreateDir((outside + "/keep").c_str(), 0755), 0);
    writeFile(outside + "/keep/precious", "data");
    writeFile(outside + "/alone", "data");
    ASSERT_EQ(setupCreateDir((tree + "/x/y").c_str(), 0755), 0);
    writeFile(tree + "/x/y/file", "1");
    writeFile(tree + "/top", "2");
    ASSERT_EQ(symlink(outside.c_str(), (tree + "/x/to_dir").c_str()), 0);
    ASSERT_EQ(symlink((outside + "/alone").c_str(), (tree + "/to_file").c_str()), 0);
    // Opening a fifo for reading can wait for a writer, so a deletion that opened each entry could
    // hang here.
    ASSERT_EQ(mkfifo((tree + "/x/fifo").c_str(), 0600), 0);
    chmod((tree + "/x/y").c_str(), 0500);  // root removes it anyway; the entry is what counts

    EXPECT_EQ(setupDeleteDir(tree.c_str()), 0);
    EXPECT_FALSE(fileExists(tree));
    // The directory link sits two levels down in the tree, so this would fail if the recursion
    // entered it.
    EXPECT_EQ(readFile(outside + "/keep/precious"), "data");
    EXPECT_EQ(readFile(outside + "/alone"), "data");

    // A link given as the path goes itself; so does a plain file.
    ASSERT_EQ(symlink(outside.c_str(), (dir / "link").c_str()), 0);
    EXPECT_EQ(setupDeleteDir((dir / "link").c_str()), 0);
    EXPECT_EQ(readFile(outside + "/keep/precious"), "data");
    EXPECT_EQ(setupDeleteDir((outside + "/alone").c_str()), 0);
    EXPECT_FALSE(fileExists(outside + "/alone"));
    // A missing path is reported as -1, unlike a deletion that had something to remove.
    EXPECT_EQ(setupDeleteDir((dir / "none").c_str()), -1);
}

TEST(SetupkitFunctionsFiles, FreeSpaceAgreesWithDf) {
    TempDir dir;
    // The result is in kilobytes, which is why df is asked with -k.
    const long ours = setupGetDiskFreeSpace(dir.path().c_str());
    // tail drops the heading that df prints above the number.
    const long df = std::atol(
        captureLine("df --output=avail -k " + quote(dir.path()) + " | tail -n 1").c_str());
    // If df or the pipeline failed, atol would give 0; stopping here keeps that from looking like
    // a wrong answer of the function.
    ASSERT_GT(df, 0);
    // Other programs write meanwhile: allow 1% or 64 MB of drift.
    EXPECT_NEAR(static_cast<double>(ours), static_cast<double>(df),
                std::max(65536.0, static_cast<double>(df) / 100));
    // A path that does not exist has 0 free, not a negative code.
    EXPECT_EQ(setupGetDiskFreeSpace((dir / "none").c_str()), 0);
}

// ---- Settings ----

TEST(SetupkitFunctionsSettings, GetFileString) {
    TempDir dir;
    const std::string path = dir / "ldap.conf";
    // A key of 5000 characters makes a line longer than common fixed buffers, so a reader that
    // cuts lines would miss it or its value.
    const std::string longKey(5000, 'k');
    // The order of the lines matters: "admnmX" stands before "admnm" to show prefix matching, and
    // the second "admnm" must never be returned. One line ends in a carriage return and one has
    // blanks around its value; neither may reach the result.
    writeFile(path,
              "# remark\n"
              "admnmX  other\n"
              "admnm  cn=Directory Manager\n"
              "admnm  second\n"
              "ConfigURL ldap://h:389/o=QuenthalRoot\r\n"
              "AdminDomain:example.com\n"
              "port=  1389  \n"
              "list: a;b c\n"
              "timeout=30\n" +
                  longKey + " long\n");
    // A blank inside the key makes it exact: "admnm " passes over "admnmX" and finds the first
    // real entry. With a null separator the rest of the line comes back whole, so "timeout" gives
    // "=30".
    const struct {
        const char* key;
        const char* separator;
        const char* expected;
    } cases[] = {
        {"admnm ", " ", "cn=Directory Manager"},
        {"admnm", " ", "X  other"},  // the key is a prefix: "admnmX" matches first
        {"ConfigURL", " ", "ldap://h:389/o=QuenthalRoot"},
        {"AdminDomain", ":", "example.com"},
        {"port", "=", "1389"},
        {"list", ": ;", "a"},  // a longer separator: the first token
        {"timeout", nullptr, "=30"},
        {longKey.c_str(), " ", "long"},
        {"missing", " ", "(null)"},
    };
    for (const auto& c : cases) {
        // Cut to 20 characters so that the long key does not flood a failure message.
        SCOPED_TRACE(std::string(c.key).substr(0, 20));
        EXPECT_EQ(take(setupGetFileString(c.key, c.separator, path.c_str())), c.expected);
    }
    // The blanks around 1389 do not disturb the number.
    EXPECT_EQ(setupGetFileInt("port", "=", path.c_str()), 1389);
    // A missing key gives -1, so a stored -1 could not be told from it.
    EXPECT_EQ(setupGetFileInt("missing", "=", path.c_str()), -1);
    EXPECT_EQ(setupGetFileString("admnm", " ", (dir / "none").c_str()), nullptr);
}

// A key's line is replaced where it stands, and a key that is not found has its line added at the
// end. All other lines must come through once and unchanged.
TEST(SetupkitFunctionsSettings, FileUpdateLinesKeepsEveryOtherLineOnce) {
    TempDir dir;
    const std::string path = dir / "ldap.conf";
    // A line longer than any buffer whose later part begins like a key: it must stay whole.
    const std::string longLine = "comment " + std::string(600, 'x') + "admnm not a key\n";
    // "ADMNM" is in capitals to show that keys match in any case, and the last line has no
    // newline, which must be added before a line can be appended after it.
    const std::string before = "host h\n" + longLine + "ADMNM  old\nport 389\nlast line";
    writeFile(path, before);
    // Two parallel arrays, each ended by null: the line at an index replaces the one that begins
    // with the key at that index.
    const char* keys[] = {"admnm", "suffix", nullptr};
    const char* lines[] = {"admnm  cn=new", "suffix o=x", nullptr};
    EXPECT_EQ(setupFileUpdateLines(keys, lines, path.c_str()), 0);
    EXPECT_EQ(readFile(path),
              "host h\n" + longLine + "admnm  cn=new\nport 389\nlast line\nsuffix o=x\n");

    // A missing file starts empty; an unreadable one is left alone.
    EXPECT_EQ(setupFileUpdateLines(keys, lines, (dir / "new.conf").c_str()), 0);
    EXPECT_EQ(readFile(dir / "new.conf"), "admnm  cn=new\nsuffix o=x\n");
    // A directory can be named but not read as a file, which gives 1. A file whose parent
    // directory is missing gives 2, as it cannot be created.
    EXPECT_EQ(setupFileUpdateLines(keys, lines, dir.path().c_str()), 1);
    EXPECT_EQ(setupFileUpdateLines(keys, lines, (dir / "no/such/file").c_str()), 2);
}

TEST(SetupkitFunctionsSettings, InfoFileValues) {
    TempDir dir;
    const std::string path = dir / "setup.inf";
    // Both sections have the same keys with different values, so a lookup that ignored the section
    // would return the wrong one.
    writeFile(path, "[General]\nName = top\nCount = 7\n[Sales]\nName = s\nCount = x\n");
    const struct {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"General", "Name", "top"},
        {"general", "Name", "dflt"},  // compared exactly here: a
                                      // section, and there is none
        {"Sales", "name", "s"},
        {"Sales", "Other", "dflt"},
        {"Nowhere", "Name", "dflt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        // Through take, a null result would read "(null)" and so could not pass for the default.
        EXPECT_EQ(take(setupGetInfString(c.section, c.key, "dflt", path.c_str())), c.expected);
    }
    // A null default comes back as null, so a caller can tell a missing key from an empty value.
    EXPECT_EQ(setupGetInfString("Sales", "Other", nullptr, path.c_str()), nullptr);
    EXPECT_EQ(take(setupGetInfString("General", "Name", "dflt", (dir / "none").c_str())), "dflt");
    EXPECT_EQ(setupGetInfInt("GENERAL", "Count", -5, path.c_str()), 7);  // any case here
    EXPECT_EQ(setupGetInfInt("Sales", "Count", -5, path.c_str()), 0);    // atoi("x")
    // A missing key gives the default, whereas a value that is not a number, just above, gives 0.
    EXPECT_EQ(setupGetInfInt("Sales", "None", -5, path.c_str()), -5);

    // Writing finds the section in any case: "GENERAL" changes [General], as the exact read
    // further down confirms.
    EXPECT_EQ(setupWriteInfString("GENERAL", "Name", "changed", path.c_str()), 1);
    // A section that does not exist yet is created along with its key.
    EXPECT_EQ(setupWriteInfInt("NewSection", "Port", 1389, path.c_str()), 1);
    EXPECT_EQ(setupWriteInfString("Sales", "Name", "t", path.c_str()), 1);
    EXPECT_EQ(take(setupGetInfString("General", "Name", "", path.c_str())), "changed");
    EXPECT_EQ(setupGetInfInt("NewSection", "Port", 0, path.c_str()), 1389);
    EXPECT_EQ(take(setupGetInfString("Sales", "Name", "", path.c_str())), "t");
    // The neighbour of a changed key has kept its value.
    EXPECT_EQ(take(setupGetInfString("Sales", "Count", "", path.c_str())), "x");
}

// Goes through the three files a server root spreads these settings over: first with none of them,
// then written and read back, then with entries in ldap.conf that outrank the others.
TEST(SetupkitFunctionsSettings, DefaultLdapInfoOfAServerRoot) {
    TempDir root;
    const std::string config = root / "shared/config";
    ASSERT_EQ(setupCreateDir(config.c_str(), 0755), 0);
    char *url = nullptr, *admin = nullptr, *domain = nullptr;
    // With no file there, all three results are null and not empty texts.
    setupGetDefaultLdapInfo(root.path().c_str(), &url, &admin, &domain);
    EXPECT_EQ(url, nullptr);
    EXPECT_EQ(admin, nullptr);
    EXPECT_EQ(domain, nullptr);

    // Written, then read back through the fallbacks (dbswitch.conf and ds.conf).
    writeFile(config + "/ldap.conf", "host h\nadmnm  old\n");
    // An old domain to be replaced and an unrelated line to be kept.
    writeFile(config + "/ds.conf", "AdminDomain:ou=old, o=QuenthalRoot\nother 1\n");
    setupSetDefaultLdapInfo(root.path().c_str(), "ldap://h:389/o=Quenthal%20Root", "cn=admin",
                            "example.com");
    // Each setting has its own file: the administrator goes to ldap.conf, the URL to
    // dbswitch.conf, which did not exist before, and the domain to ds.conf.
    EXPECT_EQ(readFile(config + "/ldap.conf"), "host h\nadmnm  cn=admin\n");
    EXPECT_EQ(readFile(config + "/dbswitch.conf"),
              "directory default ldap://h:389/o=Quenthal%20Root\n");
    EXPECT_EQ(readFile(config + "/ds.conf"), "AdminDomain:example.com\nother 1\n");
    setupGetDefaultLdapInfo(root.path().c_str(), &url, &admin, &domain);
    EXPECT_EQ(take(url), "ldap://h:389/o=Quenthal Root");  // escapes decoded
    EXPECT_EQ(take(admin), "cn=admin");
    EXPECT_EQ(take(domain), "example.com");

    // ldap.conf's own entries come first; a domain DN is reduced to its name.
    writeFile(config + "/ldap.conf",
              "ConfigURL ldap://c:1389/o=QuenthalRoot\nadmnm  cn=x\nAdminDomain:direct\n");
    writeFile(config + "/ds.conf", "AdminDomain:ou=Sales, o=QuenthalRoot\n");
    // A null pointer means that the administrator is not wanted. The other two still hold
    // addresses that take has freed, so the function has to overwrite them without reading or
    // freeing them.
    setupGetDefaultLdapInfo(root.path().c_str(), &url, nullptr, &domain);
    EXPECT_EQ(take(url), "ldap://c:1389/o=QuenthalRoot");
    // Both files name a domain now, and the one in ldap.conf wins over "Sales" in ds.conf.
    EXPECT_EQ(take(domain), "direct");
    writeFile(config + "/ldap.conf", "ConfigURL not-a-url%41\n");
    setupGetDefaultLdapInfo(root.path().c_str(), &url, nullptr, &domain);
    EXPECT_EQ(take(url), "not-a-url%41");  // only an LDAP URL is decoded
    // The new ldap.conf has no domain, so the one from ds.conf is used: "ou=Sales, o=QuenthalRoot"
    // is reduced to "Sales".
    EXPECT_EQ(take(domain), "Sales");
}

// ---- URL and domain forms ----

TEST(SetupkitFunctionsForms, UrlAndDomainForms) {
    // Each row names the function to call, so forms, their reverses and the older names share one
    // loop. An unusable URL gives "" while null gives null, shown as "(null)".
    const struct {
        char* (*form)(const char*);
        const char* in;
        const char* out;
    } cases[] = {
        {setupFormConfigLdapURL, "ldap://h:389/o=x", "ldap://h:389/o=QuenthalRoot"},
        {setupFormConfigLdapURL, "ldap://h:389", "ldap://h:389/o=QuenthalRoot"},
        {setupFormConfigLdapURL, "h:389", ""},
        {setupFormConfigLdapURL, "ldap:/h//x", ""},
        {setupFormConfigLdapURL, nullptr, "(null)"},
        {setupStripConfigLdapURL, "ldap://h:389/o=QuenthalRoot", "ldap://h:389/"},
        {setupStripConfigLdapURL, "ldap://h:389", "ldap://h:389/"},
        {setupStripConfigLdapURL, "h:389", ""},
        {setupFormAdminDomainDN, "sales", "ou=sales, o=QuenthalRoot"},
        {setupFormAdminDomainDN, "ou=sales, o=x", "ou=sales, o=x"},
        {setupFormAdminDomainDN, "a,b", "a,b"},
        // A plain name is one RDN value, whatever it holds.
        {setupFormAdminDomainDN, "sp \"q\";+x", "ou=sp \\22q\\22\\3B\\2Bx, o=QuenthalRoot"},
        {setupFormAdminDomainDN, "#a\\b<c ", "ou=\\23a\\5Cb\\3Cc\\20, o=QuenthalRoot"},
        {setupFormAdminDomainDN, " lead", "ou=\\20lead, o=QuenthalRoot"},
        {setupStripAdminDomainDN, "ou=Sales, o=QuenthalRoot", "Sales"},
        {setupStripAdminDomainDN, "ou=Sales", "ou=Sales"},
        {setupStripAdminDomainDN, "sales", "sales"},
        {setupStripAdminDomainDN, nullptr, "(null)"},
        // The older names forward.
        {formConfigLdapURL, "ldap://h:389", "ldap://h:389/o=QuenthalRoot"},
        {stripConfigLdapURL, "ldap://h:389", "ldap://h:389/"},
        {formAdminDomainDN, "sales", "ou=sales, o=QuenthalRoot"},
        {stripAdminDomainDN, "ou=Sales, o=QuenthalRoot", "Sales"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in != nullptr ? c.in : "(null)");
        EXPECT_EQ(take(c.form(c.in)), c.out);
    }
}

// ldapurl's view of a URL: "host port dn", the dn empty when the URL has none.
std::string ldapurlView(const std::string& url) {
    // Goes through the output line by line and keeps the three fields of interest. A field that is
    // not printed stays empty.
    std::string host, port, dn;
    const std::string out = capture("ldapurl -H " + quote(url));
    size_t at = 0;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        // The last line may lack its newline; it then ends with the output.
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(at, end - at);
        // The offsets are the lengths of the labels: 6 for "host: " and "port: ", 4 for "dn: ".
        if (line.rfind("host: ", 0) == 0) host = line.substr(6);
        if (line.rfind("port: ", 0) == 0) port = line.substr(6);
        if (line.rfind("dn: ", 0) == 0) dn = line.substr(4);
        at = end + 1;
    }
    return host + " " + port + " " + dn;
}

TEST(SetupkitFunctionsForms, ParseLdapUrlAgreesWithLdapurl) {
    // Together they cover a URL with everything, one with only a host, an escaped comma inside a
    // DN value, and a scope after the DN.
    const char* urls[] = {"ldap://h.example:1389/o=QuenthalRoot", "ldap://h.example",
                          "ldap://127.0.0.1:389/ou=a%2Cb,o=x", "ldap://h/o=x??sub"};
    for (const char* url : urls) {
        SCOPED_TRACE(url);
        char *host = nullptr, *dn = nullptr;
        // Starts at -1, which no accepted URL gives, so a port left unset would show.
        int port = -1;
        ASSERT_EQ(setupParseLdapUrl(url, &host, &port, &dn), 1);
        // Port 0 stands for the default port, which ldapurl shows as 389.
        const std::string ours = take(host) + " " + std::to_string(port == 0 ? 389 : port) + " " +
                                 (dn != nullptr ? take(dn) : std::string());
        EXPECT_EQ(ours, ldapurlView(url));
    }
    // Refused are null, a missing scheme, two other schemes, and a port above 65535.
    const char* refused[] = {nullptr, "h:389", "http://h/", "ldaps://h:636/o=x", "ldap://h:99999/"};
    for (const char* url : refused) {
        SCOPED_TRACE(url != nullptr ? url : "(null)");
        // The pointers are deliberately left holding freed addresses and the port holds 5. A
        // refusal must set them to null and 0 by itself, and must not free what it finds there.
        char *host = setupStrdup("x"), *dn = setupStrdup("y");
        setupFree(host);
        setupFree(dn);
        int port = 5;
        // Called by the older name, while the loop above used the newer one, so both are covered.
        EXPECT_EQ(ParseLdapUrl(url, &host, &port, &dn), 0);
        EXPECT_EQ(host, nullptr);
        EXPECT_EQ(dn, nullptr);
        EXPECT_EQ(port, 0);
    }
}

TEST(SetupkitFunctionsLdap, ServerCheckAgainstSlapd) {
    const vqldaptest::SlapdEnv& env = vqldaptest::sharedSlapd();
    // Without the server the test fails here; it is not skipped.
    ASSERT_FALSE(env.empty());
    // The base is the root DN without its first part: "cn=admin,dc=x" would give "dc=x".
    const std::string base =
        env.get("LDAPTEST_ROOTDN").substr(env.get("LDAPTEST_ROOTDN").find(',') + 1);
    const std::string rootDn = env.get("LDAPTEST_ROOTDN"), password = env.get("LDAPTEST_ROOTPW");
    const int port = env.portA();
    // Everything is right in this call. The refused calls after it change one thing each, the
    // base, the password or the port, so each zero has a single cause.
    EXPECT_EQ(
        setupIsValidLdapServer("127.0.0.1", port, base.c_str(), rootDn.c_str(), password.c_str()),
        1);
    EXPECT_EQ(IsValidLdapServer("127.0.0.1", port, base.c_str(), rootDn.c_str(), password.c_str()),
              1);
    EXPECT_EQ(setupIsValidLdapServer("127.0.0.1", port, ("ou=missing," + base).c_str(),
                                     rootDn.c_str(), password.c_str()),
              0);
    EXPECT_EQ(setupIsValidLdapServer("127.0.0.1", port, base.c_str(), rootDn.c_str(), "wrong"), 0);
    // A port where nobody listens must give a plain 0, like a wrong password.
    EXPECT_EQ(setupIsValidLdapServer("127.0.0.1", vqtest::closedPort(), base.c_str(),
                                     rootDn.c_str(), password.c_str()),
              0);
    // The URL the fixture gives parses to the same server.
    char *host = nullptr, *dn = nullptr;
    int parsedPort = 0;
    ASSERT_EQ(setupParseLdapUrl(env.get("LDAPTEST_URL_A").c_str(), &host, &parsedPort, &dn), 1);
    EXPECT_EQ(parsedPort, port);
    EXPECT_EQ(
        setupIsValidLdapServer(host, parsedPort, base.c_str(), rootDn.c_str(), password.c_str()),
        1);
    setupFree(host);
    setupFree(dn);
}

// The stored password form and folded base64 as a directory reads them: an entry of this run's own
// is added with ldapadd, its password as "{SHA}" and the stored form, its description as base64
// folded after "description:: ".
TEST(SetupkitFunctionsLdap, DirectoryReadsTheStoredFormAndFoldedBase64) {
    // The server is shared with other tests, so this one works in a subtree of its own and removes
    // it at the end.
    const vqldaptest::SlapdEnv& env = vqldaptest::sharedSlapd();
    ASSERT_FALSE(env.empty());
    // The process ID keeps runs against the same server apart. The parent "dc=a,dc=test" must
    // already exist there.
    const std::string ou = "ou=setupkit" + std::to_string(getpid()) + ",dc=a,dc=test";
    const std::string dn = "cn=Pw," + ou;
    std::string description;
    // Twelve times 13 bytes make 156, which is 208 characters in base64: too long for one line, so
    // folding is certain to be needed. The bytes above 127 would show any damage on the way.
    for (int i = 0; i < 12; ++i) description += "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac ";
    Text stored(setupSHA1_pw_enc("open sesame"));
    ASSERT_TRUE(stored);
    // Twice the input leaves room for base64, which grows by a third, and for the line breaks and
    // the final null.
    std::vector<char> folded(description.size() * 2 + 16);
    // The 14 is the length of "description:: ", the text already standing on the first line, so
    // that line is filled up less than the ones after it.
    setupBase64_Encode(reinterpret_cast<const unsigned char*>(description.data()), folded.data(),
                       static_cast<int>(description.size()), 14);
    // Makes sure that a fold really took place; otherwise the comparison below would prove nothing
    // about folding.
    ASSERT_NE(std::strchr(folded.data(), '\n'), nullptr);
    // The organizational unit comes first, because a directory refuses an entry whose parent does
    // not exist.
    const std::string ldif = "dn: " + ou + "\nobjectClass: organizationalUnit\n\n" + "dn: " + dn +
                             "\nobjectClass: inetOrgPerson\ncn: Pw\nsn: Pw\nuserPassword: {SHA}" +
                             stored.get() + "\ndescription:: " + folded.data() + "\n";
    const std::string admin = " -x -H " + quote(env.get("LDAPTEST_URL_A")) + " -D " +
                              quote(env.get("LDAPTEST_ROOTDN")) + " -w " +
                              quote(env.get("LDAPTEST_ROOTPW"));
    ASSERT_EQ(vqtest::runCommand("ldapadd" + admin + " >/dev/null", ldif).status, 0);

    vqldaptest::Dump read = vqldaptest::ldapsearchEntries(env, dn, "base");
    // Stops the test when the value is absent or split, before the first element is read.
    ASSERT_EQ(read[dn]["description"].size(), 1u);
    EXPECT_EQ(read[dn]["description"][0], description);
    // Logging in as the new entry makes the server itself check the password against the stored
    // form. The second call, one character longer, shows that it does not accept just anything.
    EXPECT_EQ(
        setupIsValidLdapServer("127.0.0.1", env.portA(), dn.c_str(), dn.c_str(), "open sesame"), 1);
    EXPECT_EQ(
        setupIsValidLdapServer("127.0.0.1", env.portA(), dn.c_str(), dn.c_str(), "open sesame!"),
        0);
    // -r removes the entry below the unit too, which a plain delete would refuse to do.
    EXPECT_EQ(vqtest::runCommand("ldapdelete -r" + admin + " " + quote(ou)).status, 0);
}

// ---- Hosts and ports ----

TEST(SetupkitFunctionsHost, DomainAndHostName) {
    TempDir dir;
    const std::string resolv = dir / "resolv.conf";
    // These two settings hold for the whole process and are taken back at the end of the test.
    vq_set_resolv_conf_path(resolv.c_str());
    vq_set_host_name("box");
    // One file covers several rules: "search" is not used, the keyword counts in any case, the
    // leading dot goes, only the first word is taken, and the first domain line wins over the
    // second.
    writeFile(resolv, "search a.example\nDOMAIN .Example.COM extra\ndomain second.example\n");
    EXPECT_EQ(take(setupGetNetworkDomain()), "Example.COM");
    // A name without a dot gets the domain added; one that has a dot already, as below, is
    // returned as it is.
    EXPECT_EQ(take(setupGetHostName()), "box.Example.COM");
    vq_set_host_name("box.other.example");
    EXPECT_EQ(take(setupGetHostName()), "box.other.example");
    // Null takes the overrides back, so later tests in this process do not inherit them.
    vq_set_host_name(nullptr);
    vq_set_resolv_conf_path(nullptr);
}

TEST(SetupkitFunctionsHost, PortHeldByPythonIsInUse) {
    // A port of every address, held by another process.
    vqtest::LoopbackListener holder(vqtest::LoopbackListener::Address::kAny);
    // The port is held by a child, so the check cannot rely on anything this process knows about
    // its own sockets.
    ASSERT_TRUE(holder.holdInChild());
    const int port = holder.port();
    EXPECT_EQ(setupIsValidNetworkPort(port), 0);
    // Once the holder is gone the same port must count as free, which shows that the zero before
    // came from the holder and not from the number.
    holder.stop();
    EXPECT_EQ(setupIsValidNetworkPort(port), 1);
    // Numbers outside the port range are refused like a port in use, with 0.
    EXPECT_EQ(setupIsValidNetworkPort(-1), 0);
    EXPECT_EQ(setupIsValidNetworkPort(70000), 0);
    // The draw is random, so it is repeated; each result must avoid the privileged ports below
    // 1024.
    for (int i = 0; i < 20; ++i) {
        const int drawn = setupGetRandomNetworkPort();
        EXPECT_GE(drawn, 1024);
        EXPECT_LE(drawn, 65534);
    }
}

// ---- Programs, time and platform ----

TEST(SetupkitFunctionsPrograms, ExecProgramRunsInItsDirectoryAndLogs) {
    TempDir dir;
    ASSERT_EQ(setupSetLogFile((dir / "install.log").c_str()), 1);
    // Kept to show afterwards that running a program elsewhere leaves the caller's own directory
    // alone.
    char before[PATH_MAX];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    // The script writes to a relative name, so both the place of "where" and its contents show the
    // directory it ran in.
    writeFile(dir / "prog.sh", "#!/bin/sh\npwd > where\nexit 3\n", 0755);
    const int status = setupExecProgram((dir / "prog.sh").c_str(), dir.path().c_str());
    // The result is a wait status, not the exit code, so it has to be taken apart with the macros:
    // exit 3 is read with WEXITSTATUS.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(readFile(dir / "where"), dir.path() + "\n");
    char after[PATH_MAX];
    ASSERT_NE(getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(after, before);

    // No program counts as nothing to do and gives 0, but it is logged. A directory that does not
    // exist gives -1.
    EXPECT_EQ(setupExecProgram(nullptr, nullptr), 0);
    EXPECT_EQ(setupExecProgram("true", (dir / "none").c_str()), -1);
    const std::string log = readFile(dir / "install.log");
    EXPECT_NE(log.find("[setup] info setupExecProgram called with no program"), std::string::npos)
        << log;
    EXPECT_NE(log.find("[setup] info setupExecProgram called with invalid program true"),
              std::string::npos)
        << log;
    // The run that worked must not have left an "invalid program" line; its program path starts
    // with the temporary directory.
    EXPECT_EQ(log.find("invalid program " + dir.path()), std::string::npos);
}

TEST(SetupkitFunctionsPrograms, GmtimeAgreesWithDate) {
    char buffer[32];
    // date is read first and the function second, so the difference below can only be zero or
    // positive.
    const std::string date = captureLine("date -u +%Y%m%d%H%M%SZ");
    const int length = setupGetGmtime(buffer, sizeof buffer);
    // Fourteen digits and the Z make 15; the returned length does not count the final null.
    ASSERT_EQ(length, 15);
    EXPECT_EQ(std::strlen(buffer), 15u);
    // The two readings may straddle a second (or a little more on a loaded machine).
    struct tm ours = {}, theirs = {};
    ASSERT_NE(strptime(buffer, "%Y%m%d%H%M%SZ", &ours), nullptr);
    ASSERT_NE(strptime(date.c_str(), "%Y%m%d%H%M%SZ", &theirs), nullptr);
    // timegm reads both times as UTC, so the local time zone has no part in the difference.
    const double apart = std::difftime(timegm(&ours), timegm(&theirs));
    EXPECT_GE(apart, 0);
    EXPECT_LE(apart, 5);
    // Ten bytes cannot hold the 15 characters and the null, and the result is 0, not a shortened
    // time. This call uses the older name.
    EXPECT_EQ(get_gmtime(buffer, 10), 0);  // no room
    EXPECT_EQ(setupIsWindowsNT(), 0);
}

// ---- Memory and name lists ----

TEST(SetupkitFunctionsLists, NameLists) {
    // Names are separated by commas or blanks, compared in any case, and a version after a slash
    // may be left out: "base" is found in "base/4.0" but not in "basement". A name already in the
    // list is not added again, and a null list behaves like an empty one.
    const struct {
        const char* list;
        const char* name;
        int found;
        const char* added;
    } cases[] = {
        {"base/4.0, mail", "base", 1, "base/4.0, mail"},
        {"a,b", "B", 1, "a,b"},
        {"a, b  c", "c", 1, "a, b  c"},
        {"base/4.0", "base/4.0", 1, "base/4.0"},
        {"basement", "base", 0, "basement,base"},
        {"", "c", 0, "c"},
        {nullptr, "c", 0, "c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list != nullptr ? c.list : "(null)");
        EXPECT_EQ(setupFindNameInList(c.list, c.name), c.found);
        EXPECT_EQ(take(setupAddNameToList(c.list, c.name)), c.added);
    }
    void* block = setupMalloc(16);
    EXPECT_NE(block, nullptr);
    setupFree(block);
    // Freeing null is allowed, here through the other name of the function.
    vqSetupFree(nullptr);
    // A negative size gives null and is not turned into a huge request.
    EXPECT_EQ(setupMalloc(-1), nullptr);
    EXPECT_EQ(setupStrdup(nullptr), nullptr);
    EXPECT_EQ(take(setupStrdup("x")), "x");
}

}  // namespace
