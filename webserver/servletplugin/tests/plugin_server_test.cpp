// The servlet plug-in loaded by vq-httpd as a user runs it: a web application and a servlet
// registered by URI answer curl, and SIGTERM runs the engine's shutdown.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "server_process.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"

namespace {

class WebServletPluginServer : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir = new vqtest::TempDir("servletserver");
        const vqtest::TempDir& d = *dir;
        for (const char* f : {"run", "docs", "apps/ctx/WEB-INF", "apps/ctx/dir"})
            vqtest::exitCode("mkdir -p " + vqtest::quote(d / f));
        vqtest::writeFile(d / "apps/ctx/nf.html", "not found page\n");
        vqtest::writeFile(d / "apps/ctx/WEB-INF/web.xml", "<web-app/>\n");
        vqtest::writeFile(d / "apps/ctx/dir/index.jsp", "index page\n");
        vqtest::writeFile(d / "webapps.conf",
                          "webapp /ctx " + (d / "apps/ctx") +
                              "\nservlet /ctx hello vq.servletengine.samples.Hello\n"
                              "servlet /ctx form vq.servletengine.samples.Form\n"
                              "servlet /ctx fail vq.servletengine.samples.Fail\n"
                              "servlet /ctx page vq.servletengine.samples.Page\n"
                              "servlet /ctx counter vq.servletengine.samples.Counter\n"
                              "map /ctx /counter counter\n"
                              "map /ctx /hello hello\nmap /ctx /form form\nmap /ctx /fail fail\n"
                              "map /ctx *.jsp page\nindex /ctx index.jsp\nerror /ctx 404 /nf.html\n"
                              "register /reg reg vq.servletengine.samples.Cgi\n");
        server = new vqtest::ServerProcess(
            d.path(),
            "PortFile port\nErrorLog errors\nListen 127.0.0.1:0\nWorkers 4\nWorkingFolder run\n"
            "JvmEngineJar " VQ_ENGINE_JAR "\nJvmLibraryPath " VQ_SESSMAP_DIR
            "\nJvmOption -Dvq.servletengine.shutdownFile=" +
                (d / "shutdown.txt") +
                "\nLoad " VQ_SERVLET_PLUGIN
                " VqServletEarlyInit VqServletLateInit VqServletNameTrans "
                "VqServletService\n"
                "Init fn=VqServletEarlyInit\nInit fn=VqServletLateInit\n"
                "VirtualServer id=web docroot=docs default=yes "
                "webapps_file=" +
                (d / "webapps.conf") +
                "\nObject name=default\nNameTrans fn=VqServletNameTrans name=servlet\n"
                "NameTrans fn=document-root\nService fn=send-file\n"
                "Object name=servlet\nService fn=VqServletService\n");
        // The leak check at the server's exit cannot stop its JVM's threads, which take SIGSEGV
        // by design; the libraries' leaks are checked by the in-process tests.
        const char* asan = std::getenv("ASAN_OPTIONS");
        setenv("ASAN_OPTIONS",
               (std::string(asan != nullptr ? asan : "") + ":detect_leaks=0").c_str(), 1);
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

}  // namespace
