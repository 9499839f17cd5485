/* SHA-1 (FIPS 180-1) with a caller-held context, and whole-buffer digests. C header. */
#ifndef VQ_SETUPKIT_SHA1_H
#define VQ_SETUPKIT_SHA1_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SHA1_LENGTH 20

/* The context: its layout is part of the interface (callers may embed or copy it). */
typedef struct SHA1Context {
    uint32_t H[5];   /* chaining values */
    uint32_t W[80];  /* message schedule; the first 16 words collect the current block */
    uint32_t count;  /* bytes in the current block, 0 to 63 */
    uint32_t sizeHi; /* message length in bits, high word */
    uint32_t sizeLo; /* and low word */
} SHA1Context;

/* A new, unstarted context on the heap, or a copy of `ctx`; null when memory is short. */
SHA1Context* SHA1_NewContext(void);
SHA1Context* SHA1_CloneContext(const SHA1Context* ctx);
/* Frees the context when `freeit` is non-zero; otherwise does nothing. */
void SHA1_DestroyContext(SHA1Context* ctx, int freeit);

void SHA1_Begin(SHA1Context* ctx);
/* Adds `len` bytes (nothing for null data). */
void SHA1_Update(SHA1Context* ctx, const unsigned char* data, unsigned int len);
/* Writes the 20-byte digest, sets *digestLen to 20 and starts the context afresh. With room for
 * fewer than 20 bytes it writes nothing, sets *digestLen to 0 and leaves the context as it was. */
void SHA1_End(SHA1Context* ctx, unsigned char* digest, unsigned int* digestLen,
              unsigned int maxDigestLen);

/* The digest of `len` bytes into `digest` (20 bytes): 0, or 1 (digest untouched) when `digest`
 * or `data` is null or `len` is 0. */
int SHA1_HashBuf(unsigned char* digest, const unsigned char* data, unsigned int len);
/* SHA1_HashBuf over the text without its terminator; so 1 for null and for "". */
int SHA1_Hash(unsigned char* digest, const char* text);

#ifdef __cplusplus
}
#endif

#endif
