// Shared pixmaps: the 4 MB files mapped once per process (a directory of 64), the headers the
// client refuses, the lock pages all pixmap records share, the pixmap update's flags and the
// pixmap half of the drawable interface, and the drawable grab of a pixmap.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "grab_session.h"
#include "pix_record.h"
#include "vq_winlock.h"

namespace {

using dgatest::Answer;
using dgatest::PixmapFile;
using dgatest::PixmapSpec;
namespace px = dgatest::px;

constexpr uint32_t kLockOffset = 4096 + 16;

dgatest::DeviceFile& winlock() {
    return dgatest::winlockStandIn();
}

// Grabs pixmaps the way a client does and then checks that nothing is left behind. The server, the
// display and the folder for the pixmap files all come from the one session in s_.
class DgaPixmaps : public ::testing::Test {
  protected:
    void SetUp() override {
        dga_init_version(1);
        ASSERT_TRUE(winlock().ok());
        ASSERT_TRUE(s_.dpy);
        // Request 20 is the pixmap ungrab. With a default answer of 1, release() and the give-back
        // in grab() succeed without each test scripting them.
        s_.server.setDefault(20, Answer::reply(1));
    }
    // gtest runs this before s_ is destroyed, so the display is still open. The counts must reach
    // zero through the releases each test makes, not through closing the display, and a forgotten
    // release() fails here.
    void TearDown() override {
        EXPECT_EQ(glanthe::dgai_pixmap_count(), 0u);
        EXPECT_EQ(glanthe::dgai_shpx_client_count(), 0);
        EXPECT_EQ(dgatest::mappedCount(winlock().path()), 0);
    }
    // The defaults describe one usable pixmap. Two pixmaps in the same file need a different entry
    // and a different header offset, or the second would overwrite the first.
    PixmapSpec spec(uint32_t id, int entry = 2, uint32_t header = 0x10000) {
        PixmapSpec p;
        p.id = id;
        p.entry = entry;
        p.header = header;
        p.lock_offset = kLockOffset;
        return p;
    }
    // The path is built from the token because the client finds the file through the number the
    // server answers. A test must therefore pass the same token here and to grab().
    std::unique_ptr<PixmapFile> file(uint32_t token, size_t length = px::kFileLength) {
        return std::make_unique<PixmapFile>(s_.pixmapPath(token), length);
    }
    // XDgaGrabPixmap (the server names the file's token), then the client side.
    DgaPixmap grab(uint32_t token, uint32_t id) {
        // The answer is queued before the call, since the request is sent and answered inside
        // XDgaGrabPixmap. If the client side then refuses the file, the server's grab is returned,
        // so a failed grab() holds nothing on either side.
        s_.server.script(19, Answer::reply(token));
        if (XDgaGrabPixmap(s_.dpy.get(), id) != static_cast<int>(token)) return nullptr;
        DgaPixmap p = dga_pix_grab(static_cast<int>(token), id);
        if (!p) XDgaUnGrabPixmap(s_.dpy.get(), id);
        return p;
    }
    // Undoes grab() in reverse: the client's record and mapping go first, the server's grab last.
    void release(DgaPixmap p, uint32_t id) {
        dga_pix_ungrab(p);
        XDgaUnGrabPixmap(s_.dpy.get(), id);
    }
    dgatest::GrabSession s_;
};

// Two entries of one file, at headers 0x10000 and 0x20000, are grabbed together. Whatever belongs
// to the file or the lock device must be counted once for both, while clip lists and device
// information stay separate.
TEST_F(DgaPixmaps, TwoPixmapsShareOneMappingAndTheLockPages) {
    uint32_t token = dgatest::uniqueToken();
    auto f = file(token);
    f->add(spec(0x500001, 2, 0x10000));
    PixmapSpec second = spec(0x500002, 3, 0x20000);
    second.width = 8;
    f->add(second);
    s_.server.clearLog();
    DgaPixmap a = grab(token, 0x500001);
    ASSERT_NE(a, nullptr);
    DgaPixmap b = grab(token, 0x500002);
    ASSERT_NE(b, nullptr);
    // The folder was asked for once, while no pixmap was grabbed.
    int asked = 0;
    // Adds 1 for each request with minor 17, the one that asks for the folder. The log was cleared
    // just before the two grabs, so the sum covers only them.
    for (const dgatest::Request& r : s_.server.extensionLog()) asked += r.minor == 17;
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(a->kind, 1);
    EXPECT_EQ(dgatest::mappedCount(f->path()), 1);
    EXPECT_EQ(glanthe::dgai_shpx_client_count(), 1);
    EXPECT_EQ(dgatest::mappedCount(winlock().path()), 2);  // one lock and one unlock page
    EXPECT_EQ(a->lock_page, b->lock_page);
    EXPECT_EQ(a->mutex, &dgaGlobalPixmapMutex);

    // The pixels lie in the file at the header + 400; the values noted at grab.
    auto* pixels = static_cast<uint8_t*>(dga_pix_pixels(a));
    ASSERT_NE(pixels, nullptr);
    // 64 bytes is a line of 16 pixels at 4 bytes each. With 4 lines the pixmap holds 256 bytes,
    // which is the 64 * 4 used by the loops below.
    EXPECT_EQ(dga_pix_linebytes(a), 64);
    EXPECT_EQ(dga_pix_depth(a), 24);
    EXPECT_STREQ(dga_pix_devname(a), "vqpix0");
    // Writes a different value to each of the 256 bytes: i = 0 gives 0x3c, i = 255 gives 0xc3. A
    // wrong start or a wrong line length then shows up as a shifted pattern.
    for (int i = 0; i < 64 * 4; i++) pixels[i] = static_cast<uint8_t>(i ^ 0x3c);
    // Reads back through the file rather than the pointer. Had the client mapped a private copy,
    // the pixels would look right in memory and the file would not have changed.
    std::string drawn = f->bytes(0x10000 + px::kPixels, 64 * 4);
    for (int i = 0; i < 64 * 4; i++) ASSERT_EQ(static_cast<uint8_t>(drawn[i]), i ^ 0x3c) << i;
    // Written through b, so it must land behind b's header, at 0x20000 + 200 = 131272, and not
    // behind a's, although both pointers lead into the same mapping.
    static_cast<uint8_t*>(dga_pix_devinfo(b))[0] = 0x77;
    EXPECT_EQ(f->get8(0x20000 + 200), 0x77);

    // Locking a pixmap writes the shared lock word.
    dga_record_lock(a);
    EXPECT_EQ(winlock().get32(kLockOffset), 1u);
    dga_record_unlock(a);
    EXPECT_EQ(winlock().get32(kLockOffset), 0u);

    // Each record keeps its own clip list: 16 x 4 and 8 x 4.
    auto* ca = static_cast<int16_t*>(dgai_pix_clipinfo(a));
    auto* cb = static_cast<int16_t*>(dgai_pix_clipinfo(b));
    ASSERT_NE(ca, nullptr);
    ASSERT_NE(cb, nullptr);
    EXPECT_NE(ca, cb);
    // The bounds are inclusive: rows 0 to 3, then columns 0 to 15, followed by -32767 and -32768,
    // which no coordinate of the pixmap can equal. For b, 8 pixels wide, only the last column
    // changes, to 7.
    EXPECT_EQ(std::vector<int16_t>(ca, ca + 6),
              (std::vector<int16_t>{0, 3, 0, 15, int16_t(0x8001), int16_t(0x8000)}));
    EXPECT_EQ(std::vector<int16_t>(cb, cb + 6),
              (std::vector<int16_t>{0, 3, 0, 7, int16_t(0x8001), int16_t(0x8000)}));

    // Dropping the first pixmap must leave the file and both lock pages mapped, because b still
    // uses them. They go with the last release.
    release(a, 0x500001);
    EXPECT_EQ(dgatest::mappedCount(f->path()), 1);
    EXPECT_EQ(dgatest::mappedCount(winlock().path()), 2);
    release(b, 0x500002);
    EXPECT_EQ(dgatest::mappedCount(f->path()), 0);
    EXPECT_EQ(dgatest::openCount(f->path()), 1);  // the server's own
}

// Each case spoils one thing in an otherwise usable pixmap, so a refusal can be put down to that
// one thing. A refused grab must also undo whatever it had already opened or mapped.
TEST_F(DgaPixmaps, UnusableFilesAndHeadersAreRefused) {
    struct Case {
        const char* what;
        PixmapSpec spec;
        size_t length;
    };
    std::vector<Case> table;
    PixmapSpec zombie = spec(0x500010);
    zombie.zombie = 1;
    table.push_back({"byte 5 set", zombie, px::kFileLength});
    PixmapSpec byte4 = spec(0x500010);
    byte4.must_be_zero = 1;
    table.push_back({"byte 4 set", byte4, px::kFileLength});
    PixmapSpec magic = spec(0x500010);
    magic.magic = 0x50584D51;
    table.push_back({"wrong magic", magic, px::kFileLength});
    // One byte short is enough: the length has to cover the whole mapping, since touching mapped
    // pages beyond the end of a file raises SIGBUS.
    table.push_back({"file shorter than 4 MB", spec(0x500010), px::kFileLength - 1});
    table.push_back(
        {"header past the mapping", spec(0x500010, 2, px::kFileLength - 200), px::kFileLength});
    // The header itself fits here, with 4096 bytes left after its start. The pixels need 4 lines
    // of 4096 bytes, 16384 in all, and so run past the end.
    PixmapSpec extent = spec(0x500010, 2, px::kFileLength - 0x1000);
    extent.line_bytes = 4096;
    extent.height = 4;
    table.push_back({"pixels past the mapping", extent, px::kFileLength});
    PixmapSpec devinfo = spec(0x500010);
    // 0x400000 is 4 MB, the length of the whole mapping, so the device information falls outside
    // it wherever the header lies.
    devinfo.devinfo = 0x400000;
    table.push_back({"device information past the mapping", devinfo, px::kFileLength});
    // The file holds 0x500011 while the loop asks for 0x500010: the file is good, but the search
    // of its entries finds nothing.
    PixmapSpec missing = spec(0x500011);
    table.push_back({"pixmap in no entry", missing, px::kFileLength});
    for (const Case& c : table) {
        SCOPED_TRACE(c.what);
        uint32_t token = dgatest::uniqueToken();
        auto f = file(token, c.length);
        f->add(c.spec);
        // Cut after the entry has been written, so that the grab meets exactly the short length
        // whatever add() did to the file.
        if (c.length < px::kFileLength) f->truncate(static_cast<off_t>(c.length));
        EXPECT_EQ(grab(token, 0x500010), nullptr);
        EXPECT_EQ(glanthe::dgai_shpx_client_count(), 0);
        EXPECT_EQ(dgatest::mappedCount(f->path()), 0);
        // The one descriptor still open belongs to the test's own PixmapFile. A second would be
        // one the client left open on its way out.
        EXPECT_EQ(dgatest::openCount(f->path()), 1);
        EXPECT_EQ(dgatest::mappedCount(winlock().path()), 0);
    }
    // A pixmap the client never grabbed from the server, and a refused folder.
    uint32_t token = dgatest::uniqueToken();
    auto f = file(token);
    f->add(spec(0x500012));
    // Token, file and entry are all good here. Only the XDgaGrabPixmap call is left out, so the
    // client side has no note of the server's grab and refuses.
    EXPECT_EQ(dga_pix_grab(static_cast<int>(token), 0x500012), nullptr);
    // The reply has its full length and a result word of 0, so it is the result that refuses. The
    // folder is asked for here because no pixmap is held.
    s_.server.script(17, Answer::reply(0, 44));
    EXPECT_EQ(grab(token, 0x500012), nullptr);
    EXPECT_EQ(glanthe::dgai_shpx_client_count(), 0);
}

TEST_F(DgaPixmaps, SixtyFourFilesAtOnce) {
    std::vector<std::unique_ptr<PixmapFile>> files;
    std::vector<uint32_t> tokens;
    // One file more than the directory holds. Index 64 is the extra one, and its pixmap is
    // 0x510000 + 64 = 0x510040.
    for (int i = 0; i < 65; i++) {
        tokens.push_back(dgatest::uniqueToken());
        files.push_back(file(tokens.back()));
        files.back()->add(spec(0x510000 + static_cast<uint32_t>(i)));
    }
    auto grab_all = [&](int from, int to) {
        std::vector<DgaPixmap> held;
        for (int i = from; i < to; i++) {
            held.push_back(grab(tokens[i], 0x510000 + static_cast<uint32_t>(i)));
            EXPECT_NE(held.back(), nullptr) << i;
        }
        return held;
    };
    std::vector<DgaPixmap> held = grab_all(0, 64);
    EXPECT_EQ(glanthe::dgai_shpx_client_count(), 64);
    EXPECT_EQ(grab(tokens[64], 0x510040), nullptr);  // a 65th distinct file while 64 are held
    EXPECT_EQ(dgatest::mappedCount(files[64]->path()), 0);
    // A second pixmap of a file already mapped still grabs.
    files[5]->add(spec(0x520000, 3, 0x30000));
    DgaPixmap extra = grab(tokens[5], 0x520000);
    ASSERT_NE(extra, nullptr);
    // The count is of files, not pixmaps: a second pixmap of file 5 needs no new place, so it
    // succeeds with the directory full and leaves the count at 64.
    EXPECT_EQ(glanthe::dgai_shpx_client_count(), 64);
    release(extra, 0x520000);
    for (int i = 0; i < 64; i++) release(held[i], 0x510000 + static_cast<uint32_t>(i));
    EXPECT_EQ(glanthe::dgai_shpx_client_count(), 0);
    // The very file refused before is now accepted, so the refusal came from the full directory
    // and left nothing that blocks a later grab.
    DgaPixmap late = grab(tokens[64], 0x510040);
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(glanthe::dgai_shpx_client_count(), 1);
    release(late, 0x510040);
}

// Plays the server by changing counters and bytes in the file, then checks which flags the update
// returns and that each change is reported once by the matching query.
TEST_F(DgaPixmaps, UpdateReportsZombieDeviceInformationAndCache) {
    uint32_t token = dgatest::uniqueToken();
    auto f = file(token);
    f->add(spec(0x500020));
    DgaPixmap p = grab(token, 0x500020);
    ASSERT_NE(p, nullptr);
    const size_t h = 0x10000;
    auto update = [&] { return p->update(p, -1); };

    EXPECT_EQ(dgai_pix_clipchg(p), 1);  // once after the grab
    EXPECT_EQ(dgai_pix_clipchg(p), 0);
    EXPECT_EQ(update(), 0);  // nothing moved

    f->add32(h + px::kDevInfoCounter, 1);
    EXPECT_EQ(update(), 0x100);
    EXPECT_EQ(dgai_pix_devinfochg(p), 1);
    EXPECT_EQ(dgai_pix_devinfochg(p), 0);

    f->add32(h + px::kCacheCounter, 1);
    f->set8(h + px::kHeld, 1);
    // Two bits, 0x80 and 0x08, because the cache counter and the held byte both moved before this
    // one update.
    EXPECT_EQ(update(), 0x88);
    int reason = -1;
    EXPECT_EQ(dgai_pix_sitechg(p, &reason), 1);
    EXPECT_EQ(reason, 4);
    EXPECT_EQ(dgai_pix_sitechg(p, &reason), 0);
    EXPECT_EQ(reason, 0);
    // Held by the device: no address, no line bytes; site 1.
    EXPECT_EQ(dgai_pix_site(p), 1);
    EXPECT_EQ(dgai_pix_address(p), nullptr);
    EXPECT_EQ(dgai_pix_linebytes(p), 0);
    EXPECT_EQ(dga_pix_cached(p), 0);  // the update noted the byte
    f->set8(h + px::kHeld, 0);
    // Answers whether the held byte differs from the one last noted. The update noted 1 and the
    // file now says 0, so the first call gives 1 and notes the new byte, and the second gives 0.
    EXPECT_EQ(dga_pix_cached(p), 1);
    EXPECT_EQ(dga_pix_cached(p), 0);
    EXPECT_EQ(dgai_pix_site(p), 2);
    EXPECT_EQ(dgai_pix_address(p), dga_pix_pixels(p));
    EXPECT_EQ(dgai_pix_linebytes(p), 64);
    EXPECT_EQ(dgai_pix_bitsperpixel(p), 32);
    EXPECT_EQ(dga_pix_cachechg(p), 0);  // the update took the change already
    f->add32(h + px::kCacheCounter, 1);
    EXPECT_EQ(dga_pix_cachechg(p), 1);
    EXPECT_EQ(dga_pix_cachechg(p), 0);

    // With a site notification it is called once, and the site flag is taken.
    struct Seen {
        int calls = 0;
        DgaRecordHead* record = nullptr;
        int member = 0, reason = 0;
    } seen;
    // A lambda without captures converts to a plain function pointer, so its results have to
    // travel through the data pointer, here &seen.
    dgai_pix_sitesetnotify(
        p,
        [](DgaRecordHead* r, int member, void* data, int why) {
            auto* s = static_cast<Seen*>(data);
            s->calls++;
            s->record = r;
            s->member = member;
            s->reason = why;
        },
        &seen);
    DgaSiteNotifyFunc fn = nullptr;
    void* data = nullptr;
    dgai_pix_sitegetnotify(p, &fn, &data);
    EXPECT_NE(fn, nullptr);
    EXPECT_EQ(data, &seen);
    f->add32(h + px::kCacheCounter, 1);
    // Without this step the lock would see an unmoved change counter and skip the update. The
    // earlier changes did not need it because they called the update directly.
    f->add32(h + px::kChangeCounter, 1);
    dga_record_lock(p);  // the lock runs the update: the counter moved
    dga_record_unlock(p);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.record, p);
    EXPECT_EQ(seen.member, -1);
    EXPECT_EQ(seen.reason, 4);
    EXPECT_EQ(dgai_pix_sitechg(p, &reason), 0);
    EXPECT_EQ(p->last_change, f->get32(h + px::kChangeCounter));

    // The pixmap went away: the zombie flag, and the drawable answers of an empty pixmap.
    f->set8(h + px::kZombie, 1);
    EXPECT_EQ(update(), 0x10);
    EXPECT_EQ(dgai_pix_devname(p), nullptr);
    EXPECT_EQ(dgai_pix_devinfo(p), nullptr);
    EXPECT_EQ(dgai_pix_address(p), nullptr);
    EXPECT_EQ(dgai_pix_site(p), 0);
    EXPECT_EQ(dgai_pix_empty(p), 1);
    EXPECT_EQ(dgai_pix_clipinfo(p), nullptr);
    EXPECT_EQ(dgai_pix_clipchg(p), 1);
    // Start at 1 so that the zeros checked below must have been written by the call.
    int x = 1, y = 1, w = 1, hh = 1;
    EXPECT_EQ(dgai_pix_bbox(p, &x, &y, &w, &hh), 0);
    EXPECT_EQ(x + y + w + hh, 0);
    // Depth was noted at the grab and is still answered after the pixmap is gone, unlike the
    // address, the device name and the clip list.
    EXPECT_EQ(dgai_pix_depth(p), 24);
    EXPECT_EQ(dgai_pix_devfd(p), 0);
    int info = 0;
    dgai_pix_set_client_infop(p, &info);
    EXPECT_EQ(dgai_pix_get_client_infop(p), &info);
    release(p, 0x500020);
}

// A width of 0 is not a reason to refuse the grab, unlike the faulty headers above. The pixmap
// counts as empty and has no clip list, yet its bounding box call returns 4, where a zombie's
// returns 0.
TEST_F(DgaPixmaps, ZeroWidthIsEmpty) {
    uint32_t token = dgatest::uniqueToken();
    auto f = file(token);
    PixmapSpec zero = spec(0x500030);
    zero.width = 0;
    f->add(zero);
    DgaPixmap p = grab(token, 0x500030);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(dgai_pix_empty(p), 1);
    EXPECT_EQ(dgai_pix_clipinfo(p), nullptr);
    int x, y, w, h;
    EXPECT_EQ(dgai_pix_bbox(p, &x, &y, &w, &h), 4);
    EXPECT_EQ(w, 0);
    release(p, 0x500030);
}

TEST_F(DgaPixmaps, DrawableGrabOfAPixmap) {
    uint32_t token = dgatest::uniqueToken();
    auto f = file(token);
    f->add(spec(0x500040));
    // The word at byte 12 of the reply tells what the drawable is. With 1 the client takes the
    // pixmap path, and the record comes back with kind 1.
    s_.server.script(21, Answer::reply(token).with(12, 1));
    s_.server.clearLog();
    DgaRecordHead* r = XDgaGrabDrawable(s_.dpy.get(), 0x500040);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->kind, 1);
    EXPECT_EQ(dgai_pix_display(r), s_.dpy.get());
    EXPECT_EQ(glanthe::dgai_pixlist_count(s_.dpy.get(), 0x500040), 1);
    EXPECT_EQ(XDgaUnGrabDrawable(dga_pix_grab(0, 0)), 0);  // no record
    s_.server.script(22, Answer::reply(1));
    EXPECT_EQ(XDgaUnGrabDrawable(r), 1);
    EXPECT_EQ(glanthe::dgai_pixlist_count(s_.dpy.get(), 0x500040), 0);
    std::vector<int> minors;
    for (const dgatest::Request& q : s_.server.extensionLog())
        if (q.minor != 18) minors.push_back(q.minor);  // the version query comes first
    // The server's grab, the folder query, then the ungrab. A drawable grab is returned with
    // request 22, not the pixmap's own 20, and the call without a record above sent nothing.
    EXPECT_EQ(minors, (std::vector<int>{21, 17, 22}));
    EXPECT_EQ(dgatest::mappedCount(f->path()), 0);

    // A pixmap the client side cannot grab is given back at once.
    PixmapFile bad(s_.pixmapPath(token + 1));
    s_.server.script(21, Answer::reply(token + 1).with(12, 1));
    s_.server.clearLog();
    // The file exists but holds no entry. The folder is asked for again since no pixmap is held by
    // now, the search fails, and request 22 follows at once.
    EXPECT_EQ(XDgaGrabDrawable(s_.dpy.get(), 0x500041), nullptr);
    minors.clear();
    for (const dgatest::Request& q : s_.server.extensionLog()) minors.push_back(q.minor);
    EXPECT_EQ(minors, (std::vector<int>{21, 17, 22}));
    EXPECT_EQ(glanthe::dgai_pixlist_count(s_.dpy.get(), 0x500041), 0);
}

// A program run against a stand-in server names the lock device's stand-in in the environment.
TEST(DgaWinlockPaths, StandInFromTheEnvironmentComesFirst) {
    // Turns a failing index into "-", so an index past the end of the list can be compared like
    // any other answer.
    auto path = [](int i) {
        char buf[64];
        return vq_winlock_path(i, buf, sizeof buf) == 0 ? std::string(buf) : std::string("-");
    };
    // A list set by a test hides the environment and the built-in names, so it has to be cleared
    // before either can be seen.
    vq_winlock_set_paths(nullptr, 0);
    unsetenv("VQ_WINLOCK_DEVICE");
    EXPECT_EQ(vq_winlock_path_count(), 2);
    EXPECT_EQ(path(0), "/dev/winlock");
    EXPECT_EQ(path(1), "/dev/mardik0");
    setenv("VQ_WINLOCK_DEVICE", "/tmp/stand-in", 1);
    EXPECT_EQ(vq_winlock_path_count(), 3);
    EXPECT_EQ(path(0), "/tmp/stand-in");
    EXPECT_EQ(path(1), "/dev/winlock");
    EXPECT_EQ(path(2), "/dev/mardik0");
    EXPECT_EQ(path(3), "-");
    const char* set[] = {"/tmp/set-by-a-test"};
    vq_winlock_set_paths(set, 1);  // a test's list wins
    EXPECT_EQ(vq_winlock_path_count(), 1);
    EXPECT_EQ(path(0), "/tmp/set-by-a-test");
    unsetenv("VQ_WINLOCK_DEVICE");
    const char* back[] = {winlock().path().c_str()};
    vq_winlock_set_paths(back, 1);
}

}  // namespace
