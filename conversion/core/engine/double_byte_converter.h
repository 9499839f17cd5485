// The double-byte base classes: conversion into and out of UCS-2 through two-level
// lookup tables (a 256-entry row array and a mapping array of 256-entry blocks). The Chinese,
// Korean and Japanese converters derive from them and supply their tables (conversion/tables).
#ifndef VQ_CONVERSION_DOUBLE_BYTE_CONVERTER_H
#define VQ_CONVERSION_DOUBLE_BYTE_CONVERTER_H

#include <cstdint>
#include <memory>

#include "pair_blocks.h"
#include "t_encoding_converter.h"
#include "utf8_one_pass.h"

// How many bytes an invalid or unmapped multi-byte character of `length` bytes takes: up to, not
// including, its first byte after the lead that is ASCII. That byte is then read as itself, so a
// stray lead byte never swallows a quote or a markup character that follows it.
inline unsigned invalidSequenceLength(const unsigned char* p, unsigned length) {
    for (unsigned i = 1; i < length; ++i) {
        if (p[i] < 0x80) return i;
    }
    return length;
}

// Double-byte to UCS-2. rowTable_ is indexed by a byte: an entry above 0 marks a lead byte and
// names the block of mappingTable_ that its trail bytes index; block 0 holds the single bytes.
class TDoubleByteToUnicodeEncodingConverter : public TEncodingConverter, public TIntoUtf8 {
  public:
    // No table set, main id 0, buffer factor 2 (so the base's 2 x srcLen + 2 sizes the buffer),
    // direction 0 (into UCS-2). utf8Table, when given, gives mappingTable in packed UTF-8
    // (packedUtf8Map) for the one pass into UTF-8; it is asked at the first such pass.
    TDoubleByteToUnicodeEncodingConverter(const char* fromName, const char* toName,
                                          const int16_t* rowTable = nullptr,
                                          const uint16_t* mappingTable = nullptr,
                                          PackedUtf8Source utf8Table = nullptr);

    // Needs 4 bytes of room per character (status 2 when less is left); a lead byte that ends the
    // source gives -1304 with everything before it consumed; an unmapped pair whose second byte
    // is ASCII takes the lead byte alone. The result is also the status.
    long Convert(unsigned char* dst, unsigned* written, unsigned dstMax, const unsigned char* src,
                 unsigned srcLen, unsigned* used) override;
    bool convertIntoUtf8(unsigned char* dst, unsigned* written, const unsigned char* src,
                         unsigned srcLen, unsigned* used, long* result) override;

  protected:
    const int16_t* rowTable_;
    const uint16_t* mappingTable_;

  private:
    const pairblocks::PairSet* pairSet(const uint32_t* packed);

    PackedUtf8Source utf8Table_;
    const uint32_t* packedUtf8_ = nullptr;  // what utf8Table_ gave
    pairblocks::PairSet pairs_{};           // what pairSet made; packed null: no blocks
    bool pairsTried_ = false;
    bool asciiKept_;  // bytes below 0x80 map to themselves: runs of them are widened in bulk
};

// UCS-2 to double-byte. rowTable_ is indexed by the high byte of a unit (0xFFFF: nothing of the
// row is mapped, "?"); mappingTable_ by row x 256 + low byte, giving a code that is written as two
// bytes, high first, when above 255 and as one byte otherwise.
class TUnicodeToDoubleByteEncodingConverter : public TEncodingConverter, public TOutOfUtf8 {
  public:
    // As above: at most two bytes a unit, so the base's 2 x srcLen + 2 is enough.
    TUnicodeToDoubleByteEncodingConverter(const char* fromName, const char* toName,
                                          const uint16_t* rowTable = nullptr,
                                          const uint16_t* mappingTable = nullptr);

    // A two-byte code needs 3 bytes of room, a one-byte code 2 (the terminator included); when
    // the room is short the call stops with status 2 without writing half a character.
    long Convert(unsigned char* dst, unsigned* written, unsigned dstMax, const unsigned char* src,
                 unsigned srcLen, unsigned* used) override;
    bool convertFromUtf8(unsigned char* dst, unsigned* written, const unsigned char* src,
                         unsigned srcLen, unsigned* used, long* result) override;

  protected:
    const uint16_t* rowTable_;
    const uint16_t* mappingTable_;

  private:
    const uint8_t* directCodes();

    bool asciiKept_;  // units below U+0080 are written as themselves: runs of them in bulk
    std::unique_ptr<uint8_t[]> directCodes_;  // what directCodes() made
    bool directTried_ = false;
};

#endif
