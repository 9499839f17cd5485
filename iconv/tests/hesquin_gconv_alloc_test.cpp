// iconv(3) when one allocation fails, anywhere from iconv_open to iconv_close: the client
// (tests/hesquin_alloc_client.c) under the preloaded failing allocator, for every allocation the
// conversion makes, beside glibc's own BIG5-HKSCS. Run in the tree without sanitizers, whose
// runtimes own the allocator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <string>
#include <vector>

#include "vqtest/program.h"

namespace {

struct AllocationRun {
    const char* tocode;
    bool again;  // a conversion opened and closed before: glibc sets its steps up anew
};

void PrintTo(const AllocationRun& r, std::ostream* os) {
    *os << r.tocode << (r.again ? " again" : "");
}

class HesquinAllocation : public ::testing::TestWithParam<AllocationRun> {};

// Every allocation in turn fails: iconv_open fails with ENOMEM (or with EINVAL, as glibc answers
// for its own modules when it cannot load one), or the conversion gives all its bytes. The process
// never ends on glibc's assertion or a crash.
TEST_P(HesquinAllocation, OpenFailsOrTheConversionIsWhole) {
    const AllocationRun run = GetParam();
    const std::string allowed[] = {"open errno " + std::to_string(ENOMEM),
                                   "open errno " + std::to_string(EINVAL), "converted 41a4a4"};
    vqtest::ProgramOptions options;
    options.environment = {{"LD_PRELOAD", VQ_PROGRAM_HESQUIN_FAILING_ALLOCATOR}};
    constexpr int kEnough = 1000;  // far more than a conversion allocates
    int n = 1;
    for (; n < kEnough; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        std::vector<std::string> argv = {VQ_PROGRAM_HESQUIN_ALLOC_CLIENT, run.tocode,
                                         std::to_string(n)};
        if (run.again) argv.push_back("again");
        const vqtest::ProgramResult r = vqtest::runProgram(argv, options);
        ASSERT_EQ(r.status, 0) << r.err;
        const size_t end = r.out.find('\n');
        ASSERT_NE(end, std::string::npos) << r.out;
        const std::string outcome = r.out.substr(0, end), failed = r.out.substr(end + 1);
        EXPECT_NE(std::find(std::begin(allowed), std::end(allowed), outcome), std::end(allowed))
            << outcome;
        if (failed == "failed 0\n") {
            EXPECT_EQ(outcome, "converted 41a4a4");
            break;
        }
        ASSERT_EQ(failed, "failed 1\n");
    }
    EXPECT_GT(n, 1) << "the conversion allocated nothing";
    EXPECT_LT(n, kEnough) << "the conversion never ended without a failure";
}

INSTANTIATE_TEST_SUITE_P(
    Conversions, HesquinAllocation,
    ::testing::Values(AllocationRun{"HESQUIN", false}, AllocationRun{"HESQUIN", true},
                      AllocationRun{"BIG5-HKSCS", false}, AllocationRun{"BIG5-HKSCS", true}),
    [](const ::testing::TestParamInfo<AllocationRun>& info) {
        return std::string(info.param.tocode == std::string("HESQUIN") ? "Hesquin" : "Glibc") +
               (info.param.again ? "Again" : "");
    });

}  // namespace
