// The extension requests through the real libX11 against the scripted server: opcodes, lengths and
// argument words at every extension version, version gating, the older extension, X errors, short
// and long replies, the window list and the close hook.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fake_x_server.h"
#include "glanthe.h"
#include "glanthe_int.h"
#include "x_session.h"

namespace {

using dgatest::Answer;
using dgatest::FakeXServer;

// Window, pixmap and plain drawable have different ids, so a request that carries the wrong one is
// caught when its argument words are compared.
constexpr Window kWin = 0x400001;
constexpr Pixmap kPix = 0x400002;
constexpr Drawable kDraw = 0x400003;
constexpr Colormap kCmap = FakeXServer::kDefaultColormap;

class DgaRequests : public ::testing::Test {
  protected:
    void SetUp() override { dga_init_version(1); }
};

// A server at extension version major.0, and a display on it with its record made.
struct Session {
    explicit Session(int major, dgatest::FakeXOptions options = {}) : server(options) {
        // The word at byte 8 holds the major version in its low half and the minor in its high
        // half, so a plain 3 means 3.0. It is queued before any request because the first call
        // that makes the display's record asks for it.
        server.script(18, Answer::reply(0).with(8, static_cast<uint32_t>(major)));
        dpy = dgatest::openDisplay(server.name());
    }
    std::vector<dgatest::Request> sent() { return server.extensionLog(); }
    // Members are destroyed in reverse order, so the display closes while the server is still
    // there to answer. Swapping these two would break that.
    FakeXServer server;
    dgatest::DisplayPtr dpy;
};

// One expected request. The length counts 4-byte words and includes the request's header, as the X
// protocol does.
struct Sent {
    int minor;
    uint16_t length;
    std::vector<uint32_t> args;
};

// One row of the table: a call, the requests it should send at a given major version, and the
// value it should return.
struct RequestCase {
    const char* name;
    std::function<long(Display*)> call;
    // What the request sends at a major version (empty: nothing), and what it answers then.
    std::function<std::vector<Sent>(int)> sends;
    // True if the call creates the display's record when there is none. The others only look it
    // up, and answer 0 without sending until some other call has made it.
    bool makes;
    // Other values are compared as they stand, except -2, which stands for an expected 0, since 0
    // itself is taken. A row that sends nothing at a version is expected to return 0 whatever is
    // written here.
    long answer;  // 0: the scripted result word 0x100 + minor
};

std::vector<Sent> one(int minor, std::vector<uint32_t> args) {
    // One header word plus one word for each argument: {kDraw, 2} gives 3, no arguments give 1.
    // Braced initializers run left to right, so the size is read before args is moved away.
    return {Sent{minor, static_cast<uint16_t>(1 + args.size()), std::move(args)}};
}
// For requests that need a version greater than v: with v = 2 nothing is sent at 0, 1 or 2, and
// the request goes out at 3. The lambda copies its values because it lives on in the table after
// this call returns.
std::function<std::vector<Sent>(int)> above(int v, int minor, std::vector<uint32_t> args) {
    return [=](int major) { return major > v ? one(minor, args) : std::vector<Sent>{}; };
}
// For requests that exist in two forms and are sent at any version. byVersion(2, 13, 3, ...)
// expects minor 3 up to version 2 and minor 13 from version 3.
std::function<std::vector<Sent>(int)> byVersion(int v, int newer, int older,
                                                std::vector<uint32_t> args) {
    return [=](int major) { return one(major > v ? newer : older, args); };
}

// The rows are run in this order on one display, so the order matters: the first row makes the
// record the later ones look up, and a window or pixmap ungrab follows the grab it undoes.
const std::vector<RequestCase>& cases() {
    static const std::vector<RequestCase> kTable = {
        {"XDgaGrabWindow", [](Display* d) { return XDgaGrabWindow(d, kWin); },
         byVersion(1, 11, 1, {kWin}), true, 0},
        {"XDgaUnGrabWindow", [](Display* d) { return XDgaUnGrabWindow(d, kWin); },
         byVersion(1, 12, 2, {kWin}), false, 0},
        {"XDgaGrabColormap", [](Display* d) { return XDgaGrabColormap(d, kCmap); },
         byVersion(2, 13, 3, {kCmap}), true, 0},
        {"XDgaUnGrabColormap", [](Display* d) { return XDgaUnGrabColormap(d, kCmap); },
         byVersion(2, 14, 4, {kCmap}), false, 0},
        {"XDgaDrawGrabWids", [](Display* d) { return XDgaDrawGrabWids(d, kDraw, 2); },
         above(1, 5, {kDraw, 2}), false, 0},
        {"XDgaGrabWids", [](Display* d) { return XDgaGrabWids(d, kDraw, 2); },
         above(1, 5, {kDraw, 2}), false, 0},
        {"XDgaGrabBuffers", [](Display* d) { return XDgaGrabBuffers(d, kWin, 2); },
         above(1, 6, {kWin, 2}), false, 0},
        {"XDgaUnGrabBuffers", [](Display* d) { return XDgaUnGrabBuffers(d, kWin); },
         above(1, 7, {kWin}), false, 0},
        {"XDgaDrawGrabFCS", [](Display* d) { return XDgaDrawGrabFCS(d, kDraw, 3); },
         above(1, 8, {kDraw, 3}), false, 0},
        {"XDgaGrabFCS", [](Display* d) { return XDgaGrabFCS(d, kDraw, 3); },
         above(1, 8, {kDraw, 3}), false, 0},
        {"XDgaDrawGrabZbuf", [](Display* d) { return XDgaDrawGrabZbuf(d, kDraw, 4); },
         above(1, 9, {kDraw, 4}), false, 0},
        {"XDgaGrabZbuf", [](Display* d) { return XDgaGrabZbuf(d, kDraw, 4); },
         above(1, 9, {kDraw, 4}), false, 0},
        {"XDgaDrawGrabStereo", [](Display* d) { return XDgaDrawGrabStereo(d, kDraw, 5); },
         above(1, 10, {kDraw, 5}), false, 0},
        {"XDgaGrabStereo", [](Display* d) { return XDgaGrabStereo(d, kDraw, 5); },
         above(1, 10, {kDraw, 5}), false, 0},
        {"XDgaGrabRetainedWindow", [](Display* d) { return XDgaGrabRetainedWindow(d, kWin); },
         above(2, 15, {kWin}), false, 0},
        {"XDgaUnGrabRetainedWindow", [](Display* d) { return XDgaUnGrabRetainedWindow(d, kWin); },
         above(2, 16, {kWin}), false, 0},
        {"XDgaGetRetainedPath",
         [](Display* d) {
             char path[DGA_RETAINED_PATH_SIZE] = "";
             int ok = XDgaGetRetainedPath(d, kWin, path);
             // Folds two checks into one number: 1 for success with the right text, -1 for success
             // with a wrong one, 0 for a refusal. The version and Xinerama rows do the same.
             return ok && std::string(path) == "/var/tmp/retained" ? 1L : ok ? -1L : 0L;
         },
         above(2, 17, {kWin}), false, 1},
        {"XDgaQueryVersion",
         [](Display* d) {
             int major = -1, minor = -1;
             int ok = XDgaQueryVersion(d, &major, &minor);
             // Both numbers come from the scripted word 0x00040117: the low half is major 0x117,
             // the high half minor 4. They differ from the session's version, so an answer taken
             // from the record would show.
             return ok && major == 0x117 && minor == 4 ? 1L : ok ? -1L : 0L;
         },
         [](int) { return one(18, {}); }, false, 1},
        {"XDgaGrabPixmap", [](Display* d) { return XDgaGrabPixmap(d, kPix); }, above(2, 19, {kPix}),
         true, 0},
        {"XDgaUnGrabPixmap", [](Display* d) { return XDgaUnGrabPixmap(d, kPix); },
         above(2, 20, {kPix}), false, 0},
        // No client side can finish a drawable grab yet: the grab is given back with request 22.
        {"XDgaGrabDrawable",
         [](Display* d) { return XDgaGrabDrawable(d, kDraw) == nullptr ? 0L : -1L; },
         [](int major) {
             // At version 3 the server grants the grab with 21 and the client hands it back with
             // 22. Below that the call stops before sending anything.
             return major > 2 ? std::vector<Sent>{{21, 2, {kDraw}}, {22, 2, {kDraw}}}
                              : std::vector<Sent>{};
         },
         true, -2},
        {"ungrabDraw", [](Display* d) { return glanthe::dgai_ungrab_draw_request(d, kDraw); },
         above(2, 22, {kDraw}), false, 0},
        {"XDgaGrabABuffers", [](Display* d) { return XDgaGrabABuffers(d, kWin, 3, 1); },
         above(1, 23, {kWin, 3, 1}), false, 0},
        {"XDgaUnGrabABuffers", [](Display* d) { return XDgaUnGrabABuffers(d, kWin, 3); },
         above(1, 24, {kWin, 3, 0}), false, 0},
        {"XDgaGetXineramaInfo",
         [](Display* d) {
             // Cleared first so that a match below must come from the reply. The id is the
             // drawable that was asked about.
             DgaXineramaInfo info;
             std::memset(&info, 0, sizeof info);
             int ok = XDgaGetXineramaInfo(d, kDraw, &info);
             return ok && info.id == kDraw && info.data[0] == 0x25 && info.data[419] == 0x77 ? 1L
                    : ok                                                                     ? -1L
                                                                                             : 0L;
         },
         [](int) { return one(25, {static_cast<uint32_t>(kDraw)}); }, true, 1},
    };
    return kTable;
}

// Scripts the answers a request of the table gets: its result word, or its reply's data.
void scriptAnswers(FakeXServer& server, const std::vector<Sent>& sends) {
    for (const Sent& s : sends) {
        switch (s.minor) {
            case 17:
                // An X reply is 32 bytes plus 4 for each extra word, so 44 words make 208 bytes.
                // That is just enough for 200 bytes of text starting at byte 8.
                server.script(17, Answer::reply(1, 44).withText(8, "/var/tmp/retained"));
                break;
            case 18:
                server.script(18, Answer::reply(0).with(8, 0x00040117));
                break;
            case 21:
                server.script(21, Answer::reply(0x121).with(12, 0));
                break;
            case 25: {
                Answer a = Answer::reply(0x125, 107);
                // The data starts at byte 12, so 0x25 becomes data[0]. On a little-endian machine
                // the top byte of the word at 428 is byte 431, and 431 - 12 = 419 makes 0x77 the
                // last byte, data[419].
                a.with(12, 0x25).with(428, 0x77000000);
                server.script(25, a);
                break;
            }
            default:
                // The result names the request it belongs to, 0x10b for minor 11, so an answer
                // picked up by the wrong call is noticed.
                server.script(s.minor, Answer::reply(0x100 + static_cast<uint32_t>(s.minor)));
        }
    }
}

TEST_F(DgaRequests, EveryRequestAtEveryVersion) {
    // The version limits in the table are 1 and 2, so these four values cover both sides of each.
    for (int major : {0, 1, 2, 3}) {
        SCOPED_TRACE("version " + std::to_string(major) + ".0");
        Session s(major);
        ASSERT_TRUE(s.dpy);
        Display* d = s.dpy.get();
        // On a fresh display the requests that only look the record up answer 0 and send nothing.
        for (const RequestCase& c : cases()) {
            // XDgaQueryVersion is left out because it sends its request even without a record,
            // which would spoil the check that nothing was sent.
            if (c.makes || std::string(c.name) == "XDgaQueryVersion") continue;
            EXPECT_EQ(c.call(d), 0) << c.name;
        }
        EXPECT_TRUE(s.sent().empty());

        for (const RequestCase& c : cases()) {
            SCOPED_TRACE(c.name);
            std::vector<Sent> want = c.sends(major);
            // Only the requests expected at this version get an answer, so no scripted reply is
            // left in the queue for a later row to pick up by mistake.
            scriptAnswers(s.server, want);
            s.server.clearLog();
            long got = c.call(d);
            if (glanthe::dgai_display_record_count() == 0) FAIL() << "no display record";
            std::vector<dgatest::Request> sent = s.sent();
            // The first request that makes the record asks the version first.
            if (!sent.empty() && sent[0].minor == 18 && want.size() && want[0].minor != 18)
                sent.erase(sent.begin());
            // Must stop the test on a mismatch, because the loop below indexes sent by the size of
            // want.
            ASSERT_EQ(sent.size(), want.size());
            for (size_t i = 0; i < want.size(); i++) {
                EXPECT_EQ(sent[i].major, s.server.opcode());
                EXPECT_EQ(sent[i].minor, want[i].minor);
                EXPECT_EQ(sent[i].length, want[i].length);
                EXPECT_EQ(sent[i].args, want[i].args);
            }
            // Worked through for XDgaGrabWindow: at version 1 it sends minor 1 and returns 0x101,
            // at version 3 it sends minor 11 and returns 0x10b. XDgaGrabBuffers at version 1 sends
            // nothing and returns 0.
            long expected = want.empty() ? 0 : c.answer == 0 ? 0x100 + want[0].minor : c.answer;
            if (c.answer == -2) expected = 0;
            EXPECT_EQ(got, expected);
        }
        // Holds because the table pairs its window and pixmap grabs with their ungrabs. A new row
        // that grabs either needs an ungrab row after it.
        EXPECT_EQ(glanthe::dgai_winlist_length(), 0u);
        EXPECT_EQ(glanthe::dgai_pixlist_length(), 0u);
    }
}

TEST_F(DgaRequests, VersionThreeWhenTheServerCannotSayItsVersion) {
    dgatest::FakeXServer server;
    // The version query itself fails. The library then has to settle on a version of its own, and
    // the minors it sends next show which.
    server.script(18, Answer::xError(dgatest::kBadAccess));
    server.script(15, Answer::reply(7));
    auto dpy = dgatest::openDisplay(server.name());
    ASSERT_TRUE(dpy);
    dgatest::XErrors errors;
    EXPECT_EQ(XDgaGrabWindow(dpy.get(), kWin), 0);
    // Version 3.0: the retained-window requests (version > 2) are sent.
    EXPECT_EQ(XDgaGrabRetainedWindow(dpy.get(), kWin), 7);
    auto sent = server.extensionLog();
    // The failed version query, then 11 and 15. Minor 11 instead of 1 already means a version
    // above 1, and 15 means one above 2.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1].minor, 11);
    EXPECT_EQ(errors.count(), 0);
}

TEST_F(DgaRequests, OlderExtensionFollowsTheVendorRelease) {
    struct Case {
        uint32_t release;
        std::string vendor;
        int window_minor;  // 0: refused
        bool retained;
    } table[] = {
        {3500, "Vandrel Window System", 11, false},
        {2500, "Vandrel Window System", 1, false},
        {1500, "Vandrel Window System", 1, false},
        {3500, "Another Vendor", 0, false},
    };
    // Process-wide setting: the vendor string the older extension is accepted from. It is set back
    // to null at the end so that later tests do not inherit it.
    glanthe::dgai_set_old_server_vendor("Vandrel Window System");
    for (const Case& c : table) {
        SCOPED_TRACE(std::to_string(c.release) + " " + c.vendor);
        dgatest::FakeXOptions o;
        o.offer_new = false;
        o.offer_old = true;
        o.release = c.release;
        o.vendor = c.vendor;
        FakeXServer server(o);
        auto dpy = dgatest::openDisplay(server.name());
        ASSERT_TRUE(dpy);
        server.script(c.window_minor, Answer::reply(0x55));
        EXPECT_EQ(XDgaGrabWindow(dpy.get(), kWin), c.window_minor ? 0x55 : 0);
        // Refused in all four rows: retained windows need a version above 2, which the older
        // extension does not reach here.
        EXPECT_EQ(XDgaGrabRetainedWindow(dpy.get(), kWin), 0);
        EXPECT_EQ(XDgaGrabBuffers(dpy.get(), kWin, 2), 0);
        auto sent = server.extensionLog();
        if (c.window_minor == 0) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        // No version request: the older extension has none. Buffers need version 2.
        ASSERT_EQ(sent.size(), c.release > 2999 ? 2u : 1u);
        EXPECT_EQ(sent[0].minor, c.window_minor);
        if (c.release > 2999) {
            EXPECT_EQ(sent[1].minor, 6);
        }
        EXPECT_EQ(XDgaUnGrabWindow(dpy.get(), kWin), 0);  // default answer 0: the node stays
        EXPECT_EQ(glanthe::dgai_winlist_count(dpy.get(), kWin), 1);
    }
    glanthe::dgai_set_old_server_vendor(nullptr);
}

TEST_F(DgaRequests, XErrorsAnswerZero) {
    Session s(3);
    Display* d = s.dpy.get();
    dgatest::XErrors errors;
    s.server.script(11, Answer::xError(dgatest::kBadAccess));
    EXPECT_EQ(XDgaGrabWindow(d, kWin), 0);
    EXPECT_EQ(errors.count(), 0);  // BadAccess comes back quietly
    s.server.script(13, Answer::xError(dgatest::kBadValue));
    EXPECT_EQ(XDgaGrabColormap(d, kCmap), 0);
    EXPECT_EQ(errors.count(), 1);  // other errors reach the application's handler
    EXPECT_EQ(errors.last(), BadValue);
    // The window grab that failed must leave no node, or a later ungrab would count down a grab
    // the server never gave.
    EXPECT_EQ(glanthe::dgai_winlist_length(), 0u);
    // Still in step.
    s.server.script(13, Answer::reply(0x99));
    EXPECT_EQ(XDgaGrabColormap(d, kCmap), 0x99);
}

TEST_F(DgaRequests, ShortAndLongRepliesKeepTheConnectionInStep) {
    Session s(3);
    Display* d = s.dpy.get();
    // The path request only looks the record up. Without this call it would return 0 before
    // sending anything, and the refusals below would prove nothing.
    ASSERT_EQ(XDgaGrabColormap(d, kCmap), 0);  // makes the record (the default answer is 0)

    char path[DGA_RETAINED_PATH_SIZE];
    // A fill that the replies do not contain, so an untouched buffer can be told from one that was
    // written and then refused.
    std::memset(path, 'Q', sizeof path);
    // 43 words: one short of the text's room.
    s.server.script(17, Answer::reply(1, 43).withText(8, "/short"));
    EXPECT_EQ(XDgaGetRetainedPath(d, kWin, path), 0);
    EXPECT_EQ(path[0], 'Q');
    // 60 words: the text is read from its 200 bytes, the rest discarded.
    s.server.script(17, Answer::reply(1, 60).withText(8, "/long").with(220, 0xdeadbeef));
    // 60 words make a reply of 272 bytes. The text ends at byte 208, and the remaining 64 bytes
    // must be read off the connection, or the next reply would start in the middle of them.
    EXPECT_EQ(XDgaGetRetainedPath(d, kWin, path), 1);
    EXPECT_STREQ(path, "/long");
    // 200 bytes without a NUL: refused, the caller's buffer untouched.
    std::memset(path, 'Q', sizeof path);
    // The x's fill bytes 8 to 207, the whole text field, leaving no room for a terminator. Copying
    // it as a string would run past the field.
    s.server.script(17, Answer::reply(1, 44).withText(8, std::string(200, 'x')).with(208, 0));
    EXPECT_EQ(XDgaGetRetainedPath(d, kWin, path), 0);
    EXPECT_EQ(path[0], 'Q');

    DgaXineramaInfo info;
    std::memset(&info, 0xEE, sizeof info);
    // 106 words is one short of the 107 used in the table, and is refused with the structure left
    // as it was, as the 0xEE bytes in id show.
    s.server.script(25, Answer::reply(1, 106).with(12, 0x11));
    EXPECT_EQ(XDgaGetXineramaInfo(d, kDraw, &info), 0);
    EXPECT_EQ(info.id, 0xEEEEEEEEu);
    // Longer than needed, so it is accepted. The last data byte is byte 431, which makes 0x22
    // data[419], and the word at 432 belongs to the part that is thrown away.
    s.server.script(25, Answer::reply(1, 120).with(12, 0x11).with(428, 0x22000000).with(432, 0x33));
    EXPECT_EQ(XDgaGetXineramaInfo(d, kDraw, &info), 1);
    EXPECT_EQ(info.id, kDraw);
    EXPECT_EQ(info.data[0], 0x11);
    EXPECT_EQ(info.data[419], 0x22);

    // Every reply was taken whole: the next request and XSync still match up.
    s.server.script(13, Answer::reply(0x77));
    EXPECT_EQ(XDgaGrabColormap(d, kCmap), 0x77);
    // Round trips of Xlib's own. Left-over or missing reply bytes would upset these even if the
    // extension's requests happened to agree among themselves.
    XSync(d, False);
    XWindowAttributes wa;
    EXPECT_NE(XGetWindowAttributes(d, FakeXServer::kRoot, &wa), 0);
}

TEST_F(DgaRequests, WindowListCountsGrabsAndDropsStaleTokens) {
    Session s(3);
    Display* d = s.dpy.get();
    s.server.script(11, Answer::reply(0x4242));
    s.server.script(11, Answer::reply(0x4242));
    EXPECT_EQ(XDgaGrabWindow(d, kWin), 0x4242);
    EXPECT_EQ(XDgaGrabWindow(d, kWin), 0x4242);
    // The same window and token twice make one node with a count of 2, not two nodes. Each
    // successful ungrab takes one off, and the node goes at zero.
    EXPECT_EQ(glanthe::dgai_winlist_length(), 1u);
    EXPECT_EQ(glanthe::dgai_winlist_count(d, kWin), 2);
    Display* got_dpy = nullptr;
    Window got_win = 0;
    // Windows are looked up by the token the server gave, whereas the pixmap lookup at the end of
    // this test goes by the pixmap's id.
    EXPECT_NE(_dga_is_X_window(0x4242, &got_dpy, &got_win), nullptr);
    EXPECT_EQ(got_dpy, d);
    EXPECT_EQ(got_win, kWin);
    // Three yes answers for two grabs: the third ungrab shows that the result also depends on the
    // library's own list.
    s.server.script(12, Answer::reply(1));
    s.server.script(12, Answer::reply(1));
    s.server.script(12, Answer::reply(1));
    EXPECT_EQ(XDgaUnGrabWindow(d, kWin), 1);
    EXPECT_EQ(glanthe::dgai_winlist_count(d, kWin), 1);
    EXPECT_EQ(XDgaUnGrabWindow(d, kWin), 1);
    EXPECT_EQ(glanthe::dgai_winlist_length(), 0u);
    // The server said yes, but the library held no node: 0.
    EXPECT_EQ(XDgaUnGrabWindow(d, kWin), 0);

    // The server reuses a token for another window: the stale node (count 1, then 2) goes.
    for (int stale : {1, 2}) {
        SCOPED_TRACE(stale);
        for (int i = 0; i < stale; i++) s.server.script(11, Answer::reply(0x5151));
        for (int i = 0; i < stale; i++) EXPECT_EQ(XDgaGrabWindow(d, kWin), 0x5151);
        s.server.script(11, Answer::reply(0x5151));
        EXPECT_EQ(XDgaGrabWindow(d, kWin + 1), 0x5151);
        // The old window's node goes completely, whatever its count, because one token can stand
        // for only one window at a time.
        EXPECT_EQ(glanthe::dgai_winlist_count(d, kWin), 0);
        EXPECT_EQ(glanthe::dgai_winlist_count(d, kWin + 1), 1);
        EXPECT_EQ(glanthe::dgai_winlist_length(), 1u);
        // Takes the new window's node out so that the next round starts with an empty list.
        EXPECT_EQ(glanthe::dgai_winlist_free(d, kWin + 1), 1);
    }

    // Pixmaps: a second grab adds a reference.
    s.server.script(19, Answer::reply(0x6161));
    s.server.script(19, Answer::reply(0x6161));
    EXPECT_EQ(XDgaGrabPixmap(d, kPix), 0x6161);
    EXPECT_EQ(XDgaGrabPixmap(d, kPix), 0x6161);
    EXPECT_EQ(glanthe::dgai_pixlist_count(d, kPix), 2);
    EXPECT_NE(_dga_is_X_pixmap(kPix, &got_dpy), nullptr);
    EXPECT_EQ(_dga_is_X_pixmap(kPix + 5, &got_dpy), nullptr);
}

TEST_F(DgaRequests, ClosingTheDisplayRunsTheCloseHook) {
    FakeXServer server;
    // Queued twice, once for each of the two connections this test opens, since each asks the
    // version for its own record.
    server.script(18, Answer::reply(0).with(8, 3));
    server.script(18, Answer::reply(0).with(8, 3));
    server.script(11, Answer::reply(0x7171));
    // Opened directly, not through openDisplay, because the test itself closes the display to set
    // off the hook.
    Display* d = XOpenDisplay(server.name().c_str());
    ASSERT_NE(d, nullptr);
    int fd = ConnectionNumber(d);
    ASSERT_EQ(XDgaGrabWindow(d, kWin), 0x7171);
    server.script(19, Answer::reply(0x7272));
    ASSERT_EQ(XDgaGrabPixmap(d, kPix), 0x7272);
    EXPECT_EQ(glanthe::dgai_display_record_count(), 1u);
    XCloseDisplay(d);
    // No ungrab was sent, so the hook alone has to drop the record together with the window and
    // pixmap nodes that point at this display.
    EXPECT_EQ(glanthe::dgai_display_record_count(), 0u);
    EXPECT_EQ(glanthe::dgai_winlist_length(), 0u);
    EXPECT_EQ(glanthe::dgai_pixlist_length(), 0u);

    // A new connection on the same descriptor gets a record of its own: the version is asked again.
    server.clearLog();
    auto again = dgatest::openDisplay(server.name());
    ASSERT_TRUE(again);
    // The system hands out the lowest free descriptor, so the new connection normally gets the old
    // number. It is asserted because only then would a record left under that number be found and
    // the version query skipped.
    ASSERT_EQ(ConnectionNumber(again.get()), fd);
    EXPECT_EQ(XDgaGrabWindow(again.get(), kWin), 0);
    auto sent = server.extensionLog();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].minor, 18);
    EXPECT_EQ(glanthe::dgai_display_record_count(), 1u);
}

TEST_F(DgaRequests, TableGrowsToTheConnectionNumberOnly) {
    Session s(3);
    ASSERT_EQ(XDgaGrabColormap(s.dpy.get(), kCmap), 0);
    size_t fd = static_cast<size_t>(ConnectionNumber(s.dpy.get()));
    size_t size = glanthe::dgai_display_table_size();
    EXPECT_GT(size, fd);
    // The bound is 16, or twice fd + 1 where that is more: fd 5 gives 12 and so 16, fd 9 gives 20.
    // The table must reach the connection number without growing far beyond it.
    EXPECT_LE(size, 2 * (fd + 1) < 16 ? 16 : 2 * (fd + 1));
}

}  // namespace
