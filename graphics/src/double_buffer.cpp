// Double buffering of a grabbed window: the page's buffer indices, the server's grant of buffers,
// and display switches paced by the frame buffer's vertical-retrace counter.
#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "glanthe_int.h"
#include "vq_fbcontrol.h"
#include "win_record.h"

namespace glanthe {
namespace {

constexpr int kDefaultRate = 66000;  // thousandths of a hertz, when the page gives no rate

// The field is read as signed, so a stored 0xFFFF comes back as -1 and a negative index can be
// told from a valid one.
int page16(const WinRecord* r, size_t off) {
    return static_cast<int16_t>(load16(r->page, off));
}

// Indices outside the buffers the page counts are reset: display 0, read and write 1.
void dgai_check_indices(WinRecord* r) {
    // With a count of 2, a display index of 2 goes back to 0 and a write index of -1 to 1, while
    // indices 0 and 1 stay as they are.
    int count = page16(r, wx::kBufferCount);
    auto outside = [&](size_t off) {
        int v = page16(r, off);
        return v < 0 || v >= count;
    };
    if (outside(wx::kDisplayBuffer)) store16(r->page, wx::kDisplayBuffer, 0);
    if (outside(wx::kReadBuffer)) store16(r->page, wx::kReadBuffer, 1);
    if (outside(wx::kWriteBuffer)) store16(r->page, wx::kWriteBuffer, 1);
}

uint32_t dgai_retrace_now(const WinRecord* r) {
    return load32(r->db.retrace, 0);
}

// The wait of dga_db_access: one retrace through the device.
int dgai_wait_for_retrace(DgaWindow win) {
    // Failure becomes -1 because the loops that call the wait function stop on a negative answer.
    return vq_fb_control(dgai_win_record(win)->device_fd, VQ_FB_RETRACE_WAIT, nullptr) == 0 ? 1
                                                                                            : -1;
}

}  // namespace

// The page has to be unmapped before the state is replaced, since the state holds the only pointer
// used to find it.
void dgai_db_release(WinRecord* r) {
    // A counter the caller handed to dga_db_grab is the caller's; only a page mapped here goes.
    if (r->db.retrace_mapped && r->db.retrace)
        dga_vrt_release(const_cast<unsigned int*>(r->db.retrace));
    r->db = DoubleBufferState{};
}

}  // namespace glanthe

using glanthe::dgai_win_record;
using glanthe::WinRecord;
namespace wx = glanthe::wx;

extern "C" {

// Answers 1 on success and 0 on failure. The server has to grant the buffers before the record's
// state is touched, so a refusal leaves the record as it was. A window already grabbed answers 1
// without a new request.
int dga_db_grab(DgaWindow win, int bufferCount, DgaDbWaitFunc wait, unsigned int* retraceCounter) {
    if (!win) return 0;
    WinRecord* r = dgai_win_record(win);
    if (r->db.grabbed) return 1;
    Display* dpy = nullptr;
    Window window = 0;
    if (!_dga_is_X_window(r->token, &dpy, &window)) return 0;
    if (!XDgaGrabBuffers(dpy, window, bufferCount)) return 0;
    r->db = glanthe::DoubleBufferState{};
    r->db.grabbed = 1;
    // The wait function is kept only together with a counter, because the interval functions
    // measure by the counter and have nothing to pace without one.
    if (retraceCounter) {
        r->db.wait = wait;
        r->db.retrace = retraceCounter;
        r->db.last_retrace = glanthe::dgai_retrace_now(r);
    }
    glanthe::dgai_check_indices(r);
    return 1;
}

// A window that is not grabbed counts as success. The token is resolved before anything is
// dropped, so a failure there leaves the grab in place; after that the local state goes first and
// the server's answer is the result.
int dga_db_ungrab(DgaWindow win) {
    if (!win) return 0;
    WinRecord* r = dgai_win_record(win);
    if (!r->db.grabbed) return 1;
    Display* dpy = nullptr;
    Window window = 0;
    if (!_dga_is_X_window(r->token, &dpy, &window)) return 0;
    glanthe::dgai_db_release(r);
    return XDgaUnGrabBuffers(dpy, window);
}

// Sets up double buffering from the device's counter, with no buffer request to the server. The
// answers run opposite to those of dga_db_grab: 0 means ready, also when already grabbed, and 1
// means no window, fewer than two buffers or no usable counter.
int dga_db_access(DgaWindow win) {
    if (!win) return 1;
    WinRecord* r = dgai_win_record(win);
    if (r->db.grabbed) return 0;
    if (glanthe::page16(r, wx::kBufferCount) < 2) return 1;
    unsigned int* counter = dga_vrt_access(r->device_fd);
    if (!counter) return 1;
    r->db = glanthe::DoubleBufferState{};
    r->db.grabbed = 1;
    r->db.retrace = counter;
    // Tells dgai_db_release that the counter's page was mapped here and has to be unmapped.
    r->db.retrace_mapped = true;
    r->db.last_retrace = glanthe::dgai_retrace_now(r);
    r->db.wait = glanthe::dgai_wait_for_retrace;
    glanthe::dgai_check_indices(r);
    return 0;
}

int dga_db_release(DgaWindow win) {
    if (win) glanthe::dgai_db_release(dgai_win_record(win));
    return 0;
}

// The callback runs before the new write index is stored, both while the page lock object is in
// scope; dga_db_read stores its index first and then calls back.
int dga_db_write(DgaWindow win, int buffer, DgaDbCallback callback, void* data) {
    if (!win) return 0;
    WinRecord* r = dgai_win_record(win);
    glanthe::PageLock locked(r->head.lock_depth, r->head.lock_page, r->head.unlock_page);
    if (callback) callback(data, win, buffer);
    glanthe::store16(r->page, wx::kWriteBuffer, static_cast<uint16_t>(buffer));
    return 0;
}

int dga_db_read(DgaWindow win, int buffer, DgaDbCallback callback, void* data) {
    if (!win) return 0;
    WinRecord* r = dgai_win_record(win);
    glanthe::PageLock locked(r->head.lock_depth, r->head.lock_page, r->head.unlock_page);
    glanthe::store16(r->page, wx::kReadBuffer, static_cast<uint16_t>(buffer));
    if (callback) callback(data, win, buffer);
    return 0;
}

int dga_db_display(DgaWindow win, int buffer, DgaDbCallback callback, void* data) {
    if (!win) return 0;
    WinRecord* r = dgai_win_record(win);
    if (!dga_db_interval_check(win)) dga_db_interval_wait(win);
    if (callback) callback(data, win, buffer);
    // The counter is sampled after the callback, just before the index is stored, so time spent in
    // the callback does not count towards the next interval.
    if (r->db.retrace) r->db.last_retrace = glanthe::dgai_retrace_now(r);
    glanthe::store16(r->page, wx::kDisplayBuffer, static_cast<uint16_t>(buffer));
    return 0;
}

// Turns milliseconds into a number of retraces, at least 1. At the default rate of 66000, 50 ms
// give 66 * 0.05 = 3.3, cut to 3, while 10 ms give 0.66, cut to 0 and raised to 1.
int dga_db_interval(DgaWindow win, int milliseconds) {
    if (!win) return 1;
    WinRecord* r = dgai_win_record(win);
    uint32_t bits = glanthe::load32(r->page, wx::kRefreshRate);
    float rate_hz;
    std::memcpy(&rate_hz, &bits, sizeof rate_hz);
    // The rate is truncated; one that is no positive number in the int range (NaN, negative, huge:
    // the server's float) counts as none.
    int rate = rate_hz >= 1.0f && rate_hz < 2147483648.0f ? static_cast<int>(rate_hz) : 0;
    if (rate == 0) rate = glanthe::kDefaultRate;
    int ms = milliseconds < 0 ? 0 : milliseconds > rate ? rate : milliseconds;
    float per_ms = static_cast<float>(rate * 0.001);
    double retraces = static_cast<double>(per_ms) * (ms * 0.001);
    // A large rate with a long time can pass the int range, and converting such a double to int is
    // undefined, hence the test before the cast.
    int interval = retraces >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(retraces);
    if (interval == 0) interval = 1;
    r->db.interval = interval;
    return interval;
}

int dga_db_interval_wait(DgaWindow win) {
    if (!win) return 0;
    WinRecord* r = dgai_win_record(win);
    if (!r->db.wait || !r->db.retrace) return 0;
    // Unsigned subtraction keeps the distance right when the counter wraps: from 0xFFFFFFFE to 2
    // is 4 retraces.
    while (glanthe::dgai_retrace_now(r) - r->db.last_retrace <
           static_cast<uint32_t>(r->db.interval))
        if (r->db.wait(win) < 0) return -1;
    return 0;
}

// Without a window or a counter the interval counts as passed, so dga_db_display does not wait
// where nothing can be measured.
int dga_db_interval_check(DgaWindow win) {
    if (!win) return 1;
    WinRecord* r = dgai_win_record(win);
    if (!r->db.retrace) return 1;
    return glanthe::dgai_retrace_now(r) - r->db.last_retrace >=
           static_cast<uint32_t>(r->db.interval);
}

int dga_db_write_inquire(DgaWindow win) {
    return win ? glanthe::page16(dgai_win_record(win), wx::kWriteBuffer) : -1;
}
int dga_db_read_inquire(DgaWindow win) {
    return win ? glanthe::page16(dgai_win_record(win), wx::kReadBuffer) : -1;
}
int dga_db_display_inquire(DgaWindow win) {
    return win ? glanthe::page16(dgai_win_record(win), wx::kDisplayBuffer) : -1;
}

int dga_db_display_complete(DgaWindow win, int wait) {
    if (!win) return 0;
    WinRecord* r = dgai_win_record(win);
    // A counter that has moved since the last switch shows that a retrace has passed, so the
    // device is asked only when it has not.
    if (r->db.retrace && glanthe::dgai_retrace_now(r) != r->db.last_retrace) return 1;
    if (wait && vq_fb_control(r->device_fd, VQ_FB_RETRACE_WAIT, nullptr) == 0) return 1;
    return 0;
}

// A zero from done means not finished. With wait set, done is asked again after each wait until it
// answers non-zero, and that answer is returned. A failed wait gives -1, and a record with no wait
// function gives 1 rather than looping.
int dga_db_display_done(DgaWindow win, int wait, DgaDbDoneFunc done) {
    if (!win || !done) return 1;
    WinRecord* r = dgai_win_record(win);
    int answer = done(win);
    if (!wait || answer != 0) return answer;
    if (!r->db.wait) return 1;
    for (;;) {
        if (r->db.wait(win) < 0) return -1;
        answer = done(win);
        if (answer != 0) return answer;
    }
}

unsigned int* dga_vrt_access(int deviceFd) {
    int offset = 0;
    if (deviceFd < 0 || vq_fb_control(deviceFd, VQ_FB_RETRACE_OFFSET, &offset) != 0) return nullptr;
    if (offset < 0) return nullptr;
    uint64_t page = glanthe::dgai_system_page_size();
    // mmap takes only page-aligned offsets, so the offset is split: with 4096-byte pages, 0x1A04
    // gives base 0x1000 and within 0xA04. The mask relies on a page size that is a power of two.
    uint64_t base = static_cast<uint64_t>(offset) & ~(page - 1);
    uint64_t within = static_cast<uint64_t>(offset) - base;
    // The counter is read as one aligned word; a regular file standing in for the device must hold
    // the whole page (touching past its end would raise SIGBUS).
    if (within % 4 != 0 || !glanthe::dgai_device_covers(deviceFd, base + page)) return nullptr;
    void* m =
        mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_SHARED, deviceFd, static_cast<off_t>(base));
    if (m == MAP_FAILED) return nullptr;
    return reinterpret_cast<unsigned int*>(static_cast<char*>(m) + within);
}

void dga_vrt_release(unsigned int* counter) {
    if (!counter) return;
    // Masking the pointer down to its page gives back the address mmap returned, so callers need
    // to keep only the counter pointer.
    uintptr_t page = static_cast<uintptr_t>(glanthe::dgai_system_page_size());
    munmap(reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(counter) & ~(page - 1)), page);
}
}
