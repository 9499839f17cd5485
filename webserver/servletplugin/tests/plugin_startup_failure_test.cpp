// The servlet plug-in started with a runner class that lacks VSClose, put before the engine's on
// the JVM's class path: the late Init function logs the missing methods and fails the start.
#include <gtest/gtest.h>

#include <string>

#include "plugin_in_process.h"
#include "vqapi.h"
#include "vqhost_seam.h"
#include "vqjvm_test.h"
#include "vqtest/command.h"

namespace {

TEST(WebServletPluginStartUpFailure, RunnerWithoutVSCloseFailsTheLateInit) {
    vqtest::TempDir& dir = vqtest::jvmFolder();
    ASSERT_TRUE(enterPluginServer());
    const std::string error = vqhost::startFromText(
        vqtest::jvmServerConfig("Init fn=VqServletEarlyInit\nInit fn=VqServletLateInit\n"),
        dir.path());
    EXPECT_EQ(error, "late Init function VqServletLateInit failed");
    const std::string log = vqtest::serverLog();
    EXPECT_NE(log.find("Internal error: Unable to find required methods in Java classes"),
              std::string::npos)
        << log;
    // The classes were found and the JVM started: only the method lookup failed.
    EXPECT_EQ(log.find("Unable to locate class"), std::string::npos) << log;
    EXPECT_EQ(log.find("Failure to load JVM"), std::string::npos) << log;
    EXPECT_EQ(log.find("Unable to create Java object"), std::string::npos) << log;
    // The early phase had run: its folders are there.
    EXPECT_TRUE(vqtest::fileExists(dir / "SessionData"));
}

}  // namespace
