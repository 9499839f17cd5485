// The x-mac-roman converters on the table engine against Python's mac_roman codec (the peer in
// tests/peers/mac_roman.py): all 256 bytes and all 65,536 UCS-2 units. The only differences are
// the three this system makes (0xDB is U+00A4, 0xBD is U+2126, 0x7F maps to nothing) and
// what follows from them out of UCS-2, plus the engine's stop at a zero byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "builtin_factories.h"
#include "vqtest/command.h"

namespace {

struct Deleter {
    void operator()(TEncodingConverter* c) const { ReleaseEncodingConverter(c); }
};
using ConverterPtr = std::unique_ptr<TEncodingConverter, Deleter>;

// The peer's 256 + 65,536 lines.
std::vector<std::string> peerLines() {
    std::istringstream out(
        vqtest::capture(VQ_PYTHON " " VQ_SOURCE_DIR "/conversion/tests/peers/mac_roman.py"));
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(out, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

const std::vector<std::string>& peerOutput() {
    static const std::vector<std::string> kLines = peerLines();
    return kLines;
}

TEST(MacRoman, IntoUCS2MatchesPythonOnEveryByte) {
    const auto& peer = peerOutput();
    ASSERT_EQ(peer.size(), 256u + 65536u) << "python3 peer did not run";
    ConverterPtr in(NEWMACROMANTOUNICODEENCODINGCONVERTER());
    ASSERT_EQ(in->GetStatus(), 1);
    // The three differences: byte -> (Python's unit, ours).
    const std::map<int, std::pair<unsigned, unsigned>> differences = {
        {0x7F, {0x007F, 0xFFFD}}, {0xBD, {0x03A9, 0x2126}}, {0xDB, {0x20AC, 0x00A4}}};
    std::set<int> differing;
    for (int b = 0; b < 256; ++b) {
        unsigned char src = static_cast<unsigned char>(b);
        unsigned char dst[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        unsigned written = 0, used = 0;
        long status = in->Convert(dst, &written, sizeof dst, &src, 1, &used);
        if (b == 0) {
            // A zero byte stops the engine, unconsumed (Python gives U+0000).
            EXPECT_EQ(status, 2);
            EXPECT_EQ(used, 0u);
            EXPECT_EQ(peer[0], "0000");
            continue;
        }
        ASSERT_EQ(status, 1) << b;
        ASSERT_EQ(used, 1u);
        ASSERT_EQ(written, 2u);
        uint16_t unit;
        std::memcpy(&unit, dst, 2);
        unsigned python = peer[b] == "-" ? 0xFFFD : std::stoul(peer[b], nullptr, 16);
        if (unit != python) {
            differing.insert(b);
            auto it = differences.find(b);
            ASSERT_NE(it, differences.end())
                << "byte 0x" << std::hex << b << ": ours U+" << unit << ", Python U+" << python;
            EXPECT_EQ(python, it->second.first);
            EXPECT_EQ(unit, it->second.second);
        }
    }
    EXPECT_EQ(differing.size(), differences.size());

    // The same 255 bytes in one call give the same units.
    std::vector<unsigned char> all;
    for (int b = 1; b < 256; ++b) all.push_back(static_cast<unsigned char>(b));
    std::vector<unsigned char> dst(2 * all.size() + 2);
    unsigned written = 0, used = 0;
    ASSERT_EQ(in->Convert(dst.data(), &written, static_cast<unsigned>(dst.size()), all.data(),
                          static_cast<unsigned>(all.size()), &used),
              1);
    ASSERT_EQ(written, 2 * all.size());
    for (int b = 1; b < 256; ++b) {
        uint16_t unit;
        std::memcpy(&unit, dst.data() + 2 * (b - 1), 2);
        unsigned python = peer[b] == "-" ? 0xFFFD : std::stoul(peer[b], nullptr, 16);
        if (!differences.count(b)) {
            EXPECT_EQ(unit, python) << b;
        }
    }
}

TEST(MacRoman, OutOfUCS2MatchesPythonOnEveryUnit) {
    const auto& peer = peerOutput();
    ASSERT_EQ(peer.size(), 256u + 65536u) << "python3 peer did not run";
    ConverterPtr out(NEWUNICODETOMACROMANENCODINGCONVERTER());
    ASSERT_EQ(out->GetStatus(), 1);
    std::vector<uint16_t> units(65536);
    for (unsigned u = 0; u < 65536; ++u) units[u] = static_cast<uint16_t>(u);
    std::vector<unsigned char> dst(65536 + 2, 0xEE);
    unsigned written = 0, used = 0;
    ASSERT_EQ(out->Convert(dst.data(), &written, static_cast<unsigned>(dst.size()),
                           reinterpret_cast<const unsigned char*>(units.data()), 2 * 65536, &used),
              1);
    ASSERT_EQ(used, 2u * 65536);
    ASSERT_EQ(written, 65536u);  // one byte for every unit, "?" included
    // What follows from the three differences: unit -> (Python's byte, ours).
    const std::map<unsigned, std::pair<unsigned, unsigned>> differences = {
        {0x007F, {0x7F, '?'}},   // 0x7F maps to nothing
        {0x00A4, {'?', 0xDB}},   // 0xDB is U+00A4 ...
        {0x20AC, {0xDB, '?'}},   // ... not the euro sign
        {0x2126, {'?', 0xBD}},   // 0xBD is OHM SIGN ...
        {0x03A9, {0xBD, '?'}}};  // ... not GREEK CAPITAL LETTER OMEGA
    std::set<unsigned> differing;
    for (unsigned u = 0; u < 65536; ++u) {
        const std::string& line = peer[256 + u];
        ASSERT_EQ(line.size(), 2u) << u;  // Python writes one byte for every unit too
        unsigned python = std::stoul(line, nullptr, 16);
        if (dst[u] != python) {
            differing.insert(u);
            auto it = differences.find(u);
            ASSERT_NE(it, differences.end()) << "U+" << std::hex << u << ": ours 0x"
                                             << unsigned(dst[u]) << ", Python 0x" << python;
            EXPECT_EQ(python, it->second.first);
            EXPECT_EQ(dst[u], it->second.second);
        }
    }
    EXPECT_EQ(differing.size(), differences.size());
    EXPECT_EQ(dst[65536], 0);  // the terminator
}

// Every byte that maps comes back as itself (the out-of-UCS-2 table is the exact inverse).
TEST(MacRoman, RoundTrip) {
    ConverterPtr in(NEWMACROMANTOUNICODEENCODINGCONVERTER());
    ConverterPtr out(NEWUNICODETOMACROMANENCODINGCONVERTER());
    for (int b = 1; b < 256; ++b) {
        if (b == 0x7F) continue;
        unsigned char src = static_cast<unsigned char>(b);
        unsigned char units[4], back[4];
        unsigned written = 0, used = 0;
        ASSERT_EQ(in->Convert(units, &written, sizeof units, &src, 1, &used), 1);
        ASSERT_EQ(out->Convert(back, &written, sizeof back, units, 2, &used), 1);
        ASSERT_EQ(written, 1u);
        EXPECT_EQ(back[0], src) << b;
    }
}

}  // namespace
