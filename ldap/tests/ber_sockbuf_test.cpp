// Socket buffers and whole elements: ber_get_next over real socket pairs (byte by byte, resumed
// after a failed read, refusals), ber_get_next_buffer fed in chunks split anywhere, and
// ber_flush with gather-write, copy descriptors and a peer that has gone away.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ber_test_util.h"
#include "lber.h"
#include "lber_int.h"

using bertest::AllocLog;
using bertest::fromHex;
using bertest::toHex;
using bertest::written;

namespace {

// Exercises how BER elements are read from and written to a Sockbuf, including partial input, size
// and tag limits, partial writes and copy descriptors. The fixture gives the Sockbuf one end of a
// socket pair and lets a test act as the peer on the other end, while AllocLog records what the
// library allocates. Tests that feed memory chunks or replace the write function need no
// connection and do without the fixture. Most cases build a message with longMessage or kDone,
// pass it through in awkward pieces and compare what valueOf finds with the original bytes.
class SockbufTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
        sb_ = ber_sockbuf_alloc();
        ASSERT_NE(sb_, nullptr);
        ASSERT_EQ(ber_sockbuf_set_option(sb_, LBER_SOCKBUF_OPT_DESC, &fds_[0]), 0);
        lber_memalloc_fns fns = AllocLog::fns();
        ASSERT_EQ(ber_set_option(nullptr, LBER_OPT_MEMALLOC_FN_PTRS, &fns), 0);
        AllocLog::largest = 0;
    }
    // The logging functions were set with a null element, so they are not tied to this fixture's
    // objects. The zeroed table takes them out again for the tests that follow.
    void TearDown() override {
        ber_sockbuf_free(sb_);
        lber_memalloc_fns none{};
        ber_set_option(nullptr, LBER_OPT_MEMALLOC_FN_PTRS, &none);
        for (int fd : fds_)
            if (fd >= 0) close(fd);
    }
    // The peer end blocks, so a write larger than the socket's buffer waits for a reader. Send
    // large input from a second thread.
    void sendPeer(const std::string& bytes) {
        ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // The -1 keeps TearDown from closing the same descriptor number twice.
    void closePeer() {
        close(fds_[1]);
        fds_[1] = -1;
    }
    int fds_[2] = {-1, -1};
    Sockbuf* sb_ = nullptr;
};

// A search result done message: {3, [APPLICATION 5] {0, "", ""}}.
const std::string kDone = fromHex("300c02010365070a010004000400");

// Copies what lies between the cursor and the end without moving the cursor. Straight after
// ber_get_next that is the element's whole contents, without its tag and length.
std::string valueOf(BerElement* ber) {
    ber_len_t n = 0;
    ber_get_option(ber, LBER_OPT_REMAINING_BYTES, &n);
    return std::string(ber->ber_ptr, n);
}

// Contents are an integer (3 bytes) and an octet string, so n decides the header size. With n =
// 300 the contents are 3 + 4 + 300 = 307 bytes behind a 4-byte header; with n = 70000 they are
// 70008 bytes behind a 5-byte header. The tests' substr(4) and substr(5) depend on this.
std::string longMessage(size_t n) {
    std::string body(n, 'q');
    BerElement* ber = der_alloc();
    ber_printf(ber, "{io}", 9, body.data(), static_cast<ber_len_t>(body.size()));
    std::string out = written(ber);
    ber_free(ber, 1);
    return out;
}

}  // namespace

TEST_F(SockbufTest, OneByteAtATimeCompletesOneElement) {
    const std::string msg = longMessage(300);  // a long-form length among the header bytes
    std::thread writer([&] {
        for (char c : msg) {
            ASSERT_EQ(write(fds_[1], &c, 1), 1);
            std::this_thread::yield();
        }
    });
    BerElement* ber = ber_alloc();
    ber_len_t len = 0;
    EXPECT_EQ(ber_get_next(sb_, &len, ber), LBER_SEQUENCE);
    // msg and the descriptor are captured by reference, so the thread must end before they go
    // away.
    writer.join();
    EXPECT_EQ(len, msg.size() - 4);
    EXPECT_EQ(valueOf(ber), msg.substr(4));
    ber_free(ber, 1);
}

TEST_F(SockbufTest, ReadFunctionDeliveringSingleBytes) {
    // An extended read function that never gives more than one byte per call.
    struct OneByte {
        static int read(int fd, void* buf, int len, void*) {
            return ::read(fd, buf, len > 0 ? 1 : 0);
        }
    };
    // The REV0 size ends the table just before the writev member, so this also covers callers that
    // use the shorter layout.
    lber_x_ext_io_fns io{LBER_X_EXTIO_FNS_SIZE_REV0, OneByte::read, nullptr, nullptr, nullptr};
    ASSERT_EQ(ber_sockbuf_set_option(sb_, LBER_SOCKBUF_OPT_EXT_IO_FNS, &io), 0);
    const std::string msg = longMessage(2000);
    // Two elements go out back to back, so the second ber_get_next succeeds only if the first
    // stopped exactly at its own end.
    sendPeer(msg + kDone);
    BerElement* ber = ber_alloc();
    ber_len_t len = 0;
    ASSERT_EQ(ber_get_next(sb_, &len, ber), LBER_SEQUENCE);
    EXPECT_EQ(valueOf(ber), msg.substr(4));
    ber_free(ber, 1);
    ber = ber_alloc();
    ASSERT_EQ(ber_get_next(sb_, &len, ber), LBER_SEQUENCE);
    EXPECT_EQ(valueOf(ber), kDone.substr(2));
    ber_free(ber, 1);
}

TEST_F(SockbufTest, ResumesAfterAFailedReadAnywhereInTheElement) {
    ASSERT_EQ(fcntl(fds_[0], F_SETFL, O_NONBLOCK), 0);
    int on = 1;
    ASSERT_EQ(ber_sockbuf_set_option(sb_, LBER_SOCKBUF_OPT_NO_READ_AHEAD, &on), 0);
    const std::string msg = longMessage(300);
    // For this 311-byte message the splits are 1 to 8, then 105, 202 and 299. The first three cut
    // the 4-byte header, 4 falls between header and contents, and the rest cut the contents.
    for (size_t split = 1; split < msg.size(); split += (split < 8 ? 1 : 97)) {
        SCOPED_TRACE(split);
        BerElement* ber = ber_alloc();
        ber_len_t len = 0;
        sendPeer(msg.substr(0, split));
        // Cleared so that the EAGAIN checked below must come from this call.
        errno = 0;
        EXPECT_EQ(ber_get_next(sb_, &len, ber), LBER_ERROR);
        EXPECT_EQ(errno, EAGAIN);
        sendPeer(msg.substr(split));
        // The same element has to be passed again, because it holds the part already read.
        EXPECT_EQ(ber_get_next(sb_, &len, ber), LBER_SEQUENCE);
        EXPECT_EQ(valueOf(ber), msg.substr(4));
        ber_free(ber, 1);
    }
}

TEST_F(SockbufTest, ReadAheadServesSeveralElementsFromOneRead) {
    // Bytes written before the close are still delivered, so three elements arrive before the
    // fourth call meets the end of the stream.
    sendPeer(kDone + kDone + kDone);
    closePeer();
    for (int i = 0; i < 3; ++i) {
        BerElement* ber = ber_alloc();
        ber_len_t len = 0;
        EXPECT_EQ(ber_get_next(sb_, &len, ber), LBER_SEQUENCE);
        EXPECT_EQ(len, 12u);
        ber_free(ber, 1);
    }
    BerElement* ber = ber_alloc();
    ber_len_t len = 0;
    EXPECT_EQ(ber_get_next(sb_, &len, ber), LBER_ERROR);  // the peer closed
    ber_free(ber, 1);
}

TEST_F(SockbufTest, AnnouncedFourGigabytesAllocateNothingLarge) {
    // A thread is needed because 100006 bytes may not fit in the socket's buffer. Joining it also
    // settles fds_[1], which closePeer changes, before TearDown reads it.
    std::thread writer([&] {
        sendPeer(fromHex("3084ffffffff") + std::string(100000, 'x'));
        closePeer();
    });
    BerElement* ber = ber_alloc();
    ber_len_t len = 0;
    EXPECT_EQ(ber_get_next(sb_, &len, ber), LBER_ERROR);
    writer.join();
    // The buffer grew with the bytes that came, to at most twice what arrived.
    EXPECT_LE(AllocLog::largest, size_t{256 * 1024});
    ber_free(ber, 1);
}

TEST_F(SockbufTest, RefusalsOfTagAndLength) {
    ber_len_t max = 100;
    ASSERT_EQ(ber_sockbuf_set_option(sb_, LBER_SOCKBUF_OPT_MAX_INCOMING_SIZE, &max), 0);
    ber_len_t got = 0;
    ASSERT_EQ(ber_sockbuf_get_option(sb_, LBER_SOCKBUF_OPT_MAX_INCOMING_SIZE, &got), 0);
    EXPECT_EQ(got, 100u);
    BerElement* ber = ber_alloc();
    ber_len_t len = 0;

    sendPeer(fromHex("3064") + std::string(100, 'v'));  // 100 is allowed
    EXPECT_EQ(ber_get_next(sb_, &len, ber), LBER_SEQUENCE);
    EXPECT_EQ(len, 100u);
    sendPeer(fromHex("3065"));  // 101 bytes announced: refused before a buffer is allocated
    // Reset after the accepted element, whose buffer was counted, so that 0 below speaks for the
    // refused one alone.
    AllocLog::largest = 0;
    EXPECT_EQ(ber_get_next(sb_, &len, ber), LBER_ERROR);
    EXPECT_EQ(AllocLog::largest, 0u);

    sendPeer(fromHex("1f0100"));  // high tag numbers are not LDAP messages
    EXPECT_EQ(ber_get_next(sb_, &len, ber), LBER_ERROR);
    ber_free(ber, 1);
    ber = ber_alloc();
    // A new Sockbuf drops the limit of 100 and any bytes read ahead in the cases above. Freeing
    // the old one leaves the descriptor open, so it can be set again.
    ber_sockbuf_free(sb_);
    sb_ = ber_sockbuf_alloc();
    ASSERT_EQ(ber_sockbuf_set_option(sb_, LBER_SOCKBUF_OPT_DESC, &fds_[0]), 0);
    // The five length bytes spell the value 1 and one content byte follows, so the refusal is for
    // the number of length bytes and not for the size.
    sendPeer(fromHex("0485000000000161"));  // five length bytes
    EXPECT_EQ(ber_get_next(sb_, &len, ber), LBER_ERROR);
    ber_free(ber, 1);

    ber_sockbuf_free(sb_);
    sb_ = ber_sockbuf_alloc();
    ASSERT_EQ(ber_sockbuf_set_option(sb_, LBER_SOCKBUF_OPT_DESC, &fds_[0]), 0);
    ber_tag_t valid = LBER_SEQUENCE;
    ASSERT_EQ(ber_sockbuf_set_option(sb_, LBER_SOCKBUF_OPT_VALID_TAG, &valid), 0);
    ber = ber_alloc();
    // A well-formed empty octet string, so only the valid-tag option can refuse it.
    sendPeer(fromHex("0400"));
    EXPECT_EQ(ber_get_next(sb_, &len, ber), LBER_ERROR);
    ber_free(ber, 1);
}

TEST(BerGetNextBuffer, ChunksSplitAnywhereIncludingTheHeader) {
    const std::string msg = longMessage(70000);  // three length bytes, buffer growth
    for (size_t split : {size_t{1}, size_t{2}, size_t{3}, size_t{4}, size_t{5}, size_t{1000},
                         size_t{65536}, msg.size() - 1}) {
        SCOPED_TRACE(split);
        BerElement* ber = ber_alloc();
        ber_len_t len = 0;
        ber_uint_t used = 0;
        // kDone follows the message so that an overrun would show in used.
        std::string first = msg.substr(0, split), rest = msg.substr(split) + kDone;
        // LBER_ERROR here only means that the element is incomplete; used equal to the chunk size
        // shows that the bytes were kept. With split 3 the calls take 3 and then 70010 of the
        // 70013 bytes, leaving the 14 bytes of kDone to the caller.
        EXPECT_EQ(ber_get_next_buffer(first.data(), first.size(), &len, ber, &used), LBER_ERROR);
        EXPECT_EQ(used, split);
        EXPECT_EQ(ber_get_next_buffer(rest.data(), rest.size(), &len, ber, &used), LBER_SEQUENCE);
        EXPECT_EQ(used, msg.size() - split);  // stops at the element's end
        EXPECT_EQ(len, msg.size() - 5);
        EXPECT_EQ(valueOf(ber), msg.substr(5));
        ber_free(ber, 1);
    }
}

TEST(BerGetNextBuffer, OneByteChunksAndHighTags) {
    // The low five bits of 0x7f are all set, so the tag number follows in base 128: 0x81 and 0x48
    // give 1 * 128 + 72 = 200. The returned tag is the raw bytes, 0x7f8148, not 200. ber_get_next
    // refuses such tags, as tested above.
    const std::string msg = fromHex(
        "7f8148"
        "03"
        "020105");  // application 200, constructed
    BerElement* ber = ber_alloc();
    ber_len_t len = 0;
    ber_uint_t used = 0;
    ber_tag_t tag = LBER_ERROR;
    for (size_t i = 0; i < msg.size(); ++i) {
        std::string one = msg.substr(i, 1);
        tag = ber_get_next_buffer(one.data(), 1, &len, ber, &used);
        EXPECT_EQ(used, 1u);
        EXPECT_EQ(tag == LBER_ERROR, i + 1 < msg.size());
    }
    EXPECT_EQ(tag, 0x7f8148u);
    ber_int_t v = 0;
    EXPECT_EQ(ber_get_int(ber, &v), LBER_INTEGER);
    EXPECT_EQ(v, 5);
    ber_free(ber, 1);
}

TEST(BerGetNextBuffer, LimitsOfTheSocketBufferApply) {
    // No descriptor is set: this Sockbuf only carries the limits for ber_get_next_buffer_ext.
    Sockbuf* sb = ber_sockbuf_alloc();
    ber_len_t max = 10;
    ber_tag_t valid = 0x30;
    ASSERT_EQ(ber_sockbuf_set_option(sb, LBER_SOCKBUF_OPT_MAX_INCOMING_SIZE, &max), 0);
    ASSERT_EQ(ber_sockbuf_set_option(sb, LBER_SOCKBUF_OPT_VALID_TAG, &valid), 0);
    ber_len_t len = 0;
    // Starts at 99 so that the 0 expected below must have been written by the call.
    ber_uint_t used = 99;
    std::string wrong = fromHex("0400");
    BerElement* ber = ber_alloc();
    EXPECT_EQ(ber_get_next_buffer_ext(wrong.data(), wrong.size(), &len, ber, &used, sb),
              LBER_ERROR);
    EXPECT_EQ(used, 0u);
    ber_free(ber, 1);
    // Announces 0x0b = 11 bytes, one over the limit, with an allowed tag.
    std::string big = fromHex("300b") + std::string(11, 'x');
    ber = ber_alloc();
    EXPECT_EQ(ber_get_next_buffer_ext(big.data(), big.size(), &len, ber, &used, sb), LBER_ERROR);
    ber_free(ber, 1);
    std::string huge = fromHex("3084ffffffff") + std::string(1000, 'x');
    ber = ber_alloc();
    // This variant takes no Sockbuf and so has no limit: all 1006 bytes are consumed, and the
    // error means only that more are awaited.
    EXPECT_EQ(ber_get_next_buffer(huge.data(), huge.size(), &len, ber, &used), LBER_ERROR);
    EXPECT_EQ(used, huge.size());
    ber_free(ber, 1);
    ber_sockbuf_free(sb);
}

namespace {

// Stands in for a gather-write that accepts just first_accept bytes on its first call and
// everything afterwards. The state is static, so a test must clear offered and sent before using
// it.
struct Gather {
    static inline std::vector<int> offered;
    static inline std::string sent;
    static inline int first_accept = 3;
    static int writev(int, const ldap_x_iovec* iov, int n, void*) {
        int total = 0;
        for (int i = 0; i < n; ++i) total += iov[i].ldapiov_len;
        offered.push_back(total);
        // The push above has already counted this call, so a size of 1 means the first one.
        const int take = offered.size() == 1 ? std::min(first_accept, total) : total;
        // Walks the pieces until the accepted count is used up, which may end inside a piece.
        int left = take;
        for (int i = 0; i < n && left; ++i) {
            const int k = std::min(left, iov[i].ldapiov_len);
            sent.append(iov[i].ldapiov_base, k);
            left -= k;
        }
        return take;
    }
};

}  // namespace

TEST(BerFlush, GatherWriteResumesWhereItStopped) {
    Sockbuf* sb = ber_sockbuf_alloc();
    lber_x_ext_io_fns io{LBER_X_EXTIO_FNS_SIZE, nullptr, nullptr, nullptr, Gather::writev};
    ASSERT_EQ(ber_sockbuf_set_option(sb, LBER_SOCKBUF_OPT_EXT_IO_FNS, &io), 0);
    Gather::offered.clear();
    Gather::sent.clear();
    BerElement* ber = der_alloc();
    ASSERT_EQ(ber_printf(ber, "{s}", "abcdef"), 10);
    EXPECT_EQ(ber_flush(sb, ber, 1), 0);  // frees the element on success
    // The element is 30 08 04 06 and six letters, 10 bytes. The first call takes 3, so the second
    // must be offered the remaining 7 and not the whole element again.
    EXPECT_EQ(Gather::offered, (std::vector<int>{10, 7}));
    EXPECT_EQ(toHex(Gather::sent),
              "3008040661626364"
              "6566");
    ber_sockbuf_free(sb);
}

TEST_F(SockbufTest, CopyDescriptorOptions) {
    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    ASSERT_EQ(ber_sockbuf_set_option(sb_, LBER_SOCKBUF_OPT_COPYDESC, &pipefd[1]), 0);
    // Without this, the read below that expects nothing would wait forever.
    ASSERT_EQ(fcntl(fds_[1], F_SETFL, O_NONBLOCK), 0);
    int on = 1;
    ASSERT_EQ(ber_sockbuf_set_option(sb_, LBER_SOCKBUF_OPT_TO_FILE_ONLY, &on), 0);
    BerElement* ber = der_alloc();
    ASSERT_GT(ber_printf(ber, "{i}", 42), 0);
    // The 0 keeps the element after a successful flush, so the test frees it itself.
    EXPECT_EQ(ber_flush(sb_, ber, 0), 0);
    char buf[64];
    EXPECT_EQ(read(pipefd[0], buf, sizeof buf), 5);
    EXPECT_EQ(toHex(std::string(buf, 5)), "300302012a");
    EXPECT_EQ(read(fds_[1], buf, sizeof buf), -1);  // nothing went to the connection
    ber_free(ber, 1);

    // A null value switches the option off; otherwise the connection would still get nothing.
    ASSERT_EQ(ber_sockbuf_set_option(sb_, LBER_SOCKBUF_OPT_TO_FILE_ONLY, nullptr), 0);
    ASSERT_EQ(ber_sockbuf_set_option(sb_, LBER_SOCKBUF_OPT_TO_FILE, &on), 0);
    int bit = 0;
    EXPECT_EQ(ber_sockbuf_get_option(sb_, LBER_SOCKBUF_OPT_TO_FILE, &bit), 0);
    // Only nonzero is promised here, so the test does not compare with 1.
    EXPECT_NE(bit, 0);
    ber = der_alloc();
    ASSERT_GT(ber_printf(ber, "{i}", 43), 0);
    EXPECT_EQ(ber_flush(sb_, ber, 1), 0);
    // The copy has to be drained too, but the next read overwrites buf, so the hex check below
    // covers the connection's bytes.
    EXPECT_EQ(read(pipefd[0], buf, sizeof buf), 5);
    EXPECT_EQ(read(fds_[1], buf, sizeof buf), 5);  // and to the connection too
    EXPECT_EQ(toHex(std::string(buf, 5)), "300302012b");
    close(pipefd[0]);
    close(pipefd[1]);
}

TEST_F(SockbufTest, ClosedPeerFailsTheFlushWithoutSignal) {
    closePeer();
    BerElement* ber = der_alloc();
    ASSERT_GT(ber_printf(ber, "{i}", 1), 0);
    // With the default SIGPIPE disposition a raised signal would end this test program.
    EXPECT_NE(ber_flush(sb_, ber, 1), 0);
    EXPECT_EQ(errno, EPIPE);
    ber_free(ber, 1);  // kept on failure
}

namespace {

// The older read signature, without the extra argument of the extended functions. The counter
// proves that the Sockbuf called it.
struct Compat {
    static inline int reads = 0;
    static int read(int fd, void* buf, int len) {
        ++reads;
        return static_cast<int>(::read(fd, buf, len));
    }
};

}  // namespace

TEST_F(SockbufTest, PlainDescriptorsAndCompatibilityFunctions) {
    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    // A pipe runs one way, so the Sockbuf first gets the write end and later the read end, and
    // reads back its own element.
    ASSERT_EQ(ber_sockbuf_set_option(sb_, LBER_SOCKBUF_OPT_DESC, &pipefd[1]), 0);
    BerElement* ber = der_alloc();
    ASSERT_GT(ber_printf(ber, "{i}", 2), 0);
    EXPECT_EQ(ber_flush(sb_, ber, 1), 0);  // not a socket: written with write()

    ASSERT_EQ(ber_sockbuf_set_option(sb_, LBER_SOCKBUF_OPT_DESC, &pipefd[0]), 0);
    // The function pointer itself is passed when setting, while the getter below takes the address
    // of a variable to fill.
    ASSERT_EQ(ber_sockbuf_set_option(sb_, LBER_SOCKBUF_OPT_READ_FN,
                                     reinterpret_cast<void*>(Compat::read)),
              0);
    BERReadFn fn = nullptr;
    ASSERT_EQ(ber_sockbuf_get_option(sb_, LBER_SOCKBUF_OPT_READ_FN, &fn), 0);
    EXPECT_EQ(fn, Compat::read);
    ber = ber_alloc();
    ber_len_t len = 0;
    EXPECT_EQ(ber_get_next(sb_, &len, ber), LBER_SEQUENCE);
    EXPECT_EQ(toHex(valueOf(ber)), "020102");
    EXPECT_GE(Compat::reads, 1);
    ber_free(ber, 1);
    close(pipefd[0]);
    close(pipefd[1]);

    lber_x_ext_io_fns io{};
    io.lbextiofn_size = LBER_X_EXTIO_FNS_SIZE;
    ASSERT_EQ(ber_sockbuf_get_option(sb_, LBER_SOCKBUF_OPT_EXT_IO_FNS, &io), 0);
    EXPECT_EQ(io.lbextiofn_socket_arg, sb_);  // the adapters get the socket buffer
    // Too small even for the REV0 table, which holds the size, two functions and an argument, so
    // the table is refused.
    io.lbextiofn_size = 12;
    EXPECT_EQ(ber_sockbuf_set_option(sb_, LBER_SOCKBUF_OPT_EXT_IO_FNS, &io), -1);
    EXPECT_EQ(ber_sockbuf_set_option(sb_, 0x400, &io), -1);
    EXPECT_EQ(ber_sockbuf_set_option(nullptr, LBER_SOCKBUF_OPT_DESC, &io), -1);
}
