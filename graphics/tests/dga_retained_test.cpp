// Retained windows: the retained file's name, the map (the name removed at once, the server side
// still reading what the client drew), files the client must refuse, the remap the server asks for
// during the window update, and the change and cache answers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "glanthe_int.h"
#include "grab_session.h"

namespace {

using dgatest::Answer;
using dgatest::GrabSession;
using dgatest::RetainedFile;
using dgatest::RetainedSpec;
namespace rt = dgatest::rt;
namespace wg = dgatest::wg;

// Every mapping and descriptor of the process, names as they were before the client removed one.
std::string held() {
    std::string all = dgatest::heldFiles("/");
    const std::string mark = " (deleted)";
    for (size_t at; (at = all.find(mark)) != std::string::npos;) all.erase(at, mark.size());
    return all;
}

TEST(DgaRetainedName, FromTheDisplayNameAndTheServersFolder) {
    std::string long_host(300, 'h');
    std::string dir237 = "/" + std::string(236, 'd');
    struct Case {
        std::string display, dir;
        uint32_t window;
        const char* name;  // null: refused
    } table[] = {
        {":0", "/var/tmp", 0x1c00003, "/var/tmp/shrtndm0.01c00003"},
        {":0", "", 0x1c00003, "/tmp/shrtndm0.01c00003"},
        {":16", "/d", 0x1c00003, "/d/shrtndm10.01c00003"},
        {"host:3.0", "/d", 0x2a, "/d/shrtndm3.0000002a"},
        {long_host + ":5", "/d", 1, "/d/shrtndm5.00000001"},
        {"host", "/d", 1, nullptr},        // no display number
        {":x", "/d", 1, nullptr},          // none after the ':'
        {":0", dir237 + "d", 1, nullptr},  // 238 characters
        {":16", dir237, 1, nullptr},       // 237, but a second digit leaves no room for the end
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.display.substr(0, 12) + " " + c.dir.substr(0, 12));
        char out[glanthe::kServerFileNameSize];
        bool ok = glanthe::dgai_display_file_name(c.display.c_str(), c.dir.c_str(), "shrtndm",
                                                  c.window, out, sizeof out);
        EXPECT_EQ(ok, c.name != nullptr);
        if (ok && c.name) {
            EXPECT_STREQ(out, c.name);
        }
    }
    // 237 characters with a one-digit display number just fit (255 bytes and the end).
    char out[glanthe::kServerFileNameSize];
    EXPECT_TRUE(
        glanthe::dgai_display_file_name(":0", dir237.c_str(), "shrtndm", 1, out, sizeof out));
    EXPECT_EQ(std::string(out), dir237 + "/shrtndm0.00000001");
}

class DgaRetained : public ::testing::Test {
  protected:
    void SetUp() override {
        dga_init_version(1);
        s_.server.setBackingStore(1);  // WhenMapped
        ASSERT_TRUE(s_.grab());
    }
    std::vector<int> minors() {
        std::vector<int> m;
        for (const dgatest::Request& r : s_.server.extensionLog()) m.push_back(r.minor);
        return m;
    }
    GrabSession s_;
};

TEST_F(DgaRetained, GrabMapsTheFileAndTheServerSeesThePixels) {
    RetainedSpec spec;
    RetainedFile file(s_.retainedPath(), spec);
    ASSERT_TRUE(file.ok());
    s_.server.clearLog();
    s_.server.script(15, Answer::reply(1));
    EXPECT_EQ(dga_rtn_active(s_.win), 0);
    EXPECT_EQ(dga_rtn_grab(s_.win), -1);
    EXPECT_EQ(minors(), (std::vector<int>{15, 17}));
    EXPECT_EQ(s_.server.extensionLog()[0].args, (std::vector<uint32_t>{GrabSession::kWindow}));
    EXPECT_NE(access(file.path().c_str(), F_OK), 0);  // the name is gone at once
    EXPECT_EQ(dga_rtn_active(s_.win), -1);
    EXPECT_EQ(dga_rtn_grab(s_.win), -1);  // already grabbed: no request
    EXPECT_EQ(minors().size(), 2u);

    auto* pixels = static_cast<uint8_t*>(dga_rtn_pixels(s_.win));
    ASSERT_NE(pixels, nullptr);
    for (uint32_t i = 0; i < spec.pixel_length; i++) pixels[i] = static_cast<uint8_t>(i * 7 + 1);
    std::string drawn = file.bytes(spec.pixel_offset, spec.pixel_length);
    ASSERT_EQ(drawn.size(), spec.pixel_length);
    for (uint32_t i = 0; i < spec.pixel_length; i++)
        ASSERT_EQ(static_cast<uint8_t>(drawn[i]), static_cast<uint8_t>(i * 7 + 1)) << i;

    short w = 0, h = 0;
    int line = 0;
    EXPECT_EQ(dga_rtn_dimensions(s_.win, &w, &h, &line), 1);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 8);
    EXPECT_EQ(line, 64);
    EXPECT_EQ(dga_rtn_bitsperpixel(s_.win), 32);
    char type = 0;
    char* name = nullptr;
    EXPECT_EQ(dga_rtn_devtype(s_.win, &type, &name), 1);
    EXPECT_EQ(type, 3);
    EXPECT_STREQ(name, "vqrtn0");
    auto* devinfo = static_cast<uint8_t*>(dga_rtn_devinfo(s_.win));
    ASSERT_NE(devinfo, nullptr);
    EXPECT_EQ(dga_rtn_devinfop(s_.win), devinfo);
    devinfo[0] = 0x5c;
    EXPECT_EQ(file.get8(spec.devinfo), 0x5c);
    file.set32(rt::kDevInfo, 1u << 20);  // outside the header page
    EXPECT_EQ(dga_rtn_devinfo(s_.win), nullptr);

    s_.server.clearLog();
    s_.server.script(16, Answer::reply(1));
    EXPECT_EQ(dga_rtn_ungrab(s_.win), -1);
    EXPECT_EQ(minors(), (std::vector<int>{16}));
    EXPECT_EQ(dga_rtn_active(s_.win), 0);
    EXPECT_EQ(dga_rtn_pixels(s_.win), nullptr);
    EXPECT_EQ(dga_rtn_ungrab(s_.win), 0);  // not grabbed
    EXPECT_EQ(dgatest::mappedCount(file.path()), 0);
    EXPECT_EQ(dgatest::openCount(file.path()), 1);  // the server's own
    EXPECT_EQ(dga_rtn_dimensions(s_.win, &w, &h, &line), 0);
    EXPECT_EQ(w, 0);
}

TEST_F(DgaRetained, UnusableFilesFailWithNothingLeft) {
    struct Case {
        const char* what;
        RetainedSpec spec;
    };
    std::vector<Case> table;
    RetainedSpec bad_magic;
    bad_magic.magic = 0x52544E45;
    table.push_back({"wrong magic", bad_magic});
    RetainedSpec byte4;
    byte4.must_be_zero = 1;
    table.push_back({"byte 4 set", byte4});
    RetainedSpec short_file;
    short_file.length = 100;
    table.push_back({"shorter than a page", short_file});
    RetainedSpec unaligned;
    unaligned.pixel_offset = 4100;
    table.push_back({"unaligned pixel area", unaligned});
    RetainedSpec past_end;
    past_end.length = 4096 + 512;
    past_end.pixel_length = 8192;
    table.push_back({"pixel area past the end", past_end});
    RetainedSpec far;
    far.length = 4096 + 512;
    far.pixel_offset = 0xfffff000u;  // offset + length wraps in 32 bits
    far.pixel_length = 0x2000;
    table.push_back({"pixel area past 4 GB", far});
    for (const Case& c : table) {
        SCOPED_TRACE(c.what);
        RetainedFile file(s_.retainedPath(), c.spec);
        ASSERT_TRUE(file.ok());
        std::string before = held();
        s_.server.clearLog();
        s_.server.script(15, Answer::reply(1));
        EXPECT_EQ(dga_rtn_grab(s_.win), 0);
        EXPECT_EQ(minors(), (std::vector<int>{15, 17, 16}));  // given back after the failed map
        EXPECT_EQ(dga_rtn_active(s_.win), 0);
        EXPECT_TRUE(held() == before) << dgatest::heldFiles(s_.dir.path());
        EXPECT_EQ(dgatest::openCount(file.path()), 1);  // the server's own
    }
    // No file at all, and a link in place of the file.
    s_.server.clearLog();
    s_.server.script(15, Answer::reply(1));
    EXPECT_EQ(dga_rtn_grab(s_.win), 0);
    EXPECT_EQ(minors(), (std::vector<int>{15, 17, 16}));
    RetainedFile target(s_.dir.file("target"), RetainedSpec{});
    ASSERT_EQ(symlink(target.path().c_str(), s_.retainedPath().c_str()), 0);
    s_.server.script(15, Answer::reply(1));
    EXPECT_EQ(dga_rtn_grab(s_.win), 0);
    EXPECT_EQ(access(target.path().c_str(), F_OK), 0);
    unlink(s_.retainedPath().c_str());
}

TEST_F(DgaRetained, NoBackingStoreNoRequest) {
    s_.server.setBackingStore(0);  // NotUseful
    RetainedFile file(s_.retainedPath(), RetainedSpec{});
    s_.server.clearLog();
    EXPECT_EQ(dga_rtn_grab(s_.win), 0);
    EXPECT_TRUE(minors().empty());
    s_.server.setBackingStore(2);            // Always
    s_.server.script(15, Answer::reply(0));  // refused
    EXPECT_EQ(dga_rtn_grab(s_.win), 0);
    EXPECT_EQ(minors(), (std::vector<int>{15}));
    EXPECT_EQ(access(file.path().c_str(), F_OK), 0);
}

TEST_F(DgaRetained, RemapDuringTheWindowUpdate) {
    RetainedSpec spec;
    auto first = std::make_unique<RetainedFile>(s_.retainedPath(), spec);
    s_.server.script(15, Answer::reply(1));
    ASSERT_EQ(dga_rtn_grab(s_.win), -1);
    dga_record_lock(s_.win);  // the first update: nothing to remap
    dga_record_unlock(s_.win);

    // The server publishes a new file, asks for the remap and moves the window's counter.
    RetainedSpec moved;
    moved.width = 32;
    RetainedFile second(s_.retainedPath(), moved);
    first->set8(rt::kRemap, 1);
    s_.page->add32(wg::kWindowCounter, 1);
    static uint32_t lock_word_at_path_request;
    static dgatest::DeviceFile* device;
    device = &s_.device;
    lock_word_at_path_request = 99;
    s_.server.script(17, Answer::reply(1, 44).withText(8, s_.dir.path()).then([] {
        lock_word_at_path_request = device->get32(GrabSession::kLockOffset);
    }));
    dga_record_lock(s_.win);
    EXPECT_EQ(lock_word_at_path_request, 0u);  // the lock was given back for the remap
    EXPECT_EQ(s_.device.get32(GrabSession::kLockOffset), 1u);  // and taken again
    short w = 0, h = 0;
    int line = 0;
    dga_rtn_dimensions(s_.win, &w, &h, &line);
    EXPECT_EQ(w, 32);
    static_cast<uint8_t*>(dga_rtn_pixels(s_.win))[5] = 0xa5;
    dga_record_unlock(s_.win);
    EXPECT_EQ(second.get8(spec.pixel_offset + 5), 0xa5);
    EXPECT_EQ(first->get8(spec.pixel_offset + 5), 0);
    // The first file is no longer held by the client.
    std::string old_path = first->path();
    first.reset();
    EXPECT_EQ(access(old_path.c_str(), F_OK), -1);
    EXPECT_EQ(dgatest::mappedCount(old_path), 2);  // the second file's header and pixels

    // A remap whose new file cannot be mapped leaves the window grabbed but unmapped.
    second.set8(rt::kRemap, 1);
    s_.page->add32(wg::kWindowCounter, 1);
    dga_record_lock(s_.win);
    EXPECT_EQ(dga_rtn_active(s_.win), 0);
    EXPECT_EQ(s_.device.get32(GrabSession::kLockOffset), 1u);
    dga_record_unlock(s_.win);
    EXPECT_EQ(dga_win_rtnchg(s_.win), 1);  // once after the unmap
    EXPECT_EQ(dga_win_rtnchg(s_.win), 0);

    // The page says the retained contents are present again: the next lock maps them.
    RetainedFile third(s_.retainedPath(), spec);
    s_.page->set32(wg::kRetainedPresent, 1);
    s_.page->add32(wg::kWindowCounter, 1);
    dga_record_lock(s_.win);
    dga_record_unlock(s_.win);
    EXPECT_EQ(dga_rtn_active(s_.win), -1);
    EXPECT_NE(access(third.path().c_str(), F_OK), 0);
}

TEST_F(DgaRetained, ChangeAndCacheAnswers) {
    RetainedFile file(s_.retainedPath(), RetainedSpec{});
    s_.server.script(15, Answer::reply(1));
    ASSERT_EQ(dga_rtn_grab(s_.win), -1);
    // The last values start at 0, so the server's counters read as changed once.
    EXPECT_EQ(dga_win_rtnchg(s_.win), 1);
    EXPECT_EQ(dga_win_rtnchg(s_.win), 0);
    file.add32(rt::kChangeCounter, 1);
    EXPECT_EQ(dga_win_rtnchg(s_.win), 1);
    EXPECT_EQ(dga_win_rtnchg(s_.win), 0);

    EXPECT_EQ(dga_rtn_cached(s_.win), 0);  // the cached byte is 0
    file.set8(rt::kCached, 1);
    EXPECT_EQ(dga_rtn_cached(s_.win), 2);
    EXPECT_EQ(dga_rtn_cached(s_.win), 1);
    file.add32(rt::kCacheCounter, 1);
    EXPECT_EQ(dga_rtn_cached(s_.win), 2);
    EXPECT_EQ(dga_rtn_cached(s_.win), 1);

    EXPECT_EQ(_dga_rtn_unmap(s_.win), -1);
    EXPECT_EQ(_dga_rtn_unmap(s_.win), 0);
    EXPECT_EQ(dga_win_rtnchg(s_.win), 1);
    EXPECT_EQ(dga_win_rtnchg(s_.win), 0);
    EXPECT_EQ(dga_rtn_cached(s_.win), 0);

    // The last record's ungrab gives the retained window back.
    s_.server.clearLog();
    dga_win_ungrab(s_.win, 1);
    s_.win = nullptr;
    EXPECT_EQ(minors(), (std::vector<int>{16}));
}

}  // namespace
