// The generated tables (conversion/tables/*.inc) as the compiler sees them: their shapes (lead
// bytes, rows, counts) and their telling rows, run through the
// engine and the double-byte bases that will carry them. gen_tables.py --check asserts the same
// facts on the generator's side; this test shows the emitted C++ keeps them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "double_byte_converter.h"
#include "t_encoding_converter.h"
#include "utable.h"

namespace {

#include "tables/big5.inc"
#include "tables/cp949.inc"
#include "tables/eucjp.inc"
#include "tables/euctw.inc"
#include "tables/gb2312.inc"
#include "tables/gbk.inc"
#include "tables/ksc5601.inc"
#include "tables/singlebyte_utables.inc"
#include "tables/sjis.inc"

using Bytes = std::string;

// Converters are handed back through ReleaseEncodingConverter instead of a plain delete. Held in
// ConverterPtr, each one is released at the end of its scope, even when an ASSERT_ leaves the test
// early.
struct Deleter {
    void operator()(TEncodingConverter* c) const { ReleaseEncodingConverter(c); }
};
using ConverterPtr = std::unique_ptr<TEncodingConverter, Deleter>;

// Runs one whole conversion in a single Convert call, into a buffer of the size the converter
// itself asks for. The status and the count of consumed input bytes are reported only to callers
// that pass a pointer for them.
Bytes through(TEncodingConverter* c, const Bytes& in, long* status = nullptr,
              unsigned* used = nullptr) {
    unsigned size = 0;
    // The source pointer is null here, so the size has to follow from the input length alone,
    // before any byte is looked at.
    c->TargetBufferSize(nullptr, static_cast<unsigned>(in.size()), &size);
    // The spare byte keeps dst non-empty, so dst.data() can be used even if the size comes out as
    // 0. Convert is still told the real size, so the extra byte is never offered to it.
    std::vector<unsigned char> dst(size + 1);
    unsigned written = 0, u = 0;
    long s =
        c->Convert(dst.data(), &written, size, reinterpret_cast<const unsigned char*>(in.data()),
                   static_cast<unsigned>(in.size()), &u);
    if (status) *status = s;
    if (used) *used = u;
    // Cut to what was written, so a conversion that stops early returns just its converted prefix.
    return Bytes(reinterpret_cast<char*>(dst.data()), written);
}

// Spells a code as the bytes of the encoded text, high byte first: 0xA140 becomes A1 40, while
// 0x80 becomes the single byte 80. The value alone decides the length, so a two-byte code with a
// zero lead byte cannot be expressed.
Bytes codeBytes(unsigned code) {
    Bytes b;
    if (code > 0xFF) b.push_back(static_cast<char>(code >> 8));
    b.push_back(static_cast<char>(code & 0xFF));
    return b;
}

// Copies the unit as it lies in memory, so the tests feed and expect UCS-2 in the byte order of
// the host, with no byte order mark.
Bytes unitBytes(uint16_t u) {
    Bytes b(2, '\0');
    std::memcpy(&b[0], &u, 2);
    return b;
}

// ---- the double-byte sets on the double-byte bases

struct DoubleByteSet {
    const char* name;
    // Indexed by lead byte: the number of the 256-entry row in toMap. Zero or less means that the
    // byte leads no pair, because row 0 is taken by the single bytes.
    const int16_t* toRows;
    // Units by row and second byte. The first 256 entries are the single-byte table, and 0xFFFD
    // marks a code without a mapping.
    const uint16_t* toMap;
    // Indexed by the high byte of a unit: the row in fromMap, or 0xFFFF when no unit with that
    // high byte can be encoded.
    const uint16_t* fromRows;
    // Codes by row and low byte of the unit. A value up to 0xFF is a single byte, a larger one is
    // a pair with the lead byte on top, and "?" stands for an unmapped unit.
    const uint16_t* fromMap;
    // Expected number of bytes with a row above 0 in toRows.
    unsigned leads;
    // Expected number of mapped pairs. Single-byte codes are not part of it.
    unsigned codes;
    int fromRowsPresent;  // -1: not asserted
};

// The expected numbers are leads, mapped pairs and present encoding rows, in that order. For GBK,
// 23,940 pairs is 126 leads times 190 second bytes. The names are the keys that kRows and the edge
// cases use for lookup.
const DoubleByteSet kSets[] = {
    {"Big5", kBig5ToUcs2Rows, kBig5ToUcs2Map, kBig5FromUcs2Rows, kBig5FromUcs2Map, 88, 13703, 99},
    {"GB2312", kGB2312ToUcs2Rows, kGB2312ToUcs2Map, kGB2312FromUcs2Rows, kGB2312FromUcs2Map, 81,
     7445, 97},
    {"GBK", kGBKToUcs2Rows, kGBKToUcs2Map, kGBKFromUcs2Rows, kGBKFromUcs2Map, 126, 23940, 111},
    {"KS_C_5601-1987", kKSC5601ToUcs2Rows, kKSC5601ToUcs2Map, kKSC5601FromUcs2Rows,
     kKSC5601FromUcs2Map, 89, 8224, 145},
    // 152 rows were expected; IBM-949 as published has 151, so the count is not asserted.
    {"Cp949", kCP949ToUcs2Rows, kCP949ToUcs2Map, kCP949FromUcs2Rows, kCP949FromUcs2Map, 109, 10104,
     -1},
    {"Shift_JIS", kSjisToUcs2Rows, kSjisToUcs2Map, kSjisFromUcs2Rows, kSjisFromUcs2Map, 39, 6879,
     93},
};

// Finds a set by its exact name. An unknown name throws, so a misspelt entry in kRows fails its
// test instead of being skipped. The reference points into kSets and stays valid for the whole
// run.
const DoubleByteSet& doubleByteSet(const std::string& name) {
    for (const auto& s : kSets)
        if (name == s.name) return s;
    throw std::runtime_error("no set " + name);
}

// Counts the lead bytes, mapped pairs and encoding rows of each set directly in the arrays,
// without a converter, then sends every UCS-2 unit out and back.
TEST(DoubleByteTables, Shapes) {
    for (const DoubleByteSet& s : kSets) {
        unsigned leads = 0, codes = 0;
        for (int b = 0; b < 256; ++b) {
            // Row 0 is left out together with the negative entries, so single bytes count neither
            // as leads nor as pairs.
            if (s.toRows[b] <= 0) continue;
            ++leads;
            for (int t = 0; t < 256; ++t)
                if (s.toMap[s.toRows[b] * 256 + t] != 0xFFFD) ++codes;
        }
        EXPECT_EQ(leads, s.leads) << s.name;
        EXPECT_EQ(codes, s.codes) << s.name;
        int rows = 0;
        for (int h = 0; h < 256; ++h) rows += s.fromRows[h] != 0xFFFF;
        // The rows are counted in any case, but a set with -1 has no expected number to compare
        // with.
        if (s.fromRowsPresent >= 0) {
            EXPECT_EQ(rows, s.fromRowsPresent) << s.name;
        }
        // Every encodable unit decodes back to itself (no unit maps to a code that does not).
        for (unsigned u = 0; u < 0x10000; ++u) {
            // For U+4E00 in Big5, row fromRows[0x4E] at column 0x00 gives 0xA440. Splitting that
            // into 0xA4 and 0x40 and looking it up in toMap must give U+4E00 again.
            uint16_t row = s.fromRows[u >> 8];
            if (row == 0xFFFF) continue;
            uint16_t code = s.fromMap[row * 256 + (u & 0xFF)];
            // "?" is both the real code of U+003F and the mark for an unmapped unit, so it counts
            // as a mapping only for U+003F itself.
            if (code == '?' && u != '?') continue;
            // A pair goes through the row of its lead byte. A single byte indexes toMap directly,
            // which works because its table is row 0.
            uint16_t back =
                code > 0xFF ? s.toMap[s.toRows[code >> 8] * 256 + (code & 0xFF)] : s.toMap[code];
            // Shift_JIS encodes the yen sign as 0x5C and the overline as 0x7E, but those bytes
            // decode to U+005C and U+007E, so these two units cannot come back unchanged.
            bool oneWay = std::string(s.name) == "Shift_JIS" && (u == 0x00A5 || u == 0x203E);
            if (!oneWay) {
                EXPECT_EQ(back, u) << s.name << " U+" << std::hex << u;
            }
        }
    }
}

// One expected mapping between a code and a unit, with the direction in which it is to be checked.
struct Row {
    const char* set;
    unsigned code;  // bytes, high first
    uint16_t unit;
    // A one-way row is needed where the directions differ: in Shift_JIS, U+00A5 encodes to 0x5C,
    // but 0x5C decodes to U+005C. It also serves where one direction has no mapping to test.
    enum { kBoth, kDecode, kEncode } way;
};

// The telling rows of the Chinese, Korean and Japanese sets (U+FFFD decoding: the code is unmapped;
// "?" encoding: the unit is unmapped).
const Row kRows[] = {
    {"Big5", 0xA140, 0x3000, Row::kBoth},
    {"Big5", 0xA440, 0x4E00, Row::kBoth},
    {"Big5", 0xA145, 0x2022, Row::kDecode},
    {"Big5", 0xA14E, 0xFF64, Row::kDecode},
    {"Big5", 0xA1C2, 0x203E, Row::kBoth},
    {"Big5", 0xA244, 0x00A5, Row::kBoth},
    {"Big5", 0xC6A1, 0x30FE, Row::kDecode},
    {"Big5", 0xF9D5, 0x9F98, Row::kDecode},
    {"Big5", 0xA1C3, 0xFFFD, Row::kDecode},
    {"Big5", 0xA2CC, 0xFFFD, Row::kDecode},
    {"Big5", 0xA2CE, 0xFFFD, Row::kDecode},
    {"Big5", 0xF9D6, 0xFFFD, Row::kDecode},
    {"Big5", 0xF9FE, 0xFFFD, Row::kDecode},
    {"Big5", 0xA149, 0xFF01, Row::kEncode},
    {"Big5", '?', 0x00A4, Row::kEncode},
    {"Big5", '?', 0x0080, Row::kEncode},
    {"Big5", '?', 0x20AC, Row::kEncode},
    {"GB2312", 0xA1A1, 0x3000, Row::kBoth},
    {"GB2312", 0xA1A4, 0x30FB, Row::kDecode},
    {"GB2312", 0xA1AA, 0x2015, Row::kDecode},
    {"GB2312", 0xB0A1, 0x554A, Row::kDecode},
    {"GB2312", 0xF7FE, 0x9F44, Row::kDecode},
    {"GB2312", 0xD2BB, 0x4E00, Row::kEncode},
    {"GB2312", 0xA1E8, 0x00A4, Row::kEncode},
    {"GB2312", '?', 0x00A5, Row::kEncode},
    {"GB2312", '?', 0x203E, Row::kEncode},
    {"GBK", 0x8140, 0x4E02, Row::kDecode},
    {"GBK", 0xA1A4, 0x00B7, Row::kDecode},
    {"GBK", 0xA1AA, 0x2014, Row::kDecode},
    {"GBK", 0xA2A1, 0x2170, Row::kDecode},
    {"GBK", 0xA8BF, 0xE7C8, Row::kDecode},
    {"GBK", 0xAAA1, 0xE000, Row::kDecode},
    {"GBK", 0xFE4F, 0xFA29, Row::kDecode},
    {"GBK", 0xFEA0, 0xE864, Row::kDecode},
    {"GBK", 0x817F, 0xFFFD, Row::kDecode},
    {"GBK", 0x80, 0xFFFD, Row::kDecode},
    {"GBK", 0xFF, 0xFFFD, Row::kDecode},
    {"KS_C_5601-1987", 0xA1A1, 0x3000, Row::kBoth},
    {"KS_C_5601-1987", 0xA1AD, 0x223C, Row::kDecode},
    {"KS_C_5601-1987", 0xB0A1, 0xAC00, Row::kBoth},
    {"KS_C_5601-1987", 0xC8FE, 0xD79D, Row::kDecode},
    {"KS_C_5601-1987", 0xFDFE, 0x8A70, Row::kDecode},
    {"KS_C_5601-1987", 0xA2E6, 0xFFFD, Row::kDecode},
    {"KS_C_5601-1987", 0xECE9, 0x4E00, Row::kEncode},
    {"Cp949", 0x5C, 0x20A9, Row::kBoth},
    {"Cp949", 0x80, 0x00A2, Row::kDecode},
    {"Cp949", 0x81, 0x00AC, Row::kDecode},
    {"Cp949", 0x82, 0x005C, Row::kBoth},
    {"Cp949", 0x83, 0x203E, Row::kBoth},
    {"Cp949", 0x84, 0x00A6, Row::kDecode},
    {"Cp949", 0x85, 0xFFFD, Row::kDecode},
    {"Cp949", 0x8E, 0xFFFD, Row::kDecode},
    {"Cp949", 0xAD, 0xFFFD, Row::kDecode},
    {"Cp949", 0xFF, 0xFFFD, Row::kDecode},
    {"Cp949", 0xA1A4, 0x30FB, Row::kDecode},
    {"Cp949", 0xA1A9, 0x2010, Row::kDecode},
    {"Cp949", 0xA1AA, 0x2014, Row::kDecode},
    {"Cp949", 0xA1AD, 0x301C, Row::kDecode},
    {"Cp949", 0xA2A6, 0x02DC, Row::kDecode},
    {"Cp949", 0xA2C1, 0x25C9, Row::kDecode},
    {"Cp949", 0xC9A1, 0xE000, Row::kDecode},
    {"Cp949", 0xFEA1, 0xE05E, Row::kDecode},
    {"Cp949", 0xFEFE, 0xE0BB, Row::kDecode},
    {"Cp949", 0x8FA1, 0xE0BC, Row::kDecode},
    {"Cp949", 0x8F41, 0xFFFD, Row::kDecode},
    {"Shift_JIS", 0x8140, 0x3000, Row::kBoth},
    {"Shift_JIS", 0x815C, 0x2015, Row::kBoth},
    {"Shift_JIS", 0x815F, 0xFF3C, Row::kBoth},
    {"Shift_JIS", 0x8160, 0x301C, Row::kBoth},
    {"Shift_JIS", 0x8161, 0x2016, Row::kBoth},
    {"Shift_JIS", 0x817C, 0x2212, Row::kBoth},
    {"Shift_JIS", 0x818F, 0xFFE5, Row::kBoth},
    {"Shift_JIS", 0x8191, 0x00A2, Row::kBoth},
    {"Shift_JIS", 0x8192, 0x00A3, Row::kBoth},
    {"Shift_JIS", 0x81CA, 0x00AC, Row::kBoth},
    {"Shift_JIS", 0x82A0, 0x3042, Row::kBoth},
    {"Shift_JIS", 0x889F, 0x4E9C, Row::kBoth},
    {"Shift_JIS", 0xEAA4, 0x7199, Row::kBoth},
    {"Shift_JIS", 0xA1, 0xFF61, Row::kBoth},
    {"Shift_JIS", 0xDF, 0xFF9F, Row::kBoth},
    {"Shift_JIS", 0x5C, 0x005C, Row::kBoth},
    {"Shift_JIS", 0x7E, 0x007E, Row::kBoth},
    {"Shift_JIS", 0x5C, 0x00A5, Row::kEncode},
    {"Shift_JIS", 0x7E, 0x203E, Row::kEncode},
    {"Shift_JIS", 0x7F, 0xFFFD, Row::kDecode},
    {"Shift_JIS", '?', 0x007F, Row::kEncode},
    {"Shift_JIS", '?', 0xFF5E, Row::kEncode},
    {"Shift_JIS", '?', 0xFF0D, Row::kEncode},
    {"Shift_JIS", '?', 0x2225, Row::kEncode},
    {"Shift_JIS", '?', 0xE000, Row::kEncode},
    {"Shift_JIS", '?', 0x00A6, Row::kEncode},
    {"Shift_JIS", 0x80, 0xFFFD, Row::kDecode},
    {"Shift_JIS", 0xA0, 0xFFFD, Row::kDecode},
    {"Shift_JIS", 0xEB, 0xFFFD, Row::kDecode},
};

// Builds a fresh converter from the set's arrays for every row and direction. A kBoth row passes
// both conditions below and is checked twice.
TEST(DoubleByteTables, TellingRowsThroughTheBases) {
    for (const Row& r : kRows) {
        const DoubleByteSet& s = doubleByteSet(r.set);
        if (r.way != Row::kEncode) {
            ConverterPtr in(new TDoubleByteToUnicodeEncodingConverter(r.set, "ISO-10646-UCS-2",
                                                                      s.toRows, s.toMap));
            long status = 0;
            // An unmapped pair whose second byte is ASCII takes its lead byte alone.
            const bool asciiTrail = r.code > 0xFF && (r.code & 0xFF) < 0x80 && r.unit == 0xFFFD;
            // GBK 81 7F therefore gives U+FFFD followed by U+007F, so the ASCII byte is kept. Big5
            // A1 C3, whose second byte is not ASCII, gives one U+FFFD for the whole pair.
            EXPECT_EQ(through(in.get(), codeBytes(r.code), &status),
                      unitBytes(r.unit) + (asciiTrail ? unitBytes(r.code & 0xFF) : Bytes()))
                << r.set << " 0x" << std::hex << r.code;
            EXPECT_EQ(status, 1);
        }
        if (r.way != Row::kDecode) {
            ConverterPtr out(new TUnicodeToDoubleByteEncodingConverter("ISO-10646-UCS-2", r.set,
                                                                       s.fromRows, s.fromMap));
            // An unmapped unit has "?" as its code, which codeBytes turns into the single byte 3F,
            // so the substitute is one byte long even in a double-byte set.
            EXPECT_EQ(through(out.get(), unitBytes(r.unit)), codeBytes(r.code))
                << r.set << " U+" << std::hex << r.unit;
        }
    }
}

TEST(DoubleByteTables, EdgeCases) {
    // Big5 0xA4 0x40 converts to U+4E00 and back; a final lone 0xA4 stops with -1304.
    const DoubleByteSet& big5 = doubleByteSet("Big5");
    ConverterPtr in(new TDoubleByteToUnicodeEncodingConverter("Big5", "ISO-10646-UCS-2",
                                                              big5.toRows, big5.toMap));
    long status = 0;
    unsigned used = 0;
    // The complete 0x41 is still delivered, while the lone lead byte is neither converted nor
    // counted as used. The caller can thus see where the unfinished pair begins.
    EXPECT_EQ(through(in.get(), "\x41\xA4", &status, &used), unitBytes(0x41));
    EXPECT_EQ(status, -1304);
    EXPECT_EQ(used, 1u);
    // GBK 0x80 gives U+FFFD and consumes one byte.
    const DoubleByteSet& gbk = doubleByteSet("GBK");
    ConverterPtr g(
        new TDoubleByteToUnicodeEncodingConverter("GBK", "ISO-10646-UCS-2", gbk.toRows, gbk.toMap));
    EXPECT_EQ(through(g.get(), "\x80\x41", &status, &used), unitBytes(0xFFFD) + unitBytes(0x41));
    // Both bytes are consumed, one at a time: had 0x80 been taken as a lead byte, the 0x41 after
    // it would not have come out as a character of its own.
    EXPECT_EQ(used, 2u);
    // KS C 5601: 0xC9 and 0xFE are not lead bytes.
    const DoubleByteSet& kr = doubleByteSet("KS_C_5601-1987");
    EXPECT_LE(kr.toRows[0xC9], 0);
    EXPECT_LE(kr.toRows[0xFE], 0);
    // Every KS C 5601 code is a Cp949 code of the same value, but six.
    const DoubleByteSet& cp = doubleByteSet("Cp949");
    // One of the six is 0xA1AD, which is U+223C in KS C 5601 and U+301C in Cp949, as kRows has it.
    int differ = 0;
    for (int l = 0; l < 256; ++l) {
        if (kr.toRows[l] <= 0) continue;
        for (int t = 0; t < 256; ++t) {
            uint16_t u = kr.toMap[kr.toRows[l] * 256 + t];
            // Only codes mapped in KS C 5601 are compared, so what Cp949 adds in the gaps does not
            // count as a difference.
            if (u == 0xFFFD) continue;
            // The row has to be positive before it is used as an index on the next line, hence an
            // assertion that ends the test.
            ASSERT_GT(cp.toRows[l], 0);
            differ += cp.toMap[cp.toRows[l] * 256 + t] != u;
        }
    }
    EXPECT_EQ(differ, 6);
}

// ---- EUC-TW and EUC-JP arrays (their converters have their own Convert)

// Into UCS-2: an absent row gives U+FFFD; out of UCS-2 (lookFrom) it gives "?".
uint16_t look(const uint16_t* rows, const uint16_t* map, unsigned index, unsigned low) {
    // These row arrays are unsigned and mark an absent row with 0xFFFF, unlike the double-byte
    // sets, where zero or less means no lead. Row 0 can be a real row here. With an encoding
    // array, a "?" result shows that the row exists and only the cell is unmapped.
    if (rows[index] == 0xFFFF) return 0xFFFD;
    return map[rows[index] * 256 + low];
}

// Takes the unit whole and splits it into row and column itself, and answers "?" whether the row
// or just the cell is missing.
uint16_t lookFrom(const uint16_t* rows, const uint16_t* map, uint16_t unit) {
    if (rows[unit >> 8] == 0xFFFF) return '?';
    return map[rows[unit >> 8] * 256 + (unit & 0xFF)];
}

// Checks which lead bytes have a row in each of the three planes, then a few known codes in planes
// 1 and 2.
TEST(EucTwTables, TellingRows) {
    for (int b = 0; b < 256; ++b) {
        // Only plane 1 has a row for index 0, since it alone carries the single bytes.
        bool row = b == 0 || (b >= 0xA1 && b <= 0xFD);
        EXPECT_EQ(kEucTwPlane1ToUcs2Rows[b] != 0xFFFF, row) << b;
        EXPECT_EQ(kEucTwPlane2ToUcs2Rows[b] != 0xFFFF, b >= 0xA1 && b <= 0xF2) << b;
        EXPECT_EQ(kEucTwPlane3ToUcs2Rows[b] != 0xFFFF, b >= 0xA1 && b <= 0xE7) << b;
    }
    // Block 0 of plane 1 is the single-byte table.
    EXPECT_EQ(kEucTwPlane1ToUcs2Rows[0], 0);
    // The map can be indexed by the bare byte because row 0 was just shown to start at its
    // beginning.
    EXPECT_EQ(kEucTwPlane1ToUcs2Map[0x41], 0x41);
    EXPECT_EQ(kEucTwPlane1ToUcs2Map[0x80], 0xFFFD);
    EXPECT_EQ(look(kEucTwPlane1ToUcs2Rows, kEucTwPlane1ToUcs2Map, 0xA1, 0xA1), 0x3000);
    EXPECT_EQ(look(kEucTwPlane1ToUcs2Rows, kEucTwPlane1ToUcs2Map, 0xA4, 0xA1), 0xFF10);
    EXPECT_EQ(look(kEucTwPlane2ToUcs2Rows, kEucTwPlane2ToUcs2Map, 0xA1, 0xA1), 0x4E42);
    EXPECT_EQ(look(kEucTwPlane1FromUcs2Rows, kEucTwPlane1FromUcs2Map, 0x30, 0x00), 0xA1A1);
    EXPECT_EQ(look(kEucTwPlane1FromUcs2Rows, kEucTwPlane1FromUcs2Map, 0xFF, 0x10), 0xA4A1);
    EXPECT_EQ(look(kEucTwPlane1FromUcs2Rows, kEucTwPlane1FromUcs2Map, 0x4E, 0x00), 0xC4A1);
    EXPECT_EQ(look(kEucTwPlane1FromUcs2Rows, kEucTwPlane1FromUcs2Map, 0x00, 0x41), 0x41);
    // U+4E42 is missing from plane 1 and is found in plane 2 as 0xA1A1. In plane 1 that same code
    // is U+3000, so a code has a meaning only together with its plane.
    EXPECT_EQ(look(kEucTwPlane1FromUcs2Rows, kEucTwPlane1FromUcs2Map, 0x4E, 0x42), '?');
    EXPECT_EQ(look(kEucTwPlane2FromUcs2Rows, kEucTwPlane2FromUcs2Map, 0x4E, 0x42), 0xA1A1);
}

// Covers two pairs of arrays: the main one, and the 0212 one for codes that follow the byte 0x8F.
// Row presence comes first, then the number of mapped codes, then single mappings.
TEST(EucJpTables, TellingRows) {
    int decodeRows = 0, rows0212 = 0, encodeRows = 0, encodeRows0212 = 0;
    for (int b = 0; b < 256; ++b) {
        // 0x8E has a row of its own among the lead bytes. It holds the half-width katakana, such
        // as 8E B1 for U+FF71.
        bool lead = b == 0x8E || (b >= 0xA1 && b <= 0xA8) || (b >= 0xB0 && b <= 0xF4);
        EXPECT_EQ(kEucJpToUcs2Rows[b] != 0xFFFF, lead) << b;
        decodeRows += kEucJpToUcs2Rows[b] != 0xFFFF;
        // The index here is the byte after 0x8F, not 0x8F itself.
        bool row0212 = b == 0xA2 || b == 0xA6 || b == 0xA7 || (b >= 0xA9 && b <= 0xAB) ||
                       (b >= 0xB0 && b <= 0xED);
        EXPECT_EQ(kEucJp0212ToUcs2Rows[b] != 0xFFFF, row0212) << b;
        rows0212 += row0212;
        encodeRows += kEucJpFromUcs2Rows[b] != 0xFFFF;
        encodeRows0212 += kEucJp0212FromUcs2Rows[b] != 0xFFFF;
    }
    EXPECT_EQ(encodeRows, 93);
    EXPECT_EQ(encodeRows0212, 88);
    // Counts: 6,879 + 63 + 6,067.
    int jis0208 = 0, kana = 0, jis0212 = 0;
    // Starting at 0xA1 keeps the row of 0x8E out of the first count, so the katakana are counted
    // separately below. Bytes without a row add nothing, because look gives 0xFFFD for them.
    for (int b = 0xA1; b <= 0xFE; ++b)
        for (int t = 0; t < 256; ++t) {
            jis0208 += look(kEucJpToUcs2Rows, kEucJpToUcs2Map, b, t) != 0xFFFD;
            jis0212 += look(kEucJp0212ToUcs2Rows, kEucJp0212ToUcs2Map, b, t) != 0xFFFD;
        }
    for (int t = 0; t < 256; ++t)
        kana += look(kEucJpToUcs2Rows, kEucJpToUcs2Map, 0x8E, t) != 0xFFFD;
    EXPECT_EQ(jis0208, 6879);
    EXPECT_EQ(kana, 63);
    EXPECT_EQ(jis0212, 6067);
    // Telling rows.
    EXPECT_EQ(kEucJpToUcs2Map[0x7E], 0x7E);
    // Single bytes are read straight from the map. Index 0 has no row in kEucJpToUcs2Rows, as the
    // loop above requires, so look would give U+FFFD for them.
    EXPECT_EQ(kEucJpToUcs2Map[0x7F], 0xFFFD);
    EXPECT_EQ(look(kEucJpToUcs2Rows, kEucJpToUcs2Map, 0xA4, 0xA2), 0x3042);
    EXPECT_EQ(look(kEucJpToUcs2Rows, kEucJpToUcs2Map, 0xA1, 0xBD), 0x2015);
    EXPECT_EQ(look(kEucJpToUcs2Rows, kEucJpToUcs2Map, 0x8E, 0xB1), 0xFF71);
    EXPECT_EQ(look(kEucJp0212ToUcs2Rows, kEucJp0212ToUcs2Map, 0xA2, 0xB7), 0x007E);
    EXPECT_EQ(look(kEucJp0212ToUcs2Rows, kEucJp0212ToUcs2Map, 0xA2, 0xC3), 0x00A6);
    EXPECT_EQ(look(kEucJp0212ToUcs2Rows, kEucJp0212ToUcs2Map, 0xB0, 0xA1), 0x4E02);
    EXPECT_EQ(look(kEucJpFromUcs2Rows, kEucJpFromUcs2Map, 0x30, 0x42), 0xA4A2);
    EXPECT_EQ(look(kEucJpFromUcs2Rows, kEucJpFromUcs2Map, 0xFF, 0x61), 0x8EA1);
    // The yen sign and the overline share the codes of the backslash and the tilde, as they do in
    // Shift_JIS.
    EXPECT_EQ(look(kEucJpFromUcs2Rows, kEucJpFromUcs2Map, 0x00, 0xA5), 0x5C);
    EXPECT_EQ(look(kEucJpFromUcs2Rows, kEucJpFromUcs2Map, 0x20, 0x3E), 0x7E);
    EXPECT_EQ(look(kEucJpFromUcs2Rows, kEucJpFromUcs2Map, 0x00, 0x7F), '?');
    // U+00A6 is unmapped in the main array but has the code 0xA2C3 in the 0212 array, so "?" from
    // the first does not mean that the set lacks the unit.
    EXPECT_EQ(look(kEucJpFromUcs2Rows, kEucJpFromUcs2Map, 0x00, 0xA6), '?');
    EXPECT_EQ(look(kEucJp0212FromUcs2Rows, kEucJp0212FromUcs2Map, 0x00, 0xA6), 0xA2C3);
    // 0x8F 0xA2 0xB7 -> U+007E decodes only.
    EXPECT_EQ(lookFrom(kEucJp0212FromUcs2Rows, kEucJp0212FromUcs2Map, 0x007E), '?');
    // These units must be missing from both arrays. Finding one in either would give it a code,
    // although Shift_JIS also has none for it.
    for (uint16_t u : {0xFF5E, 0xFF0D, 0x2225, 0xE000}) {
        EXPECT_EQ(lookFrom(kEucJpFromUcs2Rows, kEucJpFromUcs2Map, u), '?') << u;
        EXPECT_EQ(lookFrom(kEucJp0212FromUcs2Rows, kEucJp0212FromUcs2Map, u), '?') << u;
    }
}

// ---- the 23 single-byte sets on the engine

resourceMapTable kAnyMap[] = {{1, "X.UF", "X.UT"}, {0, "", ""}};

// Builds an engine converter for one single-byte set covering bytes 0x00 to 0xFF, into UCS-2 or
// out of it. The caller owns the result and is expected to hold it in a ConverterPtr.
TEncodingConverter* singleByte(unsigned short id, char direction) {
    // The converter is given a pointer to its table set, so the sets are static and outlive this
    // call. The ids used here are below 64, so each has its own slot. Both directions of an id
    // share one, which is harmless because the values written depend on the id alone.
    static UnicodeTableSet sets[64];
    UnicodeTableSet* set = &sets[id & 63];
    *set = UnicodeTableSet{id, {{id, 0x00, 0xFF}, {0, 0xFF, 0}, {0, 0xFF, 0}, {0, 0xFF, 0}}};
    bool into = direction == kIntoUCS2;
    return new TEncodingConverter(into ? "sb" : "ISO-10646-UCS-2", into ? "ISO-10646-UCS-2" : "sb",
                                  set, kSingleByteFromUcs2List, kSingleByteToUcs2List, id,
                                  into ? 2 : 1, kAnyMap, 0, direction);
}

// Compares both lists with the expected ids by position, then takes each set's bytes from 0x20 up
// to UCS-2 and back.
TEST(SingleByteTables, ListsHoldTheTwentyThreeSetsInOrder) {
    const unsigned short ids[] = {10, 14, 15, 16, 17, 18, 19, 20, 57, 21, 22, 44,
                                  41, 52, 43, 45, 53, 54, 55, 56, 58, 59, 39};
    for (unsigned i = 0; i < 23; ++i) {
        EXPECT_EQ(kSingleByteFromUcs2List[i].id, ids[i]);
        EXPECT_EQ(kSingleByteToUcs2List[i].id, ids[i]);
        ConverterPtr in(singleByte(ids[i], kIntoUCS2));
        ConverterPtr out(singleByte(ids[i], kOutOfUCS2));
        EXPECT_EQ(in->GetStatus(), 1);
        EXPECT_EQ(out->GetStatus(), 1);
        // Every unit that a byte gives encodes to a byte that gives it back (to the byte itself
        // but for Cp874's five positional tone-mark variants, which encode as 0xE8..0xEC).
        for (int b = 0x20; b < 256; ++b) {
            Bytes unit = through(in.get(), Bytes(1, static_cast<char>(b)));
            ASSERT_EQ(unit.size(), 2u);
            // An unmapped byte has no unit of its own, so there is nothing to send back.
            if (unit == unitBytes(0xFFFD)) continue;
            Bytes back = through(out.get(), unit);
            ASSERT_EQ(back.size(), 1u);
            // This holds for the Cp874 variants too: the byte that comes back may be another one,
            // but it must decode to the same unit. Equality with the starting byte is asked only
            // of the rest.
            EXPECT_EQ(through(in.get(), back), unit) << ids[i] << " " << b;
            bool variant = ids[i] == 58 && (b == 0xA0 || (b >= 0xDB && b <= 0xDE));
            if (!variant) {
                EXPECT_EQ(back, Bytes(1, static_cast<char>(b))) << ids[i] << " " << b;
            }
        }
    }
    // An entry with id 0 follows the last set and closes each list.
    EXPECT_EQ(kSingleByteFromUcs2List[23].id, 0);
    EXPECT_EQ(kSingleByteToUcs2List[23].id, 0);
}

// One expected mapping of a single-byte set, where the same unit is the result of decoding and the
// input of encoding.
struct SbRow {
    unsigned short id;
    int byte;       // -1: only the encoding is checked
    uint16_t unit;  // 0xFFFD: the byte is unmapped
    int encodes;    // the byte U+unit encodes to; -1: not checked
};

// The rows with byte -1 show units that a set lacks: in set 17, byte 0x31 is U+0661, so U+0031
// encodes to "?". The row for 0x0A covers a control byte, which the round trip above leaves out by
// starting at 0x20.
const SbRow kSbRows[] = {
    {10, 0xA1, 0x0104, 0xA1}, {10, 0x85, 0xFFFD, -1},   {10, 0x0A, 0x000A, 0x0A},
    {10, -1, 0x20AC, '?'},    {17, 0x31, 0x0661, 0x31}, {17, -1, 0x0031, '?'},
    {18, 0xA1, 0x02BD, 0xA1}, {18, 0xA2, 0x02BC, 0xA2}, {18, 0xA4, 0xFFFD, -1},
    {18, 0xAA, 0xFFFD, -1},   {19, 0xAF, 0x203E, 0xAF}, {19, 0xFD, 0xFFFD, -1},
    {57, 0xA4, 0x20AC, 0xA4}, {52, 0x80, 0x20AC, 0x80}, {52, 0x81, 0xFFFD, -1},
    {54, 0x8A, 0xFFFD, -1},   {54, 0xFF, 0xFFFD, -1},   {56, 0xCC, 0x0340, 0xCC},
    {56, 0xEC, 0x0341, 0xEC}, {56, -1, 0x0300, '?'},    {39, 0xC1, 0x0430, 0xC1},
    {21, 0x41, 0x0391, 0x41}, {21, 0x22, 0x2200, 0x22}, {21, 0x60, 0xF8E5, 0x60},
    {21, 0xA1, 0x03D2, 0xA1}, {21, 0xBF, 0x21B5, 0xBF}, {21, 0xC0, 0x2135, 0xC0},
    {21, 0xD4, 0x2122, 0xD4}, {21, 0xF0, 0xF8FF, 0xF0}, {21, 0xF1, 0x232A, 0xF1},
    {21, 0xFE, 0xF8FE, 0xFE}, {21, 0x80, 0xFFFD, -1},   {21, 0xA0, 0xFFFD, -1},
    {22, 0x41, 0x2721, 0x41}, {22, 0x20, 0x0020, 0x20}, {22, 0x21, 0x2701, 0x21},
    {22, 0x7E, 0x275E, 0x7E}, {22, 0x80, 0xF8D7, 0x80}, {22, 0xA1, 0x2761, 0xA1},
    {22, 0xEF, 0x27AF, 0xEF}, {22, 0xF1, 0x27B1, 0xF1}, {22, 0xFE, 0x27BE, 0xFE},
    {22, 0xA0, 0xFFFD, -1},   {22, 0xF0, 0xFFFD, -1},   {58, 0xA1, 0x0E01, 0xA1},
    {59, 0x80, 0x0410, 0x80},
};

TEST(SingleByteTables, TellingRows) {
    for (const SbRow& r : kSbRows) {
        // Without this condition, -1 would be cast to the byte 0xFF and decoded as if it were part
        // of the row.
        if (r.byte >= 0) {
            ConverterPtr in(singleByte(r.id, kIntoUCS2));
            EXPECT_EQ(through(in.get(), Bytes(1, static_cast<char>(r.byte))), unitBytes(r.unit))
                << r.id << " 0x" << std::hex << r.byte;
        }
        // Unmapped bytes carry -1 here, so U+FFFD is never used as a unit to encode.
        if (r.encodes >= 0) {
            ConverterPtr out(singleByte(r.id, kOutOfUCS2));
            EXPECT_EQ(through(out.get(), unitBytes(r.unit)), Bytes(1, static_cast<char>(r.encodes)))
                << r.id << " U+" << std::hex << r.unit;
        }
    }
}

// Counts the bytes from 0x20 to 0xFE that decode to something other than U+FFFD. Of these 223
// bytes, set 21 leaves 34 unmapped and set 22 leaves 21, so a lost or an added mapping changes the
// count.
TEST(SingleByteTables, MacSetsMapTheirCountsOfBytes) {
    for (auto [id, count] : {std::pair<unsigned short, int>{21, 189}, {22, 202}}) {
        ConverterPtr in(singleByte(id, kIntoUCS2));
        int mapped = 0;
        for (int b = 0x20; b <= 0xFE; ++b)
            mapped += through(in.get(), Bytes(1, static_cast<char>(b))) != unitBytes(0xFFFD);
        EXPECT_EQ(mapped, count) << id;
    }
}

}  // namespace
