// Command lines and environment options of the extractor.
#include <gtest/gtest.h>

#include "unzip_internal.h"

namespace {

// Builds a writable argument vector from strings, adds the environment words and returns what
// parseOptions makes of them. The tests below compare the resulting fields for plain command
// lines, clustered flags and environment options.
vqunzip::Options parse(std::vector<std::string> args, const char* env = nullptr) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    return vqunzip::parseOptions(static_cast<int>(argv.size()), argv.data(),
                                 vqunzip::splitWords(env));
}

TEST(UnzipOptions, TheTwoVectorsOfTheSetupKit) {
    // The first word stands for the program name and is not taken as the archive.
    vqunzip::Options x = parse({"setup", "-o", "-qq", "/src/a.zip", "-d", "/srv"});
    EXPECT_TRUE(x.overwrite);
    EXPECT_EQ(2, x.quiet);
    EXPECT_FALSE(x.list);
    EXPECT_EQ("/src/a.zip", x.archive);
    EXPECT_EQ("/srv", x.dest);
    EXPECT_TRUE(x.patterns.empty());
    vqunzip::Options l = parse({"setup", "-l", "/src/a.zip"});
    EXPECT_TRUE(l.list);
    EXPECT_FALSE(l.haveDest);
}

TEST(UnzipOptions, ClustersPatternsAndAttachedDirectory) {
    vqunzip::Options o = parse({"setup", "-oqq", "a.zip", "x", "*.txt", "-d/tmp/t"});
    EXPECT_TRUE(o.overwrite);
    EXPECT_EQ(2, o.quiet);
    EXPECT_EQ((std::vector<std::string>{"x", "*.txt"}), o.patterns);
    EXPECT_EQ("/tmp/t", o.dest);
    // A -d with nothing after it sets bad, which makes the extractor stop with UZP_PARAM.
    EXPECT_TRUE(parse({"setup", "a.zip", "-d"}).bad);
}

TEST(UnzipOptions, EnvironmentAddsOnlyModifiers) {
    // Of these words only -n and -q may show: -l does not turn on listing, and /elsewhere does not
    // become the destination.
    vqunzip::Options o = parse({"setup", "a.zip", "-d", "dest"}, " -n  -q -j -: -d /elsewhere -l ");
    EXPECT_TRUE(o.never);
    EXPECT_EQ(1, o.quiet);
    EXPECT_FALSE(o.list);
    EXPECT_EQ("dest", o.dest);
    // The command line comes after the environment, so its -o wins over an environment -n.
    EXPECT_TRUE(parse({"setup", "-o", "a.zip"}, "-n").overwrite);
}

}  // namespace
