// The portable-runtime subset: threads and their handles, atomic counters, file information and
// time formatting checked against date(1).
#include "vqpr.h"
#include "vqpr_seam.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <sys/stat.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"

namespace {

// Thread body shared by the thread tests. It stores 7 into a flag that starts at 0, so a 7 proves
// the thread ran; arg must point to a std::atomic<int> that outlives the thread.
void setFlag(void* arg) {
    static_cast<std::atomic<int>*>(arg)->store(7);
}

TEST(VqprThreadTest, JoinableThreadRunsAndJoinFreesIt) {
    std::atomic<int> flag{0};
    // A stack far below the system minimum is raised, not refused.
    PRThread* t = PR_CreateThread(PR_USER_THREAD, setFlag, &flag, PR_PRIORITY_NORMAL,
                                  PR_GLOBAL_THREAD, PR_JOINABLE_THREAD, 100);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(PR_JoinThread(t), PR_SUCCESS);
    EXPECT_EQ(flag.load(), 7);
    EXPECT_EQ(PR_JoinThread(nullptr), PR_FAILURE);
}

TEST(VqprThreadTest, UnjoinableThreadRunsDetached) {
    std::atomic<int> flag{0};
    PRThread* t = PR_CreateThread(PR_SYSTEM_THREAD, setFlag, &flag, PR_PRIORITY_NORMAL,
                                  PR_GLOBAL_THREAD, PR_UNJOINABLE_THREAD, 0);
    ASSERT_NE(t, nullptr);
    // A detached thread cannot be joined, so the loop below is the only wait. It also keeps flag,
    // a local the thread writes to, alive until the store has happened.
    EXPECT_EQ(PR_JoinThread(t), PR_FAILURE);
    while (flag.load() != 7) std::this_thread::yield();
}

TEST(VqprThreadTest, TestsCanMakeCreationFail) {
    std::atomic<int> flag{0};
    // The count is used up by the two failing calls in the loop, so the third creation succeeds
    // and no forced failure is left over for later tests.
    vqpr::failThreadCreations(2);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(PR_CreateThread(PR_USER_THREAD, setFlag, &flag, PR_PRIORITY_NORMAL,
                                  PR_GLOBAL_THREAD, PR_JOINABLE_THREAD, 0),
                  nullptr);
    PRThread* t = PR_CreateThread(PR_USER_THREAD, setFlag, &flag, PR_PRIORITY_NORMAL,
                                  PR_GLOBAL_THREAD, PR_JOINABLE_THREAD, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(PR_JoinThread(t), PR_SUCCESS);
    EXPECT_EQ(flag.load(), 7);
}

TEST(VqprAtomicTest, CountersReturnTheNewValueAcrossThreads) {
    PRInt32 counter = 0;
    std::vector<std::thread> threads;
    // Each thread appends only to its own inner vector and the outer one is never resized, so the
    // results need no lock.
    std::vector<std::vector<PRInt32>> seen(8);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            for (int k = 0; k < 1000; ++k) seen[i].push_back(PR_AtomicIncrement(&counter));
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 8000);
    // Indexed by returned value, hence 8001 slots with 0 unused. 8000 results, all within 1 to
    // 8000 and none repeated, mean each value was handed out exactly once; returning the old value
    // would yield a 0 and fail the range check.
    std::vector<bool> hit(8001, false);
    for (auto& list : seen)
        for (PRInt32 v : list) {
            ASSERT_TRUE(v >= 1 && v <= 8000);
            EXPECT_FALSE(hit[v]) << v;
            hit[v] = true;
        }
    EXPECT_EQ(PR_AtomicDecrement(&counter), 7999);
}

TEST(VqprFileTest, AccessMkDirAndInfo) {
    vqtest::TempDir dir("vqpr");
    const std::string sub = dir / "sub";
    const std::string file = dir / "f.txt";
    ASSERT_TRUE(vqtest::writeFile(file, "12345"));
    EXPECT_EQ(PR_Access(sub.c_str(), PR_ACCESS_EXISTS), PR_FAILURE);
    EXPECT_EQ(PR_MkDir(sub.c_str(), 0700), PR_SUCCESS);
    EXPECT_EQ(PR_MkDir(sub.c_str(), 0700), PR_FAILURE);
    EXPECT_EQ(PR_Access(sub.c_str(), PR_ACCESS_EXISTS), PR_SUCCESS);
    struct stat st;
    ASSERT_EQ(stat(sub.c_str(), &st), 0);
    // The mask drops the file type bits. Mode 0700 has no group or other bits, so a usual umask
    // such as 022 leaves it unchanged.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    PRFileInfo info;
    ASSERT_EQ(PR_GetFileInfo(sub.c_str(), &info), PR_SUCCESS);
    EXPECT_EQ(info.type, PR_FILE_DIRECTORY);
    PRFileInfo64 info64;
    ASSERT_EQ(PR_GetFileInfo64(file.c_str(), &info64), PR_SUCCESS);
    EXPECT_EQ(info64.type, PR_FILE_FILE);
    EXPECT_EQ(info64.size, 5);
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // Microseconds since the epoch, with the nanoseconds cut, not rounded: 1 s and 500000999 ns
    // give 1500000.
    EXPECT_EQ(info64.modifyTime, PRTime(st.st_mtim.tv_sec) * 1000000 + st.st_mtim.tv_nsec / 1000);
    EXPECT_EQ(PR_GetFileInfo64((dir / "none").c_str(), &info64), PR_FAILURE);
}

// Exploded fields and formatting against date(1), in a locale with other day names when present.
TEST(VqprTimeTest, ExplodeAndFormatMatchDate) {
    setlocale(LC_ALL, "de_DE.UTF-8");
    // The last two are 2099-12-31 23:59:59, beyond 32-bit signed seconds, and 1969-12-30 23:59:59,
    // before the epoch.
    const PRInt64 seconds[] = {
        0, 951782400 /* 2000-02-29 */, 1700000000, 2147483647, 4102444799, -86401};
    for (PRInt64 s : seconds) {
        PRExplodedTime t;
        // For -86401 the sum is -86400.876544 s, so the split must round down to keep tm_usec at
        // 123456; rounding toward zero would give a negative fraction.
        PR_ExplodeTime(s * PR_USEC_PER_SEC + 123456, PR_GMTParameters, &t);
        EXPECT_EQ(t.tm_usec, 123456);
        char buf[128];
        const char* format = "%a %b %d %H:%M:%S %Y GMT %j %w";
        ASSERT_GT(PR_FormatTimeUSEnglish(buf, sizeof buf, format, &t), 0u);
        std::string want =
            vqtest::captureLine("LC_ALL=C date -u -d @" + std::to_string(s) + " '+" + format + "'");
        EXPECT_EQ(buf, want) << s;
    }
    // The locale is process-wide, so it is put back for whatever runs next.
    setlocale(LC_ALL, "C");
    PRExplodedTime t;
    PR_ExplodeTime(-1, PR_GMTParameters, &t);  // one microsecond before the epoch
    EXPECT_EQ(t.tm_year, 1969);
    EXPECT_EQ(t.tm_usec, 999999);
    char small[4];
    // "1969-12" needs 8 bytes with its NUL. In 4 the call returns 0 and leaves an empty string,
    // not a cut-off "196".
    EXPECT_EQ(PR_FormatTimeUSEnglish(small, sizeof small, "%Y-%m", &t), 0u);
    EXPECT_STREQ(small, "");
}

}  // namespace
