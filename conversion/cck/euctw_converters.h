// EUC-TW (CNS 11643 planes 1 to 3) to and from UCS-2, with their own conversions: plane 1 as byte
// pairs, planes 2 and 3 as 0x8E 0xA2/0xA3 b3 b4. Registered as "cns11643_1".
#ifndef VQ_CONVERSION_CCK_EUCTW_CONVERTERS_H
#define VQ_CONVERSION_CCK_EUCTW_CONVERTERS_H

#include "t_encoding_converter.h"

class TEUCTWToUnicodeEncodingConverter : public TEncodingConverter {
  public:
    TEUCTWToUnicodeEncodingConverter();
    // The buffer size is the base's: 2 x srcLen + 2.
    // 2 when fewer than 4 bytes of room are left, -1304 when the source ends inside a character.
    long Convert(unsigned char* dst, unsigned* written, unsigned dstMax, const unsigned char* src,
                 unsigned srcLen, unsigned* used) override;
};

class TUnicodeToEUCTWEncodingConverter : public TEncodingConverter {
  public:
    TUnicodeToEUCTWEncodingConverter();
    // 2 x srcLen + 1.
    long TargetBufferSize(const unsigned char* src, unsigned srcLen, unsigned* size) override;
    // Plane 1 is preferred, then 2, then 3; a unit in none of them is written as "?". 2 when the
    // room is short (nothing of the character is written).
    long Convert(unsigned char* dst, unsigned* written, unsigned dstMax, const unsigned char* src,
                 unsigned srcLen, unsigned* used) override;
};

#endif
