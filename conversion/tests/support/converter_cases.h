// Case tables for the UCS-2 converters: bytes that decode to units and units that encode to
// bytes, each case run with the converter's own sizing or a given room and checked for its
// status, its output and how much input it took. For the stateful converters, lists of steps run
// on one converter so that the shift state carries from call to call, each step checking the state
// it leaves. Checks of the terminator stay with each test.
#ifndef VQ_CONVERSION_TESTS_CONVERTER_CASES_H
#define VQ_CONVERSION_TESTS_CONVERTER_CASES_H

#include <gtest/gtest.h>

#include <initializer_list>

#include "converter_test_support.h"
#include "status.h"

// For `used`: the case takes all of its input.
constexpr long kAllInput = -1;

struct DecodeCase {
    const char* what;
    Bytes input;
    long status;
    Units output;
    long used = kAllInput;
    long room = -1;  // bytes of target; negative: the converter's own sizing
};

struct EncodeCase {
    const char* what;
    Units input;
    Bytes output;
    long status = kNlsOk;
    long used = kAllInput;  // in bytes of UCS-2
    long room = -1;
};

inline Conversion expectDecodes(TEncodingConverter* decoder, const DecodeCase& k) {
    Conversion c = convertWith(decoder, k.input, k.room);
    const size_t used = k.used == kAllInput ? k.input.size() : static_cast<size_t>(k.used);
    EXPECT_EQ(c.status, k.status) << k.what;
    EXPECT_TRUE(bytesToUnits(c.output) == k.output) << k.what << ": " << spacedHex(c.output);
    EXPECT_EQ(c.used, used) << k.what;
    return c;
}

inline Conversion expectEncodes(TEncodingConverter* encoder, const EncodeCase& k) {
    Conversion c = convertWith(encoder, unitsToBytes(k.input), k.room);
    const size_t used = k.used == kAllInput ? 2 * k.input.size() : static_cast<size_t>(k.used);
    EXPECT_EQ(c.status, k.status) << k.what;
    EXPECT_EQ(c.output, k.output) << k.what << ": " << spacedHex(c.output);
    EXPECT_EQ(c.used, used) << k.what;
    return c;
}

// One call in a list of steps on one stateful converter: the case, the shift state the converter
// must be in afterwards (kAnyState: not checked), and whether Reset() comes first.
constexpr int kAnyState = -1;

struct DecodeStep {
    DecodeCase call;
    int state = kAnyState;
    bool reset = false;
};

struct EncodeStep {
    EncodeCase call;
    int state = kAnyState;
    bool reset = false;
};

// Converter is a class with Reset() and shiftState().
template <typename Converter>
void expectDecodeSteps(Converter* decoder, std::initializer_list<DecodeStep> steps) {
    for (const DecodeStep& step : steps) {
        if (step.reset) decoder->Reset();
        expectDecodes(decoder, step.call);
        if (step.state != kAnyState) {
            EXPECT_EQ(decoder->shiftState(), step.state) << step.call.what;
        }
    }
}

template <typename Converter>
void expectEncodeSteps(Converter* encoder, std::initializer_list<EncodeStep> steps) {
    for (const EncodeStep& step : steps) {
        if (step.reset) encoder->Reset();
        expectEncodes(encoder, step.call);
        if (step.state != kAnyState) {
            EXPECT_EQ(encoder->shiftState(), step.state) << step.call.what;
        }
    }
}

#endif
