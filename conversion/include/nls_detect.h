/* Japanese encoding detection and the small compatibility functions exported beside it.
 * C header. */
#ifndef VQ_NLS_DETECT_H
#define VQ_NLS_DETECT_H

#include "nls_autodetect.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Character-set ids that detect_JCSID answers. */
#define NLS_CSID_SJIS 260
#define NLS_CSID_EUCJP 261
#define NLS_CSID_ISO2022JP 515

/* 1 when the bytes fit only Shift_JIS / EUC-JP, 0 when they contradict it, -1 when the input ran
 * out before a decision. */
int isSJIS(const unsigned char* buf, int len);
int isEUCJP(const unsigned char* buf, int len);

/* 260 (Shift_JIS), 261 (EUC-JP), 515 (ISO-2022-JP), 0 (contradicts both multi-byte encodings) or
 * 1 (undecided, e.g. plain ASCII); `preferred` settles the undecided cases it can. */
unsigned short detect_JCSID(unsigned short preferred, const unsigned char* buf, int len);

/* Fill name, count and error of *result; the reserved word is left alone. */
void AutoDetect_UTF8(const unsigned char* buf, unsigned len, _NLS_AUTO_DETECT_RESULT* result);
void AutoDetect_JIS(const unsigned char* buf, unsigned len, _NLS_AUTO_DETECT_RESULT* result);

/* Kept for programs that link against them; nothing in the library calls them. */
int UCS2_To_Other(void);         /* returns 0 */
int PeekMetaCharsetTag(void);    /* returns 1 */
const char* NLS_GetString(void); /* "hello" */
/* Replace *dst by a heap copy of src (NULL for NULL); returns it, NULL when allocation fails. */
char* StrAllocCopy(char** dst, const char* src);
/* Append a non-empty src to the heap string *dst; returns it, NULL when allocation fails. */
char* StrAllocCat(char** dst, const char* src);
/* strcmp of lower-cased copies. */
int __strcmpi(const char* a, const char* b);

#ifdef __cplusplus
}
#endif

#endif
