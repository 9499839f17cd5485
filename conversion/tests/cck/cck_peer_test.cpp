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
std::string translations(const std::string& path) {
    const std::vector<std::string> messages = catalogueTranslations(path);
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
Units catalogues(const std::string& language) {
    Units text;
    for (const std::string& file : catalogueFiles(language)) {
        Units units;
        try {
            units = bytesToUnits(viaIconv("UTF-8", "UTF-16LE", translations(file)));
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

Units decode(NLS_ConverterFactory factory, const Bytes& bytes) {
    ConverterPtr c(factory());
    Conversion r = convertWith(c.get(), bytes);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.used, bytes.size());
    return bytesToUnits(r.output);
}

Bytes encode(NLS_ConverterFactory factory, const Units& units) {
    ConverterPtr c(factory());
    Conversion r = convertWith(c.get(), unitsToBytes(units));
    EXPECT_EQ(r.status, 1);
    return r.output;
}

// Units that a plain set holds: they come back from a round trip through it.
class Membership {
  public:
    explicit Membership(NLS_ConverterFactory encoder, NLS_ConverterFactory decoder)
        : encoder_(encoder()), decoder_(decoder()) {}
    bool holds(char16_t u) {
        if (known_[u] == 0) {
            Conversion e = convertWith(encoder_.get(), unitsToBytes(Units(1, u)));
            bool holds = u == '?' || (e.output != "?" &&
                                      bytesToUnits(convertWith(decoder_.get(), e.output).output) ==
                                          Units(1, u));
            known_[u] = holds ? 1 : 2;
            length_[u] = static_cast<unsigned char>(e.output.size());
        }
        return known_[u] == 1;
    }
    // The length of the unit's code in the set (EUC-TW: 2 for plane 1, 4 for planes 2 and 3).
    unsigned codeLength(char16_t u) {
        holds(u);
        return length_[u];
    }

  private:
    ConverterPtr encoder_;
    ConverterPtr decoder_;
    std::vector<unsigned char> known_ = std::vector<unsigned char>(0x10000, 0);
    std::vector<unsigned char> length_ = std::vector<unsigned char>(0x10000, 0);
};

Units filtered(const Units& text, Membership* set, Membership* other = nullptr) {
    Units kept;
    for (char16_t u : text)
        if (set->holds(u) || (other != nullptr && other->holds(u))) kept += u;
    return kept;
}

Units questioned(const Units& text, Membership* set) {
    Units out = text;
    for (char16_t& u : out)
        if (!set->holds(u)) u = '?';
    return out;
}

// ASCII and CNS plane 1: what EUC-TW writes in one or two bytes.
Units planeOne(const Units& text) {
    Membership cns(NEWUNICODETOCNS116431ENCODINGCONVERTER, NEWCNS116431TOUNICODEENCODINGCONVERTER);
    Units kept;
    for (char16_t u : text)
        if (cns.holds(u) && cns.codeLength(u) <= 2) kept += u;
    return kept;
}

std::string utf8(const Units& units) {
    return viaIconv("UTF-16LE", "UTF-8", unitsToBytes(units));
}

class CckPeerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        zhCN = new Units(catalogues("zh_CN"));
        zhTW = new Units(catalogues("zh_TW"));
        ko = new Units(catalogues("ko"));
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
        Units expected = questioned(*p.text, &set);
        Units back = decode(p.decoder, encode(p.encoder, *p.text));
        EXPECT_TRUE(back == expected) << p.name;
        // Most of the text is in the set: a round trip of "?" alone would prove nothing.
        EXPECT_LT(std::count(expected.begin(), expected.end(), u'?'), (long)p.text->size() / 20)
            << p.name;
    }
    // ISO-2022-CN-CNS carries planes 1 and 2; plane 3 comes back as "?".
    Membership plane12(NEWUNICODETOISO2022CNCNSENCODINGCONVERTER,
                       NEWISO2022CNTOUNICODEENCODINGCONVERTER);
    Units back = decode(NEWISO2022CNTOUNICODEENCODINGCONVERTER,
                        encode(NEWUNICODETOISO2022CNCNSENCODINGCONVERTER, *zhTW));
    EXPECT_TRUE(back == questioned(*zhTW, &plane12));
}

// glibc and Python read our plain-set output as we do.
TEST_F(CckPeerTest, PeersReadOurOutput) {
    Membership gb(NEWUNICODETOGB23121ENCODINGCONVERTER, NEWGB23121TOUNICODEENCODINGCONVERTER);
    Units text = filtered(*zhCN, &gb);
    Bytes ours = encode(NEWUNICODETOGB23121ENCODINGCONVERTER, text);
    EXPECT_TRUE(bytesToUnits(viaIconv("GB2312", "UTF-16LE", ours)) == text);
    EXPECT_EQ(runPython("cck_encode.py", ours, "gb2312 --decode"), utf8(text));

    // CNS plane 1 (and ASCII): the EUC-TW form that glibc's EUC-TW reads.
    Units plane1 = planeOne(*zhTW);
    ASSERT_GT(plane1.size(), zhTW->size() / 2);
    ours = encode(NEWUNICODETOCNS116431ENCODINGCONVERTER, plane1);
    EXPECT_TRUE(bytesToUnits(viaIconv("EUC-TW", "UTF-16LE", ours)) == plane1);

    Membership ksc(NEWUNICODETOKSC5601ENCODINGCONVERTER, NEWKSC5601TOUNICODEENCODINGCONVERTER);
    Units korean = filtered(*ko, &ksc);
    ours = encode(NEWUNICODETOKSC5601ENCODINGCONVERTER, korean);
    EXPECT_TRUE(bytesToUnits(viaIconv("EUC-KR", "UTF-16LE", ours)) == korean);
    EXPECT_EQ(runPython("cck_encode.py", ours, "euc_kr --decode"), utf8(korean));
}

// Python and glibc read our stateful output as we wrote it.
TEST_F(CckPeerTest, PeersReadOurStatefulOutput) {
    Membership gb(NEWUNICODETOGB23121ENCODINGCONVERTER, NEWGB23121TOUNICODEENCODINGCONVERTER);
    Units text = filtered(*zhCN, &gb);
    Bytes hz = encode(NEWUNICODETOHZENCODINGCONVERTER, text);
    EXPECT_EQ(runPython("cck_encode.py", hz, "hz --decode"), utf8(text));
    Bytes cn = encode(NEWUNICODETOISO2022CNGBENCODINGCONVERTER, text);
    EXPECT_TRUE(bytesToUnits(viaIconv("ISO-2022-CN", "UTF-16LE", cn)) == text);

    Membership ksc(NEWUNICODETOKSC5601ENCODINGCONVERTER, NEWKSC5601TOUNICODEENCODINGCONVERTER);
    Units korean = filtered(*ko, &ksc);
    Bytes kr = encode(NEWUNICODETOISO2022KRENCODINGCONVERTER, korean);
    EXPECT_EQ(runPython("cck_encode.py", kr, "iso2022_kr --decode"), utf8(korean));
    EXPECT_TRUE(bytesToUnits(viaIconv("ISO-2022-KR", "UTF-16LE", kr)) == korean);

    // ISO-2022-CN-CNS, plane 1 only: glibc reads a single shift 2 for one character only.
    Units plane1 = planeOne(*zhTW);
    Bytes cns = encode(NEWUNICODETOISO2022CNCNSENCODINGCONVERTER, plane1);
    EXPECT_TRUE(bytesToUnits(viaIconv("ISO-2022-CN", "UTF-16LE", cns)) == plane1);
}

// We read what Python's hz and iso2022_kr and glibc's ISO-2022-CN write.
TEST_F(CckPeerTest, WeReadPeersStatefulOutput) {
    Membership gb(NEWUNICODETOGB23121ENCODINGCONVERTER, NEWGB23121TOUNICODEENCODINGCONVERTER);
    Units text = filtered(*zhCN, &gb);
    Bytes hz = runPython("cck_encode.py", utf8(text), "hz");
    EXPECT_TRUE(decode(NEWHZTOUNICODEENCODINGCONVERTER, hz) == text);

    Membership ksc(NEWUNICODETOKSC5601ENCODINGCONVERTER, NEWKSC5601TOUNICODEENCODINGCONVERTER);
    Units korean = filtered(*ko, &ksc);
    Bytes kr = runPython("cck_encode.py", utf8(korean), "iso2022_kr");
    EXPECT_TRUE(decode(NEWISO2022KRTOUNICODEENCODINGCONVERTER, kr) == korean);

    // glibc writes GB 2312 where it can, else CNS plane 1, and once plane 1 is designated it
    // takes plane 2 (single shift 2) before GB 2312. Its single shift 2 covers one character,
    // ours stays in force, so the texts are kept to GB 2312 (simplified) and to CNS plane 1
    // (traditional, where lines switch between GB 2312 and plane 1 without another SO).
    Bytes cn = viaIconv("UTF-16LE", "ISO-2022-CN", unitsToBytes(text));
    EXPECT_TRUE(decode(NEWISO2022CNTOUNICODEENCODINGCONVERTER, cn) == text);
    Units plane1 = planeOne(*zhTW);
    cn = viaIconv("UTF-16LE", "ISO-2022-CN", unitsToBytes(plane1));
    ASSERT_NE(cn.find("\x1B$)G"), Bytes::npos);  // both sets are really in use
    ASSERT_NE(cn.find("\x1B$)A"), Bytes::npos);
    ASSERT_EQ(cn.find("\x1BN"), Bytes::npos);
    EXPECT_TRUE(decode(NEWISO2022CNTOUNICODEENCODINGCONVERTER, cn) == plane1);
}

}  // namespace
