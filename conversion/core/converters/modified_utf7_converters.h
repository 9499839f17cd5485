// IMAP modified UTF-7 (mailbox names) into and out of UCS-2. Each converter keeps its shift state
// between calls; Reset leaves it alone.
#ifndef VQ_CONVERSION_MODIFIED_UTF7_CONVERTERS_H
#define VQ_CONVERSION_MODIFIED_UTF7_CONVERTERS_H

#include "t_encoding_converter.h"

class TModifiedUTF7ToUnicodeConverter : public TEncodingConverter {
  public:
    TModifiedUTF7ToUnicodeConverter();
    long Convert(unsigned char* dst, unsigned* written, unsigned dstMax, const unsigned char* src,
                 unsigned srcLen, unsigned* used) override;
    int shiftState() const { return shiftState_; }

  private:
    int shiftState_;  // 1 inside a base64 run
};

class TUnicodeToModifiedUTF7Converter : public TEncodingConverter {
  public:
    TUnicodeToModifiedUTF7Converter();
    long Convert(unsigned char* dst, unsigned* written, unsigned dstMax, const unsigned char* src,
                 unsigned srcLen, unsigned* used) override;
    int shiftState() const { return shiftState_; }

  private:
    int shiftState_;  // 1 inside a base64 run
};

#endif
