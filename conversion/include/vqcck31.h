/* The Chinese and Korean converter library libvqcck31: Big5, GB 2312 (EUC-CN), GBK, KS C 5601
 * (EUC-KR), Cp949, EUC-TW (CNS 11643 planes 1-3), ISO-2022-CN, HZ and ISO-2022-KR to and from
 * UCS-2, and the static set through which a program that links the library registers them.
 * Every factory returns a new converter (release it with its ReleaseEncodingConverter) or NULL
 * when memory is short. C header. */
#ifndef VQ_VQCCK31_H
#define VQ_VQCCK31_H

#include "nls.h"

#ifdef __cplusplus
extern "C" {
#endif

TEncodingConverter* NEWBIG5TOUNICODEENCODINGCONVERTER(void);
TEncodingConverter* NEWUNICODETOBIG5ENCODINGCONVERTER(void);
/* GB 2312 in its EUC form, registered as "GB2312". */
TEncodingConverter* NEWGB23121TOUNICODEENCODINGCONVERTER(void);
TEncodingConverter* NEWUNICODETOGB23121ENCODINGCONVERTER(void);
/* EUC-TW, registered as "cns11643_1". */
TEncodingConverter* NEWCNS116431TOUNICODEENCODINGCONVERTER(void);
TEncodingConverter* NEWUNICODETOCNS116431ENCODINGCONVERTER(void);
TEncodingConverter* NEWGBKTOUNICODEENCODINGCONVERTER(void);
TEncodingConverter* NEWUNICODETOGBKENCODINGCONVERTER(void);
TEncodingConverter* NEWHZTOUNICODEENCODINGCONVERTER(void);
TEncodingConverter* NEWUNICODETOHZENCODINGCONVERTER(void);
/* One decoder reads both ISO-2022-CN forms; there is one encoder per form. */
TEncodingConverter* NEWISO2022CNTOUNICODEENCODINGCONVERTER(void);
TEncodingConverter* NEWUNICODETOISO2022CNGBENCODINGCONVERTER(void);
TEncodingConverter* NEWUNICODETOISO2022CNCNSENCODINGCONVERTER(void);
/* KS C 5601 in its EUC form, registered as "KS_C_5601-1987". */
TEncodingConverter* NEWKSC5601TOUNICODEENCODINGCONVERTER(void);
TEncodingConverter* NEWUNICODETOKSC5601ENCODINGCONVERTER(void);
TEncodingConverter* NEWCP949TOUNICODEENCODINGCONVERTER(void);
TEncodingConverter* NEWUNICODETOCP949ENCODINGCONVERTER(void);
TEncodingConverter* NEWISO2022KRTOUNICODEENCODINGCONVERTER(void);
TEncodingConverter* NEWUNICODETOISO2022KRENCODINGCONVERTER(void);

/* The static set: 19 rows, then an all-null row. _STATICLINK_VQCCK_ holds its address. */
extern NLS_StaticConverterEntry _EXPORT_STATICLINK_VQCCK_[];
extern NLS_StaticConverterEntry* _STATICLINK_VQCCK_;

#ifdef __cplusplus
}
#endif

#endif
