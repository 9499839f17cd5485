// The plain window grab against the page writer's window and cursor pages and a stand-in frame
// buffer: the lock protocol, the clip list moving to the overflow area and back, the cursor, the
// inquiries at each page version, and grabs and ungrabs that share or release what they mapped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "dga_pages.h"
#include "glanthe.h"
#include "glanthe_int.h"
#include "vq_winlock.h"
#include "vqtest/stdout_capture.h"

namespace {

using dgatest::CursorPage;
using dgatest::CursorSpec;
using dgatest::DeviceFile;
using dgatest::WindowPage;
using dgatest::WindowSpec;
namespace wg = dgatest::wg;

constexpr uint32_t kLockOffset = 8192;

// gtest builds a new fixture object for each test, so each one starts with its own device file and
// no lock word left over from another test.
class DgaWindowTest : public ::testing::Test {
  protected:
    // The client version is set before the first grab. A failed ASSERT here makes gtest skip the
    // test body, so the bodies use device_ without checking it again.
    void SetUp() override {
        dga_init_version(1);
        ASSERT_TRUE(device_.ok());
    }
    // Returned by value, so a test changes its own copy. What the tests leave alone describes a
    // window of 100 by 50 at (10, 20), without a cursor page, clipped to one rectangle equal to
    // that box.
    WindowSpec spec() {
        WindowSpec s;
        s.device = device_.path();
        s.lock_offset = kLockOffset;
        return s;
    }
    // The page's base address, as the record hands out addresses in it.
    static uint8_t* pageOf(DgaWindow w) { return static_cast<uint8_t*>(dga_win_dbinfop(w)) - 184; }

    // Keeps a descriptor of its own open for the whole test, which is why the descriptor counts
    // below end at 1 and not at 0.
    DeviceFile device_{3 * 8192, "vqfb"};
};

// Follows one record through its whole life. The mapping counts are taken before and after, so a
// mapping left behind by the ungrab shows up as a count other than 0.
TEST_F(DgaWindowTest, GrabLockAndUngrab) {
    WindowPage page(dgatest::uniqueToken(), spec());
    // With -1 for the descriptor, the library opens the device named in the page itself.
    DgaWindow w = dga_win_grab(-1, static_cast<int>(page.token()));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->kind, 0);
    EXPECT_STREQ(dga_win_fbname(w), device_.path().c_str());
    EXPECT_GE(dga_win_devfd(w), 0);
    EXPECT_EQ(dgatest::mappedCount(page.path()), 1);
    // Lock and unlock pages: two mappings of the device at the lock offset.
    EXPECT_EQ(dgatest::mappedCount(device_.path()), 2);

    // The first lock runs the update; locks nest, only the outermost writes the lock words.
    dga_record_lock(w);
    EXPECT_EQ(device_.get32(kLockOffset), 1u);
    // Taking the lock brings the record level with the page: last_change now holds the page's
    // window counter.
    EXPECT_EQ(w->last_change, page.get32(wg::kWindowCounter));
    dga_record_lock(w);
    dga_record_unlock(w);
    // The depth went from 1 to 2 and back to 1, so the lock word must still be set; clearing it
    // here would release the window while the outer caller still draws.
    EXPECT_EQ(device_.get32(kLockOffset), 1u);
    dga_record_unlock(w);
    EXPECT_EQ(device_.get32(kLockOffset), 0u);
    EXPECT_EQ(w->lock_depth, 0);

    int x, y, width, height;
    // The height comes back as the return value; x, y and width go through the pointers.
    EXPECT_EQ(dga_win_bbox(w, &x, &y, &width, &height), 50);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    EXPECT_EQ(width, 100);

    // With 1 as second argument the descriptor the library opened is closed too, as the open count
    // below shows.
    dga_win_ungrab(w, 1);
    EXPECT_EQ(dgatest::mappedCount(page.path()), 0);
    EXPECT_EQ(dgatest::mappedCount(device_.path()), 0);
    EXPECT_EQ(dgatest::openCount(device_.path()), 1);  // the test's own descriptor
}

// Each row spoils one thing in an otherwise usable set-up. A grab must then return null, print
// nothing on stderr and hold the same files under /tmp/ as before, whatever step it had reached.
TEST_F(DgaWindowTest, UnusablePagesFailQuietlyAndLeaveNothing) {
    struct Case {
        const char* what;
        WindowSpec spec;
        size_t length;  // 0: as written
    };
    std::vector<Case> table;
    WindowSpec size2000 = spec();
    size2000.size_word = 2000;
    table.push_back({"size word 2000", size2000, 0});
    // One byte short of the 8192 bytes of the fixed part.
    table.push_back({"page shorter than 8192 bytes", spec(), 8191});
    WindowSpec no_device = spec();
    no_device.device = "/tmp/no-such-frame-buffer";
    table.push_back({"no device", no_device, 0});
    WindowSpec no_path = spec();
    no_path.device = "";
    table.push_back({"empty device path", no_path, 0});
    WindowSpec far_lock = spec();
    // 20480 leaves only 4096 bytes up to the end of the file at 24576, fewer than the lock pages
    // take.
    far_lock.lock_offset = 2 * 8192 + 4096;  // the lock pages would end past the device file
    table.push_back({"lock pages past the device", far_lock, 0});
    WindowSpec odd_lock = spec();
    odd_lock.lock_offset = 100;  // not a page boundary
    table.push_back({"unaligned lock offset", odd_lock, 0});
    WindowSpec no_cursor_page = spec();
    no_cursor_page.cursor = true;
    // A fresh id for which no CursorPage is created, so the window page names a cursor page that
    // does not exist.
    no_cursor_page.cursor_id = dgatest::uniqueToken();
    table.push_back({"cursor page missing", no_cursor_page, 0});
    for (const Case& c : table) {
        SCOPED_TRACE(c.what);
        WindowPage page(dgatest::uniqueToken(), c.spec);
        // Cut only after the page was written in full, so its contents are good and the length
        // alone is at fault.
        if (c.length) page.truncate(static_cast<off_t>(c.length));
        // Taken once the page exists, so the files the test itself holds appear in both lists and
        // cancel out.
        std::string before = dgatest::heldFiles("/tmp/");
        vqtest::OutputCapture err(2);
        EXPECT_EQ(dga_win_grab(-1, static_cast<int>(page.token())), nullptr);
        err.restore();
        EXPECT_EQ(err.text(), "");
        EXPECT_EQ(dgatest::heldFiles("/tmp/"), before);
    }
    // A cursor page with a bad magic.
    WindowSpec s = spec();
    s.cursor = true;
    s.cursor_id = dgatest::uniqueToken();
    CursorSpec cs;
    // The cursor page exists under the id the window page names; only the magic differs, so the
    // refusal has to come from looking inside it.
    cs.magic = 0x43555248;
    CursorPage cursor(s.cursor_id, cs);
    WindowPage page(dgatest::uniqueToken(), s);
    std::string before = dgatest::heldFiles("/tmp/");
    EXPECT_EQ(dga_win_grab(-1, static_cast<int>(page.token())), nullptr);
    EXPECT_EQ(dgatest::heldFiles("/tmp/"), before);
}

// Two grabs of one token give two records over one set of resources: the page mapping, the device
// descriptor and the mutex are shared, the client pointer is not. The shared part must last until
// the second ungrab.
TEST_F(DgaWindowTest, TwoPlainGrabsShareOnePage) {
    WindowPage page(dgatest::uniqueToken(), spec());
    int token = static_cast<int>(page.token());
    DgaWindow a = dga_win_grab(-1, token);
    DgaWindow b = dga_win_grab(-1, token);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(dgatest::mappedCount(page.path()), 1);
    EXPECT_EQ(dga_win_devfd(a), dga_win_devfd(b));
    EXPECT_EQ(a->mutex, b->mutex);
    // The answer is 1 while another record uses the same page, and 0 for the one left after the
    // first ungrab.
    EXPECT_EQ(dgai_win_check_multiple_grab(a, 0), 1);
    // Any non-null pointer would do; the point is that setting it on one record leaves the other's
    // null.
    dga_win_set_client_infop(a, &page);
    EXPECT_EQ(dga_win_get_client_infop(b), nullptr);

    // Asks for the device to be closed although the other record still uses it; the lock pages and
    // the page mapping must survive.
    dga_win_ungrab(a, 1);
    EXPECT_EQ(dgai_win_check_multiple_grab(b, 0), 0);
    // The second record keeps working.
    dga_record_lock(b);
    EXPECT_EQ(device_.get32(kLockOffset), 1u);
    dga_record_unlock(b);
    EXPECT_EQ(device_.get32(kLockOffset), 0u);
    // The output pointers may be null when only the height is wanted.
    EXPECT_EQ(dga_win_bbox(b, nullptr, nullptr, nullptr, nullptr), 50);
    EXPECT_EQ(dgatest::mappedCount(page.path()), 1);
    dga_win_ungrab(b, 1);
    EXPECT_EQ(dgatest::mappedCount(page.path()), 0);
    EXPECT_EQ(dgatest::mappedCount(device_.path()), 0);
    EXPECT_EQ(dgatest::openCount(device_.path()), 1);
}

// The server can move a clip list too long for the page to an area behind the fixed 8192 bytes.
// The client follows when it takes the lock, so each step changes the page first, then locks, then
// looks at the file length and the list address.
TEST_F(DgaWindowTest, ClipListMovesToTheOverflowAreaAndBack) {
    WindowSpec s = spec();
    s.shape = 0;  // a list, not one rectangle
    WindowPage page(dgatest::uniqueToken(), s);
    DgaWindow w = dga_win_grab(-1, static_cast<int>(page.token()));
    ASSERT_NE(w, nullptr);
    // Taken once and compared after each resize, so the checks also require the mapping to stay at
    // the same address.
    uint8_t* base = pageOf(w);
    EXPECT_EQ(dga_win_clipinfo(w), base + 2048);

    page.setOverflow(12000);
    dga_record_lock(w);
    // 8192 bytes of fixed part plus 12000 of overflow.
    EXPECT_EQ(page.size(), 20192);
    EXPECT_EQ(dga_win_clipinfo(w), base + 8192);
    EXPECT_EQ(dga_win_clipchg(w), 1);
    EXPECT_EQ(page.get32(wg::kFlags) & 1u, 0u);  // the client took the change
    // The first call reported the change and used it up; without a new one the answer is 0.
    EXPECT_EQ(dga_win_clipchg(w), 0);
    EXPECT_EQ(device_.get32(kLockOffset), 1u);  // the lock was taken again after the resize
    dga_record_unlock(w);
    // The overflow list is readable where the server put it.
    page.set32(8192 + 11996, 0x1234);
    uint32_t last;
    // 11996 + 4 = 12000, so this reads the last four bytes of the list and shows the mapping
    // reaches its end.
    std::memcpy(&last, static_cast<uint8_t*>(dga_win_clipinfo(w)) + 11996, 4);
    EXPECT_EQ(last, 0x1234u);

    page.clearOverflow();
    dga_record_lock(w);
    EXPECT_EQ(page.size(), 8192);
    EXPECT_EQ(dga_win_clipinfo(w), base + 2048);
    dga_record_unlock(w);

    // An overflow size past the mapping, or of no bytes at all: the in-page list stays, the file
    // keeps its length.
    for (uint32_t size : {0x40000u - 8192u + 1u, 0u}) {
        SCOPED_TRACE(size);
        page.setOverflow(size);
        dga_record_lock(w);
        EXPECT_EQ(page.size(), 8192);
        EXPECT_EQ(dga_win_clipinfo(w), base + 2048);
        dga_record_unlock(w);
    }
    // The largest list that fits the mapping is used.
    page.setOverflow(0x40000 - 8192);
    dga_record_lock(w);
    // 253952 + 8192 = 262144, exactly the end of the mapping.
    EXPECT_EQ(page.size(), 0x40000);
    EXPECT_EQ(dga_win_clipinfo(w), base + 8192);
    dga_record_unlock(w);
    dga_win_ungrab(w, 1);
}

// Offsets that lead outside the fixed part do not make the grab fail. Instead the window reads as
// fully clipped: no clip list, empty 0x80 and visibility 2, so a caller that respects the clip
// draws nothing.
TEST_F(DgaWindowTest, BadOffsetsFromTheServerEmptyTheWindow) {
    struct Case {
        // 8192 is the first offset past the fixed part. The eight-byte rectangle starts two bytes
        // after the shape offset, so 8183 would end it at 8193. 0xfffffff8 + 10 wraps to 2 in 32
        // bits, so a check on the wrapped sum would take it for a good offset.
        uint32_t clip_offset, shape_offset;
    } table[] = {{8192, 3000}, {0xffffffff, 3000}, {2048, 8183}, {2048, 0xfffffff8}};
    for (const Case& c : table) {
        SCOPED_TRACE(std::to_string(c.clip_offset) + "/" + std::to_string(c.shape_offset));
        WindowSpec s = spec();
        s.clip_offset = c.clip_offset;
        s.shape_offset = c.shape_offset;
        WindowPage page(dgatest::uniqueToken(), s);
        DgaWindow w = dga_win_grab(-1, static_cast<int>(page.token()));
        ASSERT_NE(w, nullptr);
        dga_record_lock(w);
        EXPECT_EQ(dga_win_clipinfo(w), nullptr);
        EXPECT_EQ(dga_win_empty(w), 0x80);
        EXPECT_EQ(dgai_win_visibility(w), 2);
        dga_record_unlock(w);
        dga_win_ungrab(w, 1);
    }
    // The last byte of the rectangle at the end of the fixed part is still inside.
    WindowSpec s = spec();
    // 8182 + 2 + 8 = 8192, so the rectangle ends exactly with the fixed part.
    s.shape_offset = 8182;
    WindowPage page(dgatest::uniqueToken(), s);
    DgaWindow w = dga_win_grab(-1, static_cast<int>(page.token()));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(dga_win_clipinfo(w), pageOf(w) + 8184);
    EXPECT_EQ(dga_win_empty(w), 0);
    dga_win_ungrab(w, 1);
}

TEST_F(DgaWindowTest, ShapeObscuredAndVisibility) {
    struct Case {
        const char* what;
        uint8_t shape;
        // In the order top, bottom, left, right, with the far edges exclusive: the box at (10, 20)
        // of 100 by 50 gives 20, 70, 10, 110.
        int16_t rect[4];
        // obscured is 1 when the single rectangle equals the box, the same case that gives
        // visibility 0. Visibility 1 is a partly visible window and 2 one with nothing to draw on;
        // a list counts as partly visible even where its rectangle equals the box.
        int single, empty, obscured, visibility;
    } table[] = {
        {"one rectangle equal to the box", 0x01, {20, 70, 10, 110}, 1, 0, 1, 0},
        {"one rectangle inside the box", 0x01, {20, 60, 10, 110}, 1, 0, 0, 1},
        {"a list", 0x00, {20, 70, 10, 110}, 0, 0, 0, 1},
        {"fully clipped", 0x80, {0, 0, 0, 0}, 0, 0x80, 0, 2},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.what);
        WindowSpec s = spec();
        s.shape = c.shape;
        std::memcpy(s.rect, c.rect, sizeof s.rect);
        WindowPage page(dgatest::uniqueToken(), s);
        DgaWindow w = dga_win_grab(-1, static_cast<int>(page.token()));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(dga_win_singlerect(w), c.single);
        EXPECT_EQ(dga_win_empty(w), c.empty);
        EXPECT_EQ(dga_win_obscured(w), c.obscured);
        EXPECT_EQ(dgai_win_visibility(w), c.visibility);
        if (c.single) {
            int16_t got[4];
            std::memcpy(got, dga_win_clipinfo(w), sizeof got);
            EXPECT_EQ(std::memcmp(got, c.rect, sizeof got), 0);
        }
        dga_win_ungrab(w, 1);
    }
}

// The page grew with its versions: a field that a version lacks must read as 0 or null, not as
// whatever bytes lie at its place.
TEST_F(DgaWindowTest, InquiriesAtEachPageVersion) {
    for (uint32_t version : {1u, 2u, 3u}) {
        SCOPED_TRACE(version);
        WindowSpec s = spec();
        s.version = version;
        s.box[0] = -5;  // signed in both widths
        WindowPage page(dgatest::uniqueToken(), s);
        DgaWindow w = dga_win_grab(-1, static_cast<int>(page.token()));
        ASSERT_NE(w, nullptr);
        uint8_t* base = pageOf(w);
        int x, y, width, height;
        EXPECT_EQ(dga_win_bbox(w, &x, &y, &width, &height), 50);
        EXPECT_EQ(x, -5);
        EXPECT_EQ(y, 20);
        EXPECT_EQ(width, 100);
        EXPECT_EQ(dga_win_depth(w), version >= 3 ? 24 : 0);
        EXPECT_EQ(dga_win_borderwidth(w), version >= 3 ? 2 : 0);
        EXPECT_EQ(dga_win_bboxinfop(w), version >= 2 ? base + 168 : nullptr);
        EXPECT_EQ(dga_win_widinfop(w), base + 160);
        // pageOf derives base from this same address, so comparing pointers would prove nothing.
        // Writing through the page at 184 and reading through the pointer does.
        page.set16(184, 2);  // the buffer count, read through the handed-out address
        EXPECT_EQ(*static_cast<uint16_t*>(dga_win_dbinfop(w)), 2);
        // The change counter: the window's from version 2, the clip's below.
        EXPECT_EQ(w->change_counter,
                  reinterpret_cast<volatile uint32_t*>(base + (version >= 2 ? 408 : 120)));
        EXPECT_EQ(dga_win_cursactive(w), 0);
        EXPECT_EQ(dga_win_curschg(w), 0);  // no cursor page: never a change
        EXPECT_EQ(dga_win_rtnchg(w), 0);
        // The first question after a grab reports a change even though the server made none, so a
        // new client always reads the list once.
        EXPECT_EQ(dga_win_clipchg(w), 1);
        EXPECT_EQ(dga_win_clipchg(w), 0);
        page.clipChanged();
        EXPECT_EQ(dga_win_clipchg(w), 1);
        EXPECT_EQ(dga_win_obscured(w), 0);  // the box starts at -5, the rectangle at 10
        dga_win_ungrab(w, 1);
    }
}

struct Seen {
    int calls = 0;
    int x = 0, y = 0;
    DgaCursorImage image{};
};

// Copies the image record, so the test can check it once the update has returned. The call count
// tells a callback that never ran from one that ran twice.
void onCursor(void* data, DgaWindow, int x, int y, const DgaCursorImage* image) {
    auto* seen = static_cast<Seen*>(data);
    seen->calls++;
    seen->x = x;
    seen->y = y;
    seen->image = *image;
}

// A removal request is answered in every case: the request word is cleared and the counter rises
// by one. The callback runs only where the window box meets the cursor and its image record lies
// within the page.
TEST_F(DgaWindowTest, CursorIsTakenDownWhenItOverlapsTheWindow) {
    struct Case {
        // The cursor is 16 by 16 at (100, 100), so its far corner is 116, and a box that starts
        // there still counts as overlapping. In the last row 50 + 2147483647 would wrap to
        // -2147483599 in an int and the overlap would be missed.
        int32_t box[4];
        uint32_t image_offset;
        int ran;
    } table[] = {
        {{0, 0, 50, 50}, 64, 0},                    // the cursor at (100, 100) lies outside
        {{90, 90, 50, 50}, 64, 1},                  // overlaps
        {{116, 116, 5, 5}, 64, 1},                  // touches the cursor's far corner
        {{90, 90, 50, 50}, 8181, 0},                // the image record would leave the page
        {{50, 50, 2147483647, 2147483647}, 64, 1},  // far edges beyond what an int holds
    };
    for (const Case& c : table) {
        SCOPED_TRACE(std::to_string(c.box[0]) + " " + std::to_string(c.image_offset));
        WindowSpec s = spec();
        std::memcpy(s.box, c.box, sizeof s.box);
        s.cursor = true;
        s.cursor_id = dgatest::uniqueToken();
        CursorSpec cs;
        cs.image_offset = c.image_offset;
        CursorPage cursor(s.cursor_id, cs);
        WindowPage page(dgatest::uniqueToken(), s);
        DgaWindow w = dga_win_grab(-1, static_cast<int>(page.token()));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(dga_win_cursactive(w), 1);
        EXPECT_EQ(dga_win_curschg(w), 1);  // the first check reports a change
        EXPECT_EQ(dga_win_curschg(w), 0);
        Seen seen;
        EXPECT_EQ(dga_win_cursupdate(w, onCursor, &seen), 0);  // not asked yet
        cursor.requestRemoval();
        // Read after the request, so the rise checked below is the library's own single step.
        uint32_t counter = cursor.get32(dgatest::cg::kCounter);
        EXPECT_EQ(dga_win_cursupdate(w, onCursor, &seen), c.ran);
        EXPECT_EQ(seen.calls, c.ran);
        EXPECT_EQ(cursor.get32(dgatest::cg::kOverlap), 0u);
        // Holds for the rows without a callback as well; the request must not stay pending because
        // there was nothing to take down.
        EXPECT_EQ(cursor.get32(dgatest::cg::kCounter), counter + 1);
        EXPECT_EQ(dga_win_curschg(w), 0);  // the library's own change is already seen
        if (c.ran) {
            EXPECT_EQ(seen.x, 100);
            EXPECT_EQ(seen.y, 100);
            EXPECT_EQ(seen.image.width, 16);
            EXPECT_EQ(seen.image.height, 16);
            EXPECT_EQ(seen.image.depth, 1);
            EXPECT_EQ(seen.image.word, 0x5a5a0001u);
        }
        dga_win_ungrab(w, 1);
        EXPECT_EQ(dgatest::mappedCount(cursor.path()), 0);
    }
}

// Two windows with pages of their own, on one device and with one cursor page. The lock and cursor
// mappings are counted per device and cursor, not per window, and go with the last user.
TEST_F(DgaWindowTest, WindowsOfOneDeviceShareCursorAndLockPages) {
    WindowSpec s = spec();
    s.cursor = true;
    s.cursor_id = dgatest::uniqueToken();
    CursorPage cursor(s.cursor_id, CursorSpec{});
    WindowPage first(dgatest::uniqueToken(), s);
    WindowPage second(dgatest::uniqueToken(), s);
    DgaWindow a = dga_win_grab(-1, static_cast<int>(first.token()));
    DgaWindow b = dga_win_grab(-1, static_cast<int>(second.token()));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->lock_page, b->lock_page);
    EXPECT_EQ(dgatest::mappedCount(cursor.path()), 1);
    // Two device mappings (lock and unlock) shared by both windows.
    EXPECT_EQ(dgatest::mappedCount(device_.path()), 2);
    dga_win_ungrab(a, 1);
    EXPECT_EQ(dgatest::mappedCount(cursor.path()), 1);
    EXPECT_EQ(dgatest::mappedCount(device_.path()), 2);
    // Locking through the window that is left shows that the shared lock page is still mapped and
    // writable after the first ungrab.
    dga_record_lock(b);
    EXPECT_EQ(device_.get32(kLockOffset), 1u);
    dga_record_unlock(b);
    dga_win_ungrab(b, 1);
    EXPECT_EQ(dgatest::mappedCount(cursor.path()), 0);
    EXPECT_EQ(dgatest::mappedCount(device_.path()), 0);
    EXPECT_EQ(dgatest::openCount(cursor.path()), 1);  // the test's own descriptor
}

TEST_F(DgaWindowTest, LockTypeOneUsesTheWindowLockDevice) {
    DeviceFile winlock(2 * 4096, "vqwl");
    const char* paths[] = {winlock.path().c_str()};
    // Set before the grab, which looks for the window lock device among these paths.
    vq_winlock_set_paths(paths, 1);
    WindowSpec s = spec();
    s.lock_type = 1;
    // The word lies 40 bytes into the second page of the lock file. Unlike with the plain lock
    // type, the offset need not be a page boundary.
    s.lock_offset = 4096 + 40;
    WindowPage page(dgatest::uniqueToken(), s);
    DgaWindow w = dga_win_grab(-1, static_cast<int>(page.token()));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(dgatest::mappedCount(winlock.path()), 2);
    dga_record_lock(w);
    EXPECT_EQ(winlock.get32(4096 + 40), 1u);
    dga_record_unlock(w);
    EXPECT_EQ(winlock.get32(4096 + 40), 0u);
    dga_win_ungrab(w, 1);
    EXPECT_EQ(dgatest::mappedCount(winlock.path()), 0);

    // Another lock type leaves the record without lock pages; locking still works on the record.
    WindowSpec other = spec();
    other.lock_type = 7;
    WindowPage page7(dgatest::uniqueToken(), other);
    DgaWindow w7 = dga_win_grab(-1, static_cast<int>(page7.token()));
    ASSERT_NE(w7, nullptr);
    EXPECT_EQ(w7->lock_page, nullptr);
    dga_record_lock(w7);
    // Without lock pages there is no word to write, but the depth must still count so that lock
    // and unlock pair up.
    EXPECT_EQ(w7->lock_depth, 1);
    dga_record_unlock(w7);
    dga_win_ungrab(w7, 1);
    // The path list outlasts the grab, and winlock goes away at the end of this test, so the list
    // is emptied again.
    vq_winlock_set_paths(nullptr, 0);
}

// A device the caller passes in remains the caller's: the record uses that very descriptor, and an
// ungrab with 0 leaves it open.
TEST_F(DgaWindowTest, CallersDeviceIsNotClosed) {
    WindowPage page(dgatest::uniqueToken(), spec());
    int fd = open(device_.path().c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    DgaWindow w = dga_win_grab(fd, static_cast<int>(page.token()));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(dga_win_devfd(w), fd);
    dga_win_ungrab(w, 0);
    // On a closed descriptor fcntl would return -1; the flag from open shows it is still the same
    // open one.
    EXPECT_EQ(fcntl(fd, F_GETFD), FD_CLOEXEC);
    close(fd);
}

}  // namespace
