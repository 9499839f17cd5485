// The servlet plug-in started by the in-process server with a real JVM and the stand-in engine's
// runner: start-up, and requests to web-application servlets, a servlet registered by URI and a
// pattern servlet, with error pages, includes, failures and the request body.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "jvm_control.h"
#include "lock_manager.h"
#include "plugin_in_process.h"
#include "sem_pool.h"
#include "servlet_name_trans.h"
#include "servlet_startup.h"
#include "vq_servlet_server_impl.h"
#include "vqapi.h"
#include "vqhost_seam.h"
#include "vqjvm_test.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "web_app_vs_entry.h"

namespace {

// Sends requests through the plug-in in one in-process server with one JVM, started once for the
// suite. SetUpTestSuite writes the web applications and users before the start reads them, and the
// tests then call serve() and compare bodies, statuses and the server log. Configuration and log
// are shared and the tests run in order: the last one of the fixture replaces the configuration
// with one that has no check-acl directive, so the access-control test belongs before it.
class WebServletPluginJvm : public ::testing::Test {
  protected:
    // A failed ASSERT returns from here early and leaves env null, which is why several tests
    // check env first.
    static void SetUpTestSuite() {
        vqtest::TempDir& dir = vqtest::jvmFolder();
        // mkdir -p also makes the parents, so apps/ctx comes into being with its WEB-INF.
        for (const char* f : {"run", "docs", "apps/ctx/WEB-INF", "apps/ctx/dir", "apps/sec"})
            vqtest::exitCode("mkdir -p " + vqtest::quote(dir / f));
        vqtest::writeFile(dir / "apps/ctx/nf.html", "not found page\n");
        vqtest::writeFile(dir / "apps/ctx/WEB-INF/web.xml", "<web-app/>\n");
        vqtest::writeFile(dir / "apps/ctx/dir/index.jsp", "index page\n");
        // alice holds admin, bob only user; hashes made by the peer.
        const std::string alice = vqtest::captureLine("openssl passwd -6 -salt alicesalt secret");
        const std::string bob = vqtest::captureLine("openssl passwd -6 -salt bobsalt hunter2");
        // "$6$" opens a SHA-512 crypt hash; without it openssl gave no usable hash and the login
        // cases could not mean anything.
        ASSERT_EQ(alice.rfind("$6$", 0), 0u) << alice;
        // Each line is name, hash and groups. The admin group is what the acl line for /sec asks
        // for, so it alone separates alice's 200 from bob's 403.
        vqtest::writeFile(dir / "users", "alice:" + alice + ":user,admin\nbob:" + bob + ":user\n");
        // The jsp map and the index line work together: /ctx/dir/ leads to dir/index.jsp, which
        // the page servlet then answers. The 404 page is named relative to the context, so
        // /nf.html is apps/ctx/nf.html.
        vqtest::writeFile(dir / "webapps.conf",
                          "webapp /ctx " + (dir / "apps/ctx") +
                              "\n"
                              "servlet /ctx hello vq.servletengine.samples.Hello\n"
                              "servlet /ctx form vq.servletengine.samples.Form\n"
                              "servlet /ctx fail vq.servletengine.samples.Fail\n"
                              "servlet /ctx include vq.servletengine.samples.Include\n"
                              "servlet /ctx page vq.servletengine.samples.Page\n"
                              "map /ctx /hello hello\nmap /ctx /form form\nmap /ctx /fail fail\n"
                              "map /ctx /include include\nmap /ctx *.jsp page\n"
                              "index /ctx index.jsp\nerror /ctx 404 /nf.html\n"
                              "register /reg reg vq.servletengine.samples.Cgi\n"
                              "pattern /pat/[a-z]* vq.servletengine.samples.Hello\n"
                              "webapp /sec " +
                              (dir / "apps/sec") +
                              "\nservlet /sec cgi vq.servletengine.samples.Cgi\n"
                              "map /sec /* cgi\nauth /sec BASIC Staff users\n"
                              "acl /sec /* - admin\n");
        // This comes before the start because the Init lines below name functions that must be
        // known by then, and because "../SessionData" is resolved from the run folder.
        ASSERT_TRUE(enterPluginServer());
        // Without native threads the start-up still runs, with one warning.
        env = vqtest::jvmEnv(
            "Setting JvmNativeThreads off\n"
            "Init fn=VqServletEarlyInit\n"
            "Init fn=VqServletLateInit CatchSignals=NO Signals=\"SIGSEGV|11|(bogus)\" "
            "requestDispatcherNestDepth=7\n"
            "VirtualServer id=web docroot=docs userdb-users=users webapps_file=" +
            (dir / "webapps.conf") + "\n" + pluginObjects("PathCheck fn=check-acl\n"));
    }

    // A JNIEnv is valid only on the thread it was given for, so tests use it directly and hand it
    // to no other thread.
    static JNIEnv* env;

    // Looked up at each call, since a reconfiguration puts a new virtual server in place; "web"
    // comes first in every configuration here, hence index 0.
    static VqVirtualServer* web() { return conf_get_vs(0); }

    struct Answer {
        int status;
        std::string body, response;
    };
    // Runs one request through all its stages on the calling thread's behalf. Headers are passed
    // as given: a test with a body states its own Content-Length.
    static Answer serve(const std::string& method, const std::string& target,
                        const std::string& body = "",
                        std::vector<std::pair<std::string, std::string>> headers = {}) {
        vqhost::TestRequest r;
        r.method = method;
        r.target = target;
        r.body = body;
        r.headers = std::move(headers);
        vqhost::RequestRun run(web(), r);
        run.serve();
        // The status the client sees: an error page served by forwarding leaves its own status on
        // the request.
        const std::string response = run.response();
        // "HTTP/1.1 " is 9 characters, so for "HTTP/1.1 404 Not Found" atoi starts at the 4 and
        // stops at the space. A response too short to hold the three digits gives 0.
        const int status = response.size() > 12 ? std::atoi(response.c_str() + 9) : 0;
        return {status, run.body(), response};
    }
};
JNIEnv* WebServletPluginJvm::env = nullptr;

TEST_F(WebServletPluginJvm, StartUp) {
    ASSERT_NE(env, nullptr);
    const std::string dir = vqtest::jvmFolder().path();
    struct stat info;
    ASSERT_EQ(stat((dir + "/SessionData").c_str(), &info), 0);
    // The mask drops the file type bits, which st_mode carries beside the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "persisted sessions are the server's alone";
    EXPECT_EQ(stat((dir + "/ClassCache").c_str(), &info), 0);
    EXPECT_STREQ(VqServletServerImpl::_inst.getSessionDataDir(), "../SessionData");
    // The engine's two semaphores in the server's pool, and its lock manager.
    for (const char* name : {"SessionSem", "JspSem"}) {
        ASSERT_NE(SemPool::get(name), nullptr) << name;
        EXPECT_EQ(SemPool::get(name)->available(), 1) << name;
    }
    EXPECT_NE(LockManager::instance(), nullptr);
    EXPECT_EQ(JVMControl::catchSignalsFlag(), 0);
    // The name SIGSEGV and the number 11 each add an 11, as duplicates are kept, and "(bogus)"
    // adds nothing. The list is filled even though CatchSignals=NO clears the flag.
    EXPECT_EQ(JVMControl::catchSignalsList(), "11,11");
    jclass runner = vqtest::javaClass(env, "com/marquil/server/http/servlet/VqServletRunner");
    ASSERT_NE(runner, nullptr);
    jfieldID depth = env->GetStaticFieldID(runner, "maxRequestDispatcherRecursionDepth", "I");
    // The 7 is requestDispatcherNestDepth from the late Init line, read back from the runner's
    // Java class.
    EXPECT_EQ(env->GetStaticIntField(runner, depth), 7);
    // A first call outside the late phase only asks to be called again.
    VqPblock* pb = INTpblock_create(4);
    EXPECT_EQ(VqServletLateInit(pb, nullptr, nullptr), VQ_REQ_PROCEED);
    EXPECT_STREQ(INTpblock_findval("LateInit", pb), "yes");
    INTpblock_free(pb);
}

TEST_F(WebServletPluginJvm, NativeThreadWarningGivenOnce) {
    ASSERT_NE(env, nullptr);
    auto warnings = [] {
        const std::string log = vqtest::serverLog();
        const std::string text = "were not configured to be running on a native thread";
        int count = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++count;
        return count;
    };
    EXPECT_EQ(warnings(), 1) << "the late start-up ran without native threads";
    // Service answers 1 too, and a caller that asked for no native thread is not warned.
    EXPECT_EQ(serve("GET", "/ctx/hello?x=2").body, "hello x=2\n");
    warnNativeThread(1, 1);
    warnNativeThread(1, 0);
    // The count covers the log since the start-up, so the 1 is still the start-up's own warning.
    EXPECT_EQ(warnings(), 1);
}

TEST_F(WebServletPluginJvm, ServletsAnswer) {
    Answer a = serve("GET", "/ctx/hello?x=1");
    EXPECT_EQ(a.status, 200) << a.response;
    EXPECT_EQ(a.body, "hello x=1\n");

    a = serve("POST", "/ctx/form", "a=1&b",
              {{"Content-Type", "application/x-www-form-urlencoded"}, {"Content-Length", "5"}});
    // The parameter "b" has no '=' and gets an empty value. The servlet reports a content length
    // of -1 although the request said 5.
    EXPECT_EQ(a.body, "a=1\nb=\ncontent-length=-1\n");

    // Only the registered part of the URI becomes SCRIPT_NAME: /reg, without the /x/y behind it.
    a = serve("GET", "/reg/x/y?n=SCRIPT_NAME&n=HTTP_ACCEPT_ENCODING&n=REQUEST_METHOD", "",
              {{"Accept-Encoding", "gzip"}});
    EXPECT_EQ(a.body, "SCRIPT_NAME=/reg\nHTTP_ACCEPT_ENCODING=gzip\nREQUEST_METHOD=GET\n");

    a = serve("GET", "/pat/abc/more?x=p");
    EXPECT_EQ(a.body, "hello x=p\n");

    a = serve("GET", "/ctx/dir/");
    EXPECT_EQ(a.body, "index page\n");
    // Without the final slash the folder is not served but redirected to, with an absolute URL
    // that spells out the port.
    a = serve("GET", "/ctx/dir");
    EXPECT_EQ(a.status, 302);
    EXPECT_NE(a.response.find("Location: http://localhost:80/ctx/dir/\r\n"), std::string::npos)
        << a.response;
}

TEST_F(WebServletPluginJvm, ErrorsFailuresAndIncludes) {
    for (const char* method : {"GET", "POST"}) {
        Answer a = serve(method, "/ctx/missing");
        EXPECT_EQ(a.status, 404) << method;
        EXPECT_EQ(a.body, "not found page\n") << method;
    }
    // The file exists on disk, so this 404 comes from WEB-INF being withheld, not from a missing
    // file.
    EXPECT_EQ(serve("GET", "/ctx/WEB-INF/web.xml").status, 404);
    Answer a = serve("GET", "/ctx/fail");
    EXPECT_EQ(a.status, 500);
    EXPECT_NE(vqtest::serverLog().find("the failing servlet failed"), std::string::npos);

    a = serve("GET", "/ctx/include?uri=/ctx/hello&x=5");
    const size_t before = a.body.find("before "), after = a.body.find("after ");
    ASSERT_NE(before, std::string::npos) << a.body;
    ASSERT_NE(after, std::string::npos) << a.body;
    EXPECT_NE(a.body.find("hello x=5\n"), std::string::npos) << a.body;
    // The id is the text between "before " (7 characters) and the end of that line. The same id
    // must follow "after " (6 characters); the space compared with it keeps a longer id with the
    // same beginning from passing.
    const std::string id = a.body.substr(before + 7, a.body.find('\n', before) - before - 7);
    EXPECT_EQ(a.body.substr(after + 6, id.size() + 1), id + " ") << a.body;
    EXPECT_NE(a.body.find("uri=/ctx/include"), std::string::npos) << a.body;
}

TEST_F(WebServletPluginJvm, ProtectedPathsThroughTheAccessControl) {
    struct {
        const char* credentials;  // user:password, or null
        int status;
    } const logins[] = {
        {nullptr, 401},       {"alice:wrong", 401},  {"nobody:secret", 401},
        {"bob:hunter2", 403}, {"alice:secret", 200},
    };
    for (const auto& login : logins) {
        SCOPED_TRACE(login.credentials != nullptr ? login.credentials : "(none)");
        std::vector<std::pair<std::string, std::string>> headers;
        // printf adds no newline, which would otherwise become part of the password, and -w0 keeps
        // the base64 text on one header line.
        if (login.credentials != nullptr)
            headers = {
                {"Authorization",
                 "Basic " + vqtest::captureLine("printf %s " + vqtest::quote(login.credentials) +
                                                " | base64 -w0")}};
        Answer a = serve("GET", "/sec/page?n=REMOTE_USER&n=AUTH_TYPE", "", headers);
        EXPECT_EQ(a.status, login.status) << a.response;
        if (login.status == 401) {
            EXPECT_NE(a.response.find("Www-Authenticate: Basic realm=\"Staff\"\r\n"),
                      std::string::npos)
                << a.response;
        }
        if (login.status == 200) {
            EXPECT_EQ(a.body, "REMOTE_USER=alice\nAUTH_TYPE=basic\n");
        }
    }
}

TEST_F(WebServletPluginJvm, ReconfigurationAndWebAppsSettings) {
    ASSERT_NE(env, nullptr);
    const std::string dir = vqtest::jvmFolder().path();
    const std::string file = dir + "/webapps.conf";
    // Kept only to compare addresses later; the reconfiguration closes this entry, so it must not
    // be read through afterwards.
    WebAppVSEntry* before = webAppEntryOf(web());
    ASSERT_NE(before, nullptr);
    const std::string objects = pluginObjects();
    // Returns the error text, empty on success. The three virtual servers share one web-apps file,
    // so webapps_enable alone decides which of them starts applications.
    auto reconfigure = [&](const std::string& more) {
        return vqhost::reconfigureFromText(
            vqtest::jvmServerConfig(
                "VirtualServer id=web docroot=docs userdb-users=users webapps_file=" + file + "\n" +
                objects + "VirtualServer id=off docroot=docs webapps_enable=off " +
                "webapps_file=" + file + "\nVirtualServer id=odd docroot=docs " +
                "webapps_enable=maybe webapps_file=" + file + "\n" + more),
            dir);
    };
    ASSERT_EQ(reconfigure(""), "");
    // The new configuration's entry serves; "off" and a word that is no boolean start nothing.
    WebAppVSEntry* after = webAppEntryOf(web());
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before);
    EXPECT_NE(after->generation, 0);
    // Index 0 is "web", checked above; the loop covers the others until conf_get_vs returns null.
    for (int i = 1; conf_get_vs(i) != nullptr; ++i)
        EXPECT_EQ(webAppEntryOf(conf_get_vs(i)), nullptr) << INTvs_get_id(conf_get_vs(i));
    EXPECT_NE(vqtest::serverLog().find("Closing web application environment for virtual server "
                                       "(web)"),
              std::string::npos);
    // A missing web-apps file fails its virtual server, and so the reconfiguration.
    EXPECT_NE(
        reconfigure("VirtualServer id=nofile docroot=docs webapps_file=" + dir + "/none.conf\n"),
        "");
    EXPECT_NE(vqtest::serverLog().find("Cannot find web-apps definition file(" + dir +
                                       "/none.conf) for virtual verver (nofile)"),
              std::string::npos);
    // A failed reconfiguration leaves the running one untouched: the same entry is in place and
    // still answers.
    EXPECT_EQ(webAppEntryOf(web()), after);
    EXPECT_EQ(serve("GET", "/ctx/hello?x=3").body, "hello x=3\n");
}

TEST(WebServletSignals, NamesNumbersAndTheDefault) {
    // Names count in either case, and '|', ',' and ':' all separate. The numbers are Linux's, for
    // example SIGUSR1 as 10. When nothing is recognised, or the text is null or empty, the result
    // is 6, SIGABRT.
    const std::pair<const char*, const char*> cases[] = {
        {"SIGSEGV|11|(bogus)", "11,11"},
        {"sigbus,SIGUSR1:sigusr2", "7,10,12"},
        {"(nothing)|known", "6"},
        {nullptr, "6"},
        {"", "6"},
    };
    for (const auto& c : cases) EXPECT_EQ(parseSignals(c.first), c.second) << c.first;
    std::string sixty, fifty;
    // Sixty numbers go in and the first fifty come out: the list is cut at 50 entries, without an
    // error.
    for (int i = 1; i <= 60; ++i) {
        sixty += std::to_string(i) + "|";
        if (i <= 50) fifty += (i > 1 ? "," : "") + std::to_string(i);
    }
    EXPECT_EQ(parseSignals(sixty.c_str()), fifty);
}

}  // namespace
