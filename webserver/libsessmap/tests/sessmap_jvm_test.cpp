// The session-store natives in a real JVM under -Xcheck:jni, driven by Java code that uses the
// servlet engine's session classes: a session's life across two requests, data sizes, id
// lengths, destroying a held session, the reaper with the server clock moved, and the exported
// native names.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "vq_java_util.h"
#include "vqhost_seam.h"
#include "vqjvm_test.h"
#include "vqtest/command.h"
#include "vqtest/files.h"

namespace {

// Each fixture test opens a store through the static Java driver, runs a named driver step, checks
// the key and value report it returns, and closes the store. No handle comes back to C++, so the
// order open, step, close matters. SetUp fixes the lock timeout and the server clock, which is why
// the expected times are literal numbers. A key missing from a report reads as an empty string and
// fails its comparison instead of crashing. The last test needs no JVM and compares the library's
// exported names as one text.
const char kDriver[] = "farrowend/tests/SessionDriver";

class SessmapJvmTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A session held by another request is given up on after a second.
        env_ = vqtest::jvmEnv("Setting SessionLockTimeout 1\n");
        ASSERT_NE(env_, nullptr);
        // Set again for each test, because the reaper test leaves the clock at 5000061 and others
        // expect times of exactly 5000000.
        vqhost::setClock(5000000);
    }

    // Calls a driver step; every native left the bracket depth where it found it.
    std::map<std::string, std::string> step(const char* method,
                                            const char* signature = "()Ljava/lang/String;",
                                            jint argument = 0) {
        std::string text = vqtest::callStaticString(env_, kDriver, method, signature, argument);
        // A non-fatal check, so the report is still returned and the caller's own checks run as
        // well.
        EXPECT_EQ(VqJavaUtil::cbDepth(), 0) << method;
        return vqtest::reportOf(text);
    }

    std::map<std::string, std::string> open(int maxValueSize, int valuesPerSession) {
        std::string text = vqtest::callStaticString(
            env_, kDriver, "open", "(Ljava/lang/String;II)Ljava/lang/String;",
            vqtest::javaString(env_, folder_.path()), jint(maxValueSize), jint(valuesPerSession));
        return vqtest::reportOf(text);
    }

    // Does not go through step(), which expects a returned string; a caller that cares about the
    // bracket depth after closing has to check it itself.
    void close() {
        jclass cls = vqtest::javaClass(env_, kDriver);
        env_->CallStaticVoidMethod(cls, vqtest::staticMethod(env_, cls, "close", "()V"));
        vqtest::noJavaException(env_);
    }

    JNIEnv* env_ = nullptr;
    // GoogleTest builds a new fixture object for each test, so no test sees another's store file.
    vqtest::TempDir folder_{"sessmap"};
};

TEST_F(SessmapJvmTest, ASessionAcrossTwoRequests) {
    EXPECT_EQ(open(512, 2)["usable"], "true");
    struct stat st;
    // Fatal on failure, since st would be uninitialized in the next check.
    ASSERT_EQ(stat((folder_ / "web.sessions").c_str(), &st), 0);
    // The mask drops the file type but keeps the setuid, setgid and sticky bits, so the mode must
    // be exactly read and write for the owner.
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    auto r = step("lifecycle");
    EXPECT_EQ(r["created"], "true");
    EXPECT_EQ(r["create.lastAccessed"], "5000000");
    EXPECT_EQ(r["create.created"], "5000000");
    EXPECT_EQ(r["found"], "true");
    EXPECT_EQ(r["sameLocation"], "true");
    EXPECT_EQ(r["waiting"], "true");  // the second request waited for the lock
    EXPECT_EQ(r["saved"], "true");
    EXPECT_EQ(r["waiterGotData"], "true");
    EXPECT_EQ(r["waiter.maxInactive"], "90");
    EXPECT_EQ(r["waiter.created"], "5000000");
    EXPECT_EQ(r["waiterSaved"], "true");
    EXPECT_EQ(r["loadedNewer"], "true");
    EXPECT_EQ(r["load.created"], "5000000");
    EXPECT_EQ(r["load.lastAccessed"], "5000000");
    EXPECT_EQ(r["heldAfterLoad"], "true");
    EXPECT_EQ(r["savedAgain"], "true");
    EXPECT_EQ(r["destroyed"], "true");
    EXPECT_EQ(r["foundAfter"], "false");

    close();
    EXPECT_EQ(VqJavaUtil::cbDepth(), 0);
    // Closing the store also removes its file, which was there after open().
    EXPECT_FALSE(vqtest::fileExists(folder_ / "web.sessions"));
}

TEST_F(SessmapJvmTest, DataSizesAgainstTheBlock) {
    // A block larger than any Java array could fill is refused.
    EXPECT_EQ(open(1 << 30, 4)["usable"], "false");
    close();
    EXPECT_NE(vqtest::serverLog().find("session store not available"), std::string::npos);
    // The block holds every value of a session: 256 bytes times 4.
    EXPECT_EQ(open(256, 4)["usable"], "true");
    // The argument is the block size, 256 * 4 = 1024, and must follow the values given to open():
    // a save of 1024 bytes fits, one of 1025 does not.
    auto r = step("sizes", "(I)Ljava/lang/String;", 1024);
    EXPECT_EQ(r["emptySaved"], "false");
    EXPECT_EQ(r["emptyLoadNull"], "true");
    // The refused save unlocked the session: the load took the lock at once and set the times.
    EXPECT_EQ(r["empty.lastAccessed"], "5000000");
    EXPECT_EQ(r["empty.maxInactive"], "60");
    EXPECT_EQ(r["empty.created"], "5000000");
    EXPECT_EQ(r["overSaved"], "false");
    EXPECT_EQ(r["fullSaved"], "true");
    EXPECT_EQ(r["fullLoaded"], "true");
    const std::string log = vqtest::serverLog();
    // An empty save is refused with the same "too big" text as an oversized one, so size 0 is
    // looked for too.
    for (const char* size : {"0", "1025"})
        EXPECT_NE(log.find(std::string("Session data size (") + size +
                           ") is too big to fit into a block (maximum block size=1024); please "
                           "configure your session manager's maxValueSize, and "
                           "maxValuesPerSession attributes appropriately."),
                  std::string::npos)
            << size << "\n"
            << log;
    close();
}

TEST_F(SessmapJvmTest, IdsUpTo383Bytes) {
    EXPECT_EQ(open(64, 1)["usable"], "true");
    auto r = step("ids");
    EXPECT_EQ(r["383created"], "true");
    EXPECT_EQ(r["383saved"], "true");
    EXPECT_EQ(r["383found"], "true");
    // The names are key prefixes, as in "384created". An id of 383 bytes passes and one of 384
    // does not, in line with the strict "less than" in the assertion text below.
    for (const std::string name : {"384", "nul"}) {
        EXPECT_EQ(r[name + "created"], "false") << name;
        EXPECT_EQ(r[name + "found"], "false") << name;
        EXPECT_EQ(r[name + "loadNull"], "true") << name;
        EXPECT_EQ(r[name + "saved"], "false") << name;
        EXPECT_EQ(r[name + "creationTime"], "-7") << name;  // no field written
    }
    EXPECT_EQ(r["nulStringCreated"], "true");
    EXPECT_EQ(r["nulStringSaved"], "true");
    EXPECT_EQ(r["nulStringFound"], "true");
    EXPECT_EQ(r["nulStringValid"], "true");
    EXPECT_EQ(r["nulValid"], "false");
    // The failed assertion is only logged: the process lives on, and the same step still reports
    // its other ids.
    EXPECT_NE(
        vqtest::serverLog().find("assertion failed: idlen < ZUV_MAX_SESSIONID_LEN (MMapSession)"),
        std::string::npos);
    close();
}

TEST_F(SessmapJvmTest, DestroyingASessionAnotherRequestHolds) {
    EXPECT_EQ(open(64, 1)["usable"], "true");
    auto r = step("destroyWhileHeld");
    // Destroying answers true whether or not the session is held, so the result alone does not
    // show that it went; stillThere and goneAfter do.
    EXPECT_EQ(r["destroyHeld"], "true");
    EXPECT_EQ(r["stillThere"], "true");
    EXPECT_EQ(r["destroyFree"], "true");
    EXPECT_EQ(r["goneAfter"], "true");
    close();
}

TEST_F(SessmapJvmTest, ReaperOnceTheClockHasMoved) {
    EXPECT_EQ(open(64, 1)["usable"], "true");
    EXPECT_EQ(step("prepareReap")["valid"], "true");
    // Moved only after prepareReap, so that the sessions get their times from the old clock and
    // are then 61 behind the new one.
    vqhost::setClock(5000061);
    auto r = step("reap");
    EXPECT_EQ(r["reaped"], "1");  // the locked one stays
    EXPECT_EQ(r["valid"], "false");
    // Expired and removed are separate states: the locked session is no longer valid but can still
    // be found.
    EXPECT_EQ(r["busyValid"], "false");
    EXPECT_EQ(r["busyFound"], "true");
    close();
}

TEST(SessmapNativesTest, ExportedUnderTheirJniNames) {
    std::string listing = vqtest::exportedJniNames();
    // JNI writes an underscore within a Java name as "_1", so "_1cppInit" stands for the method
    // _cppInit. The JVM looks natives up by exact name, so the spellings below have to stay as
    // they are, "Manger" included.
    const std::string manager = "Java_com_marquil_server_http_session_MMapSessionManager_";
    const std::string session = "Java_com_marquil_server_http_session_MMapSession_";
    std::vector<std::string> expected = {manager + "_1cacheSessionFieldReference",
                                         manager + "_1cppDestroy",
                                         manager + "_1cppInit",
                                         manager + "_1destroySession",
                                         manager + "_1isSessionMangerUsable",
                                         manager + "_1isValidSession",
                                         manager + "_1run_1C_1side_1reaper",
                                         session + "_1createSession",
                                         session + "_1getSession",
                                         session + "_1loadSessionData",
                                         session + "_1saveSessionData"};
    // The whole listing is compared, one name per line in sorted order, so an additional export
    // fails the test just as a missing one does.
    std::sort(expected.begin(), expected.end());
    std::string joined;
    for (auto& name : expected) joined += name + "\n";
    EXPECT_EQ(listing, joined);
}

}  // namespace
