// crc32 against Python's zlib.crc32 on random buffers of many lengths.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/crc32.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"

namespace {

// Checks the checksum against fixed values, then against Python's zlib as an independent
// implementation. The second test writes its random buffers to disk, lets one script print a
// checksum for each, and compares the results in the same order.
TEST(FontsCrc32, KnownValues) {
    EXPECT_EQ(tessmer::crc32("abc", 3), 0x352441C2u);
    EXPECT_EQ(tessmer::crc32("", 0), 0u);
    EXPECT_EQ(tessmer::crc32("123456789", 9), 0xCBF43926u);
}

TEST(FontsCrc32, EqualsPythonZlibOnRandomBuffers) {
    // The fixed seed makes a failing buffer come back on the next run.
    std::mt19937 random(20240601);
    std::vector<size_t> lengths;
    for (size_t n = 1; n <= 64; ++n) lengths.push_back(n);
    // Gives 100, 307, 928, 2791, 8380, 25147 and 75448, so odd and even lengths both occur.
    for (size_t n = 100; n < 100000; n = n * 3 + 7) lengths.push_back(n);
    lengths.push_back(1 << 20);

    vqtest::TempDir dir("fonts-crc");
    std::string all;
    std::ostringstream sizes;
    std::vector<uint32_t> ours;
    for (size_t n : lengths) {
        std::string bytes(n, '\0');
        for (char& c : bytes) c = static_cast<char>(random());
        ours.push_back(tessmer::crc32(bytes.data(), static_cast<unsigned>(n)));
        // The buffers are joined without separators; the list of sizes is what lets the script cut
        // them apart again, so both must grow in the same order.
        all += bytes;
        sizes << n << "\n";
    }
    ASSERT_TRUE(vqtest::writeFile(dir / "data", all));
    ASSERT_TRUE(vqtest::writeFile(dir / "sizes", sizes.str()));
    std::string script =
        "import sys, zlib\n"
        "data = open(sys.argv[1], 'rb').read(); at = 0\n"
        "for n in map(int, open(sys.argv[2])):\n"
        "    print(zlib.crc32(data[at:at + n])); at += n\n";
    ASSERT_TRUE(vqtest::writeFile(dir / "crc.py", script));
    int status = -1;
    std::istringstream peer(vqtest::capture(VQ_PYTHON " " + vqtest::quote(dir / "crc.py") + " " +
                                                vqtest::quote(dir / "data") + " " +
                                                vqtest::quote(dir / "sizes"),
                                            &status));
    ASSERT_EQ(status, 0);
    for (size_t i = 0; i < lengths.size(); ++i) {
        uint32_t expected = 0;
        // Stops at once if the script printed fewer numbers than there are lengths.
        ASSERT_TRUE(peer >> expected);
        EXPECT_EQ(ours[i], expected) << "length " << lengths[i];
    }
}

}  // namespace
