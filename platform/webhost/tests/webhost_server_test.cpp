// vq-httpd as a user meets it, driven with curl and raw sockets: the sample configuration's static
// files and refusals, HTTP/1.1's rules for requests, pipelined requests, clients that stop
// reading, half-close or leave in mid-request or mid-answer, a server out of descriptors, stopping
// with requests half read, and the C test plug-in loaded from a configuration (Init phases,
// translation, bodies and their framing, HTTP/1.0 answers, child requests, error pages, statuses,
// virtual-server callbacks, reconfiguration and shutdown hooks).
#include <dirent.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "raw_http.h"
#include "server_process.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"

namespace {

using vqtest::quote;
using vqtest::rawExchange;

std::string randomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) c = char(rng());
    return s;
}

class WebhostSampleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(vqtest::exitCode("cp -r " + quote(VQ_SOURCE_DIR "/platform/webhost/examples") +
                                   "/. " + quote(dir_.path())),
                  0);
        ASSERT_TRUE(vqtest::writeFile(dir_ / "docs/data.bin", binary_));
        ASSERT_EQ(vqtest::exitCode("mkdir -p " + quote(dir_ / "docs/private")), 0);
        ASSERT_TRUE(vqtest::writeFile(dir_ / "docs/private/secret.txt", "secret"));
        ASSERT_TRUE(vqtest::writeFile(dir_ / "outside.txt", "outside the document root"));
        // The sample names its files; the port file and log are what the tests read.
        std::string conf = vqtest::readFile(dir_ / "vq-httpd.conf");
        conf += "\nPortFile port\nErrorLog errors\n" + extraConfig_;
        server_ = std::make_unique<vqtest::ServerProcess>(dir_.path(), conf);
        std::string why = server_->start();
        ASSERT_EQ(why, "");
    }

    std::string curl(const std::string& args, int* status = nullptr) {
        return vqtest::capture("curl -s " + args, status);
    }
    std::string code(const std::string& args) {
        return curl("-o /dev/null -w '%{http_code}' " + args);
    }

    vqtest::TempDir dir_{"webhost-sample"};
    const std::string binary_ = randomBytes(300000, 5);
    std::string extraConfig_;  // lines after the sample's
    std::unique_ptr<vqtest::ServerProcess> server_;
};

TEST_F(WebhostSampleTest, StaticFilesAndRefusals) {
    // A file byte for byte, with its type and length.
    std::string headers =
        curl("-D - -o " + quote(dir_ / "got.bin") + " " + quote(server_->url("/data.bin")));
    EXPECT_EQ(vqtest::readFile(dir_ / "got.bin"), binary_);
    EXPECT_NE(headers.find("HTTP/1.1 200"), std::string::npos) << headers;
    EXPECT_NE(headers.find("Content-Length: 300000\r\n"), std::string::npos) << headers;
    EXPECT_NE(headers.find("Content-Type: application/octet-stream\r\n"), std::string::npos)
        << headers;
    EXPECT_EQ(
        curl("-D - " + quote(server_->url("/index.html"))).find("Content-Type: text/html\r\n") !=
            std::string::npos,
        true);

    // HEAD: the same headers and no body at all.
    std::string head = rawExchange(
        server_->port(), "HEAD /data.bin HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(head.find("HTTP/1.1 200"), 0u) << head;
    EXPECT_NE(head.find("Content-Length: 300000\r\n"), std::string::npos) << head;
    EXPECT_EQ(head.substr(head.size() - 4), "\r\n\r\n");

    // Two URLs in one curl call share one connection.
    std::string verbose =
        vqtest::capture("curl -sv -o /dev/null -o /dev/null " + quote(server_->url("/index.html")) +
                        " " + quote(server_->url("/data.bin")) + " 2>&1");
    EXPECT_NE(verbose.find("Re-using existing connection"), std::string::npos) << verbose;

    // Paths that would leave the document root never reach a file.
    for (const char* path :
         {"/../outside.txt", "/%2e%2e/outside.txt", "/docs/..%2Foutside.txt", "/index.html%00.txt",
          "/a/./index.html", "//index.html", "/%2E%2E/%2E%2E/etc/passwd"}) {
        std::string body = curl("--path-as-is -w ' %{http_code}' " + quote(server_->url(path)));
        EXPECT_EQ(body.substr(body.size() - 4), " 400") << path;
        EXPECT_EQ(body.find("outside the document root"), std::string::npos) << path;
    }
    EXPECT_EQ(code(quote(server_->url("/missing.html"))), "404");
    EXPECT_EQ(code(quote(server_->url("/private/secret.txt"))), "404");
    EXPECT_EQ(code(quote(server_->url("/"))), "403");
    EXPECT_EQ(code("-X DELETE " + quote(server_->url("/index.html"))), "405");

    // Bodies over the limit: announced by Content-Length, or found while reading a chunked one.
    ASSERT_TRUE(vqtest::writeFile(dir_ / "big", std::string(1024 * 1024 + 1, 'b')));
    EXPECT_EQ(
        code("--data-binary @" + quote(dir_ / "big") + " " + quote(server_->url("/index.html"))),
        "413");
    EXPECT_EQ(code("-H 'Transfer-Encoding: chunked' --data-binary @" + quote(dir_ / "big") + " " +
                   quote(server_->url("/index.html"))),
              "413");

    EXPECT_EQ(server_->signal(SIGTERM), 0);
    EXPECT_NE(server_->log().find("shutdown complete"), std::string::npos) << server_->log();
}

// Sockets of the server process (its listener and its connections).
int socketsOf(pid_t pid) {
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    DIR* d = opendir(folder.c_str());
    if (d == nullptr) return -1;
    int count = 0;
    char target[64];
    for (dirent* e; (e = readdir(d)) != nullptr;) {
        ssize_t n = readlink((folder + "/" + e->d_name).c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, size_t(n)).compare(0, 7, "socket:") == 0) ++count;
    }
    closedir(d);
    return count;
}

// Clients of the path that stop reading once the answer has begun.
std::vector<vqtest::StalledClient> stalledOn(int port, const std::string& path, int count) {
    auto clients = vqtest::stalledClients(
        port, "GET " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", count);
    for (const auto& c : clients) EXPECT_EQ(vqtest::statusOf(c.head), 200) << c.head;
    return clients;
}

// More clients than workers stop reading an 8 MiB file; another client is answered while they
// stall, and each of them still gets the whole file when it reads again.
TEST_F(WebhostSampleTest, ClientsThatStopReadingHoldNoWorker) {
    const std::string big = randomBytes(8 << 20, 11);
    ASSERT_TRUE(vqtest::writeFile(dir_ / "docs/big.bin", big));
    auto stalled = stalledOn(server_->port(), "/big.bin", 6);

    EXPECT_EQ(curl(quote(server_->url("/index.html"))), vqtest::readFile(dir_ / "docs/index.html"));
    EXPECT_EQ(code("-I " + quote(server_->url("/data.bin"))), "200");

    for (auto& c : stalled) {
        std::string body = vqtest::readFrom(c.fd, c.rest);
        EXPECT_TRUE(body == big) << "client " << c.fd << " got " << body.size() << " bytes";
        close(c.fd);
    }
}

class WebhostShortTimeoutTest : public WebhostSampleTest {
  protected:
    WebhostShortTimeoutTest() { extraConfig_ = "ConnectionTimeout 3\n"; }
};

// Clients that make no progress are closed after the configured time-out, not before, and the
// server serves on.
TEST_F(WebhostShortTimeoutTest, ClientsWithoutProgressAreClosedAfterTheTimeOut) {
    const std::string big = randomBytes(8 << 20, 12);
    ASSERT_TRUE(vqtest::writeFile(dir_ / "docs/big.bin", big));
    const int idle = socketsOf(server_->pid());
    ASSERT_GT(idle, 0);
    const auto asked = std::chrono::steady_clock::now();
    auto stalled = stalledOn(server_->port(), "/big.bin", 6);
    while (socketsOf(server_->pid()) > idle)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The time-out counts in whole seconds; 3 s leave at least 2.
    EXPECT_GE(std::chrono::steady_clock::now() - asked, std::chrono::seconds(2));
    for (auto& c : stalled) {
        EXPECT_LT(vqtest::readFrom(c.fd, c.rest).size(), big.size()) << "client " << c.fd;
        close(c.fd);
    }
    EXPECT_EQ(code(quote(server_->url("/index.html"))), "200");
}

// Clients that close their sending side once the request is sent (RFC 9112 allows it) each get
// their answer: eight at once, twenty requests each.
TEST_F(WebhostSampleTest, HalfClosedRequestsAreAnswered) {
    const std::string page = vqtest::readFile(dir_ / "docs/index.html");
    const auto replies = vqtest::halfClosedReplies(
        server_->port(), "GET /index.html HTTP/1.1\r\nHost: x\r\n\r\n", 8, 20);
    int answered = 0;
    std::string unanswered;  // the first reply that is not the page
    for (const std::string& reply : replies) {
        if (vqtest::statusOf(reply) == 200 && reply.size() >= page.size() &&
            reply.compare(reply.size() - page.size(), page.size(), page) == 0)
            ++answered;
        else if (unanswered.empty())
            unanswered = reply.empty() ? "(nothing)" : reply;
    }
    EXPECT_EQ(answered, 160) << unanswered;
}

class WebhostLongTimeoutTest : public WebhostSampleTest {
  protected:
    WebhostLongTimeoutTest() { extraConfig_ = "ConnectionTimeout 600\n"; }
};

// Clients that close in the middle of a request: the server lets each socket go once it reads the
// end of its stream, long before the connection time-out, and serves on; no socket of the port
// stays in CLOSE-WAIT. A client still there keeps its connection.
TEST_F(WebhostLongTimeoutTest, ClientsClosingMidRequestAreReleased) {
    const int port = server_->port();
    ASSERT_EQ(vqtest::closeWaitSockets(port), 0);
    int staying = vqtest::connectLoopback(port);
    ASSERT_TRUE(vqtest::sendAll(staying, "GET /index.html HTTP/1.1\r\nHost: x\r\n"));
    for (int i = 0; i < 40; ++i) {
        int fd = vqtest::connectLoopback(port);
        ASSERT_GE(fd, 0);
        EXPECT_TRUE(vqtest::sendAll(fd, "GET /ctx/hel"));
        close(fd);
    }
    // A tenth of the time-out is ample for the server to read 40 ends of stream.
    for (int i = 0; i < 1200 && vqtest::closeWaitSockets(port) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(vqtest::closeWaitSockets(port), 0);
    EXPECT_EQ(code(quote(server_->url("/index.html"))), "200");
    ASSERT_TRUE(vqtest::sendAll(staying, "Connection: close\r\n\r\n"));
    EXPECT_EQ(vqtest::statusOf(vqtest::readFrom(staying)), 200);
    close(staying);
}

// A client that leaves while its answer is going out (a file it stopped reading, a generated
// answer) is let go at once, long before the connection time-out: its socket closes and the
// server serves on.
TEST_F(WebhostLongTimeoutTest, ClientsGoneMidAnswerAreReleased) {
    ASSERT_TRUE(vqtest::writeFile(dir_ / "docs/big.bin", randomBytes(8 << 20, 14)));
    const int idle = socketsOf(server_->pid());
    auto stalled = stalledOn(server_->port(), "/big.bin", 4);
    EXPECT_GT(socketsOf(server_->pid()), idle);
    for (auto& c : stalled) close(c.fd);
    // A tenth of the time-out is ample for the server to see four resets.
    for (int i = 0; i < 1200 && socketsOf(server_->pid()) > idle; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(socketsOf(server_->pid()), idle);
    EXPECT_EQ(vqtest::closeWaitSockets(server_->port()), 0);
    EXPECT_EQ(code(quote(server_->url("/index.html"))), "200");
}

// Ten thousand requests sent on one connection without waiting for their answers: each is
// answered, in the order sent, on that connection (a HEAD and a missing file among them).
TEST_F(WebhostSampleTest, PipelinedRequestsAreAnsweredInOrder) {
    const std::string page = vqtest::readFile(dir_ / "docs/index.html");
    const int fd = vqtest::connectLoopback(server_->port());
    ASSERT_GE(fd, 0);
    const struct {
        const char* request;
        int status;
    } kinds[] = {{"GET /index.html HTTP/1.1\r\nHost: x\r\n\r\n", 200},
                 {"HEAD /index.html HTTP/1.1\r\nHost: x\r\n\r\n", 200},
                 {"GET /missing.html HTTP/1.1\r\nHost: x\r\n\r\n", 404}};
    constexpr int kRequests = 10000;
    std::string requests;
    for (int i = 0; i < kRequests - 1; ++i) requests += kinds[i % 3].request;
    requests += "GET /index.html HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    // Sent beside the reading, since the answers fill the socket's buffers before all is sent.
    std::thread sender([fd, &requests] { vqtest::sendAll(fd, requests); });
    const std::string replies = vqtest::readFrom(fd);
    sender.join();
    close(fd);
    int answered = 0;
    std::string wrong;
    for (size_t at = 0; at < replies.size() && wrong.empty(); ++answered) {
        const size_t end = replies.find("\r\n\r\n", at);
        if (end == std::string::npos) break;
        const std::string head = replies.substr(at, end + 4 - at);
        const size_t length = size_t(std::atol(head.c_str() + head.find("Content-Length: ") + 16));
        const bool isHead = answered < kRequests - 1 && answered % 3 == 1;
        const int status = answered < kRequests - 1 ? kinds[answered % 3].status : 200;
        if (vqtest::statusOf(head) != status ||
            (status == 200 && !isHead && replies.compare(end + 4, length, page) != 0))
            wrong = std::to_string(answered) + ": " + head;
        at = end + 4 + (isHead ? 0 : length);
    }
    EXPECT_EQ(wrong, "");
    EXPECT_EQ(answered, kRequests);
}

// The descriptors the process uses, by number, with what each names.
std::map<int, std::string> openDescriptors(pid_t pid) {
    std::map<int, std::string> used;
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    DIR* d = opendir(folder.c_str());
    if (d == nullptr) return used;
    for (dirent* e; (e = readdir(d)) != nullptr;) {
        if (e->d_name[0] == '.') continue;
        char target[PATH_MAX] = {};
        const ssize_t n = readlink((folder + "/" + e->d_name).c_str(), target, sizeof target - 1);
        used[std::atoi(e->d_name)] = n > 0 ? std::string(target, size_t(n)) : std::string();
    }
    closedir(d);
    return used;
}

// The lowest descriptor number the process does not use once it no longer holds `file` open (a
// file response is closed a moment after its last byte went out): with its limit there, it can
// open none. -1 when the file stays open.
int lowestFreeDescriptorWithout(pid_t pid, const std::string& file) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::map<int, std::string> used = openDescriptors(pid);
        bool holds = false;
        for (const auto& [fd, target] : used) holds = holds || target == file;
        if (!holds) {
            int n = 0;
            while (used.count(n) != 0) ++n;
            return n;
        }
        usleep(10000);
    }
    return -1;
}

// A file that is there but cannot be opened for want of descriptors is no missing file: 503, and
// the log says why; once descriptors are free again it is served.
TEST_F(WebhostSampleTest, FileThatCannotBeOpenedIsNotMissing) {
    const std::string request = "GET /index.html HTTP/1.1\r\nHost: x\r\n\r\n";
    int fd = vqtest::connectLoopback(server_->port());
    ASSERT_TRUE(vqtest::sendAll(fd, request));
    std::string head, rest;
    ASSERT_TRUE(vqtest::readHead(fd, head, rest));
    ASSERT_EQ(vqtest::statusOf(head), 200) << head;
    const std::string page = vqtest::readFile(dir_ / "docs/index.html");
    rest = vqtest::readFrom(fd, rest, page.size());

    rlimit usual = {};
    ASSERT_EQ(prlimit(server_->pid(), RLIMIT_NOFILE, nullptr, &usual), 0);
    const int free = lowestFreeDescriptorWithout(
        server_->pid(), std::filesystem::canonical(dir_ / "docs/index.html").string());
    ASSERT_GT(free, 0);
    rlimit lowered = {rlim_t(free), usual.rlim_max};
    ASSERT_EQ(prlimit(server_->pid(), RLIMIT_NOFILE, &lowered, nullptr), 0) << strerror(errno);
    ASSERT_TRUE(vqtest::sendAll(fd, request));
    const bool answered = vqtest::readHead(fd, head, rest);
    ASSERT_EQ(prlimit(server_->pid(), RLIMIT_NOFILE, &usual, nullptr), 0);
    ASSERT_TRUE(answered);
    EXPECT_EQ(vqtest::statusOf(head), 503) << head;
    close(fd);
    EXPECT_TRUE(server_->waitForLog("Too many open files")) << server_->log();
    EXPECT_NE(server_->log().find("/docs/index.html"), std::string::npos) << server_->log();
    EXPECT_EQ(code(quote(server_->url("/index.html"))), "200");
    EXPECT_EQ(code(quote(server_->url("/missing.html"))), "404");
}

// A stop closes at once the connections whose request is still being read, or that wait for
// one, while the request being served finishes: its client still gets the whole file.
TEST_F(WebhostSampleTest, StopClosesUnreadRequestsAndFinishesServedOnes) {
    const std::string big = randomBytes(8 << 20, 13);
    ASSERT_TRUE(vqtest::writeFile(dir_ / "docs/big.bin", big));
    vqtest::StalledClient served = stalledOn(server_->port(), "/big.bin", 1)[0];
    int halfSent = vqtest::connectLoopback(server_->port());
    ASSERT_TRUE(vqtest::sendAll(halfSent, "GET /index.html HTTP/1.1\r\nHost: x\r\n"));
    int waiting = vqtest::connectLoopback(server_->port());
    ASSERT_GE(waiting, 0);
    // Both are open before the stop: the server answers a request on a third connection.
    EXPECT_EQ(code(quote(server_->url("/index.html"))), "200");

    ASSERT_EQ(kill(server_->pid(), SIGTERM), 0);
    EXPECT_EQ(vqtest::readFrom(halfSent), "");
    EXPECT_EQ(vqtest::readFrom(waiting), "");
    std::string body = vqtest::readFrom(served.fd, served.rest);
    EXPECT_TRUE(body == big) << body.size() << " bytes";
    for (int fd : {halfSent, waiting, served.fd}) close(fd);
    EXPECT_EQ(server_->signal(SIGTERM), 0);
    EXPECT_NE(server_->log().find("shutdown complete"), std::string::npos) << server_->log();
}

// HTTP/1.1's rules for requests: what could be read two ways is refused with 400 and the
// connection closed; an absolute-form target is served.
TEST_F(WebhostSampleTest, RequestsBreakingHttp11RulesAreRefused) {
    const std::string page = vqtest::readFile(dir_ / "docs/index.html");
    const std::string get = "GET /index.html HTTP/1.1\r\n";
    const std::string host = "Host: x\r\n";
    const std::string end = "Connection: close\r\n\r\n";
    const struct {
        const char* what;
        std::string request;
        int status;
    } cases[] = {
        {"origin form", get + host + end, 200},
        {"no Host", get + end, 400},
        {"HTTP/1.0 without Host", "GET /index.html HTTP/1.0\r\n\r\n", 200},
        {"two Host fields", get + host + "Host: y\r\n" + end, 400},
        {"two Content-Length values",
         get + host + "Content-Length: 1\r\nContent-Length: 2\r\n" + end + "ab", 400},
        {"a Content-Length list of two", get + host + "Content-Length: 1, 2\r\n" + end + "ab", 400},
        {"one Content-Length twice",
         get + host + "Content-Length: 2\r\nContent-Length: 02\r\n" + end + "ab", 200},
        {"a blank before the colon", get + host + "X-A : one\r\n" + end, 400},
        {"a tab before the colon", get + host + "X-A\t: one\r\n" + end, 400},
        {"a blank inside the name", get + host + "X A: one\r\n" + end, 400},
        {"a folded line", get + host + "X-A: one\r\n two\r\n" + end, 400},
        {"a line folded with a tab", get + host + "X-A: one\r\n\ttwo\r\n" + end, 400},
        {"a folded Transfer-Encoding", get + host + "Transfer-Encoding:\r\n chunked\r\n" + end,
         400},
        {"a folded line before Host", get + "X-A: one\r\n two\r\n" + host + end, 400},
        {"a line folded twice", get + host + "X-A: one\r\n two\r\n three\r\n" + end, 400},
        {"absolute form", "GET http://127.0.0.1/index.html HTTP/1.1\r\n" + host + end, 200},
        {"absolute form, scheme in capitals",
         "GET HTTP://127.0.0.1:80/index.html?q=1 HTTP/1.1\r\n" + host + end, 200},
        {"absolute form with user information",
         "GET http://u@127.0.0.1/index.html HTTP/1.1\r\n" + host + end, 400},
        {"absolute form without authority", "GET http:///index.html HTTP/1.1\r\n" + host + end,
         400},
    };
    for (const auto& c : cases) {
        std::string reply = rawExchange(server_->port(), c.request);
        EXPECT_EQ(vqtest::statusOf(reply), c.status) << c.what << "\n" << reply;
        if (c.status == 200) {
            EXPECT_EQ(reply.substr(reply.size() - page.size()), page) << c.what;
        }
    }
    // A refusal ends its connection: the bytes after the request are not read as one.
    std::string head;
    EXPECT_EQ(vqtest::afterHead(server_->port(), get + "X-A : one\r\n\r\n",
                                get + host + "Connection: close\r\n\r\n", head)
                  .find("HTTP/1.1"),
              std::string::npos);
    EXPECT_EQ(vqtest::statusOf(head), 400) << head;
}

const char* const kPluginConfig = R"(Listen 127.0.0.1:0
PortFile port
ErrorLog errors
Workers 4
Load @PLUGIN@ tp_init tp_nametrans tp_echo tp_include tp_child tp_error tp_status tp_bulk tp_wait
Init fn=tp_init order=1 first=yes late=yes
Init fn=tp_init order=2
Init fn=tp_init order=3 late=yes
VirtualServer id=vs1 docroot=docs
@MORE@
Object name=default
NameTrans fn=tp_nametrans from=/echo object=echo
NameTrans fn=tp_nametrans from=/inc object=inc
NameTrans fn=tp_nametrans from=/child object=child
NameTrans fn=tp_nametrans from=/ins object=ins
NameTrans fn=tp_nametrans from=/status object=status
NameTrans fn=tp_nametrans from=/bulk object=bulk
NameTrans fn=tp_nametrans from=/fail object=fail
NameTrans fn=tp_nametrans from=/wait object=wait
NameTrans fn=document-root
Service fn=send-file
Error fn=tp_error code=404
Object name=echo
Service fn=tp_echo
Object name=inc
Service fn=tp_include uri=/child/x?q=1
Object name=child
Service fn=tp_child
Object name=ins
Service fn=tp-inserted
Object name=status
Service fn=tp_status
Object name=bulk
Service fn=tp_bulk
Object name=fail
Service fn=tp_bulk fail=yes
Object name=wait
Service fn=tp_wait seconds=15
)";

std::string pluginConfigWith(const std::string& more) {
    std::string text = kPluginConfig;
    text.replace(text.find("@PLUGIN@"), 8, VQ_PROGRAM_VQTESTPLUGIN);
    text.replace(text.find("@MORE@"), 6, more);
    return text;
}

// Lines of the log that hold the text, in order.
std::string linesWith(const std::string& log, const std::string& text) {
    std::string out;
    size_t start = 0;
    for (size_t nl; (nl = log.find('\n', start)) != std::string::npos; start = nl + 1) {
        std::string line = log.substr(start, nl - start);
        size_t at = line.find(text);
        if (at != std::string::npos) out += line.substr(at) + "\n";
    }
    return out;
}

TEST(WebhostPluginTest, CPlugInThroughTheServer) {
    vqtest::TempDir dir("webhost-plugin");
    ASSERT_EQ(vqtest::exitCode("mkdir -p " + quote(dir / "docs")), 0);
    vqtest::ServerProcess server(dir.path(), pluginConfigWith(""));
    ASSERT_EQ(server.start(), "");
    EXPECT_EQ(linesWith(server.log(), "tp init"),
              "tp init early order=1\ntp init early order=2\ntp init early order=3\n"
              "tp init late order=1\ntp init late order=3\n");
    EXPECT_EQ(linesWith(server.log(), "tp vs"), "tp vs init vs1 old=none slot=data-vs1\n");

    // A 100,000-byte body sent after "100 Continue", and the same body chunked.
    const std::string body = randomBytes(100000, 9);
    ASSERT_TRUE(vqtest::writeFile(dir / "body", body));
    const std::string expected =
        "method=POST\nuri=/echo/a "
        "b\nquery=x=1&y\nheader=hello\nip=127.0.0.1\nslot=data-vs1\nbody=" +
        body;
    const std::string post = "curl -sv -H 'X-Test: hello' --data-binary @" + quote(dir / "body") +
                             " -o " + quote(dir / "got") + " " +
                             quote(server.url("/echo/a%20b?x=1&y"));
    std::string trace = vqtest::capture(post + " -H 'Expect: 100-continue' 2>&1");
    EXPECT_NE(trace.find("< HTTP/1.1 100 Continue"), std::string::npos) << trace;
    EXPECT_TRUE(vqtest::readFile(dir / "got") == expected);
    trace = vqtest::capture(post + " -H 'Transfer-Encoding: chunked' 2>&1");
    EXPECT_NE(trace.find("> Transfer-Encoding: chunked"), std::string::npos);
    EXPECT_TRUE(vqtest::readFile(dir / "got") == expected);

    // A child request inside the response; an Error directive; a function named by the plug-in.
    EXPECT_EQ(vqtest::capture("curl -s " + quote(server.url("/inc"))),
              "before\nchild internal=1 orig-uri=/inc\nafter\n");
    EXPECT_EQ(vqtest::capture("curl -s -w ' %{http_code}' " + quote(server.url("/missing.html"))),
              "custom error 404 for /missing.html\n 404");
    EXPECT_EQ(vqtest::capture("curl -s " + quote(server.url("/ins"))), "inserted\n");

    // Reconfiguration: new servers get (new, old), then the old ones go.
    ASSERT_TRUE(vqtest::writeFile(
        dir / "vq-httpd.conf",
        pluginConfigWith("VirtualServer id=vs2 docroot=docs hosts=second.example")));
    server.signal(SIGHUP);
    ASSERT_TRUE(server.waitForLog("reconfigured from"));
    EXPECT_EQ(linesWith(server.log(), "tp vs"),
              "tp vs init vs1 old=none slot=data-vs1\n"
              "tp vs init vs1 old=vs1 slot=data-vs1\n"
              "tp vs init vs2 old=none slot=data-vs2\n"
              "tp vs destroy vs1 slot=data-vs1\n");
    EXPECT_NE(
        vqtest::capture("curl -s -H 'Host: second.example' -d x " + quote(server.url("/echo")))
            .find("slot=data-vs2"),
        std::string::npos);

    EXPECT_EQ(server.signal(SIGTERM), 0);
    EXPECT_EQ(linesWith(server.log(), "tp restart hook"),
              "tp restart hook one\ntp restart hook two\n");
    std::string log = server.log();
    EXPECT_LT(log.find("tp restart hook two"), log.find("tp vs destroy vs2"));
}

// Responses to HEAD and responses 204 and 304 end at their header section whatever the plug-in
// writes: nothing follows them on the connection but the next response.
TEST(WebhostPluginTest, ResponsesWithoutContentEndAtTheirHeaders) {
    vqtest::TempDir dir("webhost-nocontent");
    ASSERT_EQ(vqtest::exitCode("mkdir -p " + quote(dir / "docs")), 0);
    vqtest::ServerProcess server(dir.path(), pluginConfigWith(""));
    ASSERT_EQ(server.start(), "");
    const std::string next =
        "GET /status?code=202 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    const struct {
        const char* method;
        int status;
    } cases[] = {{"HEAD", 200}, {"GET", 204}, {"GET", 304}, {"HEAD", 304}, {"HEAD", 404}};
    for (const auto& c : cases) {
        const std::string what = std::string(c.method) + " " + std::to_string(c.status);
        std::string head;
        const std::string rest =
            vqtest::afterHead(server.port(),
                              std::string(c.method) + " /status?code=" + std::to_string(c.status) +
                                  " HTTP/1.1\r\nHost: x\r\n\r\n",
                              next, head);
        EXPECT_EQ(vqtest::statusOf(head), c.status) << what << "\n" << head;
        // Either the connection closed after the header section or the next response follows.
        EXPECT_TRUE(rest.empty() || vqtest::statusOf(rest) == 202) << what << "\n" << rest;
        EXPECT_EQ(rest.empty(), vqtest::hasField(head, "Connection: close")) << what;
    }
    // With content, the body and then the next response.
    std::string head;
    const std::string rest = vqtest::afterHead(
        server.port(), "GET /status?code=200 HTTP/1.1\r\nHost: x\r\n\r\n", next, head);
    EXPECT_EQ(vqtest::statusOf(head), 200) << head;
    EXPECT_NE(rest.find("body\n"), std::string::npos) << rest;
    EXPECT_NE(rest.find("HTTP/1.1 202"), std::string::npos) << rest;
}

// Request bodies: chunked with extensions and trailer fields, or refused when their framing is
// broken (a chunk size that is no number, or that overflows), framed two ways, or framed by a
// coding the server does not know.
TEST(WebhostPluginTest, RequestBodiesAreReadOrRefusedByTheirFraming) {
    vqtest::TempDir dir("webhost-bodies");
    ASSERT_EQ(vqtest::exitCode("mkdir -p " + quote(dir / "docs")), 0);
    vqtest::ServerProcess server(dir.path(), pluginConfigWith(""));
    ASSERT_EQ(server.start(), "");
    const std::string post = "POST /echo HTTP/1.1\r\nHost: x\r\nConnection: close\r\n";
    const std::string chunked = post + "Transfer-Encoding: chunked\r\n\r\n";
    const struct {
        const char* what;
        std::string request;
        int status;
        const char* body;  // the end of the echoed content
    } cases[] = {
        {"chunks with extensions and a trailer",
         chunked + "3;a=1\r\nabc\r\n2 ; b\r\nde\r\n0\r\nX-Trailer: y\r\n\r\n", 200, "body=abcde"},
        {"chunks in lower-case hex", chunked + "a\r\n0123456789\r\n0\r\n\r\n", 200,
         "body=0123456789"},
        {"a length", post + "Content-Length: 3\r\n\r\nxyz", 200, "body=xyz"},
        {"a chunk size that is no number", chunked + "zz\r\nabc\r\n0\r\n\r\n", 400, ""},
        {"a chunk size that overflows", chunked + "10000000000000003\r\nabc\r\n0\r\n\r\n", 400, ""},
        {"a chunk without its line end", chunked + "3\r\nabcX\r\n0\r\n\r\n", 400, ""},
        {"chunked and a length",
         post + "Transfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n" + "3\r\nabc\r\n0\r\n\r\n",
         400, ""},
        {"an unknown coding", post + "Transfer-Encoding: gzip\r\n\r\n", 501, ""},
    };
    for (const auto& c : cases) {
        const std::string reply = rawExchange(server.port(), c.request);
        EXPECT_EQ(vqtest::statusOf(reply), c.status) << c.what << "\n" << reply;
        std::string content;
        const size_t start = reply.find("\r\n\r\n");
        if (c.status == 200 && start != std::string::npos) {
            EXPECT_TRUE(vqtest::dechunk(reply.substr(start + 4), content)) << c.what;
            const size_t body = content.rfind("body=");
            EXPECT_EQ(body == std::string::npos ? content : content.substr(body), c.body) << c.what;
        }
    }
}

// HTTP/1.0 requests get answers HTTP/1.0 can read: an answer of unknown length ends with its
// connection instead of chunks; a known length keeps the connection where the client asks for
// it, and closes it otherwise.
TEST(WebhostPluginTest, Http10AnswersAreFramedForTheirVersion) {
    vqtest::TempDir dir("webhost-http10");
    ASSERT_EQ(vqtest::exitCode("mkdir -p " + quote(dir / "docs")), 0);
    ASSERT_TRUE(vqtest::writeFile(dir / "docs/page.txt", "a static page\n"));
    vqtest::ServerProcess server(dir.path(), pluginConfigWith(""));
    ASSERT_EQ(server.start(), "");
    const std::string next = "GET /page.txt HTTP/1.0\r\n\r\n";
    const struct {
        const char* request;
        const char* connection;  // the answer's Connection field
        const char* rest;        // what follows the header section
    } cases[] = {
        {"GET /bulk?bytes=10 HTTP/1.0\r\n\r\n", "close", "xxxxxxxxxx"},
        {"GET /bulk?bytes=10 HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", "close", "xxxxxxxxxx"},
        {"GET /page.txt HTTP/1.0\r\n\r\n", "close", "a static page\n"},
        {"GET /page.txt HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", "Keep-Alive",
         "a static page\n"},
    };
    for (const auto& c : cases) {
        std::string head;
        const std::string rest = vqtest::afterHead(server.port(), c.request, next, head);
        EXPECT_TRUE(vqtest::hasField(head, std::string("Connection: ") + c.connection))
            << c.request << head;
        EXPECT_FALSE(vqtest::hasField(head, "Transfer-Encoding: chunked")) << c.request << head;
        const std::string expected = std::string(c.rest);
        EXPECT_EQ(rest.substr(0, expected.size()), expected) << c.request;
        // The kept connection answers the next request, and only then closes.
        if (std::string(c.connection) == "Keep-Alive") {
            EXPECT_NE(rest.find("HTTP/1.1 200", expected.size()), std::string::npos) << rest;
        } else {
            EXPECT_EQ(rest, expected) << c.request;
        }
    }
}

// Only 200-599 end a response: any other status a plug-in sets becomes 500, and the log names the
// value as it was given.
TEST(WebhostPluginTest, StatusOutsideFinalRangeBecomes500) {
    vqtest::TempDir dir("webhost-status");
    ASSERT_EQ(vqtest::exitCode("mkdir -p " + quote(dir / "docs")), 0);
    vqtest::ServerProcess server(dir.path(), pluginConfigWith(""));
    ASSERT_EQ(server.start(), "");
    const struct {
        const char* code;
        int status;
    } cases[] = {{"200", 200},  {"599", 599},   {"0", 500},   {"1", 500},
                 {"100", 500},  {"101", 500},   {"199", 500}, {"600", 500},
                 {"1000", 500}, {"70000", 500}, {"-1", 500},  {"65736", 500}};
    for (const auto& c : cases) {
        std::string reply = rawExchange(server.port(), std::string("GET /status?code=") + c.code +
                                                           " HTTP/1.1\r\nHost: x\r\n"
                                                           "Connection: close\r\n\r\n");
        EXPECT_EQ(vqtest::statusOf(reply), c.status) << c.code << "\n" << reply;
        const std::string line =
            std::string("status ") + c.code + " set for /status is not a final status; 500 is sent";
        EXPECT_EQ(server.log().find(line) != std::string::npos, c.status == 500) << c.code << "\n"
                                                                                 << server.log();
    }
}

// An absolute-form target is served by the virtual server its authority names, whatever Host says.
TEST(WebhostPluginTest, AbsoluteFormTargetChoosesItsServer) {
    vqtest::TempDir dir("webhost-absolute");
    ASSERT_EQ(vqtest::exitCode("mkdir -p " + quote(dir / "docs")), 0);
    vqtest::ServerProcess server(
        dir.path(), pluginConfigWith("VirtualServer id=vs2 docroot=docs hosts=second.example"));
    ASSERT_EQ(server.start(), "");
    for (const char* target :
         {"http://second.example/echo?q", "http://second.example:8080/echo?q"}) {
        std::string reply =
            rawExchange(server.port(), std::string("POST ") + target +
                                           " HTTP/1.1\r\nHost: first.example\r\nContent-Length: "
                                           "0\r\nConnection: close\r\n\r\n");
        EXPECT_EQ(vqtest::statusOf(reply), 200) << reply;
        EXPECT_NE(reply.find("uri=/echo\nquery=q\n"), std::string::npos) << reply;
        EXPECT_NE(reply.find("slot=data-vs2"), std::string::npos) << reply;
    }
}

TEST(WebhostPluginTest, UnresolvedLibraryOrFunctionStopsTheStart) {
    struct Case {
        std::string load;
        std::string logged;
    } cases[] = {
        {"Load /nonexistent/libnothing.so f", "libnothing.so: cannot open shared object file"},
        {std::string("Load ") + VQ_PROGRAM_VQTESTPLUGIN + " tp_missing",
         "undefined symbol: tp_missing"}};
    for (const Case& c : cases) {
        vqtest::TempDir dir("webhost-badload");
        vqtest::ServerProcess server(
            dir.path(), "Listen 127.0.0.1:0\nPortFile port\nErrorLog errors\n" + c.load +
                            "\nVirtualServer id=vs1\n");
        std::string why = server.start();
        EXPECT_NE(why.find(c.logged), std::string::npos) << why;
        EXPECT_EQ(server.signal(SIGTERM), 1);
    }
}

// The lines of the log holding the text.
int countInLog(const std::string& log, const std::string& text) {
    int n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
}

// Processor time the process has used (user and system), in seconds.
double processorSeconds(pid_t pid) {
    std::string stat = vqtest::readFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string skip;
    // After the name: state and ten more fields, then utime and stime.
    for (int i = 0; i < 11; ++i) fields >> skip;
    long long user = 0, system = 0;
    fields >> user >> system;
    return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

// Resident memory of the process in KiB.
long residentKib(pid_t pid) {
    std::string status = vqtest::readFile("/proc/" + std::to_string(pid) + "/status");
    const size_t at = status.find("VmRSS:");
    return at == std::string::npos ? -1 : std::atol(status.c_str() + at + 6);
}

// An environment variable of this process (which the servers it starts inherit) set for a while.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        const char* old = std::getenv(name);
        if (old != nullptr) old_ = old;
        had_ = old != nullptr;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

// Raises this process's soft descriptor limit to the hard one; false when that is below `need`.
bool descriptorsForTest(rlim_t need) {
    rlimit limit = {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
    limit.rlim_cur = limit.rlim_max;
    return setrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur >= need;
}

class WebhostHeaderTimeoutTest : public WebhostSampleTest {
  protected:
    WebhostHeaderTimeoutTest() { extraConfig_ = "HeaderTimeout 3\n"; }
};

// 2,000 connections that send nothing and 200 that trickle their header a byte a second: a new
// client is still answered, each trickling header gets 408 and its connection closed once the
// header time-out has passed since its first byte, and the idle connections stay open (their
// time-out is the connection time-out).
TEST_F(WebhostHeaderTimeoutTest, IdleAndTricklingConnectionsLeaveRoomForANewClient) {
    if (!descriptorsForTest(2400)) GTEST_SKIP() << "the test needs 2,400 descriptors";
    std::vector<int> idle;
    for (int i = 0; i < 2000; ++i) {
        idle.push_back(vqtest::connectLoopback(server_->port()));
        ASSERT_GE(idle.back(), 0) << i;
    }
    const std::string header =
        "GET /index.html HTTP/1.1\r\nHost: x\r\nX-Slow: " + std::string(100, 'a');
    struct Trickler {
        int fd = -1;
        size_t sent = 0;
        std::string reply;
        bool ended = false;
        std::chrono::steady_clock::time_point firstByte, end;
    };
    std::vector<Trickler> tricklers(200);
    for (Trickler& t : tricklers) {
        t.fd = vqtest::connectLoopback(server_->port());
        ASSERT_GE(t.fd, 0);
        t.firstByte = std::chrono::steady_clock::now();
        ASSERT_TRUE(vqtest::sendAll(t.fd, header.substr(t.sent++, 1)));
    }
    EXPECT_EQ(curl("--max-time 10 " + quote(server_->url("/index.html"))),
              vqtest::readFile(dir_ / "docs/index.html"));

    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (size_t open = tricklers.size(); open > 0 && std::chrono::steady_clock::now() < giveUp;) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        open = 0;
        for (Trickler& t : tricklers) {
            for (char buf[4096]; !t.ended;) {
                const ssize_t n = recv(t.fd, buf, sizeof buf, MSG_DONTWAIT);
                if (n > 0) {
                    t.reply.append(buf, size_t(n));
                    continue;
                }
                if (n < 0 && errno == EAGAIN) break;
                t.ended = true;
                t.end = std::chrono::steady_clock::now();
            }
            if (t.ended) continue;
            ++open;
            vqtest::sendAll(t.fd, header.substr(t.sent++, 1));
        }
    }
    for (Trickler& t : tricklers) {
        EXPECT_TRUE(t.ended) << "trickler " << t.fd << " still open";
        EXPECT_EQ(vqtest::statusOf(t.reply), 408) << t.reply;
        // The time-out counts from the first byte the server read, a moment after it was sent.
        EXPECT_GE(t.end - t.firstByte, std::chrono::milliseconds(2900));
        close(t.fd);
    }
    int stillOpen = 0;
    for (int fd : idle) {
        char c;
        stillOpen += recv(fd, &c, 1, MSG_DONTWAIT) < 0 && errno == EAGAIN;
        close(fd);
    }
    EXPECT_EQ(stillOpen, 2000);
    EXPECT_EQ(code(quote(server_->url("/index.html"))), "200");
}

// On a kept connection the header time-out counts from the first byte of each request: a second
// header trickled after an answer gets 408, while a kept connection that sends nothing more stays
// open past the header time-out and is served again.
TEST_F(WebhostHeaderTimeoutTest, LaterHeaderOnAKeptConnectionTimesOut) {
    const std::string page = vqtest::readFile(dir_ / "docs/index.html");
    const std::string request = "GET /index.html HTTP/1.1\r\nHost: x\r\n\r\n";
    int kept[2];
    for (int& fd : kept) {
        fd = vqtest::connectLoopback(server_->port());
        std::string head, rest;
        ASSERT_TRUE(vqtest::sendAll(fd, request) && vqtest::readHead(fd, head, rest));
        ASSERT_EQ(vqtest::statusOf(head), 200) << head;
        ASSERT_EQ(vqtest::readFrom(fd, rest, page.size()), page);
    }
    const int slow = kept[0], quiet = kept[1];
    const auto firstByte = std::chrono::steady_clock::now();
    std::string reply;
    for (size_t sent = 0; sent < request.size() - 2; ++sent) {
        vqtest::sendAll(slow, request.substr(sent, 1));
        std::this_thread::sleep_for(std::chrono::seconds(1));
        char buf[4096];
        ssize_t n;
        while ((n = recv(slow, buf, sizeof buf, MSG_DONTWAIT)) > 0) reply.append(buf, size_t(n));
        if (n == 0 || (n < 0 && errno != EAGAIN)) break;
    }
    EXPECT_GE(std::chrono::steady_clock::now() - firstByte, std::chrono::seconds(3));
    EXPECT_EQ(vqtest::statusOf(reply), 408) << reply;
    char c;
    EXPECT_TRUE(recv(quiet, &c, 1, MSG_DONTWAIT) < 0 && errno == EAGAIN) << "closed";
    std::string head, rest;
    ASSERT_TRUE(vqtest::sendAll(quiet, request) && vqtest::readHead(quiet, head, rest));
    EXPECT_EQ(vqtest::statusOf(head), 200) << head;
    for (int fd : kept) close(fd);
}

class WebhostMaxConnectionsTest : public WebhostSampleTest {
  protected:
    WebhostMaxConnectionsTest() { extraConfig_ = "MaxConnections 3\n"; }
};

// With MaxConnections held, a further client waits in the listening queue, unanswered and not
// refused, until a connection ends; then it is served.
TEST_F(WebhostMaxConnectionsTest, FurtherClientsWaitForAConnectionToEnd) {
    std::vector<int> held;
    for (int i = 0; i < 3; ++i) held.push_back(vqtest::connectLoopback(server_->port()));
    int waiting = vqtest::connectLoopback(server_->port());
    ASSERT_TRUE(vqtest::sendAll(
        waiting, "GET /index.html HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    ASSERT_TRUE(server_->waitForLog("all 3 connections allowed are in use"));
    pollfd answer = {waiting, POLLIN, 0};
    EXPECT_EQ(poll(&answer, 1, 1000), 0) << "answered while every connection was in use";
    close(held.back());
    held.pop_back();
    EXPECT_EQ(vqtest::statusOf(vqtest::readFrom(waiting)), 200);
    for (int fd : held) close(fd);
    close(waiting);
}

// With its descriptors used up by idle connections, the server waits instead of trying to accept
// over and over, says so once, and serves again once the connections end.
TEST_F(WebhostSampleTest, DescriptorLimitUsedUpCostsNoProcessor) {
    const pid_t pid = server_->pid();
    int free = -1;
    for (int attempt = 0; attempt < 100 && free < 0; ++attempt) {
        const std::map<int, std::string> used = openDescriptors(pid);
        free = 0;
        while (used.count(free) != 0) ++free;
    }
    rlimit usual = {};
    ASSERT_EQ(prlimit(pid, RLIMIT_NOFILE, nullptr, &usual), 0);
    rlimit lowered = {rlim_t(free + 10), usual.rlim_max};
    ASSERT_EQ(prlimit(pid, RLIMIT_NOFILE, &lowered, nullptr), 0) << strerror(errno);
    std::vector<int> clients;
    for (int i = 0; i < 40; ++i) clients.push_back(vqtest::connectLoopback(server_->port()));
    ASSERT_TRUE(server_->waitForLog("Too many open files")) << server_->log();
    const double before = processorSeconds(pid);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const double spent = processorSeconds(pid) - before;
    EXPECT_LT(spent, 0.3) << "seconds of processor in 3 s";
    // One line for the whole wait.
    EXPECT_EQ(countInLog(server_->log(), "Too many open files"), 1) << server_->log();
    for (int fd : clients) close(fd);
    EXPECT_EQ(code("--max-time 20 " + quote(server_->url("/index.html"))), "200");
    ASSERT_EQ(prlimit(pid, RLIMIT_NOFILE, &usual, nullptr), 0);
}

// A plug-in that fails once 600,000 bytes of its answer have gone: the answer ends without its
// last chunk, so the client sees it cut short, and the log says so once; the same answer without
// the failure is whole, and so is the error page of a road that fails before answering.
TEST(WebhostPluginTest, AnswerFailingMidwayIsNotFramedAsWhole) {
    vqtest::TempDir dir("webhost-fail");
    ASSERT_EQ(vqtest::exitCode("mkdir -p " + quote(dir / "docs")), 0);
    vqtest::ServerProcess server(dir.path(), pluginConfigWith(""));
    ASSERT_EQ(server.start(), "");
    int status = 0;
    const std::string whole =
        vqtest::capture("curl -s " + quote(server.url("/bulk?bytes=600000")), &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(whole.size(), 600000u);
    vqtest::capture("curl -s -o /dev/null " + quote(server.url("/fail?bytes=600000")), &status);
    EXPECT_NE(status, 0);
    std::string head, rest, content;
    const std::string body = vqtest::afterHead(
        server.port(), "GET /fail?bytes=600000 HTTP/1.1\r\nHost: x\r\n\r\n", "", head);
    EXPECT_TRUE(vqtest::hasField(head, "Transfer-Encoding: chunked")) << head;
    EXPECT_FALSE(vqtest::dechunk(body, content)) << body.size() << " bytes framed as whole";
    EXPECT_EQ(countInLog(server.log(), "failed after it had begun"), 2) << server.log();
    // A road that fails before its answer begins gets its error page, whole.
    EXPECT_EQ(vqtest::capture("curl -s " + quote(server.url("/missing.html")), &status),
              "custom error 404 for /missing.html\n");
    EXPECT_EQ(status, 0);
}

// Four clients that stop reading a 100 MB answer hold no worker (a static file is still
// answered) and little memory: the answers wait in temporary files, and each reader gets the
// whole answer once it reads.
TEST(WebhostPluginTest, SlowReadersHoldNeitherWorkersNorMemory) {
    vqtest::TempDir dir("webhost-slowreaders");
    ASSERT_EQ(vqtest::exitCode("mkdir -p " + quote(dir / "docs")), 0);
    ASSERT_TRUE(vqtest::writeFile(dir / "docs/page.txt", "a static page\n"));
    // AddressSanitizer keeps freed memory aside for a while, which would count as the server's:
    // the server started here frees at once.
    const char* asan = std::getenv("ASAN_OPTIONS");
    ScopedVariable quarantine("ASAN_OPTIONS",
                              std::string(asan != nullptr ? asan : "") + ":quarantine_size_mb=0");
    vqtest::ServerProcess server(dir.path(), pluginConfigWith("") + "ConnectionTimeout 600\n");
    ASSERT_EQ(server.start(), "");
    // The answer's road warmed up once, read to its end.
    EXPECT_EQ(vqtest::capture("curl -s " + quote(server.url("/bulk?bytes=3000000"))).size(),
              3000000u);
    const long before = residentKib(server.pid());
    auto stalled = vqtest::stalledClients(
        server.port(), "GET /bulk?bytes=100000000 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
        4);
    EXPECT_EQ(vqtest::capture("curl -s --max-time 30 " + quote(server.url("/page.txt"))),
              "a static page\n");
    for (int i = 0; i < 2400 && countInLog(server.log(), "tp bulk done") < 5; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(countInLog(server.log(), "tp bulk done"), 5) << "the answers were not all written";
    const long grown = residentKib(server.pid()) - before;
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's allocator and shadow memory add to what the server holds, more so on a
    // loaded machine (up to 10 MiB seen); without it the server grows by 4 to 5 MiB.
    const long bound = 16 * 1024;
#else
    const long bound = 8 * 1024;
#endif
    EXPECT_LE(grown, bound) << "KiB more resident memory";
    std::string content;
    EXPECT_TRUE(vqtest::dechunk(vqtest::readFrom(stalled[0].fd, stalled[0].rest), content));
    EXPECT_EQ(content.size(), 100000000u);
    for (const auto& c : stalled) close(c.fd);
}

// A generated answer read through a small window while its worker still writes it: what the
// socket does not take at once waits in order, and the client gets it whole.
TEST(WebhostPluginTest, GeneratedAnswerReadThroughASmallWindowArrivesWhole) {
    vqtest::TempDir dir("webhost-smallwindow");
    ASSERT_EQ(vqtest::exitCode("mkdir -p " + quote(dir / "docs")), 0);
    vqtest::ServerProcess server(dir.path(), pluginConfigWith(""));
    ASSERT_EQ(server.start(), "");
    auto readers = vqtest::stalledClients(
        server.port(), "GET /bulk?bytes=20000000 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
        2);
    for (auto& r : readers) {
        std::string content;
        EXPECT_TRUE(vqtest::dechunk(vqtest::readFrom(r.fd, r.rest), content));
        EXPECT_EQ(content, std::string(20000000, 'x'));
        close(r.fd);
    }
}

// A temporary folder that fills up under an answer its client does not read: that answer ends cut
// short and the log says why; the next one is whole.
TEST(WebhostPluginTest, FullTemporaryFolderFailsThatAnswerAlone) {
    vqtest::TempDir dir("webhost-fulldisk");
    const std::string folder = dir / "tmp";
    ASSERT_EQ(vqtest::exitCode("mkdir -p " + quote(dir / "docs") + " " + quote(folder)), 0);
    if (vqtest::exitCode("mount -t tmpfs -o size=2m tmpfs " + quote(folder) + " 2>/dev/null") != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    struct Unmount {
        std::string path;
        ~Unmount() { vqtest::exitCode("umount -l " + quote(path)); }
    } unmount{folder};
    ScopedVariable temporary("TMPDIR", folder);
    vqtest::ServerProcess server(dir.path(), pluginConfigWith(""));
    ASSERT_EQ(server.start(), "");
    auto stalled = vqtest::stalledClients(
        server.port(), "GET /bulk?bytes=10000000 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
        1);
    ASSERT_TRUE(server.waitForLog("tp bulk done"));
    const std::string log = server.log();
    EXPECT_NE(log.find("the answer to /bulk?bytes=10000000 is cut short: cannot write a temporary "
                       "file in " +
                       folder + ": No space left on device"),
              std::string::npos)
        << log;
    std::string content;
    EXPECT_FALSE(vqtest::dechunk(vqtest::readFrom(stalled[0].fd, stalled[0].rest), content));
    close(stalled[0].fd);
    EXPECT_EQ(vqtest::capture("curl -s " + quote(server.url("/bulk?bytes=100000"))).size(),
              100000u);
}

// A stop with one request in service and two queued behind it (one worker): the queued ones are
// dropped, never begun, and the process ends once the one in service is done, well within the
// grace of 30 s.
TEST(WebhostPluginTest, StopDropsQueuedRequests) {
    vqtest::TempDir dir("webhost-stopqueue");
    ASSERT_EQ(vqtest::exitCode("mkdir -p " + quote(dir / "docs")), 0);
    std::string config = pluginConfigWith("");
    config.replace(config.find("Workers 4"), 9, "Workers 1");
    vqtest::ServerProcess server(dir.path(), config);
    ASSERT_EQ(server.start(), "");
    std::vector<std::string> replies(3);
    std::vector<std::thread> clients;
    for (std::string& reply : replies)
        clients.emplace_back([&reply, &server] {
            reply = rawExchange(server.port(),
                                "GET /wait HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        });
    ASSERT_TRUE(server.waitForLog("tp wait begins"));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const auto stopped = std::chrono::steady_clock::now();
    EXPECT_EQ(server.signal(SIGTERM), 0);
    const auto took = std::chrono::steady_clock::now() - stopped;
    for (std::thread& t : clients) t.join();
    EXPECT_LT(took, std::chrono::seconds(30 + 5));
    EXPECT_EQ(countInLog(server.log(), "tp wait begins"), 1) << server.log();
    int answered = 0;
    for (const std::string& reply : replies) answered += vqtest::statusOf(reply) == 200;
    EXPECT_EQ(answered, 1);
}

}  // namespace
