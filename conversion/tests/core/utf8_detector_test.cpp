// The UTF-8 detector: evidence counts, the first contradiction, and what it leaves alone.
#include <gtest/gtest.h>

#include <memory>

#include "builtin_factories.h"
#include "converter_test_support.h"

namespace {

// Feeds short byte strings to the detector and compares the counters it leaves in a result struct
// owned by the caller. The first test drives one detector through a whole table, with a fresh
// result per row, so no verdict may depend on the rows before it. The second starts from nonzero
// counters.
struct DetectCase {
    const char* what;
    Bytes input;
    // Multi-byte sequences completed before the first contradiction: C3 A9 C3 ( C3 A9 gives 1,
    // since the last pair comes too late.
    int count;
    int error;
};

TEST(Utf8Detector, CountsSequencesUntilTheFirstContradiction) {
    const DetectCase cases[] = {
        {"ascii", "abc", 0, 0},
        {"one sequence", "a\xC3\xA9", 1, 0},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 3, 0},
        {"bad continuation", "\xC3\xA9\xC3(\xC3\xA9", 1, 1},
        {"lone continuation", "\x80\xC3\xA9", 0, 1},
        {"five-byte lead", "\xF8\x88\x80\x80\x80", 0, 1},
        {"cut at the end", "\xC3\xA9\xE2\x82", 1, 1},
        {"empty", "", 0, 0},
    };
    std::unique_ptr<TAutoDetector, void (*)(TAutoDetector*)> detector(
        NEWUTF8ENCODINGDETECTOR(), [](TAutoDetector* d) { ReleaseEncodingDetector(d); });
    for (const DetectCase& k : cases) {
        _NLS_AUTO_DETECT_RESULT result{"unchanged", 0, 5, 0};
        EXPECT_EQ(detector->DetectBufferEncoding(k.input.data(), k.input.size(), &result), kNlsOk);
        EXPECT_EQ(result.count, k.count) << k.what;
        EXPECT_EQ(result.error, k.error) << k.what;
        EXPECT_STREQ(result.name, "unchanged") << k.what;
        EXPECT_EQ(result.reserved, 5) << k.what;
    }
}

TEST(Utf8Detector, AddsToTheCountsItIsGiven) {
    TAutoDetector* detector = NEWUTF8ENCODINGDETECTOR();
    // One two-byte sequence raises 2 to 3, and an error already recorded does not stop the
    // counting.
    _NLS_AUTO_DETECT_RESULT result{nullptr, 2, 0, 1};
    detector->DetectBufferEncoding("\xC3\xA9", 2, &result);
    EXPECT_EQ(result.count, 3);
    EXPECT_EQ(result.error, 1);
    char name[kEncodingNameSize];
    detector->DetectorEncoding(name);
    EXPECT_STREQ(name, "UTF_8");
    ReleaseEncodingDetector(detector);
}

}  // namespace
