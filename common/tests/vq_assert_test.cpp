// VQ_ASSERT: a failed invariant ends the program with its file, line and condition in the test
// build, from C++ and from C; the release form neither stops nor evaluates the condition.
#include <gtest/gtest.h>

#include <string>

#include "vqcommon/vq_assert.h"

extern "C" int vq_assert_c_checked(int value);
int releaseAssertions(int* evaluated);

namespace {

constexpr int kCheckedLine = __LINE__ + 3;

int checked(int value) {
    VQ_ASSERT(value > 0);
    return value;
}

TEST(VqAssert, HoldingInvariantPasses) {
    EXPECT_EQ(checked(3), 3);
    EXPECT_EQ(vq_assert_c_checked(4), 4);
}

TEST(VqAssertDeathTest, FailedInvariantAbortsWithFileLineAndCondition) {
#ifdef NDEBUG
    GTEST_SKIP() << "a release build (NDEBUG) compiles VQ_ASSERT out, so nothing can fail here; "
                    "ReleaseFormNeitherStopsNorEvaluates covers that form";
#endif
    EXPECT_DEATH(checked(0), "vq_assert_test.cpp:" + std::to_string(kCheckedLine) +
                                 ": invariant failed: value > 0");
    EXPECT_DEATH(vq_assert_c_checked(-1), "vq_assert_c.c:[0-9]+: invariant failed: value >= 0");
}

TEST(VqAssert, ReleaseFormNeitherStopsNorEvaluates) {
    int evaluated = 0;
    EXPECT_EQ(releaseAssertions(&evaluated), 1);
    EXPECT_EQ(evaluated, 0);
}

}  // namespace
