// The interceptors as a tracer sees them: the text each call writes, byte for byte, for every row
// whose declaration is given and a sample of provisional ones, with the arguments reaching the
// real function and its result reaching the caller unchanged; verbose lines through the type
// printer; the ordering of nested calls.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "pessark.h"
#include "pessark_fake.h"
#include "tolvane_testing.h"
#include "trace_session.h"
#include "wendrop.h"
#include "wendrop_testing.h"

namespace {

// Turns a made-up number into a pointer or handle. The tests only pass such values along and
// compare them, so they need not point at anything; T has to be a pointer type or the cast does
// not compile.
template <typename T>
T handle(uintptr_t value) {
    return reinterpret_cast<T>(value);
}

// Widens a pointer the way the fake records arguments and takes results, so both sides can be
// compared as plain numbers. A null pointer becomes 0.
unsigned long long address(const void* pointer) {
    return reinterpret_cast<uintptr_t>(pointer);
}

// Gives the form expected in the trace for a pointer whose value is known only at run time: lower
// case, without padding. Sixteen digits, the prefix and the terminator need 19 characters, so 32
// are enough.
std::string hex(const void* pointer) {
    char text[32];
    snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(address(pointer)));
    return text;
}

// Keeps a parameter out of template argument deduction. In callTraced the types A then come from
// the real function alone and the arguments convert to them; otherwise the nullptr passed for
// ssh_xfree would deduce a type of its own and clash with the pointer parameter.
template <typename T>
struct NonDeduced {
    using type = T;
};

// Installs the interceptor of `real` and calls it with args.
template <typename R, typename... A>
R callTraced(TraceSession& session, const char* name, R (*real)(A...), int verbose,
             typename NonDeduced<A>::type... args) {
    // The verbose setting goes in with each installation, so two calls in one session may use
    // different modes.
    auto interceptor = session.install(name, real, verbose);
    // ASSERT_NE cannot be used here because it returns without a value. The failure is recorded
    // and a zero result returned instead, which also works when R is void.
    if (interceptor == nullptr) {
        ADD_FAILURE() << "no installer for " << name;
        return R();
    }
    return interceptor(args...);
}

// Compares the fake's record of the calling thread's last call with the expected values. It must
// run on the thread that made the call and before another fake function is called there, since
// that would overwrite the record. A failed ASSERT leaves only this function, and the calling test
// carries on.
void expectArguments(const std::vector<unsigned long long>& expected) {
    const pessark_fake_record* call = pessark_fake_last_call();
    ASSERT_NE(call->function, nullptr) << "the real function was not called";
    // The count is checked before the loop, because the loop indexes the recorded arguments by the
    // expected size.
    ASSERT_EQ(call->argc, static_cast<int>(expected.size())) << call->function;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(call->args[i], expected[i]) << call->function << " argument " << i;
    }
}

// The strings below have static storage, so their addresses stay valid while the fake holds them
// as results. EXPECT_EQ on two char pointers compares addresses, not text, so the rows check that
// the very same pointer came back.
const char kKeysDir[] = "/etc/pessark/keys";
const char kTimeText[] = "Thu Jan  1 00:00:00 1970";
const char kLocal[] = "local";
const char kRemote[] = "remote";
const char kCopyMe[] = "copy me";
const char kCopied[] = "copied";
const unsigned char kBufferBytes[] = {1, 2, 3};
// What -1 becomes once widened to 64 bits. A 32-bit -1 is therefore expected as kAllOnes in the
// fake's record but as 0xffffffff in the written line.
constexpr unsigned long long kAllOnes = ~0ULL;
char gSlot[] = "slot=1";
// Its size, 64, appears as buflen = 0x40 in the expected line.
char gIdBuffer[64];

// What the fake's hook writes into the buffer that ssh_ike_id_to_string receives.
void fillIdBuffer(const pessark_fake_record* call, void*) {
    // The first recorded argument is the buffer's address. The text takes 16 bytes with its
    // terminator and fits the 64 of gIdBuffer.
    strcpy(reinterpret_cast<char*>(call->args[0]), "ipv4(192.0.2.1)");
}

// One traced call and what must follow from it. The test runs call first and only then compares
// args and text, so call has to make exactly one traced call.
struct CallCase {
    // Used only to label the case in the test output; the lambda in call passes the name to the
    // installer itself.
    const char* function;
    std::function<void(TraceSession&)> call;  // sets the result, calls, checks what came back
    std::vector<unsigned long long> args;     // what the real function must receive
    std::string text;                         // what the interceptor must write
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CallCase. Without it a case would be shown as raw bytes.
void PrintTo(const CallCase& c, std::ostream* os) {
    *os << c.function;
}

class CalltraceCallLine : public testing::TestWithParam<CallCase> {};

// A new session for each row means that the whole text must equal one call's line and that the
// lock must have been taken exactly once.
TEST_P(CalltraceCallLine, WritesOneLineAndPassesValuesUnchanged) {
    const CallCase& c = GetParam();
    TraceSession session;
    ASSERT_EQ(session.loadError(), "");
    // Has to come before the checks: it makes the call whose record, text and lock count they
    // read.
    c.call(session);
    expectArguments(c.args);
    EXPECT_EQ(session.text(), c.text);
    EXPECT_EQ(wendrop_test_lock_count(), 1);
    EXPECT_EQ(wendrop_test_lock_faults(), 0);
}

// Every row given in full except ssh_vsnprintf, whose va_list has a test of its own.
const CallCase kGivenRows[] = {
    {"certlib_keys_dir",
     [](TraceSession& s) {
         // The result must be chosen before the call, because the fake returns whatever value is
         // stored at that moment.
         pessark_fake_set_result("certlib_keys_dir", address(kKeysDir));
         EXPECT_EQ(callTraced(s, "certlib_keys_dir", certlib_keys_dir, 0), kKeysDir);
     },
     {},
     ") = \"/etc/pessark/keys\"\n"},
    {"certlib_init",
     [](TraceSession& s) { callTraced(s, "certlib_init", certlib_init, 0, 7, -1); },
     {7, kAllOnes},
     "type = 0x7, param = 0xffffffff)\n"},
    {"certlib_refresh",
     [](TraceSession& s) {
         callTraced(s, "certlib_refresh", certlib_refresh, 0, handle<int*>(0x1234));
     },
     {0x1234},
     "func = 0x1234)\n"},
    {"certlib_match_cert",
     [](TraceSession& s) {
         pessark_fake_set_result("certlib_match_cert", 1);
         EXPECT_EQ(callTraced(s, "certlib_match_cert", certlib_match_cert, 0,
                              handle<certlib_cert*>(0x10), handle<certlib_certspec*>(0x20)),
                   1);
     },
     {0x10, 0x20},
     "certp = 0x10, certspec = 0x20) = 0x1\n"},
    {"certlib_find_local_ident",
     [](TraceSession& s) {
         // Needs more than 32 bits, so a pointer result cut to an int on its way to the caller or
         // into the line would fail the row.
         pessark_fake_set_result("certlib_find_local_ident", 0x7f0000001000);
         EXPECT_EQ(callTraced(s, "certlib_find_local_ident", certlib_find_local_ident, 0,
                              handle<certlib_certspec*>(0xabc)),
                   handle<certlib_cert*>(0x7f0000001000));
     },
     {0xabc},
     "certspec = 0xabc) = 0x7f0000001000\n"},
    {"certlib_get_x509_pattern",
     [](TraceSession& s) {
         // Widened, -2 has all upper bits set. The caller must get -2 back, while the line shows
         // only the 32 bits of the result, 0xfffffffe.
         pessark_fake_set_result("certlib_get_x509_pattern", static_cast<unsigned long long>(-2));
         EXPECT_EQ(callTraced(s, "certlib_get_x509_pattern", certlib_get_x509_pattern, 0,
                              handle<SshX509Certificate>(0x30), handle<char***>(0x40)),
                   -2);
     },
     {0x30, 0x40},
     "cert = 0x30, cert_array = 0x40) = 0xfffffffe\n"},
    {"ssh_log_register_callback",
     [](TraceSession& s) {
         callTraced(s, "ssh_log_register_callback", ssh_log_register_callback, 0,
                    handle<SshLogCallback>(0x1000), handle<void*>(0x50));
     },
     {0x1000, 0x50},
     "log_callback = 0x1000, context = 0x50)\n"},
    {"ssh_buffer_ptr",
     [](TraceSession& s) {
         // An unsigned char pointer is expected as an address, not as quoted text; these bytes
         // have no terminator and could not be read as a string.
         pessark_fake_set_result("ssh_buffer_ptr", address(kBufferBytes));
         EXPECT_EQ(callTraced(s, "ssh_buffer_ptr", ssh_buffer_ptr, 0, handle<SshBuffer>(0x60)),
                   kBufferBytes);
     },
     {0x60},
     "buffer = 0x60) = " + hex(kBufferBytes) + "\n"},
    {"ssh_xstrdup",
     [](TraceSession& s) {
         // The cast drops const because the parameter is an untyped pointer. Argument and result
         // both point at text, yet the line is expected to show both as addresses.
         pessark_fake_set_result("ssh_xstrdup", address(kCopied));
         EXPECT_EQ(callTraced(s, "ssh_xstrdup", ssh_xstrdup, 0, (void*)kCopyMe), kCopied);
     },
     {address(kCopyMe)},
     "str = " + hex(kCopyMe) + ") = " + hex(kCopied) + "\n"},
    {"ssh_ike_id_to_string",
     [](TraceSession& s) {
         // The buffer is shared by the whole program, so it is cleared first; the expected text
         // can then come only from the hook during this call.
         memset(gIdBuffer, 0, sizeof gIdBuffer);
         // The hook fills the buffer while the real function runs. The line can show that text for
         // the argument only if the interceptor reads the buffer after the real function has
         // returned.
         pessark_fake_set_hook(fillIdBuffer, nullptr);
         // The result is the same buffer, which is why the text is expected twice in the line.
         pessark_fake_set_result("ssh_ike_id_to_string", address(gIdBuffer));
         EXPECT_EQ(callTraced(s, "ssh_ike_id_to_string", ssh_ike_id_to_string, 0, gIdBuffer,
                              sizeof gIdBuffer, handle<SshIkePayloadID>(0x70)),
                   gIdBuffer);
     },
     {address(gIdBuffer), sizeof gIdBuffer, 0x70},
     "buffer = \"ipv4(192.0.2.1)\", buflen = 0x40, id = 0x70) = \"ipv4(192.0.2.1)\"\n"},
    {"ssh_ike_connect_ipsec",
     [](TraceSession& s) {
         // Thirteen arguments fill the fake's record completely. Nearly all have distinct values,
         // so a swapped or dropped one shows up in the record as well as in the line.
         pessark_fake_set_result("ssh_ike_connect_ipsec", 0x4001);
         EXPECT_EQ(callTraced(s, "ssh_ike_connect_ipsec", ssh_ike_connect_ipsec, 0,
                              handle<SshIkeServerContext>(0x1), handle<SshIkeNegotiation*>(0x2),
                              handle<SshIkeNegotiation>(0x3), kLocal, kRemote,
                              handle<SshIkePayloadID>(0x6), handle<SshIkePayloadID>(0x7), 8,
                              handle<SshIkePayloadSA*>(0x9), handle<void*>(0xa), 0xb,
                              handle<SshIkeNotify>(0xc), handle<void*>(0xd)),
                   static_cast<SshIkeErrorCode>(0x4001));
     },
     {0x1, 0x2, 0x3, address(kLocal), address(kRemote), 0x6, 0x7, 0x8, 0x9, 0xa, 0xb, 0xc, 0xd},
     "arg0 = 0x1, arg1 = 0x2, arg2 = 0x3, arg3 = \"local\", arg4 = \"remote\", arg5 = 0x6, "
     "arg6 = 0x7, arg7 = 0x8, arg8 = 0x9, arg9 = 0xa, arg10 = 0xb, arg11 = 0xc, arg12 = 0xd) = "
     "0x4001\n"},
    {"pkcs11_setup",
     [](TraceSession& s) {
         pessark_fake_set_result("pkcs11_setup", 0x200);
         EXPECT_EQ(callTraced(s, "pkcs11_setup", pkcs11_setup, 0, handle<char**>(0x100), gSlot),
                   handle<SshExternalKey>(0x200));
     },
     {0x100, address(gSlot)},
     "arg0 = 0x100, arg1 = \"slot=1\") = 0x200\n"},
    {"ssh_ike_data_attribute_list_add_int",
     [](TraceSession& s) {
         // The line is expected to show only the low 32 bits of number, 0x9abcdef0, while the real
         // function must receive all 64.
         callTraced(s, "ssh_ike_data_attribute_list_add_int", ssh_ike_data_attribute_list_add_int,
                    0, handle<SshIkeSAAttributeList>(0x300), 0xffff, 0x123456789abcdef0ULL);
     },
     {0x300, 0xffff, 0x123456789abcdef0ULL},
     "list = 0x300, type = 0xffff, number = 0x9abcdef0)\n"},
    {"ssh_ber_time_set_from_unix_time",
     [](TraceSession& s) {
         // As with the integer attribute, 0x1122334455667788 is written as 0x55667788 but must
         // arrive whole.
         callTraced(s, "ssh_ber_time_set_from_unix_time", ssh_ber_time_set_from_unix_time, 0,
                    handle<SshBerTime>(0x400), 0x1122334455667788LL);
     },
     {0x400, 0x1122334455667788ULL},
     "ber_time = 0x400, unix_time = 0x55667788)\n"},
    {"ssh_readable_time_string",
     [](TraceSession& s) {
         // The time lies just above 32 bits: 0x100000002 is written as 0x2, yet the fake must
         // record the full value.
         pessark_fake_set_result("ssh_readable_time_string", address(kTimeText));
         EXPECT_EQ(callTraced(s, "ssh_readable_time_string", ssh_readable_time_string, 0,
                              0x100000002LL, 1),
                   kTimeText);
     },
     {0x100000002ULL, 1},
     "input_time = 0x2, local_time = 0x1) = \"Thu Jan  1 00:00:00 1970\"\n"},
    {"ssh_time",
     [](TraceSession& s) {
         // Here it is the result that is shortened, to 0x9abcdef0 in the line only; the caller
         // must still get all 64 bits.
         pessark_fake_set_result("ssh_time", 0x123456789abcdef0ULL);
         EXPECT_EQ(callTraced(s, "ssh_time", ssh_time, 0), 0x123456789abcdef0LL);
     },
     {},
     ") = 0x9abcdef0\n"},
    {"ssh_event_loop_run",
     [](TraceSession& s) { callTraced(s, "ssh_event_loop_run", ssh_event_loop_run, 0); },
     {},
     ")\n"},
    {"ssh_x509_cert_set_quenthal_comment",
     [](TraceSession& s) {
         callTraced(s, "ssh_x509_cert_set_quenthal_comment", ssh_x509_cert_set_quenthal_comment, 0,
                    handle<SshX509Certificate>(0x500), handle<SshX509ExtQuenthalComment*>(0x600),
                    0);
     },
     {0x500, 0x600, 0},
     "c = 0x500, comment = 0x600, critical = 0x0)\n"},
};
INSTANTIATE_TEST_SUITE_P(GivenRows, CalltraceCallLine, testing::ValuesIn(kGivenRows));

const char kPeer[] = "peer.example";
const char kPort[] = "500";
const char kPem[] = "out.pem";
const char kPemEnd[] = "-----END-----";
const char kSha1[] = "sha1";
const char kStatusText[] = "unknown error";

// Provisional rows chosen for their shapes: unnamed parameters, NULL strings, long and size_t
// values, 16-bit values, enumerations, constant structure pointers.
const CallCase kProvisionalRows[] = {
    {"ssh_ike_connect",
     [](TraceSession& s) {
         // No result is chosen in this row, so the fake answers 0 and the line ends in = 0x0. The
         // enumeration values 2 and 1 are expected as plain numbers.
         callTraced(s, "ssh_ike_connect", ssh_ike_connect, 0, handle<SshIkeServerContext>(0x11),
                    handle<SshIkeNegotiation*>(0x12), kPeer, kPort,
                    static_cast<SshIkeExchangeType>(2), handle<SshIkePayloadID>(0x16),
                    handle<SshIkePayloadID>(0x17), handle<void*>(0x18), 0x19,
                    handle<SshIkeNotify>(0x1a), handle<void*>(0x1b), static_cast<SshIkeDOI>(1));
     },
     {0x11, 0x12, address(kPeer), address(kPort), 2, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x1b, 1},
     "arg0 = 0x11, arg1 = 0x12, arg2 = \"peer.example\", arg3 = \"500\", arg4 = 0x2, "
     "arg5 = 0x16, arg6 = 0x17, arg7 = 0x18, arg8 = 0x19, arg9 = 0x1a, arg10 = 0x1b, "
     "arg11 = 0x1) = 0x0\n"},
    {"ssh_psystem_free_node",
     [](TraceSession& s) {
         callTraced(s, "ssh_psystem_free_node", ssh_psystem_free_node, 0,
                    handle<SshPSystemNode>(0x21));
     },
     {0x21},
     "arg0 = 0x21)\n"},
    {"ssh_write_file_base64",
     [](TraceSession& s) {
         // The null begin must reach the real function as 0, although the line shows it as the
         // quoted text <nil>.
         pessark_fake_set_result("ssh_write_file_base64", 1);
         EXPECT_EQ(callTraced(s, "ssh_write_file_base64", ssh_write_file_base64, 0, kPem, nullptr,
                              kPemEnd, handle<const unsigned char*>(0x22), 3),
                   1);
     },
     {address(kPem), 0, address(kPemEnd), 0x22, 3},
     "file_name = \"out.pem\", begin = \"<nil>\", end = \"-----END-----\", buf = 0x22, "
     "buf_len = 0x3) = 0x1\n"},
    {"ssh_mprz_init_set_si",
     [](TraceSession& s) {
         // A long is written with all its 64 bits: -5 gives 0xfffffffffffffffb, where an int would
         // give eight digits.
         callTraced(s, "ssh_mprz_init_set_si", ssh_mprz_init_set_si, 0, handle<SshMPInteger>(0x23),
                    -5);
     },
     {0x23, static_cast<unsigned long long>(-5)},
     "ret = 0x23, value = 0xfffffffffffffffb)\n"},
    {"ssh_ike_data_attribute_list_add_basic",
     [](TraceSession& s) {
         // Both values have the top bit of 16 set. They must be widened as unsigned, since sign
         // extension would turn 0x8001 into 0xffffffffffff8001.
         callTraced(s, "ssh_ike_data_attribute_list_add_basic",
                    ssh_ike_data_attribute_list_add_basic, 0, handle<SshIkeSAAttributeList>(0x24),
                    0x8001, 0xffff);
     },
     {0x24, 0x8001, 0xffff},
     "list = 0x24, type = 0x8001, value = 0xffff)\n"},
    {"ssh_oid_find_by_std_name",
     [](TraceSession& s) {
         pessark_fake_set_result("ssh_oid_find_by_std_name", 0x25);
         EXPECT_EQ(callTraced(s, "ssh_oid_find_by_std_name", ssh_oid_find_by_std_name, 0, kSha1),
                   handle<const SshOidStruct*>(0x25));
     },
     {address(kSha1)},
     "name = \"sha1\") = 0x25\n"},
    {"ssh_xfree",
     [](TraceSession& s) { callTraced(s, "ssh_xfree", ssh_xfree, 0, nullptr); },
     {0},
     "ptr = 0x0)\n"},
    {"ssh_crypto_status_message",
     [](TraceSession& s) {
         // The status -1 is recorded as 64 one bits but written as 0xffffffff, so it is treated
         // like an int, not like a long.
         pessark_fake_set_result("ssh_crypto_status_message", address(kStatusText));
         EXPECT_EQ(callTraced(s, "ssh_crypto_status_message", ssh_crypto_status_message, 0,
                              static_cast<SshCryptoStatus>(-1)),
                   kStatusText);
     },
     {kAllOnes},
     "status = 0xffffffff) = \"unknown error\"\n"},
    {"ssh_register_timeout",
     [](TraceSession& s) {
         // With long parameters -1 is written with sixteen digits, and 500000 as 0x7a120.
         callTraced(s, "ssh_register_timeout", ssh_register_timeout, 0, -1L, 500000L,
                    handle<SshTimeoutCallback>(0x26), handle<void*>(0x27));
     },
     {kAllOnes, 500000, 0x26, 0x27},
     "seconds = 0xffffffffffffffff, microseconds = 0x7a120, callback = 0x26, context = 0x27)\n"},
    {"ssh_buffer_len",
     [](TraceSession& s) {
         // A length of 2 to the power 40 does not fit in 32 bits, so the row fails if a size_t
         // result is shortened, as the SSH time values are in the line.
         pessark_fake_set_result("ssh_buffer_len", 1ULL << 40);
         EXPECT_EQ(callTraced(s, "ssh_buffer_len", ssh_buffer_len, 0, handle<SshBuffer>(0x28)),
                   size_t{1} << 40);
     },
     {0x28},
     "buffer = 0x28) = 0x10000000000\n"},
};
INSTANTIATE_TEST_SUITE_P(ProvisionalRows, CalltraceCallLine, testing::ValuesIn(kProvisionalRows));

struct StringLimitCase {
    int limit;
    const char* result;
    const char* text;
};

void PrintTo(const StringLimitCase& c, std::ostream* os) {
    *os << (c.result != nullptr ? "string" : "NULL") << " cut at " << c.limit;
}

class CalltraceStringResult : public testing::TestWithParam<StringLimitCase> {};

TEST_P(CalltraceStringResult, IsQuotedAndCutAtTheLimit) {
    const StringLimitCase& c = GetParam();
    TraceSession session;
    ASSERT_EQ(session.loadError(), "");
    // Must be set before the call, since the line is written while the call runs.
    abi_strpsz = c.limit;
    pessark_fake_set_result("certlib_keys_dir", address(c.result));
    // The limit applies to the written text only; the caller must get the original pointer,
    // including a null one.
    EXPECT_EQ(callTraced(session, "certlib_keys_dir", certlib_keys_dir, 0), c.result);
    EXPECT_EQ(session.text(), c.text);
}

INSTANTIATE_TEST_SUITE_P(KeysDir, CalltraceStringResult,
                         testing::Values(StringLimitCase{32, nullptr, ") = \"<nil>\"\n"},
                                         StringLimitCase{3, nullptr, ") = \"<ni\"\n"},
                                         StringLimitCase{5, kKeysDir, ") = \"/etc/\"\n"},
                                         StringLimitCase{17, kKeysDir,
                                                         ") = \"/etc/pessark/keys\"\n"},
                                         StringLimitCase{0, kKeysDir, ") = \"\"\n"}));

// A va_list can be made only inside a variadic function, so this one makes it and hands it to the
// function under test. After the call ap may have been consumed and may only be passed to va_end.
int callWithArguments(int (*function)(char*, size_t, const char*, va_list), char* str, size_t size,
                      const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    int result = function(str, size, format, ap);
    va_end(ap);
    return result;
}

// Plays the formatting that the real function would do. The three characters agree with the result
// of 3 that the test chooses.
void formatIntoStr(const pessark_fake_record* call, void*) {
    strcpy(reinterpret_cast<char*>(call->args[0]), "x=5");
}

TEST(CalltraceVaList, IsPassedOnAsReceivedAndStrShowsWhatTheCallWrote) {
    TraceSession session;
    ASSERT_EQ(session.loadError(), "");
    // callTraced is not used because the va_list has to come from callWithArguments.
    auto interceptor = session.install("ssh_vsnprintf", ssh_vsnprintf, 0);
    ASSERT_NE(interceptor, nullptr);
    // Starts empty, so "x=5" in the line shows that str was read after the real function wrote to
    // it. Its size appears as 0x10.
    char str[16] = "";
    pessark_fake_set_hook(formatIntoStr, nullptr);
    pessark_fake_set_result("ssh_vsnprintf", 3);
    EXPECT_EQ(callWithArguments(interceptor, str, sizeof str, "x=%d", 5), 3);
    const pessark_fake_record* call = pessark_fake_last_call();
    EXPECT_EQ(call->args[0], address(str));
    EXPECT_NE(call->args[3], 0U);
    // The value of ap is not known beforehand, so the expected text takes it from what the fake
    // received; this also checks that the interceptor passed on the va_list it wrote.
    EXPECT_EQ(session.text(), "str = \"x=5\", size = 0x10, format = \"x=%d\", ap = " +
                                  hex(reinterpret_cast<void*>(call->args[3])) + ") = 0x3\n");
}

// ---- verbose mode ----

struct PrinterCall {
    // Held as a std::string, so the name is copied and does not depend on how long the printer's
    // own text lives.
    std::string type;
    // The pointer depth. At 0 address points at the value itself; above 0 address is the traced
    // pointer, so a char*** has level 3.
    int level;
    void* address;
    unsigned long long value;  // at level 0, the first eight bytes there
};

// At level 0 the watch reads eight bytes for the types named in eightByteTypes and four for any
// other: the tests hand it no narrower value.
struct PrinterWatch {
    std::vector<PrinterCall> calls;
    // Has to be filled before the traced call, because the watch reads the values during it.
    std::vector<std::string> eightByteTypes;
};

// Records each request made to the type printer. The bytes are copied here because at level 0 the
// address is that of a parameter or result of the running call and must not be read after it ends.
void watchPrinter(const char* type, int level, void* address, void* context) {
    auto* watch = static_cast<PrinterWatch*>(context);
    unsigned long long value = 0;
    bool wide = false;
    for (const std::string& t : watch->eightByteTypes) wide = wide || t == type;
    // Above level 0 nothing is read: the address may be an invented one such as 0x40, and value
    // stays 0.
    if (level == 0 && wide) memcpy(&value, address, sizeof value);
    if (level == 0 && !wide) {
        unsigned int narrow;
        memcpy(&narrow, address, sizeof narrow);
        // Widening from unsigned fills the upper half with zeros, so an int of -1 is recorded as
        // 0xffffffff, not as kAllOnes.
        value = narrow;
    }
    watch->calls.push_back({type, level, address, value});
}

class CalltraceVerbose : public testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so the tests can
        // rely on a loaded session.
        ASSERT_EQ(session_.loadError(), "");
        tolvane_test_observe(watchPrinter, &watch_);
    }

    TraceSession session_;
    PrinterWatch watch_;
};

TEST_F(CalltraceVerbose, LabelsEachParameterAndPrintsItThroughThePrinter) {
    callTraced(session_, "certlib_init", certlib_init, 1, 7, -1);
    // The short line comes first, then one indented line for each parameter in which the printer
    // shows the value by its type: param is 0xffffffff above and -1 below.
    EXPECT_EQ(session_.text(), "type = 0x7, param = 0xffffffff)\n  type = 7\n  param = -1\n");
    ASSERT_EQ(watch_.calls.size(), 2U);
    EXPECT_EQ(watch_.calls[0].type, "int");
    EXPECT_EQ(watch_.calls[1].value, 0xffffffffU);
}

TEST_F(CalltraceVerbose, SshTimeShowsLow32BitsInTheLineButHandsThePrinterAll64) {
    // Without this the watch would read four bytes and record 0x9abcdef0, which would hide whether
    // the printer was given the whole value.
    watch_.eightByteTypes = {"SshTime"};
    pessark_fake_set_result("ssh_time", 0x123456789abcdef0ULL);
    EXPECT_EQ(callTraced(session_, "ssh_time", ssh_time, 1), 0x123456789abcdef0LL);
    // 1311768467463790320 is 0x123456789abcdef0 in decimal, so the return line carries the upper
    // half that the first line leaves out.
    EXPECT_EQ(session_.text(), ") = 0x9abcdef0\n  return = 1311768467463790320\n");
    ASSERT_EQ(watch_.calls.size(), 1U);
    EXPECT_EQ(watch_.calls[0].type, "SshTime");
    EXPECT_EQ(watch_.calls[0].level, 0);
    EXPECT_EQ(watch_.calls[0].value, 0x123456789abcdef0ULL);
}

TEST_F(CalltraceVerbose, ReadableTimeStringShowsTheWholeTimeAndTheString) {
    pessark_fake_set_result("ssh_readable_time_string", address(kTimeText));
    callTraced(session_, "ssh_readable_time_string", ssh_readable_time_string, 1, 0x100000002LL, 1);
    // 4294967298 is 0x100000002, the whole time, while the first line shows just its low half,
    // 0x2.
    EXPECT_EQ(session_.text(),
              "input_time = 0x2, local_time = 0x1) = \"Thu Jan  1 00:00:00 1970\"\n"
              "  input_time = 4294967298\n"
              "  local_time = 1\n"
              "  return = \"Thu Jan  1 00:00:00 1970\"\n");
}

TEST_F(CalltraceVerbose, NothingToShowWritesTheClosingParenthesisOnly) {
    callTraced(session_, "ssh_event_loop_run", ssh_event_loop_run, 1);
    EXPECT_EQ(session_.text(), ")\n");
    EXPECT_TRUE(watch_.calls.empty());
}

TEST_F(CalltraceVerbose, PointersGoToThePrinterAsThemselvesAtTheirLevel) {
    pessark_fake_set_result("certlib_get_x509_pattern", 1);
    callTraced(session_, "certlib_get_x509_pattern", certlib_get_x509_pattern, 1,
               handle<SshX509Certificate>(0x30), handle<char***>(0x40));
    callTraced(session_, "ssh_x509_cert_set_quenthal_comment", ssh_x509_cert_set_quenthal_comment,
               1, handle<SshX509Certificate>(0x500), handle<SshX509ExtQuenthalComment*>(0x600), 0);
    // The first call gives two parameters and a result, the second three parameters and no result.
    ASSERT_EQ(watch_.calls.size(), 6U);
    const std::string text = session_.text();
    // Only parts of the text are compared, because the lines for level 0 handles contain addresses
    // that are not known beforehand.
    EXPECT_NE(text.find("  cert_array = char level 3 at 0x40\n  return = 1\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("  comment = SshX509ExtQuenthalComment level 1 at 0x600\n  critical = 0\n"),
              std::string::npos)
        << text;
}

TEST_F(CalltraceVerbose, NamedCallbackAndVaListGoFromTheParametersAddress) {
    watch_.eightByteTypes = {"SshLogCallback", "va_list"};
    callTraced(session_, "ssh_log_register_callback", ssh_log_register_callback, 1,
               handle<SshLogCallback>(0x1000), handle<void*>(0x50));
    auto interceptor = session_.install("ssh_vsnprintf", ssh_vsnprintf, 1);
    ASSERT_NE(interceptor, nullptr);
    char str[8] = "";
    callWithArguments(interceptor, str, sizeof str, "%d", 1);
    const unsigned long long ap = pessark_fake_last_call()->args[3];
    // Two parameters without a result, then four with one. Index 5 is therefore ap, after str,
    // size and format at 2 to 4.
    ASSERT_EQ(watch_.calls.size(), 7U);
    EXPECT_EQ(watch_.calls[0].type, "SshLogCallback");
    EXPECT_EQ(watch_.calls[0].level, 0);
    EXPECT_EQ(watch_.calls[0].value, 0x1000U);
    EXPECT_EQ(watch_.calls[1].type, "void");
    EXPECT_EQ(watch_.calls[1].address, handle<void*>(0x50));
    EXPECT_EQ(watch_.calls[5].type, "va_list");
    EXPECT_EQ(watch_.calls[5].level, 0);
    // The eight bytes found at the printer's address must equal the ap that the real function
    // received.
    EXPECT_EQ(watch_.calls[5].value, ap);
}

TEST_F(CalltraceVerbose, ConnectIpsecWritesThirteenLabelledLinesAndTheResult) {
    // These handle types are passed by value and are pointers, so they need eight bytes. The int,
    // SshUInt32 and SshIkeErrorCode values are read as four.
    watch_.eightByteTypes = {"SshIkeServerContext", "SshIkeNegotiation", "SshIkePayloadID",
                             "SshIkeNotify"};
    pessark_fake_set_result("ssh_ike_connect_ipsec", 3);
    callTraced(session_, "ssh_ike_connect_ipsec", ssh_ike_connect_ipsec, 1,
               handle<SshIkeServerContext>(0x1), handle<SshIkeNegotiation*>(0x2),
               handle<SshIkeNegotiation>(0x3), kLocal, kRemote, handle<SshIkePayloadID>(0x6),
               handle<SshIkePayloadID>(0x7), 8, handle<SshIkePayloadSA*>(0x9), handle<void*>(0xa),
               0xb, handle<SshIkeNotify>(0xc), handle<void*>(0xd));

    struct Expected {
        const char* type;
        int level;
        unsigned long long value;  // level 0: the value; otherwise the pointer
        // Null for level 0 handles: their line contains the address of the parameter or result,
        // which is known only from the recorded call.
        const char* printed;       // the printer's text where it is fixed
    };
    const Expected expected[] = {
        {"SshIkeServerContext", 0, 0x1, nullptr},
        {"SshIkeNegotiation", 1, 0x2, "SshIkeNegotiation level 1 at 0x2"},
        {"SshIkeNegotiation", 0, 0x3, nullptr},
        {"char", 1, address(kLocal), "\"local\""},
        {"char", 1, address(kRemote), "\"remote\""},
        {"SshIkePayloadID", 0, 0x6, nullptr},
        {"SshIkePayloadID", 0, 0x7, nullptr},
        {"int", 0, 8, "8"},
        {"SshIkePayloadSA", 1, 0x9, "SshIkePayloadSA level 1 at 0x9"},
        {"void", 1, 0xa, "void level 1 at 0xa"},
        {"SshUInt32", 0, 0xb, "11"},
        {"SshIkeNotify", 0, 0xc, nullptr},
        {"void", 1, 0xd, "void level 1 at 0xd"},
        {"SshIkeErrorCode", 0, 3, nullptr},
    };
    // Must stop the test on a mismatch, since the loop below indexes fourteen entries: thirteen
    // parameters and the result.
    ASSERT_EQ(watch_.calls.size(), 14U);
    std::string text =
        "arg0 = 0x1, arg1 = 0x2, arg2 = 0x3, arg3 = \"local\", arg4 = \"remote\", arg5 = 0x6, "
        "arg6 = 0x7, arg7 = 0x8, arg8 = 0x9, arg9 = 0xa, arg10 = 0xb, arg11 = 0xc, arg12 = 0xd) = "
        "0x3\n";
    for (size_t i = 0; i < 14; ++i) {
        const PrinterCall& call = watch_.calls[i];
        EXPECT_EQ(call.type, expected[i].type) << i;
        EXPECT_EQ(call.level, expected[i].level) << i;
        EXPECT_EQ(call.level == 0 ? call.value : address(call.address), expected[i].value) << i;
        text += i < 13 ? "  arg" + std::to_string(i) + " = " : std::string("  return = ");
        // Where no fixed text is given, the expected line is built from the address that the watch
        // saw, for example "SshIkePayloadID level 0 at " and that address.
        text += expected[i].printed != nullptr
                    ? expected[i].printed
                    : std::string(expected[i].type) + " level 0 at " + hex(call.address);
        text += "\n";
    }
    EXPECT_EQ(session_.text(), text);
}

// ---- nesting ----

struct Nesting {
    TraceSession* session;
    // -1 means that the hook did not get as far as the outer call; the later check for 0 therefore
    // also proves that it ran.
    int lockDepthInside = -1;
};

void callInner(const pessark_fake_record* call, void* context) {
    auto* nesting = static_cast<Nesting*>(context);
    // The inner function runs this hook too. Without the filter the hook would call itself again
    // through ssh_buffer_free without end.
    if (strcmp(call->function, "ssh_buffer_len") != 0) return;
    // Read before the inner call, so it tells whether the outer interceptor holds the lock while
    // its real function runs.
    nesting->lockDepthInside = wendrop_test_lock_depth();
    callTraced(*nesting->session, "ssh_buffer_free", ssh_buffer_free, 0, handle<SshBuffer>(0x2));
}

TEST(CalltraceNesting, AnInnerTracedCallIsWrittenBeforeTheOuterOne) {
    TraceSession session;
    ASSERT_EQ(session.loadError(), "");
    Nesting nesting{&session};
    pessark_fake_set_hook(callInner, &nesting);
    pessark_fake_set_result("ssh_buffer_len", 5);
    EXPECT_EQ(callTraced(session, "ssh_buffer_len", ssh_buffer_len, 0, handle<SshBuffer>(0x1)), 5U);
    // The outer line comes second and unbroken: it is written only after the real function, and
    // with it the inner call, has returned.
    EXPECT_EQ(session.text(), "buffer = 0x2)\nbuffer = 0x1) = 0x5\n");
    // The outer call must not hold the lock around the real function; each of the two calls takes
    // it once for its own line.
    EXPECT_EQ(nesting.lockDepthInside, 0);
    EXPECT_EQ(wendrop_test_lock_count(), 2);
    EXPECT_EQ(wendrop_test_lock_faults(), 0);
}

TEST(CalltraceInstaller, MayBeCalledAgainAndTheInterceptorReadsTheRecordAfresh) {
    TraceSession session;
    ASSERT_EQ(session.loadError(), "");
    auto quiet = session.install("certlib_init", certlib_init, 0);
    auto loud = session.install("certlib_init", certlib_init, 1);
    // Both installations yield the same function, so the mode cannot be bound to the returned
    // pointer.
    ASSERT_EQ(quiet, loud);
    // Called through the pointer from the quiet installation, yet verbose lines are expected: the
    // later setting counts because it is read at the time of the call.
    quiet(1, 2);
    EXPECT_EQ(session.text(), "type = 0x1, param = 0x2)\n  type = 1\n  param = 2\n");
}

TEST(CalltraceInstaller, ExistsOnlyForTracedFunctions) {
    TraceSession session;
    ASSERT_EQ(session.loadError(), "");
    // The function exists and can be called, but it is no traced one, so asking for its
    // interceptor must give a null pointer.
    EXPECT_EQ(session.install("pessark_fake_reset", pessark_fake_reset, 0), nullptr);
}

}  // namespace
