// errno across a traced call: the real function's errno when it set one, else the errno from
// before the call; never the zero stored before the call, nor what the tracer's lock or the
// type printer do to errno while the trace is written.
#include <gtest/gtest.h>

#include <cerrno>

#include "pessark.h"
#include "pessark_fake.h"
#include "tolvane_testing.h"
#include "trace_session.h"
#include "wendrop_testing.h"

namespace {

struct ErrnoCase {
    const char* what;
    int realErrno;     // what the real function stores (0: leaves errno alone)
    int tracingErrno;  // what the lock and the printer store while the text is written
    int expected;
};

void PrintTo(const ErrnoCase& c, std::ostream* os) {
    *os << c.what;
}

class CalltraceErrno : public testing::TestWithParam<ErrnoCase> {};

TEST_P(CalltraceErrno, IsWhatTheRealFunctionLeft) {
    const ErrnoCase& c = GetParam();
    TraceSession session;
    ASSERT_EQ(session.loadError(), "");
    auto interceptor =
        session.install("ssh_ber_time_set_from_unix_time", ssh_ber_time_set_from_unix_time, 1);
    ASSERT_NE(interceptor, nullptr);
    pessark_fake_set_errno(c.realErrno);
    wendrop_test_set_lock_errno(c.tracingErrno);
    tolvane_test_set_errno(c.tracingErrno);

    errno = 33;
    interceptor(nullptr, 1);
    const int after = errno;

    EXPECT_EQ(after, c.expected);
    EXPECT_EQ(pessark_fake_last_call()->errno_on_entry, 0);
    EXPECT_EQ(wendrop_test_lock_count(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CalltraceErrno,
    testing::Values(ErrnoCase{"real function leaves errno: the earlier one comes back", 0, 0, 33},
                    ErrnoCase{"real function sets errno: it is kept", 7, 0, 7},
                    ErrnoCase{"lock and printer disturb errno: the earlier one comes back", 0, 91,
                              33},
                    ErrnoCase{"lock and printer disturb errno: the real one is kept", 7, 91, 7}));

}  // namespace
