/* The BER codec of the LDAP client library: element buffers, encoding, decoding and socket
 * buffers. A C header; every function has C linkage and reports failure as documented at its
 * declaration. Everything handed to the caller comes from the BER memory functions (option 32). */
#ifndef VQ_LBER_H
#define VQ_LBER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Tags and lengths are fixed 32-bit values on every platform, so the sentinels below compare
 * equal to -1 and -2 however they are passed around. A caller handing an `unsigned long*` to a
 * function or letter that takes `ber_len_t*` or `ber_tag_t*` gets only 4 bytes written. */
typedef uint32_t ber_tag_t;
typedef uint32_t ber_len_t;
typedef uint32_t ber_uint_t;
typedef int32_t ber_int_t;
typedef int32_t ber_slen_t;

#define LBER_ERROR ((ber_tag_t)-1)           /* 0xffffffff: failure */
#define LBER_DEFAULT ((ber_tag_t)-1)         /* 0xffffffff: "use the default tag" */
#define LBER_END_OF_SEQORSET ((ber_tag_t)-2) /* 0xfffffffe: end of a sequence or set */

/* Default tags. */
#define LBER_BOOLEAN ((ber_tag_t)0x01)
#define LBER_INTEGER ((ber_tag_t)0x02)
#define LBER_BITSTRING ((ber_tag_t)0x03)
#define LBER_OCTETSTRING ((ber_tag_t)0x04)
#define LBER_NULL ((ber_tag_t)0x05)
#define LBER_ENUMERATED ((ber_tag_t)0x0a)
#define LBER_SEQUENCE ((ber_tag_t)0x30)
#define LBER_SET ((ber_tag_t)0x31)

/* Option of ber_alloc_t: minimal lengths for sequences and sets. */
#define LBER_USE_DER 0x01

/* Element options (ber_set_option / ber_get_option). Values are passed by address. */
#define LBER_OPT_REMAINING_BYTES 0x01   /* ber_len_t: end - cursor */
#define LBER_OPT_TOTAL_BYTES 0x02       /* ber_len_t: end - start */
#define LBER_OPT_USE_DER 0x04           /* flag: non-null value pointer turns it on */
#define LBER_OPT_TRANSLATE_STRINGS 0x08 /* flag, stored only */
#define LBER_OPT_BYTES_TO_WRITE 0x10    /* ber_len_t: cursor - start */
#define LBER_OPT_MEMALLOC_FN_PTRS 0x20  /* struct lber_memalloc_fns, process-wide */
#define LBER_OPT_DEBUG_LEVEL 0x40       /* accepted and ignored */

/* Socket-buffer options (ber_sockbuf_set_option / ber_sockbuf_get_option). */
#define LBER_SOCKBUF_OPT_TO_FILE 0x001           /* flag: copy flushed elements to the copy fd */
#define LBER_SOCKBUF_OPT_TO_FILE_ONLY 0x002      /* flag: write flushed elements only there */
#define LBER_SOCKBUF_OPT_MAX_INCOMING_SIZE 0x004 /* ber_len_t*: refuse longer elements */
#define LBER_SOCKBUF_OPT_NO_READ_AHEAD 0x008     /* flag: read only the bytes needed */
#define LBER_SOCKBUF_OPT_DESC 0x010              /* int*: the descriptor */
#define LBER_SOCKBUF_OPT_COPYDESC 0x020          /* int*: the copy descriptor */
#define LBER_SOCKBUF_OPT_READ_FN 0x040           /* BERReadFn itself */
#define LBER_SOCKBUF_OPT_WRITE_FN 0x080          /* BERWriteFn itself */
#define LBER_SOCKBUF_OPT_EXT_IO_FNS 0x100        /* struct lber_x_ext_io_fns* */
#define LBER_SOCKBUF_OPT_VALID_TAG 0x200         /* ber_tag_t*: refuse other first tags */

typedef struct berelement BerElement; /* opaque */
typedef struct sockbuf Sockbuf;       /* opaque */

/* A counted byte string. Decoded values carry one uncounted NUL after the bytes. */
struct berval {
    ber_len_t bv_len;
    char* bv_val;
};

/* One piece of a gather-write. */
struct ldap_x_iovec {
    char* ldapiov_base;
    int ldapiov_len;
};

/* Compatibility I/O functions (options 0x40, 0x80): descriptor, buffer, length. */
typedef int (*BERReadFn)(int fd, void* buf, int len);
typedef int (*BERWriteFn)(int fd, const void* buf, int len);

/* Extended I/O functions (option 0x100); the socket argument is the record's own. */
typedef int (*BER_X_EXTIOF_READ_CALLBACK)(int fd, void* buf, int len, void* socketarg);
typedef int (*BER_X_EXTIOF_WRITE_CALLBACK)(int fd, const void* buf, int len, void* socketarg);
typedef int (*BER_X_EXTIOF_WRITEV_CALLBACK)(int fd, const struct ldap_x_iovec* iov, int iovcnt,
                                            void* socketarg);

struct lber_x_ext_io_fns {
    int lbextiofn_size; /* LBER_X_EXTIO_FNS_SIZE or LBER_X_EXTIO_FNS_SIZE_REV0 */
    BER_X_EXTIOF_READ_CALLBACK lbextiofn_read;
    BER_X_EXTIOF_WRITE_CALLBACK lbextiofn_write;
    void* lbextiofn_socket_arg;
    BER_X_EXTIOF_WRITEV_CALLBACK lbextiofn_writev;
};
/* The full record, and the older record that ends before the gather-write function. */
#define LBER_X_EXTIO_FNS_SIZE ((int)sizeof(struct lber_x_ext_io_fns))
#define LBER_X_EXTIO_FNS_SIZE_REV0 ((int)offsetof(struct lber_x_ext_io_fns, lbextiofn_writev))

/* Memory functions (option 0x20); all null means the C library's. */
typedef void* (*BER_MEMALLOC_FN)(size_t size);
typedef void* (*BER_MEMCALLOC_FN)(size_t count, size_t size);
typedef void* (*BER_MEMREALLOC_FN)(void* p, size_t size);
typedef void (*BER_MEMFREE_FN)(void* p);

struct lber_memalloc_fns {
    BER_MEMALLOC_FN lbermem_malloc;
    BER_MEMCALLOC_FN lbermem_calloc;
    BER_MEMREALLOC_FN lbermem_realloc;
    BER_MEMFREE_FN lbermem_free;
};

/* ---- Elements ---------------------------------------------------------------------------- */

/* New element for writing; option LBER_USE_DER selects minimal lengths. Null on no memory.
 * Free with ber_free. */
BerElement* ber_alloc_t(int options);
BerElement* ber_alloc(void); /* ber_alloc_t(0) */
BerElement* der_alloc(void); /* ber_alloc_t(LBER_USE_DER) */
/* New element holding a copy of the value's bytes, ready for reading; null on no memory. */
BerElement* ber_init(const struct berval* bv);
/* Zeroes a caller-provided record (not its buffer) and sets its options. */
void ber_init_w_nullchar(BerElement* ber, int options);
/* New element reading the same bytes as the given one. The copy never owns the buffer: free it
 * with ber_free(copy, 0) before or after the original. Null on no memory. */
BerElement* ber_dup(BerElement* ber);
/* Frees the element, and its buffer too when freebuf is non-zero and the element owns it. */
void ber_free(BerElement* ber, int freebuf);
/* One allocation of size bytes for the caller followed by a new element (*ppBer). Returns the
 * caller's part, aligned for any type; free with ber_special_free. Null on no memory. */
void* ber_special_alloc(size_t size, BerElement** ppBer);
void ber_special_free(void* buf, BerElement* ber);
/* After writing (was_writing non-zero) makes the written bytes readable; else skips to the end. */
void ber_reset(BerElement* ber, int was_writing);
/* New berval with the bytes written so far plus a NUL; free with ber_bvfree. 0, or -1. */
int ber_flatten(BerElement* ber, struct berval** bvPtr);
/* Element options LBER_OPT_*: 0, or -1 for an unknown option or a null element. */
int ber_set_option(BerElement* ber, int option, void* value);
int ber_get_option(BerElement* ber, int option, void* value);

/* ---- Socket buffers and whole elements ---------------------------------------------------- */

/* Zeroed socket buffer, or null. */
Sockbuf* ber_sockbuf_alloc(void);
void ber_sockbuf_free(Sockbuf* sb);
/* Socket-buffer options LBER_SOCKBUF_OPT_*: 0, or -1 for a null buffer or an unknown option. */
int ber_sockbuf_set_option(Sockbuf* sb, int option, void* value);
int ber_sockbuf_get_option(Sockbuf* sb, int option, void* value);
/* Reads one complete element into ber; returns its tag, or LBER_ERROR with errno from the failed
 * read. Resumable: call again with the same element after a failed read. */
ber_tag_t ber_get_next(Sockbuf* sb, ber_len_t* len, BerElement* ber);
/* The same from memory; *bytes_used says how much of the buffer was consumed. LBER_ERROR when
 * the bytes run out first (call again with the next bytes) or the element is refused. */
ber_tag_t ber_get_next_buffer(void* buffer, size_t buffer_size, ber_len_t* len, BerElement* ber,
                              ber_uint_t* bytes_used);
ber_tag_t ber_get_next_buffer_ext(void* buffer, size_t buffer_size, ber_len_t* len, BerElement* ber,
                                  ber_uint_t* bytes_used, Sockbuf* sb);
/* Writes the element's bytes; 0 on success (the element is then freed when freeit is set),
 * non-zero on failure (the element is kept, ready for another attempt). */
int ber_flush(Sockbuf* sb, BerElement* ber, int freeit);

/* ---- Encoding: each returns the bytes written, or -1 when the buffer cannot grow ----------- */

int ber_put_int(BerElement* ber, ber_int_t num, ber_tag_t tag);
int ber_put_enum(BerElement* ber, ber_int_t num, ber_tag_t tag);
int ber_put_boolean(BerElement* ber, int boolval, ber_tag_t tag);
int ber_put_null(BerElement* ber, ber_tag_t tag);
int ber_put_ostring(BerElement* ber, const char* str, ber_len_t len, ber_tag_t tag);
int ber_put_string(BerElement* ber, const char* str, ber_tag_t tag);
int ber_put_bitstring(BerElement* ber, const char* str, ber_len_t bitlen, ber_tag_t tag);
/* Open a sequence or set (0 or -1); the matching put closes it and returns its size. */
int ber_start_seq(BerElement* ber, ber_tag_t tag);
int ber_start_set(BerElement* ber, ber_tag_t tag);
int ber_put_seq(BerElement* ber);
int ber_put_set(BerElement* ber);
/* Appends raw bytes, to the innermost open frame unless nosos is set; returns len or -1. */
ber_slen_t ber_write(BerElement* ber, const char* buf, ber_len_t len, int nosos);
/* Format-driven writer. Each letter takes exactly these arguments:
 *   b e i  int                n  (none)
 *   o      const char*, ber_len_t          s  const char* (NUL-terminated)
 *   B      const char*, ber_len_t (bits)   t  ber_tag_t (tag of the next letter only)
 *   v      char** (NULL-terminated)        V  struct berval** (NULL-terminated)
 *   { [    open a sequence / set           } ]  close the innermost one
 * Returns the result of the last letter, or -1 (unknown letters are reported on stderr). */
int ber_printf(BerElement* ber, const char* fmt, ...);

/* ---- Decoding ---------------------------------------------------------------------------- */

/* Copies up to len bytes from the cursor; returns the number copied. */
ber_slen_t ber_read(BerElement* ber, char* buf, ber_len_t len);
/* The readers return the tag read, or LBER_ERROR. A length is never larger than the bytes that
 * remain in the element: an element announcing more is refused. */
ber_tag_t ber_get_tag(BerElement* ber);
ber_tag_t ber_skip_tag(BerElement* ber, ber_len_t* len);
ber_tag_t ber_peek_tag(BerElement* ber, ber_len_t* len);
ber_tag_t ber_get_int(BerElement* ber, ber_int_t* num);
ber_tag_t ber_get_boolean(BerElement* ber, ber_int_t* boolval);
ber_tag_t ber_get_null(BerElement* ber);
/* Copies the value and a NUL into buf; *len is the buffer size in, the value length out. */
ber_tag_t ber_get_stringb(BerElement* ber, char* buf, ber_len_t* len);
/* New NUL-terminated copy (free with the BER free function / ldap_memfree). */
ber_tag_t ber_get_stringa(BerElement* ber, char** buf);
/* New berval (free with ber_bvfree); *bv is null on failure. */
ber_tag_t ber_get_stringal(BerElement* ber, struct berval** bv);
/* New bytes of a bit string and its length in bits. */
ber_tag_t ber_get_bitstringa(BerElement* ber, char** buf, ber_len_t* bitlen);
/* Enter a sequence or set: tag of its first element, or LBER_END_OF_SEQORSET when empty.
 * *last receives its end, to be passed to ber_next_element. */
ber_tag_t ber_first_element(BerElement* ber, ber_len_t* len, char** last);
ber_tag_t ber_next_element(BerElement* ber, ber_len_t* len, char* last);
/* Format-driven reader. Each letter takes exactly these arguments:
 *   a  char**                       s  char* buffer, ber_len_t* size in / length out
 *   o  struct berval*               O  struct berval**
 *   B  char**, ber_len_t* (bits)    b e i  ber_int_t*
 *   l  ber_len_t* (peeked length)   t  ber_tag_t* (peeked tag)    T  ber_tag_t* (consumed)
 *   n  null                         x  skip one element
 *   { [  enter a sequence / set     } ]  nothing
 *   v  char*** (NULL-terminated)    V  struct berval*** (NULL-terminated)
 * Returns the tag of the last item, or LBER_ERROR; on failure everything the call allocated is
 * freed and the caller's pointers to it are set to null. */
ber_tag_t ber_scanf(BerElement* ber, const char* fmt, ...);

void ber_bvfree(struct berval* bv);
void ber_bvecfree(struct berval** bv);
void ber_svecfree(char** vals);
/* New copy of the value with a NUL after its bytes; null on no memory. */
struct berval* ber_bvdup(const struct berval* bv);

/* Writes the text to stderr and flushes it. */
void ber_err_print(const char* data);

#ifdef __cplusplus
}
#endif

#endif /* VQ_LBER_H */
