// HZ (hz-gb-2312) to and from UCS-2: "~{" and "~}" switch between ASCII and GB 2312, "~~" is a
// tilde and "~" before a line break continues the line. Each character goes through an inner
// EUC-CN converter of this library. The mode persists from call to call.
#ifndef VQ_CONVERSION_CCK_HZ_CONVERTERS_H
#define VQ_CONVERSION_CCK_HZ_CONVERTERS_H

#include <cstdint>

#include "stateful_converter.h"

enum : uint16_t {
    kHzStateAscii = 1,
    kHzStateGB = 2,
};

// Convert gives -1304 when the source ends inside a character or "~" sequence, and also when the
// room runs short.
class THZToUnicodeEncodingConverter : public TStatefulDecoder {
  public:
    THZToUnicodeEncodingConverter();
    void Reset() override;  // ASCII mode

  protected:
    Control readControl(const unsigned char* p, unsigned left) override;
    bool decodeCharacter(unsigned char* scratch, const unsigned char* p, unsigned left,
                         uint16_t* unit, unsigned* taken) override;
};

class TUnicodeToHZEncodingConverter : public TStatefulEncodingConverter {
  public:
    TUnicodeToHZEncodingConverter();
    void Reset() override;  // ASCII mode
    long TargetBufferSize(const unsigned char* src, unsigned srcLen, unsigned* size) override;
    // A call that ends in GB mode writes no "~}". 2 when the call stopped for lack of room.
    long Convert(unsigned char* dst, unsigned* written, unsigned dstMax, const unsigned char* src,
                 unsigned srcLen, unsigned* used) override;
};

#endif
