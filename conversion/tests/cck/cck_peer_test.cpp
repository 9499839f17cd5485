// libvqcck31 on real text beside real peers: the translated messages of the zh_CN, zh_TW and ko
// gettext catalogues round-trip through every converter pair; glibc iconv and Python read our
// GB 2312, CNS plane 1, KS C 5601, HZ, ISO-2022-KR and ISO-2022-CN output as we do; and we read
// Python's hz and iso2022_kr output and glibc's ISO-2022-CN output (GB 2312 and CNS plane 1, the
// part where writers agree on single shift 2) back to the text.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "catalogue_test_support.h"
#include "converter_test_support.h"
#include "vqcck31.h"

namespace {

// The translations of one catalogue as UTF-8, one message a line.
std::string Translations(const std::string& path) {
    const std::vector<std::string> messages = CatalogueTranslations(path);
    std::string text;
    for (size_t i = 1; i < messages.size(); ++i) {  // entry 0 is the header
        std::string message = messages[i];
        std::replace(message.begin(), message.end(), '\0', '\n');  // plural forms
        text += message + "\n";
    }
    return text;
}

// Every catalogue of a language, as UCS-2 (catalogues that are not UTF-8 are left out, and so
// are characters beyond the BMP and control characters other than line feeds).
Units Catalogues(const std::string& language) {
    Units text;
    for (const std::string& file : CatalogueFiles(language)) {
        Units units;
        try {
            units = BytesToUnits(Iconv("UTF-8", "UTF-16LE", Translations(file)));
        } catch (const std::exception&) {
            continue;
        }
        for (char16_t u : units) {
            if ((u >= 0xD800 && u <= 0xDFFF) || (u < 0x20 && u != '\n') || u == 0x7F) continue;
            text += u;
        }
    }
    return text;
}

Units Decode(NLS_ConverterFactory factory, const Bytes& bytes) {
    ConverterPtr c(factory());
    Conversion r = ConvertWith(c.get(), bytes);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.used, bytes.size());
    return BytesToUnits(r.output);
}

Bytes Encode(NLS_ConverterFactory factory, const Units& units) {
    ConverterPtr c(factory());
    Conversion r = ConvertWith(c.get(), UnitsToBytes(units));
    EXPECT_EQ(r.status, 1);
    return r.output;
}

// Units that a plain set holds: they come back from a round trip through it.
struct Membership {
    explicit Membership(NLS_ConverterFactory encoder, NLS_ConverterFactory decoder)
        : fEncoder(encoder()), fDecoder(decoder()) {}
    bool Holds(char16_t u) {
        if (fKnown[u] == 0) {
            Conversion e = ConvertWith(fEncoder.get(), UnitsToBytes(Units(1, u)));
            bool holds = u == '?' || (e.output != "?" &&
                                      BytesToUnits(ConvertWith(fDecoder.get(), e.output).output) ==
                                          Units(1, u));
            fKnown[u] = holds ? 1 : 2;
            fLength[u] = static_cast<unsigned char>(e.output.size());
        }
        return fKnown[u] == 1;
    }
    // The length of the unit's code in the set (EUC-TW: 2 for plane 1, 4 for planes 2 and 3).
    unsigned CodeLength(char16_t u) {
        Holds(u);
        return fLength[u];
    }
    ConverterPtr fEncoder;
    ConverterPtr fDecoder;
    std::vector<unsigned char> fKnown = std::vector<unsigned char>(0x10000, 0);
    std::vector<unsigned char> fLength = std::vector<unsigned char>(0x10000, 0);
};

Units Filtered(const Units& text, Membership* set, Membership* other = nullptr) {
    Units kept;
    for (char16_t u : text)
        if (set->Holds(u) || (other != nullptr && other->Holds(u))) kept += u;
    return kept;
}

Units Questioned(const Units& text, Membership* set) {
    Units out = text;
    for (char16_t& u : out)
        if (!set->Holds(u)) u = '?';
    return out;
}

// ASCII and CNS plane 1: what EUC-TW writes in one or two bytes.
Units PlaneOne(const Units& text) {
    Membership cns(NEWUNICODETOCNS116431ENCODINGCONVERTER, NEWCNS116431TOUNICODEENCODINGCONVERTER);
    Units kept;
    for (char16_t u : text)
        if (cns.Holds(u) && cns.CodeLength(u) <= 2) kept += u;
    return kept;
}

std::string Utf8(const Units& units) {
    return Iconv("UTF-16LE", "UTF-8", UnitsToBytes(units));
}

class CckPeerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        zhCN = new Units(Catalogues("zh_CN"));
        zhTW = new Units(Catalogues("zh_TW"));
        ko = new Units(Catalogues("ko"));
    }
    static void TearDownTestSuite() {
        delete zhCN;
        delete zhTW;
        delete ko;
    }
    static Units* zhCN;
    static Units* zhTW;
    static Units* ko;
};

Units* CckPeerTest::zhCN = nullptr;
Units* CckPeerTest::zhTW = nullptr;
Units* CckPeerTest::ko = nullptr;

TEST_F(CckPeerTest, CataloguesAreThere) {
    // The text must be real and sizeable, or every test below proves nothing.
    EXPECT_GT(zhCN->size(), 100000u);
    EXPECT_GT(zhTW->size(), 100000u);
    EXPECT_GT(ko->size(), 100000u);
}

// Each language's text through each converter pair: what the set holds comes back, the rest is
// "?".
TEST_F(CckPeerTest, CataloguesRoundTrip) {
    struct Pair {
        const char* name;
        Units* text;
        NLS_ConverterFactory encoder;
        NLS_ConverterFactory decoder;
        NLS_ConverterFactory setEncoder;  // the plain set whose characters come back
        NLS_ConverterFactory setDecoder;
    };
    const Pair pairs[] = {
        {"GB2312", zhCN, NEWUNICODETOGB23121ENCODINGCONVERTER, NEWGB23121TOUNICODEENCODINGCONVERTER,
         NEWUNICODETOGB23121ENCODINGCONVERTER, NEWGB23121TOUNICODEENCODINGCONVERTER},
        {"GBK", zhCN, NEWUNICODETOGBKENCODINGCONVERTER, NEWGBKTOUNICODEENCODINGCONVERTER,
         NEWUNICODETOGBKENCODINGCONVERTER, NEWGBKTOUNICODEENCODINGCONVERTER},
        {"HZ", zhCN, NEWUNICODETOHZENCODINGCONVERTER, NEWHZTOUNICODEENCODINGCONVERTER,
         NEWUNICODETOGB23121ENCODINGCONVERTER, NEWGB23121TOUNICODEENCODINGCONVERTER},
        {"ISO-2022-CN-GB", zhCN, NEWUNICODETOISO2022CNGBENCODINGCONVERTER,
         NEWISO2022CNTOUNICODEENCODINGCONVERTER, NEWUNICODETOGB23121ENCODINGCONVERTER,
         NEWGB23121TOUNICODEENCODINGCONVERTER},
        {"Big5", zhTW, NEWUNICODETOBIG5ENCODINGCONVERTER, NEWBIG5TOUNICODEENCODINGCONVERTER,
         NEWUNICODETOBIG5ENCODINGCONVERTER, NEWBIG5TOUNICODEENCODINGCONVERTER},
        {"EUC-TW", zhTW, NEWUNICODETOCNS116431ENCODINGCONVERTER,
         NEWCNS116431TOUNICODEENCODINGCONVERTER, NEWUNICODETOCNS116431ENCODINGCONVERTER,
         NEWCNS116431TOUNICODEENCODINGCONVERTER},
        {"KS_C_5601-1987", ko, NEWUNICODETOKSC5601ENCODINGCONVERTER,
         NEWKSC5601TOUNICODEENCODINGCONVERTER, NEWUNICODETOKSC5601ENCODINGCONVERTER,
         NEWKSC5601TOUNICODEENCODINGCONVERTER},
        {"Cp949", ko, NEWUNICODETOCP949ENCODINGCONVERTER, NEWCP949TOUNICODEENCODINGCONVERTER,
         NEWUNICODETOCP949ENCODINGCONVERTER, NEWCP949TOUNICODEENCODINGCONVERTER},
        {"ISO-2022-KR", ko, NEWUNICODETOISO2022KRENCODINGCONVERTER,
         NEWISO2022KRTOUNICODEENCODINGCONVERTER, NEWUNICODETOKSC5601ENCODINGCONVERTER,
         NEWKSC5601TOUNICODEENCODINGCONVERTER},
    };
    for (const Pair& p : pairs) {
        Membership set(p.setEncoder, p.setDecoder);
        Units expected = Questioned(*p.text, &set);
        Units back = Decode(p.decoder, Encode(p.encoder, *p.text));
        EXPECT_TRUE(back == expected) << p.name;
        // Most of the text is in the set: a round trip of "?" alone would prove nothing.
        EXPECT_LT(std::count(expected.begin(), expected.end(), u'?'), (long)p.text->size() / 20)
            << p.name;
    }
    // ISO-2022-CN-CNS carries planes 1 and 2; plane 3 comes back as "?".
    Membership plane12(NEWUNICODETOISO2022CNCNSENCODINGCONVERTER,
                       NEWISO2022CNTOUNICODEENCODINGCONVERTER);
    Units back = Decode(NEWISO2022CNTOUNICODEENCODINGCONVERTER,
                        Encode(NEWUNICODETOISO2022CNCNSENCODINGCONVERTER, *zhTW));
    EXPECT_TRUE(back == Questioned(*zhTW, &plane12));
}

// glibc and Python read our plain-set output as we do.
TEST_F(CckPeerTest, PeersReadOurOutput) {
    Membership gb(NEWUNICODETOGB23121ENCODINGCONVERTER, NEWGB23121TOUNICODEENCODINGCONVERTER);
    Units text = Filtered(*zhCN, &gb);
    Bytes ours = Encode(NEWUNICODETOGB23121ENCODINGCONVERTER, text);
    EXPECT_TRUE(BytesToUnits(Iconv("GB2312", "UTF-16LE", ours)) == text);
    EXPECT_EQ(RunPython("cck_encode.py", ours, "gb2312 --decode"), Utf8(text));

    // CNS plane 1 (and ASCII): the EUC-TW form that glibc's EUC-TW reads.
    Units plane1 = PlaneOne(*zhTW);
    ASSERT_GT(plane1.size(), zhTW->size() / 2);
    ours = Encode(NEWUNICODETOCNS116431ENCODINGCONVERTER, plane1);
    EXPECT_TRUE(BytesToUnits(Iconv("EUC-TW", "UTF-16LE", ours)) == plane1);

    Membership ksc(NEWUNICODETOKSC5601ENCODINGCONVERTER, NEWKSC5601TOUNICODEENCODINGCONVERTER);
    Units korean = Filtered(*ko, &ksc);
    ours = Encode(NEWUNICODETOKSC5601ENCODINGCONVERTER, korean);
    EXPECT_TRUE(BytesToUnits(Iconv("EUC-KR", "UTF-16LE", ours)) == korean);
    EXPECT_EQ(RunPython("cck_encode.py", ours, "euc_kr --decode"), Utf8(korean));
}

// Python and glibc read our stateful output as we wrote it.
TEST_F(CckPeerTest, PeersReadOurStatefulOutput) {
    Membership gb(NEWUNICODETOGB23121ENCODINGCONVERTER, NEWGB23121TOUNICODEENCODINGCONVERTER);
    Units text = Filtered(*zhCN, &gb);
    Bytes hz = Encode(NEWUNICODETOHZENCODINGCONVERTER, text);
    EXPECT_EQ(RunPython("cck_encode.py", hz, "hz --decode"), Utf8(text));
    Bytes cn = Encode(NEWUNICODETOISO2022CNGBENCODINGCONVERTER, text);
    EXPECT_TRUE(BytesToUnits(Iconv("ISO-2022-CN", "UTF-16LE", cn)) == text);

    Membership ksc(NEWUNICODETOKSC5601ENCODINGCONVERTER, NEWKSC5601TOUNICODEENCODINGCONVERTER);
    Units korean = Filtered(*ko, &ksc);
    Bytes kr = Encode(NEWUNICODETOISO2022KRENCODINGCONVERTER, korean);
    EXPECT_EQ(RunPython("cck_encode.py", kr, "iso2022_kr --decode"), Utf8(korean));
    EXPECT_TRUE(BytesToUnits(Iconv("ISO-2022-KR", "UTF-16LE", kr)) == korean);

    // ISO-2022-CN-CNS, plane 1 only: glibc reads a single shift 2 for one character only.
    Units plane1 = PlaneOne(*zhTW);
    Bytes cns = Encode(NEWUNICODETOISO2022CNCNSENCODINGCONVERTER, plane1);
    EXPECT_TRUE(BytesToUnits(Iconv("ISO-2022-CN", "UTF-16LE", cns)) == plane1);
}

// We read what Python's hz and iso2022_kr and glibc's ISO-2022-CN write.
TEST_F(CckPeerTest, WeReadPeersStatefulOutput) {
    Membership gb(NEWUNICODETOGB23121ENCODINGCONVERTER, NEWGB23121TOUNICODEENCODINGCONVERTER);
    Units text = Filtered(*zhCN, &gb);
    Bytes hz = RunPython("cck_encode.py", Utf8(text), "hz");
    EXPECT_TRUE(Decode(NEWHZTOUNICODEENCODINGCONVERTER, hz) == text);

    Membership ksc(NEWUNICODETOKSC5601ENCODINGCONVERTER, NEWKSC5601TOUNICODEENCODINGCONVERTER);
    Units korean = Filtered(*ko, &ksc);
    Bytes kr = RunPython("cck_encode.py", Utf8(korean), "iso2022_kr");
    EXPECT_TRUE(Decode(NEWISO2022KRTOUNICODEENCODINGCONVERTER, kr) == korean);

    // glibc writes GB 2312 where it can, else CNS plane 1, and once plane 1 is designated it
    // takes plane 2 (single shift 2) before GB 2312. Its single shift 2 covers one character,
    // ours stays in force, so the texts are kept to GB 2312 (simplified) and to CNS plane 1
    // (traditional, where lines switch between GB 2312 and plane 1 without another SO).
    Bytes cn = Iconv("UTF-16LE", "ISO-2022-CN", UnitsToBytes(text));
    EXPECT_TRUE(Decode(NEWISO2022CNTOUNICODEENCODINGCONVERTER, cn) == text);
    Units plane1 = PlaneOne(*zhTW);
    cn = Iconv("UTF-16LE", "ISO-2022-CN", UnitsToBytes(plane1));
    ASSERT_NE(cn.find("\x1B$)G"), Bytes::npos);  // both sets are really in use
    ASSERT_NE(cn.find("\x1B$)A"), Bytes::npos);
    ASSERT_EQ(cn.find("\x1BN"), Bytes::npos);
    EXPECT_TRUE(Decode(NEWISO2022CNTOUNICODEENCODINGCONVERTER, cn) == plane1);
}

}  // namespace
