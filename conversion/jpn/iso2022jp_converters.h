// The ISO-2022-JP converters: escape sequences and the shift state are handled here, every
// character goes through an inner Shift_JIS converter of this library (JIS X 0212, which Shift_JIS
// cannot carry, is read through the JIS X 0212 table instead).
#ifndef VQ_CONVERSION_JPN_ISO2022JP_CONVERTERS_H
#define VQ_CONVERSION_JPN_ISO2022JP_CONVERTERS_H

#include <cstdint>

#include "t_encoding_converter.h"

// Shift states, kept in the converter from call to call; Reset leaves them alone.
enum : uint16_t {
    kJisStateAscii = 1,     // ASCII and JIS X 0201 Roman
    kJisStateJis0208 = 2,   // JIS X 0208 (1978 and 1983)
    kJisStateKatakana = 3,  // JIS X 0201 katakana
    kJisStateJis0212 = 4,   // JIS X 0212
};

class TISO2022JPToUnicodeEncodingConverter : public TEncodingConverter {
  public:
    TISO2022JPToUnicodeEncodingConverter();
    ~TISO2022JPToUnicodeEncodingConverter() override;
    // The inner decoder's answer.
    long TargetBufferSize(const unsigned char* src, unsigned srcLen, unsigned* size) override;
    long Convert(unsigned char* dst, unsigned* written, unsigned dstMax, const unsigned char* src,
                 unsigned srcLen, unsigned* used) override;
    uint16_t shiftState() const { return shiftState_; }

  private:
    // Decodes the collected Shift_JIS bytes into dst + *out and empties the collection; returns
    // the inner decoder's status.
    long flushCollected(unsigned char* dst, unsigned dstMax, unsigned* out,
                        const unsigned char* bytes, unsigned* count);

    uint16_t shiftState_;
    TEncodingConverter* inner_;
};

class TUnicodeToISO2022JPEncodingConverter : public TEncodingConverter {
  public:
    TUnicodeToISO2022JPEncodingConverter();
    ~TUnicodeToISO2022JPEncodingConverter() override;
    // 4 x the inner encoder's answer + 6.
    long TargetBufferSize(const unsigned char* src, unsigned srcLen, unsigned* size) override;
    long Convert(unsigned char* dst, unsigned* written, unsigned dstMax, const unsigned char* src,
                 unsigned srcLen, unsigned* used) override;
    uint16_t shiftState() const { return shiftState_; }

  private:
    uint16_t shiftState_;
    TEncodingConverter* inner_;
};

#endif
