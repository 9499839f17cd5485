// UCS-2 and UCS-4 sources, which nlsconvert refuses to read line by line, converted the way a
// program streams them through the NLS_* interface: in pieces that cut units apart, each piece
// continued from what the last one left over.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "nls.h"
#ifdef VQ_NLSCONVERT_JPN
#include "vqjpn31.h"
#endif

namespace {

using Bytes = std::string;

const char16_t kText16[] = u"caf\u00E9 \u65E5\u672C\n\u8A9E\u0000x\n";
const char32_t kText32[] = U"caf\u00E9 \u65E5\u672C\n\u8A9E\u0000x\n";
const char kUtf8Literal[] = "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC\n\xE8\xAA\x9E\0x\n";
const Bytes kUtf8(kUtf8Literal, sizeof kUtf8Literal - 1);
const char kSjisLiteral[] = "caf? \x93\xFA\x96\x7B\n\x8C\xEA\0x\n";  // U+00E9 has no code

template <typename Unit, size_t N>
Bytes machineOrder(const Unit (&text)[N]) {
    // The literal's own terminator is not part of the text; the embedded U+0000 is.
    return Bytes(reinterpret_cast<const char*>(text), (N - 1) * sizeof(Unit));
}

// Streams `source` in pieces of `step` bytes; returns the output, or "" with a failure noted.
Bytes streamed(const char* from, const char* to, const Bytes& source, size_t step) {
    EncodingConverter* converter = nullptr;
    EXPECT_EQ(NLS_NewEncodingConverter(from, to, &converter), 1) << from << " to " << to;
    if (converter == nullptr) return "";
    Bytes out;
    for (size_t at = 0; at < source.size(); at += step) {
        size_t n = std::min(step, source.size() - at);
        const unsigned char* piece = reinterpret_cast<const unsigned char*>(source.data()) + at;
        unsigned kept = 0;
        NLS_GetConversionRemSize(converter, &kept);
        std::vector<unsigned char> dst(NLS_GetResultBufferSize(piece, n + kept, from, to) + 16);
        unsigned written = 0;
        long status = NLS_ConvertStreamBufferContinuous(converter, piece, n, dst.data(), dst.size(),
                                                        &written);
        out.append(reinterpret_cast<const char*>(dst.data()), written);
        bool last = at + n == source.size();
        EXPECT_TRUE(status == 1 || (!last && status == 2))
            << from << " piece at " << at << " of " << step << ": " << status;
    }
    unsigned kept = 1;
    NLS_GetConversionRemSize(converter, &kept);
    EXPECT_EQ(kept, 0u) << from << ", pieces of " << step;
    NLS_DeleteEncodingConverter(converter);
    return out;
}

class WideSources : public ::testing::Test {
  protected:
    void SetUp() override {
        NLS_EncInitialize(nullptr, nullptr);
#ifdef VQ_NLSCONVERT_JPN
        NLS_RegisterStaticLibrary(_STATICLINK_VQJPN_);
#endif
    }
    void TearDown() override {
        NLS_EncTerminate();
    }
};

TEST_F(WideSources, StreamInPiecesThatCutUnits) {
    struct Case {
        const char* from;
        Bytes source;
    };
    const std::vector<Case> cases = {
        {"ISO-10646-UCS-2", machineOrder(kText16)},
        {"ISO-10646-UCS-4", machineOrder(kText32)},
    };
    for (const Case& c : cases) {
        for (size_t step : {1u, 3u, 5u, 7u, 64u}) {
            EXPECT_EQ(streamed(c.from, "UTF-8", c.source, step), kUtf8)
                << c.from << ", pieces of " << step;
#ifdef VQ_NLSCONVERT_JPN
            EXPECT_EQ(streamed(c.from, "Shift_JIS", c.source, step),
                      Bytes(kSjisLiteral, sizeof kSjisLiteral - 1))
                << c.from << ", pieces of " << step;
#endif
        }
    }
}

}  // namespace
