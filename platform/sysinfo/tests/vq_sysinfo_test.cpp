// Checks the machine-description layer against the system's own commands (uname, domainname)
// and the two test overrides.
#include "vq_sysinfo.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "vqtest/command.h"

namespace {

// Compares what vq_sysinfo and vq_gethostname return with the output of the matching shell
// commands, then checks short buffers and the overrides. query turns an unavailable item into a
// marker text, so the tests can compare plain strings. The overrides are process-wide, so a test
// that sets one clears it again before it ends.
std::string query(vq_si_item item) {
    char buf[512];
    long need = vq_sysinfo(item, buf, sizeof buf);
    if (need < 0) return "<unavailable>";
    EXPECT_EQ(static_cast<size_t>(need), std::string(buf).size() + 1);
    return buf;
}

struct UnameCase {
    vq_si_item item;
    const char* command;
};

TEST(VqSysinfo, AgreesWithUname) {
    // The architecture row holds when the program is built for the instruction set that the kernel
    // reports.
    const UnameCase cases[] = {
        {VQ_SI_SYSNAME, "uname -s"}, {VQ_SI_RELEASE, "uname -r"},      {VQ_SI_VERSION, "uname -v"},
        {VQ_SI_MACHINE, "uname -m"}, {VQ_SI_ARCHITECTURE, "uname -m"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(query(c.item), vqtest::captureLine(c.command)) << c.command;
}

TEST(VqSysinfo, PlatformAndUnknownItemsAreUnavailable) {
    char buf[16] = "untouched";
    EXPECT_EQ(vq_sysinfo(VQ_SI_PLATFORM, buf, sizeof buf), -1);
    // An unknown item gets as far as the switch and is refused by its default branch, before
    // anything is copied.
    EXPECT_EQ(vq_sysinfo(static_cast<vq_si_item>(99), buf, sizeof buf), -1);
    EXPECT_STREQ(buf, "untouched");
}

TEST(VqSysinfo, SrpcDomainAgreesWithDomainname) {
    std::string system = vqtest::captureLine("domainname");
    if (system.empty() || system == "(none)")
        EXPECT_EQ(query(VQ_SI_SRPC_DOMAIN), "<unavailable>");
    else
        EXPECT_EQ(query(VQ_SI_SRPC_DOMAIN), system);
}

TEST(VqSysinfo, ShortBufferIsCutAndReportsTheFullSize) {
    std::string full = query(VQ_SI_SYSNAME);
    // Filled without a terminator, so reading it as a string below depends on the call writing
    // one. For "Linux" the buffer gets "Li" and the result is 6.
    char buf[3] = {'x', 'x', 'x'};
    EXPECT_EQ(vq_sysinfo(VQ_SI_SYSNAME, buf, sizeof buf), static_cast<long>(full.size() + 1));
    EXPECT_EQ(std::string(buf), full.substr(0, 2));
    // A null buffer with count 0 only asks for the size.
    EXPECT_EQ(vq_sysinfo(VQ_SI_SYSNAME, nullptr, 0), static_cast<long>(full.size() + 1));
}

TEST(VqSysinfo, ResolvConfPathCanBeSetAndRestored) {
    EXPECT_STREQ(vq_resolv_conf_path(), "/etc/resolv.conf");
    vq_set_resolv_conf_path("/tmp/some/resolv.conf");
    EXPECT_STREQ(vq_resolv_conf_path(), "/tmp/some/resolv.conf");
    vq_set_resolv_conf_path(nullptr);
    EXPECT_STREQ(vq_resolv_conf_path(), "/etc/resolv.conf");
}

TEST(VqSysinfo, HostNameFollowsTheSystemUntilSet) {
    char buf[256];
    ASSERT_EQ(vq_gethostname(buf, sizeof buf), 0);
    EXPECT_EQ(std::string(buf), vqtest::captureLine("hostname"));

    vq_set_host_name("build7.example.org");
    ASSERT_EQ(vq_gethostname(buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "build7.example.org");
    // Room for five characters and the terminator. Unlike vq_sysinfo, a cut name still returns 0,
    // so the caller is not told.
    char small[6];
    ASSERT_EQ(vq_gethostname(small, sizeof small), 0);
    EXPECT_STREQ(small, "build");

    vq_set_host_name(nullptr);
    ASSERT_EQ(vq_gethostname(buf, sizeof buf), 0);
    EXPECT_EQ(std::string(buf), vqtest::captureLine("hostname"));
}

}  // namespace
