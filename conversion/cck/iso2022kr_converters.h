// ISO-2022-KR to and from UCS-2: the KS C 5601 designation once at the head of the text, SO and SI
// between ASCII and KS C 5601. Each character goes through an inner EUC-KR converter of this
// library. The shift state (and the encoder's header flag) persist from call to call.
#ifndef VQ_CONVERSION_CCK_ISO2022KR_CONVERTERS_H
#define VQ_CONVERSION_CCK_ISO2022KR_CONVERTERS_H

#include <cstdint>

#include "stateful_converter.h"

enum : uint16_t {
    kKrStateAscii = 1,
    kKrStateKsc = 2,  // KS C 5601 shifted in
};

// Convert gives 2 when the room runs short, -1304 when the source ends inside a character or
// escape.
class TISO2022KRToUnicodeEncodingConverter : public TStatefulDecoder {
  public:
    TISO2022KRToUnicodeEncodingConverter();
    void Reset() override;  // ASCII

  protected:
    Control readControl(const unsigned char* p, unsigned left) override;
    bool decodeCharacter(unsigned char* scratch, const unsigned char* p, unsigned left,
                         uint16_t* unit, unsigned* taken) override;
};

class TUnicodeToISO2022KREncodingConverter : public TStatefulEncodingConverter {
  public:
    TUnicodeToISO2022KREncodingConverter();
    void Reset() override;  // ASCII, and the designation is due again
    long TargetBufferSize(const unsigned char* src, unsigned srcLen, unsigned* size) override;
    // The designation is written by the first call after Reset; no closing SI. 2 when the call
    // stopped for lack of room.
    long Convert(unsigned char* dst, unsigned* written, unsigned dstMax, const unsigned char* src,
                 unsigned srcLen, unsigned* used) override;
    bool headerWritten() const { return headerWritten_ != 0; }

  private:
    uint16_t headerWritten_;
};

#endif
