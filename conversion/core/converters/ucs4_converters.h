// UCS-4 (32-bit words in machine order) into and out of UCS-2.
#ifndef VQ_CONVERSION_UCS4_CONVERTERS_H
#define VQ_CONVERSION_UCS4_CONVERTERS_H

#include "t_encoding_converter.h"

// Words U+10000..U+10FFFF become surrogate pairs and larger words U+FFFD: keeping the low 16 bits
// would turn U+1003C into "<".
class TUCS4ToUnicodeConverter : public TEncodingConverter {
  public:
    TUCS4ToUnicodeConverter();
    long Convert(unsigned char* dst, unsigned* written, unsigned dstMax, const unsigned char* src,
                 unsigned srcLen, unsigned* used) override;
};

class TUnicodeToUCS4Converter : public virtual TEncodingConverter {
  public:
    TUnicodeToUCS4Converter();
    long Convert(unsigned char* dst, unsigned* written, unsigned dstMax, const unsigned char* src,
                 unsigned srcLen, unsigned* used) override;
};

#endif
