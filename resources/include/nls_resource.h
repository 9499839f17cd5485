/* The resource-bundle library's C interface: the bundle search path, property bundles opened
 * for a locale or an Accept-Language text with fallback to more general bundles and the
 * default locale, and message strings that travel as one line of text and are formatted later.
 * Every status-returning function returns one of the values below or of nls_status.h:
 *   1 success; 2 success, the text was cut to the caller's buffer; 4 success through a more
 *   general bundle or the default locale; negative values are errors.
 * The library prints nothing and takes no lock of its own: the search path, the bundle cache and
 * the open archive are process-wide, so calls must not overlap from several threads. C header:
 * in C, Locale and UnicodeString are incomplete types reached through pointers only.
 * A process cannot use this library and libzip together: both export zip_open, zip_close and
 * zip_stat (res_zip.h).
 * Installed, the library converts through the data directory of its installation
 * (`pkg-config --variable=converterdatadir vqcnv31`) unless NLS_EncInitialize or
 * VQ_NLS_DATADIRECTORY names another. */
#ifndef VQRES_NLS_RESOURCE_H
#define VQRES_NLS_RESOURCE_H

#include <stdint.h>

#include "nls.h"

#define NLS_MESSAGE_FORMAT_ERROR (-1019L) /* the message pattern could not be used */
#define NLS_KEY_NOT_FOUND (-1202L)        /* the key is in no bundle of the chain */

/* Argument types of NLS_NewMessageString; NLS_MSG_END ends the list. */
#define NLS_MSG_DATE 0   /* double: milliseconds since 1970-01-01 00:00 UTC */
#define NLS_MSG_DOUBLE 1 /* double */
#define NLS_MSG_LONG 2   /* int32_t (read as a 32-bit int: pass an int32_t, not a long) */
#define NLS_MSG_STRING 3 /* const UnicodeString* */
#define NLS_MSG_END (-1)
#define NLS_MSG_MAX_ARGUMENTS 11

#ifdef __cplusplus
class Locale;
class UnicodeString;
class PropertyResourceBundle;
class MessageString;
extern "C" {
#else
typedef struct Locale Locale;
typedef struct UnicodeString UnicodeString;
typedef struct PropertyResourceBundle PropertyResourceBundle;
typedef struct MessageString MessageString;
#endif

/* ---- Set-up and search path ---- */

/* Installs `lock` (when not NULL) as the process-wide lock of the conversion and Unicode
 * libraries, and sets the search path text to `directory` (NULL or empty: $CLASSPATH, else
 * "./"). Elements are separated by ':'; each is a directory or a ".jar" archive. Returns 1. */
long NLS_ResInitialize(const MutexImplementation* lock, const char* directory);
/* Frees the search path and every cached bundle; delete every bundle handle first. Returns 1. */
long NLS_ResTerminate(void);
/* Appends an element to the search path (NULL or empty counts as "."). NLS_PARAM_ERROR for
 * NULL; 1, or NLS_MEMORY_ALLOCATION_FAILED. */
long NLS_ResAddSearchPath(const char* element);
/* The search path text (owned by the library). */
const char* NLS_ResGetSearchPath(void);

/* ---- One-shot lookups through an Accept-Language text ---- */

/* A new UnicodeString holding the value (delete it), or NULL when an argument is NULL, no
 * bundle opens, the key is missing or memory runs out. */
UnicodeString* NLS_PropertyResourceGetUnicodeResource(const char* bundleName,
                                                      const char* acceptLanguage, const char* key);
/* The value as a new text in `encoding` (free with NLS_PropertyResourceBundleDeleteChar), or
 * NULL as above. NULL or empty encoding: the bundle's "$TARGET_ENCODING$" value, else
 * ISO_8859-1:1987. */
char* NLS_PropertyResourceGetCharResource(const char* bundleName, const char* acceptLanguage,
                                          const char* key, const char* encoding);

/* ---- Bundles ---- */

/* 1 when the bundle opens for exactly that locale (NULL: the default locale), else 0. */
int NLS_PropertyResourceBundleExists(const char* bundleName, const Locale* locale);
/* Opens the bundle for the locale (NULL: the default locale), falling back to more general
 * bundles and to the default locale. On 1 or 4 stores the handle in *bundle; otherwise leaves
 * *bundle alone and returns the status (NLS_FUNCTION_FAILED when no form of the bundle exists).
 * A NULL or empty bundle name gives NLS_PARAM_ERROR. */
long NLS_NewPropertyResourceBundle(PropertyResourceBundle** bundle, const char* bundleName,
                                   const Locale* locale);
/* The same, trying the languages of an Accept-Language text in order of preference; a NULL or
 * empty bundle name or Accept-Language text gives NLS_PARAM_ERROR. */
long NLS_NewPropertyResourceBundleFromAcceptLanguage(PropertyResourceBundle** bundle,
                                                     const char* bundleName,
                                                     const char* acceptLanguage);
long NLS_DeletePropertyResourceBundle(PropertyResourceBundle* bundle);
/* Assigns the value to *result: 1, or NLS_KEY_NOT_FOUND (result unchanged). */
long NLS_PropertyResourceBundleGetString(PropertyResourceBundle* bundle, const char* key,
                                         UnicodeString* result);
/* Copies the value into buffer (capacity units, always zero-filled and zero-terminated) and its
 * length into *length (when not NULL): 1, or 2 when it was cut to capacity - 1 units.
 * NLS_PARAM_ERROR for a capacity of 0; NLS_KEY_NOT_FOUND leaves the buffer untouched. */
long NLS_PropertyResourceBundleGetStringUniChar(PropertyResourceBundle* bundle, const char* key,
                                                uint16_t* buffer, unsigned int capacity,
                                                unsigned int* length);
/* The value as a new text in `encoding` (rules of NLS_PropertyResourceGetCharResource), or
 * NULL when the handle or key is NULL or the key is missing. */
char* NLS_PropertyResourceBundleGetChar(PropertyResourceBundle* bundle, const char* key,
                                        const char* encoding);
/* The value's length in 16-bit units: 1, or NLS_KEY_NOT_FOUND. */
long NLS_PropertyResourceBundleGetStringLength(PropertyResourceBundle* bundle, const char* key,
                                               unsigned int* length);
/* Release results of the functions above; NULL is ignored. */
void NLS_PropertyResourceBundleDeleteChar(char* text);
void NLS_PropertyResourceBundleDeleteUniChar(uint16_t* units);

/* ---- Message strings ---- */

/* A message of a bundle key and up to 11 arguments given as (type, value) pairs ended by
 * NLS_MSG_END; NLS_PARAM_ERROR for a NULL or empty name or key, or an unknown type. */
long NLS_NewMessageString(MessageString** message, const char* bundleName, const char* key, ...);
/* A message from its export text (kept as given). */
long NLS_NewMessageStringFromExportFormat(MessageString** message, const char* exportText);
long NLS_DeleteMessageString(MessageString* message);
/* The one-line export text (owned by the message), or NULL for a NULL handle. */
const char* NLS_MessageStringGetExportFormat(MessageString* message);
/* Formats the message for the locale (NULL: the default locale) into *result and returns the
 * message's status: NLS_KEY_NOT_FOUND, NLS_FUNCTION_FAILED or NLS_MESSAGE_FORMAT_ERROR leave an
 * empty result. */
long NLS_MessageStringGetStringFromLocale(MessageString* message, const Locale* locale,
                                          UnicodeString* result);
/* The same for the most preferred language of an Accept-Language text. */
long NLS_MessageStringGetStringFromAcceptLanguage(MessageString* message,
                                                  const char* acceptLanguage,
                                                  UnicodeString* result);

#ifdef __cplusplus
}
#endif

#endif
