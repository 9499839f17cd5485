/* Accept-Language handling that the resource-bundle library expects from the platform's shared
 * Unicode library: splitting a header value into language tags by preference, and making a
 * locale from one tag. C header; in C, Locale is an incomplete type. */
#ifndef VQ_NLS_LOCALE_SPEC_H
#define VQ_NLS_LOCALE_SPEC_H

#define NLS_ACCEPT_LANG_MAX 16      /* tags NLS_AcceptLangList returns at most */
#define NLS_ACCEPT_LANG_TAG_SIZE 18 /* bytes of one tag, its NUL included */

#ifdef __cplusplus
class Locale;
extern "C" {
#else
typedef struct Locale Locale;
#endif

/* Splits an Accept-Language value into at most `maxTags` (and NLS_ACCEPT_LANG_MAX) language
 * tags, highest quality first (equal qualities keep their order), and returns their count.
 * Items are separated by commas; "tag;q=value" gives the quality (1 when missing). Items with
 * q=0, a malformed quality, "*", or a tag that is not a language range (letters, then
 * "-"-joined subtags of letters and digits, at most 17 bytes) are left out. */
int NLS_AcceptLangList(const char* acceptLanguage, int maxTags,
                       char tags[][NLS_ACCEPT_LANG_TAG_SIZE]);

/* A new locale for a language tag: "de-CH" gives de_CH (language in lower case, the other
 * subtags in upper case, joined by '_'). NULL for anything that is not a language range.
 * Released with NLS_DeleteLocale. */
Locale* NLS_NewNamedLocaleFromLocaleSpec(const char* tag);
void NLS_DeleteLocale(Locale* locale);

#ifdef __cplusplus
}
#endif

#endif
