// The web server's Java helpers where no JVM is needed: the cache folder's version marker, the
// native bracket, runGlobal and the Java side's settings, and the attach scope over many threads,
// with no JVM and with the tests' stand-in JVM (this program also runs under ThreadSanitizer).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "fake_jvm.h"
#include "jvm_control.h"
#include "vq_java_util.h"
#include "vqhost_seam.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"

namespace {

using vqtest::fileExists;
using vqtest::readFile;
using vqtest::writeFile;

TEST(JavahostTest, CacheVersionEmptiesAnotherVersionsFolder) {
    vqtest::TempDir dir("javahost-cache");
    const std::string cache = dir / "cache/classes";
    // A missing folder is made, with the marker.
    ASSERT_EQ(VqJavaUtil::fixCacheVersion(cache.c_str(), 3), 1);
    EXPECT_EQ(readFile(cache + "/.cache-version"), "3\n");

    ASSERT_TRUE(writeFile(cache + "/a.class", "a"));
    ASSERT_EQ(mkdir((cache + "/pkg").c_str(), 0755), 0);
    ASSERT_TRUE(writeFile(cache + "/pkg/b.class", "b"));
    // Links inside the cache are removed, never followed.
    ASSERT_EQ(mkdir((dir / "keep").c_str(), 0755), 0);
    ASSERT_TRUE(writeFile(dir / "keep/file.txt", "outside"));
    ASSERT_EQ(symlink((dir / "keep").c_str(), (cache + "/linkdir").c_str()), 0);
    ASSERT_EQ(symlink((dir / "keep/file.txt").c_str(), (cache + "/linkfile").c_str()), 0);

    // The same version keeps everything.
    EXPECT_EQ(VqJavaUtil::fixCacheVersion(cache.c_str(), 3), 1);
    EXPECT_TRUE(fileExists(cache + "/pkg/b.class"));

    EXPECT_EQ(VqJavaUtil::fixCacheVersion(cache.c_str(), 4), 1);
    EXPECT_EQ(vqtest::captureLine("ls -A " + vqtest::quote(cache)), ".cache-version");
    EXPECT_EQ(readFile(cache + "/.cache-version"), "4\n");
    EXPECT_EQ(readFile(dir / "keep/file.txt"), "outside");

    // A folder that cannot be made or written.
    ASSERT_TRUE(writeFile(dir / "plain", "a file"));
    EXPECT_EQ(VqJavaUtil::fixCacheVersion((dir / "plain/cache").c_str(), 1), 0);
    EXPECT_EQ(VqJavaUtil::fixCacheVersion("", 1), 0);
    EXPECT_EQ(VqJavaUtil::fixCacheVersion(nullptr, 1), 0);
}

TEST(JavahostTest, NativeBracketRestoresTheDepth) {
    EXPECT_EQ(VqJavaUtil::cbDepth(), 0);
    int outer = VqJavaUtil::cb_enter();
    int inner = VqJavaUtil::cb_enter();
    EXPECT_EQ(outer, 0);
    EXPECT_EQ(inner, 1);
    EXPECT_EQ(VqJavaUtil::cbDepth(), 2);
    std::thread([] { EXPECT_EQ(VqJavaUtil::cbDepth(), 0); }).join();  // per thread
    // Leaving the outer bracket also ends one that was left open inside it.
    VqJavaUtil::cb_leave(outer);
    EXPECT_EQ(VqJavaUtil::cbDepth(), 0);
    {
        VqNativeScope scope;
        EXPECT_EQ(VqJavaUtil::cbDepth(), 1);
    }
    EXPECT_EQ(VqJavaUtil::cbDepth(), 0);
}

void count(void* arg) {
    static_cast<std::atomic<int>*>(arg)->fetch_add(1);
}

TEST(JavahostTest, SettingsAndRunGlobalFollowTheServer) {
    // Before any configuration: the defaults.
    std::atomic<int> runs{0};
    EXPECT_EQ(VqJavaUtil::runGlobal(count, &runs, 0), 0);
    EXPECT_EQ(VqJavaUtil::runGlobal(nullptr, nullptr, 0), 1);
    EXPECT_EQ(JVMControl::isStickyAttach(), 1);
    EXPECT_EQ(JVMControl::traceLevel(), 0);
    EXPECT_EQ(JVMControl::isSerializeFirstRequest(), 0);
    EXPECT_EQ(JVMControl::isThreadRecyclingDisabled(), 0);
    JvmSettings defaults = JvmSettings::fromServer();
    ASSERT_EQ(defaults.classPath.size(), 1u);
    EXPECT_NE(defaults.classPath[0].find("/vq-httpd/servletengine.jar"), std::string::npos);
    ASSERT_EQ(defaults.libraryPath.size(), 1u);
    EXPECT_NE(defaults.libraryPath[0].find("/vq-httpd/plugins"), std::string::npos);

    vqtest::TempDir dir("javahost-settings");
    ASSERT_EQ(
        vqhost::startFromText("Setting JvmNativeThreads no\nSetting JvmStickyAttach no\n"
                              "Setting JvmTraceLevel 3\nSetting JvmSerializeFirstRequest yes\n"
                              "Setting JvmThreadRecyclingDisabled yes\n"
                              "JvmEngineJar engine.jar\nJvmClassPath /opt/app.jar\n"
                              "JvmLibraryPath plugins\nJvmCheckJni yes\nJvmOption -Xmx64m\n"
                              "JvmClassPath lib.jar\nJvmOption -Xss1m\nVirtualServer id=vs1\n",
                              dir.path()),
        "");
    EXPECT_EQ(VqJavaUtil::runGlobal(count, &runs, 0), 1);  // after running
    EXPECT_EQ(runs.load(), 2);
    EXPECT_EQ(JVMControl::isStickyAttach(), 0);
    EXPECT_EQ(JVMControl::traceLevel(), 3);
    EXPECT_EQ(JVMControl::isSerializeFirstRequest(), 1);
    EXPECT_EQ(JVMControl::isThreadRecyclingDisabled(), 1);
    JvmSettings configured = JvmSettings::fromServer();
    EXPECT_EQ(configured.classPath,
              (std::vector<std::string>{dir / "engine.jar", "/opt/app.jar", dir / "lib.jar"}));
    EXPECT_EQ(configured.libraryPath, std::vector<std::string>{dir / "plugins"});
    EXPECT_TRUE(configured.checkJni);
    EXPECT_EQ(configured.options, (std::vector<std::string>{"-Xmx64m", "-Xss1m"}));
    vqhost::shutdownServer();
}

TEST(JavahostTest, ScopesWithoutAJvmGiveNoEnvironment) {
    ASSERT_EQ(JVMControl::current(), nullptr);
    std::vector<std::thread> threads;
    std::atomic<int> nulls{0};
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&nulls] {
            for (int k = 0; k < 100; ++k) {
                JvmCall call(1, k % 2);
                if (call.env() == nullptr) nulls.fetch_add(1);
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(nulls.load(), 800);
}

TEST(JavahostTest, ScopesAttachOnceAndDetachAsTheyShould) {
    vqtest::FakeJvm jvm;
    ASSERT_EQ(JVMControl::current(), jvm.vm());
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            const bool sticky = i % 2 == 1;
            for (int round = 0; round < 50; ++round) {
                JvmCall outer(1, sticky);
                JvmCall inner(1, !sticky);  // nested: nothing of its own
                if (outer.env() == nullptr || inner.env() != outer.env()) wrong.fetch_add(1);
            }
            void* env = nullptr;
            // A plain scope leaves the thread as it found it; a sticky one keeps it attached.
            if ((jvm.vm()->GetEnv(&env, JNI_VERSION_1_8) == JNI_OK) != sticky) wrong.fetch_add(1);
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
    // Plain threads attached for each round; sticky ones once, and were detached as they ended.
    EXPECT_EQ(jvm.attaches.load(), 4 * 50 + 4);
    EXPECT_EQ(jvm.detaches.load(), jvm.attaches.load());
}

}  // namespace
