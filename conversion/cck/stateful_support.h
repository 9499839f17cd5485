// What the stateful converters of libvqcck31 (ISO-2022-CN, HZ, ISO-2022-KR) share: argument
// checks, the per-call scratch buffer, and one character through the inner EUC converter.
#ifndef VQ_CONVERSION_CCK_STATEFUL_SUPPORT_H
#define VQ_CONVERSION_CCK_STATEFUL_SUPPORT_H

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "t_encoding_converter.h"

namespace vqcck {

constexpr const char* kUCS2 = "ISO-10646-UCS-2";
// Main character-set id of the stateful converters (an escape-sequence encoding).
constexpr unsigned short kStatefulId = 515;

constexpr unsigned char kShiftOut = 0x0E;
constexpr unsigned char kShiftIn = 0x0F;
constexpr unsigned char kEscape = 0x1B;
constexpr uint16_t kReplacement = 0xFFFD;

// Scratch room: a decoder's inner call writes one unit and its terminator; an encoder's writes at
// most a two-byte code (EUC-TW: a four-byte plane 2/3 form) and its terminator.
constexpr unsigned kDecoderScratch = 4;
constexpr unsigned kEucEncoderScratch = 3;
constexpr unsigned kEucTwEncoderScratch = 5;

inline bool BadArguments(unsigned char* dst, unsigned* written, unsigned dstMax,
                         const unsigned char* src, unsigned srcLen, unsigned* used) {
    return dst == nullptr || written == nullptr || dstMax == 0 || src == nullptr || srcLen == 0 ||
           used == nullptr;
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

inline void StoreUnit(unsigned char* p, uint16_t unit) {
    std::memcpy(p, &unit, sizeof unit);
}

}  // namespace vqcck

#endif
