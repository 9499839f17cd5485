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

class DgaXvfb : public ::testing::Test {
  protected:
    void SetUp() override {
        name = dgatest::xvfb_display(GLANTHE_XVFB_ENV);
        ASSERT_FALSE(name.empty()) << "the Xvfb fixture did not start";
        dpy = dgatest::open_display(name);
        ASSERT_TRUE(dpy) << name;
        dga_init_version(1);
    }
    std::string name;
    dgatest::DisplayPtr dpy;
};

TEST_F(DgaXvfb, NeitherExtensionIsThere) {
    int major = -1, minor = -1;
    EXPECT_EQ(XDgaQueryVersion(dpy.get(), &major, &minor), 0);
    EXPECT_EQ(major, -1);
    int status = -1;
    std::string out = vqtest::capture("xdpyinfo -queryExtensions -display " + name, &status);
    ASSERT_EQ(status, 0);
    EXPECT_NE(out.find("number of extensions"), std::string::npos);
    EXPECT_EQ(out.find("ORLEN_DGA"), std::string::npos);
    EXPECT_EQ(out.find("OrlenWindowGrabber"), std::string::npos);
}

TEST_F(DgaXvfb, EveryRequestAnswersZeroWithoutAnXError) {
    Display* d = dpy.get();
    Window root = DefaultRootWindow(d);
    Colormap cmap = DefaultColormap(d, DefaultScreen(d));
    dgatest::XErrors errors;
    char path[DGA_RETAINED_PATH_SIZE] = "untouched";
    DgaXineramaInfo info{};
    int major = 0, minor = 0;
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
        glanthe::ungrab_draw_request(d, root),
        XDgaGrabABuffers(d, root, 1, 1),
        XDgaUnGrabABuffers(d, root, 1),
        XDgaGetXineramaInfo(d, 0, &info),
        XDgaUnGrabDrawable(nullptr),
    };
    for (size_t i = 0; i < sizeof results / sizeof results[0]; i++) EXPECT_EQ(results[i], 0) << i;
    XSync(d, False);
    EXPECT_EQ(errors.count(), 0);
    EXPECT_STREQ(path, "untouched");
    EXPECT_EQ(glanthe::display_record_count(), 0u);
    EXPECT_EQ(glanthe::winlist_length(), 0u);
}

TEST_F(DgaXvfb, OlderVendorSettingDoesNotHelpWithoutTheExtension) {
    glanthe::set_old_server_vendor(ServerVendor(dpy.get()));
    EXPECT_EQ(XDgaGrabWindow(dpy.get(), DefaultRootWindow(dpy.get())), 0);
    EXPECT_EQ(glanthe::display_record_count(), 0u);
    glanthe::set_old_server_vendor(nullptr);
}

TEST_F(DgaXvfb, DisplayStaysUsable) {
    EXPECT_EQ(XDgaGrabColormap(dpy.get(), DefaultColormap(dpy.get(), 0)), 0);
    XSync(dpy.get(), False);
    XWindowAttributes wa;
    ASSERT_NE(XGetWindowAttributes(dpy.get(), DefaultRootWindow(dpy.get()), &wa), 0);
    EXPECT_EQ(wa.width, 640);
    EXPECT_EQ(wa.height, 480);
    dpy.reset();  // closes cleanly; the leak check runs at exit
    EXPECT_EQ(glanthe::display_record_count(), 0u);
}

}  // namespace
