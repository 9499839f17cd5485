// Against Xvfb, a real X server without the graphics-access extension: every request answers 0
// without an X error, the display is refused even under the older-vendor setting, and it stays
// usable.
#include <gtest/gtest.h>

#include <string>

#include "glanthe.h"
#include "glanthe_int.h"
#include "vqtest/command.h"
#include "x_session.h"
#include "xvfb_env.h"

namespace {

// Each test opens its own connection to the shared Xvfb server, so one test cannot leave requests
// or errors pending in another's connection.
class DgaXvfb : public ::testing::Test {
  protected:
    void SetUp() override {
        name_ = dgatest::xvfbDisplay(GLANTHE_XVFB_ENV);
        // An absent server is a failure, not a skip, so these tests cannot drop out unnoticed.
        ASSERT_FALSE(name_.empty()) << "the Xvfb fixture did not start";
        dpy_ = dgatest::openDisplay(name_);
        ASSERT_TRUE(dpy_) << name_;
        dga_init_version(1);
    }
    std::string name_;
    dgatest::DisplayPtr dpy_;
};

// Asks through the library and through xdpyinfo, so the zero answers in the other tests are known
// to come from a server without the extension.
TEST_F(DgaXvfb, NeitherExtensionIsThere) {
    int major = -1, minor = -1;
    EXPECT_EQ(XDgaQueryVersion(dpy_.get(), &major, &minor), 0);
    // The version variables keep their starting value when the query fails.
    EXPECT_EQ(major, -1);
    int status = -1;
    std::string out = vqtest::capture("xdpyinfo -queryExtensions -display " + name_, &status);
    ASSERT_EQ(status, 0);
    // Proves that xdpyinfo really printed its listing; on empty output the two absence checks
    // below would pass for nothing.
    EXPECT_NE(out.find("number of extensions"), std::string::npos);
    EXPECT_EQ(out.find("ORLEN_DGA"), std::string::npos);
    EXPECT_EQ(out.find("OrlenWindowGrabber"), std::string::npos);
}

TEST_F(DgaXvfb, EveryRequestAnswersZeroWithoutAnXError) {
    Display* d = dpy_.get();
    Window root = DefaultRootWindow(d);
    Colormap cmap = DefaultColormap(d, DefaultScreen(d));
    // Set up before the first request, so errors from any of them are counted.
    dgatest::XErrors errors;
    char path[DGA_RETAINED_PATH_SIZE] = "untouched";
    DgaXineramaInfo info{};
    int major = 0, minor = 0;
    // The elements of a braced list are evaluated from left to right, so each ungrab runs after
    // its refused grab and must cope with nothing being held.
    long results[] = {
        XDgaGrabWindow(d, root),
        XDgaUnGrabWindow(d, root),
        XDgaGrabColormap(d, cmap),
        XDgaUnGrabColormap(d, cmap),
        XDgaDrawGrabWids(d, root, 1),
        XDgaGrabWids(d, root, 1),
        XDgaGrabBuffers(d, root, 2),
        XDgaUnGrabBuffers(d, root),
        XDgaDrawGrabFCS(d, root, 1),
        XDgaGrabFCS(d, root, 1),
        XDgaDrawGrabZbuf(d, root, 1),
        XDgaGrabZbuf(d, root, 1),
        XDgaDrawGrabStereo(d, root, 1),
        XDgaGrabStereo(d, root, 1),
        XDgaGrabRetainedWindow(d, root),
        XDgaUnGrabRetainedWindow(d, root),
        XDgaGetRetainedPath(d, root, path),
        XDgaQueryVersion(d, &major, &minor),
        XDgaGrabPixmap(d, root),
        XDgaUnGrabPixmap(d, root),
        XDgaGrabDrawable(d, root) != nullptr,
        glanthe::dgai_ungrab_draw_request(d, root),
        XDgaGrabABuffers(d, root, 1, 1),
        XDgaUnGrabABuffers(d, root, 1),
        XDgaGetXineramaInfo(d, 0, &info),
        XDgaUnGrabDrawable(nullptr),
    };
    for (size_t i = 0; i < sizeof results / sizeof results[0]; i++) EXPECT_EQ(results[i], 0) << i;
    // X errors arrive asynchronously. The round trip brings in those still on the way; without it
    // the count could be 0 too early.
    XSync(d, False);
    EXPECT_EQ(errors.count(), 0);
    EXPECT_STREQ(path, "untouched");
    // Refused requests must not leave a display record or a window list entry behind.
    EXPECT_EQ(glanthe::dgai_display_record_count(), 0u);
    EXPECT_EQ(glanthe::dgai_winlist_length(), 0u);
}

TEST_F(DgaXvfb, OlderVendorSettingDoesNotHelpWithoutTheExtension) {
    // Uses the server's own vendor string, so the setting certainly matches and only the absent
    // extension can cause the refusal.
    glanthe::dgai_set_old_server_vendor(ServerVendor(dpy_.get()));
    EXPECT_EQ(XDgaGrabWindow(dpy_.get(), DefaultRootWindow(dpy_.get())), 0);
    EXPECT_EQ(glanthe::dgai_display_record_count(), 0u);
    // The setting is global to the library, so it is cleared before the next test.
    glanthe::dgai_set_old_server_vendor(nullptr);
}

TEST_F(DgaXvfb, DisplayStaysUsable) {
    EXPECT_EQ(XDgaGrabColormap(dpy_.get(), DefaultColormap(dpy_.get(), 0)), 0);
    XSync(dpy_.get(), False);
    XWindowAttributes wa;
    // Needs a reply from the server, so it shows that the connection still works after the refused
    // grab.
    ASSERT_NE(XGetWindowAttributes(dpy_.get(), DefaultRootWindow(dpy_.get()), &wa), 0);
    EXPECT_EQ(wa.width, 640);
    EXPECT_EQ(wa.height, 480);
    dpy_.reset();  // closes cleanly; the leak check runs at exit
    EXPECT_EQ(glanthe::dgai_display_record_count(), 0u);
}

}  // namespace
