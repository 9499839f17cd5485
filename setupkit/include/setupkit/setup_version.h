/* Comparison of product versions, build numbers, revisions and security levels, and the
 * conversion of escaped line breaks in message texts. */
#ifndef VQ_SETUP_VERSION_H
#define VQ_SETUP_VERSION_H

#ifdef __cplusplus
extern "C" {
#endif

/* -1 when version `a` is older than `b`, 0 when the same, 1 when newer. Null counts as "4.0".
 * With one major digit the minor value has two digits (".5" is 50), and a version with a suffix
 * is older than the same version without one. */
int setupVersionCompare(const char* a, const char* b);

/* -1, 0 or 1 for build numbers "<year>.<build>"; two-digit years below 90 are 20xx. */
int setupBuildCompare(const char* a, const char* b);

/* Negative, 0 or positive: revisions compared as text without regard to case; null is "0". */
int setupRevisionCompare(const char* a, const char* b);

/* Positive when `a` sorts before `b` (case ignored); null is "{none}". */
int setupSecurityCompare(const char* a, const char* b);

/* A new heap string (freed with free) with each blank + backslash + 'n' turned into a line feed;
 * null for null. */
char* setupRawText2String(const char* text);

#ifdef __cplusplus
}
#endif

#endif
