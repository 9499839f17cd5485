// Shared representations across threads: copies of one string, lstring or closed file are made
// and dropped on several threads at once, and the empty representations are shared by all of
// them. Registered a second time to run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "base/file.h"
#include "base/lstring.h"
#include "base/string.h"

namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 2000;

TEST(FontsThreads, CopiesOfSharedRepresentationsOnManyThreads) {
    const tessmer::string shared("shared text");
    const tessmer::lstring sharedBytes(4u, "a\0b\0");
    const tessmer::file closed;
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            for (int r = 0; r < kRounds; ++r) {
                tessmer::string copy(shared);
                tessmer::string empty;
                tessmer::string other(empty);
                other.append(copy, 0, 6);
                copy = empty;
                tessmer::lstring bytes(sharedBytes);
                tessmer::lstring none;
                bytes = none;
                tessmer::file f(closed);
                tessmer::file g;
                g = f;
                if (i == 0 && r % 100 == 0) tessmer::string::caseSensitive(r % 200 == 0);
                unsigned at = shared.find("TEXT");
                EXPECT_TRUE(at == 7u || at == tessmer::kNotFound);
                EXPECT_FALSE(g.isopen());
                EXPECT_STREQ(other.c_str(), "shared");
            }
        });
    }
    for (auto& t : threads) t.join();
    tessmer::string::caseSensitive(true);
    EXPECT_STREQ(shared.c_str(), "shared text");
    EXPECT_EQ(sharedBytes.length(), 4u);
}

}  // namespace
