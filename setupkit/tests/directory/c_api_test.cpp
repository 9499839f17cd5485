// The directory layer's C interface from a C translation unit, against slapd.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "kit_directory.h"

extern "C" int vqSetupDirectoryFromC(const char* url, const char* password, char* out, size_t size);

namespace {

TEST(SetupkitDirectoryC, OlderNamesFromC) {
    const auto& dir = kitdirtest::kitDirectory();
    ASSERT_TRUE(dir.ok);
    char seen[512] = "";
    EXPECT_EQ(vqSetupDirectoryFromC(dir.urlFor("o=QuenthalRoot").c_str(), dir.userPassword.c_str(),
                                    seen, sizeof seen),
              0);
    EXPECT_EQ(std::string(seen), dir.adminDN + "|4.0|ou=example.test,o=QuenthalRoot|example.test");
}

}  // namespace
