/* The seam between the info tree and the local character-set layer (local_charset.h).
 * Conversion goes through localToUTF8 and UTF8ToLocal unless other converters are installed. */
#ifndef VQ_CHARSET_SEAM_H
#define VQ_CHARSET_SEAM_H

#ifdef __cplusplus
extern "C" {
#endif

/* Returns a new heap string (freed with free) holding the converted text; null only for null. */
typedef char* (*VqCharsetConverter)(const char* text);

/* Installs the converters local -> UTF-8 and UTF-8 -> local; a null argument restores the
 * local character-set layer for that direction. */
void vqSetCharsetConverters(VqCharsetConverter localToUtf8, VqCharsetConverter utf8ToLocal);

/* Converts through the installed converter, or through the local character-set layer. */
char* vqCharsetToUTF8(const char* text);
char* vqCharsetToLocal(const char* text);

#ifdef __cplusplus
}
#endif

#endif
