// The conversion contract every built-in converter keeps: construction values, sizing, argument
// checks, bounds of every call whatever the input and room, and streaming in pieces with the
// unconsumed rest carried into the next call.
#include <gtest/gtest.h>

#include <random>

#include "builtin_factories.h"
#include "converter_test_support.h"
#include "short_room_cases.h"

namespace {

// One row per converter, and each parameterised test runs once per row. The names, mainId and
// factor are expected values to compare with the built object, while the two flags choose which
// checks apply to the row.
struct Built {
    const char* name;
    NLS_ConverterFactory factory;
    const char* from;
    const char* to;
    unsigned short mainId;
    // Target bytes allowed per source byte, before the two extra bytes. A factor of 8 gives 8 * 10
    // + 2 = 82 for ten source bytes.
    unsigned short factor;
    bool fromUCS2;
    bool streams;  // carrying the rest over gives the same text as one call
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const Built& built, std::ostream* os) {
    *os << built.name;
}

// The rows depend on each other: encodedForm searches this table for the encoder that feeds a
// decoder. A decoder row therefore needs an encoder row whose target name is spelled exactly like
// the decoder's source name.
const Built kBuilt[] = {
    {"Latin1In", NEWLATIN1TOUNICODEENCODINGCONVERTER, "ISO_8859-1:1987", "ISO-10646-UCS-2", 2, 2,
     false, true},
    {"Latin1Out", NEWUNICODETOLATIN1ENCODINGCONVERTER, "ISO-10646-UCS-2", "ISO_8859-1:1987", 2, 1,
     true, true},
    {"Ucs4In", NEWUCS4TOUNICODEENCODINGCONVERTER, "ISO-10646-UCS-4", "ISO-10646-UCS-2", 801, 2,
     false, true},
    {"Ucs4Out", NEWUNICODETOUCS4ENCODINGCONVERTER, "ISO-10646-UCS-2", "ISO-10646-UCS-4", 801, 4,
     true, true},
    {"EscapedIn", NEWEUCSTOUNICODEENCODINGCONVERTER, "ESCAPED_UNICODE", "ISO-10646-UCS-2", 0, 2,
     false, true},
    {"EscapedOut", NEWUNICODETOEUCSENCODINGCONVERTER, "ISO-10646-UCS-2", "ESCAPED_UNICODE", 0, 8,
     true, true},
    {"Utf8In", NEWUTF8TOUNICODEENCODINGCONVERTER, "UTF-8", "ISO-10646-UCS-2", 290, 2, false, true},
    {"Utf8Out", NEWUNICODETOUTF8ENCODINGCONVERTER, "ISO-10646-UCS-2", "UTF-8", 290, 4, true, false},
    {"Utf7In", NEWUTF7TOUNICODEENCODINGCONVERTER, "UNICODE-1-1-UTF-7", "ISO-10646-UCS-2", 547, 2,
     false, false},
    {"Utf7Out", NEWUNICODETOUTF7ENCODINGCONVERTER, "ISO-10646-UCS-2", "UNICODE-1-1-UTF-7", 290, 6,
     true, false},
    {"ImapIn", NEWMODIFIEDUTF7TOUNICODEENCODINGCONVERTER, "IMAP-MODIFIED-UTF-7", "ISO-10646-UCS-2",
     290, 6, false, true},
    {"ImapOut", NEWUNICODETOMODIFIEDUTF7ENCODINGCONVERTER, "ISO-10646-UCS-2", "IMAP-MODIFIED-UTF-7",
     290, 6, true, false},
};

class Contract : public ::testing::TestWithParam<Built> {
  protected:
    // Gives a new converter on each call, so whatever state one conversion leaves behind cannot
    // reach another test or iteration.
    ConverterPtr make() const { return ConverterPtr(GetParam().factory()); }

    // Input that exercises each converter: UCS-2 text for the encoders, the encoders' own output
    // (with stray bytes mixed in) for the decoders.
    Bytes randomInput(std::mt19937& rng) const {
        std::uniform_int_distribution<int> kind(0, 7), ascii(0, 0x7F), any(0, 0xFFFF), byte(0, 255),
            length(0, 30);
        Units text;
        for (int n = length(rng); n > 0; --n) {
            int k = kind(rng);
            // Of the eight kinds, 0 to 3 give ASCII, 4 to 6 give any 16-bit unit, unpaired
            // surrogates included, and 7 gives an ampersand, which is the shift character of
            // IMAP's modified UTF-7.
            text += static_cast<char16_t>(k < 4 ? ascii(rng) : k < 7 ? any(rng) : u'&');
        }
        if (GetParam().fromUCS2) return unitsToBytes(text);
        Bytes encoded = text.empty() ? Bytes() : encodedForm(unitsToBytes(text));
        // One time in eight a random byte is overwritten, so the decoders also meet malformed
        // input. The modulo needs a non-empty string, hence the check before it.
        if (kind(rng) == 0 && !encoded.empty()) encoded[byte(rng) % encoded.size()] = byte(rng);
        return encoded;
    }

    Bytes encodedForm(const Bytes& units) const {
        const Built& b = GetParam();
        // For the Utf8In row this finds Utf8Out, whose target name is "UTF-8", and runs the units
        // through it. Without a match the UCS-2 bytes come back unchanged.
        for (const Built& other : kBuilt) {
            if (other.fromUCS2 && std::string(other.to) == b.from) {
                return convertWith(ConverterPtr(other.factory()).get(), units).output;
            }
        }
        return units;
    }
};

TEST_P(Contract, ConstructionValues) {
    const Built& b = GetParam();
    ConverterPtr c = make();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetStatus(), kNlsOk);
    EXPECT_STREQ(c->fromName(), b.from);
    EXPECT_STREQ(c->toName(), b.to);
    EXPECT_EQ(c->mainId(), b.mainId);
    unsigned size = 0;
    EXPECT_EQ(c->TargetBufferSize(nullptr, 10, &size), kNlsOk);
    EXPECT_EQ(size, 10u * b.factor + 2);
}

TEST_P(Contract, NullArgumentsAreRefusedWithZeroCounts) {
    ConverterPtr c = make();
    unsigned char buffer[16] = {'a', 0};
    // Both counts start at 5, so the zeros expected below can come only from the refused call
    // itself.
    unsigned written = 5, used = 5;
    EXPECT_EQ(c->Convert(nullptr, &written, 16, buffer, 2, &used), NLS_PARAM_ERROR);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(used, 0u);
    EXPECT_EQ(c->Convert(buffer, &written, 16, nullptr, 2, &used), NLS_PARAM_ERROR);
    EXPECT_EQ(c->Convert(buffer, nullptr, 16, buffer, 2, &used), NLS_PARAM_ERROR);
    EXPECT_EQ(c->Convert(buffer, &written, 16, buffer, 2, nullptr), NLS_PARAM_ERROR);
}

TEST_P(Contract, EmptySourceWritesOnlyTheTerminator) {
    const Built& b = GetParam();
    ConverterPtr c = make();
    Conversion r = convertWith(c.get(), "", 8);
    // The factory pointer serves as the identity of the row, so that a single converter can have
    // its own expectation.
    if (b.factory == NEWLATIN1TOUNICODEENCODINGCONVERTER) {
        EXPECT_EQ(r.status, NLS_PARAM_ERROR);  // this one refuses a zero length
        return;
    }
    EXPECT_EQ(r.status, kNlsOk);
    EXPECT_EQ(r.written, 0u);
    EXPECT_EQ(r.used, 0u);
    // The terminator is one zero byte after encoded text and two after UCS-2. It is not part of
    // the written count, which stays 0 here.
    EXPECT_EQ(r.terminator.substr(0, b.fromUCS2 ? 1 : 2), Bytes(b.fromUCS2 ? 1 : 2, '\0'));
}

TEST_P(Contract, OddUcs2SourceLeavesItsLastByte) {
    if (!GetParam().fromUCS2) return;
    // The explicit length is needed because the literal contains a zero byte. Its three bytes are
    // one whole UCS-2 unit and a stray half, so two bytes are used and the status is partial.
    Conversion r = convertWith(make().get(), Bytes("a\0b", 3));
    EXPECT_EQ(r.status, kNlsPartial);
    EXPECT_EQ(r.used, 2u);
}

TEST_P(Contract, EveryCallStaysInBoundsAndNeverClaimsUnusedInput) {
    const Built& b = GetParam();
    // The fixed seed makes the sequence of inputs repeatable, so a failing iteration can be
    // reached again.
    std::mt19937 rng(1234);
    for (int i = 0; i < 3000; ++i) {
        ConverterPtr c = make();
        Bytes input = randomInput(rng);
        unsigned size = 0;
        c->TargetBufferSize(nullptr, static_cast<unsigned>(input.size()), &size);
        // The room runs from nothing at all up to the full size the converter asks for, so calls
        // stop at arbitrary places in the text.
        unsigned room = std::uniform_int_distribution<unsigned>(0, size)(rng);
        Conversion r = convertWith(c.get(), input, room);
        ASSERT_LE(r.written, room);
        ASSERT_LE(r.used, input.size());
        if (r.status == kNlsOk) {
            // A plain success status promises that the whole input was taken. A call that leaves
            // input behind has to report another status.
            ASSERT_EQ(r.used, input.size()) << spacedHex(input);
        }
        if (b.fromUCS2) {
            ASSERT_EQ(r.used % 2, 0u);
        }
        // A target sized by the converter's own rule takes every whole character.
        if (b.fromUCS2 && input.size() % 2 == 0) {
            // This reuses c after the short call, so whatever that call left in the converter must
            // not spoil a full conversion.
            Conversion whole = convertWith(c.get(), input);
            ASSERT_EQ(whole.used, input.size()) << spacedHex(input);
            ASSERT_EQ(whole.status, kNlsOk) << spacedHex(input);
        }
    }
}

TEST_P(Contract, StreamingInPiecesGivesTheSameText) {
    const Built& b = GetParam();
    if (!b.streams) return;
    std::mt19937 rng(99);
    for (int i = 0; i < 2000; ++i) {
        Bytes input = randomInput(rng);
        ConverterPtr whole = make();
        Conversion once = convertWith(whole.get(), input);
        ConverterPtr streaming = make();
        // pending holds the bytes the converter has not yet consumed. They go in front of the next
        // piece, which is how a caller has to stream.
        Bytes output, pending;
        size_t pos = 0;
        long status = kNlsOk;
        while (pos < input.size()) {
            size_t piece = std::uniform_int_distribution<size_t>(1, 7)(rng);
            // substr stops at the end of the input, so the last piece may be shorter than drawn
            // and pos may pass the end, which simply ends the loop.
            pending += input.substr(pos, piece);
            pos += piece;
            if (pending.empty()) continue;
            Conversion r = convertWith(streaming.get(), pending);
            output += r.output;
            // Removes just the consumed bytes. If a three-byte character arrives as two bytes and
            // then one, the unused part stays here until the last byte joins it.
            pending.erase(0, r.used);
            status = r.status;
        }
        // When even the single call leaves bytes over, the streamed run would hold a rest as well,
        // so such input is not compared.
        if (once.used != input.size()) continue;  // input that ends cut short
        ASSERT_TRUE(output == once.output) << b.name << " " << spacedHex(input);
        ASSERT_TRUE(pending.empty()) << b.name << " " << spacedHex(input) << status;
    }
}

// UTF-8 converts with or without room checks, and ASCII in bulk: every room gives the text that
// room to spare gives.
TEST(ContractUtf8, ShortRoomsResume) {
    expectShortRoomsResumeBothWays(NEWUNICODETOUTF8ENCODINGCONVERTER,
                                   NEWUTF8TOUNICODEENCODINGCONVERTER, 5);
}

INSTANTIATE_TEST_SUITE_P(BuiltIn, Contract, ::testing::ValuesIn(kBuilt),
                         [](const ::testing::TestParamInfo<Built>& info) {
                             // The name becomes the suffix of the test, as in
                             // BuiltIn/Contract.ConstructionValues/Utf8In. GoogleTest requires
                             // these suffixes to be unique and made of letters, digits or
                             // underscores.
                             return std::string(info.param.name);
                         });

}  // namespace
