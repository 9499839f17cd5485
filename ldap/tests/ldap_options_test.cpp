// Handles and options without a server: the defaults, the option table read back through
// ldap_get_option, the host-list walk, deep copies of the defaults, replacing lock and memory
// functions, the recursive handle locks and the per-thread error state.
#include <errno.h>
#include <gtest/gtest.h>
#include <ldap.h>

#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ldap_int.h"

namespace {

// Each test builds a handle with ldap_init, changes it through ldap_set_option, and checks the
// result through the public getters, the handle's own fields or both. The deleter here unbinds a
// handle when its smart pointer goes out of scope; tests that check the unbind or need it at a
// given moment hold a raw pointer or reset the smart one early. A null handle addresses
// process-wide defaults that later ldap_init calls copy, so tests that change them put them back
// before ending. Replaced lock and memory functions are observed through counters, lock ownership
// and error state through a second thread.
struct HandleDeleter {
    void operator()(LDAP* ld) const { ldap_unbind(ld); }
};
using Handle = std::unique_ptr<LDAP, HandleDeleter>;

// Reads an integer option. The odd start value shows up in the caller's comparison if the library
// reports success without writing, and a failed read is reported with the option number while the
// test goes on.
int getInt(LDAP* ld, int option) {
    int v = -12345;
    EXPECT_EQ(ldap_get_option(ld, option, &v), 0) << option;
    return v;
}

}  // namespace

TEST(LdapHandle, DefaultsOfANewHandle) {
    Handle ld(ldap_init(nullptr, 0));
    ASSERT_NE(ld, nullptr);
    EXPECT_EQ(getInt(ld.get(), LDAP_OPT_PROTOCOL_VERSION), LDAP_VERSION2);
    EXPECT_EQ(getInt(ld.get(), LDAP_OPT_REFERRALS), 1);
    EXPECT_EQ(getInt(ld.get(), LDAP_OPT_REFERRAL_HOP_LIMIT), 5);
    EXPECT_EQ(getInt(ld.get(), LDAP_X_OPT_CONNECT_TIMEOUT), -1);
    EXPECT_EQ(getInt(ld.get(), LDAP_OPT_RESTART), 0);
    EXPECT_EQ(ld->ld_lberoptions, 4);
    // The handle was opened with port 0, which selects the standard port.
    EXPECT_EQ(ld->ld_defport, LDAP_PORT);
    EXPECT_EQ(ld->ld_defhost, nullptr);
    EXPECT_EQ(ld->ld_msgid, 0);
    EXPECT_EQ(ld->ld_defconn, nullptr);
    // This has to stop the test on failure, because the loop below indexes the array.
    ASSERT_NE(ld->ld_mutex, nullptr);
    for (int i = 0; i < LDAP_MAX_LOCK; ++i) EXPECT_NE(ld->ld_mutex[i], nullptr) << i;
}

TEST(LdapHandle, PortRangeIsChecked) {
    // Clearing errno before each call proves that EINVAL comes from that call and not from an
    // earlier one.
    errno = 0;
    EXPECT_EQ(ldap_init("h", 65536), nullptr);
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    EXPECT_EQ(ldap_init("h", -1), nullptr);
    EXPECT_EQ(errno, EINVAL);
    // 65535 is the highest port accepted; 65536 and -1 above lie just outside the two ends of the
    // range.
    Handle ld(ldap_init("h", 65535));
    ASSERT_NE(ld, nullptr);
    EXPECT_EQ(ld->ld_defport, 65535);
    EXPECT_STREQ(ld->ld_defhost, "h");
}

TEST(LdapHandle, UnbindOfANeverConnectedHandleSendsNothingAndFreesAll) {
    // A raw pointer, because the test unbinds the handle itself and the deleter would do it a
    // second time.
    LDAP* ld = ldap_init("127.0.0.1", 1);
    ASSERT_NE(ld, nullptr);
    LDAPMessage* res = nullptr;
    struct timeval zero = {0, 0};
    // A wait with no interest registered is an immediate time-out, not a call through null.
    EXPECT_EQ(ldap_result(ld, LDAP_RES_ANY, 1, &zero, &res), 0);
    EXPECT_EQ(ldap_unbind_ext(ld, nullptr, nullptr), LDAP_SUCCESS);
    EXPECT_EQ(ldap_unbind(nullptr), LDAP_PARAM_ERROR);
    EXPECT_EQ(ldap_ld_free(nullptr, nullptr, nullptr, 1), LDAP_PARAM_ERROR);
}

TEST(LdapHandle, VersionRecord) {
    LDAPVersion v;
    // The record is filled with a non-zero pattern so that the zeros expected below can only have
    // been written by ldap_version.
    memset(&v, 0x55, sizeof(v));
    EXPECT_EQ(ldap_version(&v), 300);
    EXPECT_EQ(v.sdk_version, 300);
    EXPECT_EQ(v.protocol_version, 300);
    EXPECT_EQ(v.SSL_version, 300);
    EXPECT_EQ(v.security_level, 0);
    EXPECT_EQ(v.reserved[3], 0);
}

// One row of the table below: an option and a value that differs from what a getter would give
// back if the set had been ignored.
struct IntOption {
    int option;
    int value;
};

class LdapIntOptions : public ::testing::TestWithParam<IntOption> {};

TEST_P(LdapIntOptions, SetThenGet) {
    Handle ld(ldap_init("h", 0));
    int v = GetParam().value;
    // Integer options are passed by address, unlike the on/off options further down, which take
    // LDAP_OPT_ON or LDAP_OPT_OFF as the pointer itself.
    ASSERT_EQ(ldap_set_option(ld.get(), GetParam().option, &v), 0);
    EXPECT_EQ(getInt(ld.get(), GetParam().option), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LdapIntOptions,
    ::testing::Values(IntOption{LDAP_OPT_DEREF, 3}, IntOption{LDAP_OPT_SIZELIMIT, 50},
                      IntOption{LDAP_OPT_TIMELIMIT, 7}, IntOption{LDAP_OPT_CACHE_STRATEGY, 2},
                      IntOption{LDAP_OPT_CACHE_ENABLE, 1},
                      IntOption{LDAP_OPT_REFERRAL_HOP_LIMIT, 9},
                      IntOption{LDAP_OPT_PROTOCOL_VERSION, 3}, IntOption{LDAP_OPT_ERROR_NUMBER, 32},
                      IntOption{LDAP_X_OPT_CONNECT_TIMEOUT, 500}));

// Each parameter pairs an option number with the bit it controls in ld_options.
class LdapFlagOptions : public ::testing::TestWithParam<std::pair<int, unsigned long>> {};

TEST_P(LdapFlagOptions, OnAndOffSetTheirBit) {
    Handle ld(ldap_init("h", 0));
    int option = GetParam().first;
    unsigned long bit = GetParam().second;
    ASSERT_EQ(ldap_set_option(ld.get(), option, LDAP_OPT_ON), 0);
    // The bit is checked in the handle and then through the getter, which must report plain 1 and
    // not the mask: for LDAP_OPT_REFERRALS the stored bit is 0x80000000, yet the value read is 1.
    EXPECT_NE(ld->ld_options & bit, 0u);
    EXPECT_EQ(getInt(ld.get(), option), 1);
    // Switching off after switching on makes both directions count, whatever the option's default
    // was.
    ASSERT_EQ(ldap_set_option(ld.get(), option, LDAP_OPT_OFF), 0);
    EXPECT_EQ(ld->ld_options & bit, 0u);
    EXPECT_EQ(getInt(ld.get(), option), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, LdapFlagOptions,
                         ::testing::Values(std::make_pair(LDAP_OPT_REFERRALS, 0x80000000UL),
                                           std::make_pair(LDAP_OPT_RESTART, 0x10000000UL),
                                           std::make_pair(LDAP_OPT_SSL, 0x40000000UL),
                                           std::make_pair(LDAP_OPT_RECONNECT, 0x08000000UL),
                                           std::make_pair(LDAP_OPT_ASYNC_CONNECT, 0x04000000UL)));

TEST(LdapOptions, UnknownOptionIsAParameterError) {
    Handle ld(ldap_init("h", 0));
    int v = 1;
    for (int option : {0, 1, 12, 21, 47, 52, 100, 0x4f02}) {
        SCOPED_TRACE(option);
        // The error is cleared in each round; otherwise the parameter error left by the previous
        // option would satisfy the check for this one.
        ldap_set_lderrno(ld.get(), LDAP_SUCCESS, nullptr, nullptr);
        EXPECT_EQ(ldap_set_option(ld.get(), option, &v), -1);
        EXPECT_EQ(ldap_get_lderrno(ld.get(), nullptr, nullptr), LDAP_PARAM_ERROR);
    }
    // The same integer is accepted for a known option, so the failures above come from the option
    // numbers and not from the value.
    EXPECT_EQ(ldap_set_option(ld.get(), LDAP_OPT_DEBUG_LEVEL, &v), 0);
}

TEST(LdapOptions, TextsAndFunctionsAreKept) {
    Handle ld(ldap_init("h", 0));
    ASSERT_EQ(ldap_set_option(ld.get(), LDAP_OPT_HOST_NAME, "a b:1000"), 0);
    ASSERT_EQ(ldap_set_option(ld.get(), LDAP_OPT_PREFERRED_LANGUAGE, "de"), 0);
    char* text = nullptr;
    ASSERT_EQ(ldap_get_option(ld.get(), LDAP_OPT_HOST_NAME, &text), 0);
    EXPECT_STREQ(text, "a b:1000");
    // Text options are handed out as memory the caller must release with ldap_memfree; text is
    // then reused for the next option.
    ldap_memfree(text);
    ASSERT_EQ(ldap_get_option(ld.get(), LDAP_OPT_PREFERRED_LANGUAGE, &text), 0);
    EXPECT_STREQ(text, "de");
    ldap_memfree(text);

    // Only the address of marker matters: it is a recognisable pointer that the library must hand
    // back unchanged.
    int marker = 0;
    ASSERT_EQ(ldap_set_option(ld.get(), LDAP_OPT_REBIND_ARG, &marker), 0);
    void* arg = nullptr;
    ASSERT_EQ(ldap_get_option(ld.get(), LDAP_OPT_REBIND_ARG, &arg), 0);
    EXPECT_EQ(arg, &marker);

    struct ldap_dns_fns dns = {&marker, 512, nullptr, nullptr};
    ASSERT_EQ(ldap_set_option(ld.get(), LDAP_OPT_DNS_FN_PTRS, &dns), 0);
    // Starts zeroed, so 512 and the marker address can only have come from the get call.
    struct ldap_dns_fns back {};
    ASSERT_EQ(ldap_get_option(ld.get(), LDAP_OPT_DNS_FN_PTRS, &back), 0);
    EXPECT_EQ(back.lddnsfn_bufsize, 512);
    EXPECT_EQ(back.lddnsfn_extradata, &marker);
}

TEST(LdapOptions, ErrorNumberKeepsTextAndMatched) {
    Handle ld(ldap_init("h", 0));
    // Both texts are heap copies because the error state takes them over and frees them later; a
    // string literal must not be passed here.
    ldap_set_lderrno(ld.get(), LDAP_NO_SUCH_OBJECT, vqldapi_strdup("dc=x"),
                     vqldapi_strdup("no entry"));
    // Setting the number alone replaces the code and leaves both texts, whereas ldap_set_lderrno
    // replaces all three together.
    int code = LDAP_PARTIAL_RESULTS;
    ASSERT_EQ(ldap_set_option(ld.get(), LDAP_OPT_ERROR_NUMBER, &code), 0);
    char* m = nullptr;
    char* s = nullptr;
    EXPECT_EQ(ldap_get_lderrno(ld.get(), &m, &s), LDAP_PARTIAL_RESULTS);
    EXPECT_STREQ(m, "dc=x");
    EXPECT_STREQ(s, "no entry");
    // The text options each replace one string and leave the code and the other string as they
    // were. The pointers are fetched again after each change, since a replaced text may no longer
    // exist.
    ASSERT_EQ(ldap_set_option(ld.get(), LDAP_OPT_ERROR_STRING, "other"), 0);
    EXPECT_EQ(ldap_get_lderrno(ld.get(), &m, &s), LDAP_PARTIAL_RESULTS);
    EXPECT_STREQ(m, "dc=x");
    EXPECT_STREQ(s, "other");
    ASSERT_EQ(ldap_set_option(ld.get(), LDAP_OPT_MATCHED_DN, "dc=y"), 0);
    EXPECT_EQ(ldap_get_lderrno(ld.get(), &m, &s), LDAP_PARTIAL_RESULTS);
    EXPECT_STREQ(m, "dc=y");
    EXPECT_STREQ(s, "other");
}

TEST(LdapOptions, OlderExtendedIoRecordIsStoredInTheFullForm) {
    Handle ld(ldap_init("h", 0));
    struct ldap_x_ext_io_fns rec {};
    // The size field tells the library which revision of the record the caller has filled in. With
    // the older size, members beyond that revision must be ignored, even though this struct has
    // room for them.
    rec.lextiof_size = LDAP_X_EXTIO_FNS_SIZE_REV0;
    rec.lextiof_read = [](int, void*, int, void*) { return -1; };
    rec.lextiof_write = [](int, const void*, int, void*) { return -1; };
    rec.lextiof_writev = [](int, const ldap_x_iovec*, int, void*) { return -1; };  // not copied
    int session = 0;
    rec.lextiof_session_arg = &session;
    ASSERT_EQ(ldap_set_option(ld.get(), LDAP_X_OPT_EXTIO_FN_PTRS, &rec), 0);
    // The handle keeps the current layout, so the stored size is the full one and the member the
    // older record lacks is null.
    EXPECT_EQ(ld->ld_io.lextiof_size, LDAP_X_EXTIO_FNS_SIZE);
    EXPECT_EQ(ld->ld_io.lextiof_read, rec.lextiof_read);
    EXPECT_EQ(ld->ld_io.lextiof_writev, nullptr);
    struct ldap_x_ext_io_fns back {};
    // The caller states the size of its own record before the get, just as it does before a set.
    back.lextiof_size = LDAP_X_EXTIO_FNS_SIZE;
    ASSERT_EQ(ldap_get_option(ld.get(), LDAP_X_OPT_EXTIO_FN_PTRS, &back), 0);
    EXPECT_EQ(back.lextiof_session_arg, &session);
    EXPECT_EQ(back.lextiof_write, rec.lextiof_write);
}

TEST(LdapOptions, DefaultsAreCopiedDeeplyIntoEachHandle) {
    // A control with an OID, a three-byte value and the critical flag set; it lives on the stack,
    // so the defaults need their own copy of it.
    LDAPControl c = {const_cast<char*>("1.2.3.4"), {3, const_cast<char*>("abc")}, 1};
    LDAPControl* list[] = {&c, nullptr};
    ASSERT_EQ(ldap_set_option(nullptr, LDAP_OPT_SERVER_CONTROLS, list), 0);
    ASSERT_EQ(ldap_set_option(nullptr, LDAP_OPT_HOST_NAME, "defaulthost"), 0);
    ASSERT_EQ(ldap_set_option(nullptr, LDAP_OPT_PREFERRED_LANGUAGE, "fr"), 0);
    // The first handle names no host and takes the default one; the second names its own, which
    // wins over the default.
    LDAP* a = ldap_init(nullptr, 0);
    LDAP* b = ldap_init("own", 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(a->ld_defhost, "defaulthost");
    EXPECT_STREQ(b->ld_defhost, "own");
    // Three separate lists are expected: one in each handle and one in the defaults. The text
    // check below shows that the contents were copied too.
    EXPECT_NE(a->ld_servercontrols, b->ld_servercontrols);
    EXPECT_NE(a->ld_servercontrols, vqldapi_ld_defaults.ld_servercontrols);
    EXPECT_STREQ(a->ld_servercontrols[0]->ldctl_oid, "1.2.3.4");
    EXPECT_NE(a->ld_preferred_language, vqldapi_ld_defaults.ld_preferred_language);
    // Each handle frees only its own copies (AddressSanitizer would catch a shared one).
    ldap_unbind(a);
    ldap_unbind(b);
    // The defaults must still be readable after both handles have released their copies.
    EXPECT_STREQ(vqldapi_ld_defaults.ld_servercontrols[0]->ldctl_oid, "1.2.3.4");
    // A list holding only the terminator clears the option, and the stored pointer becomes null
    // rather than an empty list. The host and language are cleared too, or handles opened by later
    // tests would inherit them.
    LDAPControl* none[] = {nullptr};
    ASSERT_EQ(ldap_set_option(nullptr, LDAP_OPT_SERVER_CONTROLS, none), 0);
    EXPECT_EQ(vqldapi_ld_defaults.ld_servercontrols, nullptr);
    ASSERT_EQ(ldap_set_option(nullptr, LDAP_OPT_HOST_NAME, nullptr), 0);
    ASSERT_EQ(ldap_set_option(nullptr, LDAP_OPT_PREFERRED_LANGUAGE, nullptr), 0);
}

// ---- Host lists ------------------------------------------------------------------------------

struct HostListCase {
    // May be null, which the table uses to ask for the built-in host.
    const char* list;
    // Expected hosts in order with their ports; port -1 stands for a port text that was refused.
    std::vector<std::pair<std::string, int>> hosts;
};

// Gives GoogleTest readable text for a failing case. Null is handled separately because streaming
// a null char pointer is undefined.
void PrintTo(const HostListCase& c, std::ostream* os) {
    *os << '"' << (c.list ? c.list : "(null)") << '"';
}

class LdapHostList : public ::testing::TestWithParam<HostListCase> {};

// Collects the walk into a vector and compares it once. The status object carries the position
// from the first call to the following ones, and success with a null host marks the end, so an
// error also leaves the loop and is caught by the check after it.
TEST_P(LdapHostList, Walk) {
    char* host = nullptr;
    int port = 0;
    ldap_x_hostlist_status* status = nullptr;
    std::vector<std::pair<std::string, int>> seen;
    int rc = ldap_x_hostlist_first(GetParam().list, 389, &host, &port, &status);
    while (rc == LDAP_SUCCESS && host != nullptr) {
        seen.emplace_back(host, port);
        // Each host is a separate allocation owned by the caller and is freed before the next call
        // overwrites the pointer.
        ldap_memfree(host);
        rc = ldap_x_hostlist_next(&host, &port, status);
    }
    EXPECT_EQ(rc, LDAP_SUCCESS);
    ldap_x_hostlist_statusfree(status);
    EXPECT_EQ(seen, GetParam().hosts);
}

// With default port 389, "a b:1000 [::1]:636" gives a with 389, b with 1000 and ::1 with 636, the
// brackets removed so that the address's own colons are not taken for a port separator. Doubled
// and trailing spaces add no empty hosts.
INSTANTIATE_TEST_SUITE_P(
    Table, LdapHostList,
    ::testing::Values(
        HostListCase{"a b:1000 [::1]:636", {{"a", 389}, {"b", 1000}, {"::1", 636}}},
        HostListCase{nullptr, {{"127.0.0.1", 389}}}, HostListCase{"", {{"127.0.0.1", 389}}},
        HostListCase{"[fe80::2]", {{"fe80::2", 389}}},
        HostListCase{"a  b", {{"a", 389}, {"b", 389}}}, HostListCase{"a ", {{"a", 389}}},
        // Ports that are not numbers in range make that host fail rather than wrap around.
        HostListCase{"h:99999 h:65535 h:x1 h:", {{"h", -1}, {"h", 65535}, {"h", -1}, {"h", -1}}}));

TEST(LdapHostList, NullOutPointersAreParameterErrors) {
    ldap_x_hostlist_status* status = nullptr;
    int port;
    char* host;
    EXPECT_EQ(ldap_x_hostlist_first("a", 1, nullptr, &port, &status), LDAP_PARAM_ERROR);
    EXPECT_EQ(ldap_x_hostlist_first("a", 1, &host, nullptr, &status), LDAP_PARAM_ERROR);
    EXPECT_EQ(ldap_x_hostlist_next(nullptr, &port, status), LDAP_PARAM_ERROR);
}

// ---- Lock and memory functions --------------------------------------------------------------

namespace {

// Separate counters for the two sets show which set created and which destroyed a lock.
std::atomic<int> allocs_a{0}, frees_a{0}, allocs_b{0}, frees_b{0};

void* allocA() {
    ++allocs_a;
    return new std::mutex;
}
void freeA(void* m) {
    ++frees_a;
    // The cast back to std::mutex is required, since deleting through a void pointer is undefined.
    delete static_cast<std::mutex*>(m);
}
void* allocB() {
    ++allocs_b;
    return new std::mutex;
}
void freeB(void* m) {
    ++frees_b;
    delete static_cast<std::mutex*>(m);
}
// Both sets share the lock and unlock functions, as both allocate a std::mutex. Zero reports
// success.
int lockM(void* m) {
    static_cast<std::mutex*>(m)->lock();
    return 0;
}
int unlockM(void* m) {
    static_cast<std::mutex*>(m)->unlock();
    return 0;
}

}  // namespace

TEST(LdapLocks, ReplacingThreadFunctionsFreesTheOldLocksWithTheOldFunctions) {
    Handle ld(ldap_init("h", 0));
    // Starting from the default record keeps its other members, such as the error functions, in
    // place.
    struct ldap_thread_fns a = vqldapi_default_thread_fns;
    a.ltf_mutex_alloc = allocA;
    a.ltf_mutex_free = freeA;
    a.ltf_mutex_lock = lockM;
    a.ltf_mutex_unlock = unlockM;
    struct ldap_thread_fns b = a;
    b.ltf_mutex_alloc = allocB;
    b.ltf_mutex_free = freeB;
    ASSERT_EQ(ldap_set_option(ld.get(), LDAP_OPT_THREAD_FN_PTRS, &a), 0);
    // One allocation is expected for each lock slot of the handle.
    EXPECT_EQ(allocs_a, LDAP_MAX_LOCK);
    // The second replacement must free the first set's locks through freeA, even though b is being
    // installed. The options lock is itself among those replaced.
    ASSERT_EQ(ldap_set_option(ld.get(), LDAP_OPT_THREAD_FN_PTRS, &b), 0);
    EXPECT_EQ(frees_a, LDAP_MAX_LOCK);
    EXPECT_EQ(allocs_b, LDAP_MAX_LOCK);
    // The options lock is free again: taking it from another thread does not block.
    std::thread([&] {
        vqldapi_mutex_lock(ld.get(), LDAP_OPTION_LOCK);
        vqldapi_mutex_unlock(ld.get(), LDAP_OPTION_LOCK);
    }).join();
    // Unbinds the handle now, so the frees by the second set can be counted before the test ends.
    ld.reset();
    EXPECT_EQ(frees_b, LDAP_MAX_LOCK);
}

TEST(LdapLocks, AreRecursivePerThreadAndOnlyTheOwnerReleases) {
    Handle ld(ldap_init("h", 0));
    LDAP* h = ld.get();
    vqldapi_mutex_lock(h, LDAP_CONN_LOCK);
    // A second lock by the same thread must return at once and only raise the count; with a plain
    // mutex underneath, locking it again would be undefined.
    vqldapi_mutex_lock(h, LDAP_CONN_LOCK);
    EXPECT_EQ(h->ld_mutex_refcnt[LDAP_CONN_LOCK], 2u);
    std::atomic<bool> got{false};
    std::thread other([&] {
        vqldapi_mutex_unlock(h, LDAP_CONN_LOCK);  // not the owner: nothing happens
        vqldapi_mutex_lock(h, LDAP_CONN_LOCK);
        got = true;
        vqldapi_mutex_unlock(h, LDAP_CONN_LOCK);
    });
    // Gives the other thread time to attempt its unlock and reach the lock. Had its unlock taken
    // effect, the count would no longer match the two holds here.
    usleep(100 * 1000);
    EXPECT_FALSE(got);
    vqldapi_mutex_unlock(h, LDAP_CONN_LOCK);
    usleep(50 * 1000);
    EXPECT_FALSE(got);  // still held once
    // The count goes from 2 to 1 at the first release and to 0 here, and only now can the other
    // thread get the lock.
    vqldapi_mutex_unlock(h, LDAP_CONN_LOCK);
    other.join();
    EXPECT_TRUE(got);
    // Read after the join, when the other thread has released the lock and its ownership must have
    // been cleared.
    EXPECT_EQ(h->ld_mutex_threadid[LDAP_CONN_LOCK], LDAP_NO_THREAD_OWNER);
}

TEST(LdapLocks, ExtraThreadFunctionsKeepOnlyTheThreadId) {
    Handle ld(ldap_init("h", 0));
    struct ldap_extra_thread_fns extra {};
    // Set only so that the test can see it dropped; the stored record must have null here.
    extra.ltf_mutex_trylock = [](void*) { return 0; };
    extra.ltf_threadid_fn = vqldapi_default_extra_thread_fns.ltf_threadid_fn;
    ASSERT_EQ(ldap_set_option(ld.get(), LDAP_OPT_EXTRA_THREAD_FN_PTRS, &extra), 0);
    EXPECT_EQ(ld->ld_thread2.ltf_mutex_trylock, nullptr);
    EXPECT_EQ(ld->ld_thread2.ltf_threadid_fn, extra.ltf_threadid_fn);
    // Installing a thread-id function leaves each lock without an owner and with a zero count,
    // because ids recorded by another function could not be compared with the new ones.
    for (int i = 0; i < LDAP_MAX_LOCK; ++i) {
        EXPECT_EQ(ld->ld_mutex_threadid[i], LDAP_NO_THREAD_OWNER);
        EXPECT_EQ(ld->ld_mutex_refcnt[i], 0u);
    }
}

namespace {
// Counts calls, not bytes, and is atomic because the functions may be called from more than one
// thread.
std::atomic<long> mem_allocs{0};
void* countMalloc(size_t n) {
    ++mem_allocs;
    return malloc(n);
}
void* countCalloc(size_t n, size_t s) {
    ++mem_allocs;
    return calloc(n, s);
}
void* countRealloc(void* p, size_t n) {
    ++mem_allocs;
    return realloc(p, n);
}
}  // namespace

TEST(LdapMemory, InstalledFunctionsServeBothHalvesOfTheLibrary) {
    struct ldap_memalloc_fns fns = {countMalloc, countCalloc, countRealloc, free};
    // Installed before the handle is opened, so that the handle's own memory is counted.
    ASSERT_EQ(ldap_set_option(nullptr, LDAP_OPT_MEMALLOC_FN_PTRS, &fns), 0);
    Handle ld(ldap_init("h", 0));
    long after_init = mem_allocs;
    EXPECT_GT(after_init, LDAP_MAX_LOCK);  // handle, locks, socket buffer (the BER side)
    ber_sockbuf_free(ber_sockbuf_alloc());
    EXPECT_GT(mem_allocs, after_init);
    // The handle is released while the counting functions are still installed, before the record
    // is cleared.
    ld.reset();
    // A record of null pointers returns the library to the standard allocator: the next allocation
    // must leave the counter alone, and plain free can release it.
    struct ldap_memalloc_fns none {};
    ASSERT_EQ(ldap_set_option(nullptr, LDAP_OPT_MEMALLOC_FN_PTRS, &none), 0);
    long before = mem_allocs;
    free(ldap_x_malloc(8));
    EXPECT_EQ(mem_allocs, before);
}

// ---- Error state -------------------------------------------------------------------------------

TEST(LdapErrorState, IsPerThreadAcrossHandles) {
    Handle a(ldap_init("h", 0));
    Handle b(ldap_init("h", 0));
    // The error is set through one handle and read through the other: with the default error
    // functions it belongs to the calling thread, not to the handle.
    ldap_set_lderrno(a.get(), LDAP_NO_SUCH_OBJECT, vqldapi_strdup("dc=x"), nullptr);
    EXPECT_EQ(ldap_get_lderrno(b.get(), nullptr, nullptr), LDAP_NO_SUCH_OBJECT);
    std::thread([&] {
        // Non-null start values prove that the library writes null for missing texts instead of
        // leaving the pointers alone.
        char* m = reinterpret_cast<char*>(1);
        char* s = reinterpret_cast<char*>(1);
        // A new thread begins with success, although the main thread has already recorded an
        // error.
        EXPECT_EQ(ldap_get_lderrno(a.get(), &m, &s), LDAP_SUCCESS);
        EXPECT_EQ(m, nullptr);
        EXPECT_EQ(s, nullptr);
        // Texts left at thread exit are freed with the record (LeakSanitizer checks).
        ldap_set_lderrno(b.get(), LDAP_BUSY, vqldapi_strdup("m"), vqldapi_strdup("busy"));
        EXPECT_EQ(ldap_get_lderrno(a.get(), nullptr, nullptr), LDAP_BUSY);
    }).join();
    // The busy code set by the other thread has not touched this thread's error.
    EXPECT_EQ(ldap_get_lderrno(a.get(), nullptr, nullptr), LDAP_NO_SUCH_OBJECT);
    EXPECT_EQ(ldap_get_lderrno(nullptr, nullptr, nullptr), LDAP_PARAM_ERROR);
    EXPECT_EQ(ldap_set_lderrno(nullptr, 0, nullptr, nullptr), LDAP_PARAM_ERROR);
}

TEST(LdapErrorState, KeptOnTheHandleWithoutErrorFunctions) {
    Handle a(ldap_init("h", 0));
    Handle b(ldap_init("h", 0));
    struct ldap_thread_fns tf = vqldapi_default_thread_fns;
    // Without these two functions the error is stored in the handle itself, so it follows the
    // handle and not the thread.
    tf.ltf_get_lderrno = nullptr;
    tf.ltf_set_lderrno = nullptr;
    ASSERT_EQ(ldap_set_option(a.get(), LDAP_OPT_THREAD_FN_PTRS, &tf), 0);
    ldap_set_lderrno(a.get(), LDAP_LOOP_DETECT, nullptr, vqldapi_strdup("loop"));
    // The second handle still uses the per-thread state; clearing that must not disturb the error
    // stored in the first handle.
    ldap_set_lderrno(b.get(), LDAP_SUCCESS, nullptr, nullptr);
    char* s = nullptr;
    EXPECT_EQ(ldap_get_lderrno(a.get(), nullptr, &s), LDAP_LOOP_DETECT);
    EXPECT_STREQ(s, "loop");
    std::thread([&] {
        // Another thread sees the same code, the opposite of the per-thread case above.
        EXPECT_EQ(ldap_get_lderrno(a.get(), nullptr, nullptr), LDAP_LOOP_DETECT);
    }).join();
    EXPECT_EQ(ldap_get_lderrno(b.get(), nullptr, nullptr), LDAP_SUCCESS);
}

TEST(LdapDefaults, ClassicIoAndRebindFunctionAreCopiedPerHandle) {
    struct ldap_io_fns io {};
    // The callbacks serve as recognisable pointers; captureless lambdas convert to plain function
    // pointers.
    io.liof_read = [](int, void*, int) { return -1; };
    io.liof_write = [](int, const void*, int) { return -1; };
    ASSERT_EQ(ldap_set_option(nullptr, LDAP_OPT_IO_FN_PTRS, &io), 0);
    LDAP_REBINDPROC_CALLBACK* rebind = [](LDAP*, char**, char**, int*, int, void*) { return 0; };
    int arg = 0;
    ldap_set_rebind_proc(nullptr, rebind, &arg);
    LDAP* ld = ldap_init("h", 0);
    ASSERT_NE(ld, nullptr);
    ASSERT_NE(ld->ld_io_fns_ptr, nullptr);
    // The handle has its own copy of the record, as it does of the texts and controls, so freeing
    // one leaves the other intact.
    EXPECT_NE(ld->ld_io_fns_ptr, vqldapi_ld_defaults.ld_io_fns_ptr);
    EXPECT_EQ(ld->ld_io_fns_ptr->liof_read, io.liof_read);
    // The adapters' session record names this handle, not the defaults.
    auto* session = static_cast<LDAPCompatSession*>(ld->ld_io.lextiof_session_arg);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->lcs_ld, ld);
    EXPECT_EQ(ld->ld_rebind_fn, rebind);
    EXPECT_EQ(ld->ld_rebind_arg, &arg);
    ldap_unbind(ld);
    // Clears the I/O functions and the rebind callback from the defaults once the handle is gone.
    // Later handles would otherwise inherit them, along with the address of a local variable of
    // this test.
    vqldapi_iostatus_free(&vqldapi_ld_defaults);
    ldap_set_rebind_proc(nullptr, nullptr, nullptr);
    EXPECT_EQ(vqldapi_ld_defaults.ld_io.lextiof_read, nullptr);
}
