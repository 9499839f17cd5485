// The version registry's printed texts, in a subprocess, with and without the activity report;
// build times against date(1); capacity; and registrations from eight threads at once.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "vqtest/command.h"

namespace {

const std::string kProbe = VQ_PROGRAM_VERSIONREG_PROBE;

std::string built(long long seconds) {
    return vqtest::captureLine("LC_ALL=C date -u -d @" + std::to_string(seconds) +
                               " '+%a %b %d %H:%M:%S %Y GMT'");
}

std::string run(const std::string& mode, bool activity, int* status = nullptr) {
    std::string env =
        activity ? "PRINT_VERSION_REGISTRY_ACTIVITY= " : "env -u PRINT_VERSION_REGISTRY_ACTIVITY ";
    return vqtest::capture(env + kProbe + " " + mode, status);
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// What the probe's "basic" registrations print as a dump. The dump puts ": " before the version
// line, which itself starts with " V": two blanks.
std::string basicDump() {
    return "component registry for this process (3 entries):\n"
           "libone.so:  V1.2.3 built " +
           built(0) +
           "\n"
           "Entry 1 is in unknown format (2)\n"
           "(unknown name):  V4.5.255 built " +
           built(1700000000) + "\n";
}

TEST(WebVersionRegistryTest, DumpWithoutActivity) {
    int status = -1;
    EXPECT_EQ(run("basic", false, &status), basicDump());
    EXPECT_EQ(status, 0);
}

TEST(WebVersionRegistryTest, ActivityReportAndDumpAtExit) {
    const std::string dump = basicDump();
    EXPECT_EQ(run("basic", true),
              "Assigning to index 1. currentIndex now 1\n"
              "Register: libone.so V1.2.3 built " +
                  built(0) +
                  "\n"
                  "Assigning to index 2. currentIndex now 2\n"
                  "Register: libtwo.so V7.0.0 built " +
                  built(86400) +
                  "\n"
                  "Assigning to index 3. currentIndex now 3\n"
                  "Register: unknown V4.5.255 built " +
                  built(1700000000) + "\n" + dump + dump);
}

TEST(WebVersionRegistryTest, The1025thRegistrationIsDropped) {
    auto out = lines(run("capacity", false));
    ASSERT_EQ(out.size(), 1025u);
    EXPECT_EQ(out[0], "component registry for this process (1024 entries):");
    EXPECT_EQ(out[1], "c0:  V1.0.0 built " + built(0));
    EXPECT_EQ(out[1024], "c1023:  V1.0.0 built " + built(0));
}

TEST(WebVersionRegistryTest, ConcurrentRegistrationsGetDistinctPositions) {
    int status = -1;
    auto out = lines(run("threads", false, &status));
    EXPECT_EQ(status, 0);  // under ThreadSanitizer a report makes the probe fail
    ASSERT_EQ(out.size(), 1025u);
    EXPECT_EQ(out[0], "component registry for this process (1024 entries):");
    std::set<std::string> seen(out.begin() + 1, out.end());
    EXPECT_EQ(seen.size(), 1024u);
    const std::string epoch = built(0);
    for (int i = 0; i < 1024; ++i)
        EXPECT_EQ(seen.count("t" + std::to_string(i) + ":  V1.0.0 built " + epoch), 1u) << i;
}

}  // namespace
