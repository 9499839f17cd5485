/* The local character set (the one the process's locale reads and writes) and conversion between
 * it and UTF-8, the form the configuration directory stores. Every text returned here is a new
 * heap string freed with free (or setupFree). C header. */
#ifndef VQ_LOCAL_CHARSET_H
#define VQ_LOCAL_CHARSET_H

#ifdef __cplusplus
extern "C" {
#endif

/* The locale table: lines "<locale>:<blanks><character set>"; empty lines and lines beginning
 * with '!' are remarks. */
extern const char CHARCONVTABLE[];

/* The name setlocale(LC_CTYPE, "") gives (which also sets the process's character-type locale
 * from the environment), or "C" when that is null or empty. */
char* GetNormalizedLocaleName(void);

/* The character set the table gives for `locale`: the exact name without regard to case, then
 * the part before the first '_', else "ISO_8859-1:1987". A null locale counts as "C". */
char* GetCharsetFromLocale(char* locale);

/* The process's local character set: "UTF-8" when the locale's codeset is UTF-8, otherwise the
 * table's set for the locale's name. Sets the character-type locale as GetNormalizedLocaleName. */
char* getLocalCharset(void);

/* `text` from the local character set to UTF-8: null for null, a copy when the local set is UTF-8
 * or the conversion library cannot start. Undecodable bytes follow the Unicode library's rules. */
char* localToUTF8(const char* text);

/* `text` from UTF-8 to the local character set: null for null; a text without a byte of 0x80 or
 * more is copied unchanged without starting the conversion library. */
char* UTF8ToLocal(const char* text);

/* 1 when some byte has the value 0x80 or more, else 0 (also for null). */
int hasHighBit(const char* text);

/* 1 when no byte has the value 0x80 or more, also for null; else 0. */
int isAsciiBuffer(const unsigned char* text);

#ifdef __cplusplus
}
#endif

#endif
