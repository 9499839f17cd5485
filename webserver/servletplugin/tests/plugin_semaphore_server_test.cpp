// The servlet plug-in's start-up under vq-httpd when its semaphores cannot be made: a plug-in
// loaded before it has taken all the room of the server's semaphore pool, and the start ends with
// the plug-in's message.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "server_process.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"

namespace {

TEST(WebServletPluginSemaphores, AFailedCreationEndsTheStart) {
    // Room for none of the two, and for the first only.
    for (const char* count : {"2", "1"}) {
        SCOPED_TRACE(count);
        vqtest::TempDir dir("servletsemaphores");
        vqtest::exitCode("mkdir -p " + vqtest::quote(dir / "run"));
        std::string config = vqtest::readFile(VQ_PROGRAM_SERVLET_EXAMPLE "/vq-httpd.conf");
        config = std::regex_replace(config, std::regex("Init fn=VqServletEarlyInit"),
                                    "Load " VQ_PROGRAM_VQSEMAPHORETAKER
                                    " takeSemaphores\n"
                                    "Init fn=takeSemaphores count=" +
                                        std::string(count) + "\nInit fn=VqServletEarlyInit");
        vqtest::ServerProcess server(dir.path(), config + "PortFile port\nErrorLog errors\n");
        const std::string why = server.start();
        EXPECT_NE(why.find("Internal error: failure to create semaphores"), std::string::npos)
            << why;
        EXPECT_NE(why.find("Init function VqServletEarlyInit failed"), std::string::npos) << why;
        EXPECT_NE(server.signal(SIGTERM), 0);
        // The start ended before the JVM: the engine's classes were never looked for.
        EXPECT_EQ(why.find("JVM created"), std::string::npos) << why;
    }
}

}  // namespace
