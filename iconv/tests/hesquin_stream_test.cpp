// Long runs: every scalar value the module accepts, as one text, converted in random pieces with
// random output room must give the one-shot output, and every stop for room or for a piece's end
// must be at the start of a character.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "hesquin_test_support.h"

namespace {

using hesquintest::isSurrogate;
using hesquintest::Module;
using hesquintest::utf8;

// allScalars builds one long UTF-8 text and marks the offsets where characters begin. The test
// converts it once with ample room, then again in random slices, each resuming at the offset the
// last call reached. Stops are checked against those marks, so no slice begins inside a character,
// and the joined output must equal the single conversion's.
struct Text {
    std::string bytes;
    std::vector<bool> starts;  // by offset, including the end
};

const Text& allScalars() {
    static const Text kText = [] {
        Text t;
        for (uint32_t u = 0; u <= 0x10FFFF; ++u) {
            if (isSurrogate(u) || u == 0xFFFE || u == 0xFFFF) continue;
            // Growing to size + 1 fills the previous character's trailing bytes with false: U+0080
            // starts at 128, 129 stays false, and U+0081 starts at 130.
            t.starts.resize(t.bytes.size() + 1, false);
            t.starts[t.bytes.size()] = true;
            t.bytes += utf8(u);
        }
        t.starts.resize(t.bytes.size() + 1, false);
        t.starts[t.bytes.size()] = true;
        return t;
    }();
    return kText;
}

TEST(HesquinStream, RandomPiecesAndRoomGiveTheOneShotOutput) {
    const Text& text = allScalars();
    Module module;
    ASSERT_TRUE(module.ok());
    const auto oneShot = module.convert(text.bytes, 2 * text.bytes.size());
    ASSERT_EQ(oneShot.error, 0);
    ASSERT_EQ(oneShot.consumed, text.bytes.size());

    for (unsigned seed : {1u, 29u, 4242u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 rng(seed);
        std::uniform_int_distribution<size_t> pieceLength(1, 64), room(0, 17);
        std::string output;
        size_t pos = 0, calls = 0, roomStops = 0, pieceStops = 0;
        while (pos < text.bytes.size()) {
            // A call may consume nothing, given room 0 or a piece shorter than its first
            // character. Fresh random sizes get past that, and this bound ends a run that stays
            // stuck.
            ASSERT_LT(++calls, 10 * text.bytes.size()) << "no progress";
            const size_t piece = std::min(pieceLength(rng), text.bytes.size() - pos);
            const auto o = module.convert(text.bytes.substr(pos, piece), room(rng));
            output += o.output;
            const size_t stop = pos + o.consumed;
            switch (o.error) {
                // Module::convert presets errno to ENOTTY, so 0 means the call itself cleared it;
                // an untouched errno falls to the default case and fails.
                case 0:
                    ASSERT_EQ(o.consumed, piece);
                    break;
                case E2BIG:
                    ++roomStops;
                    ASSERT_TRUE(text.starts[stop]) << "E2BIG inside a character at " << stop;
                    ASSERT_LT(o.roomLeft, 2u);
                    break;
                case EINVAL:
                    ++pieceStops;
                    ASSERT_TRUE(text.starts[stop]) << "EINVAL inside a character at " << stop;
                    // A cut UTF-8 character leaves at most three of its four bytes.
                    ASSERT_LT(piece - o.consumed, 4u);
                    break;
                default:
                    FAIL() << "errno " << o.error << " at " << stop;
            }
            pos = stop;
        }
        EXPECT_EQ(output, oneShot.output);
        EXPECT_GT(roomStops, 0u);
        EXPECT_GT(pieceStops, 0u);
    }
}

}  // namespace
