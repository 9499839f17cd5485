// The module loader: file names from code-set names, the directory and its override, opening
// a module and finding its entries, and the conversion calls over it. Uses the stand-in modules
// built beside this test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "icv_loader.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"

namespace {

// Gives each test its own module folder and points the directory override at it, so a null
// directory and icv_open, which takes no directory, both look there.
class IcvLoader : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.path().empty());
        ASSERT_EQ(symlink(VQ_PROGRAM_ICV_COPY_MODULE, dir_.file("FROM%TO.so").c_str()), 0);
        ASSERT_EQ(symlink(VQ_PROGRAM_ICV_PARTIAL_MODULE, dir_.file("FROM%PARTIAL.so").c_str()), 0);
        // This file exists, so the load gets past the path and fails in dlopen on the contents.
        ASSERT_TRUE(vqtest::writeFile(dir_.file("FROM%TEXT.so"), "not a shared object\n"));
        setenv(ICV_MODULE_DIR_ENV, dir_.path().c_str(), 1);
    }
    // The environment belongs to the whole process, so an override left set would reach the tests
    // that run later.
    void TearDown() override { unsetenv(ICV_MODULE_DIR_ENV); }

    vqtest::TempDir dir_{"icv_loader"};
};

TEST(IcvLoaderNames, DirectoryDefaultsToTheInstalledOneUnlessOverridden) {
    // The variable may be inherited from the shell that started the test, so it is cleared before
    // the default is checked.
    unsetenv(ICV_MODULE_DIR_ENV);
    EXPECT_STREQ(icv_module_directory(), ICV_DEFAULT_DIR);
    setenv(ICV_MODULE_DIR_ENV, "", 1);
    EXPECT_STREQ(icv_module_directory(), ICV_DEFAULT_DIR);
    setenv(ICV_MODULE_DIR_ENV, "/somewhere/else", 1);
    EXPECT_STREQ(icv_module_directory(), "/somewhere/else");
    unsetenv(ICV_MODULE_DIR_ENV);
}

TEST(IcvLoaderNames, FileNameIsFromPercentToInTheDirectory) {
    char buf[64];
    ASSERT_EQ(icv_module_path("/lib/m", "BIG5-HKSCS", "UTF-8", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "/lib/m/UTF-8%BIG5-HKSCS.so");

    // The names come in the order of the call, target first, while the file name puts the source
    // first.
    struct Refused {
        const char* to;
        const char* from;
        size_t size;
        int error;
    };
    // The last case fails on size alone: "/lib/m/UTF-8%BIG5-HKSCS.so" has 26 characters and the
    // closing NUL needs a 27th byte.
    const Refused cases[] = {
        {"", "UTF-8", sizeof buf, EINVAL},        {"B", "", sizeof buf, EINVAL},
        {nullptr, "UTF-8", sizeof buf, EINVAL},   {"B", nullptr, sizeof buf, EINVAL},
        {"../../x", "UTF-8", sizeof buf, EINVAL}, {"B", "a/b", sizeof buf, EINVAL},
        {"A%B", "C", sizeof buf, EINVAL},         {"BIG5-HKSCS", "UTF-8", 26, ERANGE},
    };
    for (const Refused& c : cases) {
        // Cleared on each round, so an error left by the case before cannot pass for this one's.
        errno = 0;
        EXPECT_EQ(icv_module_path("/lib/m", c.to, c.from, buf, c.size), -1)
            << (c.to ? c.to : "null") << " " << (c.from ? c.from : "null");
        EXPECT_EQ(errno, c.error);
    }
    // Exactly enough room.
    EXPECT_EQ(icv_module_path("/lib/m", "BIG5-HKSCS", "UTF-8", buf, 27), 0);
}

TEST_F(IcvLoader, LoadsTheModuleAndConvertsThroughIt) {
    icv_module m{};
    ASSERT_EQ(icv_module_load(nullptr, "TO", "FROM", &m), 0);
    EXPECT_NE(m.handle, nullptr);
    // Unloading zeroes the whole struct, and the null handle is what makes a repeated call return
    // early.
    icv_module_unload(&m);
    EXPECT_EQ(m.handle, nullptr);
    icv_module_unload(&m);  // a second unload does nothing

    icv_t cd = icv_open("TO", "FROM");
    ASSERT_NE(cd, reinterpret_cast<icv_t>(-1));
    // Six bytes meet room for four: the module copies "abcd", moves both pointers by 4, leaves
    // inleft 2 and outleft 0, and reports E2BIG because input remains.
    const char* in = "abcdef";
    size_t inleft = 6;
    char buf[4];
    char* out = buf;
    size_t outleft = sizeof buf;
    errno = 0;
    EXPECT_EQ(icv_conv(cd, &in, &inleft, &out, &outleft), static_cast<size_t>(-1));
    EXPECT_EQ(errno, E2BIG);
    // The module writes no NUL, so the length is given.
    EXPECT_EQ(std::string(buf, 4), "abcd");
    EXPECT_EQ(inleft, 2u);
    EXPECT_EQ(outleft, 0u);
    EXPECT_EQ(icv_close(cd), 0);
}

TEST_F(IcvLoader, RefusesWhatIsNoModule) {
    const char* cases[][2] = {
        {"MISSING", "FROM"},  // no such file
        {"PARTIAL", "FROM"},  // lacks _icv_close
        {"TEXT", "FROM"},     // not a shared object
        {"TO", "../FROM"},    // a name that would leave the directory
    };
    for (const auto& c : cases) {
        icv_module m{};
        errno = 0;
        EXPECT_EQ(icv_module_load(nullptr, c[0], c[1], &m), -1) << c[0];
        EXPECT_EQ(errno, EINVAL) << c[0];
        // The load fills the caller's struct only once all three entries are found, so even the
        // module lacking one leaves it zeroed.
        EXPECT_EQ(m.handle, nullptr);
        errno = 0;
        // icv_open fails through the same load and passes on its errno.
        EXPECT_EQ(icv_open(c[0], c[1]), reinterpret_cast<icv_t>(-1)) << c[0];
        EXPECT_EQ(errno, EINVAL) << c[0];
    }
    errno = 0;
    EXPECT_EQ(icv_module_load(dir_.path().c_str(), "TO", "FROM", nullptr), -1);
    EXPECT_EQ(errno, EINVAL);
}

TEST(IcvLoaderCalls, BadConversionHandlesGiveEbadf) {
    // The casts give both list elements one type, which the braced list needs for its type to be
    // deduced.
    for (icv_t cd : {static_cast<icv_t>(nullptr), reinterpret_cast<icv_t>(-1)}) {
        const char* in = "a";
        size_t inleft = 1;
        char buf[1];
        char* out = buf;
        size_t outleft = 1;
        errno = 0;
        EXPECT_EQ(icv_conv(cd, &in, &inleft, &out, &outleft), static_cast<size_t>(-1));
        EXPECT_EQ(errno, EBADF);
        // An unchanged count shows that the handle was refused before any module code ran.
        EXPECT_EQ(inleft, 1u);
        errno = 0;
        EXPECT_EQ(icv_close(cd), -1);
        EXPECT_EQ(errno, EBADF);
    }
}

}  // namespace
