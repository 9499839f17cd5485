// Before dga_init_version the library makes no display record: a grab answers 0 and nothing at all
// reaches the server. In a process of its own, since the client version is process-wide.
#include <gtest/gtest.h>

#include "fake_x_server.h"
#include "glanthe.h"
#include "glanthe_int.h"
#include "x_session.h"

TEST(DgaBeforeInit, GrabsAnswerZeroAndSendNothing) {
    dgatest::FakeXServer server;
    ASSERT_TRUE(server.ok());
    auto dpy = dgatest::openDisplay(server.name());
    ASSERT_TRUE(dpy);
    XSync(dpy.get(), False);
    size_t before = server.log().size();
    ASSERT_EQ(_dga_client_version, -1);

    EXPECT_EQ(XDgaGrabWindow(dpy.get(), 0x400001), 0);
    EXPECT_EQ(XDgaGrabColormap(dpy.get(), dgatest::FakeXServer::kDefaultColormap), 0);
    EXPECT_EQ(XDgaGrabPixmap(dpy.get(), 0x400002), 0);
    EXPECT_EQ(XDgaGrabDrawable(dpy.get(), 0x400003), nullptr);
    DgaXineramaInfo info;
    EXPECT_EQ(XDgaGetXineramaInfo(dpy.get(), 1, &info), 0);
    XSync(dpy.get(), False);
    // Only the XSync's own GetInputFocus: no QueryExtension, no extension request.
    auto log = server.log();
    ASSERT_EQ(log.size(), before + 1);
    EXPECT_EQ(log.back().major, 43);
    EXPECT_EQ(glanthe::dgai_display_record_count(), 0u);

    // A negative version keeps the old value.
    dga_init_version(-5);
    EXPECT_EQ(_dga_client_version, -1);
    server.script(18, dgatest::Answer::reply(0).with(8, 3));  // version 3.0
    dga_init_version(2);
    EXPECT_EQ(_dga_client_version, 2);
    EXPECT_EQ(dgaThreaded, 1);
    EXPECT_EQ(XDgaGrabWindow(dpy.get(), 0x400001), 0);  // the server's default answer is 0
    auto ext = server.extensionLog();
    ASSERT_EQ(ext.size(), 2u);
    EXPECT_EQ(ext[0].minor, 18);  // the version, asked once for the new record
    EXPECT_EQ(ext[1].minor, 11);
    EXPECT_EQ(glanthe::dgai_display_record_count(), 1u);
}
