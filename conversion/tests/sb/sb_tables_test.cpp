// The 23 single-byte sets of libvqsb31 against the published mappings their tables come from
// (Python codecs, and the committed Perl and OpenJDK dumps; the peer is tests/peers/
// sb_tables.py): every byte decoded and every BMP unit encoded. Every difference must be on the
// reviewed list below; out of UCS-2 each set must be the exact inverse of its decoding.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "converter_test_support.h"
#include "single_byte_converter.h"
#include "vqsb31.h"

namespace {

constexpr uint16_t kNone = 0xFFFF;  // no mapping (the engine gives U+FFFD or "?")

struct Deviation {
    int byte;
    uint16_t source;  // what the published mapping decodes the byte to
    uint16_t ours;    // what the set's table must give instead
};

struct SetCase {
    const char* name;
    const char* peer;  // Python codec or committed dump
    TEncodingConverter* (*into)();
    TEncodingConverter* (*outOf)();
    std::vector<Deviation> deviations;
    // Units that two bytes decode to: the byte that encoding must write (none elsewhere).
    std::vector<std::pair<uint16_t, int>> preferredBytes;
};

// ISO 8859: 0x7F-0x9F map to nothing.
std::vector<Deviation> isoControls(std::vector<Deviation> more = {}) {
    std::vector<Deviation> d;
    for (int b = 0x7F; b <= 0x9F; ++b) d.push_back({b, static_cast<uint16_t>(b), kNone});
    d.insert(d.end(), more.begin(), more.end());
    return d;
}

std::vector<Deviation> range(int firstByte, int lastByte, uint16_t firstSource,
                             uint16_t firstOurs) {
    std::vector<Deviation> d;
    for (int b = firstByte; b <= lastByte; ++b)
        d.push_back(
            {b, static_cast<uint16_t>(firstSource == kNone ? kNone : firstSource + b - firstByte),
             static_cast<uint16_t>(firstOurs + b - firstByte)});
    return d;
}

std::vector<Deviation> join(std::vector<Deviation> a, const std::vector<Deviation>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The ISO 8859 sets.
std::vector<SetCase> isoCases() {
    return {
        {"ISO_8859-2:1987",
         "iso8859_2",
         NEWLATIN2TOUNICODEENCODINGCONVERTER,
         NEWUNICODETOLATIN2ENCODINGCONVERTER,
         isoControls(),
         {}},
        {"ISO_8859-3:1988",
         "iso8859_3",
         NEWLATIN3TOUNICODEENCODINGCONVERTER,
         NEWUNICODETOLATIN3ENCODINGCONVERTER,
         isoControls(),
         {}},
        {"ISO_8859-4:1988",
         "iso8859_4",
         NEWLATIN4TOUNICODEENCODINGCONVERTER,
         NEWUNICODETOLATIN4ENCODINGCONVERTER,
         isoControls(),
         {}},
        {"ISO_8859-5:1988",
         "iso8859_5",
         NEWLATIN5TOUNICODEENCODINGCONVERTER,
         NEWUNICODETOLATIN5ENCODINGCONVERTER,
         isoControls(),
         {}},
        // Arabic-Indic digits in place of the ASCII ones.
        {"ISO_8859-6:1987",
         "iso8859_6",
         NEWLATIN6TOUNICODEENCODINGCONVERTER,
         NEWUNICODETOLATIN6ENCODINGCONVERTER,
         isoControls(range(0x30, 0x39, 0x0030, 0x0660)),
         {}},
        // The 1987 edition: modifier-letter apostrophes, no euro, drachma or ypogegrammeni.
        {"ISO_8859-7:1987",
         "iso8859_7",
         NEWLATIN7TOUNICODEENCODINGCONVERTER,
         NEWUNICODETOLATIN7ENCODINGCONVERTER,
         isoControls({{0xA1, 0x2018, 0x02BD},
                      {0xA2, 0x2019, 0x02BC},
                      {0xA4, 0x20AC, kNone},
                      {0xA5, 0x20AF, kNone},
                      {0xAA, 0x037A, kNone}}),
         {}},
        {"ISO_8859-8:1988",
         "iso8859_8",
         NEWLATIN8TOUNICODEENCODINGCONVERTER,
         NEWUNICODETOLATIN8ENCODINGCONVERTER,
         isoControls({{0xAF, 0x00AF, 0x203E}, {0xFD, 0x200E, kNone}, {0xFE, 0x200F, kNone}}),
         {}},
        {"ISO_8859-9:1989",
         "iso8859_9",
         NEWLATIN9TOUNICODEENCODINGCONVERTER,
         NEWUNICODETOLATIN9ENCODINGCONVERTER,
         isoControls(),
         {}},
        {"ISO_8859-15",
         "iso8859_15",
         NEWLATIN15TOUNICODEENCODINGCONVERTER,
         NEWUNICODETOLATIN15ENCODINGCONVERTER,
         isoControls(),
         {}},
    };
}

// The Macintosh symbol and dingbat sets.
std::vector<SetCase> macCases() {
    return {
        // The older table: no euro, angle brackets U+2329/U+232A, and the Apple corporate zone
        // U+F8E5..U+F8FF for the bracket and arrow pieces.
        {"x-mac-symbol",
         "dump:perl_MacSymbol.txt",
         NEWSYMBOLTOUNICODEENCODINGCONVERTER,
         NEWUNICODETOSYMBOLENCODINGCONVERTER,
         join({{0xA0, 0x20AC, kNone},
               {0xBE, 0x23AF, 0xF8E7},
               {0xE1, 0x3008, 0x2329},
               {0xE2, kNone, 0xF8E8},
               {0xE3, kNone, 0xF8E9},
               {0xE4, kNone, 0xF8EA},
               {0xE6, 0x239B, 0xF8EB},
               {0xE7, 0x239C, 0xF8EC},
               {0xE8, 0x239D, 0xF8ED},
               {0xE9, 0x23A1, 0xF8EE},
               {0xEA, 0x23A2, 0xF8EF},
               {0xEB, 0x23A3, 0xF8F0},
               {0xEC, 0x23A7, 0xF8F1},
               {0xED, 0x23A8, 0xF8F2},
               {0xEE, 0x23A9, 0xF8F3},
               {0xEF, 0x23AA, 0xF8F4},
               {0xF1, 0x3009, 0x232A},
               {0xF4, 0x23AE, 0xF8F5}},
              join({{0xF6, 0x239E, 0xF8F6},
                    {0xF7, 0x239F, 0xF8F7},
                    {0xF8, 0x23A0, 0xF8F8},
                    {0xF9, 0x23A4, 0xF8F9},
                    {0xFA, 0x23A5, 0xF8FA},
                    {0xFB, 0x23A6, 0xF8FB},
                    {0xFC, 0x23AB, 0xF8FC},
                    {0xFD, 0x23AC, 0xF8FD},
                    {0xFE, 0x23AD, 0xF8FE}},
                   {})),
         {}},
        // The old private-use values for the parenthesis ornaments.
        {"x-mac-dingbats",
         "dump:perl_MacDingbats.txt",
         NEWDINGBATTOUNICODEENCODINGCONVERTER,
         NEWUNICODETODINGBATENCODINGCONVERTER,
         range(0x80, 0x8D, 0x2768, 0xF8D7),
         {}},
    };
}

// The Windows code pages.
std::vector<SetCase> windowsCases() {
    return {
        {"windows-1250",
         "cp1250",
         NEWCP1250TOUNICODEENCODINGCONVERTER,
         NEWUNICODETOCP1250ENCODINGCONVERTER,
         {},
         {}},
        {"windows-1251",
         "cp1251",
         NEWCP1251TOUNICODEENCODINGCONVERTER,
         NEWUNICODETOCP1251ENCODINGCONVERTER,
         {},
         {}},
        {"windows-1252",
         "cp1252",
         NEWCP1252TOUNICODEENCODINGCONVERTER,
         NEWUNICODETOCP1252ENCODINGCONVERTER,
         {},
         {}},
        {"windows-1253",
         "cp1253",
         NEWCP1253TOUNICODEENCODINGCONVERTER,
         NEWUNICODETOCP1253ENCODINGCONVERTER,
         {},
         {}},
        {"windows-1254",
         "cp1254",
         NEWCP1254TOUNICODEENCODINGCONVERTER,
         NEWUNICODETOCP1254ENCODINGCONVERTER,
         {},
         {}},
        {"windows-1255",
         "cp1255",
         NEWCP1255TOUNICODEENCODINGCONVERTER,
         NEWUNICODETOCP1255ENCODINGCONVERTER,
         {},
         {}},
        // The older table, without the later Urdu and Farsi letters.
        {"windows-1256",
         "cp1256",
         NEWCP1256TOUNICODEENCODINGCONVERTER,
         NEWUNICODETOCP1256ENCODINGCONVERTER,
         {{0x8A, 0x0679, kNone},
          {0x8F, 0x0688, kNone},
          {0x98, 0x06A9, kNone},
          {0x9A, 0x0691, kNone},
          {0x9F, 0x06BA, kNone},
          {0xAA, 0x06BE, kNone},
          {0xC0, 0x06C1, kNone},
          {0xFF, 0x06D2, kNone}},
         {}},
        {"windows-1257",
         "cp1257",
         NEWCP1257TOUNICODEENCODINGCONVERTER,
         NEWUNICODETOCP1257ENCODINGCONVERTER,
         {},
         {}},
        // Combining grave and acute as the tone marks U+0340/U+0341.
        {"windows-1258",
         "cp1258",
         NEWCP1258TOUNICODEENCODINGCONVERTER,
         NEWUNICODETOCP1258ENCODINGCONVERTER,
         {{0xCC, 0x0300, 0x0340}, {0xEC, 0x0301, 0x0341}},
         {}},
    };
}

// The DOS code pages and KOI8-R.
std::vector<SetCase> otherCases() {
    return {
        // IBM-874 decodes five tone marks from two bytes each; they encode as 0xE8-0xEC.
        {"Cp874",
         "dump:java_x-IBM874.txt",
         NEWCP874TOUNICODEENCODINGCONVERTER,
         NEWUNICODETOCP874ENCODINGCONVERTER,
         {},
         {{0x0E48, 0xE8}, {0x0E49, 0xE9}, {0x0E4A, 0xEA}, {0x0E4B, 0xEB}, {0x0E4C, 0xEC}}},
        {"Cp866",
         "cp866",
         NEWCP866TOUNICODEENCODINGCONVERTER,
         NEWUNICODETOCP866ENCODINGCONVERTER,
         {},
         {}},
        {"KOI8-R",
         "koi8_r",
         NEWKOI8RTOUNICODEENCODINGCONVERTER,
         NEWUNICODETOKOI8RENCODINGCONVERTER,
         {},
         {}},
    };
}

// Every set, in the order of the peer's tables.
const std::vector<SetCase>& cases() {
    static const std::vector<SetCase> kCases = [] {
        std::vector<SetCase> all;
        for (auto group : {isoCases, macCases, windowsCases, otherCases}) {
            std::vector<SetCase> some = group();
            all.insert(all.end(), some.begin(), some.end());
        }
        return all;
    }();
    return kCases;
}

struct PeerTable {
    std::vector<uint16_t> decode;  // 256
    std::vector<uint16_t> encode;  // 65536
};

const std::vector<PeerTable>& peerTables() {
    static const std::vector<PeerTable> kTables = [] {
        std::string args;
        for (const SetCase& c : cases()) args += std::string(" ") + c.peer;
        Bytes raw = runPython("sb_tables.py", Bytes(), args);
        std::vector<PeerTable> out;
        const size_t each = 2 * (256 + 65536);
        for (size_t at = 0; at + each <= raw.size(); at += each) {
            PeerTable t{std::vector<uint16_t>(256), std::vector<uint16_t>(65536)};
            std::memcpy(t.decode.data(), raw.data() + at, 512);
            std::memcpy(t.encode.data(), raw.data() + at + 512, 131072);
            out.push_back(std::move(t));
        }
        return out;
    }();
    return kTables;
}

// Our decoding of bytes 0x01-0xFF (one call; each byte gives one unit), kNone for U+FFFD.
std::vector<uint16_t> ourDecoding(TEncodingConverter* into) {
    Bytes all;
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    Conversion c = convertWith(into, all);
    EXPECT_EQ(c.status, 1);
    EXPECT_EQ(c.used, 255u);
    Units units = bytesToUnits(c.output);
    EXPECT_EQ(units.size(), 255u);
    std::vector<uint16_t> out(256, kNone);
    for (size_t i = 0; i < units.size() && i < 255; ++i)
        out[i + 1] = units[i] == 0xFFFD ? kNone : static_cast<uint16_t>(units[i]);
    return out;
}

// Our encoding of every BMP unit (one call; each unit gives one byte).
Bytes ourEncoding(TEncodingConverter* outOf) {
    Units all(65536, u'\0');
    for (unsigned u = 0; u < 65536; ++u) all[u] = static_cast<char16_t>(u);
    Conversion c = convertWith(outOf, unitsToBytes(all));
    EXPECT_EQ(c.status, 1);
    EXPECT_EQ(c.written, 65536u);
    return c.output;
}

TEST(SingleByteConverters, EveryByteAndUnitMatchesThePublishedMappingsButTheReviewedList) {
    const auto& peer = peerTables();
    ASSERT_EQ(peer.size(), cases().size()) << "python3 peer did not run";
    for (size_t i = 0; i < cases().size(); ++i) {
        const SetCase& set = cases()[i];
        SCOPED_TRACE(set.name);
        ConverterPtr into(set.into());
        ConverterPtr outOf(set.outOf());
        ASSERT_EQ(into->GetStatus(), 1);
        ASSERT_EQ(outOf->GetStatus(), 1);

        // Into UCS-2: the published mapping with the listed differences. Bytes below 0x20 pass
        // through as units in every set, whether its table maps them or not.
        std::vector<uint16_t> expected = peer[i].decode;
        std::set<uint16_t> touched;  // units whose encoding the differences change
        for (const Deviation& d : set.deviations) {
            EXPECT_EQ(expected[d.byte], d.source) << "byte 0x" << std::hex << d.byte;
            expected[d.byte] = d.ours;
            touched.insert(d.source);
            touched.insert(d.ours);
        }
        touched.erase(kNone);
        std::vector<uint16_t> ours = ourDecoding(into.get());
        for (int b = 1; b < 256; ++b) EXPECT_EQ(ours[b], expected[b]) << "byte 0x" << std::hex << b;

        // Out of UCS-2: exactly the inverse of our decoding; an unmapped unit below 0x21 passes
        // through, any other gives "?".
        std::vector<int> inverse(65536, -1);
        for (int b = 255; b >= 1; --b)
            if (ours[b] != kNone) inverse[ours[b]] = b;
        for (const auto& p : set.preferredBytes) inverse[p.first] = p.second;
        Bytes encoded = ourEncoding(outOf.get());
        for (unsigned u = 0; u < 65536; ++u) {
            int want = inverse[u] >= 0 ? inverse[u] : (u < 0x21 ? static_cast<int>(u) : '?');
            int got = static_cast<unsigned char>(encoded[u]);
            ASSERT_EQ(got, want) << "U+" << std::hex << u;
            if (inverse[u] >= 0) {
                ASSERT_EQ(ours[inverse[u]], u) << "U+" << std::hex << u << " does not map back";
            }
            // And the published encoding, except for the units the reviewed list touches.
            if (touched.count(static_cast<uint16_t>(u)) != 0) continue;
            int published = peer[i].encode[u] == kNone ? '?' : peer[i].encode[u];
            if (u < 0x21 && peer[i].encode[u] == kNone) published = static_cast<int>(u);
            bool preferred = false;
            for (const auto& p : set.preferredBytes) preferred |= p.first == u;
            if (!preferred) {
                ASSERT_EQ(got, published) << "U+" << std::hex << u;
            }
        }
    }
}

TEST(SingleByteConverters, ZeroByteStopsAndControlsPassThrough) {
    for (const SetCase& set : cases()) {
        SCOPED_TRACE(set.name);
        ConverterPtr into(set.into());
        Conversion c = convertWith(into.get(), Bytes("\x0A\0A", 3));
        EXPECT_EQ(c.status, 2);
        EXPECT_EQ(c.used, 1u);
        EXPECT_EQ(bytesToUnits(c.output), Units(u"\n"));
    }
}

TEST(SingleByteConverters, EdgeCases) {
    struct Case {
        TEncodingConverter* (*make)();
        Bytes input;
        Bytes output;
    };
    auto units = [](std::u16string s) { return unitsToBytes(s); };
    const Case cases[] = {
        {NEWLATIN2TOUNICODEENCODINGCONVERTER, "\xA1\x85\x0A", units(u"\u0104\uFFFD\n")},
        {NEWUNICODETOLATIN2ENCODINGCONVERTER, units(u"\u0104\u20AC"), "\xA1?"},
        {NEWLATIN6TOUNICODEENCODINGCONVERTER, "\x31", units(u"\u0661")},
        {NEWUNICODETOLATIN6ENCODINGCONVERTER, units(u"1\u0661"), "?\x31"},
        {NEWCP1252TOUNICODEENCODINGCONVERTER, "\x80\x81", units(u"\u20AC\uFFFD")},
        {NEWUNICODETOCP1252ENCODINGCONVERTER, units(u"\u20AC"), "\x80"},
        {NEWUNICODETOCP1258ENCODINGCONVERTER, units(u"\u0300\u0340"), "?\xCC"},
        {NEWKOI8RTOUNICODEENCODINGCONVERTER, "\xC1", units(u"\u0430")},
        {NEWUNICODETOKOI8RENCODINGCONVERTER, units(u"\u0430"), "\xC1"},
        {NEWSYMBOLTOUNICODEENCODINGCONVERTER, "\x41", units(u"\u0391")},
        {NEWUNICODETOSYMBOLENCODINGCONVERTER, units(u"\u0391"), "\x41"},
        {NEWDINGBATTOUNICODEENCODINGCONVERTER, "\x41", units(u"\u2721")},
        {NEWUNICODETODINGBATENCODINGCONVERTER, units(u"\u2721"), "\x41"},
        {NEWUNICODETOLATIN15ENCODINGCONVERTER, units(u"\u20AC"), "\xA4"},
    };
    for (const Case& c : cases) {
        ConverterPtr conv(c.make());
        Conversion r = convertWith(conv.get(), c.input);
        EXPECT_EQ(r.status, 1) << spacedHex(c.input);
        EXPECT_EQ(spacedHex(r.output), spacedHex(c.output)) << spacedHex(c.input);
    }
}

TEST(SingleByteConverters, ConvertersCarryTheirNamesIdsAndSizes) {
    const unsigned short ids[] = {10, 14, 15, 16, 17, 18, 19, 20, 57, 21, 22, 44,
                                  41, 52, 43, 45, 53, 54, 55, 56, 58, 59, 39};
    ASSERT_EQ(cases().size(), sizeof ids / sizeof ids[0]);
    for (size_t i = 0; i < cases().size(); ++i) {
        const SetCase& set = cases()[i];
        ConverterPtr into(set.into());
        ConverterPtr outOf(set.outOf());
        EXPECT_STREQ(into->fromName(), set.name);
        EXPECT_STREQ(into->toName(), "ISO-10646-UCS-2");
        EXPECT_STREQ(outOf->fromName(), "ISO-10646-UCS-2");
        EXPECT_STREQ(outOf->toName(), set.name);
        EXPECT_EQ(into->mainId(), ids[i]);
        EXPECT_EQ(outOf->mainId(), ids[i]);
        unsigned size = 0;
        into->TargetBufferSize(nullptr, 10, &size);
        EXPECT_EQ(size, 22u);
        outOf->TargetBufferSize(nullptr, 10, &size);
        EXPECT_EQ(size, 12u);
    }
}

// The converters answer from an index of the engine's results; the engine itself, called on the
// same object, must give the same output, counts and status for any input and any room.
TEST(SingleByteConverters, IndexAgreesWithTheEngine) {
    std::mt19937 random(1234);
    for (const SetCase& set : cases()) {
        SCOPED_TRACE(set.name);
        ConverterPtr into(set.into());
        ConverterPtr outOf(set.outOf());
        ASSERT_TRUE(dynamic_cast<TSingleByteEncodingConverter&>(*into).indexed());
        ASSERT_TRUE(dynamic_cast<TSingleByteEncodingConverter&>(*outOf).indexed());
        for (int round = 0; round < 200; ++round) {
            Bytes input(random() % 40, '\0');
            for (char& ch : input) {
                unsigned r = random();
                // Mostly text, some zero bytes, some units anywhere in the BMP.
                ch = static_cast<char>(r % 16 == 0 ? 0 : (r >> 8));
            }
            unsigned room = random() % 50;
            for (TEncodingConverter* c : {into.get(), outOf.get()}) {
                unsigned char a[64], b[64];
                std::memset(a, 0xEE, sizeof a);
                std::memset(b, 0xEE, sizeof b);
                unsigned wa = 1, ua = 1, wb = 2, ub = 2;
                const auto* src = reinterpret_cast<const unsigned char*>(input.data());
                unsigned n = static_cast<unsigned>(input.size());
                long sa, sb;
                if (c == into.get()) {
                    sa = c->ConvertToUnicode(a, &wa, room, src, n, &ua);
                    sb = c->TEncodingConverter::ConvertToUnicode(b, &wb, room, src, n, &ub);
                } else {
                    sa = c->ConvertFromUnicode(a, &wa, room, src, n, &ua);
                    sb = c->TEncodingConverter::ConvertFromUnicode(b, &wb, room, src, n, &ub);
                }
                ASSERT_EQ(sa, sb) << spacedHex(input) << " room " << room;
                ASSERT_EQ(wa, wb);
                ASSERT_EQ(ua, ub);
                ASSERT_EQ(0, std::memcmp(a, b, sizeof a)) << spacedHex(input) << " room " << room;
            }
        }
    }
}

}  // namespace
