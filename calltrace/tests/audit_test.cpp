// A user's first try: a small program linked against libpessark runs under the tracer, loaded as
// a glibc audit module, with a list of functions to trace. The trace file holds the tracer's
// opener followed by the interceptor's text for each traced call, and the program's own output
// and exit status stay what they are without tracing.
#include <gtest/gtest.h>

#include <string>

#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"

namespace {

class CalltraceAudit : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(vqtest::fileExists(tracer_));
        ASSERT_TRUE(vqtest::fileExists(interceptors_));
    }

    vqtest::CommandResult traced(const std::string& settings, const std::string& arguments = "") {
        return vqtest::runCommand(
            "LD_AUDIT=" + vqtest::quote(tracer_) + " WENDROP_ABI_DIR=" + vqtest::quote(abiDir_) +
            " WENDROP_OUTPUT=" + vqtest::quote(trace_) + " " + settings + " " +
            vqtest::quote(VQ_PROGRAM_PESSARK_FIRST_TRY) + " " + arguments);
    }

    const std::string tracer_ = PLAIN_TRACER;
    const std::string interceptors_ = PLAIN_INTERCEPTORS;
    const std::string abiDir_ = interceptors_.substr(0, interceptors_.rfind('/'));
    vqtest::TempDir dir_{"calltrace-audit"};
    std::string trace_ = dir_ / "trace.txt";
};

const char kTraced[] =
    "WENDROP_TRACE=certlib_init,ssh_time,ssh_readable_time_string,certlib_keys_dir "
    "WENDROP_STRSIZE=8";

TEST_F(CalltraceAudit, TracedCallsGoToTheFileAndTheProgramRunsAsBefore) {
    const vqtest::CommandResult plain =
        vqtest::runCommand(vqtest::quote(VQ_PROGRAM_PESSARK_FIRST_TRY));
    ASSERT_EQ(plain.status, 3);
    ASSERT_EQ(plain.out,
              "keys in /var/pessark/keys\n"
              "time 4294967298 is Thu Jan  1 00:00:00 1970\n"
              "errno 5 after certlib_init, 9 after ssh_time\n");

    const vqtest::CommandResult run = traced(kTraced);
    EXPECT_EQ(run.status, plain.status);
    EXPECT_EQ(run.out, plain.out);
    EXPECT_EQ(vqtest::readFile(trace_),
              "certlib_init(type = 0x7, param = 0xffffffff)\n"
              "ssh_time() = 0x2\n"
              "ssh_readable_time_string(input_time = 0x2, local_time = 0x0) = \"Thu Jan \"\n"
              "certlib_keys_dir() = \"/var/pes\"\n");
}

TEST_F(CalltraceAudit, VerboseAddsThePrintersLines) {
    const vqtest::CommandResult run = traced(std::string(kTraced) + " WENDROP_VERBOSE=1");
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(vqtest::readFile(trace_),
              "certlib_init(type = 0x7, param = 0xffffffff)\n"
              "  type = 7\n"
              "  param = -1\n"
              "ssh_time() = 0x2\n"
              "  return = 4294967298\n"
              "ssh_readable_time_string(input_time = 0x2, local_time = 0x0) = \"Thu Jan \"\n"
              "  input_time = 4294967298\n"
              "  local_time = 0\n"
              "  return = \"Thu Jan  1 00:00:00 1970\"\n"
              "certlib_keys_dir() = \"/var/pes\"\n"
              "  return = \"/var/pessark/keys\"\n");
}

TEST_F(CalltraceAudit, WithoutAListEveryFunctionIsTraced) {
    const vqtest::CommandResult run = traced("WENDROP_STRSIZE=40");
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(vqtest::readFile(trace_),
              "ssh_event_loop_initialize()\n"
              "certlib_init(type = 0x7, param = 0xffffffff)\n"
              "ssh_time() = 0x2\n"
              "ssh_readable_time_string(input_time = 0x2, local_time = 0x0) = "
              "\"Thu Jan  1 00:00:00 1970\"\n"
              "certlib_keys_dir() = \"/var/pessark/keys\"\n"
              "ssh_event_loop_uninitialize()\n");
}

// Bound at start-up, the calls still go through the interceptors, but the loader no longer asks
// the tracer to open each line.
TEST_F(CalltraceAudit, BoundAtStartUpTheLinesLackTheTracersOpener) {
    const vqtest::CommandResult run = traced(std::string("LD_BIND_NOW=1 ") + kTraced);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, vqtest::runCommand(vqtest::quote(VQ_PROGRAM_PESSARK_FIRST_TRY)).out);
    EXPECT_EQ(vqtest::readFile(trace_),
              "type = 0x7, param = 0xffffffff)\n"
              ") = 0x2\n"
              "input_time = 0x2, local_time = 0x0) = \"Thu Jan \"\n"
              ") = \"/var/pes\"\n");
}

TEST_F(CalltraceAudit, TheInterceptorReachesTheTracedProgramsErrno) {
    EXPECT_EQ(
        vqtest::runCommand(vqtest::quote(VQ_PROGRAM_PESSARK_FIRST_TRY) + " --entry-errno").out,
        "entry errno 5\n");
    EXPECT_EQ(traced(kTraced, "--entry-errno").out, "entry errno 0\n");
}

}  // namespace
