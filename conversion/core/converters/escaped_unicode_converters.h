// ESCAPED_UNICODE: text with every unit outside printable ASCII (and tab, LF, CR) written as
// "\uXXXX", into and out of UCS-2.
#ifndef VQ_CONVERSION_ESCAPED_UNICODE_CONVERTERS_H
#define VQ_CONVERSION_ESCAPED_UNICODE_CONVERTERS_H

#include "t_encoding_converter.h"

class TEUCSToUnicodeConverter : public TEncodingConverter {
  public:
    TEUCSToUnicodeConverter();
    long Convert(unsigned char* dst, unsigned* written, unsigned dstMax, const unsigned char* src,
                 unsigned srcLen, unsigned* used) override;
};

class TUnicodeToEUCSConverter : public virtual TEncodingConverter {
  public:
    TUnicodeToEUCSConverter();
    long Convert(unsigned char* dst, unsigned* written, unsigned dstMax, const unsigned char* src,
                 unsigned srcLen, unsigned* used) override;
    // The upper-case hexadecimal digit of the low four bits.
    virtual char toHex(unsigned short value);
};

#endif
