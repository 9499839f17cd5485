// Two threads on one display of the scripted server: one grabs and ungrabs a window and plain
// records of its token, the other grabs pixmaps and colormaps and writes colormap entries. Run
// under ThreadSanitizer as well; afterwards the lists, mappings and descriptors are as before.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "dga_pages.h"
#include "fake_x_server.h"
#include "glanthe.h"
#include "glanthe_int.h"
#include "x_session.h"

namespace {

using dgatest::Answer;
using dgatest::FakeXServer;

TEST(DgaThreads, WindowsAndColormapsFromTwoThreads) {
    ASSERT_NE(XInitThreads(), 0);
    dga_init_version(1);
    dgatest::DeviceFile device(3 * 8192, "vqfb");
    uint32_t win_token = dgatest::unique_token();
    uint32_t cm_token = dgatest::unique_token();
    dgatest::WindowSpec ws;
    ws.device = device.path();
    ws.lock_offset = 8192;
    dgatest::WindowPage page(win_token, ws);
    dgatest::ColormapSpec cs;
    cs.device = device.path();
    cs.lock_offset = 2 * 8192;
    dgatest::ColormapFile cmfile(cm_token, cs);
    ASSERT_TRUE(page.ok() && cmfile.ok());

    dgatest::FakeXServer server;
    ASSERT_TRUE(server.ok());
    server.set_default(18, Answer::reply(0).with(8, 3));
    server.set_default(11, Answer::reply(win_token));
    server.set_default(12, Answer::reply(1));
    server.set_default(13, Answer::reply(cm_token));
    server.set_default(14, Answer::reply(1));
    server.set_default(19, Answer::reply(0x9191));
    server.set_default(20, Answer::reply(1));
    auto dpy = dgatest::open_display(server.name());
    ASSERT_TRUE(dpy);
    Display* d = dpy.get();
    std::string before = dgatest::held_files("/tmp/");

    constexpr int kRounds = 150;
    constexpr Window kWin = 0x400001;
    constexpr Pixmap kPix = 0x400002;
    int window_failures = 0, colormap_failures = 0;
    std::thread windows([&] {
        for (int i = 0; i < kRounds; i++) {
            int token = XDgaGrabWindow(d, kWin);
            DgaWindow a = dga_win_grab(-1, token);
            DgaWindow b = dga_win_grab(-1, token);
            if (!a || !b) {
                window_failures++;
                break;
            }
            dga_record_lock(a);
            dga_win_clipinfo(a);
            dga_record_unlock(a);
            dga_win_ungrab(a, 1);
            dga_record_lock(b);
            dga_record_unlock(b);
            dga_win_ungrab(b, 1);
            XDgaUnGrabWindow(d, kWin);
        }
    });
    std::thread colormaps([&] {
        unsigned char v[4] = {1, 2, 3, 4};
        for (int i = 0; i < kRounds; i++) {
            XDgaGrabPixmap(d, kPix);
            int token = XDgaGrabColormap(d, FakeXServer::kDefaultColormap);
            DgaColormap cm = dga_cm_grab(-1, token);
            if (!cm) {
                colormap_failures++;
                break;
            }
            dga_cm_put(cm, i % 250, 4, v, v, v);
            dga_cm_ungrab(cm, 1);
            XDgaUnGrabColormap(d, FakeXServer::kDefaultColormap);
            XDgaUnGrabPixmap(d, kPix);
        }
    });
    windows.join();
    colormaps.join();
    EXPECT_EQ(window_failures, 0);
    EXPECT_EQ(colormap_failures, 0);
    EXPECT_EQ(glanthe::winlist_length(), 0u);
    EXPECT_EQ(glanthe::pixlist_length(), 0u);
    EXPECT_EQ(glanthe::window_count(), 0u);
    EXPECT_EQ(dgatest::held_files("/tmp/"), before);
    // Every grab's request reached the server in its turn.
    size_t grabs = 0;
    for (const dgatest::Request& r : server.extension_log())
        grabs += r.minor == 11 || r.minor == 13;
    EXPECT_EQ(grabs, 2u * kRounds);
    EXPECT_EQ(cmfile.get32(dgatest::cmo::kCounter), 40u + kRounds);
}

}  // namespace
