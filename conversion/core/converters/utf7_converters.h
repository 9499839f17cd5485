// UTF-7 (RFC 2152, optional characters written directly) into and out of UCS-2. Both directions
// keep an open base64 run between calls, so a text cut anywhere converts as it does whole; the
// run ends where the text says so, at finish() (the end of the text) or at Reset.
#ifndef VQ_CONVERSION_UTF7_CONVERTERS_H
#define VQ_CONVERSION_UTF7_CONVERTERS_H

#include "t_encoding_converter.h"
#include "utf7_codec.h"

class TUTF7ToUnicodeConverter : public TEncodingConverter {
  public:
    TUTF7ToUnicodeConverter();
    long Convert(unsigned char* dst, unsigned* written, unsigned dstMax, const unsigned char* src,
                 unsigned srcLen, unsigned* used) override;
    long finish(unsigned char* dst, unsigned* written, unsigned dstMax) override;
    void Reset() override { run_ = UTF7Run{}; }

  private:
    UTF7Run run_;
};

class TUnicodeToUTF7Converter : public TEncodingConverter {
  public:
    TUnicodeToUTF7Converter();
    long Convert(unsigned char* dst, unsigned* written, unsigned dstMax, const unsigned char* src,
                 unsigned srcLen, unsigned* used) override;
    long finish(unsigned char* dst, unsigned* written, unsigned dstMax) override;
    void Reset() override { run_ = UTF7Run{}; }

  private:
    UTF7Run run_;
};

#endif
