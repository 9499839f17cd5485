// Every BMP scalar value through the module one at a time, against the table and against the two
// peers, glibc's iconv(3) BIG5-HKSCS and Python's big5hkscs. Where both peers give a two-byte
// code in the module's lead-byte range the module must give the same code, and "??" everywhere
// else. The one reviewed difference: the Private Use rows, which the peers refuse.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "hesquin_internal.h"
#include "hesquin_test_support.h"
#include "vqtest/command.h"

namespace {

using hesquintest::codeBytes;
using hesquintest::isSurrogate;
using hesquintest::Module;
using hesquintest::utf8;

constexpr uint32_t kNone = 0xFFFFFFFF;

std::vector<uint32_t> pythonCodes() {
    const std::string raw = vqtest::capture(std::string(VQ_PYTHON " ") + VQ_SOURCE_DIR +
                                            "/iconv/tests/peers/big5hkscs_encode.py");
    std::vector<uint32_t> codes(0x10000, kNone);
    EXPECT_EQ(raw.size(), codes.size() * 4) << "the python3 peer did not run";
    if (raw.size() == codes.size() * 4) std::memcpy(codes.data(), raw.data(), raw.size());
    return codes;
}

// One conversion with glibc's iconv(3), flushed so a character held back for a possible
// combining sequence comes out; false when iconv refuses it.
bool viaGlibc(iconv_t cd, const std::string& in, std::string* out) {
    char buf[16];
    char* ip = const_cast<char*>(in.data());
    size_t inleft = in.size();
    char* op = buf;
    size_t outleft = sizeof buf;
    const bool ok = iconv(cd, &ip, &inleft, &op, &outleft) != static_cast<size_t>(-1) &&
                    iconv(cd, nullptr, nullptr, &op, &outleft) != static_cast<size_t>(-1);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    out->assign(buf, static_cast<size_t>(op - buf));
    return ok;
}

uint32_t twoByteCodeInRange(const std::string& bytes) {
    if (bytes.size() != 2) return kNone;
    const uint32_t lead = static_cast<unsigned char>(bytes[0]);
    const uint32_t trail = static_cast<unsigned char>(bytes[1]);
    const bool leadOk = (lead >= 0x88 && lead <= 0x8B) || (lead >= 0x8D && lead <= 0xFE);
    const bool trailOk = (trail >= 0x40 && trail <= 0x7E) || (trail >= 0xA1 && trail <= 0xFE);
    return leadOk && trailOk ? lead << 8 | trail : kNone;
}

uint32_t tableCode(uint32_t u) {
    const long i = hesquin::binsearch(u, utf_hkscs_tab, utf_hkscs_tab_size);
    return i < 0 ? 0 : utf_hkscs_tab[i].hkscs;
}

bool privateUse(uint32_t u) {
    return u >= 0xE000 && u <= 0xF8FF;
}

TEST(HesquinPeers, EveryBmpValueAsTheTableAndThePeersGiveIt) {
    const std::vector<uint32_t> python = pythonCodes();
    iconv_t encoder = iconv_open("BIG5-HKSCS", "UTF-8");
    iconv_t decoder = iconv_open("UTF-32LE", "BIG5-HKSCS");
    ASSERT_NE(encoder, reinterpret_cast<iconv_t>(-1));
    ASSERT_NE(decoder, reinterpret_cast<iconv_t>(-1));
    Module module;
    ASSERT_TRUE(module.ok());

    size_t agreed = 0, privateUseRows = 0;
    for (uint32_t u = 0; u <= 0xFFFF; ++u) {
        if (isSurrogate(u)) continue;
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << u);
        const auto ours = module.convert(utf8(u), 2);
        if (u == 0xFFFE || u == 0xFFFF) {  // refused, as the module's rules say
            EXPECT_EQ(ours.error, EILSEQ);
            continue;
        }
        ASSERT_EQ(ours.error, 0);
        if (u < 0x80) {
            ASSERT_EQ(ours.output, std::string(1, static_cast<char>(u)));
            continue;
        }
        const uint32_t table = tableCode(u);
        ASSERT_EQ(ours.output, codeBytes(table));
        ASSERT_EQ(ours.result, table == 0 ? 1u : 0u);

        std::string glibcBytes;
        const uint32_t glibc =
            viaGlibc(encoder, utf8(u), &glibcBytes) ? twoByteCodeInRange(glibcBytes) : kNone;
        const uint32_t pyInRange =
            python[u] > 0xFFFF ? kNone : twoByteCodeInRange(codeBytes(python[u]));
        if (glibc != kNone && pyInRange != kNone) {
            ASSERT_EQ(glibc, pyInRange) << "the peers disagree";
            ASSERT_EQ(table, glibc);
            ++agreed;
            continue;
        }
        if (table == 0) continue;  // "??" where the peers give nothing in range
        // The reviewed difference: a Private Use row, which both peers refuse and which glibc
        // decodes to the character beyond the BMP the code stands for.
        ASSERT_TRUE(privateUse(u)) << "the module has a code the peers do not give";
        EXPECT_EQ(python[u], kNone) << "Python now encodes a Private Use row";
        EXPECT_FALSE(viaGlibc(encoder, utf8(u), &glibcBytes)) << "glibc now encodes it";
        std::string decoded;
        ASSERT_TRUE(viaGlibc(decoder, codeBytes(table), &decoded));
        ASSERT_EQ(decoded.size(), 4u);
        uint32_t beyond = 0;
        std::memcpy(&beyond, decoded.data(), 4);
        EXPECT_GT(beyond, 0xFFFFu);
        ++privateUseRows;
    }
    EXPECT_EQ(agreed + privateUseRows, utf_hkscs_tab_size);
    EXPECT_EQ(privateUseRows, 1633u);
    iconv_close(encoder);
    iconv_close(decoder);
}

}  // namespace
