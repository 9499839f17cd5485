// A user's first try: a small program linked against libpessark runs under the tracer, loaded as
// a glibc audit module, with a list of functions to trace. The trace file holds the tracer's
// opener followed by the interceptor's text for each traced call, and the program's own output
// and exit status stay what they are without tracing. Under threads, nested calls and fork, each
// call's line is written whole, an inner call's before its outer one's.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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

    vqtest::CommandResult traced(const std::string& settings, const std::string& arguments = "",
                                 const std::string& program = VQ_PROGRAM_PESSARK_FIRST_TRY) {
        return vqtest::runCommand("LD_AUDIT=" + vqtest::quote(tracer_) +
                                  " WENDROP_ABI_DIR=" + vqtest::quote(abiDir_) +
                                  " WENDROP_OUTPUT=" + vqtest::quote(trace_) + " " + settings +
                                  " " + vqtest::quote(program) + " " + arguments);
    }

    std::vector<std::string> traceLines() {
        std::istringstream text(vqtest::readFile(trace_));
        std::vector<std::string> lines;
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        return lines;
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

// certlib_init(type, param) as the threads' run calls it, and the call of ssh_buffer_free made
// inside it, whose buffer carries both numbers.
const std::regex kOuterLine(R"(certlib_init\(type = 0x([0-9a-f]+), param = 0x([0-9a-f]+)\))");
const std::regex kInnerLine(R"(ssh_buffer_free\(buffer = 0x([0-9a-f]+)\))");

unsigned long outerKey(const std::smatch& m) {
    return std::stoul(m[1], nullptr, 16) << 16 | std::stoul(m[2], nullptr, 16);
}

// 8 threads x 200 calls, each with a traced call inside: 3,200 lines, none torn, every inner
// line before its outer one.
TEST_F(CalltraceAudit, ThreadsLinesStayWholeAndEachInnerCallComesFirst) {
    const vqtest::CommandResult run =
        traced("WENDROP_TRACE=certlib_init,ssh_buffer_free", "threads", VQ_PROGRAM_PESSARK_THREADS);
    ASSERT_EQ(run.status, 0);
    const std::vector<std::string> lines = traceLines();
    EXPECT_EQ(lines.size(), 3200u);
    std::set<unsigned long> inner, outer;
    std::vector<std::string> wrong;
    for (const std::string& line : lines) {
        std::smatch m;
        if (std::regex_match(line, m, kInnerLine)) {
            if (!inner.insert(std::stoul(m[1], nullptr, 16)).second) wrong.push_back(line);
        } else if (!std::regex_match(line, m, kOuterLine) || inner.count(outerKey(m)) == 0 ||
                   !outer.insert(outerKey(m)).second) {
            wrong.push_back(line);
        }
    }
    EXPECT_EQ(inner.size(), 1600u);
    EXPECT_EQ(outer.size(), 1600u);
    EXPECT_EQ(wrong.size(), 0u) << "first wrong line: " << (wrong.empty() ? "" : wrong[0]);
}

TEST_F(CalltraceAudit, NestedCallsAreWrittenInnermostFirst) {
    const vqtest::CommandResult run = traced("WENDROP_TRACE=ssh_buffer_len,certlib_init,ssh_time",
                                             "nested", VQ_PROGRAM_PESSARK_THREADS);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(vqtest::readFile(trace_),
              "ssh_time() = 0x2\n"
              "certlib_init(type = 0x7, param = 0x2)\n"
              "ssh_buffer_len(buffer = 0x1) = 0x5\n");
}

// The tracer keeps the names of 64 open calls per thread: the calls nested deeper lose their
// opener, and every call outside them keeps its own name.
TEST_F(CalltraceAudit, CallsNestedBeyondTheKeptDepthLoseOnlyTheirOwnOpener) {
    const vqtest::CommandResult run =
        traced("WENDROP_TRACE=ssh_buffer_len", "deep", VQ_PROGRAM_PESSARK_THREADS);
    EXPECT_EQ(run.status, 0);
    std::ostringstream expected;
    for (int buffer = 1; buffer <= 66; ++buffer) {
        expected << (buffer > 2 ? "ssh_buffer_len(" : "") << "buffer = 0x" << std::hex << buffer
                 << ") = 0x0\n";
    }
    EXPECT_EQ(vqtest::readFile(trace_), expected.str());
}

// Each child makes one traced call at once, while the parent's other threads may hold the
// tracer's locks; a child that hangs is left to the test's time-out.
TEST_F(CalltraceAudit, ChildrenForkedWhileOtherThreadsTraceMakeTheirCalls) {
    const vqtest::CommandResult run =
        traced("WENDROP_TRACE=certlib_init,ssh_time", "fork", VQ_PROGRAM_PESSARK_THREADS);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "10 children finished\n");
    int childLines = 0;
    std::vector<std::string> wrong;
    for (const std::string& line : traceLines()) {
        if (line == "ssh_time() = 0x2") {
            ++childLines;
        } else if (!std::regex_match(line, kOuterLine)) {
            wrong.push_back(line);
        }
    }
    EXPECT_EQ(childLines, 10);
    EXPECT_EQ(wrong.size(), 0u) << "first wrong line: " << (wrong.empty() ? "" : wrong[0]);
}

}  // namespace
