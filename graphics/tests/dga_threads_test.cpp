// Two threads on one display of the scripted server: one grabs and ungrabs a window and plain
// records of its token, the other grabs pixmaps and colormaps and writes colormap entries; then two
// threads grab shared pixmaps of one file and of different files and run their updates; then
// drawable updates of one token from two threads, and drawable grabs beside plain ones. Run under
// ThreadSanitizer as well; afterwards the lists, mappings and descriptors are as before.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "dga_pages.h"
#include "fake_x_server.h"
#include "glanthe.h"
#include "glanthe_int.h"
#include "pix_record.h"
#include "vq_winlock.h"
#include "vqtest/temp_dir.h"
#include "x_session.h"

namespace {

using dgatest::Answer;
using dgatest::FakeXServer;

TEST(DgaThreads, WindowsAndColormapsFromTwoThreads) {
    ASSERT_NE(XInitThreads(), 0);
    dga_init_version(1);
    dgatest::DeviceFile device(3 * 8192, "vqfb");
    uint32_t win_token = dgatest::uniqueToken();
    uint32_t cm_token = dgatest::uniqueToken();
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
    server.setDefault(18, Answer::reply(0).with(8, 3));
    server.setDefault(11, Answer::reply(win_token));
    server.setDefault(12, Answer::reply(1));
    server.setDefault(13, Answer::reply(cm_token));
    server.setDefault(14, Answer::reply(1));
    server.setDefault(19, Answer::reply(0x9191));
    server.setDefault(20, Answer::reply(1));
    auto dpy = dgatest::openDisplay(server.name());
    ASSERT_TRUE(dpy);
    Display* d = dpy.get();
    std::string before = dgatest::heldFiles("/tmp/");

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
    EXPECT_EQ(glanthe::dgai_winlist_length(), 0u);
    EXPECT_EQ(glanthe::dgai_pixlist_length(), 0u);
    EXPECT_EQ(glanthe::dgai_window_count(), 0u);
    EXPECT_EQ(dgatest::heldFiles("/tmp/"), before);
    // Every grab's request reached the server in its turn.
    size_t grabs = 0;
    for (const dgatest::Request& r : server.extensionLog()) grabs += r.minor == 11 || r.minor == 13;
    EXPECT_EQ(grabs, 2u * kRounds);
    EXPECT_EQ(cmfile.get32(dgatest::cmo::kCounter), 40u + kRounds);
}

TEST(DgaThreads, SharedPixmapsFromTwoThreads) {
    ASSERT_NE(XInitThreads(), 0);
    dga_init_version(1);
    dgaMTOn = 1;  // the updates then take the pixmap mutex
    dgatest::DeviceFile winlock(3 * 4096, "vqwl");
    const char* paths[] = {winlock.path().c_str()};
    vq_winlock_set_paths(paths, 1);
    vqtest::TempDir dir("vqdga");
    dgatest::FakeXServer server;
    ASSERT_TRUE(server.ok());
    server.setDefault(18, Answer::reply(0).with(8, 3));
    server.setDefault(17, Answer::reply(1, 44).withText(8, dir.path()));
    server.setDefault(19, Answer::reply(0x9292));
    server.setDefault(20, Answer::reply(1));
    auto dpy = dgatest::openDisplay(server.name());
    ASSERT_TRUE(dpy);
    unsigned display = static_cast<unsigned>(server.display());

    // File one holds pixmaps 1-3, file two pixmap 4; each thread has one of file one alone, one it
    // shares the file with, and thread b also one of file two.
    uint32_t t1 = dgatest::uniqueToken(), t2 = dgatest::uniqueToken();
    dgatest::PixmapFile one(dgatest::pixmapFilePath(dir.path(), display, t1));
    dgatest::PixmapFile two(dgatest::pixmapFilePath(dir.path(), display, t2));
    struct Pix {
        uint32_t id, token, header;
        dgatest::PixmapFile* file;
    };
    std::vector<Pix> pixmaps = {{0x600001, t1, 0x10000, &one},
                                {0x600002, t1, 0x20000, &one},
                                {0x600003, t1, 0x30000, &one},
                                {0x600004, t2, 0x10000, &two}};
    int entry = 2;
    for (const Pix& p : pixmaps) {
        dgatest::PixmapSpec spec;
        spec.id = p.id;
        spec.header = p.header;
        spec.entry = entry++;
        spec.lock_offset = 4096;
        p.file->add(spec);
        ASSERT_NE(XDgaGrabPixmap(dpy.get(), p.id), 0);
    }
    std::string before = dgatest::heldFiles(dir.path());

    constexpr int kRounds = 200;
    std::atomic<int> failures{0};
    auto run = [&](std::vector<Pix> mine) {
        for (int i = 0; i < kRounds; i++) {
            std::vector<DgaPixmap> held;
            for (const Pix& p : mine) {
                DgaPixmap r = dga_pix_grab(static_cast<int>(p.token), p.id);
                if (!r) {
                    failures++;
                    continue;
                }
                held.push_back(r);
            }
            for (DgaPixmap r : held) {
                dga_record_lock(r);
                static_cast<uint8_t*>(dga_pix_pixels(r))[i % 64] = static_cast<uint8_t>(i);
                dga_record_unlock(r);
                r->update(r, -1);
                dgai_pix_clipinfo(r);
            }
            for (DgaPixmap r : held) dga_pix_ungrab(r);
        }
    };
    std::thread a(run, std::vector<Pix>{pixmaps[0], pixmaps[1]});
    std::thread b(run, std::vector<Pix>{pixmaps[2], pixmaps[3]});
    // Meanwhile the server moves the counters of pixmap 2's header.
    for (int i = 0; i < kRounds; i++) {
        one.add32(0x20000 + dgatest::px::kChangeCounter, 1);
        one.add32(0x20000 + dgatest::px::kCacheCounter, 1);
    }
    a.join();
    b.join();
    dgaMTOn = 0;
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(glanthe::dgai_shpx_client_count(), 0);
    EXPECT_EQ(glanthe::dgai_pixmap_count(), 0u);
    EXPECT_EQ(dgatest::mappedCount(one.path()), 0);
    EXPECT_EQ(dgatest::mappedCount(two.path()), 0);
    EXPECT_EQ(dgatest::mappedCount(winlock.path()), 0);
    EXPECT_EQ(dgatest::heldFiles(dir.path()), before);  // the lock device stays open
    for (const Pix& p : pixmaps) XDgaUnGrabPixmap(dpy.get(), p.id);
    EXPECT_EQ(glanthe::dgai_pixlist_length(), 0u);
    vq_winlock_set_paths(nullptr, 0);
}

TEST(DgaThreads, DrawableUpdatesFromTwoThreads) {
    ASSERT_NE(XInitThreads(), 0);
    dga_init_version(1);
    dgatest::DeviceFile device(3 * 8192, "vqfb");
    uint32_t token = dgatest::uniqueToken();
    dgatest::WindowSpec ws;
    ws.device = device.path();
    ws.lock_offset = 8192;
    dgatest::WindowPage page(token, ws);
    ASSERT_TRUE(page.ok());
    dgatest::FakeXServer server;
    ASSERT_TRUE(server.ok());
    server.setDefault(18, Answer::reply(0).with(8, 3));
    server.setDefault(21, Answer::reply(token).with(12, 0));
    server.setDefault(22, Answer::reply(1));
    auto dpy = dgatest::openDisplay(server.name());
    ASSERT_TRUE(dpy);
    Display* d = dpy.get();
    constexpr Window kWin = 0x400011;
    std::string before = dgatest::heldFiles("/tmp/");

    // Two drawable grabs of one token turn per-window locking on.
    DgaRecordHead* a = XDgaGrabDrawable(d, kWin);
    DgaRecordHead* b = XDgaGrabDrawable(d, kWin);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(__atomic_load_n(&dgaMTOn, __ATOMIC_ACQUIRE), 1);
    dga_record_lock(a);
    dga_record_unlock(a);

    // After each change two threads meet and run the update: one does the work, the other sees
    // the count it left under the token's mutex.
    for (int round = 0; round < 20; round++) {
        page.clipChanged();
        std::atomic<int> arrived{0};
        int results[2] = {-1, -1};
        auto run = [&](int i) {
            arrived++;
            while (arrived.load() < 2) std::this_thread::yield();
            results[i] = a->update(a, -1);
        };
        std::thread one(run, 0), two(run, 1);
        one.join();
        two.join();
        EXPECT_EQ(results[0] + results[1], 0x01) << round;
        EXPECT_TRUE(results[0] == 0 || results[1] == 0) << round;
    }

    // One thread grabs and ungrabs drawables of the token while the other grabs plain records of
    // it and locks them as the server keeps changing the clip.
    constexpr int kRounds = 100;
    std::atomic<int> failures{0};
    std::thread drawables([&] {
        for (int i = 0; i < kRounds; i++) {
            DgaRecordHead* r = XDgaGrabDrawable(d, kWin);
            if (!r) {
                failures++;
                continue;
            }
            if (XDgaUnGrabDrawable(r) != 1) failures++;
        }
    });
    std::thread plain([&] {
        for (int i = 0; i < kRounds; i++) {
            DgaWindow r = dga_win_grab(-1, static_cast<int>(token));
            if (!r) {
                failures++;
                continue;
            }
            dga_record_lock(r);
            dga_win_clipinfo(r);
            dga_record_unlock(r);
            dga_win_ungrab(r, 0);
        }
    });
    for (int i = 0; i < kRounds; i++) page.clipChanged();
    drawables.join();
    plain.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(XDgaUnGrabDrawable(a), 1);
    EXPECT_EQ(XDgaUnGrabDrawable(b), 1);
    dga_init_version(1);
    EXPECT_EQ(glanthe::dgai_winlist_length(), 0u);
    EXPECT_EQ(glanthe::dgai_window_count(), 0u);
    EXPECT_EQ(dgatest::heldFiles("/tmp/"), before);
}

}  // namespace
