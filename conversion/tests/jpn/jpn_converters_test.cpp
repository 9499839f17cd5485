// The EUC-JP and Shift_JIS converters' edge cases, the telling rows, argument checks and sizing
// rules of all six converters, the three detectors and the static set of libvqjpn31.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "converter_test_support.h"
#include "short_room_cases.h"
#include "t_auto_detector.h"
#include "vqjpn31.h"

namespace {

// Checks the Japanese converters and detectors directly through their factory functions, without
// the by-name lookup. Conversion cases are table rows that runCases plays on new converters,
// comparing status, consumed bytes and output. The later tests share kConverters, whose order they
// index by position, for names, argument checks, sizes and the exported static table. The detector
// tests prefill the result struct to see which fields are overwritten.
Bytes ucs2Bytes(std::u16string s) {
    return unitsToBytes(s);
}

using Factory = TEncodingConverter* (*)();

// One conversion call and everything it must report, so a row can pin down a partial result as
// well as a complete one.
struct Case {
    Factory make;
    Bytes input;
    long room;  // -1: the converter's own sizing rule
    // In these tables 1 means the call finished, 2 that it stopped before taking all the input,
    // and -1304 that the input ends inside a character.
    long status;
    // Source bytes consumed, which is where a caller resumes. For "a" followed by a lone A4 it is
    // 1, leaving the A4 to be sent again with its second byte.
    unsigned used;
    Bytes output;
};

// Makes a new converter for each row so that nothing carries over from one to the next. Failures
// are not fatal; the message gives the row's index, counted from 0, and its input in hex.
void runCases(const std::vector<Case>& cases) {
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        ConverterPtr conv(c.make());
        Conversion r = convertWith(conv.get(), c.input, c.room);
        EXPECT_EQ(r.status, c.status) << "case " << i << ": " << spacedHex(c.input);
        EXPECT_EQ(r.used, c.used) << "case " << i;
        EXPECT_EQ(spacedHex(r.output), spacedHex(c.output)) << "case " << i;
    }
}

// The last row shows the room rule at work: with 7 bytes, "a" leaves 5, which still admits "b",
// and the 3 left after that are under the 4 required, so "c" stays unread.
TEST(EucJp, DecodingEdgeCases) {
    const Factory d = NEWEUCJPTOUNICODEENCODINGCONVERTER;
    runCases({
        {d, "\xA4\xA2", -1, 1, 2, ucs2Bytes(u"\u3042")},
        {d, "\x8E\xB1", -1, 1, 2, ucs2Bytes(u"\uFF71")},
        {d, "\x8F\xB0\xA1", -1, 1, 3, ucs2Bytes(u"\u4E02")},
        {d, "\x8F\xA2\xB7", -1, 1, 3, ucs2Bytes(u"~")},  // decoding only: U+007E encodes as 0x7E
        {d, "a\xA4", -1, -1304, 1, ucs2Bytes(u"a")},     // a cut character waits for the next call
        {d, "a\x8F\xB0", -1, -1304, 1, ucs2Bytes(u"a")},
        {d, "\x7F\x80\xFF", -1, 1, 3, ucs2Bytes(u"\uFFFD\uFFFD\uFFFD")},
        // An invalid character takes its bytes up to the first ASCII one, which is itself.
        {d, "\xA4\x41z", -1, 1, 3, ucs2Bytes(u"\uFFFDAz")},
        {d, "\x8F\"z", -1, 1, 3, ucs2Bytes(u"\uFFFD\"z")},
        {d, "\x8F\xA2\"", -1, 1, 3, ucs2Bytes(u"\uFFFD\"")},
        {d, "\x8E\x41", -1, 1, 2, ucs2Bytes(u"\uFFFDA")},
        {d, "\x8F\xA1\xA1", -1, 1, 3, ucs2Bytes(u"\uFFFD")},  // JIS X 0212 row 1 is empty
        {d, Bytes("a\0b", 3), -1, 1, 3, ucs2Bytes(std::u16string(u"a\0b", 3))},
        {d, "abc", 7, 2, 2, ucs2Bytes(u"ab")},  // 4 bytes of room per character
    });
}

// Some mappings here do not round-trip: U+00A5 and the backslash both give 5C, and U+203E and the
// tilde both give 7E. Units without an EUC-JP form become one "?" each, so five units use up 10
// source bytes and still report status 1.
TEST(EucJp, EncodingEdgeCases) {
    const Factory e = NEWUNICODETOEUCJPENCODINGCONVERTER;
    runCases({
        {e, ucs2Bytes(u"\u3042A"), -1, 1, 4,
         "\xA4\xA2"
         "A"},
        {e, ucs2Bytes(u"\u00A6"), -1, 1, 2, "\x8F\xA2\xC3"},
        {e, ucs2Bytes(u"\uFF71"), -1, 1, 2, "\x8E\xB1"},
        {e, ucs2Bytes(u"\u00A5\u203E~\\"), -1, 1, 8, "\x5C\x7E\x7E\x5C"},
        {e, ucs2Bytes(u"\uFF5E\uFF0D\u2225\uE000\u007F"), -1, 1, 10, "?????"},
        {e, ucs2Bytes(u"\u3042"), 2, 2, 0, ""},  // two bytes and the terminator need 3
        {e, ucs2Bytes(u"\u3042"), 3, 1, 2, "\xA4\xA2"},
        {e, ucs2Bytes(u"\u00A6"), 3, 2, 0, ""},       // 0x8F and two bytes need 4
        {e, ucs2Bytes(u"ab") + "c", -1, 2, 4, "ab"},  // an odd last byte is not consumed
    });
}

// Half-width katakana takes a single byte here, B1 for U+FF71, where EUC-JP needs 8E in front.
// U+00A6 turns into "?" although the EUC-JP encoder can write it, because that one reaches it
// through a three-byte form.
TEST(ShiftJis, EdgeCases) {
    const Factory d = NEWSJISTOUNICODEENCODINGCONVERTER;
    const Factory e = NEWUNICODETOSJISENCODINGCONVERTER;
    runCases({
        {d, "\x82\xA0\xB1", -1, 1, 3, ucs2Bytes(u"\u3042\uFF71")},
        {d, "a\x82", -1, -1304, 1, ucs2Bytes(u"a")},
        {d, "\x85\x40", -1, 1, 2,
         ucs2Bytes(u"\uFFFD@")},  // not a lead byte: the next byte stands alone
        {d, "\x7F\x80\xA0\xFD", -1, 1, 4, ucs2Bytes(u"\uFFFD\uFFFD\uFFFD\uFFFD")},
        {e, ucs2Bytes(u"\u00A6\u3042\uFF71"), -1, 1, 6, "?\x82\xA0\xB1"},
        {e, ucs2Bytes(u"\u00A5\u203E\u007F"), -1, 1, 6, "\x5C\x7E?"},
        {e, ucs2Bytes(u"\u3042"), 2, 2, 0, ""},
    });
}

// JIS row-cell as EUC-JP and as Shift_JIS, and the unit both decode to and encode from.
TEST(Japanese, TellingRowsBothWays) {
    // The same character in both encodings. A row such as A1 C1 / 81 60 matters because it must
    // give U+301C, not the similar U+FF5E, which the EUC-JP encoder turns into "?".
    struct Row {
        Bytes euc, sjis;
        char16_t unit;
    } rows[] = {
        {"\xA1\xA1", "\x81\x40", u'\u3000'}, {"\xA1\xC0", "\x81\x5F", u'\uFF3C'},
        {"\xA1\xC1", "\x81\x60", u'\u301C'}, {"\xA1\xC2", "\x81\x61", u'\u2016'},
        {"\xA1\xDD", "\x81\x7C", u'\u2212'}, {"\xA1\xEF", "\x81\x8F", u'\uFFE5'},
        {"\xA1\xF1", "\x81\x91", u'\u00A2'}, {"\xA1\xF2", "\x81\x92", u'\u00A3'},
        {"\xA2\xCC", "\x81\xCA", u'\u00AC'}, {"\xA4\xA2", "\x82\xA0", u'\u3042'},
        {"\xB0\xA1", "\x88\x9F", u'\u4E9C'}, {"\xF4\xA6", "\xEA\xA4", u'\u7199'},
        {"\x8E\xA1", "\xA1", u'\uFF61'},     {"\xA1\xBD", "\x81\x5C", u'\u2015'},
    };
    // Four conversions per row: each encoding is decoded to the unit and the unit is encoded back,
    // so a mapping that is right in one direction only still fails.
    for (const Row& r : rows) {
        Bytes unit = ucs2Bytes(std::u16string(1, r.unit));
        ConverterPtr ed(NEWEUCJPTOUNICODEENCODINGCONVERTER());
        ConverterPtr ee(NEWUNICODETOEUCJPENCODINGCONVERTER());
        ConverterPtr sd(NEWSJISTOUNICODEENCODINGCONVERTER());
        ConverterPtr se(NEWUNICODETOSJISENCODINGCONVERTER());
        EXPECT_EQ(convertWith(ed.get(), r.euc).output, unit) << spacedHex(r.euc);
        EXPECT_EQ(convertWith(ee.get(), unit).output, r.euc) << spacedHex(r.euc);
        EXPECT_EQ(convertWith(sd.get(), r.sjis).output, unit) << spacedHex(r.sjis);
        EXPECT_EQ(convertWith(se.get(), unit).output, r.sjis) << spacedHex(r.sjis);
    }
}

struct Named {
    const char* from;
    const char* to;
    Factory make;
};

// The order is part of the contract: TargetBufferSizes pairs its expected sizes with these entries
// by index, and SixRowsInOrder picks entries by number. Insert or move one and both must follow.
const Named kConverters[] = {
    {"Extended_UNIX_Code_Packed_Format_for_Japanese", "ISO-10646-UCS-2",
     NEWEUCJPTOUNICODEENCODINGCONVERTER},
    {"ISO-10646-UCS-2", "Extended_UNIX_Code_Packed_Format_for_Japanese",
     NEWUNICODETOEUCJPENCODINGCONVERTER},
    {"Shift_JIS", "ISO-10646-UCS-2", NEWSJISTOUNICODEENCODINGCONVERTER},
    {"ISO-10646-UCS-2", "Shift_JIS", NEWUNICODETOSJISENCODINGCONVERTER},
    {"ISO-2022-JP", "ISO-10646-UCS-2", NEWISO2022JPTOUNICODEENCODINGCONVERTER},
    {"ISO-10646-UCS-2", "ISO-2022-JP", NEWUNICODETOISO2022JPENCODINGCONVERTER},
};

TEST(Japanese, NamesStatusAndArgumentChecks) {
    for (const Named& n : kConverters) {
        SCOPED_TRACE(n.from + std::string(" -> ") + n.to);
        ConverterPtr c(n.make());
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->GetStatus(), 1);
        EXPECT_STREQ(c->fromName(), n.from);
        EXPECT_STREQ(c->toName(), n.to);
        unsigned char dst[8];
        // Both start at 9, so the zeros checked at the end can only come from the rejected calls.
        // A caller that ignores the status then sees nothing written and nothing consumed.
        unsigned written = 9, used = 9;
        // Valid input for decoders and encoders alike: two single bytes, or the one little-endian
        // unit U+0061. Each call below therefore has just one bad argument to be refused for.
        const unsigned char src[2] = {'a', 0};
        EXPECT_EQ(c->Convert(nullptr, &written, 8, src, 2, &used), -1009);
        EXPECT_EQ(c->Convert(dst, nullptr, 8, src, 2, &used), -1009);
        EXPECT_EQ(c->Convert(dst, &written, 0, src, 2, &used), -1009);
        EXPECT_EQ(c->Convert(dst, &written, 8, nullptr, 2, &used), -1009);
        EXPECT_EQ(c->Convert(dst, &written, 8, src, 0, &used), -1009);
        EXPECT_EQ(c->Convert(dst, &written, 8, src, 2, nullptr), -1009);
        EXPECT_EQ(written, 0u);
        EXPECT_EQ(used, 0u);
    }
}

// Both sets convert with or without room checks, and ASCII in bulk: every room gives the text
// that room to spare gives.
TEST(Japanese, ShortRoomsResume) {
    expectShortRoomsResumeBothWays(NEWUNICODETOEUCJPENCODINGCONVERTER,
                                   NEWEUCJPTOUNICODEENCODINGCONVERTER, 7);
    expectShortRoomsResumeBothWays(NEWUNICODETOSJISENCODINGCONVERTER,
                                   NEWSJISTOUNICODEENCODINGCONVERTER, 8);
}

TEST(Japanese, TargetBufferSizes) {
    // Sizes for 10 source bytes, in kConverters order. Decoders allow two bytes per source byte
    // plus a two-byte terminator, 22 in all. The ISO-2022-JP encoder asks for far more, 4 * 22 + 6
    // = 94, as its output also carries escape sequences.
    const unsigned expected[] = {2 * 10 + 2, 2 * 10 + 1, 2 * 10 + 2,
                                 2 * 10 + 2, 2 * 10 + 2, 4 * (2 * 10 + 2) + 6};
    for (size_t i = 0; i < 6; ++i) {
        ConverterPtr c(kConverters[i].make());
        unsigned size = 0;
        // The source pointer is null, so the size has to follow from the length alone.
        EXPECT_EQ(c->TargetBufferSize(nullptr, 10, &size), 1);
        EXPECT_EQ(size, expected[i]) << kConverters[i].from << " -> " << kConverters[i].to;
    }
}

// A target sized by TargetBufferSize takes the whole input, whatever the mix of characters.
TEST(Japanese, WholeInputFitsTheSizedTarget) {
    // Mixes ASCII, kanji, kana, half-width katakana and line ends, which makes the ISO-2022-JP
    // encoder change character set several times.
    const std::u16string text =
        u"ASCII only line\n\u65E5\u672C\u8A9E\u306E\u6587\u7AE0 mixed \uFF71\uFF72 text\n";
    ConverterPtr eucOut(NEWUNICODETOEUCJPENCODINGCONVERTER());
    ConverterPtr sjisOut(NEWUNICODETOSJISENCODINGCONVERTER());
    ConverterPtr jisOut(NEWUNICODETOISO2022JPENCODINGCONVERTER());
    const Bytes ucs2 = ucs2Bytes(text);
    // Each entry is read by the decoder at the same index below. The fourth is pure ASCII, the
    // input that grows most on decoding, since every byte becomes a two-byte unit.
    const Bytes encoded[] = {convertWith(eucOut.get(), ucs2).output,
                             convertWith(sjisOut.get(), ucs2).output,
                             convertWith(jisOut.get(), ucs2).output, "plain ASCII of some length"};
    const Factory decoders[] = {
        NEWEUCJPTOUNICODEENCODINGCONVERTER, NEWSJISTOUNICODEENCODINGCONVERTER,
        NEWISO2022JPTOUNICODEENCODINGCONVERTER, NEWISO2022JPTOUNICODEENCODINGCONVERTER};
    for (int i = 0; i < 4; ++i) {
        ConverterPtr d(decoders[i]());
        Conversion r = convertWith(d.get(), encoded[i]);
        EXPECT_EQ(r.status, 1) << i;
        // Together with status 1 this shows that nothing was left behind for lack of room.
        EXPECT_EQ(r.used, encoded[i].size()) << i;
        // The ASCII entry is not an encoding of text, so only its status and consumed length are
        // checked.
        if (i < 3) {
            EXPECT_EQ(bytesToUnits(r.output), text) << i;
        }
    }
}

// Lets a unique_ptr own a detector while giving it back through ReleaseEncodingDetector instead of
// a plain delete, also when a test returns early.
struct DetectorDeleter {
    void operator()(TAutoDetector* d) const { ReleaseEncodingDetector(d); }
};
using DetectorPtr = std::unique_ptr<TAutoDetector, DetectorDeleter>;

TEST(JapaneseDetectors, NamesAndVerdicts) {
    // The two names differ on purpose: DetectorEncoding reports the first and a detection result
    // carries the second, as with JIS_C6226-1983 and ISO_2022_JP.
    struct {
        TAutoDetector* (*make)();
        const char* encoding;
        const char* result;
    } detectors[] = {
        {NEWEUCJPDETECTOR, "Extended_UNIX_Code_Packed_Format_for_Japanese", "EUC_JP"},
        {NEWSHIFTJISDETECTOR, "Shift_JIS", "SHIFT_JIS"},
        {NEWJISDETECTOR, "JIS_C6226-1983", "ISO_2022_JP"},
    };
    for (const auto& d : detectors) {
        DetectorPtr det(d.make());
        char name[kEncodingNameSize] = {};
        det->DetectorEncoding(name);
        EXPECT_STREQ(name, d.encoding);
        // The sevens must all turn into 0: these detectors overwrite the result, unlike the UTF-8
        // one, which adds to the counts it is given.
        _NLS_AUTO_DETECT_RESULT r{nullptr, 7, 7, 7};
        EXPECT_EQ(det->DetectBufferEncoding("\xFF\xFE", 2, &r), 1);
        EXPECT_STREQ(r.name, d.result);
        EXPECT_EQ(r.count, 0);
        EXPECT_EQ(r.reserved, 0);
        EXPECT_EQ(r.error, 0);
        EXPECT_EQ(det->DetectBufferEncoding(nullptr, 2, &r), -1009);
        EXPECT_EQ(det->DetectBufferEncoding("a", 0, &r), -1009);
        EXPECT_EQ(det->DetectBufferEncoding("a", 1, nullptr), -1009);
    }
}

TEST(JapaneseDetectors, JisDetectorCountsADesignation) {
    // A designation counts without any text after it, as in ESC $ @ alone. In the second row the
    // closing ESC ( B adds nothing, so the count stays 1.
    struct {
        Bytes text;
        int count;
    } cases[] = {
        {"abc", 0},     {"x\x1B$B$\"\x1B(B", 1}, {"\x1B$@", 1}, {"\x1B(J", 1},
        {"\x1B(I1", 1}, {"\x1B$(D", 1},          {"\x1B$(", 0},  // four bytes needed
        {"a\x1B$", 0},                                           // three bytes needed
        {"\x1B(B", 0},                                           // ASCII alone is no evidence
    };
    DetectorPtr det(NEWJISDETECTOR());
    for (const auto& c : cases) {
        // One detector serves all rows, so the count has to be set afresh on each call: neither
        // the 7 here nor an earlier row's 1 may show through.
        _NLS_AUTO_DETECT_RESULT r{nullptr, 7, 7, 7};
        EXPECT_EQ(
            det->DetectBufferEncoding(c.text.data(), static_cast<unsigned>(c.text.size()), &r), 1);
        EXPECT_EQ(r.count, c.count) << spacedHex(c.text);
        EXPECT_STREQ(r.name, "ISO_2022_JP");
    }
}

TEST(JapaneseStaticSet, SixRowsInOrder) {
    // Both exported names must refer to the same table, not to equal copies.
    ASSERT_EQ(_STATICLINK_VQJPN_, _EXPORT_STATICLINK_VQJPN_);
    const NLS_StaticConverterEntry* rows = _EXPORT_STATICLINK_VQJPN_;
    const char* names[] = {"NewSJISToUnicodeEncodingConverter", "NewEUCJPToUnicodeConverter",
                           "NewISO2022JPToUnicodeConverter",    "NewUnicodeToSJISEncodingConverter",
                           "NewUnicodeToEUCJPConverter",        "NewUnicodeToISO2022JPConverter"};
    // Row 0, the Shift_JIS decoder, is entry 2 of kConverters. The table lists the three decoders
    // first and then the three encoders, while kConverters alternates them.
    const int order[] = {2, 0, 4, 3, 1, 5};  // the rows' converters in kConverters
    for (int i = 0; i < 6; ++i) {
        EXPECT_STREQ(rows[i].factoryName, names[i]);
        EXPECT_STREQ(rows[i].source, kConverters[order[i]].from);
        EXPECT_STREQ(rows[i].target, kConverters[order[i]].to);
        EXPECT_EQ(rows[i].factory, kConverters[order[i]].make);
    }
    // A seventh row with every field null closes the table, so a reader can find the end without a
    // count.
    EXPECT_EQ(rows[6].source, nullptr);
    EXPECT_EQ(rows[6].target, nullptr);
    EXPECT_EQ(rows[6].factoryName, nullptr);
    EXPECT_EQ(rows[6].factory, nullptr);
}

}  // namespace
