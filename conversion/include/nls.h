/* The C interface of the encoding conversion library: initialisation, converters, converter lists,
 * encoding names and detection. Every function returns a status of nls_status.h unless it says
 * otherwise. C header; C++ callers also get the classes other libraries call, EncodingConverter
 * and NLSMutex (encoding_converter.h, nls_mutex.h). */
#ifndef VQ_NLS_H
#define VQ_NLS_H

#include "nls_autodetect.h"
#include "nls_status.h"

#ifdef __cplusplus
class EncodingConverter;
class EncondingConverterList;
class TEncodingConverter;
extern "C" {
#else
/* Opaque to C callers. */
typedef struct EncodingConverter EncodingConverter;
typedef struct EncondingConverterList EncondingConverterList;
typedef struct TEncodingConverter TEncodingConverter;
#endif

/* The application's process-wide lock. The library keeps a copy of the record and calls the
 * functions with the context; it never takes the lock twice on one thread, so a plain mutex fits.
 */
typedef struct MutexImplementation {
    void* context;
    void (*lock)(void* context);
    void (*unlock)(void* context);
} MutexImplementation;

/* One row of a statically linked converter set. A set ends with a row whose factoryName is NULL. */
typedef TEncodingConverter* (*NLS_ConverterFactory)(void);
typedef struct NLS_StaticConverterEntry {
    const char* source;
    const char* target;
    const char* factoryName;
    NLS_ConverterFactory factory;
} NLS_StaticConverterEntry;

/* ---- Initialisation ---- */

/* Installs a copy of `lock` (when not NULL), sets the data directory (`dataDirectory`, else
 * $VQ_NLS_DATADIRECTORY, else the current directory; "conv31/" is appended) and builds a new
 * registry. An installed shared library needs neither: without them it uses the data directory
 * of its own installation (`pkg-config --variable=converterdatadir vqcnv31`). Converter libraries
 * are loaded only from a directory given by the argument or the variable or from the
 * installation's, never from the current directory. Returns 1 always; a registry that could not
 * be built shows later as NLS_ENCODING_NOT_FOUND. */
long NLS_EncInitialize(const MutexImplementation* lock, const char* dataDirectory);

/* Destroys every registry and releases the lock copy. Converters and lists must be deleted first.
 * Returns 1. */
long NLS_EncTerminate(void);

/* Registers a statically linked converter set (rows are copied). NULL gives NLS_PARAM_ERROR. */
long NLS_RegisterStaticLibrary(NLS_StaticConverterEntry* rows);

/* ---- Converters ---- */

/* Non-zero when a converter from `from` to `to` exists, directly or through UCS-2. */
int NLS_EncodingConverterExists(const char* from, const char* to);

/* Creates a converter into *out (freed with NLS_DeleteEncodingConverter). On failure *out is NULL
 * and the result says why: NLS_ENCODING_NOT_FOUND, NLS_NO_FROM_ENCODING, NLS_NO_TO_ENCODING,
 * NLS_MEMORY_ALLOCATION_FAILED or NLS_PARAM_ERROR. */
long NLS_NewEncodingConverter(const char* from, const char* to, EncodingConverter** out);

long NLS_DeleteEncodingConverter(EncodingConverter* converter);

/* One-shot conversion; nothing is kept. *written receives the bytes written. */
long NLS_ConvertBuffer(const char* from, const char* to, const unsigned char* src, unsigned srcLen,
                       unsigned char* dst, unsigned dstMax, unsigned* written);

/* Converts `src`; unconsumed bytes are kept as the remainder but not prepended to the next call.
 * Like the streaming form below, a text given in pieces ends with NLS_ConverterGetOverflow. */
long NLS_ConvertStreamBuffer(EncodingConverter* converter, const unsigned char* src,
                             unsigned srcLen, unsigned char* dst, unsigned dstMax,
                             unsigned* written);

/* The streaming form: the remainder of the previous call is converted ahead of `src`. A stream
 * ends with NLS_ConverterGetOverflow, which writes what a stateful encoder held back for
 * characters that might have followed (the last bits of an open UTF-7 run): without that call
 * those bytes are lost. ISO-2022-JP returns to ASCII at the end of every call, so its pieces may
 * hold more escape sequences than one call over the whole text writes (the same text). */
long NLS_ConvertStreamBufferContinuous(EncodingConverter* converter, const unsigned char* src,
                                       unsigned srcLen, unsigned char* dst, unsigned dstMax,
                                       unsigned* written);

/* *size receives the room to give NLS_ConverterGetOverflow (remainder size x 7). */
long NLS_GetConversionOverflowSize(EncodingConverter* converter, unsigned* size);

/* Ends a stream: converts a kept remainder alone into dst when there is one; otherwise writes
 * what the converter still held back and ends the text. NLS_PARAM_ERROR with nothing written
 * when nothing was left, so a caller with little room calls it until then. */
long NLS_ConverterGetOverflow(EncodingConverter* converter, unsigned char* dst, unsigned dstMax,
                              unsigned* written);

long NLS_ResetEncodingConverter(EncodingConverter* converter);
long NLS_GetConversionRemSize(EncodingConverter* converter, unsigned* size);

/* Copies the unconsumed source bytes into dst and empties the remainder; 2 when they did not fit.
 */
long NLS_GetConversionRem(EncodingConverter* converter, unsigned char* dst, unsigned max,
                          unsigned* copied);

/* Target bytes needed to convert src (terminator included); 0 when no converter exists. */
unsigned NLS_GetResultBufferSize(const unsigned char* src, unsigned srcLen, const char* from,
                                 const char* to);

/* ---- Lists and names ---- */

/* Lists the converter pairs matching from/to (NULL or "*" match everything) into *out, freed with
 * NLS_DeleteEncodingConverterEnumeration. */
long NLS_NewEncodingConverterEnumeration(const char* from, const char* to,
                                         EncondingConverterList** out);
long NLS_DeleteEncodingConverterEnumeration(EncondingConverterList* list);
long NLS_CountEncodingConverters(EncondingConverterList* list, unsigned* count);

/* Copies pair `index` into from and to (64 bytes each suffice). */
long NLS_GetEncodingConverterListItem(EncondingConverterList* list, unsigned index, char* from,
                                      char* to);

/* The names below point into the registry and stay valid until NLS_EncTerminate; never free them.
 */

/* The canonical spelling of `name` ("*" for NULL, "" when the library cannot start or the name is
 * longer than 63 bytes). */
const char* NLS_GetNormalizedEncodingName(const char* name);

/* Canonical name of a Java encoding name, or NULL when unknown. */
const char* NLS_GetEncodingNameFromJava(const char* javaName);

/* Java name of a canonical encoding name, or NULL when unknown. */
const char* NLS_GetJavaEncodingName(const char* name);

/* ---- Detection ---- */

/* Guesses UTF-8, Shift_JIS, EUC-JP or ISO-2022-JP. Writes at most one result; NULL results or
 * maxResults 0 give NLS_PARAM_ERROR; nothing recognised gives -1016 with *count 0. */
long NLS_DetectEncodingForBuffer(const unsigned char* buf, unsigned len,
                                 _NLS_AUTO_DETECT_RESULT* results, unsigned maxResults,
                                 unsigned* count);

/* Always answers "ISO_8859-1:1987" with count 1. */
long NLS_DetectEncodingForUCS2(const unsigned short* buf, unsigned len,
                               _NLS_AUTO_DETECT_RESULT* results, unsigned maxResults,
                               unsigned* count);

#ifdef __cplusplus
}
#endif

/* Included last: both headers include this one and need what it declares above. */
#ifdef __cplusplus
#include "encoding_converter.h"
#include "nls_mutex.h"
#endif

#endif
