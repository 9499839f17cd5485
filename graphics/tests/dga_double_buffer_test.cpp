// Double buffering of a grabbed window: the interval arithmetic, the page's buffer indices, the
// retrace page of the device and display switches paced by it. A device-control handler stands in
// for the driver: it names the counter's offset and counts a retrace on every wait, so pacing is
// counted, never timed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "grab_session.h"
#include "vq_fbcontrol.h"

namespace {

using dgatest::GrabSession;
namespace wg = dgatest::wg;

constexpr uint32_t kRetraceOffset = 2 * 8192 + 12;  // a page of its own, 12 bytes in

// The counting driver: 0x4626 answers the offset, 0x4609 adds 1 to the counter in the device.
int g_waits = 0;
int countingDriver(int fd, unsigned long request, void* arg) {
    if (request == VQ_FB_RETRACE_OFFSET) {
        *static_cast<int*>(arg) = static_cast<int>(kRetraceOffset);
        return 0;
    }
    if (request == VQ_FB_RETRACE_WAIT) {
        uint32_t v = 0;
        if (pread(fd, &v, 4, kRetraceOffset) != 4) return -1;
        v++;
        if (pwrite(fd, &v, 4, kRetraceOffset) != 4) return -1;
        g_waits++;
        return 0;
    }
    errno = ENOTTY;
    return -1;
}

class DgaDoubleBuffer : public ::testing::Test {
  protected:
    void SetUp() override {
        dga_init_version(1);
        g_waits = 0;
        ASSERT_TRUE(s_.dpy);
    }
    void TearDown() override { vq_fb_set_control_handler(nullptr); }
    bool grab(int count, int read, int write, int display, float rate = 0) {
        if (!s_.grab()) return false;
        s_.page->set16(wg::kBufferCount, static_cast<uint16_t>(count));
        s_.page->set16(wg::kReadBuffer, static_cast<uint16_t>(read));
        s_.page->set16(wg::kWriteBuffer, static_cast<uint16_t>(write));
        s_.page->set16(wg::kDisplayBuffer, static_cast<uint16_t>(display));
        uint32_t bits;
        std::memcpy(&bits, &rate, 4);
        s_.page->set32(wg::kRefreshRate, bits);
        return true;
    }
    std::vector<int> indices() {
        return {dga_db_read_inquire(s_.win), dga_db_write_inquire(s_.win),
                dga_db_display_inquire(s_.win)};
    }
    uint32_t retrace() { return s_.device.get32(kRetraceOffset); }

    GrabSession s_;
};

TEST_F(DgaDoubleBuffer, IntervalFromTheRefreshRate) {
    ASSERT_TRUE(grab(2, 0, 1, 0));
    struct Case {
        float rate;  // thousandths of a hertz, as the page holds it
        int ms;
        int interval;
    } table[] = {
        {66000, 100, 6},       // 66 Hz: trunc(66 * 0.1)
        {0, 1000, 66},         // no rate: 66 Hz
        {60000, 2, 1},         // trunc(60 * 0.002) = 0 becomes 1
        {66000, -5, 1},        // below 0: 0 ms, so 1
        {3000, 5000, 9},       // above the rate: 3000 ms at 3 Hz
        {60000.9f, 1000, 60},  // the rate is truncated
    };
    for (const Case& c : table) {
        SCOPED_TRACE(::testing::Message() << c.rate << " " << c.ms);
        uint32_t bits;
        std::memcpy(&bits, &c.rate, 4);
        s_.page->set32(wg::kRefreshRate, bits);
        EXPECT_EQ(dga_db_interval(s_.win, c.ms), c.interval);
    }
}

TEST_F(DgaDoubleBuffer, GrabAsksTheServerAndFixesTheIndices) {
    ASSERT_TRUE(grab(2, 7, -1, 5));
    s_.server.clearLog();
    s_.server.script(6, dgatest::Answer::reply(0));  // refused
    EXPECT_EQ(dga_db_grab(s_.win, 2, nullptr, nullptr), 0);
    EXPECT_EQ(indices(), (std::vector<int>{7, -1, 5}));  // untouched without a grant

    s_.server.script(6, dgatest::Answer::reply(1));
    EXPECT_EQ(dga_db_grab(s_.win, 2, nullptr, nullptr), 1);
    EXPECT_EQ(indices(), (std::vector<int>{1, 1, 0}));       // checked without a counter too
    EXPECT_EQ(dga_db_grab(s_.win, 2, nullptr, nullptr), 1);  // already held: no request
    // No counter: nothing paces the switches.
    EXPECT_EQ(dga_db_interval_check(s_.win), 1);
    EXPECT_EQ(dga_db_interval_wait(s_.win), 0);
    EXPECT_EQ(dga_db_display(s_.win, 1, nullptr, nullptr), 0);
    EXPECT_EQ(dga_db_display_inquire(s_.win), 1);
    EXPECT_EQ(dga_db_display_done(s_.win, 1, [](DgaWindow) { return 0; }), 1);

    s_.server.script(7, dgatest::Answer::reply(1));
    EXPECT_EQ(dga_db_ungrab(s_.win), 1);
    EXPECT_EQ(dga_db_ungrab(s_.win), 1);  // not held: no request
    std::vector<dgatest::Request> log = s_.server.extensionLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].minor, 6);
    EXPECT_EQ(log[0].args, (std::vector<uint32_t>{GrabSession::kWindow, 2}));
    EXPECT_EQ(log[1].minor, 6);
    EXPECT_EQ(log[2].minor, 7);
    EXPECT_EQ(log[2].args, (std::vector<uint32_t>{GrabSession::kWindow}));

    // With a counter of the caller's the indices are checked as well; in-range ones are kept.
    s_.page->set16(wg::kReadBuffer, 0);
    s_.page->set16(wg::kWriteBuffer, 2);
    s_.page->set16(wg::kDisplayBuffer, 1);
    unsigned counter = 40;
    s_.server.script(6, dgatest::Answer::reply(1));
    EXPECT_EQ(dga_db_grab(
                  s_.win, 2, [](DgaWindow) { return -1; }, &counter),
              1);
    EXPECT_EQ(indices(), (std::vector<int>{0, 1, 1}));
    EXPECT_EQ(dga_db_interval_check(s_.win), 0);  // interval 1, no retrace since the grab
    EXPECT_EQ(dga_db_interval_wait(s_.win), -1);  // the wait function fails
    counter++;
    EXPECT_EQ(dga_db_interval_check(s_.win), 1);
}

TEST_F(DgaDoubleBuffer, AccessMapsTheRetracePageAndPacesTheDisplay) {
    ASSERT_TRUE(grab(2, 0, 5, 9, 3000));  // 3 Hz
    // A plain file answers ENOTTY to the device controls: no retrace page, no double buffering.
    EXPECT_EQ(dga_vrt_access(dga_win_devfd(s_.win)), nullptr);
    EXPECT_EQ(dga_db_access(s_.win), 1);

    vq_fb_set_control_handler(countingDriver);
    unsigned* counter = dga_vrt_access(dga_win_devfd(s_.win));
    ASSERT_NE(counter, nullptr);
    s_.device.set32(kRetraceOffset, 1234);
    EXPECT_EQ(*counter, 1234u);  // the device's counter, seen through the address
    dga_vrt_release(counter);

    s_.page->set16(wg::kBufferCount, 1);
    EXPECT_EQ(dga_db_access(s_.win), 1);  // fewer than 2 buffers
    s_.page->set16(wg::kBufferCount, 2);
    int maps = dgatest::mappedCount(s_.device.path());
    s_.server.clearLog();
    EXPECT_EQ(dga_db_access(s_.win), 0);
    EXPECT_EQ(dgatest::mappedCount(s_.device.path()), maps + 1);
    EXPECT_EQ(indices(), (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(dga_db_access(s_.win), 0);            // already held
    EXPECT_TRUE(s_.server.extensionLog().empty());  // taken without a request

    EXPECT_EQ(dga_db_interval(s_.win, 1000), 3);
    // Each display waits for as many retraces as are missing since the last switch.
    struct Step {
        uint32_t bump;  // retraces the server counted before the display
        int waits;
    } steps[] = {{0, 3}, {1, 2}, {3, 0}, {7, 0}, {2, 1}};
    for (const Step& st : steps) {
        s_.device.add32(kRetraceOffset, st.bump);
        g_waits = 0;
        uint32_t before = retrace();
        EXPECT_EQ(dga_db_display(s_.win, 1, nullptr, nullptr), 0);
        EXPECT_EQ(g_waits, st.waits) << "bump " << st.bump;
        EXPECT_EQ(retrace(), before + static_cast<uint32_t>(st.waits));
    }
    EXPECT_EQ(dga_db_display_inquire(s_.win), 1);

    // Completion: a retrace since the switch, or one waited for.
    EXPECT_EQ(dga_db_display_complete(s_.win, 0), 0);
    g_waits = 0;
    EXPECT_EQ(dga_db_display_complete(s_.win, 1), 1);
    EXPECT_EQ(g_waits, 1);
    EXPECT_EQ(dga_db_display_complete(s_.win, 0), 1);  // that retrace moved the counter

    // Done: the caller's answer, asked again after each retrace while it is 0.
    static int asked;
    asked = 0;
    auto third = [](DgaWindow) { return ++asked >= 3 ? 7 : 0; };
    g_waits = 0;
    EXPECT_EQ(dga_db_display_done(s_.win, 0, third), 0);
    EXPECT_EQ(dga_db_display_done(s_.win, 1, third), 7);
    EXPECT_EQ(g_waits, 1);
    EXPECT_EQ(dga_db_display_done(s_.win, 1, [](DgaWindow) { return 5; }), 5);

    // A driver whose wait fails, right after a switch.
    EXPECT_EQ(dga_db_display(s_.win, 0, nullptr, nullptr), 0);
    vq_fb_set_control_handler([](int, unsigned long, void*) {
        errno = EIO;
        return -1;
    });
    EXPECT_EQ(dga_db_display_done(s_.win, 1, [](DgaWindow) { return 0; }), -1);
    EXPECT_EQ(dga_db_display_complete(s_.win, 1), 0);
    dga_db_interval(s_.win, 1000);
    EXPECT_EQ(dga_db_interval_wait(s_.win), -1);
    vq_fb_set_control_handler(countingDriver);

    EXPECT_EQ(dga_db_release(s_.win), 0);
    EXPECT_EQ(dgatest::mappedCount(s_.device.path()), maps);
    EXPECT_EQ(dga_db_interval_check(s_.win), 1);
}

TEST_F(DgaDoubleBuffer, WriteAndReadHoldTheWindowLock) {
    ASSERT_TRUE(grab(2, 0, 0, 0));
    static dgatest::DeviceFile* device;
    static std::vector<uint32_t> seen;
    device = &s_.device;
    seen.clear();
    DgaDbCallback look = [](void* data, DgaWindow, int buffer) {
        seen.push_back(device->get32(GrabSession::kLockOffset));
        seen.push_back(static_cast<uint32_t>(buffer));
        *static_cast<int*>(data) += 1;
    };
    int calls = 0;
    EXPECT_EQ(dga_db_write(s_.win, 1, look, &calls), 0);
    EXPECT_EQ(dga_db_write_inquire(s_.win), 1);
    EXPECT_EQ(device->get32(GrabSession::kLockOffset), 0u);
    EXPECT_EQ(dga_db_read(s_.win, 1, look, &calls), 0);
    EXPECT_EQ(dga_db_read_inquire(s_.win), 1);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(seen, (std::vector<uint32_t>{1, 1, 1, 1}));
    EXPECT_EQ(device->get32(GrabSession::kLockOffset), 0u);
    EXPECT_EQ(s_.win->lock_depth, 0);
    // Under the caller's own lock the depth only nests.
    dga_record_lock(s_.win);
    EXPECT_EQ(dga_db_write(s_.win, 0, nullptr, nullptr), 0);
    EXPECT_EQ(device->get32(GrabSession::kLockOffset), 1u);
    dga_record_unlock(s_.win);
    EXPECT_EQ(device->get32(GrabSession::kLockOffset), 0u);
}

TEST_F(DgaDoubleBuffer, UngrabOfTheLastRecordReleasesTheRetracePage) {
    ASSERT_TRUE(grab(2, 0, 1, 0));
    vq_fb_set_control_handler(countingDriver);
    DgaWindow second = dga_win_grab(-1, static_cast<int>(s_.token));
    ASSERT_NE(second, nullptr);
    int maps = dgatest::mappedCount(s_.device.path());
    ASSERT_EQ(dga_db_access(s_.win), 0);
    EXPECT_EQ(dgatest::mappedCount(s_.device.path()), maps + 1);
    dga_win_ungrab(second, 1);
    EXPECT_EQ(dgatest::mappedCount(s_.device.path()), maps + 1);  // s.win still holds it
    s_.server.clearLog();
    dga_win_ungrab(s_.win, 1);
    s_.win = nullptr;
    EXPECT_EQ(dgatest::mappedCount(s_.device.path()), 0);
    EXPECT_TRUE(s_.server.extensionLog().empty());  // released on the client side only
}

}  // namespace
