// Streaming EUC-JP (two- and three-byte characters, half-width kana) split at every byte offset
// gives the one-shot output, directly into UCS-2 and in two stages into UTF-8.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nls.h"
#include "vqjpn31.h"
#include "vqtest/files.h"

namespace {

using Bytes = std::string;
// Converts a sample file through converters looked up by name, once whole and once per cut
// position, and compares the bytes. convertAll passes its chunks to a single converter and never
// resubmits input, so a character cut between chunks must be held inside the converter. The lookup
// needs the library initialised and the Japanese set registered first.
const unsigned char* u(const Bytes& b) {
    return reinterpret_cast<const unsigned char*>(b.data());
}

const char kEucJp[] = "Extended_UNIX_Code_Packed_Format_for_Japanese";

Bytes convertAll(const char* to, const std::vector<Bytes>& chunks) {
    EncodingConverter* c = nullptr;
    EXPECT_EQ(NLS_NewEncodingConverter(kEucJp, to, &c), 1);
    Bytes out;
    Bytes dst(4096, '\0');
    auto* d = reinterpret_cast<unsigned char*>(&dst[0]);
    for (const Bytes& chunk : chunks) {
        unsigned written = 0;
        NLS_ConvertStreamBufferContinuous(c, u(chunk), chunk.size(), d, dst.size(), &written);
        out += dst.substr(0, written);
    }
    // Starts at 1 so that only a real answer of zero passes: no part of a character may be left
    // over after the last chunk.
    unsigned kept = 1;
    EXPECT_EQ(NLS_GetConversionRemSize(c, &kept), 1);
    EXPECT_EQ(kept, 0u);
    NLS_DeleteEncodingConverter(c);
    return out;
}

}  // namespace

TEST(EucJpStreaming, SplitAtEveryOffsetGivesTheOneShotOutput) {
    NLS_EncInitialize(nullptr, "/nonexistent-vq-data");
    ASSERT_EQ(NLS_RegisterStaticLibrary(_STATICLINK_VQJPN_), 1);
    const Bytes text = vqtest::readFile(vqtest::dataFile("eucjp_sample.txt"));
    ASSERT_NE(text.find('\x8F'), Bytes::npos);  // a three-byte character
    ASSERT_NE(text.find('\x8E'), Bytes::npos);  // a half-width katakana
    for (const char* to : {"ISO-10646-UCS-2", "UTF-8"}) {
        const Bytes whole = convertAll(to, {text});
        ASSERT_FALSE(whole.empty());
        // Stops short of both ends, so neither chunk is ever empty.
        for (std::size_t cut = 1; cut < text.size(); ++cut) {
            ASSERT_EQ(convertAll(to, {text.substr(0, cut), text.substr(cut)}), whole)
                << to << ", split at " << cut;
        }
    }
    NLS_EncTerminate();
}
