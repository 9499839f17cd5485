// Runs the calls made from a C translation unit through the kit's C headers.
#include <gtest/gtest.h>

extern "C" int vqSetupkitFromC(void);

TEST(SetupkitCHeaders, CallableFromC) {
    EXPECT_EQ(vqSetupkitFromC(), 0);
}
