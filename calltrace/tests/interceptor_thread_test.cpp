// The real function runs outside the tracer's lock, and only the trace text is serialised:
// threads meet at a barrier inside the real function, which they could not all reach if a
// caller held the lock there (a hang is left to the test's time-out), and each call's text
// comes out whole.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pessark.h"
#include "pessark_fake.h"
#include "trace_session.h"
#include "wendrop_testing.h"

namespace {

constexpr int kThreads = 4;
constexpr int kRounds = 25;

struct Meeting {
    pthread_barrier_t barrier;
    std::atomic<int> heldInside{0};
};

void meetInside(const pessark_fake_record*, void* context) {
    auto* meeting = static_cast<Meeting*>(context);
    if (wendrop_test_lock_depth() != 0) ++meeting->heldInside;
    pthread_barrier_wait(&meeting->barrier);
}

TEST(CalltraceThreads, RealCallsRunTogetherAndEachCallsTextStaysWhole) {
    TraceSession session;
    ASSERT_EQ(session.loadError(), "");
    auto interceptor = session.install("ssh_hash_update", ssh_hash_update, 1);
    ASSERT_NE(interceptor, nullptr);
    Meeting meeting;
    ASSERT_EQ(pthread_barrier_init(&meeting.barrier, nullptr, kThreads), 0);
    pessark_fake_set_hook(meetInside, &meeting);

    std::vector<std::thread> threads;
    for (int t = 1; t <= kThreads; ++t) {
        threads.emplace_back([interceptor, t] {
            for (int round = 0; round < kRounds; ++round) {
                interceptor(reinterpret_cast<SshHash>(uintptr_t(t)), nullptr, round);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    pthread_barrier_destroy(&meeting.barrier);

    EXPECT_EQ(meeting.heldInside.load(), 0);
    EXPECT_EQ(wendrop_test_lock_count(), kThreads * kRounds);
    EXPECT_EQ(wendrop_test_lock_faults(), 0);

    // Each call: its line, then the printer's line for each parameter, nothing between them.
    std::istringstream text(session.text());
    const std::regex callLine(R"(hash = 0x(\d), buf = 0x0, len = 0x([0-9a-f]+)\))");
    const std::regex hashLine(R"(  hash = SshHash level 0 at 0x[0-9a-f]+)");
    std::map<std::pair<int, int>, int> seen;
    for (std::string line; std::getline(text, line);) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, callLine)) << line;
        const int thread = std::stoi(m[1]);
        const int round = std::stoi(m[2], nullptr, 16);
        ++seen[{thread, round}];
        std::string hash, buf, len;
        ASSERT_TRUE(std::getline(text, hash) && std::getline(text, buf) && std::getline(text, len));
        EXPECT_TRUE(std::regex_match(hash, hashLine)) << hash;
        EXPECT_EQ(buf, "  buf = unsigned char level 1 at 0x0");
        EXPECT_EQ(len, "  len = " + std::to_string(round));
    }
    EXPECT_EQ(seen.size(), size_t{kThreads * kRounds});
    for (const auto& entry : seen) EXPECT_EQ(entry.second, 1);
}

}  // namespace
