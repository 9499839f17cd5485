/* The Japanese converter library libvqjpn31: EUC-JP, Shift_JIS and ISO-2022-JP to and from UCS-2,
 * one detector per encoding, and the static set through which a program that links the library
 * registers its converters. Every factory returns a new object (release it with its Release
 * operation) or NULL when memory is short. C header. */
#ifndef VQ_VQJPN31_H
#define VQ_VQJPN31_H

#include "nls.h"

#ifdef __cplusplus
class TAutoDetector;
extern "C" {
#else
typedef struct TAutoDetector TAutoDetector;
#endif

TEncodingConverter* NEWEUCJPTOUNICODEENCODINGCONVERTER(void);
TEncodingConverter* NEWUNICODETOEUCJPENCODINGCONVERTER(void);
TEncodingConverter* NEWSJISTOUNICODEENCODINGCONVERTER(void);
TEncodingConverter* NEWUNICODETOSJISENCODINGCONVERTER(void);
TEncodingConverter* NEWISO2022JPTOUNICODEENCODINGCONVERTER(void);
TEncodingConverter* NEWUNICODETOISO2022JPENCODINGCONVERTER(void);

/* Detectors; reached only by these names (through the registry files). */
TAutoDetector* NEWEUCJPDETECTOR(void);
TAutoDetector* NEWSHIFTJISDETECTOR(void);
TAutoDetector* NEWJISDETECTOR(void);

/* The static set: 6 rows, then an all-null row. _STATICLINK_VQJPN_ holds its address. */
extern NLS_StaticConverterEntry _EXPORT_STATICLINK_VQJPN_[];
extern NLS_StaticConverterEntry* _STATICLINK_VQJPN_;

#ifdef __cplusplus
}
#endif

#endif
