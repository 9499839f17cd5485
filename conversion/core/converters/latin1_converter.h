// TLatin1EncodingConverter: ISO 8859-1 into and out of UCS-2, one class for both directions.
#ifndef VQ_CONVERSION_LATIN1_CONVERTER_H
#define VQ_CONVERSION_LATIN1_CONVERTER_H

#include "t_encoding_converter.h"

class TLatin1EncodingConverter : public TEncodingConverter {
  public:
    TLatin1EncodingConverter(const char* fromName, const char* toName, unsigned short bufferFactor,
                             char direction);
    long ConvertToUnicode(unsigned char* dst, unsigned* written, unsigned dstMax,
                          const unsigned char* src, unsigned srcLen, unsigned* used) override;
    // Units above U+00FF become "?": keeping only the low byte would turn characters such as
    // U+0141 or U+FF1C into unrelated ASCII ("A", "<") that filters downstream trust.
    long ConvertFromUnicode(unsigned char* dst, unsigned* written, unsigned dstMax,
                            const unsigned char* src, unsigned srcLen, unsigned* used) override;
};

#endif
