/* The single-byte converter library libvqsb31: one factory per character set and direction, and
 * the static set through which a program that links the library registers it. Every factory
 * returns a new converter (release it with its ReleaseEncodingConverter) or NULL when memory is
 * short. C header. */
#ifndef VQ_VQSB31_H
#define VQ_VQSB31_H

#include "nls.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VQ_SB_FACTORY_PAIR(SHORT)                                     \
    TEncodingConverter* NEW##SHORT##TOUNICODEENCODINGCONVERTER(void); \
    TEncodingConverter* NEWUNICODETO##SHORT##ENCODINGCONVERTER(void);
VQ_SB_FACTORY_PAIR(LATIN2)
VQ_SB_FACTORY_PAIR(LATIN3)
VQ_SB_FACTORY_PAIR(LATIN4)
VQ_SB_FACTORY_PAIR(LATIN5)
VQ_SB_FACTORY_PAIR(LATIN6)
VQ_SB_FACTORY_PAIR(LATIN7)
VQ_SB_FACTORY_PAIR(LATIN8)
VQ_SB_FACTORY_PAIR(LATIN9)
VQ_SB_FACTORY_PAIR(LATIN15)
VQ_SB_FACTORY_PAIR(SYMBOL)
VQ_SB_FACTORY_PAIR(DINGBAT)
VQ_SB_FACTORY_PAIR(CP1250)
VQ_SB_FACTORY_PAIR(CP1251)
VQ_SB_FACTORY_PAIR(CP1252)
VQ_SB_FACTORY_PAIR(CP1253)
VQ_SB_FACTORY_PAIR(CP1254)
VQ_SB_FACTORY_PAIR(CP1255)
VQ_SB_FACTORY_PAIR(CP1256)
VQ_SB_FACTORY_PAIR(CP1257)
VQ_SB_FACTORY_PAIR(CP1258)
VQ_SB_FACTORY_PAIR(CP874)
VQ_SB_FACTORY_PAIR(CP866)
VQ_SB_FACTORY_PAIR(KOI8R)
#undef VQ_SB_FACTORY_PAIR

/* The static set: 46 rows, then an all-null row. _STATICLINK_VQSB_ holds its address. */
extern NLS_StaticConverterEntry _EXPORT_STATICLINK_VQSB_[];
extern NLS_StaticConverterEntry* _STATICLINK_VQSB_;

/* The address of _EXPORT_STATICLINK_VQSB_, for NLS_RegisterStaticLibrary. */
NLS_StaticConverterEntry* NLS_GetSingleByteStaticConverterRegistry(void);

#ifdef __cplusplus
}
#endif

#endif
