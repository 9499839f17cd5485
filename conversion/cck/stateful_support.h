// What the conversions of the stateful converters of libvqcck31 (ISO-2022-CN, HZ, ISO-2022-KR)
// share: the opening of a call, the per-call scratch buffer, one character through the inner EUC
// converter, and output that stops short when the room runs out.
#ifndef VQ_CONVERSION_CCK_STATEFUL_SUPPORT_H
#define VQ_CONVERSION_CCK_STATEFUL_SUPPORT_H

#include <cstdint>
#include <cstdlib>
#include <cstring>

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
inline long BeginConvert(unsigned char* dst, unsigned* written, unsigned dstMax,
                         const unsigned char* src, unsigned srcLen, unsigned* used,
                         bool innerMissing) {
    if (MissingArgumentsOrRoom(dst, written, dstMax, src, srcLen, used)) return NLS_PARAM_ERROR;
    *written = 0;
    *used = 0;
    return innerMissing ? NLS_MEMORY_ALLOCATION_FAILED : kNlsOk;
}

// The scratch buffer of one Convert call, freed when the call returns.
class Scratch {
  public:
    explicit Scratch(unsigned size) : fBytes(static_cast<unsigned char*>(std::malloc(size))) {}
    ~Scratch() { std::free(fBytes); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    unsigned char* get() const { return fBytes; }

  private:
    unsigned char* fBytes;
};

// Decodes one character's bytes with the inner decoder and returns its unit. An inner decoder
// that writes nothing (a lead byte handed over alone) yields U+FFFD, so that a stray byte is
// replaced rather than dropped or read as a terminator.
inline uint16_t DecodeOne(TEncodingConverter* inner, unsigned char* scratch,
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
inline uint16_t DecodePair(TEncodingConverter* inner, unsigned char* scratch, unsigned char first,
                           unsigned char second) {
    const unsigned char pair[] = {static_cast<unsigned char>(first | 0x80),
                                  static_cast<unsigned char>(second | 0x80)};
    return DecodeOne(inner, scratch, pair, 2);
}

// Decodes the character at src[*in] into dst + *out and moves both on: a pair carried with the
// high bit cleared when `shiftedPair`, else the byte alone. False, with nothing done, when the
// source ends inside the pair.
inline bool DecodeNext(TEncodingConverter* inner, unsigned char* scratch, bool shiftedPair,
                       const unsigned char* src, unsigned srcLen, unsigned* in, unsigned char* dst,
                       unsigned* out) {
    uint16_t unit;
    if (shiftedPair) {
        if (srcLen - *in < 2) return false;
        unit = DecodePair(inner, scratch, src[*in], src[*in + 1]);
        *in += 2;
    } else {
        unit = DecodeOne(inner, scratch, src + *in, 1);
        *in += 1;
    }
    StoreUnit(dst + *out, unit);
    *out += 2;
    return true;
}

// Encodes one unit with the inner encoder into scratch; returns the number of bytes written
// (1: a single byte or "?"; 2: a two-byte code; 4: an EUC-TW plane 2/3 form).
inline unsigned EncodeOne(TEncodingConverter* inner, unsigned char* scratch, unsigned scratchSize,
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

// Appends bytes when at least `need` bytes of room are left (the terminator counted in `need`);
// false, with nothing written, otherwise.
inline bool Put(unsigned char* dst, unsigned dstMax, unsigned* out, unsigned need,
                const unsigned char* bytes, unsigned count) {
    if (dstMax - *out < need) return false;
    std::memcpy(dst + *out, bytes, count);
    *out += count;
    return true;
}

// Appends a two-byte EUC code with the high bit cleared, under the same room rule as Put.
inline bool PutPair(unsigned char* dst, unsigned dstMax, unsigned* out, unsigned need,
                    const unsigned char* code) {
    const unsigned char pair[] = {static_cast<unsigned char>(code[0] & 0x7F),
                                  static_cast<unsigned char>(code[1] & 0x7F)};
    return Put(dst, dstMax, out, need, pair, 2);
}

}  // namespace vqcck

#endif
