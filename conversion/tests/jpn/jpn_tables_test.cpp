// The EUC-JP and Shift_JIS converters against Python's euc_jp and shift_jis codecs (the peer in
// tests/peers/jpn_tables.py): every single byte, every two-byte code, every JIS X 0212 code and
// every BMP unit. The only differences allowed are the reviewed list below.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "converter_test_support.h"
#include "vqjpn31.h"

namespace {

constexpr uint16_t kNone16 = 0xFFFF;
constexpr uint32_t kNone32 = 0xFFFFFFFF;

// The reviewed differences from Python: 0x7F is not part of either set in either direction
// (Python passes it through as DEL). Everything else must be equal.
const std::map<unsigned, uint16_t> kDecodeDifferences = {{0x7F, 0xFFFD}};  // byte -> ours
const std::map<unsigned, uint32_t> kEncodeDifferences = {{0x007F, '?'}};   // unit -> ours

struct Peer {
    std::vector<uint16_t> eucSingle, eucPair, euc0212, sjisSingle, sjisPair;
    std::vector<uint32_t> eucEncode, sjisEncode;
};

const Peer& pythonTables() {
    static const Peer kPeer = [] {
        Bytes raw = runPython("jpn_tables.py");
        Peer p;
        size_t at = 0;
        auto take16 = [&](std::vector<uint16_t>& v, size_t n) {
            v.resize(n);
            if (at + 2 * n <= raw.size()) std::memcpy(v.data(), raw.data() + at, 2 * n);
            at += 2 * n;
        };
        auto take32 = [&](std::vector<uint32_t>& v, size_t n) {
            v.resize(n);
            if (at + 4 * n <= raw.size()) std::memcpy(v.data(), raw.data() + at, 4 * n);
            at += 4 * n;
        };
        take16(p.eucSingle, 256);
        take16(p.eucPair, 65536);
        take16(p.euc0212, 65536);
        take32(p.eucEncode, 65536);
        take16(p.sjisSingle, 256);
        take16(p.sjisPair, 65536);
        take32(p.sjisEncode, 65536);
        EXPECT_EQ(at, raw.size()) << "python3 peer did not run";
        return p;
    }();
    return kPeer;
}

uint16_t expectedUnit(uint16_t python) {
    return python == kNone16 ? 0xFFFD : python;
}

// Decodes a run of characters of `width` bytes each in one call; one unit per character.
Units decodeAll(TEncodingConverter* conv, const Bytes& input, size_t characters) {
    Conversion c = convertWith(conv, input);
    EXPECT_EQ(c.status, 1);
    EXPECT_EQ(c.used, input.size());
    Units units = bytesToUnits(c.output);
    EXPECT_EQ(units.size(), characters);
    units.resize(characters, u'\0');
    return units;
}

// Encodes every BMP unit in one call and splits the output into one code per unit.
std::vector<uint32_t> encodeAll(TEncodingConverter* conv, unsigned (*length)(unsigned char)) {
    Units all(65536, u'\0');
    for (unsigned u = 0; u < 65536; ++u) all[u] = static_cast<char16_t>(u);
    Conversion c = convertWith(conv, unitsToBytes(all));
    EXPECT_EQ(c.status, 1);
    std::vector<uint32_t> codes;
    for (size_t i = 0; i < c.output.size();) {
        unsigned n = length(static_cast<unsigned char>(c.output[i]));
        uint32_t code = 0;
        for (unsigned k = 0; k < n && i + k < c.output.size(); ++k)
            code = code << 8 | static_cast<unsigned char>(c.output[i + k]);
        codes.push_back(code);
        i += n;
    }
    EXPECT_EQ(codes.size(), 65536u);
    codes.resize(65536, kNone32);
    return codes;
}

unsigned eucLength(unsigned char b) {
    if (b == 0x8F) return 3;
    if (b == 0x8E || (b >= 0xA1 && b <= 0xFE)) return 2;
    return 1;
}

unsigned sjisLength(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || b >= 0xE0 ? 2 : 1;
}

void compareEncodings(const std::vector<uint32_t>& ours, const std::vector<uint32_t>& python) {
    for (unsigned u = 0; u < 65536; ++u) {
        uint32_t want = python[u] == kNone32 ? '?' : python[u];
        auto d = kEncodeDifferences.find(u);
        if (d != kEncodeDifferences.end()) {
            EXPECT_NE(want, d->second) << "U+" << std::hex << u << " is no longer a difference";
            want = d->second;
        }
        ASSERT_EQ(ours[u], want) << "U+" << std::hex << u;
    }
}

TEST(JapaneseTables, EucJpDecodesEveryCodeAsPython) {
    const Peer& py = pythonTables();
    ConverterPtr conv(NEWEUCJPTOUNICODEENCODINGCONVERTER());
    // Single bytes: everything that does not begin a longer character.
    Bytes singles;
    std::vector<unsigned> singleBytes;
    for (unsigned b = 0; b < 256; ++b) {
        if (eucLength(static_cast<unsigned char>(b)) != 1) continue;
        singles += static_cast<char>(b);
        singleBytes.push_back(b);
    }
    Units units = decodeAll(conv.get(), singles, singleBytes.size());
    for (size_t i = 0; i < singleBytes.size(); ++i) {
        unsigned b = singleBytes[i];
        uint16_t want = expectedUnit(py.eucSingle[b]);
        auto d = kDecodeDifferences.find(b);
        if (d != kDecodeDifferences.end()) want = d->second;
        EXPECT_EQ(units[i], want) << "byte 0x" << std::hex << b;
    }
    // JIS X 0208 and the katakana: every lead 0x8E, 0xA1-0xFE with every trail 0xA1-0xFE.
    Bytes pairs;
    std::vector<unsigned> codes;
    for (unsigned lead = 0x8E; lead <= 0xFE; ++lead) {
        if (lead != 0x8E && lead < 0xA1) continue;
        for (unsigned trail = 0xA1; trail <= 0xFE; ++trail) {
            pairs += static_cast<char>(lead);
            pairs += static_cast<char>(trail);
            codes.push_back(lead << 8 | trail);
        }
    }
    units = decodeAll(conv.get(), pairs, codes.size());
    unsigned mapped = 0;
    for (size_t i = 0; i < codes.size(); ++i) {
        ASSERT_EQ(units[i], expectedUnit(py.eucPair[codes[i]])) << "0x" << std::hex << codes[i];
        mapped += units[i] != 0xFFFD;
    }
    EXPECT_EQ(mapped, 6879u + 63u);
    // JIS X 0212: 0x8F with every b2 b3 in 0xA1-0xFE.
    Bytes triples;
    codes.clear();
    for (unsigned b2 = 0xA1; b2 <= 0xFE; ++b2) {
        for (unsigned b3 = 0xA1; b3 <= 0xFE; ++b3) {
            triples += '\x8F';
            triples += static_cast<char>(b2);
            triples += static_cast<char>(b3);
            codes.push_back(b2 << 8 | b3);
        }
    }
    units = decodeAll(conv.get(), triples, codes.size());
    mapped = 0;
    for (size_t i = 0; i < codes.size(); ++i) {
        ASSERT_EQ(units[i], expectedUnit(py.euc0212[codes[i]])) << "0x8F" << std::hex << codes[i];
        mapped += units[i] != 0xFFFD;
    }
    EXPECT_EQ(mapped, 6067u);
}

TEST(JapaneseTables, EucJpEncodesEveryUnitAsPython) {
    const Peer& py = pythonTables();
    ConverterPtr conv(NEWUNICODETOEUCJPENCODINGCONVERTER());
    compareEncodings(encodeAll(conv.get(), eucLength), py.eucEncode);
}

TEST(JapaneseTables, ShiftJisDecodesEveryCodeAsPython) {
    const Peer& py = pythonTables();
    ConverterPtr conv(NEWSJISTOUNICODEENCODINGCONVERTER());
    // The lead bytes of the set; a byte of Python's lead ranges outside them begins no character.
    auto isLead = [](unsigned b) {
        return (b >= 0x81 && b <= 0x84) || (b >= 0x88 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEA);
    };
    Bytes singles;
    std::vector<unsigned> singleBytes;
    for (unsigned b = 0; b < 256; ++b) {
        if (isLead(b)) continue;
        singles += static_cast<char>(b);
        singleBytes.push_back(b);
    }
    Units units = decodeAll(conv.get(), singles, singleBytes.size());
    for (size_t i = 0; i < singleBytes.size(); ++i) {
        unsigned b = singleBytes[i];
        uint16_t want = expectedUnit(py.sjisSingle[b]);
        auto d = kDecodeDifferences.find(b);
        if (d != kDecodeDifferences.end()) want = d->second;
        EXPECT_EQ(units[i], want) << "byte 0x" << std::hex << b;
    }
    Bytes pairs;
    std::vector<unsigned> codes;
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
            if (!isLead(lead)) {
                EXPECT_EQ(py.sjisPair[lead << 8 | trail], kNone16) << std::hex << lead << trail;
                continue;
            }
            pairs += static_cast<char>(lead);
            pairs += static_cast<char>(trail);
            codes.push_back(lead << 8 | trail);
        }
    }
    // As in Python, an unmapped pair whose second byte is ASCII takes its lead byte alone.
    Units expected;
    std::vector<unsigned> codeOf;
    unsigned mapped = 0;
    for (unsigned code : codes) {
        const uint16_t unit = expectedUnit(py.sjisPair[code]);
        expected += static_cast<char16_t>(unit);
        codeOf.push_back(code);
        mapped += unit != 0xFFFD;
        if (unit == 0xFFFD && (code & 0xFF) < 0x80) {
            const unsigned trail = code & 0xFF;
            auto d = kDecodeDifferences.find(trail);
            expected += static_cast<char16_t>(
                d != kDecodeDifferences.end() ? d->second : expectedUnit(py.sjisSingle[trail]));
            codeOf.push_back(code);
        }
    }
    units = decodeAll(conv.get(), pairs, expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(units[i], expected[i]) << "0x" << std::hex << codeOf[i];
    }
    EXPECT_EQ(mapped, 6879u);
}

TEST(JapaneseTables, ShiftJisEncodesEveryUnitAsPython) {
    const Peer& py = pythonTables();
    ConverterPtr conv(NEWUNICODETOSJISENCODINGCONVERTER());
    compareEncodings(encodeAll(conv.get(), sjisLength), py.sjisEncode);
}

}  // namespace
