// Exhaustive table checks of libvqcck31 against the published mappings its tables come from:
// Python's big5, gb2312 and euc_kr codecs, glibc's EUC-KR, GB2312 and EUC-TW (through iconv), and
// the committed OpenJDK dumps of GBK and x-IBM949. Every single byte, every two-byte code (and
// every EUC-TW plane 2/3 form) is decoded, and every BMP unit encoded, by our converters; each
// result must equal the source's, apart from the reviewed deviations listed with each set.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "converter_test_support.h"
#include "vqcck31.h"

namespace {

constexpr uint16_t kFFFD = 0xFFFD;
constexpr uint32_t kQuestionMark = 0x3F;

// A source's mapping: code (1, 2 or 4 bytes, big-endian value) -> unit, and unit -> code.
struct Mapping {
    std::map<uint32_t, uint16_t> decode;
    std::map<uint16_t, uint32_t> encode;
};

// What we knowingly do differently from a source, each with its reason.
struct Deviations {
    std::map<uint32_t, uint16_t> decode;  // code -> our unit
    std::map<uint16_t, uint32_t> encode;  // unit -> our code
};

Bytes codeBytes(uint32_t code) {
    Bytes b;
    if (code > 0xFFFFFF) b.push_back(static_cast<char>(code >> 24));
    if (code > 0xFFFF) b.push_back(static_cast<char>(code >> 16));
    if (code > 0xFF) b.push_back(static_cast<char>(code >> 8));
    b.push_back(static_cast<char>(code));
    return b;
}

uint32_t codeValue(const Bytes& b) {
    uint32_t v = 0;
    for (unsigned char c : b) v = (v << 8) | c;
    return v;
}

Mapping fromPython(const char* codec, const char* leads, const char* trails) {
    Mapping m;
    std::istringstream lines(
        runPython("cck_charsets.py", "", std::string(codec) + " " + leads + " " + trails));
    std::string kind;
    std::string a;
    std::string b;
    while (lines >> kind >> a >> b) {
        uint32_t x = std::stoul(a, nullptr, 16);
        uint32_t y = std::stoul(b, nullptr, 16);
        if (kind == "D") m.decode[x] = static_cast<uint16_t>(y);
        if (kind == "E") m.encode[static_cast<uint16_t>(x)] = y;
    }
    return m;
}

// A committed dump ("0xCODE<TAB>0xUNIT"); its encoder is its exact inverse.
Mapping fromDump(const char* file) {
    Mapping m;
    std::ifstream in(std::string(VQ_SOURCE_DIR) + "/conversion/tools/dumps/" + file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string code;
        std::string unit;
        fields >> code >> unit;
        m.decode[std::stoul(code, nullptr, 16)] =
            static_cast<uint16_t>(std::stoul(unit, nullptr, 16));
    }
    for (const auto& [code, unit] : m.decode) {
        EXPECT_EQ(m.encode.count(unit), 0u) << file << " decodes two codes to one unit";
        m.encode[unit] = code;
    }
    EXPECT_GT(m.decode.size(), 1000u) << file;
    return m;
}

// glibc iconv, one code or unit at a time; characters beyond the BMP are left out.
class GlibcSource {
  public:
    explicit GlibcSource(const char* charset)
        : decoder_(iconv_open("UTF-32LE", charset)), encoder_(iconv_open(charset, "UTF-32LE")) {}
    ~GlibcSource() {
        iconv_close(decoder_);
        iconv_close(encoder_);
    }
    bool ok() const { return decoder_ != (iconv_t)-1 && encoder_ != (iconv_t)-1; }

    void decode(uint32_t code, Mapping* m) {
        Bytes in = codeBytes(code);
        Bytes out = run(decoder_, in);
        if (out.size() != 4) return;
        uint32_t u;
        std::memcpy(&u, out.data(), 4);
        if (u < 0x10000) m->decode[code] = static_cast<uint16_t>(u);
    }

    void encode(uint16_t unit, Mapping* m) {
        uint32_t u = unit;
        Bytes in(4, '\0');
        std::memcpy(&in[0], &u, 4);
        Bytes out = run(encoder_, in);
        if (!out.empty()) m->encode[unit] = codeValue(out);
    }

  private:
    static Bytes run(iconv_t cd, const Bytes& input) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char buffer[16];
        char* in = const_cast<char*>(input.data());
        size_t inLeft = input.size();
        char* out = buffer;
        size_t outLeft = sizeof buffer;
        if (iconv(cd, &in, &inLeft, &out, &outLeft) == (size_t)-1 || inLeft != 0) return Bytes();
        return Bytes(buffer, sizeof buffer - outLeft);
    }

    iconv_t decoder_;
    iconv_t encoder_;
};

Mapping fromGlibc(const char* charset, unsigned leadLo, unsigned leadHi, unsigned trailLo,
                  unsigned trailHi) {
    Mapping m;
    GlibcSource glibc(charset);
    EXPECT_TRUE(glibc.ok()) << charset;
    if (!glibc.ok()) return m;
    for (uint32_t b = 0; b < 0x100; ++b) glibc.decode(b, &m);
    for (uint32_t lead = leadLo; lead <= leadHi; ++lead)
        for (uint32_t trail = trailLo; trail <= trailHi; ++trail)
            glibc.decode((lead << 8) | trail, &m);
    for (uint32_t u = 0; u < 0x10000; ++u)
        if (u < 0xD800 || u > 0xDFFF) glibc.encode(static_cast<uint16_t>(u), &m);
    return m;
}

// Our decoding of one code: the unit when the converter took exactly the code's bytes, else
// the first unit it wrote (U+FFFD for a code it does not know); -1 when it wrote nothing.
long ourDecoding(TEncodingConverter* c, uint32_t code, unsigned length, long* status) {
    Bytes in = codeBytes(code);
    while (in.size() < length) in.insert(in.begin(), '\0');
    Conversion r = convertWith(c, in);
    *status = r.status;
    if (r.written < 2) return -1;
    uint16_t u;
    std::memcpy(&u, r.output.data(), 2);
    if (r.used != in.size() && r.written == 2 && u != kFFFD) return -2;  // took part of a code
    return u;
}

uint32_t ourEncoding(TEncodingConverter* c, uint16_t unit) {
    Conversion r = convertWith(c, unitsToBytes(Units(1, static_cast<char16_t>(unit))));
    EXPECT_EQ(r.status, 1) << std::hex << unit;
    return codeValue(r.output);
}

// Decodes every single byte and every two-byte code whose lead byte starts a code of the source,
// and encodes every BMP unit, comparing with the source as adjusted by the deviations.
void checkDoubleByteSet(const char* name, NLS_ConverterFactory into, NLS_ConverterFactory outOf,
                        const Mapping& source, const Deviations& deviations) {
    ASSERT_FALSE(source.decode.empty()) << name;
    for (const auto& [code, unit] : deviations.decode) {
        auto it = source.decode.find(code);
        EXPECT_TRUE(it == source.decode.end() ? unit != kFFFD : it->second != unit)
            << name << ": deviation 0x" << std::hex << code << " is no deviation";
    }
    for (const auto& [unit, code] : deviations.encode) {
        auto it = source.encode.find(unit);
        EXPECT_TRUE(it == source.encode.end() ? code != kQuestionMark : it->second != code)
            << name << ": deviation U+" << std::hex << unit << " is no deviation";
    }
    std::set<unsigned> leads;
    for (const auto& entry : source.decode)
        if (entry.first > 0xFF) leads.insert(entry.first >> 8);

    ConverterPtr decoder(into());
    ConverterPtr encoder(outOf());
    unsigned differences = 0;
    auto expectedUnit = [&](uint32_t code) -> uint16_t {
        auto d = deviations.decode.find(code);
        if (d != deviations.decode.end()) return d->second;
        auto s = source.decode.find(code);
        return s == source.decode.end() ? kFFFD : s->second;
    };
    for (uint32_t b = 0; b < 0x100; ++b) {
        long status = 0;
        long got = ourDecoding(decoder.get(), b, 1, &status);
        if (leads.count(b)) {
            if (status != NLS_CONVERSION_SOURCE_EXHAUSTED && ++differences < 20)
                ADD_FAILURE() << name << ": lead byte 0x" << std::hex << b << " alone gives "
                              << std::dec << status;
        } else if (got != expectedUnit(b) && ++differences < 20) {
            ADD_FAILURE() << name << ": byte 0x" << std::hex << b << " gives " << got
                          << ", expected " << expectedUnit(b);
        }
    }
    for (unsigned lead : leads) {
        for (uint32_t trail = 0; trail < 0x100; ++trail) {
            uint32_t code = (lead << 8) | trail;
            long status = 0;
            long got = ourDecoding(decoder.get(), code, 2, &status);
            if (got != expectedUnit(code) && ++differences < 20)
                ADD_FAILURE() << name << ": 0x" << std::hex << code << " gives " << got
                              << ", expected " << expectedUnit(code);
        }
    }
    for (uint32_t u = 0; u < 0x10000; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF) continue;
        uint16_t unit = static_cast<uint16_t>(u);
        auto d = deviations.encode.find(unit);
        auto s = source.encode.find(unit);
        uint32_t want = d != deviations.encode.end() ? d->second
                        : s != source.encode.end()   ? s->second
                                                     : kQuestionMark;
        uint32_t got = ourEncoding(encoder.get(), unit);
        if (got != want && ++differences < 20)
            ADD_FAILURE() << name << ": U+" << std::hex << u << " gives 0x" << got
                          << ", expected 0x" << want;
    }
    EXPECT_EQ(differences, 0u) << name;
}

TEST(CckTablesTest, Big5AgainstPython) {
    Mapping python = fromPython("big5", "81 FE", "40 FE");
    // Python's duplicates and compatibility codes that this set leaves unmapped: the second codes
    // of U+5341 and U+5345 (0xA2CC, 0xA2CE; also at 0xA451, 0xA4CA) and of U+FF0F and U+FF3C
    // (0xA1FE, 0xA240; also at 0xA241, 0xA242), and 0xA15A, 0xA1C3, 0xA1C5, whose characters
    // (U+2574, U+FFE3, U+02CD) are then not encodable.
    Deviations dev;
    for (uint32_t code : {0xA15A, 0xA1FE, 0xA240, 0xA2CC, 0xA2CE, 0xA1C3, 0xA1C5})
        dev.decode[code] = kFFFD;
    for (uint16_t unit : {0x2574, 0xFFE3, 0x02CD}) dev.encode[unit] = kQuestionMark;
    checkDoubleByteSet("Big5", NEWBIG5TOUNICODEENCODINGCONVERTER, NEWUNICODETOBIG5ENCODINGCONVERTER,
                       python, dev);
}

TEST(CckTablesTest, GB2312AgainstPythonAndGlibc) {
    // Python's gb2312 and glibc's GB2312 are the same table; each is checked whole.
    Mapping python = fromPython("gb2312", "A1 FE", "A1 FE");
    checkDoubleByteSet("GB2312/Python", NEWGB23121TOUNICODEENCODINGCONVERTER,
                       NEWUNICODETOGB23121ENCODINGCONVERTER, python, {});
    Mapping glibc = fromGlibc("GB2312", 0xA1, 0xFE, 0xA1, 0xFE);
    checkDoubleByteSet("GB2312/glibc", NEWGB23121TOUNICODEENCODINGCONVERTER,
                       NEWUNICODETOGB23121ENCODINGCONVERTER, glibc, {});
}

TEST(CckTablesTest, GBKAgainstOpenJdk) {
    checkDoubleByteSet("GBK", NEWGBKTOUNICODEENCODINGCONVERTER, NEWUNICODETOGBKENCODINGCONVERTER,
                       fromDump("java_GBK.txt"), {});
}

TEST(CckTablesTest, KSC5601AgainstGlibcAndPython) {
    // KS C 5601-1987 has none of the 1998 additions that glibc's EUC-KR carries: the euro sign,
    // the registered sign and the circled hangul ieung u (0xA2E6-0xA2E8).
    Deviations kPre1998;
    kPre1998.decode = {{0xA2E6, kFFFD}, {0xA2E7, kFFFD}, {0xA2E8, kFFFD}};
    kPre1998.encode = {{0x20AC, kQuestionMark}, {0x00AE, kQuestionMark}, {0x327E, kQuestionMark}};
    // glibc's converter (not its charmap) also passes the C1 controls 0x80-0x9F through both
    // ways; here they are single bytes that are neither ASCII nor lead bytes, so U+FFFD and "?".
    // Its encoder also writes U+20A9 (won sign) as 0xA3DC, the fullwidth won sign, one way only.
    kPre1998.encode[0x20A9] = kQuestionMark;
    for (uint16_t c1 = 0x80; c1 <= 0x9F; ++c1) {
        kPre1998.decode[c1] = kFFFD;
        kPre1998.encode[c1] = kQuestionMark;
    }
    Mapping glibc = fromGlibc("EUC-KR", 0xA1, 0xFE, 0xA1, 0xFE);
    checkDoubleByteSet("KS C 5601/glibc", NEWKSC5601TOUNICODEENCODINGCONVERTER,
                       NEWUNICODETOKSC5601ENCODINGCONVERTER, glibc, kPre1998);

    // Python's euc_kr has two of those additions (not 0xA2E8), and reads 0xA4D4, the hangul
    // filler, only as the start of an eight-byte composed syllable, never alone.
    Mapping python = fromPython("euc_kr", "A1 FE", "A1 FE");
    Deviations dev;
    dev.decode = {{0xA2E6, kFFFD}, {0xA2E7, kFFFD}, {0xA4D4, 0x3164}};
    dev.encode = {{0x20AC, kQuestionMark}, {0x00AE, kQuestionMark}};
    checkDoubleByteSet("KS C 5601/Python", NEWKSC5601TOUNICODEENCODINGCONVERTER,
                       NEWUNICODETOKSC5601ENCODINGCONVERTER, python, dev);
}

TEST(CckTablesTest, Cp949AgainstOpenJdk) {
    checkDoubleByteSet("Cp949", NEWCP949TOUNICODEENCODINGCONVERTER,
                       NEWUNICODETOCP949ENCODINGCONVERTER, fromDump("java_x-IBM949.txt"), {});
}

// EUC-TW: plane 1 as byte pairs, planes 2 and 3 as 0x8E 0xA2/0xA3 b3 b4, against glibc.
TEST(CckTablesTest, EucTwAgainstGlibc) {
    GlibcSource glibc("EUC-TW");
    ASSERT_TRUE(glibc.ok());
    Mapping source;
    for (uint32_t b = 0; b < 0x100; ++b) glibc.decode(b, &source);
    // Every plane-1 pair (any second byte) and every four-byte plane 2/3 form.
    for (uint32_t b1 = 0; b1 <= 0xFF; ++b1) {
        for (uint32_t b2 = 0; b2 <= 0xFF; ++b2) {
            if (b1 >= 0xA1 && b1 <= 0xFE) glibc.decode((b1 << 8) | b2, &source);
            glibc.decode(0x8EA20000u | (b1 << 8) | b2, &source);
            glibc.decode(0x8EA30000u | (b1 << 8) | b2, &source);
        }
    }
    for (uint32_t u = 0; u < 0x10000; ++u)
        if (u < 0xD800 || u > 0xDFFF) glibc.encode(static_cast<uint16_t>(u), &source);

    ConverterPtr decoder(NEWCNS116431TOUNICODEENCODINGCONVERTER());
    ConverterPtr encoder(NEWUNICODETOCNS116431ENCODINGCONVERTER());
    unsigned differences = 0;
    unsigned checked = 0;
    auto expectDecode = [&](uint32_t code, unsigned length) {
        auto s = source.decode.find(code);
        long want = s == source.decode.end() ? kFFFD : s->second;
        long status = 0;
        long got = ourDecoding(decoder.get(), code, length, &status);
        ++checked;
        if (got != want && ++differences < 20)
            ADD_FAILURE() << "EUC-TW 0x" << std::hex << code << " gives " << got << ", expected "
                          << want;
    };
    for (uint32_t b = 0; b < 0x100; ++b)
        if (b != 0x8E && (b < 0xA1 || b > 0xFE)) expectDecode(b, 1);
    for (uint32_t b1 = 0; b1 <= 0xFF; ++b1) {
        for (uint32_t b2 = 0; b2 <= 0xFF; ++b2) {
            if (b1 >= 0xA1 && b1 <= 0xFE) expectDecode((b1 << 8) | b2, 2);
            expectDecode(0x8EA20000u | (b1 << 8) | b2, 4);
            expectDecode(0x8EA30000u | (b1 << 8) | b2, 4);
        }
    }
    // The 0x8E forms of other planes are not this set's: U+FFFD, four bytes taken (glibc reads
    // 0x8E 0xA1 as plane 1 again, and planes 4 to 7).
    for (uint32_t code : {0x8EA1A4A1u, 0x8EA4A1A1u, 0x8EA7A1A1u, 0x8E41A1A1u}) {
        long status = 0;
        EXPECT_EQ(ourDecoding(decoder.get(), code, 4, &status), kFFFD) << std::hex << code;
        EXPECT_EQ(status, 1);
    }
    // Units that glibc writes in planes 4 to 7 are beyond this set: they are written as "?".
    unsigned beyondPlane3 = 0;
    for (uint32_t u = 0; u < 0x10000; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF) continue;
        auto s = source.encode.find(static_cast<uint16_t>(u));
        uint32_t want = s == source.encode.end() ? kQuestionMark : s->second;
        if (want > 0x8EA3FFFF) {
            want = kQuestionMark;
            ++beyondPlane3;
        }
        uint32_t got = ourEncoding(encoder.get(), static_cast<uint16_t>(u));
        if (got != want && ++differences < 20)
            ADD_FAILURE() << "EUC-TW U+" << std::hex << u << " gives 0x" << got << ", expected 0x"
                          << want;
    }
    EXPECT_EQ(differences, 0u);
    EXPECT_GT(beyondPlane3, 0u);  // the planes 4-7 rule above is exercised, not vacuous
    // Every plane's BMP characters as counted in the source.
    unsigned planes[4] = {0, 0, 0, 0};
    for (const auto& entry : source.decode) {
        if (entry.first > 0xFFFFFF)
            ++planes[((entry.first >> 16) & 0xFF) - 0xA0];
        else if (entry.first > 0xFF)
            ++planes[1];
    }
    EXPECT_EQ(planes[1], 5867u);
    EXPECT_EQ(planes[2], 7650u);
    EXPECT_EQ(planes[3], 6323u);
}

}  // namespace
