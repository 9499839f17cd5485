// Detection against nkf --guess on real Japanese text: the translations of the gettext catalogues
// under /usr/share/locale/ja, turned into Shift_JIS, EUC-JP and ISO-2022-JP by glibc's iconv.
// Lines without a non-ASCII character are left out; the agreement per encoding is reported.
#include <gtest/gtest.h>
#include <iconv.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue_test_support.h"
#include "nls.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"

namespace {

using Bytes = std::string;

// Non-ASCII lines of the Japanese catalogues, in a fixed order.
std::vector<Bytes> japaneseLines() {
    std::vector<Bytes> lines;
    for (const std::string& file : catalogueFiles("ja")) {
        for (const Bytes& text : catalogueTranslations(file)) {
            std::size_t start = 0;
            while (start <= text.size()) {
                std::size_t end = text.find_first_of(Bytes("\n\0", 2), start);
                if (end == Bytes::npos) end = text.size();
                Bytes line = text.substr(start, end - start);
                if (std::any_of(line.begin(), line.end(), [](char c) { return (c & 0x80) != 0; }))
                    lines.push_back(line);
                start = end + 1;
            }
        }
    }
    return lines;
}

// The line in `encoding`, or "" when glibc cannot convert all of it.
Bytes convert(const Bytes& utf8, const char* encoding) {
    iconv_t cd = iconv_open(encoding, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return "";
    Bytes out(utf8.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* o = &out[0];
    std::size_t outLeft = out.size();
    bool ok = iconv(cd, &in, &inLeft, &o, &outLeft) != static_cast<std::size_t>(-1) &&
              iconv(cd, nullptr, nullptr, &o, &outLeft) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    return ok ? out.substr(0, out.size() - outLeft) : "";
}

// nkf's guess for each sample, from one run over one file per sample.
std::vector<std::string> nkfGuesses(const std::vector<Bytes>& samples, const std::string& dir) {
    std::string command = "nkf --guess";
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const std::string file = dir + "/" + std::to_string(i);
        vqtest::writeFile(file, samples[i]);
        command += " " + file;
    }
    std::vector<std::string> guesses(samples.size());
    std::istringstream lines(vqtest::capture(command));
    std::string line;
    while (std::getline(lines, line)) {
        // "<dir>/<index>: <name> (<line ends>)"
        const std::size_t colon = line.find(": ");
        if (colon == std::string::npos || colon <= dir.size()) continue;
        const std::size_t index = std::stoul(line.substr(dir.size() + 1, colon - dir.size() - 1));
        const std::string rest = line.substr(colon + 2);
        if (index < guesses.size()) guesses[index] = rest.substr(0, rest.find_first_of(' '));
    }
    return guesses;
}

std::string ourGuess(const Bytes& bytes) {
    _NLS_AUTO_DETECT_RESULT result{};
    unsigned count = 0;
    if (NLS_DetectEncodingForBuffer(reinterpret_cast<const unsigned char*>(bytes.data()),
                                    bytes.size(), &result, 1, &count) != 1) {
        return "none";
    }
    if (std::strcmp(result.name, "Extended_UNIX_Code_Packed_Format_for_Japanese") == 0)
        return "EUC-JP";
    return result.name;
}

}  // namespace

TEST(JapaneseDetectPeer, AgreesWithNkfOnRealText) {
    const std::vector<Bytes> all = japaneseLines();
    ASSERT_GE(all.size(), 200u) << "too few Japanese catalogue lines on this machine";
    // An even spread of at most 2000 lines keeps the run short.
    std::vector<Bytes> lines;
    const std::size_t step = std::max<std::size_t>(1, all.size() / 2000);
    for (std::size_t i = 0; i < all.size(); i += step) lines.push_back(all[i]);

    vqtest::TempDir scratchDir("vqnkf");
    ASSERT_FALSE(scratchDir.path().empty());
    const std::string& scratch = scratchDir.path();
    for (const char* encoding : {"SHIFT_JIS", "EUC-JP", "ISO-2022-JP"}) {
        std::vector<Bytes> samples;
        for (const Bytes& line : lines) {
            const Bytes encoded = convert(line, encoding);
            if (!encoded.empty()) samples.push_back(encoded);
        }
        ASSERT_GT(samples.size(), 100u) << encoding;
        const std::vector<std::string> theirs = nkfGuesses(samples, scratch);
        int agreed = 0;
        for (std::size_t i = 0; i < samples.size(); ++i)
            agreed += ourGuess(samples[i]) == theirs[i];
        const int compared = static_cast<int>(samples.size());
        const double share = 100.0 * agreed / compared;
        std::printf("%s: %d of %d lines agree with nkf (%.1f%%)\n", encoding, agreed, compared,
                    share);
        RecordProperty(encoding, std::to_string(share));
        EXPECT_GE(share, 95.0) << encoding;
    }
}
