// The Java utility natives in a real JVM under -Xcheck:jni, driven by Java code using ThreadUtil,
// EnvUtil and TimeUtil: threads started and joined (stack sizes, joins twice and together, a run()
// that throws, a start the host refuses), the environment in UTF-8 and Latin-1, the server clock,
// and the exported native names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "vq_java_util.h"
#include "vqhost_seam.h"
#include "vqjvm_test.h"
#include "vqpr_seam.h"
#include "vqtest/command.h"

namespace {

const char kDriver[] = "farrowend/tests/ThreadDriver";

std::map<std::string, std::string> step(JNIEnv* env, const char* method,
                                        const char* signature = "()Ljava/lang/String;",
                                        jint argument = 0) {
    std::string text = vqtest::callStaticString(env, kDriver, method, signature, argument);
    EXPECT_EQ(VqJavaUtil::cbDepth(), 0) << method;
    return vqtest::reportOf(text);
}

TEST(JavaMiscUtilJvmTest, ThreadsStartRunAndJoin) {
    JNIEnv* env = vqtest::jvmEnv();
    ASSERT_NE(env, nullptr);
    // The default stack, and one far below what a thread attached to the JVM needs.
    for (jint stack : {0, 4096}) {
        auto r = step(env, "startAndJoin", "(I)Ljava/lang/String;", stack);
        EXPECT_EQ(r["started"], "true") << stack;
        EXPECT_EQ(r["handleSet"], "true") << stack;
        EXPECT_EQ(r["other"], "true") << stack;
        EXPECT_EQ(r["daemon"], "true") << stack;
        EXPECT_EQ(r["handleAfterJoin"], "0") << stack;
        EXPECT_EQ(r["neverStartedHandle"], "0") << stack;
    }
    auto r = step(env, "manyAndJoinedTogether");
    EXPECT_EQ(r["runs"], "16");
    EXPECT_EQ(r["slowHandle"], "0");
    EXPECT_EQ(r["throwingStarted"], "true");
    EXPECT_NE(
        vqtest::serverLog().find("java.lang.IllegalStateException: thrown in a native thread"),
        std::string::npos);
}

TEST(JavaMiscUtilJvmTest, AFailedStartKeepsNoReference) {
    JNIEnv* env = vqtest::jvmEnv();
    ASSERT_NE(env, nullptr);
    vqpr::failThreadCreations(1);
    auto r = step(env, "failedStart");
    vqpr::failThreadCreations(0);
    EXPECT_EQ(r["started"], "false");
    EXPECT_EQ(r["handle"], "12345");  // left as it was
    EXPECT_EQ(r["collected"], "true");
}

TEST(JavaMiscUtilJvmTest, EnvironmentInEitherEncoding) {
    // Set before the JVM exists: no JVM thread reads the environment while it changes.
    setenv("VQ_CAFE_LATIN1", "caf\xe9", 1);
    setenv("VQ_CAFE_UTF8", "caf\xc3\xa9", 1);
    setenv("VQ_EMPTY", "", 1);
    unsetenv("VQ_SURELY_NOT_SET");
    JNIEnv* env = vqtest::jvmEnv();
    ASSERT_NE(env, nullptr);
    auto r = step(env, "environment");
    EXPECT_EQ(r["home"], std::getenv("HOME"));
    EXPECT_EQ(r["homeSame"], "true");
    EXPECT_EQ(r["unset"], "null");
    EXPECT_EQ(r["nullName"], "null");
    EXPECT_EQ(r["latin1"], "caf\xc3\xa9");
    EXPECT_EQ(r["utf8"], "caf\xc3\xa9");
    EXPECT_EQ(r["empty"], "[]");
}

TEST(JavaMiscUtilJvmTest, TheServerClock) {
    JNIEnv* env = vqtest::jvmEnv();
    ASSERT_NE(env, nullptr);
    vqhost::setClock(1234567890);
    EXPECT_EQ(step(env, "clock")["time"], "1234567890");
    vqhost::setClock(0);
    EXPECT_EQ(step(env, "clock")["near"], "true");
}

TEST(JavaMiscUtilNativesTest, ExportedUnderTheirJniNames) {
    std::string listing = vqtest::exportedJniNames();
    const std::string misc = "Java_com_marquil_server_http_util_misc_";
    EXPECT_EQ(listing, misc + "EnvUtil_getenv\n" + misc + "ThreadUtil__1join\n" + misc +
                           "ThreadUtil__1start\n" + misc + "ThreadUtil_init\n" + misc +
                           "TimeUtil_time\n");
}

}  // namespace
