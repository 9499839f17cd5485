// The converter and detector bases: sizing, dispatch by direction, release.
#include <gtest/gtest.h>

#include "t_auto_detector.h"
#include "t_encoding_converter.h"

#include <cstring>

namespace {

// Records which table-driven half the base's Convert dispatched to.
class DispatchProbe : public TEncodingConverter {
  public:
    // Names and null tables are enough for the base constructor here, so no test has to supply
    // conversion data. The factor argument is the number that TargetBufferSize multiplies by.
    DispatchProbe(char direction, unsigned short factor)
        : TEncodingConverter("a", "b", nullptr, nullptr, nullptr, 0, factor, nullptr, 0,
                             direction) {}
    long ConvertToUnicode(unsigned char*, unsigned*, unsigned, const unsigned char*, unsigned,
                          unsigned*) override {
        // 10 and 11 are plain markers, different from each other, so the value that Convert
        // returns shows which override ran.
        return 10;
    }
    long ConvertFromUnicode(unsigned char*, unsigned*, unsigned, const unsigned char*, unsigned,
                            unsigned*) override {
        return 11;
    }
};

class CountingDetector : public TAutoDetector {
  public:
    // The counter belongs to the test and must outlive the detector, because the destructor writes
    // through this pointer.
    explicit CountingDetector(int* destroyed) : destroyed_(destroyed) {}
    ~CountingDetector() override { ++*destroyed_; }
    void DetectorEncoding(char* name) override { std::strcpy(name, "PROBE"); }
    long DetectBufferEncoding(const char*, unsigned, _NLS_AUTO_DETECT_RESULT*) override {
        return kNlsOk;
    }

  private:
    int* destroyed_;
};

TEST(TEncodingConverter, TargetBufferSizeIsFactorTimesLengthPlusTwo) {
    DispatchProbe converter(kIntoUCS2, 2);
    unsigned size = 0;
    EXPECT_EQ(converter.TargetBufferSize(nullptr, 10, &size), kNlsOk);
    // Ten source bytes at factor 2 give 2 * 10 + 2 = 22.
    EXPECT_EQ(size, 22u);
}

TEST(TEncodingConverter, ConstructionWithoutTablesSucceeds) {
    DispatchProbe converter(kOutOfUCS2, 4);
    EXPECT_EQ(converter.GetStatus(), kNlsOk);
    EXPECT_STREQ(converter.fromName(), "a");
    EXPECT_STREQ(converter.toName(), "b");
}

TEST(TEncodingConverter, ConvertDispatchesOnDirection) {
    unsigned char dst[4];
    unsigned written = 0, used = 0;
    DispatchProbe into(kIntoUCS2, 2);
    DispatchProbe outOf(kOutOfUCS2, 2);
    // dst serves as both target and source and is left uninitialised, which works because the
    // probe's overrides touch neither buffer.
    EXPECT_EQ(into.Convert(dst, &written, 4, dst, 1, &used), 10);
    EXPECT_EQ(outOf.Convert(dst, &written, 4, dst, 1, &used), 11);
}

TEST(TEncodingConverter, ReleaseOfNullDoesNothing) {
    ReleaseEncodingConverter(nullptr);
    // The release call takes ownership, so the probe must come from new and must not be used
    // afterwards.
    ReleaseEncodingConverter(new DispatchProbe(kIntoUCS2, 2));
}

TEST(TAutoDetector, ReleaseDestroysAndIgnoresNull) {
    int destroyed = 0;
    ReleaseEncodingDetector(nullptr);
    ReleaseEncodingDetector(new CountingDetector(&destroyed));
    // Exactly one destruction: the null call leaves the counter at 0, and the second call runs the
    // derived destructor through the base type.
    EXPECT_EQ(destroyed, 1);
}

}  // namespace
