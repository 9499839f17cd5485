// What the conversions of the stateful converters of libvqcck31 (ISO-2022-CN, HZ, ISO-2022-KR)
// share: the opening of a call, the per-call scratch buffer, and one character through the inner
// EUC converter; their output goes through an OutputCursor.
#ifndef VQ_CONVERSION_CCK_STATEFUL_SUPPORT_H
#define VQ_CONVERSION_CCK_STATEFUL_SUPPORT_H

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "output_cursor.h"
#include "t_encoding_converter.h"
#include "ucs2_units.h"

namespace vqcck {

constexpr unsigned char kShiftOut = 0x0E;
constexpr unsigned char kShiftIn = 0x0F;
constexpr unsigned char kEscape = 0x1B;
constexpr uint16_t kReplacement = 0xFFFD;

// Scratch room: a decoder's inner call writes one unit and its terminator; an encoder's writes at
// most a two-byte code (EUC-TW: a four-byte plane 2/3 form) and its terminator.
constexpr unsigned kDecoderScratch = 4;
constexpr unsigned kEucEncoderScratch = 3;
constexpr unsigned kEucTwEncoderScratch = 5;

// The opening of every Convert: refused arguments (counts untouched), then the counts set to 0,
// then a missing inner converter. kNlsOk when the call goes on.
inline long beginConvert(unsigned char* dst, unsigned* written, unsigned dstMax,
                         const unsigned char* src, unsigned srcLen, unsigned* used,
                         bool innerMissing) {
    if (missingArgumentsOrRoom(dst, written, dstMax, src, srcLen, used)) return NLS_PARAM_ERROR;
    *written = 0;
    *used = 0;
    return innerMissing ? NLS_MEMORY_ALLOCATION_FAILED : kNlsOk;
}

// The scratch buffer of one Convert call, freed when the call returns.
class Scratch {
  public:
    explicit Scratch(unsigned size) : bytes_(static_cast<unsigned char*>(std::malloc(size))) {}
    ~Scratch() { std::free(bytes_); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    unsigned char* get() const { return bytes_; }

  private:
    unsigned char* bytes_;
};

// Decodes one character's bytes with the inner decoder and returns its unit. An inner decoder
// that writes nothing (a lead byte handed over alone) yields U+FFFD, so that a stray byte is
// replaced rather than dropped or read as a terminator.
inline uint16_t decodeOne(TEncodingConverter* inner, unsigned char* scratch,
                          const unsigned char* bytes, unsigned count) {
    unsigned written = 0;
    unsigned used = 0;
    inner->Convert(scratch, &written, kDecoderScratch, bytes, count, &used);
    if (written < 2) return kReplacement;
    uint16_t unit;
    std::memcpy(&unit, scratch, sizeof unit);
    return unit;
}

// Decodes a two-byte character carried with the high bit cleared, as ISO 2022 shifts carry it.
inline uint16_t decodePair(TEncodingConverter* inner, unsigned char* scratch, unsigned char first,
                           unsigned char second) {
    const unsigned char pair[] = {static_cast<unsigned char>(first | 0x80),
                                  static_cast<unsigned char>(second | 0x80)};
    return decodeOne(inner, scratch, pair, 2);
}

// Decodes the character at p: a pair carried with the high bit cleared when `shiftedPair`, else
// the byte alone. False when the source (`left` bytes) ends inside the pair.
inline bool decodeByteOrPair(TEncodingConverter* inner, unsigned char* scratch, bool shiftedPair,
                             const unsigned char* p, unsigned left, uint16_t* unit,
                             unsigned* taken) {
    if (shiftedPair) {
        if (left < 2) return false;
        *unit = decodePair(inner, scratch, p[0], p[1]);
        *taken = 2;
    } else {
        *unit = decodeOne(inner, scratch, p, 1);
        *taken = 1;
    }
    return true;
}

// Encodes one unit with the inner encoder into scratch; returns the number of bytes written
// (1: a single byte or "?"; 2: a two-byte code; 4: an EUC-TW plane 2/3 form).
inline unsigned encodeOne(TEncodingConverter* inner, unsigned char* scratch, unsigned scratchSize,
                          const unsigned char* unit) {
    unsigned written = 0;
    unsigned used = 0;
    inner->Convert(scratch, &written, scratchSize, unit, 2, &used);
    if (written == 0) {  // not expected of the inner encoders; never lose the character
        scratch[0] = '?';
        written = 1;
    }
    return written;
}

}  // namespace vqcck

#endif
