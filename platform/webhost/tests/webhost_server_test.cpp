// vq-httpd as a user meets it, driven with curl: the sample configuration's static files and
// refusals, and the C test plug-in loaded from a configuration (Init phases, translation, bodies,
// child requests, error pages, virtual-server callbacks, reconfiguration and shutdown hooks).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <random>
#include <string>

#include "server_process.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"

namespace {

using vqtest::quote;

// The raw bytes of one exchange on a fresh connection that the server closes at the end.
std::string rawExchange(int port, const std::string& request) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return "";
    }
    send(fd, request.data(), request.size(), 0);
    std::string reply;
    char buf[4096];
    for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;) reply.append(buf, size_t(n));
    close(fd);
    return reply;
}

std::string randomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) c = char(rng());
    return s;
}

class WebhostSampleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(
            vqtest::exitCode("cp -r " + quote(VQ_WEBHOST_EXAMPLES) + "/. " + quote(dir.path())), 0);
        ASSERT_TRUE(vqtest::writeFile(dir / "docs/data.bin", binary));
        ASSERT_EQ(vqtest::exitCode("mkdir -p " + quote(dir / "docs/private")), 0);
        ASSERT_TRUE(vqtest::writeFile(dir / "docs/private/secret.txt", "secret"));
        ASSERT_TRUE(vqtest::writeFile(dir / "outside.txt", "outside the document root"));
        // The sample names its files; the port file and log are what the tests read.
        std::string conf = vqtest::readFile(dir / "vq-httpd.conf");
        conf += "\nPortFile port\nErrorLog errors\n";
        server = std::make_unique<vqtest::ServerProcess>(dir.path(), conf);
        std::string why = server->start();
        ASSERT_EQ(why, "");
    }

    std::string curl(const std::string& args, int* status = nullptr) {
        return vqtest::capture("curl -s " + args, status);
    }
    std::string code(const std::string& args) {
        return curl("-o /dev/null -w '%{http_code}' " + args);
    }

    vqtest::TempDir dir{"webhost-sample"};
    const std::string binary = randomBytes(300000, 5);
    std::unique_ptr<vqtest::ServerProcess> server;
};

TEST_F(WebhostSampleTest, StaticFilesAndRefusals) {
    // A file byte for byte, with its type and length.
    std::string headers =
        curl("-D - -o " + quote(dir / "got.bin") + " " + quote(server->url("/data.bin")));
    EXPECT_EQ(vqtest::readFile(dir / "got.bin"), binary);
    EXPECT_NE(headers.find("HTTP/1.1 200"), std::string::npos) << headers;
    EXPECT_NE(headers.find("Content-Length: 300000\r\n"), std::string::npos) << headers;
    EXPECT_NE(headers.find("Content-Type: application/octet-stream\r\n"), std::string::npos)
        << headers;
    EXPECT_EQ(
        curl("-D - " + quote(server->url("/index.html"))).find("Content-Type: text/html\r\n") !=
            std::string::npos,
        true);

    // HEAD: the same headers and no body at all.
    std::string head = rawExchange(
        server->port(), "HEAD /data.bin HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(head.find("HTTP/1.1 200"), 0u) << head;
    EXPECT_NE(head.find("Content-Length: 300000\r\n"), std::string::npos) << head;
    EXPECT_EQ(head.substr(head.size() - 4), "\r\n\r\n");

    // Two URLs in one curl call share one connection.
    std::string verbose =
        vqtest::capture("curl -sv -o /dev/null -o /dev/null " + quote(server->url("/index.html")) +
                        " " + quote(server->url("/data.bin")) + " 2>&1");
    EXPECT_NE(verbose.find("Re-using existing connection"), std::string::npos) << verbose;

    // Paths that would leave the document root never reach a file.
    for (const char* path :
         {"/../outside.txt", "/%2e%2e/outside.txt", "/docs/..%2Foutside.txt", "/index.html%00.txt",
          "/a/./index.html", "//index.html", "/%2E%2E/%2E%2E/etc/passwd"}) {
        std::string body = curl("--path-as-is -w ' %{http_code}' " + quote(server->url(path)));
        EXPECT_EQ(body.substr(body.size() - 4), " 400") << path;
        EXPECT_EQ(body.find("outside the document root"), std::string::npos) << path;
    }
    EXPECT_EQ(code(quote(server->url("/missing.html"))), "404");
    EXPECT_EQ(code(quote(server->url("/private/secret.txt"))), "404");
    EXPECT_EQ(code(quote(server->url("/"))), "403");
    EXPECT_EQ(code("-X DELETE " + quote(server->url("/index.html"))), "405");

    // Bodies over the limit: announced by Content-Length, or found while reading a chunked one.
    ASSERT_TRUE(vqtest::writeFile(dir / "big", std::string(1024 * 1024 + 1, 'b')));
    EXPECT_EQ(
        code("--data-binary @" + quote(dir / "big") + " " + quote(server->url("/index.html"))),
        "413");
    EXPECT_EQ(code("-H 'Transfer-Encoding: chunked' --data-binary @" + quote(dir / "big") + " " +
                   quote(server->url("/index.html"))),
              "413");

    EXPECT_EQ(server->signal(SIGTERM), 0);
    EXPECT_NE(server->log().find("shutdown complete"), std::string::npos) << server->log();
}

const char* const pluginConfig = R"(Listen 127.0.0.1:0
PortFile port
ErrorLog errors
Workers 4
Load @PLUGIN@ tp_init tp_nametrans tp_echo tp_include tp_child tp_error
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
)";

std::string pluginConfigWith(const std::string& more) {
    std::string text = pluginConfig;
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

}  // namespace
