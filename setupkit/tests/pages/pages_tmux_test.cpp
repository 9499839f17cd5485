// Three pages in a Wizard under a real terminal: Return on a default, Ctrl-B back to the page
// before, and a yes/no page that only a yes leaves.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tmux_pane.h"
#include "vqtest/command.h"
#include "vqtest/files.h"

namespace {

using vqtest::readFile;

class PagesTmux : public TmuxPane {};

TEST_F(PagesTmux, ThreePagesWithBackAndYesNo) {
    const std::string result = dir_ + "/pages_result";
    unlink(result.c_str());
    run(std::string(VQ_PROGRAM_SETUPKIT_PAGES_DRIVER) + " '" + result + "'", "Components [All]:");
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

// A UTF-8 page under a Latin-1 locale (built with localedef once per run): the default "café"
// reaches the terminal as Latin-1 bytes, and what is typed is kept in UTF-8; Python's codecs give
// both forms.
TEST_F(PagesTmux, Utf8PageUnderALatin1Locale) {
    const std::string locales = VQ_PREPARED_SETUPKIT_LOCALES;
    const std::string locale = "en_US.ISO8859-1";
    ASSERT_TRUE(vqtest::fileExists(locales + "/" + locale)) << "run the test through ctest";
    auto python = [](const std::string& expression) {
        return vqtest::captureLine(VQ_PYTHON " -c " + vqtest::quote("print(" + expression + ")"));
    };
    const std::string result = dir_ + "/utf8_result";
    const std::string raw = dir_ + "/utf8_raw";
    unlink(result.c_str());
    unlink(raw.c_str());
    run(std::string(VQ_PROGRAM_SETUPKIT_PAGES_DRIVER) + " '" + result + "' utf8", "UTF-8 page",
        "LOCPATH='" + locales + "' LC_ALL=" + locale + " LANG=" + locale);
    // Record what the program writes, then have the page drawn again (Ctrl-B on the first page).
    ASSERT_EQ(0, vqtest::exitCode(tmux() + " pipe-pane -o -t t 'cat >> \"" + raw + "\"'"));
    keys("C-b");
    ASSERT_TRUE(waitFor([&] {
        return readFile(raw).find("Word [caf") != std::string::npos &&
               readFile(raw).find("]: ") != std::string::npos;
    })) << readFile(raw);
    const std::string latin1 = python("'Word [café]: '.encode('latin-1').hex()");
    ASSERT_EQ("576f7264205b636166e95d3a20", latin1);
    std::string shown;
    for (unsigned char c : readFile(raw)) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", c);
        shown += two;
    }
    EXPECT_NE(std::string::npos, shown.find(latin1)) << shown;
    // Tab takes the default as shown, the next page gets a Latin-1 letter typed as its byte.
    keys("Tab Enter");
    ASSERT_TRUE(screenShows("Second UTF-8 page")) << screen();
    keys("-H e9");
    keys("Enter");
    ASSERT_TRUE(waitFor([&] { return !exitStatus().empty(); })) << screen();
    EXPECT_EQ("result=0\nfirst=" + python("'café'.encode('utf-8').hex()") +
                  "\nsecond=" + python("'é'.encode('utf-8').hex()") + "\n",
              readFile(result));
}

}  // namespace
