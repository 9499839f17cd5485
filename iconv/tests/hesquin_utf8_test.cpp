// The module's UTF-8 reading against Python's strict decoder (tests/peers/utf8_verdicts.py): every
// 1- and 2-byte sequence and samples of 3- and 4-byte ones must be converted, refused with EILSEQ
// or found incomplete with EINVAL exactly where Python says. The one reviewed difference: U+FFFE
// and U+FFFF, which Python decodes and the module refuses at their first byte.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "hesquin_test_support.h"
#include "vqtest/command.h"

namespace {

using hesquintest::Module;

constexpr size_t kRecord = 7;

struct Verdict {
    int error;  // 0, EILSEQ or EINVAL
    size_t at;  // where the input stops
};

// The offset of U+FFFE or U+FFFF in `s` when Python read up to it, or npos.
size_t noncharacterAt(const std::string& s, const Verdict& python) {
    for (const char* nc : {"\xEF\xBF\xBE", "\xEF\xBF\xBF"}) {
        const size_t at = s.find(nc);
        if (at != std::string::npos && (python.error == 0 || python.at >= at)) return at;
    }
    return std::string::npos;
}

TEST(HesquinUtf8, SequencesAreJudgedAsPythonJudgesThem) {
    const std::string raw = vqtest::capture(std::string(VQ_PYTHON " ") + VQ_SOURCE_DIR +
                                            "/iconv/tests/peers/utf8_verdicts.py");
    ASSERT_GT(raw.size(), 65536 * kRecord) << "the python3 peer did not run";
    ASSERT_EQ(raw.size() % kRecord, 0u);
    Module module;
    ASSERT_TRUE(module.ok());

    size_t checked = 0, noncharacters = 0;
    for (size_t r = 0; r < raw.size(); r += kRecord) {
        const size_t length = static_cast<unsigned char>(raw[r]);
        ASSERT_TRUE(length >= 1 && length <= 4);
        const std::string s = raw.substr(r + 1, length);
        const int kind = raw[r + 5];
        Verdict python{kind == 0   ? 0
                       : kind == 1 ? EILSEQ
                                   : EINVAL,
                       kind == 0 ? length : static_cast<size_t>(raw[r + 6])};
        const auto ours = module.convert(s, 16);
        const size_t nc = noncharacterAt(s, python);
        if (nc != std::string::npos) {
            ++noncharacters;
            EXPECT_FALSE(python.error == EILSEQ && python.at == nc)
                << "Python now refuses " << testing::PrintToString(s);
            python = {EILSEQ, nc};
        }
        ASSERT_EQ(ours.error, python.error) << testing::PrintToString(s);
        ASSERT_EQ(ours.consumed, python.at) << testing::PrintToString(s);
        ++checked;
    }
    EXPECT_GT(noncharacters, 0u);
    EXPECT_EQ(checked, raw.size() / kRecord);
}

}  // namespace
