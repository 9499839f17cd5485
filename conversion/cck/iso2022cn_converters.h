// ISO-2022-CN to and from UCS-2. One decoder reads GB 2312 and CNS 11643 planes 1 and 2; one
// encoder writes GB 2312 (ISO-2022-CN-GB), the other CNS 11643 (ISO-2022-CN-CNS). Escape
// sequences and shifts are handled here, every character goes through an inner EUC-CN or EUC-TW
// converter of this library. Both encoders end every call in ASCII.
#ifndef VQ_CONVERSION_CCK_ISO2022CN_CONVERTERS_H
#define VQ_CONVERSION_CCK_ISO2022CN_CONVERTERS_H

#include <cstdint>

#include "stateful_converter.h"

// Shift states of the ISO-2022-CN converters.
enum : uint16_t {
    kCnStateAscii = 0,
    kCnStateGB = 1,         // GB 2312 shifted in
    kCnStateCnsPlane1 = 2,  // CNS plane 1 shifted in
    kCnStateCnsPlane2 = 3,  // CNS plane 2 through single shift 2
};

// Designations of the decoder: what SO selects, and whether single shift 2 reaches plane 2.
enum : uint16_t {
    kCnDesignationNone = 0,
    kCnDesignationGB = 1,
    kCnDesignationCnsPlane1 = 2,
    kCnDesignationCnsPlane2 = 3,
};

// Over an inner EUC-CN decoder (the base's) and an EUC-TW decoder of its own.
// Convert gives -1304 when the source ends inside a character or escape, and also when the room
// runs short.
class TISO2022CNToUnicodeEncodingConverter : public TStatefulDecoder {
  public:
    TISO2022CNToUnicodeEncodingConverter();
    ~TISO2022CNToUnicodeEncodingConverter() override;
    void Reset() override;  // state ASCII, no designation
    uint16_t designation() const { return designation_; }

  protected:
    Control readControl(const unsigned char* p, unsigned left) override;
    bool decodeCharacter(unsigned char* scratch, const unsigned char* p, unsigned left,
                         uint16_t* unit, unsigned* taken) override;
    bool innerMissing() const override;

  private:
    TEncodingConverter* cns_;  // inner EUC-TW decoder
    uint16_t designation_;
};

class TUnicodeToISO2022CN_GBEncodingConverter : public TStatefulEncodingConverter {
  public:
    TUnicodeToISO2022CN_GBEncodingConverter();
    void Reset() override;  // state ASCII
    long TargetBufferSize(const unsigned char* src, unsigned srcLen, unsigned* size) override;
    // 2 when the call stopped for lack of room (no closing SI then).
    long Convert(unsigned char* dst, unsigned* written, unsigned dstMax, const unsigned char* src,
                 unsigned srcLen, unsigned* used) override;
};

class TUnicodeToISO2022CN_CNSEncodingConverter : public TStatefulEncodingConverter {
  public:
    TUnicodeToISO2022CN_CNSEncodingConverter();
    void Reset() override;  // state ASCII
    long TargetBufferSize(const unsigned char* src, unsigned srcLen, unsigned* size) override;
    // Plane 3, which ISO-2022-CN cannot carry, is written as "?". 2 when the call stopped for
    // lack of room (no closing SI then).
    long Convert(unsigned char* dst, unsigned* written, unsigned dstMax, const unsigned char* src,
                 unsigned srcLen, unsigned* used) override;

  protected:
    uint16_t plane3State_;  // cleared by Reset; no conversion reads it
};

#endif
