// The servlet plug-in under vq-httpd, started from the sample configuration with the test's own
// servlets beside the sample's, against real HTTP clients: texts beyond U+FFFF, with U+0000 and
// with lone surrogates on every road between the server and the servlet engine, forms of up to
// 1 MiB, session stores whose expired sessions leave room for new ones, includes and forwards
// before a servlet writes anything, and a web application's MIME mappings.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "server_process.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"

namespace {

// The test's jar follows the engine's on the class path the build gives.
std::string testJar() {
    const std::string classPath = VQ_JVM_CLASS_PATH;
    return classPath.substr(classPath.find(':') + 1);
}

class WebServletPluginClients : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir = new vqtest::TempDir("servletclients");
        const vqtest::TempDir& d = *dir;
        vqtest::exitCode("mkdir -p " + vqtest::quote(d / "run") + " " + vqtest::quote(d / "docs") +
                         " " + vqtest::quote(d / "types"));
        // The sample's web applications with the test's servlets, a web application of the test's
        // own with MIME mappings, and a document root of the test's own for the files the path
        // cases read.
        vqtest::writeFile(d / "webapps.conf",
                          vqtest::readFile(VQ_PROGRAM_SERVLET_EXAMPLE "/webapps.conf") +
                              "servlet /ctx text farrowend.tests.TextServlet\n"
                              "servlet /ctx store farrowend.tests.StoreServlet\n"
                              "map /ctx /text text\nmap /ctx /store store\n"
                              "webapp /types " +
                              (d / "types") +
                              "\nmime /types jsonl application/jsonl\n"
                              "mime /types txt text/x-mapped\n");
        std::string config = vqtest::readFile(VQ_PROGRAM_SERVLET_EXAMPLE "/vq-httpd.conf");
        config = std::regex_replace(config, std::regex("docroot=\\S+"), "docroot=" + (d / "docs"));
        config = std::regex_replace(config, std::regex("webapps_file=\\S+"),
                                    "webapps_file=" + (d / "webapps.conf"));
        server = new vqtest::ServerProcess(
            d.path(), config + "JvmClassPath " + testJar() + "\nPortFile port\nErrorLog errors\n");
        // The leak check at the server's exit cannot stop its JVM's threads; the libraries' leaks
        // are checked by the in-process tests.
        const char* asan = std::getenv("ASAN_OPTIONS");
        setenv("ASAN_OPTIONS",
               (std::string(asan != nullptr ? asan : "") + ":detect_leaks=0").c_str(), 1);
        started = server->start();
    }
    static void TearDownTestSuite() {
        delete server;
        delete dir;
    }

    void SetUp() override { ASSERT_EQ(started, "") << server->log(); }

    static std::string peer(const std::string& mode, const std::string& extra = "") {
        return vqtest::capture(VQ_PYTHON " " + vqtest::dataFile("servlet_client.py") + " " + mode +
                               " " + std::to_string(server->port()) + extra);
    }

    static std::string get(const std::string& path) {
        return vqtest::capture("curl -s " + vqtest::quote(server->url(path)));
    }

    // The body, a blank and curl's write-out text for the path.
    static std::string getWithWriteOut(const std::string& path, const std::string& writeOut) {
        return vqtest::capture("curl -s -w " + vqtest::quote(" " + writeOut) + " " +
                               vqtest::quote(server->url(path)));
    }

    static vqtest::TempDir* dir;
    static vqtest::ServerProcess* server;
    static std::string started;
};
vqtest::TempDir* WebServletPluginClients::dir = nullptr;
vqtest::ServerProcess* WebServletPluginClients::server = nullptr;
std::string WebServletPluginClients::started;

TEST_F(WebServletPluginClients, TextsCrossBetweenServerAndServletsAsUtf8) {
    const std::string out = peer("texts", " " + vqtest::quote(*dir / "docs"));
    std::istringstream lines(out);
    std::set<std::string> roads;
    int cases = 0;
    for (std::string line; std::getline(lines, line);) {
        const size_t tab = line.find('\t'), tab2 = line.find('\t', tab + 1);
        ASSERT_NE(tab2, std::string::npos) << line;
        const std::string what = line.substr(0, tab);
        EXPECT_EQ(line.substr(tab + 1, tab2 - tab - 1), line.substr(tab2 + 1)) << what;
        roads.insert(what.substr(0, what.find(' ')));
        ++cases;
    }
    EXPECT_EQ(roads, (std::set<std::string>{"query-parameter", "form-parameter", "include-path",
                                            "forward-path", "response-header", "request-header",
                                            "request-variable", "session-id"}))
        << out << server->log();
    EXPECT_GE(cases, 60) << out;
}

TEST_F(WebServletPluginClients, FormsOfUpTo1MiBAgreeWithPython) {
    const std::string out = peer("forms");
    std::istringstream lines(out);
    int forms = 0;
    for (std::string line; std::getline(lines, line); ++forms)
        EXPECT_NE(line.find(" equal=yes"), std::string::npos) << line;
    EXPECT_EQ(forms, 3) << out << server->log();
}

// A servlet that includes or forwards before writing anything leaves the start of the response
// to the request it hands over to; the answer is whole, and the server goes on answering.
TEST_F(WebServletPluginClients, IncludeOrForwardBeforeAnyOutput) {
    ASSERT_TRUE(vqtest::writeFile(*dir / "docs/first.txt", "first file\n"));
    struct Case {
        const char* op;
        const char* uri;
        const char* status;
        std::string body;
    } cases[] = {
        {"include-first", "/first.txt", "200", "first file\n"},
        {"forward-first", "/first.txt", "200", "first file\n"},
        {"include-first", "/ctx/hello", "200", "hello x=null\n"},
        {"forward-first", "/ctx/hello", "200", "hello x=null\n"},
        {"forward-first", "/missing.txt", "404",
         "<HTML><HEAD><TITLE>404 Not Found</TITLE></HEAD>\n<BODY><H1>Not "
         "Found</H1></BODY></HTML>\n"},
    };
    for (const Case& c : cases) {
        const std::string path = std::string("/ctx/text?op=") + c.op + "&uri=" + c.uri;
        const std::string out = getWithWriteOut(path, "%{http_code}");
        const std::string what =
            path + " answered " + out + "\n" + server->output() + server->log();
        ASSERT_GE(out.size(), 4u) << what;
        EXPECT_EQ(out.substr(out.size() - 3), c.status) << what;
        EXPECT_EQ(out.substr(0, out.size() - 4), c.body) << what;
        EXPECT_EQ(get("/ctx/hello?x=1"), "hello x=1\n") << what;
    }
}

// The web application's MIME mappings give the type of its files; unmapped extensions keep the
// server's own.
TEST_F(WebServletPluginClients, WebApplicationMimeMappingsGiveTheType) {
    const struct {
        const char* file;
        const char* type;
    } cases[] = {{"data.jsonl", "application/jsonl"},
                 {"notes.txt", "text/x-mapped"},
                 {"page.html", "text/html"}};
    for (const auto& c : cases) {
        const std::string file = std::string("/types/") + c.file;
        ASSERT_TRUE(vqtest::writeFile(*dir / file.substr(1), "text\n"));
        EXPECT_EQ(getWithWriteOut(file, "%{http_code} %{content_type}"),
                  std::string("text\n 200 ") + c.type)
            << file << "\n"
            << server->log();
    }
}

// Polls the servlet until it answers the text; false when it has not after a minute.
bool answersWithin(const std::string& path, const std::string& text) {
    for (int i = 0; i < 600; ++i) {
        if (vqtest::capture("curl -s " + vqtest::quote(path)) == text) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

TEST_F(WebServletPluginClients, AFullStoreMakesRoomFromItsExpiredSessions) {
    // Two slots, sessions idle for more than a second expire, no reaper thread.
    const std::string store = "/ctx/store?store=full&slots=2&timeout=1&reap=0";
    const std::string first = get(store + "&op=create");
    ASSERT_EQ(first.rfind("created full-", 0), 0u) << first << server->log();
    const std::string id = first.substr(8, first.size() - 9);
    EXPECT_EQ(get(store + "&op=create").rfind("created ", 0), 0u);
    EXPECT_EQ(get(store + "&op=create"), "full\n");  // both still live
    ASSERT_TRUE(answersWithin(server->url(store + "&op=valid&id=" + id), "invalid\n"));
    EXPECT_EQ(get(store + "&op=find&id=" + id), "found\n");  // expired, still in its slot
    const std::string next = get(store + "&op=create");
    EXPECT_EQ(next.rfind("created ", 0), 0u) << next << server->log();
    EXPECT_EQ(get(store + "&op=find&id=" + id), "gone\n");
}

TEST_F(WebServletPluginClients, ExpiredSessionsAreDroppedAtAnInterval) {
    // The reaper thread sweeps every second; nobody asks for a new session.
    const std::string store = "/ctx/store?store=tick&slots=2&timeout=1&reap=1";
    const std::string first = get(store + "&op=create");
    ASSERT_EQ(first.rfind("created tick-", 0), 0u) << first << server->log();
    const std::string id = first.substr(8, first.size() - 9);
    EXPECT_EQ(get(store + "&op=find&id=" + id), "found\n");
    EXPECT_TRUE(answersWithin(server->url(store + "&op=find&id=" + id), "gone\n"));
}

}  // namespace
