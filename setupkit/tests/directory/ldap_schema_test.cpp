// The schema loader against the scripted fake server, which serves "cn=schema" (slapd offers no
// writable one) and prints every modification it receives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "ldap_test_support.h"
#include "setupkit/ldap_schema.h"
#include "setupkit/setup_directory.h"
#include "setupkit/setup_log.h"
#include "vqtest/files.h"
#include "vqtest/stdout_capture.h"
#include "vqtest/temp_dir.h"

namespace {

// Runs the schema loader against a scripted server and compares the modify requests it logged with
// the expected text. load() is the common path: it puts a list of result codes in place of
// MODIFY_CODES, writes the server's data and the definition file, runs one of two loaders and
// reduces the log with changes(). Replacing and appending therefore start from the same schema.
// The log is handed over by finish(), so that call comes last. The other tests cover the static
// helpers and input that cannot be loaded.
const char kSchemaEntry[] = R"json({"entries": {"cn=schema": {
  "attributeTypes": [
    "( 1.1 NAME 'vqServerID' DESC 'old' SYNTAX 1.3.6.1.4.1.1466.115.121.1.15 X-ORIGIN 'user defined' )",
    "( 2.5.4.3 NAME 'cn' DESC 'Standard Attribute' SYNTAX 1.3.6.1.4.1.1466.115.121.1.15 )",
    "( 1.3 NAME ( 'a1' 'a2' ) SYNTAX 1.3.6.1.4.1.1466.115.121.1.15 )"],
  "objectClasses": [
    "( 9.9 NAME 'vqHost' X-ORIGIN 'user defined' )"]}},
  "modify_codes": MODIFY_CODES})json";

// The order of the lines matters, because the scripted codes are matched to requests by position.
// Five definitions lead to a request. The line with eleven words after "attribute" ends the load,
// so the definition named never is not sent.
const char kSchemaFile[] =
    "# a product's schema\n"
    "attribute vqServerID 1.2.3.4 cis single\n"
    "attribute cnt 123 int\n"
    "attribute cn 2.5.4.3 cis\n"
    "\n"
    "attribute phone phoneAlias otherAlias 1.2 TEL\n"
    "attributetypes bad 1 cis\n"
    "objectclass vqHost\n"
    "\tsuperior top\n"
    "# inside the block\n"
    "\trequires\n"
    "\t\tcn,\n"
    "\t\tserverHostname\n"
    "\tallows\n"
    "\t\tdescription\n"
    "\n"
    "a line that defines nothing\n"
    "attribute a b c d e f g h i j k\n"
    "attribute never 1 cis\n";

// The modifications the server received, one line per change, a blank line between requests.
std::string changes(const std::string& serverLog) {
    std::istringstream in(serverLog);
    std::string line, out;
    for (bool first = true; std::getline(in, line);) {
        // rfind() with position 0 matches at the start of the line only. Other log lines, such as
        // searches, are dropped.
        if (line.rfind("modify ", 0) == 0) {
            if (!first) out += "\n";
            first = false;
            out += line + "\n";
        } else if (line.rfind("change ", 0) == 0) {
            out += line + "\n";
        }
    }
    return out;
}

// result starts at -1, which no test expects, so a load that never ran cannot pass for a good one.
struct Load {
    int result = -1;
    std::string changes;
    std::string printed;
    std::string log;
};

// With replace set, the loader is given a URL and an identity and connects by itself; otherwise it
// appends over an anonymous connection opened here.
Load load(const std::string& codes, bool replace) {
    vqtest::TempDir tmp("vqkit-schema");
    std::string entry = kSchemaEntry;
    // 12 is the length of MODIFY_CODES. The lower-case key "modify_codes" before it is not hit, as
    // find() respects letter case.
    entry.replace(entry.find("MODIFY_CODES"), 12, codes);
    vqtest::writeFile(tmp / "directory.json", entry);
    vqtest::writeFile(tmp / "product.schema", kSchemaFile);
    vqldaptest::FakeServer server("directory:" + (tmp / "directory.json"));
    std::string url = "ldap://127.0.0.1:" + std::to_string(server.port()) + "/o=QuenthalRoot";
    Load out;
    vqtest::OutputCapture printed;
    if (replace) {
        out.result = setupInsertPluginSchemaEntries(url.c_str(), "cn=Manager", "secret",
                                                    (tmp / "product.schema").c_str());
    } else {
        Ldap* ld = nullptr;
        EXPECT_EQ(setupCreateLdap(&ld, url.c_str(), nullptr, nullptr, nullptr, nullptr), 0);
        out.result = appendSchemaEntries(ld, (tmp / "product.schema").c_str());
        setupDestroyLdap(ld);
    }
    // The text is taken while the capture is still in place, before restore() ends it.
    out.printed = printed.text();
    printed.restore();
    out.changes = changes(server.finish());
    return out;
}

TEST(SetupkitLdapSchema, LoadsAFileIntoTheSchemaEntry) {
    vqtest::TempDir tmp("vqkit-schema-log");
    // Set before the load, because refusals are written to this log while the file is being worked
    // through.
    ASSERT_EQ(setupSetLogFile((tmp / "install.log").c_str()), 1);
    // One code per request: vqServerID 0, cnt 0, cn 20, phone 0 and vqHost 21. The 20 does not
    // stop the load.
    Load l = load("[0, 0, 20, 0, 21]", true);
    // The last definition's code; the refused ones are logged.
    EXPECT_EQ(l.result, 21);
    EXPECT_EQ(l.changes,
              "modify dn=cn=schema\n"
              "change op=delete type=attributetypes value=( 1.1 NAME 'vqServerID' DESC 'old' "
              "SYNTAX 1.3.6.1.4.1.1466.115.121.1.15 X-ORIGIN 'user defined' )\n"
              "change op=add type=attributetypes value=( vqServerID-oid NAME 'vqServerID' SYNTAX "
              "'1.3.6.1.4.1.1466.115.121.1.15' SINGLE-VALUE  )\n"
              "\n"
              "modify dn=cn=schema\n"
              "change op=add type=attributetypes value=( 123 NAME 'cnt' SYNTAX "
              "'1.3.6.1.4.1.1466.115.121.1.27' )\n"
              "\n"
              // A standard definition is never deleted.
              "modify dn=cn=schema\n"
              "change op=add type=attributetypes value=( cn-oid NAME 'cn' SYNTAX "
              "'1.3.6.1.4.1.1466.115.121.1.15' )\n"
              "\n"
              "modify dn=cn=schema\n"
              "change op=add type=attributetypes value=( phone-oid NAME 'phone' SYNTAX "
              "'1.3.6.1.4.1.1466.115.121.1.50' )\n"
              "\n"
              "modify dn=cn=schema\n"
              "change op=delete type=objectclasses value=( 9.9 NAME 'vqHost' X-ORIGIN 'user "
              "defined' )\n"
              "change op=add type=objectclasses value=( vqHost-oid NAME 'vqHost' SUP 'top' MUST ( "
              "cn $ serverHostname ) MAY ( description ) )\n");
    // Of the several names for phone only the first reaches the definition. That line is reported
    // and still loaded, whereas the second message marks the end of the load.
    EXPECT_EQ(l.printed,
              "Multi alias ???? (2-3) : attribute phone phoneAlias otherAlias 1.2 TEL\n"
              "Too much element to define attribute\n");
    std::string log = vqtest::readFile(tmp / "install.log");
    // cn counts as new because its standard definition was kept and only an add was sent; vqHost
    // below counts as an update because its request also held a delete.
    EXPECT_NE(log.find("[schema] Fatal writing new attributetypes: attributetypes,( cn-oid NAME"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("[schema] Fatal updating objectclasses: objectclasses,( vqHost-oid"),
              std::string::npos)
        << log;
    // A line with an unknown keyword is logged with its text, and the load goes on to the object
    // class after it.
    EXPECT_NE(log.find("attributetypes bad 1 cis"), std::string::npos) << log;
}

TEST(SetupkitLdapSchema, AppendingNeverReplaces) {
    // An empty code list lets the requests succeed, as the result of 0 shows.
    Load l = load("[]", false);
    EXPECT_EQ(l.result, 0);
    // vqServerID is on the server as "user defined", which the other loader would replace; here
    // just its add is sent.
    EXPECT_EQ(l.changes.find("op=delete"), std::string::npos) << l.changes;
    EXPECT_NE(l.changes.find("value=( vqServerID-oid"), std::string::npos) << l.changes;
}

TEST(SetupkitLdapSchema, DefinitionNames) {
    struct Case {
        const char* definition;
        const char* name;
    } cases[] = {
        {"( 1.1 NAME 'vqHost' SUP top )", "vqHost"},
        {"( 1.1 NAME vqHost SUP top )", "vqHost"},
        {"( 1.3 NAME ( 'a1' 'a2' ) SYNTAX x )", "("},
        {"( 1.1 NAME 'last'", nullptr},
        {"( 1.1 DESC 'x' )", nullptr},
    };
    for (const Case& c : cases) {
        // The name is the word after NAME without its quotes, and it must be followed by
        // something: "NAME 'last'" at the very end gives null. A list of names yields its opening
        // bracket. The caller frees the result, and free() accepts the null.
        char* name = LdapSchema::getSchemaName(c.definition);
        if (c.name == nullptr)
            EXPECT_EQ(name, nullptr) << c.definition;
        else
            EXPECT_STREQ(name, c.name) << c.definition;
        free(name);
    }
    // "Standard" in the description decides, unless the definition also says "user defined", as
    // the next one does.
    EXPECT_TRUE(LdapSchema::isStandardSchema("( 1 NAME 'x' DESC 'Standard ObjectClass' )"));
    EXPECT_FALSE(LdapSchema::isStandardSchema(
        "( 1 NAME 'x' DESC 'Standard Attribute' X-ORIGIN 'user defined' )"));
    EXPECT_STREQ(LdapSchema::syntaxToOID("TEL"), "1.3.6.1.4.1.1466.115.121.1.50");
    EXPECT_STREQ(LdapSchema::syntaxToOID("Bin"), "1.3.6.1.4.1.1466.115.121.1.5");
    // Only syntax names are translated; an identifier given in place of one yields null and is not
    // passed through.
    EXPECT_EQ(LdapSchema::syntaxToOID("1.2.3"), nullptr);
}

TEST(SetupkitLdapSchema, WhatCannotBeLoaded) {
    // The connection is checked before the file: a missing file on a live connection gives 1, as
    // below.
    EXPECT_EQ(insertSchemaEntries(nullptr, "x"), 144);
    vqtest::TempDir tmp("vqkit-schema");
    vqtest::writeFile(tmp / "directory.json", "{\"entries\": {}}");
    vqtest::writeFile(tmp / "product.schema", kSchemaFile);
    vqldaptest::FakeServer server("directory:" + (tmp / "directory.json"));
    std::string url = "ldap://127.0.0.1:" + std::to_string(server.port()) + "/o=QuenthalRoot";
    Ldap* ld = nullptr;
    ASSERT_EQ(setupCreateLdap(&ld, url.c_str(), nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(insertSchemaEntries(ld, (tmp / "missing.schema").c_str()), 1);
    // No schema entry: nothing is written.
    EXPECT_EQ(insertSchemaEntries(ld, (tmp / "product.schema").c_str()), 153);
    setupDestroyLdap(ld);
    // The connection is closed before the server is finished, and its complete log must hold no
    // modification.
    EXPECT_EQ(changes(server.finish()), "");
}

}  // namespace
