// First-request serialisation with a real JVM: requests with no servlet and no web application
// behind them (the gate servlet reached through a URI pattern) run alone, while web-application
// requests share the request lock. The gate servlet holds each request until the test lets it
// through and counts the requests inside at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "plugin_in_process.h"
#include "vqapi.h"
#include "vqhost_seam.h"
#include "vqjvm_test.h"
#include "vqtest/command.h"
#include "vqtest/files.h"

namespace {

const char kGate[] = "vq/servletengine/samples/Gate";

class WebServletPluginConcurrency : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        vqtest::TempDir& dir = vqtest::jvmFolder();
        vqtest::exitCode("mkdir -p " + vqtest::quote(dir / "docs") + " " +
                         vqtest::quote(dir / "apps/ctx"));
        vqtest::writeFile(dir / "webapps.conf",
                          "webapp /ctx " + (dir / "apps/ctx") +
                              "\nservlet /ctx gate vq.servletengine.samples.Gate\n"
                              "map /ctx /gate gate\n"
                              "pattern /gp/[a-z]* vq.servletengine.samples.Gate\n");
        ASSERT_TRUE(enterPluginServer());
        env = vqtest::jvmEnv(
            "Setting JvmSerializeFirstRequest yes\n"
            "Init fn=VqServletEarlyInit\nInit fn=VqServletLateInit\n"
            "VirtualServer id=web docroot=docs webapps_file=" +
            (dir / "webapps.conf") + "\n" + pluginObjects());
    }

    void SetUp() override {
        ASSERT_NE(env, nullptr);
        gate_ = vqtest::javaClass(env, kGate);
        ASSERT_NE(gate_, nullptr);
        takeCounts();
    }
    void TearDown() override {
        let(int(threads_.size()));  // nothing is left waiting in the gate
        for (std::thread& t : threads_) t.join();
        env->DeleteLocalRef(gate_);
    }

    // A request served on a thread of its own; its body lands in bodies[index], index counting the
    // requests of the test from 0.
    void start(const std::string& target) {
        const size_t index = started_++;
        ASSERT_LT(index, bodies_.size());
        threads_.emplace_back([this, target, index] {
            vqhost::TestRequest r;
            r.target = target;
            vqhost::RequestRun run(conf_get_vs(0), r);
            run.serve();
            bodies_[index] = run.body();
        });
    }
    void joinAll() {
        for (std::thread& t : threads_) t.join();
        threads_.clear();
    }

    void let(int n) {
        env->CallStaticVoidMethod(gate_, vqtest::staticMethod(env, gate_, "let", "(I)V"), n);
        vqtest::noJavaException(env);
    }
    // Whether, within millis, exactly `inside` requests are in the gate and `entered` came in.
    bool await(int inside, int entered, long millis) {
        const jboolean seen =
            env->CallStaticBooleanMethod(gate_, vqtest::staticMethod(env, gate_, "await", "(IIJ)Z"),
                                         inside, entered, jlong(millis));
        return vqtest::noJavaException(env) && seen == JNI_TRUE;
    }
    std::string takeCounts() {
        return vqtest::callStaticString(env, kGate, "takeCounts", "()Ljava/lang/String;");
    }

    static JNIEnv* env;
    jclass gate_ = nullptr;
    std::vector<std::thread> threads_;
    std::vector<std::string> bodies_ = std::vector<std::string>(4);
    size_t started_ = 0;

    // Long enough for a request that is not held back to reach the gate; a wait that must not end
    // early, never a bound on time.
    static constexpr long kSettle = 500;
    static constexpr long kArrive = 20000;
};
JNIEnv* WebServletPluginConcurrency::env = nullptr;

TEST_F(WebServletPluginConcurrency, WebApplicationRequestsOverlap) {
    start("/ctx/gate");
    start("/ctx/gate");
    EXPECT_TRUE(await(2, 2, kArrive)) << "both web-application requests are inside at once";
    let(2);
    joinAll();
    EXPECT_EQ(takeCounts(), "inside=0 entered=2 most=2");
    std::sort(bodies_.begin(), bodies_.begin() + 2);
    EXPECT_EQ(bodies_[0] + bodies_[1], "gate 1\ngate 2\n");
}

TEST_F(WebServletPluginConcurrency, RequestsWithoutEntityRunAlone) {
    start("/gp/a");
    ASSERT_TRUE(await(1, 1, kArrive));
    start("/gp/b");
    EXPECT_FALSE(await(2, 2, kSettle)) << "the second pattern request overlapped the first";
    let(1);
    EXPECT_TRUE(await(1, 2, kArrive)) << "the second request goes in once the first is done";
    let(1);
    joinAll();
    EXPECT_EQ(takeCounts(), "inside=0 entered=2 most=1");
    EXPECT_EQ(bodies_[0] + bodies_[1], "gate 1\ngate 1\n");
}

TEST_F(WebServletPluginConcurrency, RequestsWithoutEntityExcludeWebApplicationRequests) {
    // A web-application request inside keeps a pattern request out ...
    start("/ctx/gate");
    ASSERT_TRUE(await(1, 1, kArrive));
    start("/gp/c");
    EXPECT_FALSE(await(2, 2, kSettle));
    let(1);
    EXPECT_TRUE(await(1, 2, kArrive));
    // ... and a pattern request inside keeps a web-application request out.
    start("/ctx/gate");
    EXPECT_FALSE(await(2, 3, kSettle));
    let(1);
    EXPECT_TRUE(await(1, 3, kArrive));
    let(1);
    joinAll();
    EXPECT_EQ(takeCounts(), "inside=0 entered=3 most=1");
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(bodies_[i], "gate 1\n") << i;
}

}  // namespace
