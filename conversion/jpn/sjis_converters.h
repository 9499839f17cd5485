// The Shift_JIS converters: the double-byte bases run over the generated Shift_JIS tables.
#ifndef VQ_CONVERSION_JPN_SJIS_CONVERTERS_H
#define VQ_CONVERSION_JPN_SJIS_CONVERTERS_H

#include "double_byte_converter.h"

class TSJISToUnicodeEncodingConverter : public TDoubleByteToUnicodeEncodingConverter {
  public:
    TSJISToUnicodeEncodingConverter();
};

class TUnicodeToSJISEncodingConverter : public TUnicodeToDoubleByteEncodingConverter {
  public:
    TUnicodeToSJISEncodingConverter();
};

#endif
