// UTF-7 (RFC 2152, optional characters written directly) into and out of UCS-2. Neither direction
// keeps state between calls: the end of each call's input ends a base64 run.
#ifndef VQ_CONVERSION_UTF7_CONVERTERS_H
#define VQ_CONVERSION_UTF7_CONVERTERS_H

#include "t_encoding_converter.h"

class TUTF7ToUnicodeConverter : public TEncodingConverter {
  public:
    TUTF7ToUnicodeConverter();
    long Convert(unsigned char* dst, unsigned* written, unsigned dstMax, const unsigned char* src,
                 unsigned srcLen, unsigned* used) override;
};

class TUnicodeToUTF7Converter : public TEncodingConverter {
  public:
    TUnicodeToUTF7Converter();
    long Convert(unsigned char* dst, unsigned* written, unsigned dstMax, const unsigned char* src,
                 unsigned srcLen, unsigned* used) override;
};

#endif
