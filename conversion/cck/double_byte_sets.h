// The plain double-byte sets of libvqcck31: Big5, GB 2312 (EUC-CN), GBK, KS C 5601 (EUC-KR) and
// Cp949. Only the tables are this library's; the conversion is the double-byte bases'.
#ifndef VQ_CONVERSION_CCK_DOUBLE_BYTE_SETS_H
#define VQ_CONVERSION_CCK_DOUBLE_BYTE_SETS_H

#include "double_byte_converter.h"

// Each character set gets two classes, one for each direction, and the base class decides which
// direction it is. The classes add no fields and no overrides: a constructor only hands the set's
// names and tables to its base, so picking a class means picking its tables. The constructors are
// defined in the source file because the tables are visible only there.
class TBIG5ToUnicodeEncodingConverter : public TDoubleByteToUnicodeEncodingConverter {
  public:
    TBIG5ToUnicodeEncodingConverter();
};

class TUnicodeToBIG5EncodingConverter : public TUnicodeToDoubleByteEncodingConverter {
  public:
    TUnicodeToBIG5EncodingConverter();
};

// Used both as the "GB2312" decoder and inside the HZ decoder, so a change to its tables reaches
// both.
class TEUCCNToUnicodeEncodingConverter : public TDoubleByteToUnicodeEncodingConverter {
  public:
    TEUCCNToUnicodeEncodingConverter();
};

// The HZ encoder holds one of these as its inner converter.
class TUnicodeToEUCCNEncodingConverter : public TUnicodeToDoubleByteEncodingConverter {
  public:
    TUnicodeToEUCCNEncodingConverter();
};

class TGBKToUnicodeEncodingConverter : public TDoubleByteToUnicodeEncodingConverter {
  public:
    TGBKToUnicodeEncodingConverter();
};

class TUnicodeToGBKEncodingConverter : public TUnicodeToDoubleByteEncodingConverter {
  public:
    TUnicodeToGBKEncodingConverter();
};

class TEUCKRToUnicodeEncodingConverter : public TDoubleByteToUnicodeEncodingConverter {
  public:
    TEUCKRToUnicodeEncodingConverter();
};

class TUnicodeToEUCKREncodingConverter : public TUnicodeToDoubleByteEncodingConverter {
  public:
    TUnicodeToEUCKREncodingConverter();
};

class TCP949ToUnicodeEncodingConverter : public TDoubleByteToUnicodeEncodingConverter {
  public:
    TCP949ToUnicodeEncodingConverter();
};

class TUnicodeToCP949EncodingConverter : public TUnicodeToDoubleByteEncodingConverter {
  public:
    TUnicodeToCP949EncodingConverter();
};

#endif
