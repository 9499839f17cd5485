// SysInfo against uname: the record the directory's host entry is filled from.
#include "setupkit/sys_info.h"

#include <gtest/gtest.h>

#include <string>

#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"

namespace {

TEST(SysInfo, AgreesWithUname) {
    SysInfo info;
    ASSERT_NE(info.get("osVersion"), nullptr);
    ASSERT_NE(info.get("hardwarePlatform"), nullptr);
    EXPECT_EQ(std::string(info.get("osVersion")), vqtest::captureLine("uname -s -r -v"));
    // The instruction set is the one this program was built for, which on a native build is the
    // machine class again; Linux has no platform name to add.
    EXPECT_EQ(std::string(info.get("hardwarePlatform")),
              vqtest::captureLine("uname -m") + " " + vqtest::captureLine("uname -m"));
}

}  // namespace
