// The converters of libvqcck31 one by one: telling rows of each set, cut characters and short
// rooms, EUC-TW's three planes, and the stateful forms (ISO-2022-CN, HZ, ISO-2022-KR) with their
// escape sequences, shift states kept between calls, and Reset.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "converter_cases.h"
#include "converter_test_support.h"
#include "hz_converters.h"
#include "iso2022cn_converters.h"
#include "iso2022kr_converters.h"
#include "short_room_cases.h"
#include "vqcck31.h"

namespace {

const Bytes kDesignateGB = "\x1B$)A";
const Bytes kDesignateCns1 = "\x1B$)G";
const Bytes kDesignateCns2 = "\x1B$*H";
const Bytes kDesignateKsc = "\x1B$)C";
const Bytes kSS2 = "\x1BN";
const Bytes kSO = "\x0E";
const Bytes kSI = "\x0F";

Bytes ucs2Bytes(std::u16string units) {
    return unitsToBytes(units);
}

// Decodes (or encodes) a whole text in pieces of `piece` bytes, carrying what a call left
// unconsumed into the next one, as the caller-side facade does.
Bytes inPieces(TEncodingConverter* c, const Bytes& input, size_t piece) {
    Bytes out;
    Bytes pending;
    size_t next = 0;
    while (next < input.size() || !pending.empty()) {
        size_t take = std::min(piece, input.size() - next);
        pending += input.substr(next, take);
        next += take;
        Conversion r = convertWith(c, pending);
        EXPECT_GE(r.status, NLS_CONVERSION_SOURCE_EXHAUSTED) << spacedHex(pending);
        out += r.output;
        pending.erase(0, r.used);
        if (take == 0 && r.used == 0) break;  // the end of the text, and nothing more is taken
    }
    EXPECT_TRUE(pending.empty()) << spacedHex(pending);
    return out;
}

// ---- the plain double-byte sets

struct Row {
    NLS_ConverterFactory factory;
    Bytes input;
    Bytes output;
};

TEST(CckConvertersTest, TellingRowsOfTheDoubleByteSets) {
    const Row rows[] = {
        {NEWBIG5TOUNICODEENCODINGCONVERTER, "\xA1\x40\xA4\x40\xA1\x45\xA1\x4E",
         ucs2Bytes(u"\u3000\u4E00\u2022\uFF64")},
        {NEWBIG5TOUNICODEENCODINGCONVERTER, "\xA1\xC2\xA2\x44\xC6\xA1\xF9\xD5",
         ucs2Bytes(u"\u203E\u00A5\u30FE\u9F98")},
        {NEWBIG5TOUNICODEENCODINGCONVERTER, "\xA1\xC3\xA2\xCC\xA2\xCE\xF9\xD6\xF9\xFE",
         ucs2Bytes(u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD")},
        {NEWUNICODETOBIG5ENCODINGCONVERTER, ucs2Bytes(u"\u3000\u4E00\u203E\u00A5\uFF01"),
         "\xA1\x40\xA4\x40\xA1\xC2\xA2\x44\xA1\x49"},
        {NEWUNICODETOBIG5ENCODINGCONVERTER, ucs2Bytes(u"\u00A4\u0080\u20AC"), "???"},
        {NEWGB23121TOUNICODEENCODINGCONVERTER, "\xA1\xA1\xA1\xA4\xA1\xAA\xB0\xA1\xF7\xFE",
         ucs2Bytes(u"\u3000\u30FB\u2015\u554A\u9F44")},
        {NEWUNICODETOGB23121ENCODINGCONVERTER, ucs2Bytes(u"\u3000\u4E00\u00A4\u00A5\u203E"),
         "\xA1\xA1\xD2\xBB\xA1\xE8??"},
        {NEWGBKTOUNICODEENCODINGCONVERTER, "\x81\x40\xA1\xA4\xA1\xAA\xA2\xA1\xA8\xBF\xAA\xA1",
         ucs2Bytes(u"\u4E02\u00B7\u2014\u2170\uE7C8\uE000")},
        // An unmapped pair whose second byte is ASCII takes its lead byte alone.
        {NEWGBKTOUNICODEENCODINGCONVERTER, "\xFE\x4F\xFE\xA0\x81\x7F\x80\xFF",
         ucs2Bytes(u"\uFA29\uE864\uFFFD\u007F\uFFFD\uFFFD")},
        {NEWKSC5601TOUNICODEENCODINGCONVERTER, "\xA1\xA1\xA1\xAD\xB0\xA1\xC8\xFE\xFD\xFE\xA2\xE6",
         ucs2Bytes(u"\u3000\u223C\uAC00\uD79D\u8A70\uFFFD")},
        // 0xC9 and 0xFE are not lead bytes: each stands alone and the next byte is read again.
        {NEWKSC5601TOUNICODEENCODINGCONVERTER, "\xC9\x41\xFE\x42", ucs2Bytes(u"\uFFFDA\uFFFDB")},
        {NEWUNICODETOKSC5601ENCODINGCONVERTER, ucs2Bytes(u"\u3000\uAC00\u4E00"),
         "\xA1\xA1\xB0\xA1\xEC\xE9"},
        {NEWCP949TOUNICODEENCODINGCONVERTER, "\x5C\x80\x81\x82\x83\x84\x85\xAD\xFF",
         ucs2Bytes(u"\u20A9\u00A2\u00AC\u005C\u203E\u00A6\uFFFD\uFFFD\uFFFD")},
        {NEWCP949TOUNICODEENCODINGCONVERTER, "\xA1\xA4\xA1\xA9\xA1\xAA\xA1\xAD\xA2\xA6\xA2\xC1",
         ucs2Bytes(u"\u30FB\u2010\u2014\u301C\u02DC\u25C9")},
        {NEWCP949TOUNICODEENCODINGCONVERTER, "\xC9\xA1\xFE\xA1\xFE\xFE\x8F\xA1\x8F\x41",
         ucs2Bytes(u"\uE000\uE05E\uE0BB\uE0BC\uFFFDA")},
        {NEWUNICODETOCP949ENCODINGCONVERTER, ucs2Bytes(u"\u005C\u203E\u20A9"), "\x82\x83\x5C"},
    };
    for (const Row& row : rows) {
        ConverterPtr c(row.factory());
        Conversion r = convertWith(c.get(), row.input);
        EXPECT_EQ(r.status, 1) << spacedHex(row.input);
        EXPECT_EQ(spacedHex(r.output), spacedHex(row.output)) << spacedHex(row.input);
        EXPECT_EQ(r.used, row.input.size());
    }
}

TEST(CckConvertersTest, CutLeadByteWaitsForTheNextCall) {
    ConverterPtr c(NEWBIG5TOUNICODEENCODINGCONVERTER());
    Conversion r = convertWith(c.get(), "a\xA4");
    EXPECT_EQ(r.status, NLS_CONVERSION_SOURCE_EXHAUSTED);
    EXPECT_EQ(r.used, 1u);
    EXPECT_EQ(r.output, ucs2Bytes(u"a"));
    EXPECT_EQ(inPieces(c.get(), "\xA4\x40\xA4\x40", 1), ucs2Bytes(u"\u4E00\u4E00"));
}

// ---- EUC-TW

TEST(CckConvertersTest, EucTwDecodesThreePlanes) {
    ConverterPtr c(NEWCNS116431TOUNICODEENCODINGCONVERTER());
    Conversion r = convertWith(c.get(), "a\xA1\xA1\xA4\xA1\x8E\xA2\xA1\xA1");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, ucs2Bytes(u"a\u3000\uFF10\u4E42"));
    // An unknown plane gives U+FFFD and takes all four bytes; so does an absent row.
    r = convertWith(c.get(), Bytes("\x8E\xA4\xA1\xA1\x8E\xA1\xA1\xA1\xFE\xA1\x80", 11));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, ucs2Bytes(u"\uFFFD\uFFFD\uFFFD\uFFFD"));
    EXPECT_EQ(r.used, 11u);
}

TEST(CckConvertersTest, EucTwStopsOnCutCharactersAndShortRoom) {
    ConverterPtr c(NEWCNS116431TOUNICODEENCODINGCONVERTER());
    for (const Bytes& cut : {Bytes("a\xA1"), Bytes("a\x8E\xA2\xA1"), Bytes("a\x8E")}) {
        Conversion r = convertWith(c.get(), cut);
        EXPECT_EQ(r.status, NLS_CONVERSION_SOURCE_EXHAUSTED) << spacedHex(cut);
        EXPECT_EQ(r.used, 1u) << spacedHex(cut);
        EXPECT_EQ(r.output, ucs2Bytes(u"a"));
    }
    Conversion r = convertWith(c.get(), "abc", 5);  // one unit and its terminator need 4
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.used, 1u);
    EXPECT_EQ(r.written, 2u);
}

TEST(CckConvertersTest, EucTwEncodesPlaneOneFirst) {
    ConverterPtr c(NEWUNICODETOCNS116431ENCODINGCONVERTER());
    Conversion r = convertWith(c.get(), ucs2Bytes(u"a\u3000\uFF10\u4E00\u4E42\u00A4"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(spacedHex(r.output), spacedHex("a\xA1\xA1\xA4\xA1\xC4\xA1\x8E\xA2\xA1\xA1?"));
    EXPECT_EQ(r.terminator.substr(0, 1), Bytes(1, '\0'));
    // A plane-2 character needs 5 bytes of room (its four and the terminator): none is split.
    r = convertWith(c.get(), ucs2Bytes(u"a\u4E42"), 5);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.output, "a");
    EXPECT_EQ(r.used, 2u);
    r = convertWith(c.get(), ucs2Bytes(u"a\u4E42"), 6);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.written, 5u);
}

TEST(CckConvertersTest, BufferSizesAndNullArguments) {
    struct Size {
        NLS_ConverterFactory factory;
        unsigned forTen;
    };
    const Size sizes[] = {
        {NEWBIG5TOUNICODEENCODINGCONVERTER, 22},
        {NEWUNICODETOBIG5ENCODINGCONVERTER, 22},
        {NEWCNS116431TOUNICODEENCODINGCONVERTER, 22},
        {NEWUNICODETOCNS116431ENCODINGCONVERTER, 21},
        {NEWISO2022CNTOUNICODEENCODINGCONVERTER, 22},
        {NEWUNICODETOISO2022CNGBENCODINGCONVERTER, 91},
        {NEWUNICODETOISO2022CNCNSENCODINGCONVERTER, 91},
        {NEWHZTOUNICODEENCODINGCONVERTER, 22},
        {NEWUNICODETOHZENCODINGCONVERTER, 21},
        {NEWISO2022KRTOUNICODEENCODINGCONVERTER, 22},
        {NEWUNICODETOISO2022KRENCODINGCONVERTER, 25},
    };
    for (const Size& s : sizes) {
        ConverterPtr c(s.factory());
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->GetStatus(), 1);
        unsigned size = 0;
        c->TargetBufferSize(nullptr, 10, &size);
        EXPECT_EQ(size, s.forTen) << c->fromName() << " -> " << c->toName();
        unsigned char dst[8];
        unsigned written = 7;
        unsigned used = 7;
        const unsigned char src[2] = {'a', 0};
        EXPECT_EQ(c->Convert(nullptr, &written, 8, src, 2, &used), NLS_PARAM_ERROR);
        EXPECT_EQ(c->Convert(dst, nullptr, 8, src, 2, &used), NLS_PARAM_ERROR);
        EXPECT_EQ(c->Convert(dst, &written, 0, src, 2, &used), NLS_PARAM_ERROR);
        EXPECT_EQ(c->Convert(dst, &written, 8, nullptr, 2, &used), NLS_PARAM_ERROR);
        EXPECT_EQ(c->Convert(dst, &written, 8, src, 0, &used), NLS_PARAM_ERROR);
        EXPECT_EQ(c->Convert(dst, &written, 8, src, 2, nullptr), NLS_PARAM_ERROR);
    }
}

// ---- ISO-2022-CN

TEST(CckConvertersTest, Iso2022CnDecodesGBAndCns) {
    TISO2022CNToUnicodeEncodingConverter decoder;
    expectDecodeSteps(&decoder, {
                                    {{"GB 2312 between SO and SI",
                                      kDesignateGB + kSO + "\x30\x21" + kSI + "a", 1, u"\u554Aa"}},
                                    // CNS plane 1 through SO, plane 2 through single shift 2, which
                                    // stays in force until SI.
                                    {{"CNS planes 1 and 2",
                                      kDesignateCns1 + kSO + "\x21\x21\x24\x21" + kDesignateCns2 +
                                          kSS2 + "\x21\x21\x21\x21" + kSI + "b",
                                      1, u"\u3000\uFF10\u4E42\u4E42b"}},
                                    // A designation while shifted in switches the set without
                                    // another SO (glibc writes this).
                                    {{"designations while shifted in",
                                      kDesignateGB + kSO + "\x30\x21" + kDesignateCns1 +
                                          "\x47\x23" + kDesignateGB + "\x30\x21" + kSI,
                                      1, u"\u554A\u4E1F\u554A"},
                                     kCnStateAscii},
                                });
}

TEST(CckConvertersTest, Iso2022CnDecoderStatesAndOddInput) {
    TISO2022CNToUnicodeEncodingConverter decoder;
    expectDecodeSteps(
        &decoder,
        {
            // SO without a designation changes nothing; an unknown ESC $ sequence is skipped whole;
            // a single shift 2 before any plane-2 designation does nothing.
            {{"odd sequences", kSO + "a" + "\x1B$)Z" + kSS2 + "b", 1, u"ab"}, kCnStateAscii},
            // The state outlives the call: SO in one call, the pair in the next.
            {{"designation and SO alone", kDesignateGB + kSO, 1, u""}, kCnStateGB},
            // Shifted in, a last byte waits.
            {{"the pair in the next call", "\x30\x21\n", NLS_CONVERSION_SOURCE_EXHAUSTED, u"\u554A",
              2},
             kCnStateGB},
            // Cut escapes, and a stray 8-bit byte in ASCII, which becomes U+FFFD on its own.
            {{"cut ESC", "a\x1B", NLS_CONVERSION_SOURCE_EXHAUSTED, u"a", 1}, kCnStateAscii, true},
            {{"cut designation", "a\x1B$)", NLS_CONVERSION_SOURCE_EXHAUSTED, u"a", 1}},
            {{"8-bit bytes in ASCII", "\xB0\xA1z", 1, u"\uFFFD\uFFFDz"}},
            // Short room is reported as -1304 with the counts stored.
            {{"short room", "abc", NLS_CONVERSION_SOURCE_EXHAUSTED, u"a", 1, 5}},
        });
    EXPECT_EQ(decoder.designation(), kCnDesignationNone);
    expectDecodeSteps(&decoder, {{{"designate", kDesignateGB, 1, u""}}});
    EXPECT_EQ(decoder.designation(), kCnDesignationGB);
    decoder.Reset();
    EXPECT_EQ(decoder.shiftState(), kCnStateAscii);
    EXPECT_EQ(decoder.designation(), kCnDesignationNone);
}

TEST(CckConvertersTest, Iso2022CnGBEncoderEndsEveryCallInAscii) {
    TUnicodeToISO2022CN_GBEncodingConverter encoder;
    expectEncodeSteps(
        &encoder,
        {
            {{"a character and ASCII", u"\u554Aa", kDesignateGB + kSO + "\x30\x21" + kSI + "a"},
             kCnStateAscii},
            {{"two characters", u"\u554A\u554A", kDesignateGB + kSO + "\x30\x21\x30\x21" + kSI},
             kCnStateAscii},
            // Unmapped units are "?" in ASCII.
            {{"unmapped", u"\u00A5", "?"}},
        });
}

TEST(CckConvertersTest, Iso2022CnEncodersReportShortRoomAsPartial) {
    TUnicodeToISO2022CN_GBEncodingConverter encoder;
    expectEncodeSteps(
        &encoder,
        {
            // Designation and SO need 9 bytes of room: with 8 nothing is written.
            {{"8 bytes of room", u"\u554A", "", kNlsPartial, 0, 8}},
            {{"9 bytes of room", u"\u554A", kDesignateGB + kSO + "\x30\x21" + kSI, kNlsOk,
              kAllInput, 9}},
            // A stop inside shifted text writes no SI; the next call goes on shifted in and closes.
            {{"a stop inside shifted text", u"\u554A\u554A", kDesignateGB + kSO + "\x30\x21",
              kNlsPartial, 2, 10},
             kCnStateGB},
            {{"goes on shifted in", u"\u554A", "\x30\x21" + kSI}, kCnStateAscii},
        });
    TUnicodeToISO2022CN_CNSEncodingConverter cns;
    expectEncodeSteps(&cns, {
                                // The designation and single shift 2 need 10 bytes.
                                {{"9 bytes of room for plane 2", u"\u4E42", "", kNlsPartial, 0, 9}},
                            });
}

TEST(CckConvertersTest, Iso2022CnCnsEncoder) {
    TUnicodeToISO2022CN_CNSEncodingConverter encoder;
    const Bytes planes = kDesignateCns1 + kSO + "\x21\x21" + kDesignateCns2 + kSS2 +
                         "\x21\x21\x21\x21" + kDesignateCns1 + kSO + "\x21\x21" + kSI + "a";
    expectEncodeSteps(
        &encoder,
        {
            {{"plane 2", u"\u4E42", kDesignateCns2 + kSS2 + "\x21\x21" + kSI}, kCnStateAscii},
            // Plane 1, then plane 2 without a further single shift 2, then plane 1 again, then
            // ASCII.
            {{"plane 1, plane 2, plane 1, ASCII", u"\u3000\u4E42\u4E42\u3000a", planes},
             kCnStateAscii},
        });
    // Our own decoder reads that back.
    ConverterPtr decoder(NEWISO2022CNTOUNICODEENCODINGCONVERTER());
    EXPECT_EQ(convertWith(decoder.get(), planes).output, ucs2Bytes(u"\u3000\u4E42\u4E42\u3000a"));

    // A plane-3 character cannot be written in ISO-2022-CN: it becomes "?", not nothing.
    ConverterPtr euctw(NEWUNICODETOCNS116431ENCODINGCONVERTER());
    char16_t plane3 = 0;
    for (char16_t u = 0x4E00; u < 0xA000 && plane3 == 0; ++u)
        if (convertWith(euctw.get(), ucs2Bytes(std::u16string(1, u))).output.substr(0, 2) ==
            "\x8E\xA3")
            plane3 = u;
    ASSERT_NE(plane3, 0);
    expectEncodeSteps(&encoder, {
                                    {{"plane 3", std::u16string(u"\u4E42") + plane3 + u"b",
                                      kDesignateCns2 + kSS2 + "\x21\x21" + kSI + "?b"}},
                                });
}

// ---- HZ

TEST(CckConvertersTest, HzDecoder) {
    const DecodeCase cases[] = {
        {"GB mode", "~{\x30\x21~}", 1, u"\u554A"},
        {"a doubled tilde", "a~~b", 1, u"a~b"},
        {"line continuation LF", "a~\nb", 1, u"ab"},
        {"line continuation CR LF", "a~\r\nb", 1, u"ab"},
        {"line continuation CR", "a~\rb", 1, u"ab"},
        {"a stray tilde is dropped", "a~xb", 1, u"axb"},
        {"line end in GB mode", "~{\x30\x21\n\x30\x21~}z", 1, u"\u554A\n\u554Az"},
        {"8-bit bytes are not HZ", "~{\x30\x21\xB0\xA1~}", 1, u"\u554A\uFFFD\uFFFD"},
    };
    for (const DecodeCase& k : cases) {
        ConverterPtr c(NEWHZTOUNICODEENCODINGCONVERTER());
        expectDecodes(c.get(), k);
    }
    THZToUnicodeEncodingConverter hz;
    expectDecodeSteps(
        &hz,
        {
            // "~~" in GB mode takes the first "~" only, so the second starts the next sequence.
            {{"a doubled tilde in GB mode", "~{~~}a", 1, u"a"}, kHzStateAscii},
            {{"cut tilde", "a~", NLS_CONVERSION_SOURCE_EXHAUSTED, u"a", 1}, kHzStateAscii, true},
            {{"line continuation at the end", "a~\n", 1, u"a"}, kAnyState},
            {{"cut CR line continuation", "a~\r", NLS_CONVERSION_SOURCE_EXHAUSTED, u"a", 1},
             kAnyState,
             true},
            {{"cut pair", "~{a", NLS_CONVERSION_SOURCE_EXHAUSTED, u"", 2}, kHzStateGB, true},
            {{"short room", "abc", NLS_CONVERSION_SOURCE_EXHAUSTED, u"a", 1, 5}, kAnyState, true},
        });
}

TEST(CckConvertersTest, HzEncoderKeepsItsModeBetweenCalls) {
    TUnicodeToHZEncodingConverter hz;
    expectEncodeSteps(
        &hz, {
                 {{"a tilde", u"~", "~~"}, kHzStateAscii},
                 {{"into GB mode", u"\u554A", "~{\x30\x21"}, kHzStateGB},
                 {{"out of GB mode", u"\u554Aa~", "\x30\x21~}a~~"}, kHzStateAscii},
                 // "~{" needs 5 bytes of room; a stop for room reports 2 with the counts.
                 {{"no room for ~{", u"a\u554A", "a", kNlsPartial, 2, 5}, kHzStateAscii, true},
             });
}

// ---- ISO-2022-KR

TEST(CckConvertersTest, Iso2022KrEncoderWritesTheHeaderOnce) {
    TUnicodeToISO2022KREncodingConverter kr;
    expectEncodeSteps(&kr, {{{"header, SO and a pair", u"\uAC00", kDesignateKsc + kSO + "\x30\x21"},
                             kKrStateKsc}});
    EXPECT_TRUE(kr.headerWritten());
    expectEncodeSteps(&kr, {{{"no second header", u"a", kSI + "a"}, kKrStateAscii}});
    kr.Reset();
    EXPECT_FALSE(kr.headerWritten());
    // Less than 6 bytes of room for the header: nothing is done, and the call says so.
    expectEncodeSteps(&kr, {{{"no room for the header", u"a", "", kNlsPartial, 0, 5}}});
    EXPECT_FALSE(kr.headerWritten());
    expectEncodeSteps(&kr, {
                               // Header 4, SO 1, pair 2; the next pair needs 3.
                               {{"room for one pair", u"\uAC00\uAC00",
                                 kDesignateKsc + kSO + "\x30\x21", kNlsPartial, 2, 9}},
                           });
}

TEST(CckConvertersTest, Iso2022KrDecoder) {
    TISO2022KRToUnicodeEncodingConverter kr;
    expectDecodeSteps(
        &kr,
        {
            {{"a pair between SO and SI", kDesignateKsc + kSO + "\x30\x21" + kSI, 1, u"\uAC00"},
             kKrStateAscii},
            // Any four-byte escape is skipped; SO persists into the next call.
            {{"any escape, then SO", "\x1B$)Xa" + kSO, 1, u"a"}, kKrStateKsc},
            {{"shifted in from the last call", "\x30\x21 ", 1, u"\uAC00 "}, kKrStateKsc},
            {{"cut pair", "\x30", NLS_CONVERSION_SOURCE_EXHAUSTED, u"", 0}},
            {{"cut escape", kSI + "a\x1B$)", NLS_CONVERSION_SOURCE_EXHAUSTED, u"a", 2},
             kKrStateAscii},
            // The KR decoder reports a short room as 2.
            {{"short room", kSI + "abc", kNlsPartial, u"a", 2, 5}},
        });
}

// ---- every stateful decoder, fed a few bytes at a time

TEST(CckConvertersTest, StatefulTextsDecodeTheSameInPieces) {
    struct Stream {
        NLS_ConverterFactory decoder;
        Bytes text;
    };
    const Stream streams[] = {
        {NEWISO2022CNTOUNICODEENCODINGCONVERTER,
         "ab" + kDesignateGB + kSO + "\x30\x21\x30\x22" + kSI + "c\n" + kDesignateCns1 + kSO +
             "\x21\x21" + kDesignateCns2 + kSS2 + "\x21\x21" + kSI + "d\n"},
        {NEWHZTOUNICODEENCODINGCONVERTER, "a~~b~{\x30\x21\x30\x22~}c~\r\nd~{\x30\x21~}\n"},
        {NEWISO2022KRTOUNICODEENCODINGCONVERTER,
         kDesignateKsc + "a" + kSO + "\x30\x21\x30\x22" + kSI + "b\n"},
    };
    for (const Stream& s : streams) {
        ConverterPtr whole(s.decoder());
        Conversion all = convertWith(whole.get(), s.text);
        ASSERT_EQ(all.status, 1) << spacedHex(s.text);
        for (size_t piece : {1, 2, 3, 5}) {
            ConverterPtr c(s.decoder());
            EXPECT_EQ(spacedHex(inPieces(c.get(), s.text, piece)), spacedHex(all.output))
                << "pieces of " << piece << ": " << spacedHex(s.text);
        }
    }
}

// The double-byte bases convert with or without room checks, and ASCII in bulk: every room
// gives the text that room to spare gives.
TEST(CckConvertersTest, ShortRoomsResumeInEveryDoubleByteSet) {
    const NLS_ConverterFactory sets[][2] = {
        {NEWUNICODETOBIG5ENCODINGCONVERTER, NEWBIG5TOUNICODEENCODINGCONVERTER},
        {NEWUNICODETOGB23121ENCODINGCONVERTER, NEWGB23121TOUNICODEENCODINGCONVERTER},
        {NEWUNICODETOGBKENCODINGCONVERTER, NEWGBKTOUNICODEENCODINGCONVERTER},
        {NEWUNICODETOKSC5601ENCODINGCONVERTER, NEWKSC5601TOUNICODEENCODINGCONVERTER},
        {NEWUNICODETOCP949ENCODINGCONVERTER, NEWCP949TOUNICODEENCODINGCONVERTER},
    };
    unsigned seed = 1;
    for (const auto& set : sets) {
        expectShortRoomsResumeBothWays(set[0], set[1], seed++);
        if (HasFatalFailure()) return;
    }
}

// ---- hostile input

// Random bytes (biased toward the escape, shift and lead bytes these forms give meaning to) and
// random rooms, exactly sized so that the sanitizer sees any write past the room: every call
// stays within its room and source, stores sane counts and ends its output with a terminator
// when room is left.
TEST(CckConvertersTest, RandomInputAndRoomsStayWithinBounds) {
    const NLS_ConverterFactory factories[] = {
        NEWBIG5TOUNICODEENCODINGCONVERTER,         NEWUNICODETOBIG5ENCODINGCONVERTER,
        NEWGB23121TOUNICODEENCODINGCONVERTER,      NEWUNICODETOGB23121ENCODINGCONVERTER,
        NEWCNS116431TOUNICODEENCODINGCONVERTER,    NEWUNICODETOCNS116431ENCODINGCONVERTER,
        NEWGBKTOUNICODEENCODINGCONVERTER,          NEWUNICODETOGBKENCODINGCONVERTER,
        NEWHZTOUNICODEENCODINGCONVERTER,           NEWUNICODETOHZENCODINGCONVERTER,
        NEWISO2022CNTOUNICODEENCODINGCONVERTER,    NEWUNICODETOISO2022CNGBENCODINGCONVERTER,
        NEWUNICODETOISO2022CNCNSENCODINGCONVERTER, NEWKSC5601TOUNICODEENCODINGCONVERTER,
        NEWUNICODETOKSC5601ENCODINGCONVERTER,      NEWCP949TOUNICODEENCODINGCONVERTER,
        NEWUNICODETOCP949ENCODINGCONVERTER,        NEWISO2022KRTOUNICODEENCODINGCONVERTER,
        NEWUNICODETOISO2022KRENCODINGCONVERTER,
    };
    const unsigned char kTelling[] = {0x1B, '$',  ')',  '*',  'A',  'G',  'H',  'C',  'N',
                                      0x0E, 0x0F, '~',  '{',  '}',  '\n', '\r', 0x8E, 0xA2,
                                      0xA3, 0xA1, 0xFE, 0x21, 0x7E, 0x80, 0xFF, 0x00};
    std::mt19937 random(20261216);
    for (NLS_ConverterFactory factory : factories) {
        ConverterPtr c(factory());
        const bool intoUcs2 = std::string(c->toName()) == "ISO-10646-UCS-2";
        for (int round = 0; round < 3000; ++round) {
            if (round % 50 == 0) c->Reset();
            Bytes input(1 + random() % 40, '\0');
            for (char& b : input)
                b = static_cast<char>(random() % 2 ? kTelling[random() % sizeof kTelling]
                                                   : random() % 256);
            const unsigned room = 1 + random() % 48;
            std::vector<unsigned char> target(room);
            unsigned written = ~0u;
            unsigned used = ~0u;
            long status = c->Convert(target.data(), &written, room,
                                     reinterpret_cast<const unsigned char*>(input.data()),
                                     static_cast<unsigned>(input.size()), &used);
            ASSERT_TRUE(status == 1 || status == 2 || status == NLS_CONVERSION_SOURCE_EXHAUSTED)
                << status << " " << spacedHex(input);
            ASSERT_LE(written, room);
            ASSERT_LE(used, input.size());
            EXPECT_EQ(status == 1, used == input.size()) << spacedHex(input);
            const unsigned terminator = intoUcs2 ? 2 : 1;
            if (room - written >= terminator) {
                for (unsigned k = 0; k < terminator; ++k) EXPECT_EQ(target[written + k], 0);
            }
            if (intoUcs2) {
                EXPECT_EQ(written % 2, 0u);
            }
        }
    }
}

}  // namespace
