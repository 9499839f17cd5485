// The check that a stateless converter's loops with and without room checks agree: mixed text
// (runs of ASCII between runs of other scripts), and a converter given every room from one byte to
// far more than it needs.
#ifndef VQ_CONVERSION_TESTS_SHORT_ROOM_CASES_H
#define VQ_CONVERSION_TESTS_SHORT_ROOM_CASES_H

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "converter_test_support.h"

// Runs of ASCII (long enough for the bulk paths) and of one script at a time (Cyrillic, kana, CJK
// ideographs, Hangul, half-width katakana), now and then any unit at all.
inline Units mixedText(std::mt19937& rng) {
    static const char16_t kScripts[][2] = {
        {0x0400, 0x04FF}, {0x3040, 0x30FF}, {0x4E00, 0x9FFF}, {0xAC00, 0xD7A3}, {0xFF61, 0xFF9F}};
    Units text;
    for (int run = static_cast<int>(rng() % 6); run >= 0; --run) {
        for (unsigned n = rng() % 20; n > 0; --n)
            text += static_cast<char16_t>(0x20 + rng() % 0x5F);
        const char16_t* script = kScripts[rng() % 5];
        for (unsigned n = rng() % 8; n > 0; --n)
            text += static_cast<char16_t>(script[0] + rng() % (script[1] - script[0] + 1));
        if (rng() % 8 == 0) text += static_cast<char16_t>(1 + rng() % 0xFFFF);
    }
    return text;
}

// What the converter writes given too little room, followed by the conversion of the input it
// left, is what one call with room to spare writes: it stops only after a whole character. Every
// small room is tried, and rooms around the sizes at which the converters stop checking room
// (one, two, three and four bytes a source byte or unit, and a few bytes over).
inline void expectShortRoomsResume(TEncodingConverter* converter, const Bytes& input) {
    const long size = static_cast<long>(input.size());
    const long spare = 4 * size + 16;
    const Conversion whole = convertWith(converter, input, spare);
    if (whole.used != input.size()) return;  // input that ends cut short
    std::vector<long> rooms;
    for (long room = 1; room <= 24; ++room) rooms.push_back(room);
    for (long per : {size / 2, size, 3 * size / 2, 2 * size, 3 * size, 4 * size})
        for (long extra = -2; extra <= 6; ++extra) rooms.push_back(per + extra);
    for (long room : rooms) {
        if (room < 1 || room > spare) continue;
        const Conversion first = convertWith(converter, input, room);
        Bytes output = first.output;
        if (first.used < input.size())
            output += convertWith(converter, input.substr(first.used), spare).output;
        ASSERT_EQ(spacedHex(output), spacedHex(whole.output))
            << converter->fromName() << " to " << converter->toName() << ", room " << room;
    }
}

// The check above for an encoder and its decoder over `rounds` pieces of mixed text, the decoder
// fed the encoder's output with now and then one byte changed.
inline void expectShortRoomsResumeBothWays(NLS_ConverterFactory encoder,
                                           NLS_ConverterFactory decoder, unsigned seed,
                                           int rounds = 60) {
    std::mt19937 rng(seed);
    ConverterPtr out(encoder());
    ConverterPtr in(decoder());
    for (int round = 0; round < rounds; ++round) {
        const Bytes units = unitsToBytes(mixedText(rng));
        expectShortRoomsResume(out.get(), units);
        Bytes encoded =
            convertWith(out.get(), units, static_cast<long>(2 * units.size() + 16)).output;
        if (!encoded.empty() && rng() % 4 == 0)
            encoded[rng() % encoded.size()] = static_cast<char>(rng());
        expectShortRoomsResume(in.get(), encoded);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

#endif
