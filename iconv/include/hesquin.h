/* The UTF-8 to Big5-HKSCS conversion module `hesquin`: the three entries the platform's iconv
 * module loader calls, and the read-only tables the module exports. A C compiler accepts this
 * header; the module is loaded by file name, never linked. */
#ifndef HESQUIN_H
#define HESQUIN_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The module is built with hidden symbols; these are the ones it exports. */
#if defined(__GNUC__)
#define HESQUIN_API __attribute__((visibility("default")))
#else
#define HESQUIN_API
#endif

/* A new conversion descriptor in the initial state, freed by _icv_close. On allocation failure
 * errno is ENOMEM and the result is (void*)-1. */
HESQUIN_API void* _icv_open(void);

/* Frees the descriptor. A null descriptor sets errno to EBADF and does nothing else. */
HESQUIN_API void _icv_close(void* cd);

/* Converts UTF-8 from *in (*inleft bytes) to Big5-HKSCS at *out (*outleft bytes of room),
 * advancing both pointers and lowering both counts by what was consumed and written.
 * Returns the number of characters written as the substitute "??" (characters the set lacks),
 * or (size_t)-1 with errno:
 *   EILSEQ  an invalid or ill-formed sequence, U+FFFE or U+FFFF; *in is at its first byte;
 *   EINVAL  the input ends inside a sequence; *in is at its first byte;
 *   E2BIG   no room for the next character; *in is at its first byte;
 *   EBADF   a null descriptor.
 * A null `in` or *in resets the descriptor and returns 0. Every call ends in the initial state:
 * nothing of a sequence is carried into the next call. */
HESQUIN_API size_t _icv_iconv(void* cd, const char** in, size_t* inleft, char** out,
                              size_t* outleft);

/* One row of the mapping table: a BMP character and its two-byte code (lead byte high). */
typedef struct utf_hkscs_pair {
    uint32_t unicode;
    uint32_t hkscs;
} utf_hkscs_pair;

/* The Unicode to Big5-HKSCS mapping, strictly ascending by character, no code twice. */
HESQUIN_API extern const utf_hkscs_pair utf_hkscs_tab[];
HESQUIN_API extern const size_t utf_hkscs_tab_size;

/* By lead byte: the length of the UTF-8 sequence it begins, or -2 for a byte that begins none. */
HESQUIN_API extern const signed char number_of_bytes_in_utf8_char[256];
/* By lead byte: the range of the second byte of its sequence. */
HESQUIN_API extern const unsigned char valid_min_2nd_byte[256];
HESQUIN_API extern const unsigned char valid_max_2nd_byte[256];
/* By sequence length 0 to 6: the mask of the lead byte's payload bits. */
HESQUIN_API extern const unsigned char masks_tbl[7];

#ifdef __cplusplus
}
#endif

#endif
