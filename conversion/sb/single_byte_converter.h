// TSingleByteEncodingConverter: a table-engine converter of one single-byte set that answers from
// a direct index of the engine's own results (one unit per byte, one byte per unit), built once
// per set and direction by running the engine over all 255 bytes or all 65,536 units. The cell
// search of the mapping tables is linear, which made every character cost a scan; the index keeps
// the results and the contract of the engine exactly (zero byte, room, counts, terminators).
#ifndef VQ_CONVERSION_SB_SINGLE_BYTE_CONVERTER_H
#define VQ_CONVERSION_SB_SINGLE_BYTE_CONVERTER_H

#include <atomic>
#include <cstdint>

#include "t_encoding_converter.h"
#include "utf8_one_pass.h"

// The two directions are made ready by different threads at once: each flag is atomic, so no
// read of one (however the compiler schedules it) can race the other's being set.
struct SingleByteIndex {
    std::atomic<bool> intoReady;   // static storage: false until toUcs2 is built
    std::atomic<bool> outOfReady;  // and until fromUcs2 is
    uint16_t toUcs2[256];          // the unit of each byte 0x01-0xFF
    uint8_t fromUcs2[65536];       // the byte written for each unit
    // With toUcs2: each byte's unit as UTF-8 in the first bytes, their count in the last (0 for a
    // surrogate, which a one-pass conversion leaves to the two stages).
    uint8_t toUtf8[256][4];
};

class TSingleByteEncodingConverter : public TEncodingConverter,
                                     public TIntoUtf8,
                                     public TOutOfUtf8 {
  public:
    // The arguments of TEncodingConverter, then the set's index (null: the engine converts).
    TSingleByteEncodingConverter(const char* fromName, const char* toName,
                                 const UnicodeTableSet* tableSet,
                                 const UnicodeTableList* fromUCS2List,
                                 const UnicodeTableList* toUCS2List, unsigned short mainId,
                                 unsigned short bufferFactor, resourceMapTable* resourceMap,
                                 unsigned moduleReference, char direction,
                                 const SingleByteIndex* index);

    long ConvertToUnicode(unsigned char* dst, unsigned* written, unsigned dstMax,
                          const unsigned char* src, unsigned srcLen, unsigned* used) override;
    long ConvertFromUnicode(unsigned char* dst, unsigned* written, unsigned dstMax,
                            const unsigned char* src, unsigned srcLen, unsigned* used) override;

    // Only into UCS-2 over the index, and never for a text with a zero byte, which ends it.
    bool convertIntoUtf8(unsigned char* dst, unsigned* written, const unsigned char* src,
                         unsigned srcLen, unsigned* used, long* result) override;

    // Only out of UCS-2 over the index.
    bool convertFromUtf8(unsigned char* dst, unsigned* written, const unsigned char* src,
                         unsigned srcLen, unsigned* used, long* result) override;

    bool indexed() const { return index_ != nullptr; }

  private:
    // The UTF-8 of the bytes from 0x80 in four tables (first, second and third byte, and the
    // count), for the blocks of convertIntoUtf8; count 0 where a byte has none.
    struct HighUtf8 {
        uint8_t bytes[4][128];
        bool usable;  // and bytes below 0x80 are their own UTF-8
    };
    const HighUtf8* highUtf8();

    const SingleByteIndex* index_;
    HighUtf8 highUtf8_{};
    bool highUtf8Made_ = false;
};

#endif
