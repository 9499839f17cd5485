// The thread natives of ThreadUtil from many threads at once, over the tests' stand-in JVM (a real
// JVM cannot run under ThreadSanitizer, which runs this program too): every started thread runs
// once on an attached thread, is joined once however many join it, and leaves no global
// reference and no attached thread behind.
#include <gtest/gtest.h>
#include <jni.h>

#include <thread>
#include <vector>

#include "fake_jvm.h"
#include "vqpr_seam.h"

extern "C" {
JNIEXPORT void JNICALL Java_com_marquil_server_http_util_misc_ThreadUtil_init(JNIEnv*, jclass);
JNIEXPORT jint JNICALL Java_com_marquil_server_http_util_misc_ThreadUtil__1start(JNIEnv*, jobject);
JNIEXPORT void JNICALL Java_com_marquil_server_http_util_misc_ThreadUtil__1join(JNIEnv*, jobject);
}

namespace {

using vqtest::FakeJvm;
using vqtest::FakeObject;

jint start(FakeJvm& jvm, FakeObject& o) {
    return Java_com_marquil_server_http_util_misc_ThreadUtil__1start(jvm.env(), FakeJvm::object(o));
}

void join(FakeJvm& jvm, FakeObject& o) {
    Java_com_marquil_server_http_util_misc_ThreadUtil__1join(jvm.env(), FakeJvm::object(o));
}

TEST(JavaMiscUtilThreadsTest, ManyThreadsStartAndJoinAtOnce) {
    FakeJvm jvm;
    Java_com_marquil_server_http_util_misc_ThreadUtil_init(jvm.env(), nullptr);
    const int callers = 8, rounds = 20;
    std::vector<std::thread> threads;
    std::vector<int> wrong(callers, 0);
    for (int c = 0; c < callers; ++c)
        threads.emplace_back([&, c] {
            for (int round = 0; round < rounds; ++round) {
                FakeObject o;
                o.stackSize = round % 2 ? 4096 : 0;
                if (start(jvm, o) != 0 || o.threadPtr.load() == 0) ++wrong[size_t(c)];
                join(jvm, o);
                join(jvm, o);  // a second join finds nothing to wait for
                if (o.runs.load() != 1 || o.runsOnAttachedThread.load() != 1 ||
                    o.threadPtr.load() != 0)
                    ++wrong[size_t(c)];
            }
        });
    for (auto& t : threads) t.join();
    for (int c = 0; c < callers; ++c) EXPECT_EQ(wrong[size_t(c)], 0) << "caller " << c;
    EXPECT_EQ(jvm.globalRefs.load(), 0);
    EXPECT_EQ(jvm.attaches.load(), callers * rounds);
    EXPECT_EQ(jvm.detaches.load(), callers * rounds);
}

TEST(JavaMiscUtilThreadsTest, JoinersOfOneThreadJoinItOnce) {
    FakeJvm jvm;
    Java_com_marquil_server_http_util_misc_ThreadUtil_init(jvm.env(), nullptr);
    for (int round = 0; round < 20; ++round) {
        FakeObject o;
        ASSERT_EQ(start(jvm, o), 0);
        std::vector<std::thread> joiners;
        for (int j = 0; j < 4; ++j) joiners.emplace_back([&] { join(jvm, o); });
        for (auto& t : joiners) t.join();
        join(jvm, o);
        EXPECT_EQ(o.runs.load(), 1);
        EXPECT_EQ(o.threadPtr.load(), 0);
    }
    EXPECT_EQ(jvm.globalRefs.load(), 0);
}

TEST(JavaMiscUtilThreadsTest, ARefusedThreadKeepsNothing) {
    FakeJvm jvm;
    Java_com_marquil_server_http_util_misc_ThreadUtil_init(jvm.env(), nullptr);
    FakeObject o;
    o.threadPtr = 12345;
    vqpr::failThreadCreations(1);
    EXPECT_EQ(start(jvm, o), 1);
    EXPECT_EQ(o.threadPtr.load(), 12345);
    EXPECT_EQ(jvm.globalRefs.load(), 0);
    join(jvm, o);  // a value the natives never gave out is not joined
    EXPECT_EQ(o.threadPtr.load(), 12345);
    EXPECT_EQ(o.runs.load(), 0);
}

}  // namespace
