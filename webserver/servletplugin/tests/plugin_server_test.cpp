// The servlet plug-in loaded by vq-httpd with the sample configuration, as a user runs it: a web
// application, a servlet registered by URI and a pattern servlet answer curl and raw sockets
// (statuses, responses without content, error pages, clients that stop reading or half-close), and
// SIGTERM runs the engine's shutdown; a session store refused for a full disk serves again once
// there is space.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "raw_http.h"
#include "server_process.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"

namespace {

// The sample configuration as the build filled it, in the folder, with the test's port and log
// files and the file the engine's shutdown writes (later lines override earlier ones), and a copy
// of its document root that the tests may add to; the server is not started yet.
vqtest::ServerProcess* sampleServer(const vqtest::TempDir& d) {
    vqtest::exitCode("mkdir -p " + vqtest::quote(d / "run"));
    vqtest::exitCode("cp -r " + vqtest::quote(VQ_PROGRAM_SERVLET_EXAMPLE "/docs") + " " +
                     vqtest::quote(d / "docs"));
    std::string sample = vqtest::readFile(VQ_PROGRAM_SERVLET_EXAMPLE "/vq-httpd.conf");
    const size_t root = sample.find("docroot=") + 8;
    sample.replace(root, sample.find(' ', root) - root, d / "docs");
    // The leak check at the server's exit cannot stop its JVM's threads, which take SIGSEGV by
    // design; the libraries' leaks are checked by the in-process tests.
    const char* asan = std::getenv("ASAN_OPTIONS");
    setenv("ASAN_OPTIONS", (std::string(asan != nullptr ? asan : "") + ":detect_leaks=0").c_str(),
           1);
    return new vqtest::ServerProcess(d.path(), sample +
                                                   "PortFile port\nErrorLog errors\n"
                                                   "JvmOption -Dvq.servletengine.shutdownFile=" +
                                                   (d / "shutdown.txt") + "\n");
}

class WebServletPluginServer : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir = new vqtest::TempDir("servletserver");
        server = sampleServer(*dir);
        started = server->start();
    }
    static void TearDownTestSuite() {
        delete server;
        delete dir;
    }

    static std::string url(const std::string& path) {
        return "http://127.0.0.1:" + std::to_string(server->port()) + path;
    }
    // Status line code and body of a curl request.
    static std::string curl(const std::string& args) { return vqtest::capture("curl -s " + args); }
    static std::string code(const std::string& args) {
        return vqtest::capture("curl -s -o /dev/null -w '%{http_code}' " + args);
    }

    static vqtest::TempDir* dir;
    static vqtest::ServerProcess* server;
    static std::string started;
};
vqtest::TempDir* WebServletPluginServer::dir = nullptr;
vqtest::ServerProcess* WebServletPluginServer::server = nullptr;
std::string WebServletPluginServer::started;

TEST_F(WebServletPluginServer, AnswersCurlAndShutsDown) {
    ASSERT_EQ(started, "");
    EXPECT_EQ(curl(vqtest::quote(url("/ctx/hello?x=1"))), "hello x=1\n");
    EXPECT_EQ(curl("-d 'a=1&b' " + vqtest::quote(url("/ctx/form"))),
              "a=1\nb=\ncontent-length=-1\n");
    EXPECT_EQ(
        curl("-H 'Accept-Encoding: br' " +
             vqtest::quote(url("/reg/x/y?n=SCRIPT_NAME&n=SERVER_PORT&n=HTTP_ACCEPT_ENCODING"))),
        "SCRIPT_NAME=/reg\nSERVER_PORT=" + std::to_string(server->port()) +
            "\nHTTP_ACCEPT_ENCODING=br\n");
    EXPECT_EQ(
        curl("-o /dev/null -w '%{http_code} %{redirect_url}' " + vqtest::quote(url("/ctx/dir"))),
        "302 " + url("/ctx/dir/"));
    EXPECT_EQ(curl(vqtest::quote(url("/ctx/dir/"))), "index page\n");
    for (const char* post : {"", "-d x=1 "}) {
        EXPECT_EQ(code(post + vqtest::quote(url("/ctx/missing"))), "404") << post;
        EXPECT_EQ(curl(post + vqtest::quote(url("/ctx/missing"))), "not found page\n") << post;
    }
    EXPECT_EQ(code(vqtest::quote(url("/ctx/WEB-INF/web.xml"))), "404");
    EXPECT_EQ(code(vqtest::quote(url("/ctx/fail"))), "500");

    // A status the servlet sets reaches the client; for an error, the web application's page for
    // that code when it has one, else the server's page.
    const struct {
        const char* code;
        const char* body;
    } statuses[] = {{"202", ""},
                    {"404", "not found page\n"},
                    {"503", "<BODY><H1>Service Unavailable</H1></BODY>"}};
    for (const auto& s : statuses) {
        const std::string got = curl("-w '|%{http_code}' " +
                                     vqtest::quote(url(std::string("/ctx/status?code=") + s.code)));
        EXPECT_EQ(got.substr(got.rfind('|') + 1), s.code) << got;
        EXPECT_NE(got.find(s.body), std::string::npos) << got;
        if (*s.body == '\0') {
            EXPECT_EQ(got, std::string("|") + s.code);
        }
    }

    // The pattern servlet: /greet/<letters>, then the URI's end or a '/'.
    EXPECT_EQ(curl(vqtest::quote(url("/greet/abc?x=2"))), "hello x=2\n");
    EXPECT_EQ(curl(vqtest::quote(url("/greet/abc/d?x=3"))), "hello x=3\n");
    EXPECT_EQ(code(vqtest::quote(url("/greet/ab1?x=4"))), "404");

    // An include inside the servlet's body, the Java session object the same before and after.
    const std::string include = curl(vqtest::quote(url("/ctx/include?uri=/ctx/hello&x=5")));
    const std::string between = "\nhello x=5\nafter ";
    const size_t hello = include.find(between);
    ASSERT_NE(hello, std::string::npos) << include;
    EXPECT_EQ(include.substr(0, 7), "before ");
    EXPECT_EQ(include.substr(7, hello - 7) + " uri=/ctx/include\n",
              include.substr(hello + between.size()))
        << include;

    // The session's counter lives in the mapped store: the cookie carries it, and so does the
    // URI's session-id parameter, which the servlet does not see in the URI.
    const std::string jar = *dir / "jar";
    const std::string counter = "-c " + vqtest::quote(jar) + " -b " + vqtest::quote(jar) + " " +
                                vqtest::quote(url("/ctx/counter"));
    EXPECT_EQ(curl(counter), "1 uri=/ctx/counter\n") << vqtest::readFile(*dir / "errors");
    EXPECT_EQ(curl(counter), "2 uri=/ctx/counter\n");
    const std::string id =
        vqtest::captureLine("awk '$6 == \"JSESSIONID\" {print $7}' " + vqtest::quote(jar));
    ASSERT_EQ(id.size(), 32u) << vqtest::readFile(jar);
    EXPECT_NE(vqtest::readFile(jar).find("/ctx\tFALSE"), std::string::npos)
        << vqtest::readFile(jar);
    EXPECT_EQ(curl(vqtest::quote(url("/ctx/counter;jsessionid=" + id))), "3 uri=/ctx/counter\n");

    // The plug-in's folders are the working folder's neighbours.
    EXPECT_TRUE(vqtest::fileExists(*dir / "SessionData/.cache-version"));

    EXPECT_EQ(server->signal(SIGTERM), 0) << vqtest::readFile(*dir / "stderr.txt");
    EXPECT_EQ(vqtest::readFile(*dir / "shutdown.txt"), "shutdown\n");
}

// HEAD to a servlet and a servlet's 204 and 304 end at their header section: nothing follows
// them on the connection but the next response.
TEST_F(WebServletPluginServer, ResponsesWithoutContentEndAtTheirHeaders) {
    ASSERT_EQ(started, "");
    const std::string next = "GET /ctx/hello?x=9 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    const struct {
        const char* request;
        int status;
    } cases[] = {{"HEAD /ctx/hello?x=1", 200},
                 {"GET /ctx/status?code=204", 204},
                 {"GET /ctx/status?code=304", 304},
                 {"HEAD /ctx/status?code=304", 304},
                 {"HEAD /ctx/status?code=404", 404}};
    for (const auto& c : cases) {
        std::string head;
        const std::string rest = vqtest::afterHead(
            server->port(), std::string(c.request) + " HTTP/1.1\r\nHost: x\r\n\r\n", next, head);
        EXPECT_EQ(vqtest::statusOf(head), c.status) << c.request << "\n" << head;
        EXPECT_TRUE(rest.empty() || (vqtest::statusOf(rest) == 200 &&
                                     rest.find("hello x=9\n") != std::string::npos))
            << c.request << "\n"
            << rest;
    }
    // curl finds no bytes beyond the responses it was given.
    const std::string trace =
        vqtest::capture("curl -sv -I " + vqtest::quote(url("/ctx/hello?x=1")) + " " +
                        vqtest::quote(url("/ctx/hello?x=2")) + " 2>&1");
    EXPECT_EQ(trace.find("Excess"), std::string::npos) << trace;
    EXPECT_NE(trace.find("< HTTP/1.1 200"), trace.rfind("< HTTP/1.1 200")) << trace;
}

// A status outside 200-599 set by a servlet becomes 500, and the log names it as it was set;
// 65736 would be 200 in 16 bits.
TEST_F(WebServletPluginServer, StatusOutsideFinalRangeBecomes500) {
    ASSERT_EQ(started, "");
    for (const char* status : {"100", "199", "0", "-1", "600", "1000", "70000", "65736"}) {
        EXPECT_EQ(code(vqtest::quote(url(std::string("/ctx/status?code=") + status))), "500")
            << status;
        const std::string line = std::string("status ") + status +
                                 " set for /ctx/status is not a final status; 500 is sent";
        EXPECT_NE(server->log().find(line), std::string::npos) << line << "\n" << server->log();
    }
    EXPECT_EQ(code(vqtest::quote(url("/ctx/status?code=599"))), "599");
}

// The web application's error page goes out with its own type.
TEST_F(WebServletPluginServer, ErrorPageCarriesItsType) {
    ASSERT_EQ(started, "");
    for (const char* method : {"GET", "POST", "HEAD"}) {
        std::string head;
        std::string rest =
            vqtest::afterHead(server->port(),
                              std::string(method) +
                                  " /ctx/nosuch HTTP/1.1\r\nHost: x\r\nContent-Length: "
                                  "0\r\nConnection: close\r\n\r\n",
                              "", head);
        EXPECT_EQ(vqtest::statusOf(head), 404) << method << "\n" << head;
        EXPECT_TRUE(vqtest::hasField(head, "Content-Type: text/html")) << method << "\n" << head;
        std::string page;
        if (std::string(method) != "HEAD") {
            EXPECT_TRUE(vqtest::dechunk(rest, page) && page == "not found page\n") << method << "\n"
                                                                                   << rest;
        }
    }
}

// Clients that close their sending side once the request is sent (as nc -N does) get every
// answer, eight at once with twenty requests each: a static file and a servlet's output.
TEST_F(WebServletPluginServer, HalfClosedRequestsAreAnswered) {
    ASSERT_EQ(started, "");
    const struct {
        const char* target;
        std::string content;
    } cases[] = {{"/index.html", vqtest::readFile(*dir / "docs/index.html")},
                 {"/ctx/hello?x=1", "hello x=1\n"}};
    for (const auto& c : cases) {
        const auto replies = vqtest::halfClosedReplies(
            server->port(), std::string("GET ") + c.target + " HTTP/1.1\r\nHost: x\r\n\r\n", 8, 20);
        int answered = 0;
        std::string unanswered;  // the first reply without the content
        for (const std::string& reply : replies) {
            if (vqtest::statusOf(reply) == 200 && reply.find(c.content) != std::string::npos)
                ++answered;
            else if (unanswered.empty())
                unanswered = reply.empty() ? "(nothing)" : reply;
        }
        EXPECT_EQ(answered, 160) << c.target << "\n" << unanswered;
    }
}

// More clients than workers stop reading a servlet's 8 MiB output; another client's servlet is
// answered while they stall, and each of them still gets the whole output when it reads again.
TEST_F(WebServletPluginServer, ClientsThatStopReadingHoldNoWorker) {
    ASSERT_EQ(started, "");
    std::string big(8 << 20, '\0');
    std::mt19937 random(7);
    for (char& c : big) c = char(random());
    ASSERT_TRUE(vqtest::writeFile(*dir / "docs/big.bin", big));
    auto stalled = vqtest::stalledClients(
        server->port(),
        "GET /ctx/include?uri=/big.bin HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 6);

    EXPECT_EQ(curl(vqtest::quote(url("/ctx/hello?x=1"))), "hello x=1\n");

    for (auto& c : stalled) {
        EXPECT_EQ(vqtest::statusOf(c.head), 200) << c.head;
        std::string output;
        EXPECT_TRUE(vqtest::dechunk(vqtest::readFrom(c.fd, c.rest), output));
        const size_t start = output.find('\n') + 1;
        EXPECT_EQ(output.compare(0, 7, "before "), 0);
        EXPECT_TRUE(output.substr(start, big.size()) == big) << output.size() << " bytes";
        EXPECT_EQ(output.find("after ", start + big.size()), start + big.size());
        close(c.fd);
    }
}

// The sample server with its session store's folder on a small tmpfs, mounted in a mount
// namespace of the test's own so that it goes with the test process.
class WebServletPluginFullDisk : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string store = dir_ / "SessionData";
        ASSERT_EQ(mkdir(store.c_str(), 0700), 0);
        if (unshare(CLONE_NEWNS) != 0 ||
            mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", store.c_str(), "tmpfs", 0, "size=1m,mode=0700") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs of the test's own (needs root): "
                         << std::strerror(errno);
        mounted_ = store;
        server_.reset(sampleServer(dir_));
        ASSERT_EQ(server_->start(), "");
    }
    // The server goes first: nothing may hold the tmpfs when it is taken away.
    void TearDown() override {
        server_.reset();
        if (!mounted_.empty()) umount2(mounted_.c_str(), MNT_DETACH);
    }

    // Status and body of a request from a new visitor (no cookie), with its Set-Cookie field.
    std::string newVisitor() {
        return vqtest::rawExchange(
            server_->port(), "GET /ctx/counter HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    }

    vqtest::TempDir dir_{"servletfulldisk"};
    std::string mounted_;
    std::unique_ptr<vqtest::ServerProcess> server_;
};

// A session store that could not be made for a full disk is made once there is space again: after
// the store's retry wait a new visitor gets a session, without a restart.
TEST_F(WebServletPluginFullDisk, SessionsComeBackOnceThereIsSpace) {
    const std::string filler = dir_ / "SessionData/filler";
    {
        std::ofstream out(filler, std::ios::binary);
        const std::string block(65536, 'x');
        while (out.write(block.data(), std::streamsize(block.size())) && out.flush()) {
        }
    }
    std::string reply = newVisitor();
    EXPECT_EQ(vqtest::statusOf(reply), 503) << reply;
    EXPECT_NE(reply.find("usable=false"), std::string::npos) << reply;
    EXPECT_NE(server_->log().find("session store not available"), std::string::npos)
        << server_->log();

    ASSERT_EQ(unlink(filler.c_str()), 0);
    // The retry wait is a few seconds; a minute is far beyond it.
    for (int i = 0; i < 240 && vqtest::statusOf(reply) == 503; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        reply = newVisitor();
    }
    EXPECT_EQ(vqtest::statusOf(reply), 200) << reply;
    EXPECT_NE(reply.find("1 uri=/ctx/counter\n"), std::string::npos) << reply;
    EXPECT_NE(reply.find("JSESSIONID="), std::string::npos) << reply;
}

}  // namespace
