// The EUC-JP converters: JIS X 0208, JIS X 0201 katakana (0x8E) and JIS X 0212 (0x8F) to and from
// UCS-2 through their own table look-ups.
#ifndef VQ_CONVERSION_JPN_EUCJP_CONVERTERS_H
#define VQ_CONVERSION_JPN_EUCJP_CONVERTERS_H

#include "t_encoding_converter.h"
#include "utf8_one_pass.h"

class TEUCJPToUnicodeEncodingConverter : public TEncodingConverter, public TIntoUtf8 {
  public:
    TEUCJPToUnicodeEncodingConverter();
    // The buffer size is the base's: 2 x srcLen + 2.
    // Needs 4 bytes of room per character; a character cut off by the end of the source is left
    // for the next call (-1304).
    long Convert(unsigned char* dst, unsigned* written, unsigned dstMax, const unsigned char* src,
                 unsigned srcLen, unsigned* used) override;
    bool convertIntoUtf8(unsigned char* dst, unsigned* written, const unsigned char* src,
                         unsigned srcLen, unsigned* used, long* result) override;
};

class TUnicodeToEUCJPEncodingConverter : public TEncodingConverter {
  public:
    TUnicodeToEUCJPEncodingConverter();
    // 2 x srcLen + 1.
    long TargetBufferSize(const unsigned char* src, unsigned srcLen, unsigned* size) override;
    // JIS X 0208/0201 first, then JIS X 0212 after 0x8F, else "?"; a character whose bytes and
    // the terminator do not fit stops the call with status 2.
    long Convert(unsigned char* dst, unsigned* written, unsigned dstMax, const unsigned char* src,
                 unsigned srcLen, unsigned* used) override;
};

#endif
