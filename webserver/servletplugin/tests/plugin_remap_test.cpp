// Web-application requests whose web applications change between their NameTrans and Service
// stages, with a real JVM: an ObjectType function of the test, which runs between the two, closes
// and starts the request's web applications again from a rewritten file, or reconfigures the
// server. A request mapped under an older generation is mapped again before the runner sees it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "plugin_in_process.h"
#include "vqapi.h"
#include "vqhost_seam.h"
#include "vqjvm_test.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "web_app_vs_entry.h"

namespace {

// What the next request does between its stages; empty: nothing.
std::function<void(VqRequest*)> g_between;

int betweenStages(VqPblock*, VqSession*, VqRequest* rq) {
    if (g_between) {
        auto action = std::move(g_between);
        g_between = nullptr;
        action(rq);
    }
    return VQ_REQ_PROCEED;
}

class WebServletPluginRemap : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        vqtest::TempDir& dir = vqtest::jvmFolder();
        vqtest::exitCode("mkdir -p " + vqtest::quote(dir / "docs") + " " +
                         vqtest::quote(dir / "apps/ctx"));
        writeWebApps("map /ctx /hello hello\n");
        INTfunc_insert("between-stages", betweenStages);
        ASSERT_TRUE(enterPluginServer());
        env = vqtest::jvmEnv("Init fn=VqServletEarlyInit\nInit fn=VqServletLateInit\n" +
                             virtualServer());
    }

    static std::string virtualServer() {
        return "VirtualServer id=web docroot=docs webapps_file=" +
               (vqtest::jvmFolder() / "webapps.conf") + "\n" +
               pluginObjects("ObjectType fn=between-stages\n");
    }

    // The web-apps file with the context /ctx, its two servlets and the given maps; each version
    // gets a time of its own, the generation its applications start with.
    static void writeWebApps(const std::string& maps) {
        static int version = 0;
        const std::string file = vqtest::jvmFolder() / "webapps.conf";
        vqtest::writeFile(file, "webapp /ctx " + (vqtest::jvmFolder() / "apps/ctx") +
                                    "\nservlet /ctx hello vq.servletengine.samples.Hello\n"
                                    "servlet /ctx form vq.servletengine.samples.Form\n" +
                                    maps);
        ASSERT_EQ(vqtest::exitCode("touch -d @" + std::to_string(1700000000 + 60 * ++version) +
                                   " " + vqtest::quote(file)),
                  0);
    }

    // Between the stages, the request's virtual server gets its web applications closed and
    // started again from the file rewritten with these maps. The generation the request was
    // mapped under lands in *before.
    static std::function<void(VqRequest*)> reload(const std::string& maps, int64_t* before) {
        return [maps, before](VqRequest* rq) {
            VqVirtualServer* vs = INTrequest_get_vs(rq);
            *before = rq->generation;
            EXPECT_EQ(*before, webAppEntryOf(vs)->generation);
            writeWebApps(maps);
            EXPECT_EQ(WebAppVSDestroy(vs), VQ_REQ_PROCEED);
            EXPECT_EQ(webAppEntryOf(vs), nullptr);
            EXPECT_EQ(WebAppVSInit(vs, nullptr), VQ_REQ_PROCEED) << vqtest::serverLog();
        };
    }

    static std::unique_ptr<vqhost::RequestRun> serve(const std::string& target,
                                                     std::function<void(VqRequest*)> between) {
        vqhost::TestRequest r;
        r.target = target;
        auto run = std::make_unique<vqhost::RequestRun>(conf_get_vs(0), r);
        g_between = std::move(between);
        run->serve();
        EXPECT_FALSE(g_between) << "the stage between NameTrans and Service ran";
        return run;
    }

    static JNIEnv* env;
};
JNIEnv* WebServletPluginRemap::env = nullptr;

TEST_F(WebServletPluginRemap, RequestIsMappedAgainAfterTheWebApplicationsReloaded) {
    ASSERT_NE(env, nullptr);
    // /ctx/hello reaches the form servlet after the reload; the web application the request was
    // first mapped to is gone with the old generation.
    int64_t before = 0;
    auto run = serve("/ctx/hello?x=1", reload("map /ctx /hello form\n", &before));
    const int64_t now = webAppEntryOf(conf_get_vs(0))->generation;
    EXPECT_NE(now, before);
    EXPECT_EQ(run->request()->generation, now);
    EXPECT_EQ(run->var("script-name"), "form");
    EXPECT_EQ(run->body(), "x=1\ncontent-length=-1\n") << run->response();

    // A request of the current generation is served as it was mapped.
    run = serve("/ctx/hello?x=2", nullptr);
    EXPECT_EQ(run->body(), "x=2\ncontent-length=-1\n");
}

TEST_F(WebServletPluginRemap, RequestMappedAgainToNoServletIsLeftToTheServer) {
    ASSERT_NE(env, nullptr);
    // The context now maps nothing to /hello: what the first mapping wrote goes, the plug-in
    // leaves the request, and the server's file service answers that there is no such file.
    int64_t before = 0;
    auto run = serve("/ctx/hello/more?x=2", reload("map /ctx /other form\n", &before));
    EXPECT_EQ(run->response().rfind("HTTP/1.1 404 ", 0), 0u) << run->response();
    EXPECT_FALSE(run->hasVar("script-name"));
    EXPECT_FALSE(run->hasVar("path-info"));
    EXPECT_EQ(run->var("ppath"), vqtest::jvmFolder() / "apps/ctx/hello/more");
}

TEST_F(WebServletPluginRemap, ServerReconfiguredBetweenTheStages) {
    ASSERT_NE(env, nullptr);
    // The request keeps its virtual server, whose web applications the reconfiguration closed:
    // nothing of them serves it. The new configuration serves the next request.
    auto run = serve("/ctx/hello?x=3", [](VqRequest* rq) {
        writeWebApps("map /ctx /hello form\n");
        EXPECT_EQ(vqhost::reconfigureFromText(vqtest::jvmServerConfig(virtualServer()),
                                              vqtest::jvmFolder().path()),
                  "");
        EXPECT_EQ(webAppEntryOf(INTrequest_get_vs(rq)), nullptr);
    });
    EXPECT_EQ(run->response().rfind("HTTP/1.1 404 ", 0), 0u) << run->response();
    EXPECT_EQ(run->body().find("x=3"), std::string::npos) << run->body();
    run = serve("/ctx/hello?x=4", nullptr);
    EXPECT_EQ(run->body(), "x=4\ncontent-length=-1\n");
}

}  // namespace
