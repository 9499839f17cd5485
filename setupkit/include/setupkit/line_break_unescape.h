/* Line breaks written in info-file texts as a blank, a backslash and "n". */
#ifndef VQ_LINE_BREAK_UNESCAPE_H
#define VQ_LINE_BREAK_UNESCAPE_H

#ifdef __cplusplus
extern "C" {
#endif

/* A new heap string (freed with free) in which every blank + backslash + 'n' is one line feed;
 * other backslashes stay. Null for null. */
char* vqUnescapeLineBreaks(const char* text);

#ifdef __cplusplus
}
#endif

#endif
