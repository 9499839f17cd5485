/* Base64 in the alphabet and padding of RFC 1521, with the LDIF line folding. C header. */
#ifndef VQ_SETUPKIT_BASE64_H
#define VQ_SETUPKIT_BASE64_H

#ifdef __cplusplus
extern "C" {
#endif

/* Encodes `len` bytes into `out` and terminates it; returns the characters before the NUL.
 * A `column` of 0 or more is the position the output starts at on its line: before a character
 * that would go past column 77, "\n " is written (LDIF continuation). A negative `column` never
 * folds. Room: 4 characters per started group of 3 bytes, 2 more per fold, and the NUL. */
int base64_encode(const unsigned char* data, char* out, unsigned int len, int column);

/* Decodes `text` into `out` (3 bytes per group of 4 characters suffice) and returns the number
 * of bytes, or -1 when a character is not of the alphabet or the text ends inside a group.
 * A '=' as third or fourth character of a group ends the data. */
int base64_decode(const char* text, unsigned char* out);

#ifdef __cplusplus
}
#endif

#endif
