// The colormap grab against the page writer's colormap file and stand-in device files: entry
// writes and reads, the written range, the device controls and their fallback, the window-lock
// device, and grabs that must leave nothing behind.
#include <errno.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <cstring>
#include <string>
#include <vector>

#include "dga_pages.h"
#include "glanthe.h"
#include "glanthe_int.h"
#include "vq_fbcontrol.h"
#include "vq_winlock.h"
#include "vqtest/stdout_capture.h"

namespace {

using dgatest::ColormapFile;
using dgatest::ColormapSpec;
using dgatest::DeviceFile;
namespace cmo = dgatest::cmo;

// Every device-control call, with its argument record as it was at the call.
struct ControlCall {
    unsigned long request;
    vq_fb_cmap_ext ext;
    vq_fb_cmap plain;
    std::string red;
    int lock_value;  // the lock word of the device file at the call
};
std::vector<ControlCall> g_calls;
int g_accept = 0;  // the control the handler accepts (0: none, as ioctl on a plain file)
const DeviceFile* g_device = nullptr;

int recordControl(int fd, unsigned long request, void* arg) {
    ControlCall c{};
    c.request = request;
    int count = 0;
    if (request == VQ_FB_CMAP_LOAD) {
        c.plain = *static_cast<vq_fb_cmap*>(arg);
        count = c.plain.count;
        c.red.assign(reinterpret_cast<char*>(c.plain.red), static_cast<size_t>(count));
    } else {
        c.ext = *static_cast<vq_fb_cmap_ext*>(arg);
        count = c.ext.count;
        c.red.assign(reinterpret_cast<char*>(c.ext.red), static_cast<size_t>(count));
    }
    c.lock_value = g_device ? static_cast<int>(g_device->get32(0)) : -1;
    g_calls.push_back(c);
    if (static_cast<int>(request) == g_accept) return 0;
    // What a plain file answers: the real control call.
    return ioctl(fd, request, arg);
}

class DgaColormapTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dga_init_version(1);
        ASSERT_TRUE(device_.ok());
        g_calls.clear();
        g_accept = 0;
        g_device = &device_;
    }
    void TearDown() override {
        vq_fb_set_control_handler(nullptr);
        g_device = nullptr;
    }
    ColormapSpec spec() {
        ColormapSpec s;
        s.device = device_.path();
        return s;
    }
    DeviceFile device_{16384, "vqfb"};
};

TEST_F(DgaColormapTest, PutCutsAtTheEndAndWidensTheWrittenRange) {
    uint32_t token = dgatest::uniqueToken();
    ColormapFile file(token, spec());
    DgaColormap cm = dga_cm_grab(-1, token);
    ASSERT_NE(cm, nullptr);
    EXPECT_GE(dga_cm_devdfd(cm), 0);
    unsigned char r[10], g[10], b[10];
    for (int i = 0; i < 10; i++) {
        r[i] = static_cast<unsigned char>(0x10 + i);
        g[i] = static_cast<unsigned char>(0x80 + i);
        b[i] = static_cast<unsigned char>(0xf0 + i);
    }
    dga_cm_put(cm, 250, 10, r, g, b);
    for (uint32_t i = 250; i < 256; i++) {
        EXPECT_EQ(file.red(i), (0x10 + i - 250) * 257u) << i;
        EXPECT_EQ(file.green(i), (0x80 + i - 250) * 257u) << i;
        EXPECT_EQ(file.blue(i), (0xf0 + i - 250) * 257u) << i;
        EXPECT_EQ(file.written(i), 1) << i;
    }
    EXPECT_EQ(file.written(249), 0);
    EXPECT_EQ(file.get32(cmo::kLowest), 250u);
    EXPECT_EQ(file.get32(cmo::kRange), 6u);
    EXPECT_EQ(file.get32(cmo::kCounter), 41u);
    // Not a hardware colormap: no device control.
    EXPECT_TRUE(g_calls.empty());
    // The lock was taken and given back through the device's lock page.
    EXPECT_EQ(device_.get32(0), 0u);

    // A write below the range widens it downward and keeps its top; one inside leaves it.
    dga_cm_put(cm, 10, 2, r, g, b);
    EXPECT_EQ(file.get32(cmo::kLowest), 10u);
    EXPECT_EQ(file.get32(cmo::kRange), 246u);
    dga_cm_put(cm, 100, 1, r, g, b);
    EXPECT_EQ(file.get32(cmo::kLowest), 10u);
    EXPECT_EQ(file.get32(cmo::kRange), 246u);

    unsigned char rr[4] = {}, gg[4] = {}, bb[4] = {};
    dga_cm_get(cm, 254, 4, rr, gg, bb);  // cut at 256: two entries
    EXPECT_EQ(rr[0], 0x14);
    EXPECT_EQ(gg[1], 0x85);
    EXPECT_EQ(bb[1], 0xf5);
    EXPECT_EQ(rr[2], 0);
    dga_cm_ungrab(cm, 1);
}

TEST_F(DgaColormapTest, WritesOutsideTheColormapDoNothing) {
    uint32_t token = dgatest::uniqueToken();
    ColormapFile file(token, spec());
    DgaColormap cm = dga_cm_grab(-1, token);
    ASSERT_NE(cm, nullptr);
    std::string before = file.bytes(0, 512 + 10 * 256);
    unsigned char v[4] = {1, 2, 3, 4};
    for (int first : {-1, -300, 256, 1000}) {
        dga_cm_put(cm, first, 4, v, v, v);
        dga_cm_write(cm, first, 4, v, v, v, nullptr);
    }
    dga_cm_put(cm, 0, 0, v, v, v);
    dga_cm_put(cm, 0, -3, v, v, v);
    EXPECT_EQ(file.bytes(0, 512 + 10 * 256), before);
    unsigned char out[4] = {9, 9, 9, 9};
    dga_cm_get(cm, -1, 4, out, out, out);
    EXPECT_EQ(out[0], 9);
    dga_cm_ungrab(cm, 1);
}

TEST_F(DgaColormapTest, TwoGrabsShareOneRecord) {
    uint32_t token = dgatest::uniqueToken();
    ColormapFile file(token, spec());
    DgaColormap a = dga_cm_grab(-1, token);
    DgaColormap b = dga_cm_grab(-1, token);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(dgatest::mappedCount(file.path()), 1);
    dga_cm_set_client_infop(a, &file);
    EXPECT_EQ(dga_cm_get_client_infop(b), &file);
    EXPECT_EQ(dga_cm_devinfo(a), dga_cm_devinfo(b));
    dga_cm_ungrab(a, 1);
    unsigned char v[1] = {0x42};
    dga_cm_put(b, 3, 1, v, v, v);  // still grabbed
    EXPECT_EQ(file.red(3), 0x4242);
    dga_cm_ungrab(b, 1);
    EXPECT_EQ(dgatest::mappedCount(file.path()), 0);
    EXPECT_EQ(dgatest::openCount(device_.path()), 1);  // the test's own descriptor
    EXPECT_EQ(dgatest::mappedCount(device_.path()), 0);
}

TEST_F(DgaColormapTest, DeviceInformationMustLieInsideTheFile) {
    uint32_t token = dgatest::uniqueToken();
    ColormapSpec s = spec();
    s.devinfo = 400;
    ColormapFile file(token, s);
    DgaColormap cm = dga_cm_grab(-1, token);
    ASSERT_NE(cm, nullptr);
    ASSERT_NE(dga_cm_devinfo(cm), nullptr);
    file.set32(400, 0xabcdef01);
    uint32_t seen;
    std::memcpy(&seen, dga_cm_devinfo(cm), 4);
    EXPECT_EQ(seen, 0xabcdef01u);
    file.set32(cmo::kDevInfo, 512 + 10 * 256);  // one past the end
    EXPECT_EQ(dga_cm_devinfo(cm), nullptr);
    dga_cm_ungrab(cm, 1);
}

TEST_F(DgaColormapTest, HardwareColormapControlsAndTheirFallback) {
    uint32_t token = dgatest::uniqueToken();
    ColormapSpec s = spec();
    s.hardware = true;
    s.id = 0x33;
    s.flags = 0x1000;
    ColormapFile file(token, s);
    DgaColormap cm = dga_cm_grab(-1, token);
    ASSERT_NE(cm, nullptr);
    vq_fb_set_control_handler(recordControl);
    unsigned char r[3] = {7, 8, 9}, g[3] = {1, 1, 1}, b[3] = {2, 2, 2};

    // A plain file knows no control (ENOTTY): 0x4629, then 0x7404, then 0x4603 for good.
    dga_cm_put(cm, 5, 3, r, g, b);
    ASSERT_EQ(g_calls.size(), 3u);
    EXPECT_EQ(g_calls[0].request, 0x4629u);
    EXPECT_EQ(g_calls[0].ext.reserved, 0);
    EXPECT_EQ(g_calls[0].ext.id, 0x33);
    EXPECT_EQ(g_calls[0].ext.index, 5 | 0x1000);
    EXPECT_EQ(g_calls[0].ext.count, 3);
    EXPECT_EQ(g_calls[0].ext.red, r);
    EXPECT_EQ(g_calls[0].ext.green, g);
    EXPECT_EQ(g_calls[0].ext.blue, b);
    EXPECT_EQ(g_calls[0].red, std::string("\x07\x08\x09"));
    EXPECT_EQ(g_calls[0].lock_value, 1);  // loaded while the colormap is locked
    EXPECT_EQ(g_calls[1].request, 0x7404u);
    EXPECT_EQ(g_calls[1].ext.index, 5);
    EXPECT_EQ(g_calls[1].ext.id, 0x33);
    EXPECT_EQ(g_calls[2].request, 0x4603u);
    EXPECT_EQ(g_calls[2].plain.index, 5 | 0x1000);
    EXPECT_EQ(g_calls[2].plain.count, 3);
    EXPECT_EQ(g_calls[2].plain.blue, b);
    g_calls.clear();
    dga_cm_put(cm, 0, 1, r, g, b);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].request, 0x4603u);
    dga_cm_ungrab(cm, 1);

    // A device that accepts 0x4629 gets nothing else.
    uint32_t token2 = dgatest::uniqueToken();
    ColormapFile file2(token2, s);
    DgaColormap cm2 = dga_cm_grab(-1, token2);
    ASSERT_NE(cm2, nullptr);
    g_calls.clear();
    g_accept = 0x4629;
    dga_cm_put(cm2, 1, 2, r, g, b);
    dga_cm_put(cm2, 2, 1, r, g, b);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0].request, 0x4629u);
    EXPECT_EQ(g_calls[1].request, 0x4629u);

    // dga_cm_write hands a hardware colormap to the callback instead.
    g_calls.clear();
    static int calls;
    calls = 0;
    dga_cm_write(cm2, 4, 2, r, g, b,
                 [](DgaColormap, int first, int count, const unsigned char* red,
                    const unsigned char*, const unsigned char*) {
                     calls++;
                     EXPECT_EQ(first, 4);
                     EXPECT_EQ(count, 2);
                     EXPECT_EQ(red[1], 8);
                 });
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(file2.red(5), 8 * 257);
    dga_cm_ungrab(cm2, 1);
}

TEST_F(DgaColormapTest, UnusableFilesLeaveNothingBehind) {
    struct Case {
        const char* what;
        ColormapSpec spec;
    };
    std::vector<Case> table;
    ColormapSpec bad_magic = spec();
    bad_magic.magic = 0x434D4151;
    table.push_back({"bad magic", bad_magic});
    ColormapSpec short_file = spec();
    short_file.short_by = 1;
    table.push_back({"short by one byte", short_file});
    ColormapSpec huge = spec();
    huge.entries = 0x7fffffff;
    huge.length = 512 + 10 * 256;
    table.push_back({"entries past the file", huge});
    ColormapSpec no_device = spec();
    no_device.device = "/tmp/no-such-frame-buffer";
    table.push_back({"no device", no_device});
    ColormapSpec bad_lock = spec();
    bad_lock.lock_offset = 16384;  // the lock pages would lie past the device file
    table.push_back({"lock pages past the device", bad_lock});
    ColormapSpec bad_extra = spec();
    bad_extra.extra1 = "/tmp/no-such-extra-device";
    table.push_back({"missing extra device", bad_extra});
    for (const Case& c : table) {
        SCOPED_TRACE(c.what);
        uint32_t token = dgatest::uniqueToken();
        ColormapFile file(token, c.spec);
        ASSERT_TRUE(file.ok());
        std::string before = dgatest::heldFiles("/tmp/");
        EXPECT_EQ(dga_cm_grab(-1, token), nullptr);
        EXPECT_EQ(dgatest::heldFiles("/tmp/"), before);
    }
    std::string before = dgatest::heldFiles("/tmp/");
    EXPECT_EQ(dga_cm_grab(-1, 0x7ffffff0), nullptr);  // no file at all
    EXPECT_EQ(dgatest::heldFiles("/tmp/"), before);
}

TEST_F(DgaColormapTest, ExtraDevicesAreOpenedOncePerPath) {
    DeviceFile extra(4096, "vqex");
    ColormapSpec s = spec();
    s.extra1 = extra.path();
    s.extra2 = extra.path();
    uint32_t t1 = dgatest::uniqueToken(), t2 = dgatest::uniqueToken();
    ColormapFile f1(t1, s), f2(t2, s);
    DgaColormap a = dga_cm_grab(-1, t1);
    DgaColormap b = dga_cm_grab(-1, t2);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Besides the test's own descriptor, one for both colormaps and both slots.
    EXPECT_EQ(dgatest::openCount(extra.path()), 2);
    dga_cm_ungrab(a, 1);
    EXPECT_EQ(dgatest::openCount(extra.path()), 2);
    dga_cm_ungrab(b, 1);
    EXPECT_EQ(dgatest::openCount(extra.path()), 1);
}

TEST_F(DgaColormapTest, WindowLockDevicePages) {
    // Nothing has opened the device in this program yet.
    ASSERT_FALSE(glanthe::dgai_winlock_device_open());
    errno = 0;
    EXPECT_EQ(_dga_winlockdt(nullptr, nullptr), -1);
    EXPECT_EQ(errno, EINVAL);
    const char* none[] = {"/tmp/no-such-winlock-a", "/tmp/no-such-winlock-b"};
    vq_winlock_set_paths(none, 2);
    int *lock = nullptr, *unlock = nullptr;
    errno = 0;
    EXPECT_EQ(_dga_winlockat(0, &lock, &unlock), -1);
    EXPECT_EQ(errno, EINVAL);

    DeviceFile winlock(3 * 4096, "vqwl");
    const char* paths[] = {"/tmp/no-such-winlock-a", winlock.path().c_str()};
    vq_winlock_set_paths(paths, 2);
    ColormapSpec s = spec();
    s.lock_type = 1;
    s.lock_offset = 4096 + 24;
    s.hardware = true;
    uint32_t token = dgatest::uniqueToken();
    ColormapFile file(token, s);
    DgaColormap cm = dga_cm_grab(-1, token);
    ASSERT_NE(cm, nullptr);
    EXPECT_EQ(dgatest::mappedCount(winlock.path()), 2);  // lock and unlock page: one page twice
    static const DeviceFile* seen_file;
    static uint32_t seen;
    seen_file = &winlock;
    seen = 7;
    unsigned char v[1] = {3};
    dga_cm_write(cm, 0, 1, v, v, v,
                 [](DgaColormap, int, int, const unsigned char*, const unsigned char*,
                    const unsigned char*) { seen = seen_file->get32(4096 + 24); });
    EXPECT_EQ(seen, 1u);                      // locked through the window-lock page
    EXPECT_EQ(winlock.get32(4096 + 24), 0u);  // and unlocked
    dga_cm_ungrab(cm, 1);
    EXPECT_EQ(dgatest::mappedCount(winlock.path()), 0);

    // An address the kernel will not unmap (above the process's address range).
    vqtest::OutputCapture err(2);
    int* far = reinterpret_cast<int*>(0xffff800000001000ull);
    EXPECT_EQ(_dga_winlockdt(far, far), 0);
    err.restore();
    EXPECT_NE(err.text().find("_dga_winlockdt: munmap: "), std::string::npos) << err.text();

    // A device file too short for the page: no mapping.
    errno = 0;
    EXPECT_EQ(_dga_winlockat(3 * 4096, &lock, &unlock), -1);
    EXPECT_EQ(errno, ENOSPC);
    vq_winlock_set_paths(nullptr, 0);
}

}  // namespace
