// Three pages in a Wizard under a real terminal: Return on a default, Ctrl-B back to the page
// before, and a yes/no page that only a yes leaves.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tmux_pane.h"
#include "vqtest/files.h"

namespace {

using vqtest::readFile;

class PagesTmux : public TmuxPane {};

TEST_F(PagesTmux, ThreePagesWithBackAndYesNo) {
    const std::string result = dir_ + "/pages_result";
    unlink(result.c_str());
    run(std::string(PAGES_DRIVER) + " '" + result + "'", "Components [All]:");
    EXPECT_TRUE(screenShows("Test Vendor")) << screen();
    EXPECT_TRUE(screenShows("Test Suite Pages")) << screen();
    keys("Enter");
    ASSERT_TRUE(screenShows("Second page")) << screen();
    EXPECT_EQ(std::string::npos, screen().find("First page"));
    keys("a b C-b");
    ASSERT_TRUE(screenShows("First page")) << screen();
    keys("C o r e Enter");
    ASSERT_TRUE(screenShows("Name:")) << screen();
    keys("t w o Enter");
    ASSERT_TRUE(screenShows("Shown 1")) << screen();
    EXPECT_NE(std::string::npos, screen().find("Do you want to continue [No]:"));
    keys("x Enter");
    ASSERT_TRUE(screenShows("Shown 2")) << screen();
    keys("n o Enter");
    ASSERT_TRUE(screenShows("Shown 3")) << screen();
    keys("y e s Enter");
    ASSERT_TRUE(waitFor([&] { return !exitStatus().empty(); })) << screen();
    EXPECT_EQ("0", exitStatus());
    EXPECT_EQ("result=0\nfirst=Core\nsecond=two\nthird=yes\nactions=N1 P2 N1 N2 \n",
              readFile(result));
}

}  // namespace
