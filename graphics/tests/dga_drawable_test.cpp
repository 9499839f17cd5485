// Windows grabbed as drawables: the grab and ungrab through the generic requests, the drawable
// update over scripted changes of the live page (multibuffer sets appearing, replaced and gone, the
// member the client draws into, overlays, device information, hostile counts and indices), and the
// drawable interface over record kinds, current members and gone drawables.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "grab_session.h"
#include "pix_record.h"
#include "vqtest/stdout_capture.h"
#include "win_record.h"

namespace {

using dgatest::Answer;
using dgatest::GrabSession;
using dgatest::MultibufferSpec;
using dgatest::PixmapFile;
using dgatest::PixmapSpec;
namespace wg = dgatest::wg;
namespace px = dgatest::px;

constexpr uint32_t kPixLockOffset = 4096 + 16;
constexpr uint32_t kBufferPixmap = 0x600001;  // ids of the non-viewable buffers' pixmaps
constexpr uint32_t kHeaders[2] = {0x10000, 0x20000};

dgatest::DeviceFile& winlock() {
    return dgatest::winlockStandIn();
}

class DgaDrawables : public ::testing::Test {
  protected:
    void SetUp() override {
        dga_init_version(1);
        ASSERT_TRUE(winlock().ok());
        ASSERT_TRUE(s_.dpy);
        s_.server.setDefault(22, Answer::reply(1));
        pixToken_ = dgatest::uniqueToken();
        pixfile_ = std::make_unique<PixmapFile>(s_.pixmapPath(pixToken_));
        for (int i = 0; i < 2; i++) {
            PixmapSpec p;
            p.id = kBufferPixmap + static_cast<uint32_t>(i);
            p.entry = 2 + i;
            p.header = kHeaders[i];
            p.width = 100;
            p.height = 50;
            p.line_bytes = 400;
            p.lock_offset = kPixLockOffset;
            pixfile_->add(p);
        }
    }
    void TearDown() override {
        while (!grabbed_.empty()) ungrab(grabbed_.back());
        EXPECT_EQ(glanthe::dgai_window_count(), 0u);
        EXPECT_EQ(glanthe::dgai_pixmap_count(), 0u);
        EXPECT_EQ(glanthe::dgai_shpx_client_count(), 0);
        EXPECT_EQ(glanthe::dgai_winlist_length(), 0u);
        EXPECT_EQ(glanthe::dgai_pixlist_length(), 0u);
        EXPECT_EQ(dgatest::mappedCount(pixfile_->path()), 0);
        if (page_) {
            EXPECT_EQ(dgatest::mappedCount(page_->path()), 0);
        }
    }
    // The set of two buffers: bit i of mask makes buffer i the window, else it is pixmap i.
    MultibufferSpec set(uint32_t mask, int16_t display = 0) {
        MultibufferSpec m;
        m.count = 2;
        m.viewable_mask = mask;
        m.pixmap_token = pixToken_;
        m.ids[0] = kBufferPixmap;
        m.ids[1] = kBufferPixmap + 1;
        m.display = display;
        return m;
    }
    // Grabs the root window as a drawable of the type (a new token), the page's set published
    // first when given.
    DgaRecordHead* grab(int type, const MultibufferSpec* with_set = nullptr) {
        token_ = dgatest::uniqueToken();
        page_ = std::make_unique<dgatest::WindowPage>(token_, s_.spec());
        if (with_set) dgatest::publishSet(*page_, *with_set);
        s_.server.script(21, Answer::reply(token_).with(12, static_cast<uint32_t>(type)));
        DgaRecordHead* r = XDgaGrabDrawable(s_.dpy.get(), GrabSession::kWindow);
        if (r) grabbed_.push_back(r);
        return r;
    }
    void ungrab(DgaRecordHead* r) {
        for (auto it = grabbed_.begin(); it != grabbed_.end(); ++it) {
            if (*it == r) {
                grabbed_.erase(it);
                break;
            }
        }
        EXPECT_EQ(XDgaUnGrabDrawable(r), 1);
    }
    std::vector<int> minors() {
        std::vector<int> m;
        for (const dgatest::Request& q : s_.server.extensionLog())
            if (q.minor != 18) m.push_back(q.minor);
        return m;
    }
    size_t header(int i, size_t off) const { return kHeaders[i] + off; }

    GrabSession s_;
    uint32_t token_ = 0;
    uint32_t pixToken_ = 0;
    std::unique_ptr<dgatest::WindowPage> page_;
    std::unique_ptr<PixmapFile> pixfile_;
    std::vector<DgaRecordHead*> grabbed_;
};

TEST_F(DgaDrawables, WindowGrabAndUngrab) {
    s_.server.clearLog();
    DgaRecordHead* r = grab(0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->kind, 0);
    EXPECT_EQ(dga_draw_type(r), 0);
    EXPECT_EQ(dga_draw_id(r), GrabSession::kWindow);
    EXPECT_EQ(dga_draw_display(r), s_.dpy.get());
    EXPECT_EQ(glanthe::dgai_winlist_count(s_.dpy.get(), GrabSession::kWindow), 1);
    EXPECT_EQ(r->update, &dgai_mbsmemb_update);
    EXPECT_EQ(r->unlock, &dgai_unlock);
    EXPECT_EQ(__atomic_load_n(&dgaMTOn, __ATOMIC_ACQUIRE), 0);
    ungrab(r);
    EXPECT_EQ(minors(), (std::vector<int>{21, 22}));
    EXPECT_EQ(s_.server.extensionLog().back().args, std::vector<uint32_t>{GrabSession::kWindow});
    EXPECT_EQ(glanthe::dgai_winlist_count(s_.dpy.get(), GrabSession::kWindow), 0);

    // A multibuffered window; a type the library does not know is given back at once.
    MultibufferSpec m = set(1);
    DgaRecordHead* mb = grab(2, &m);
    ASSERT_NE(mb, nullptr);
    EXPECT_EQ(dga_draw_type(mb), 2);
    EXPECT_EQ(glanthe::dgai_pixmap_count(), 1u);  // buffer 1 is a pixmap
    EXPECT_EQ(dgatest::mappedCount(pixfile_->path()), 1);
    ungrab(mb);
    s_.server.clearLog();
    EXPECT_EQ(grab(5), nullptr);
    EXPECT_EQ(minors(), (std::vector<int>{21, 22}));
}

TEST_F(DgaDrawables, SecondGrabOfATokenSharesTheSetAndTurnsOnPerWindowLocking) {
    MultibufferSpec m = set(1);
    DgaRecordHead* first = grab(2, &m);
    ASSERT_NE(first, nullptr);
    s_.server.script(21, Answer::reply(token_).with(12, 2));
    DgaRecordHead* second = XDgaGrabDrawable(s_.dpy.get(), GrabSession::kWindow);
    ASSERT_NE(second, nullptr);
    grabbed_.push_back(second);
    EXPECT_EQ(__atomic_load_n(&dgaMTOn, __ATOMIC_ACQUIRE), 1);
    EXPECT_EQ(glanthe::dgai_win_record(first)->mbset, glanthe::dgai_win_record(second)->mbset);
    EXPECT_EQ(glanthe::dgai_win_record(first)->mbset->refs, 2);
    EXPECT_EQ(glanthe::dgai_window_count(), 1u);
    EXPECT_EQ(glanthe::dgai_pixmap_count(), 1u);
    ungrab(first);
    EXPECT_EQ(glanthe::dgai_win_record(second)->mbset->refs, 1);
    EXPECT_EQ(glanthe::dgai_pixmap_count(), 1u);
    // With per-window locking the update runs under the token's mutex inside the client's lock.
    dga_record_lock(second);
    dga_record_unlock(second);
    int reason = 0;
    EXPECT_EQ(dga_draw_sitechg(second, &reason), 1);
    EXPECT_EQ(reason, 1);
}

TEST_F(DgaDrawables, FirstDrawableGrabChecksTheSizeWordOfAPlainlyGrabbedToken) {
    ASSERT_TRUE(s_.grab());  // a plain grab of its own token
    s_.page->set32(wg::kSizeCheck, 2000);
    s_.server.script(21, Answer::reply(s_.token).with(12, 0));
    s_.server.clearLog();
    vqtest::OutputCapture err(2);
    EXPECT_EQ(XDgaGrabDrawable(s_.dpy.get(), GrabSession::kWindow), nullptr);
    EXPECT_EQ(err.text(),
              "wx_grab: mismatch on shared WXINFO size info page is 2000 sizeof is 2008 \n");
    EXPECT_EQ(minors(), (std::vector<int>{21, 22}));
    EXPECT_EQ(glanthe::dgai_winlist_count(s_.dpy.get(), GrabSession::kWindow),
              1);  // the plain grab's

    // With the size word right, the drawable record is a copy of the plain one.
    s_.page->set32(wg::kSizeCheck, 2008);
    s_.server.script(21, Answer::reply(s_.token).with(12, 0));
    DgaRecordHead* r = XDgaGrabDrawable(s_.dpy.get(), GrabSession::kWindow);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(glanthe::dgai_win_record(r)->page, glanthe::dgai_win_record(s_.win)->page);
    EXPECT_EQ(dgai_mbsmemb_update(r, -1), 0x80);
    EXPECT_EQ(XDgaUnGrabDrawable(r), 1);
    dga_win_ungrab(s_.win, 1);
    s_.win = nullptr;
    s_.server.script(12, Answer::reply(1));
    XDgaUnGrabWindow(s_.dpy.get(), GrabSession::kWindow);
}

// One scripted change of the page between the first update (the first lock) and a second update
// of the member index.
struct Scenario {
    const char* name;
    int type;
    int set_mask;  // the set published before the grab (-1: none)
    std::function<void(dgatest::ServerFile&, const MultibufferSpec&)> change;
    short index;
    uint32_t flags;  // of the second update
    int reason;      // site-change reason left for dga_draw_sitechg
    int kind;        // set-change kind left for dga_draw_mbchg
};

TEST_F(DgaDrawables, UpdateScenarios) {
    using Page = dgatest::ServerFile;
    using Set = MultibufferSpec;
    const Scenario scenarios[] = {
        {"nothing changed", 0, -1, [](Page&, const Set&) {}, -1, 0, 0, 0},
        {"zombie word", 0, -1, [](Page& p, const Set&) { p.set32(wg::kZombie, 1), bump(p); }, -1,
         0x91, 2, 0},
        {"clip of the window", 0, -1,
         [](Page& p, const Set&) { static_cast<dgatest::WindowPage&>(p).clipChanged(); }, -1, 0x01,
         0, 0},
        {"device information of the window", 0, -1,
         [](Page& p, const Set&) { bump(p, wg::kDevInfoCounter); }, -1, 0x100, 0, 0},
        // Subject moves to buffer 0 (0x47), the set changed (0x27), buffer 0's first visit.
        {"a set appears", 0, -1, [](Page& p, const Set& m) { publishSet(p, m); }, -1, 0xE7, 1, 1},
        {"the set goes away", 2, 3, [](Page& p, const Set&) { withdrawSet(p); }, -1, 0xA7, 5, 2},
        {"a new generation replaces the set", 2, 3, [](Page& p, const Set& m) { publishSet(p, m); },
         -1, 0xE7, 1, 3},
        {"lock subject fixed: buffer 1 shown is drawn through the window", 2, 3,
         [](Page& p, const Set&) {
             p.set8(wg::kSubjectFixed, 1);
             p.set16(wg::kDisplayBuffer, 1);
         },
         1, 0x87, 5, 0},
        {"lock subject not fixed: buffer 1 is drawn", 2, 3,
         [](Page& p, const Set&) { p.set16(wg::kDisplayBuffer, 1); }, 1, 0x87, 1, 0},
        {"overlay state", 2, 3,
         [](Page& p, const Set&) {
             p.set32(wg::kOverlayState, 1);
             p.set32(wg::kOverlayUpdate, 1);
             bump(p);
         },
         -1, 0x200, 0, 0},
        // The partial set is destroyed and the update reports the drawable gone.
        {"a buffer pixmap cannot be grabbed", 0, -1,
         [](Page& p, const Set& m) {
             Set bad = m;
             bad.viewable_mask = 0;
             bad.ids[1] = 0x6000ff;  // not in the file
             publishSet(p, bad);
         },
         -1, 0x97, 2, 0},
        {"buffer count 17", 0, -1,
         [](Page& p, const Set& m) {
             Set bad = m;
             bad.count = 17;
             publishSet(p, bad);
         },
         -1, 0x97, 2, 0},
        {"buffer count -1", 0, -1,
         [](Page& p, const Set& m) {
             Set bad = m;
             bad.count = -1;
             publishSet(p, bad);
         },
         -1, 0x97, 2, 0},
        {"display buffer 40", 0, -1,
         [](Page& p, const Set& m) {
             Set bad = m;
             bad.display = 40;
             publishSet(p, bad);
         },
         -1, 0xB7, 2, 1},
        {"a non-viewable buffer shown in the window update", 0, -1,
         [](Page& p, const Set& m) {
             Set bad = m;
             bad.viewable_mask = 2;
             publishSet(p, bad);
         },
         -1, 0xF7, 2, 1},
        {"index 16", 2, 3, [](Page&, const Set&) {}, 16, 0x91, 2, 0},
        {"index -3", 2, 3, [](Page&, const Set&) {}, -3, 0x91, 2, 0},
    };
    for (const Scenario& sc : scenarios) {
        SCOPED_TRACE(sc.name);
        Set m = set(sc.set_mask < 0 ? 3u : static_cast<uint32_t>(sc.set_mask));
        DgaRecordHead* r = grab(sc.type, sc.set_mask < 0 ? nullptr : &m);
        ASSERT_NE(r, nullptr);
        // The first lock: the window's first visit.
        EXPECT_EQ(dgai_mbsmemb_update(r, -1), 0x80);
        int reason = -1;
        EXPECT_EQ(dga_draw_sitechg(r, &reason), 1);
        EXPECT_EQ(reason, 1);
        EXPECT_EQ(dga_draw_sitechg(r, &reason), 0);
        EXPECT_EQ(reason, 0);
        glanthe::WinRecord* w = glanthe::dgai_win_record(r);
        uint32_t counts[2 * 17];
        std::memcpy(counts, w->buffer_last, sizeof w->buffer_last);
        std::memcpy(counts + 17, w->mt_last, sizeof w->mt_last);
        uint16_t write_buffer = page_->get16(wg::kWriteBuffer);

        sc.change(*page_, m);
        EXPECT_EQ(static_cast<uint32_t>(dgai_mbsmemb_update(r, sc.index)), sc.flags);
        EXPECT_EQ(dga_draw_sitechg(r, &reason), sc.reason != 0);
        EXPECT_EQ(reason, sc.reason);
        int kind = -1;
        EXPECT_EQ(dga_draw_mbchg(r, &kind), sc.kind != 0);
        EXPECT_EQ(kind, sc.kind);
        if (sc.flags & 0x10) {
            // Gone: it answers as empty, and nothing of the buffers was written.
            EXPECT_EQ(dga_draw_devname(r), nullptr);
            EXPECT_EQ(dga_draw_clipinfo(r), nullptr);
            EXPECT_EQ(dga_draw_empty(r), 1);
            EXPECT_EQ(dga_draw_visibility(r), 2);
            EXPECT_EQ(dga_draw_site(r), 0);
            EXPECT_EQ(page_->get16(wg::kWriteBuffer), write_buffer);
            if (sc.index < -1 || sc.index > 15) {
                EXPECT_EQ(std::memcmp(counts, w->buffer_last, sizeof w->buffer_last), 0);
                EXPECT_EQ(std::memcmp(counts + 17, w->mt_last, sizeof w->mt_last), 0);
            }
        }
        if (sc.flags & 0x200) {
            EXPECT_EQ(dga_draw_ovlstatechg(r), 1);
            EXPECT_EQ(dga_draw_ovlstatechg(r), 0);
            EXPECT_EQ(dga_draw_ovlstate(r), 1);
            EXPECT_EQ(page_->get32(wg::kOverlayUpdate), 0u);  // written after the update
        }
        ungrab(r);
        EXPECT_EQ(glanthe::dgai_pixmap_count(), 0u);
        EXPECT_EQ(glanthe::dgai_pixlist_length(), 0u);
    }
}

TEST_F(DgaDrawables, ViewableBuffersKeepTheirCountsPerBuffer) {
    MultibufferSpec m = set(3);
    DgaRecordHead* r = grab(2, &m);
    ASSERT_NE(r, nullptr);
    // First visits of buffer 0 and 1 (the clip counter is new to each).
    EXPECT_EQ(dgai_mbsmemb_update(r, 0), 0x87);
    EXPECT_EQ(dgai_mbsmemb_update(r, 1), 0x87);
    EXPECT_EQ(dgai_mbsmemb_update(r, 0), 0);
    page_->clipChanged();
    EXPECT_EQ(dgai_mbsmemb_update(r, 0), 0x01);
    EXPECT_EQ(dgai_mbsmemb_update(r, 0), 0);
    EXPECT_EQ(dgai_mbsmemb_update(r, 1), 0x01);  // buffer 1 had not seen it yet
    EXPECT_EQ(dgai_mbsmemb_update(r, 1), 0);
    // The member's last count is what the client's drawing code compares.
    EXPECT_EQ(glanthe::dgai_win_record(r)->buffer_part[1], page_->get32(wg::kWindowCounter));
}

TEST_F(DgaDrawables, NonViewableBufferIsASharedPixmap) {
    MultibufferSpec m = set(1);  // buffer 1 is pixmap 1
    DgaRecordHead* r = grab(2, &m);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(dgai_mbsmemb_update(r, -1), 0x80);
    // First visit: everything of the pixmap is new, and the member left the screen (0x01).
    EXPECT_EQ(dgai_mbsmemb_update(r, 1), 0x18F);
    EXPECT_EQ(dgai_mbsmemb_update(r, 1), 0);
    pixfile_->add32(header(1, px::kDevInfoCounter), 1);
    EXPECT_EQ(dgai_mbsmemb_update(r, 1), 0x100);
    EXPECT_EQ(dga_draw_devinfochg(r), 1);
    EXPECT_EQ(dga_draw_devinfochg(r), 0);
    pixfile_->add32(header(1, px::kCacheCounter), 1);
    EXPECT_EQ(dgai_mbsmemb_update(r, 1), 0x88);
    int reason = 0;
    EXPECT_EQ(dga_draw_sitechg(r, &reason), 1);
    EXPECT_EQ(reason, 4);
    // The window's own update has nothing to report when the client comes back to it.
    EXPECT_EQ(dgai_mbsmemb_update(r, -1), 0);
    pixfile_->set8(header(1, px::kZombie), 1);
    EXPECT_EQ(dgai_mbsmemb_update(r, 1), 0x91);
}

TEST_F(DgaDrawables, NotificationsTakeTheirFlags) {
    struct Seen {
        std::vector<std::string> calls;
    } seen;
    MultibufferSpec m = set(3);
    m.access_mode = 1;
    DgaRecordHead* r = grab(2, &m);
    ASSERT_NE(r, nullptr);
    dga_draw_sitesetnotify(
        r,
        [](DgaRecordHead*, int member, void* data, int reason) {
            static_cast<Seen*>(data)->calls.push_back("site " + std::to_string(member) + " " +
                                                      std::to_string(reason));
        },
        &seen);
    dga_draw_mbsetnotify(
        r,
        [](DgaRecordHead*, void* data, int kind) {
            static_cast<Seen*>(data)->calls.push_back("set " + std::to_string(kind));
        },
        &seen);
    dga_draw_mbsetrendbufnotify(
        r,
        [](DgaRecordHead*, int buffer, void* data) {
            static_cast<Seen*>(data)->calls.push_back("render " + std::to_string(buffer));
        },
        &seen);
    dga_draw_ovlstatesetnotify(
        r,
        [](DgaRecordHead*, void* data, int state) {
            static_cast<Seen*>(data)->calls.push_back("overlay " + std::to_string(state));
        },
        &seen);
    DgaSiteNotifyFunc f = nullptr;
    void* d = nullptr;
    dga_draw_sitegetnotify(r, &f, &d);
    EXPECT_NE(f, nullptr);
    EXPECT_EQ(d, &seen);

    // The first lock runs the update through the record's leading members.
    dga_record_lock(r);
    dga_record_unlock(r);
    // The display buffer moves to 1 with the server's write buffer at 0: the render buffer
    // notification writes the member into the page.
    page_->set16(wg::kWriteBuffer, 0);
    m.display = 1;
    publishSet(*page_, m);
    page_->set32(wg::kOverlayState, 0);
    EXPECT_EQ(dgai_mbsmemb_update(r, -1), 0x47);  // the notified flags are taken
    EXPECT_EQ(page_->get16(wg::kWriteBuffer), 1);
    page_->set32(wg::kOverlayState, 3);
    page_->set32(wg::kOverlayUpdate, 7);
    bump(*page_);
    EXPECT_EQ(dgai_mbsmemb_update(r, -1), 0);
    EXPECT_EQ(page_->get32(wg::kOverlayUpdate), 0u);
    EXPECT_EQ(seen.calls, (std::vector<std::string>{"site -1 1", "render 1", "set 3", "site 1 1",
                                                    "overlay 3"}));
    // Overlay state 2: the update word is left to the server.
    page_->set32(wg::kOverlayState, 2);
    page_->set32(wg::kOverlayUpdate, 7);
    bump(*page_);
    dgai_mbsmemb_update(r, -1);
    EXPECT_EQ(page_->get32(wg::kOverlayUpdate), 7u);
}

// Every dga_draw_* answer of a record in one state, as text, so that states compare as rows.
std::string answers(DgaRecordHead* r, bool window_half) {
    std::string out;
    auto put = [&](const char* name, long long v) {
        out += name;
        out += "=" + std::to_string(v) + " ";
    };
    auto ptr = [](const void* p) { return static_cast<long long>(reinterpret_cast<intptr_t>(p)); };
    int x = -9, y = -9, w = -9, h = -9;
    if (window_half) {
        put("display", ptr(dgai_mbsmemb_display(r)));
        put("devname", ptr(dgai_mbsmemb_devname(r)));
        put("devfd", dgai_mbsmemb_devfd(r));
        put("depth", dgai_mbsmemb_depth(r));
        put("devinfo", ptr(dgai_mbsmemb_devinfo(r)));
        put("site", dgai_mbsmemb_site(r));
        put("address", ptr(dgai_mbsmemb_address(r)));
        put("linebytes", dgai_mbsmemb_linebytes(r));
        put("bpp", dgai_mbsmemb_bitsperpixel(r));
        put("bboxh", dgai_mbsmemb_bbox(r, &x, &y, &w, &h));
        put("visibility", dgai_mbsmemb_visibility(r));
        put("empty", dgai_mbsmemb_empty(r));
        put("clipinfo", ptr(dgai_mbsmemb_clipinfo(r)));
        put("singlerect", dgai_mbsmemb_singlerect(r));
        put("obscured", dgai_mbsmemb_obscured(r));
        put("border", dgai_mbsmemb_borderwidth(r));
        put("rtnactive", dgai_mbsmemb_rtnactive(r));
        put("rtnpixels", ptr(dgai_mbsmemb_rtnpixels(r)));
        put("accessmode", dgai_mbsmemb_mbaccessmode(r));
        put("sitetypeconst", dgai_mbsmemb_mbsitetypeconst(r));
        put("ovlstate", dgai_mbsmemb_ovlstate(r));
    } else {
        put("display", ptr(dga_draw_display(r)));
        put("devname", ptr(dga_draw_devname(r)));
        put("devfd", dga_draw_devfd(r));
        put("depth", dga_draw_depth(r));
        put("devinfo", ptr(dga_draw_devinfo(r)));
        put("site", dga_draw_site(r));
        put("address", ptr(dga_draw_address(r)));
        put("linebytes", dga_draw_linebytes(r));
        put("bpp", dga_draw_bitsperpixel(r));
        put("bboxh", dga_draw_bbox(r, &x, &y, &w, &h));
        put("visibility", dga_draw_visibility(r));
        put("empty", dga_draw_empty(r));
        put("clipinfo", ptr(dga_draw_clipinfo(r)));
        put("singlerect", dga_draw_singlerect(r));
        put("obscured", dga_draw_obscured(r));
        put("border", dga_draw_borderwidth(r));
        put("rtnactive", dga_draw_rtnactive(r));
        put("rtnpixels", ptr(dga_draw_rtnpixels(r)));
        put("accessmode", dga_draw_mbaccessmode(r));
        put("sitetypeconst", dga_draw_mbsitetypeconst(r));
        put("ovlstate", dga_draw_ovlstate(r));
    }
    put("x", x);
    put("y", y);
    put("w", w);
    put("h", h);
    return out;
}

TEST_F(DgaDrawables, InterfaceOverKindsMembersAndGone) {
    MultibufferSpec m = set(1);  // buffer 0 the window, buffer 1 a 100 x 50 pixmap
    m.site_const = 1;
    m.access_mode = 2;
    DgaRecordHead* mbw = grab(2, &m);
    ASSERT_NE(mbw, nullptr);
    uint8_t* wpage = glanthe::dgai_win_record(mbw)->page;
    dgatest::WindowPage* mbpage = page_.release();
    DgaRecordHead* win = grab(0);
    ASSERT_NE(win, nullptr);
    DgaPixmap pix = glanthe::dgai_win_record(mbw)->mbset->pixmaps[1];
    const void* pixels = dga_pix_pixels(pix);
    const std::string dev = s_.device.path();

    struct Row {
        const char* name;
        DgaRecordHead* record;
        short member;  // -2: no update yet
        bool gone;
        // address, linebytes, site, bbox height, empty, singlerect, obscured, visibility,
        // border, ovlstate, sitetypeconst, db write answer, db write inquire
        const void* address;
        int linebytes, site, height, empty, singlerect, obscured, visibility, border, ovlstate,
            sitetype, db_write, db_inquire;
    };
    // The page's clip is one rectangle (y 20..70, x 10..110) equal to the box: obscured 1 and
    // visibility 0 on screen.
    const Row rows[] = {
        {"window, no member yet", win, -2, false, nullptr, 0, 0, 0, 1, 1, 0, 0, 0, 2, 1, -2, -1},
        {"window", win, -1, false, nullptr, 0, 1, 50, 0, 1, 1, 0, 2, 2, 1, 0, 0},
        {"window, gone", win, -1, true, nullptr, 0, 0, 0, 1, 1, 1, 2, 0, 2, 1, 0, 0},
        {"multibuffered, no member yet", mbw, -2, false, nullptr, 0, 0, 0, 1, 1, 0, 0, 0, 2, 1, -2,
         -1},
        {"multibuffered, window", mbw, -1, false, nullptr, 0, 1, 50, 0, 1, 1, 0, 2, 0, 1, 0, 0},
        {"multibuffered, viewable buffer", mbw, 0, false, nullptr, 0, 1, 50, 0, 1, 1, 0, 0, 0, 1, 0,
         -1},
        {"multibuffered, non-viewable buffer", mbw, 1, false, pixels, 400, 2, 50, 0, 1, 0, 0, 0, 0,
         1, 1, -1},
        {"multibuffered, gone", mbw, 1, true, nullptr, 0, 0, 0, 1, 1, 1, 2, 0, 2, 1, 1, -1},
        {"pixmap", pix, -1, false, pixels, 400, 2, 50, 0, 1, 0, 0, 0, 2, 0, 1, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DgaRecordHead* r = row.record;
        dgatest::WindowPage* p = r == mbw ? mbpage : page_.get();
        if (row.member != -2 && r->kind == 0) {
            if (row.gone) {
                p->set32(wg::kZombie, 1);
                bump(*p);
            }
            dgai_mbsmemb_update(r, row.member);
        }
        EXPECT_EQ(dga_draw_address(r), row.address);
        EXPECT_EQ(dga_draw_linebytes(r), row.linebytes);
        EXPECT_EQ(dga_draw_bitsperpixel(r), row.address ? 32 : 0);
        EXPECT_EQ(dga_draw_site(r), row.site);
        int x = -1, y = -1, w = -1, h = -1;
        dga_draw_bbox(r, &x, &y, &w, &h);
        EXPECT_EQ(h, row.height);
        EXPECT_EQ(w, row.height ? 100 : 0);
        EXPECT_EQ(dga_draw_empty(r) != 0, row.empty != 0);
        EXPECT_EQ(dga_draw_singlerect(r) != 0, row.singlerect != 0);
        EXPECT_EQ(dga_draw_obscured(r), row.obscured);
        EXPECT_EQ(dga_draw_visibility(r), row.visibility);
        EXPECT_EQ(dga_draw_borderwidth(r), row.border);
        EXPECT_EQ(dga_draw_ovlstate(r), row.ovlstate);
        EXPECT_EQ(dga_draw_mbsitetypeconst(r), row.sitetype);
        EXPECT_EQ(dga_draw_db_write(r, 0, nullptr, nullptr), row.db_write);
        EXPECT_EQ(dga_draw_db_write_inquire(r), row.db_inquire);
        EXPECT_EQ(dga_draw_devname(r) ? std::string(dga_draw_devname(r)) : "(null)",
                  row.gone       ? "(null)"
                  : r->kind == 1 ? "vqpix0"
                                 : dev);
        // The fixed answers of the double-buffer and retained forms off the window itself (a
        // gone window still has its double buffering, but no retained contents).
        bool into_window = r->kind == 0 && row.member == -1;
        if (!into_window) {
            EXPECT_EQ(dga_draw_db_grab(r, 2, nullptr, nullptr), 0);
            EXPECT_EQ(dga_draw_db_ungrab(r), 0);
            EXPECT_EQ(dga_draw_db_dbinfop(r), nullptr);
            EXPECT_EQ(dga_draw_db_interval_check(r), 1);
            EXPECT_EQ(dga_draw_db_display_done(r, 0, nullptr), 1);
            EXPECT_EQ(dga_draw_db_read_inquire(r), -1);
            EXPECT_EQ(dga_draw_db_display_inquire(r), -1);
            EXPECT_EQ(dga_draw_db_interval(r, 100), row.db_write);
        } else {
            EXPECT_EQ(dga_draw_db_dbinfop(r), dga_win_dbinfop(r));
        }
        if (!into_window || row.gone) {
            EXPECT_EQ(dga_draw_rtngrab(r), 0);
            EXPECT_EQ(dga_draw_rtnchg(r), 1);
            EXPECT_EQ(dga_draw_rtnactive(r), 0);
            EXPECT_EQ(dga_draw_widinfop(r), nullptr);
            short sw = -1, sh = -1;
            int lb = -1;
            EXPECT_EQ(dga_draw_rtndimensions(r, &sw, &sh, &lb), 0);
            EXPECT_EQ(sw + sh + lb, 0);
        } else {
            EXPECT_EQ(dga_draw_widinfop(r), dga_win_widinfop(r));
        }
        if (r->kind == 0) {
            // The window half answers the same under its own names.
            EXPECT_EQ(answers(r, true), answers(r, false));
            EXPECT_EQ(dga_draw_devinfo(r) == wpage + wg::kDeviceInfo, r == mbw && row.site == 1);
        }
        if (row.gone) {
            p->set32(wg::kZombie, 0);
            bump(*p);
            dgai_mbsmemb_update(r, row.member);
        }
    }
    EXPECT_EQ(dga_draw_type(pix), 1);
    EXPECT_EQ(dga_draw_type(mbw), 2);
    EXPECT_EQ(dga_draw_mbaccessmode(mbw), 2);
    EXPECT_EQ(dga_draw_mbaccessmode(win), 0);
    // The clip of the 100 x 50 buffer: one rectangle and the two end values.
    dgai_mbsmemb_update(mbw, 1);
    const int16_t* clip = static_cast<const int16_t*>(dga_draw_clipinfo(mbw));
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(std::vector<int16_t>(clip, clip + 6),
              (std::vector<int16_t>{0, 49, 0, 99, int16_t(0x8001), int16_t(0x8000)}));
    // Client information is kept per record, for both halves.
    int mine = 0;
    dga_draw_set_client_infop(mbw, &mine);
    EXPECT_EQ(dga_draw_get_client_infop(mbw), &mine);
    EXPECT_EQ(dgai_mbsmemb_get_client_infop(mbw), &mine);
    dga_draw_set_client_infop(pix, &mine);
    EXPECT_EQ(dgai_pix_get_client_infop(pix), &mine);
    grabbed_.erase(grabbed_.begin());
    EXPECT_EQ(XDgaUnGrabDrawable(mbw), 1);
    EXPECT_EQ(dgatest::mappedCount(mbpage->path()), 0);
    delete mbpage;
}

}  // namespace
