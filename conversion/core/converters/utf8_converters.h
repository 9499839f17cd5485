// UTF-8 into and out of UCS-2, with the lead-byte tables both directions share.
#ifndef VQ_CONVERSION_UTF8_CONVERTERS_H
#define VQ_CONVERSION_UTF8_CONVERTERS_H

#include <cstdint>

#include "t_encoding_converter.h"

// Number of bytes that follow each lead byte (0 also for the continuation bytes 0x80..0xBF).
extern const unsigned char bytesFromUTF8[256];
// Subtracted after adding up a sequence of 1 to 6 bytes (value * 64 + next byte).
extern const uint32_t offsetsFromUTF8[6];
// Lead-byte marks by sequence length.
extern const unsigned char firstByteMark[7];

// Lenient where no character can be forged: a lone continuation byte 0x80..0xBF stands for
// U+0080..U+00BF and an encoded surrogate passes. An overlong form or a lead byte whose following
// byte is not a continuation gives U+FFFD and consumes only the lead byte, so "C0 AF" can never
// become "/". Values beyond U+10FFFF give U+FFFD; U+10000.. give a surrogate pair.
class TUTF8ToUnicodeConverter : public TEncodingConverter {
  public:
    TUTF8ToUnicodeConverter();
    long Convert(unsigned char* dst, unsigned* written, unsigned dstMax, const unsigned char* src,
                 unsigned srcLen, unsigned* used) override;
};

// Surrogate pairs within one call's input become one 4-byte sequence; any other unit, a lone
// surrogate included, is encoded as its own code point.
class TUnicodeToUTF8Converter : public virtual TEncodingConverter {
  public:
    TUnicodeToUTF8Converter();
    long Convert(unsigned char* dst, unsigned* written, unsigned dstMax, const unsigned char* src,
                 unsigned srcLen, unsigned* used) override;
};

#endif
