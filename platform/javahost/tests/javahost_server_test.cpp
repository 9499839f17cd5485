// vq-httpd with a JVM, as a user meets it: a plug-in whose late Init creates the JVM from the
// server's configuration and whose Service answers through Java, driven with curl. Worker threads
// attach once when the attach is sticky and for every request when it is not; SIGTERM still ends
// the server with status 0, and -Xcheck:jni finds nothing to report.
#include <gtest/gtest.h>
#include <signal.h>

#include <regex>
#include <set>
#include <string>

#include "server_process.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"

namespace {

// The Java thread ids of the answers to twelve requests, one after another.
std::set<std::string> threadsOfTwelveRequests(const std::string& sticky, std::string* failure) {
    vqtest::TempDir dir("javahost-server");
    vqtest::ServerProcess server(
        dir.path(), std::string("Listen 127.0.0.1:0\nPortFile port\nErrorLog errors\nWorkers 2\n") +
                        "JvmEngineJar " + VQ_PROGRAM_SERVLETENGINE + "\nJvmClassPath " +
                        VQ_PROGRAM_JAVAHOST_TESTJAR +
                        "\nJvmCheckJni yes\nSetting JvmStickyAttach " + sticky + "\nLoad " +
                        VQ_PROGRAM_VQJVMTESTPLUGIN + " jt_init jt_service\nInit fn=jt_init\n" +
                        "VirtualServer id=vs1\nObject name=default\nService fn=jt_service\n");
    std::set<std::string> threads;
    std::string why = server.start();
    if (!why.empty()) {
        *failure = why;
        return threads;
    }
    const std::regex answer("hello q([0-9]+) from thread ([0-9]+) daemon=true\n");
    for (int i = 0; i < 12; ++i) {
        std::string text =
            vqtest::capture("curl -s " + vqtest::quote(server.url("/greet?q" + std::to_string(i))));
        std::smatch m;
        if (!std::regex_match(text, m, answer) || m[1] != std::to_string(i)) {
            *failure += "request " + std::to_string(i) + " got: " + text + "\n";
            continue;
        }
        threads.insert(m[2]);
    }
    int status = server.signal(SIGTERM);
    if (status != 0)
        *failure +=
            "exit status " + std::to_string(status) + ":\n" + server.output() + server.log();
    const std::string out = server.output() + server.log();
    for (const char* bad : {"WARNING in native method", "WARNING: JNI local refs",
                            "FATAL ERROR in native method", "handler modified", "ERROR: "})
        if (out.find(bad) != std::string::npos)
            *failure += "the server printed " + std::string(bad) + ":\n" + out;
    if (server.log().find("jt ready, sticky=" + std::string(sticky == "yes" ? "1" : "0")) ==
        std::string::npos)
        *failure += "no ready line in the log:\n" + server.log();
    return threads;
}

TEST(JavahostServerTest, StickyWorkersAttachOnce) {
    std::string failure;
    std::set<std::string> threads = threadsOfTwelveRequests("yes", &failure);
    EXPECT_EQ(failure, "");
    EXPECT_GE(threads.size(), 1u);
    EXPECT_LE(threads.size(), 2u);  // one Java thread per worker, for all twelve requests
}

TEST(JavahostServerTest, PlainScopesAttachForEachRequest) {
    std::string failure;
    std::set<std::string> threads = threadsOfTwelveRequests("no", &failure);
    EXPECT_EQ(failure, "");
    EXPECT_EQ(threads.size(), 12u);  // a new Java thread each time a worker attaches
}

}  // namespace
