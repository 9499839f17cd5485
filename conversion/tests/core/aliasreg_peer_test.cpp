// The shipped aliases checked against glibc's iconv: every alias that glibc also knows must name
// a set that decodes like glibc's set of that name. Single-byte sets are compared byte by byte
// (most bytes must agree: the sets differ in a few reviewed places, a wrong alias in many);
// multi-byte sets must decode glibc's form of a sample of their script, and encode it as glibc
// decodes it.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "nls.h"
#include "nls_test_support.h"
#include "vqcck31.h"
#include "vqjpn31.h"
#include "vqsb31.h"
#include "vqtest/files.h"

namespace {

using vqtest::readFile;

using Bytes = std::string;

std::vector<std::pair<std::string, std::string>> shippedAliases() {
    std::istringstream lines(
        readFile(std::string(VQ_SOURCE_DIR) + "/conversion/data/conv31/aliasreg.txt"));
    std::vector<std::pair<std::string, std::string>> out;
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string alias, canonical;
        if (!(words >> alias >> canonical) || alias[0] == '/') continue;
        out.emplace_back(alias, canonical);
    }
    return out;
}

// glibc's conversion of `in`; false when glibc does not know the name or rejects the bytes.
bool peer(const char* from, const char* to, const Bytes& in, Bytes* out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    Bytes buf(in.size() * 8 + 16, '\0');
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    char* dst = &buf[0];
    std::size_t dstLeft = buf.size();
    bool ok = iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<std::size_t>(-1) &&
              iconv(cd, nullptr, nullptr, &dst, &dstLeft) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    *out = buf.substr(0, buf.size() - dstLeft);
    return ok;
}

bool ours(const char* from, const char* to, const Bytes& in, Bytes* out) {
    Bytes buf(in.size() * 8 + 16, '\0');
    unsigned written = 0;
    long status =
        NLS_ConvertBuffer(from, to, reinterpret_cast<const unsigned char*>(in.data()), in.size(),
                          reinterpret_cast<unsigned char*>(&buf[0]), buf.size(), &written);
    *out = buf.substr(0, written);
    return status == 1;
}

// A sample of the script of each multi-byte set, by canonical name.
const char* multiByteSample(const std::string& canonical) {
    static const std::pair<const char*, const char*> kSamples[] = {
        {"Shift_JIS", "日本語のテキスト、カタカナ"},
        {"Extended_UNIX_Code_Packed_Format_for_Japanese", "日本語のテキスト、カタカナ"},
        {"ISO-2022-JP", "日本語のテキスト、カタカナ"},
        {"GB2312", "中文文本转换"},
        {"hz-gb-2312", "中文文本转换"},
        {"ISO-2022-CN", "中文文本转换"},
        {"Big5", "中文字體轉換"},
        {"cns11643_1", "中文字體轉換"},
        {"KS_C_5601-1987", "한국어 텍스트"},
        {"Cp949", "한국어 텍스트"},
        {"ISO-2022-KR", "한국어 텍스트"},
    };
    for (const auto& s : kSamples) {
        if (canonical == s.first) return s.second;
    }
    return nullptr;
}

}  // namespace

TEST(AliasRegistryPeer, AliasesThatGlibcKnowsNameTheSameSet) {
    TempDataDir dir;
    dir.write("encreg.txt", "/ no library lines: every set is registered statically\n");
    dir.write("aliasreg.txt",
              readFile(std::string(VQ_SOURCE_DIR) + "/conversion/data/conv31/aliasreg.txt"));
    NLS_EncInitialize(nullptr, dir.root().c_str());
    ASSERT_EQ(NLS_RegisterStaticLibrary(_STATICLINK_VQJPN_), 1);
    ASSERT_EQ(NLS_RegisterStaticLibrary(_STATICLINK_VQCCK_), 1);
    ASSERT_EQ(NLS_RegisterStaticLibrary(_STATICLINK_VQSB_), 1);

    int checked = 0;
    for (const auto& [alias, canonical] : shippedAliases()) {
        SCOPED_TRACE(alias + " -> " + canonical);
        EXPECT_STREQ(NLS_GetNormalizedEncodingName(alias.c_str()), canonical.c_str());
        ASSERT_NE(NLS_EncodingConverterExists(alias.c_str(), "UTF-8"), 0);
        Bytes probe;
        if (!peer(alias.c_str(), "UTF-8", "A", &probe)) continue;  // a name glibc does not know
        ++checked;
        if (const char* sample = multiByteSample(canonical)) {
            // glibc's bytes must decode to the sample, and ours (where we encode the set at all:
            // ISO-2022-CN is decode-only) must decode in glibc to the sample.
            Bytes theirs, mine, decoded;
            ASSERT_TRUE(peer("UTF-8", alias.c_str(), sample, &theirs));
            ASSERT_TRUE(ours(alias.c_str(), "UTF-8", theirs, &decoded));
            EXPECT_EQ(decoded, sample);
            if (NLS_EncodingConverterExists("UTF-8", alias.c_str()) != 0 &&
                ours("UTF-8", alias.c_str(), sample, &mine)) {
                ASSERT_TRUE(peer(alias.c_str(), "UTF-8", mine, &decoded));
                EXPECT_EQ(decoded, sample);
            }
            continue;
        }
        int compared = 0;
        int agreed = 0;
        for (int b = 0x20; b <= 0xFF; ++b) {
            const Bytes byte(1, static_cast<char>(b));
            Bytes mine, theirs;
            if (!peer(alias.c_str(), "UTF-8", byte, &theirs)) continue;
            if (!ours(alias.c_str(), "UTF-8", byte, &mine) || mine == "\xEF\xBF\xBD") continue;
            ++compared;
            agreed += mine == theirs;
        }
        EXPECT_GT(compared, 90);
        // ISO 8859-6 differs in its ten digits, the widest reviewed difference.
        EXPECT_GE(agreed * 100, compared * 90) << agreed << " of " << compared << " bytes agree";
    }
    std::printf("%d aliases known to glibc checked\n", checked);
    EXPECT_GT(checked, 60);
    NLS_EncTerminate();
}
