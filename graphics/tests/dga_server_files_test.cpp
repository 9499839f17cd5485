// Server files the client must not trust: files another user made in the server's places, and lock
// offsets in the server's files whose lock word would lie past the page mapped for it. Giving files
// away needs root.
#include <errno.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "grab_session.h"

namespace {

using dgatest::Answer;
using dgatest::ColormapFile;
using dgatest::ColormapSpec;
using dgatest::GrabSession;
using dgatest::PixmapFile;
using dgatest::PixmapSpec;
using dgatest::ServerFile;
using dgatest::WindowPage;
using dgatest::WindowSpec;

constexpr uid_t kOtherUser = 65534;
constexpr gid_t kOtherGroup = 65534;
constexpr uint32_t kPixmap = 0x500001;
constexpr unsigned long kLockPage = 4096;  // the second page of the window-lock stand-in
constexpr size_t kLongestFile = dgatest::px::kFileLength;

// A server file as one grab uses it: the file, and the grab that must fail or succeed on it.
struct Use {
    std::unique_ptr<ServerFile> file;
    std::function<bool()> grab;
};

class DgaServerFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        dga_init_version(1);
        ASSERT_TRUE(dgatest::winlockStandIn().ok());
        s_.server.setBackingStore(1);  // WhenMapped: a retained file is asked for
        s_.server.setDefault(20, Answer::reply(1));
        ASSERT_TRUE(s_.grab());
    }
    bool grabWindow(uint32_t token) {
        DgaWindow w = dga_win_grab(-1, static_cast<int>(token));
        if (w) dga_win_ungrab(w, 1);
        return w != nullptr;
    }
    bool grabColormap(uint32_t token) {
        DgaColormap cm = dga_cm_grab(-1, static_cast<int>(token));
        if (!cm) return false;
        // What a client does first: one entry written, under the colormap's lock.
        unsigned char v[1] = {9};
        dga_cm_write(cm, 0, 1, v, v, v, nullptr);
        dga_cm_ungrab(cm, 1);
        return true;
    }
    bool grabPixmap(uint32_t token) {
        s_.server.script(19, Answer::reply(token));
        if (XDgaGrabPixmap(s_.dpy.get(), kPixmap) != static_cast<int>(token)) return false;
        DgaPixmap p = dga_pix_grab(static_cast<int>(token), kPixmap);
        if (p) dga_pix_ungrab(p);
        XDgaUnGrabPixmap(s_.dpy.get(), kPixmap);
        return p != nullptr;
    }
    Use windowPage(const WindowSpec& spec) {
        auto page = std::make_unique<WindowPage>(dgatest::uniqueToken(), spec);
        uint32_t token = page->token();
        return {std::move(page), [this, token] { return grabWindow(token); }};
    }
    Use cursorPage() {
        WindowSpec spec = s_.spec();
        spec.cursor = true;
        spec.cursor_id = dgatest::uniqueToken();
        pages_.push_back(std::make_unique<WindowPage>(dgatest::uniqueToken(), spec));
        uint32_t token = pages_.back()->token();
        return {std::make_unique<dgatest::CursorPage>(spec.cursor_id, dgatest::CursorSpec{}),
                [this, token] { return grabWindow(token); }};
    }
    Use colormapFile(const ColormapSpec& spec) {
        uint32_t token = dgatest::uniqueToken();
        return {std::make_unique<ColormapFile>(token, spec),
                [this, token] { return grabColormap(token); }};
    }
    Use pixmapFile(uint32_t lock_offset) {
        uint32_t token = dgatest::uniqueToken();
        auto file = std::make_unique<PixmapFile>(s_.pixmapPath(token));
        PixmapSpec spec;
        spec.id = kPixmap;
        spec.lock_offset = lock_offset;
        file->add(spec);
        return {std::move(file), [this, token] { return grabPixmap(token); }};
    }
    Use retainedFile() {
        return {std::make_unique<dgatest::RetainedFile>(s_.retainedPath(), dgatest::RetainedSpec{}),
                [this] {
                    s_.server.script(15, Answer::reply(1));
                    if (dga_rtn_grab(s_.win) != -1) return false;
                    s_.server.script(16, Answer::reply(1));
                    dga_rtn_ungrab(s_.win);
                    return true;
                }};
    }
    Use bufferFile() {
        std::string path = s_.dir.file("buffer0");
        auto file = std::make_unique<dgatest::BufferFile>(path, dgatest::BufferSpec{});
        dgatest::nameBuffer(*s_.page, 0, path, 1024);
        // A buffer granted stays with the window until the window's ungrab.
        return {std::move(file), [this] {
                    s_.server.script(23, Answer::reply(1));
                    return dga_draw_grab_buffer(s_.win, 0, 0) != nullptr;
                }};
    }
    ColormapSpec colormapSpec() const {
        ColormapSpec c;
        c.device = s_.device.path();
        return c;
    }
    // Every byte of the file, to show that a refused grab wrote nothing into it (read through the
    // server's descriptor: a grab that took the file may have removed its name).
    static std::string contents(const ServerFile& f) { return f.bytes(0, kLongestFile); }

    GrabSession s_;
    std::vector<std::unique_ptr<WindowPage>> pages_;
};

TEST_F(DgaServerFiles, FilesOfAnotherUserAreRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to give files away";
    struct Case {
        const char* what;
        Use use;
    };
    std::vector<Case> table;
    table.push_back({"window page", windowPage(s_.spec())});
    table.push_back({"cursor page", cursorPage()});
    table.push_back({"colormap file", colormapFile(colormapSpec())});
    table.push_back({"shared-pixmap file", pixmapFile(4096 + 16)});
    table.push_back({"ancillary buffer file", bufferFile()});
    table.push_back({"retained file", retainedFile()});  // last: a grab removes its name
    for (Case& c : table) {
        SCOPED_TRACE(c.what);
        const ServerFile& file = *c.use.file;
        ASSERT_TRUE(file.ok());
        ASSERT_EQ(chown(file.path().c_str(), kOtherUser, kOtherGroup), 0);
        std::string bytes = contents(file);
        std::string before = dgatest::heldFiles("/tmp/");
        EXPECT_FALSE(c.use.grab());
        EXPECT_EQ(dgatest::heldFiles("/tmp/"), before);
        EXPECT_TRUE(contents(file) == bytes);
        // The same file given back to root is used.
        ASSERT_EQ(chown(file.path().c_str(), 0, 0), 0);
        EXPECT_TRUE(c.use.grab());
    }
}

TEST_F(DgaServerFiles, FilesOfTheEffectiveUserAreUsed) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to act as another user";
    Use use = colormapFile(colormapSpec());
    ASSERT_TRUE(use.file->ok());
    for (const std::string& path : {use.file->path(), s_.device.path()})
        ASSERT_EQ(chown(path.c_str(), kOtherUser, kOtherGroup), 0);
    ASSERT_EQ(setegid(kOtherGroup), 0);
    ASSERT_EQ(seteuid(kOtherUser), 0);
    bool used = use.grab();
    ASSERT_EQ(seteuid(0), 0);
    ASSERT_EQ(setegid(0), 0);
    EXPECT_TRUE(used);
}

TEST_F(DgaServerFiles, LockWordsMustEndInsideTheirPage) {
    struct Offset {
        unsigned long within;
        bool taken;
    } offsets[] = {
        {0, true},      // the page's first word
        {4092, true},   // and its last
        {4094, false},  // the word's last two bytes would lie in the next page
        {4093, false},  // its last byte
        {4095, false},  // its last three
        {2, false},     // inside the page, but not on a word
    };
    for (const Offset& o : offsets) {
        SCOPED_TRACE(o.within);
        int *lock = nullptr, *unlock = nullptr;
        errno = 0;
        int result = _dga_winlockat(kLockPage + o.within, &lock, &unlock);
        EXPECT_EQ(result, o.taken ? 0 : -1);
        if (result == 0) {
            if (o.taken) {
                *lock = 1;
                EXPECT_EQ(dgatest::winlockStandIn().get32(kLockPage + o.within), 1u);
                *unlock = 0;
                EXPECT_EQ(dgatest::winlockStandIn().get32(kLockPage + o.within), 0u);
            }
            _dga_winlockdt(lock, unlock);
        } else {
            EXPECT_EQ(errno, EINVAL);
            EXPECT_EQ(lock, nullptr);
        }
    }

    // The same offset from each kind of server file that names one: the grab fails and writes
    // nothing, neither into the file nor into the window-lock device.
    constexpr uint32_t kStraddling = kLockPage + 4094;
    WindowSpec window = s_.spec();
    window.lock_type = 1;
    window.lock_offset = kStraddling;
    ColormapSpec colormap = colormapSpec();
    colormap.lock_type = 1;
    colormap.lock_offset = kStraddling;
    struct Case {
        const char* what;
        Use use;
    };
    std::vector<Case> table;
    table.push_back({"window page", windowPage(window)});
    table.push_back({"colormap file", colormapFile(colormap)});
    table.push_back({"pixmap header", pixmapFile(kStraddling)});
    for (Case& c : table) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.use.file->ok());
        std::string bytes = contents(*c.use.file);
        std::string device = contents(dgatest::winlockStandIn());
        std::string before = dgatest::heldFiles("/tmp/");
        EXPECT_FALSE(c.use.grab());
        EXPECT_EQ(dgatest::heldFiles("/tmp/"), before);
        EXPECT_TRUE(contents(*c.use.file) == bytes);
        EXPECT_TRUE(contents(dgatest::winlockStandIn()) == device);
    }
}

}  // namespace
